#pragma once

#include "platform/async/main_thread_queue.h"
#include "platform/async/task.h"

#include <chrono>
#include <stdexcept>

namespace Platform {

// Test helper: runs the main-thread queue until `task` completes (without real frames), then
// returns its result or rethrows its failure. Throws std::runtime_error after `timeout` without
// progress, so a task that can never finish fails the test instead of hanging it.
template <typename T>
decltype(auto) RunUntilComplete(const Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!task.IsCompleted()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("RunUntilComplete: the task did not complete in time");
        MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(10));
    }
    return task.Result();
}

} // namespace Platform
