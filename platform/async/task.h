#pragma once

// Task<T>: a C#-like asynchronous operation as a C++20 coroutine.
//
// - Eager: calling a coroutine that returns Task<T> runs its body at once, inside the call, up to
//   its first suspension on an unfinished operation. A body that never waits is complete when the
//   call returns.
// - Awaiting a finished task continues inline; awaiting an unfinished one resumes the awaiter when
//   the task completes, on the thread that completes it, which is always the main thread (worker
//   steps hand back through the main-thread queue, see run_on_worker.h). A task may be awaited any
//   number of times and by several coroutines: the first awaiter of an unfinished task continues
//   inline when it completes, the others in the order they awaited, through the main-thread queue.
// - The result stays in the shared state: every await and Result() see it (a copy, or the value
//   itself for the single await of a type that cannot be copied).
// - A failure is an exception stored in the task and rethrown to the awaiter (or by Result()).
// - The coroutine frame frees itself when the body finishes; the result lives in a shared state,
//   so a Task may be dropped while its body still runs (see FireAndForget).
// - A frame destroyed before it finished (process exit: see MainThreadQueue) takes the frames
//   awaiting it down with it, so nothing is left behind unreachable.
//
// Thread affinity: create, await and inspect tasks on the main thread only.

#include "platform/async/main_thread_queue.h"
#include "platform/async/owned_resume.h"

#include <cassert>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform {

template <typename T = void>
class Task;

namespace Detail {

struct TaskStateBase {
    bool Done = false;
    std::exception_ptr Error;
    // Awaiters in await order; the first is kept inline so that one awaiter allocates nothing.
    std::coroutine_handle<> Continuation;
    std::vector<std::coroutine_handle<>> MoreContinuations;

    void AddContinuation(std::coroutine_handle<> h) {
        if (!Continuation)
            Continuation = h;
        else
            MoreContinuations.push_back(h);
    }
    // Completion: the later awaiters are queued in order; the first is returned to run at once.
    std::coroutine_handle<> ReleaseContinuations() {
        for (auto h : std::exchange(MoreContinuations, {}))
            MainThreadQueue::Instance().Post([r = std::make_shared<OwnedResume>(h)] { r->Resume(); });
        return std::exchange(Continuation, {});
    }
    // The body's frame was destroyed unfinished: its awaiters can never resume, so they go too.
    void Abandon() {
        if (Done) return;
        Done = true;
        Error = std::make_exception_ptr(std::runtime_error("the operation was abandoned before it finished"));
        auto first = std::exchange(Continuation, {});
        auto more = std::exchange(MoreContinuations, {});
        if (first) first.destroy();
        for (auto h : more) h.destroy();
    }
};

template <typename T>
struct TaskState : TaskStateBase {
    std::optional<T> Value;
    T Take() {
        if (Error) std::rethrow_exception(Error);
        if constexpr (std::is_copy_constructible_v<T>)
            return *Value;
        else
            return std::move(*Value);
    }
    const T& Peek() const {
        if (Error) std::rethrow_exception(Error);
        return *Value;
    }
};

template <>
struct TaskState<void> : TaskStateBase {
    void Take() {
        if (Error) std::rethrow_exception(Error);
    }
    void Peek() const {
        if (Error) std::rethrow_exception(Error);
    }
};

template <typename Promise>
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
        auto state = std::move(h.promise().State);
        h.destroy();
        state->Done = true;
        auto next = state->ReleaseContinuations();
        return next ? next : std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <typename T>
struct PromiseBase {
    std::shared_ptr<TaskState<T>> State = std::make_shared<TaskState<T>>();

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    // A finished body has handed its state on (FinalAwaiter); one that still holds it was destroyed
    // while suspended.
    ~PromiseBase() {
        if (State) State->Abandon();
    }

    std::suspend_never initial_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { State->Error = std::current_exception(); }
};

template <typename T>
struct TaskPromise : PromiseBase<T> {
    Task<T> get_return_object();
    FinalAwaiter<TaskPromise> final_suspend() const noexcept { return {}; }
    template <typename U>
    void return_value(U&& value) {
        this->State->Value.emplace(std::forward<U>(value));
    }
};

template <>
struct TaskPromise<void> : PromiseBase<void> {
    Task<void> get_return_object();
    FinalAwaiter<TaskPromise> final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
};

} // namespace Detail

template <typename T>
class Task {
public:
    using promise_type = Detail::TaskPromise<T>;
    using ValueType = T;

    Task() = default;
    explicit Task(std::shared_ptr<Detail::TaskState<T>> state) : m_State(std::move(state)) {}

    bool Valid() const { return m_State != nullptr; }
    bool IsCompleted() const { return m_State && m_State->Done; }
    bool IsFaulted() const { return IsCompleted() && m_State->Error != nullptr; }
    std::exception_ptr Exception() const { return m_State ? m_State->Error : nullptr; }

    // The result of a completed task; rethrows its failure.
    decltype(auto) Result() const {
        assert(IsCompleted());
        return m_State->Peek();
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<Detail::TaskState<T>> State;
            bool await_ready() const noexcept { return State->Done; }
            void await_suspend(std::coroutine_handle<> awaiting) const { State->AddContinuation(awaiting); }
            T await_resume() const { return State->Take(); }
        };
        assert(m_State);
        return Awaiter{m_State};
    }

    // A task that is already complete.
    template <typename U = T>
    requires(!std::is_void_v<U>) static Task FromResult(U value) {
        auto state = std::make_shared<Detail::TaskState<T>>();
        state->Value.emplace(std::move(value));
        state->Done = true;
        return Task(std::move(state));
    }
    static Task FromException(std::exception_ptr error) {
        auto state = std::make_shared<Detail::TaskState<T>>();
        state->Error = std::move(error);
        state->Done = true;
        return Task(std::move(state));
    }

private:
    std::shared_ptr<Detail::TaskState<T>> m_State;
};

inline Task<void> CompletedTask() {
    auto state = std::make_shared<Detail::TaskState<void>>();
    state->Done = true;
    return Task<void>(std::move(state));
}

namespace Detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() {
    return Task<T>(this->State);
}
inline Task<void> TaskPromise<void>::get_return_object() { return Task<void>(this->State); }
} // namespace Detail

} // namespace Platform
