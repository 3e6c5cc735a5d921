#pragma once

#include <functional>
#include <utility>

namespace Orvanto {

// One subscription to an event bus, held by its subscriber: it removes what it subscribed when it
// is reset, reassigned or destroyed, so a component cannot forget to leave (or leave twice).
// Components make one in OnEnable and reset it in OnDisable. Movable, not copyable.
// Main thread only, like the buses.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::function<void()> unsubscribe) : m_Unsubscribe(std::move(unsubscribe)) {}
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;
    EventSubscription(EventSubscription&& other) noexcept : m_Unsubscribe(std::exchange(other.m_Unsubscribe, {})) {}
    EventSubscription& operator=(EventSubscription&& other) noexcept {
        if (this != &other) {
            Reset();
            m_Unsubscribe = std::exchange(other.m_Unsubscribe, {});
        }
        return *this;
    }
    ~EventSubscription() { Reset(); }

    // Leaves the bus now; later resets do nothing.
    void Reset() {
        if (auto unsubscribe = std::exchange(m_Unsubscribe, {})) unsubscribe();
    }
    bool Active() const { return static_cast<bool>(m_Unsubscribe); }

private:
    std::function<void()> m_Unsubscribe;
};

} // namespace Orvanto
