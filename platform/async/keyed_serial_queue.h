#pragma once

#include <coroutine>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

namespace Platform {

class KeyedSerialQueue;

// Held while an operation owns its key; releasing it (destruction) hands the key to the next waiter.
class SerialLease {
public:
    SerialLease() = default;
    SerialLease(KeyedSerialQueue* queue, std::string key) : m_Queue(queue), m_Key(std::move(key)) {}
    SerialLease(SerialLease&& other) noexcept : m_Queue(std::exchange(other.m_Queue, nullptr)), m_Key(std::move(other.m_Key)) {}
    SerialLease& operator=(SerialLease&& other) noexcept;
    SerialLease(const SerialLease&) = delete;
    SerialLease& operator=(const SerialLease&) = delete;
    ~SerialLease() { Release(); }

    void Release();
    bool Held() const { return m_Queue != nullptr; }

private:
    KeyedSerialQueue* m_Queue = nullptr;
    std::string m_Key;
};

// An asynchronous lock per string key. `co_await queue.Acquire(key)` gives a SerialLease: at once
// (inside the call) when nobody holds the key, otherwise when every earlier holder and waiter of
// that key has released it, in call order. A waiter resumes through the main-thread queue, never
// inside the releasing call. Main thread only.
class KeyedSerialQueue {
public:
    static KeyedSerialQueue& Shared(); // the process-wide queue for file paths

    auto Acquire(std::string key) {
        struct Awaiter {
            KeyedSerialQueue* Queue;
            std::string Key;
            bool await_ready() { return Queue->TryTake(Key); }
            void await_suspend(std::coroutine_handle<> h) { Queue->Enqueue(Key, h); }
            SerialLease await_resume() { return SerialLease(Queue, Key); }
        };
        return Awaiter{this, std::move(key)};
    }

    bool IsHeld(const std::string& key) const { return m_Keys.contains(key); }
    std::size_t Waiting(const std::string& key) const;

private:
    friend class SerialLease;
    bool TryTake(const std::string& key);
    void Enqueue(const std::string& key, std::coroutine_handle<> waiter);
    void Release(const std::string& key);

    // A key present in the map is held; its deque lists the waiters in call order.
    std::unordered_map<std::string, std::deque<std::coroutine_handle<>>> m_Keys;
};

} // namespace Platform
