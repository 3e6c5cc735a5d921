#pragma once

#include "platform/async/in_flight.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/owned_resume.h"
#include "platform/async/worker_pool.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Platform {

// `co_await RunOnWorker(fn)` runs `fn` on the worker pool and resumes the awaiting coroutine on the
// main thread, through the main-thread queue. The result of `fn` (or its exception) is handed back
// to the awaiter. Only `fn` runs off the main thread, so it must not touch the scene.
//
// GCC 12 and co_await temporaries: GCC 12 destroys a temporary that has a destructor twice when it
// stands inside a co_await expression (use after free). So name such a value before awaiting it:
// a lambda that captures by copy anything with a destructor (a string, a shared_ptr), as in
// `auto work = [path] {...}; co_await RunOnWorker(std::move(work));`, or an awaitable built from
// such values. Lambdas capturing only references or plain values are not affected. The other
// places that do so refer here.
//
// From the suspension until the continuation has run, the job counts as work in flight under
// `label` (see in_flight.h), copied at the call. A pointer, not a string: a string temporary in the
// co_await expression would meet the same GCC 12 fault as the closure.
template <typename Fn>
auto RunOnWorker(Fn fn, const char* label = "worker job") {
    using R = std::invoke_result_t<Fn&>;
    struct Shared {
        Fn Work;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> Value{};
        std::exception_ptr Error;
    };
    struct Awaiter {
        std::shared_ptr<Shared> S;
        std::string Label;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) const {
            auto job = std::make_shared<InFlight::Token>(InFlight::Begin(Label));
            auto resume = std::make_shared<OwnedResume>(awaiting);
            WorkerPool::Instance().Post([s = S, job = std::move(job), resume = std::move(resume)]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        s->Work();
                    } else {
                        s->Value.emplace(s->Work());
                    }
                } catch (...) {
                    s->Error = std::current_exception();
                }
                // The shared state (the work, its result or exception) goes with the continuation,
                // so that its last owner is the main thread: nothing of it is freed on the worker
                // while the awaiter may still be using it.
                // The token is released after the resumed coroutine has run to its next suspension.
                MainThreadQueue::Instance().Post(
                    [resume = std::move(resume), keep = std::move(s), job = std::move(job)] { resume->Resume(); });
            });
        }
        R await_resume() const {
            if (S->Error) std::rethrow_exception(S->Error);
            if constexpr (!std::is_void_v<R>) return std::move(*S->Value);
        }
    };
    return Awaiter{std::make_shared<Shared>(Shared{std::move(fn)}), std::string(label)};
}

// `co_await Yield()` is a plain yield: the coroutine continues at the next drain of the
// main-thread queue.
inline auto Yield() {
    struct Awaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const {
            MainThreadQueue::Instance().Post([r = std::make_shared<OwnedResume>(h)] { r->Resume(); });
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{};
}

} // namespace Platform
