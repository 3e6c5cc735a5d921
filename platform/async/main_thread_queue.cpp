#include "platform/async/main_thread_queue.h"

namespace Platform {

MainThreadQueue& MainThreadQueue::Instance() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_Mutex);
        m_Items.push_back(std::move(fn));
    }
    m_Ready.notify_one();
}

std::size_t MainThreadQueue::Drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_Mutex);
        batch.swap(m_Items);
    }
    for (auto& fn : batch) fn();
    return batch.size();
}

bool MainThreadQueue::RunOne(std::chrono::milliseconds timeout) {
    std::function<void()> fn;
    {
        std::unique_lock lock(m_Mutex);
        if (!m_Ready.wait_for(lock, timeout, [this] { return !m_Items.empty(); })) return false;
        fn = std::move(m_Items.front());
        m_Items.pop_front();
    }
    fn();
    return true;
}

std::size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(m_Mutex);
    return m_Items.size();
}

} // namespace Platform
