/*
 * Turns component callbacks into interaction events. Each callback compares m_Trigger with its own
 * moment and, on a match, passes m_EventID to ThrowEvent, which hands it to the manager with this
 * thrower as sender. m_Trigger holds a single value, so at most one kind of callback throws by
 * itself, while direct calls of ThrowEvent work whatever it says.
 */
#include "interaction/xr_event_thrower.h"

#include "interaction/xr_event_args.h"
#include "interaction/xr_event_manager.h"
#include "platform/input/collider.h"
#include "platform/scene/component_registry.h"

namespace Orvanto::XR::EventSystem {

void XrEventThrower::ThrowEvent(const std::string& eventID) {
    XrEventManager* manager = XrEventManager::Instance();
    if (!manager) return; // quitting: the event is dropped
    const XrEventArgs args(eventID);
    manager->ThrownEvent(this, args);
}

void XrEventThrower::Start() {
    if (m_Trigger == XrEventTriggers::ON_START) ThrowEvent(m_EventID);
}

void XrEventThrower::Update() {
    // m_Trigger is read again on each call, so a change made at run time counts from the next
    // Update.
    if (m_Trigger == XrEventTriggers::ON_UPDATE) ThrowEvent(m_EventID);
}

void XrEventThrower::OnMouseDown() {
    if (m_Trigger == XrEventTriggers::ON_MOUSE_DOWN) ThrowEvent(m_EventID);
}

void XrEventThrower::OnMouseUp() {
    if (m_Trigger == XrEventTriggers::ON_MOUSE_UP) ThrowEvent(m_EventID);
}

void XrEventThrower::OnTriggerEnter(Platform::Collider& other) {
    // The moment is compared first, so with another trigger the collider's object is not looked up
    // at all.
    if (m_Trigger == XrEventTriggers::ON_TRIGGER_ENTER && other.GameObject().Tag() == m_ColliderTag) {
        ThrowEvent(m_EventID);
    }
}

void XrEventThrower::Register(Platform::ComponentRegistry& registry) {
    // The name pairs cover all six XrEventTriggers values; a new one needs its pair here too.
    registry.Register<XrEventThrower>("XrEventThrower")
        .Field("m_Trigger", &XrEventThrower::m_Trigger,
               {{"ON_START", XrEventTriggers::ON_START},
                {"ON_UPDATE", XrEventTriggers::ON_UPDATE},
                {"ON_MOUSE_DOWN", XrEventTriggers::ON_MOUSE_DOWN},
                {"ON_MOUSE_UP", XrEventTriggers::ON_MOUSE_UP},
                {"ON_TRIGGER_ENTER", XrEventTriggers::ON_TRIGGER_ENTER},
                {"NONE", XrEventTriggers::NONE}})
        .Field("m_EventID", &XrEventThrower::m_EventID)
        .Field("m_ColliderTag", &XrEventThrower::m_ColliderTag)
        .Operation("ThrowEvent", &XrEventThrower::ThrowEvent)
        .Operation("SetEnabled", &XrEventThrower::SetEnabled);
}

} // namespace Orvanto::XR::EventSystem
