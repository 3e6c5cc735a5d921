#pragma once

#include "core/event_subscription.h"
#include "interaction/i_event_handler.h"
#include "platform/scene/callback_list.h"
#include "platform/scene/component.h"

#include <string>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::XR::EventSystem {

// Runs m_OnEventThrowed when an interaction event with exactly m_EventID arrives. Subscribed to
// the bus exactly while enabled in an active hierarchy. Main thread only.
class XrEventHandler : public Platform::Component, public IEventHandler {
public:
    void OnEnable() override;
    void OnDisable() override;

    void HandleOnEventThrowed(IEventThrower* sender, const XrEventArgs& eventArgs) override;
    const std::string& EventID() const override { return m_EventID; }

    // Type "XrEventHandler": fields "m_EventID", "m_OnEventThrowed"; operation "SetEnabled" (bool).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    std::string m_EventID;
    Platform::CallbackList m_OnEventThrowed;

private:
    Orvanto::EventSubscription m_Subscription;
};

} // namespace Orvanto::XR::EventSystem
