#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

// A fixed pool of worker threads for file input and output, decoding and unloading.
class WorkerPool {
public:
    static WorkerPool& Instance();

    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread. Runs `fn` on one of the workers.
    void Post(std::function<void()> fn);
    std::size_t ThreadCount() const { return m_Threads.size(); }

private:
    void Work();

    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<std::function<void()>> m_Items;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};

} // namespace Platform
