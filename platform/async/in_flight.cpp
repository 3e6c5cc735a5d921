/*
 * Keeps a process-wide tally of labelled work in progress: a token adds its label when constructed
 * and takes it off when released or assigned over. The label map changes under a mutex, while the
 * total is atomic so that Count can read it without locking.
 */
#include "platform/async/in_flight.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Platform {

namespace {
struct Registry {
    std::mutex Mutex;
    std::map<std::string, std::size_t> Labels;
    std::atomic<std::size_t> Count{0};
};

// Never destroyed: tokens may be released by static destructors that run after it would be.
Registry& Running() {
    static Registry* registry = new Registry();
    return *registry;
}
} // namespace

InFlight::Token::Token(std::string label) : m_Label(std::move(label)), m_Held(true) {
    Registry& r = Running();
    std::lock_guard lock(r.Mutex);
    ++r.Labels[m_Label];
    r.Count.fetch_add(1, std::memory_order_release);
}

InFlight::Token& InFlight::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        // The entry held so far must go before its label is overwritten, or it could no longer be
        // found.
        Release();
        m_Label = std::move(other.m_Label);
        m_Held = std::exchange(other.m_Held, false);
    }
    return *this;
}

void InFlight::Token::Release() {
    // Clearing the flag first makes a repeated release, or one on a moved-from token, do nothing.
    if (!std::exchange(m_Held, false)) return;
    Registry& r = Running();
    std::lock_guard lock(r.Mutex);
    auto it = r.Labels.find(m_Label);
    if (it != r.Labels.end() && --it->second == 0) r.Labels.erase(it);
    r.Count.fetch_sub(1, std::memory_order_release);
}

std::size_t InFlight::Count() { return Running().Count.load(std::memory_order_acquire); }

std::string InFlight::Describe() {
    Registry& r = Running();
    std::lock_guard lock(r.Mutex);
    std::string text;
    // Two tokens labelled load and one labelled save read as "load (2), save".
    for (const auto& [label, count] : r.Labels) {
        if (!text.empty()) text += ", ";
        text += label;
        if (count > 1) text += " (" + std::to_string(count) + ")";
    }
    return text;
}

} // namespace Platform
