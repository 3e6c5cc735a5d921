#pragma once

#include "platform/async/main_thread_queue.h"
#include "platform/async/worker_pool.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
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
template <typename Fn>
auto RunOnWorker(Fn fn) {
    using R = std::invoke_result_t<Fn&>;
    struct Shared {
        Fn Work;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> Value{};
        std::exception_ptr Error;
    };
    struct Awaiter {
        std::shared_ptr<Shared> S;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) const {
            WorkerPool::Instance().Post([s = S, awaiting]() mutable {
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
                MainThreadQueue::Instance().Post([awaiting, keep = std::move(s)] { awaiting.resume(); });
            });
        }
        R await_resume() const {
            if (S->Error) std::rethrow_exception(S->Error);
            if constexpr (!std::is_void_v<R>) return std::move(*S->Value);
        }
    };
    return Awaiter{std::make_shared<Shared>(Shared{std::move(fn)})};
}

// `co_await Yield()` is a plain yield: the coroutine continues at the next drain of the
// main-thread queue.
inline auto Yield() {
    struct Awaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const {
            MainThreadQueue::Instance().Post([h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    return Awaiter{};
}

} // namespace Platform
