#include "platform/async/worker_pool.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/main_thread_queue.h"

#include <algorithm>

namespace Platform {

WorkerPool& WorkerPool::Instance() {
    // Workers hand results to the main-thread queue, so it must outlive the pool: constructed
    // first, it is destroyed after the pool has joined its threads.
    MainThreadQueue::Instance();
    static WorkerPool pool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4));
    return pool;
}

WorkerPool::WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) m_Threads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_Mutex);
        m_Stopping = true;
    }
    m_Ready.notify_all();
    for (auto& t : m_Threads) t.join();
}

void WorkerPool::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_Mutex);
        m_Items.push_back(std::move(fn));
    }
    m_Ready.notify_one();
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(m_Mutex);
            m_Ready.wait(lock, [this] { return m_Stopping || !m_Items.empty(); });
            if (m_Items.empty()) return; // stopping and nothing left
            fn = std::move(m_Items.front());
            m_Items.pop_front();
        }
        try {
            fn();
        } catch (...) {
            // An escaping exception would end the process; report it and keep the worker.
            Detail::LogUnhandled("worker work", std::current_exception());
        }
    }
}

} // namespace Platform
