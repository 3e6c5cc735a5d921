#pragma once

#include "platform/async/task.h"

#include <string>
#include <string_view>

namespace Platform {

namespace Detail {
void LogUnhandled(std::string_view what, std::exception_ptr error);
}

// Starts nobody's wait on `task`: its failure, when it comes, is logged once as an unhandled error
// naming `what`. Main thread only.
template <typename T>
void FireAndForget(Task<T> task, std::string_view what = "asynchronous operation") {
    if (task.IsCompleted()) {
        if (task.IsFaulted()) Detail::LogUnhandled(what, task.Exception());
        return;
    }
    struct Detached {
        struct promise_type {
            Detached get_return_object() const noexcept { return {}; }
            std::suspend_never initial_suspend() const noexcept { return {}; }
            std::suspend_never final_suspend() const noexcept { return {}; }
            void return_void() const noexcept {}
            void unhandled_exception() const noexcept {}
        };
    };
    [](Task<T> t, std::string name) -> Detached {
        try {
            co_await t;
        } catch (...) {
            Detail::LogUnhandled(name, std::current_exception());
        }
    }(std::move(task), std::string(what));
}

} // namespace Platform
