#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace Platform {

// Work handed to the main thread: continuations of asynchronous operations whose worker step has
// finished. The frame drains it (Runtime::Tick); tests drain it with RunUntilComplete.
class MainThreadQueue {
public:
    static MainThreadQueue& Instance();

    MainThreadQueue() = default;
    // Items never run are destroyed here, and with them the coroutine frames they would have
    // resumed; what that destruction posts is destroyed too.
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread.
    void Post(std::function<void()> fn);

    // Main thread. Runs the items that were queued when the call began, in order; items they post
    // wait for the next drain, so a continuation that re-posts itself cannot stall a frame.
    // Returns how many ran.
    std::size_t Drain();

    // Main thread. Waits up to `timeout` for one item and runs it. Returns whether one ran.
    bool RunOne(std::chrono::milliseconds timeout);

    std::size_t Pending() const;

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<std::function<void()>> m_Items;
    // The batch a drain runs, kept between drains so that a frame's drain allocates nothing.
    std::vector<std::function<void()>> m_Batch;
    bool m_Draining = false;
};

} // namespace Platform
