#pragma once

#include "core/event_param.h"
#include "platform/scene/ref.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace Orvanto::AR {

// A callable bound to an owner object and one of its handlers. Two listeners are equal when both
// the owner and the handler are the same, so a freshly bound listener removes an earlier one.
// An owner that is a scene object or component is watched through a weak handle: once it is
// destroyed the listener reads as expired and the bus skips it, even in a raise whose snapshot
// still holds it.
class EventListener {
public:
    template <typename Owner>
    static EventListener Bind(Owner* owner, void (Owner::*handler)(EventParam)) {
        EventListener listener;
        listener.m_Owner = owner;
        listener.m_HandlerType = std::type_index(typeid(handler));
        static_assert(sizeof(handler) <= k_HandlerBytes);
        std::memcpy(listener.m_Handler.data(), &handler, sizeof(handler));
        listener.m_Invoke = &CallMember<Owner>;
        if constexpr (std::derived_from<Owner, Platform::SceneEntity>) {
            listener.m_Guard = Platform::Ref<Platform::SceneEntity>(static_cast<Platform::SceneEntity*>(owner));
            listener.m_Guarded = true;
        }
        return listener;
    }

    // A listener that is not a member function: `key` stands for the handler. Two listeners with
    // the same owner and key are equal.
    static EventListener Make(const void* owner, const void* key, std::function<void(EventParam)> fn) {
        EventListener listener;
        listener.m_Owner = owner;
        listener.m_HandlerType = std::type_index(typeid(const void*));
        std::memcpy(listener.m_Handler.data(), &key, sizeof(key));
        listener.m_Fn = std::move(fn);
        listener.m_Invoke = [](const EventListener& self, const EventParam& param) { self.m_Fn(param); };
        return listener;
    }

    // The handler's by-value parameter is the listener's own copy of the payload.
    void operator()(const EventParam& param) const { m_Invoke(*this, param); }

    bool operator==(const EventListener& other) const {
        return m_Owner == other.m_Owner && m_HandlerType == other.m_HandlerType && m_Handler == other.m_Handler;
    }

    // What makes two listeners equal, as a value to hash and compare.
    struct Identity {
        const void* Owner;
        std::type_index HandlerType;
        std::array<unsigned char, 2 * sizeof(void*)> Handler;
        bool operator==(const Identity&) const = default;
    };
    // The handler's type is left out: hashing it reads its name, and the owner and the
    // handler's bytes tell listeners apart well enough.
    struct IdentityHash {
        std::size_t operator()(const Identity& id) const noexcept {
            std::size_t words[2];
            std::memcpy(words, id.Handler.data(), sizeof words);
            std::size_t h = reinterpret_cast<std::uintptr_t>(id.Owner);
            for (std::size_t w : {words[0], words[1]}) h ^= w + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            return h;
        }
    };
    Identity Id() const { return {m_Owner, m_HandlerType, m_Handler}; }

    const void* Owner() const { return m_Owner; }
    // The owner was a scene entity and has been destroyed since.
    bool Expired() const { return m_Guarded && !m_Guard; }

private:
    static constexpr std::size_t k_HandlerBytes = 2 * sizeof(void*);

    EventListener() = default;

    // A member handler is called through a plain function pointer and the handler kept in
    // `m_Handler`: no std::function, whose small buffer cannot hold a member pointer and owner.
    template <typename Owner>
    static void CallMember(const EventListener& self, const EventParam& param) {
        void (Owner::*handler)(EventParam);
        std::memcpy(&handler, self.m_Handler.data(), sizeof(handler));
        (static_cast<Owner*>(const_cast<void*>(self.m_Owner))->*handler)(param);
    }

    const void* m_Owner = nullptr;
    std::type_index m_HandlerType = std::type_index(typeid(void));
    std::array<unsigned char, k_HandlerBytes> m_Handler{};
    void (*m_Invoke)(const EventListener&, const EventParam&) = nullptr;
    std::function<void(EventParam)> m_Fn; // the handler of Make
    Platform::Ref<Platform::SceneEntity> m_Guard;
    bool m_Guarded = false;
};

} // namespace Orvanto::AR
