#pragma once

#include <coroutine>
#include <utility>

namespace Platform {

// A suspended coroutine handed to a queue. Resumed at most once; if the queue is destroyed with it
// still inside (process exit), the frame is destroyed with it instead of being left behind.
class OwnedResume {
public:
    OwnedResume() = default;
    explicit OwnedResume(std::coroutine_handle<> h) : m_Handle(h) {}
    OwnedResume(OwnedResume&& other) noexcept : m_Handle(std::exchange(other.m_Handle, {})) {}
    OwnedResume& operator=(OwnedResume&&) = delete;
    OwnedResume(const OwnedResume&) = delete;
    OwnedResume& operator=(const OwnedResume&) = delete;
    ~OwnedResume() {
        if (m_Handle) m_Handle.destroy();
    }

    void Resume() {
        if (auto h = std::exchange(m_Handle, {})) h.resume();
    }

private:
    std::coroutine_handle<> m_Handle;
};

} // namespace Platform
