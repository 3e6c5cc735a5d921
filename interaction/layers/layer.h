#pragma once

#include "core/event_subscription.h"
#include "interaction/xr_event_args.h"
#include "platform/scene/callback_list.h"
#include "platform/scene/component.h"

#include <cstdint>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::XR::EventSystem {
class IEventThrower;
}

namespace Orvanto::XR::EventSystem::Layers {

// A numbered layer of presentation content. "ShowLayer" toggles it, "ShowLayerForced" sets it on
// or off (even when it is already there); what on and off look like is the author's OnEvents and
// OffEvents. Every switch runs its list first and sets the state after it. Subscribed to the
// interaction bus exactly while enabled in an active hierarchy. Main thread only.
class Layer : public Platform::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void HandleOnEventThrowed(IEventThrower* sender, const XrEventArgs& eventArgs);
    void ShowLayer(const XrEventArgs& param);
    void ShowLayerForced(const XrEventArgs& param);
    void InvokeOnEvents();
    void InvokeOffEvents();

    bool IsLayerOn() const { return m_IsLayerOn; }

    // Type "Layer": fields "LayerId", "OnEvents", "OffEvents", "TurnedOnAtStart"; operations
    // "InvokeOnEvents", "InvokeOffEvents", "SetEnabled" (bool).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    std::int32_t LayerId = 0;
    Platform::CallbackList OnEvents;
    Platform::CallbackList OffEvents;
    bool TurnedOnAtStart = false;

private:
    bool m_IsLayerOn = false;
    Orvanto::EventSubscription m_Subscription;
};

} // namespace Orvanto::XR::EventSystem::Layers
