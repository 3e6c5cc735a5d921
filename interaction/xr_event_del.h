#pragma once

#include "interaction/xr_event_args.h"
#include "platform/scene/ref.h"

#include <concepts>

namespace Orvanto::XR::EventSystem {

class IEventThrower;

namespace Detail {
// One distinct address per bound method, so that a subscription can be named by (target, method)
// and removed again without comparing member-function pointers of unrelated classes.
template <auto Method>
struct MethodTag {
    static constexpr char Id = 0;
};
} // namespace Detail

// The handler signature of the interaction bus: (sender, args) -> nothing. An entry is identified
// by its (target object, method) pair; two subscriptions of one pair are two entries.
// A target that is a scene object or component is watched through a weak handle: a dispatch that
// still holds the entry in its snapshot after the target was destroyed (a scene load from a
// handler's callbacks, say) skips it instead of calling into freed memory.
class XrEventDel {
public:
    using Invoker = void (*)(void* target, IEventThrower* sender, const XrEventArgs& args);

    // A member function `void T::Method(IEventThrower*, const XrEventArgs&)` of `target`.
    template <auto Method, typename T>
    static XrEventDel Bind(T& target) {
        XrEventDel del(&target, &Detail::MethodTag<Method>::Id, [](void* t, IEventThrower* sender, const XrEventArgs& args) {
            (static_cast<T*>(t)->*Method)(sender, args);
        });
        if constexpr (std::derived_from<T, Platform::SceneEntity>) {
            del.m_Guard = Platform::Ref<Platform::SceneEntity>(static_cast<Platform::SceneEntity*>(&target));
            del.m_Guarded = true;
        }
        return del;
    }

    // A free function `void Function(IEventThrower*, const XrEventArgs&)`; its target is empty.
    template <auto Function>
    static XrEventDel Bind() {
        return XrEventDel(nullptr, &Detail::MethodTag<Function>::Id,
                          [](void*, IEventThrower* sender, const XrEventArgs& args) { Function(sender, args); });
    }

    void operator()(IEventThrower* sender, const XrEventArgs& args) const { m_Invoke(m_Target, sender, args); }

    const void* Target() const { return m_Target; }
    // The bound method or function (with Target, what makes two entries equal).
    const void* Method() const { return m_Method; }
    // The target was a scene entity and has been destroyed since.
    bool TargetDestroyed() const { return m_Guarded && !m_Guard; }

    friend bool operator==(const XrEventDel& a, const XrEventDel& b) {
        return a.m_Target == b.m_Target && a.m_Method == b.m_Method;
    }

private:
    XrEventDel(void* target, const void* method, Invoker invoke) : m_Target(target), m_Method(method), m_Invoke(invoke) {}

    void* m_Target;
    const void* m_Method;
    Invoker m_Invoke;
    Platform::Ref<Platform::SceneEntity> m_Guard;
    bool m_Guarded = false;
};

} // namespace Orvanto::XR::EventSystem
