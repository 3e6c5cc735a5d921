/*
 * A mutex-guarded queue that any thread fills and the main thread empties, either in whole batches
 * (Drain) or one item at a time with a bounded wait (RunOne). Items are moved out under the lock
 * and run after it is released, so a running item can post more work without deadlocking.
 */
#include "platform/async/main_thread_queue.h"

#include "platform/async/fire_and_forget.h"

namespace Platform {

namespace {
// A failing item must not take the rest of the queue (other operations' continuations) with it.
void RunItem(std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        Detail::LogUnhandled("main-thread work", std::current_exception());
    }
}
} // namespace

MainThreadQueue& MainThreadQueue::Instance() {
    static MainThreadQueue queue;
    return queue;
}

MainThreadQueue::~MainThreadQueue() {
    for (;;) {
        // Destroyed at the end of each pass, outside the lock, because destroying an item may call
        // Post, which locks m_Mutex. The loop repeats until a pass finds nothing new.
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(m_Mutex);
            if (m_Items.empty()) return;
            left.swap(m_Items);
        }
    }
}

void MainThreadQueue::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_Mutex);
        m_Items.push_back(std::move(fn));
    }
    m_Ready.notify_one();
}

std::size_t MainThreadQueue::Drain() {
    // An item that drains the queue itself (a nested RunUntilComplete) gets a batch of its own.
    if (m_Draining) {
        // The outer call is still iterating m_Batch, so refilling it here would invalidate that
        // loop.
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(m_Mutex);
            batch.assign(std::make_move_iterator(m_Items.begin()), std::make_move_iterator(m_Items.end()));
            m_Items.clear();
        }
        for (auto& fn : batch) RunItem(fn);
        return batch.size();
    }
    {
        std::lock_guard lock(m_Mutex);
        if (m_Items.empty()) return 0;
        m_Batch.assign(std::make_move_iterator(m_Items.begin()), std::make_move_iterator(m_Items.end()));
        m_Items.clear();
    }
    m_Draining = true;
    // Its destructor runs after the return value has been computed, so clearing m_Batch does not
    // zero the count.
    struct Done {
        MainThreadQueue* queue;
        ~Done() {
            queue->m_Batch.clear();
            queue->m_Draining = false;
        }
    } done{this};
    for (auto& fn : m_Batch) RunItem(fn);
    return m_Batch.size();
}

bool MainThreadQueue::RunOne(std::chrono::milliseconds timeout) {
    std::function<void()> fn;
    {
        std::unique_lock lock(m_Mutex);
        // The predicate is tested before waiting, so an item already queued runs without delay.
        if (!m_Ready.wait_for(lock, timeout, [this] { return !m_Items.empty(); })) return false;
        fn = std::move(m_Items.front());
        m_Items.pop_front();
    }
    RunItem(fn);
    return true;
}

std::size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(m_Mutex);
    return m_Items.size();
}

} // namespace Platform
