#pragma once

#include "interaction/i_event_thrower.h"
#include "interaction/xr_event_triggers.h"
#include "platform/scene/component.h"

#include <string>

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto::XR::EventSystem {

// Throws an interaction event with its configured id at the moment m_Trigger names, or whenever
// ThrowEvent is called (also from a CallbackList). Main thread only.
class XrEventThrower : public Platform::Component, public IEventThrower {
public:
    Platform::SceneObject& SceneObject() override { return GameObject(); }
    const std::string& EventID() const override { return m_EventID; }

    // Finds or creates the manager and dispatches a fresh XrEventArgs(eventID) with this thrower
    // as the sender. Nothing is thrown once the application quits and no manager is left.
    void ThrowEvent(const std::string& eventID) override;

    void Start() override;
    void Update() override;
    void OnMouseDown() override;
    void OnMouseUp() override;
    void OnTriggerEnter(Platform::Collider& other) override;

    // Type "XrEventThrower": fields "m_Trigger", "m_EventID", "m_ColliderTag"; operations
    // "ThrowEvent" (string), "SetEnabled" (bool).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    XrEventTriggers m_Trigger = XrEventTriggers::ON_START;
    std::string m_EventID;
    std::string m_ColliderTag;
};

} // namespace Orvanto::XR::EventSystem
