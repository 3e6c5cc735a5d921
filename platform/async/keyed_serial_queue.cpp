/*
 * Coroutines take turns per string key: an entry in the map is the lock, and its deque holds those
 * waiting for it. Release erases the entry or leaves it in place for the oldest waiter, which
 * resumes through the main-thread queue and then builds its own lease.
 */
#include "platform/async/keyed_serial_queue.h"

#include "platform/async/main_thread_queue.h"
#include "platform/async/owned_resume.h"

#include <memory>

namespace Platform {

SerialLease& SerialLease::operator=(SerialLease&& other) noexcept {
    if (this != &other) {
        Release();
        m_Queue = std::exchange(other.m_Queue, nullptr);
        m_Key = std::move(other.m_Key);
    }
    return *this;
}

void SerialLease::Release() {
    // The pointer is cleared before the call, so a repeated Release does nothing.
    if (auto* queue = std::exchange(m_Queue, nullptr)) queue->Release(m_Key);
}

KeyedSerialQueue& KeyedSerialQueue::Shared() {
    // Never destroyed: leases held by coroutine frames that are destroyed at exit release into it.
    static KeyedSerialQueue* queue = new KeyedSerialQueue();
    return *queue;
}

std::size_t KeyedSerialQueue::Waiting(const std::string& key) const {
    auto it = m_Keys.find(key);
    return it == m_Keys.end() ? 0 : it->second.size();
}

// try_emplace leaves an existing entry and its waiters untouched, so true means this caller just
// became the holder.
bool KeyedSerialQueue::TryTake(const std::string& key) { return m_Keys.try_emplace(key).second; }

void KeyedSerialQueue::Enqueue(const std::string& key, std::coroutine_handle<> waiter) { m_Keys[key].push_back(waiter); }

void KeyedSerialQueue::Release(const std::string& key) {
    auto it = m_Keys.find(key);
    if (it == m_Keys.end()) return;
    if (it->second.empty()) {
        m_Keys.erase(it);
        return;
    }
    // The key stays held: ownership passes straight to the next waiter.
    auto next = it->second.front();
    it->second.pop_front();
    MainThreadQueue::Instance().Post([r = std::make_shared<OwnedResume>(next)] { r->Resume(); });
}

} // namespace Platform
