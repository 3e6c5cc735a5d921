/*
 * Connects one event id on the interaction bus to an author-set callback list, holding a
 * subscription from OnEnable to OnDisable.
 */
#include "interaction/xr_event_handler.h"

#include "interaction/xr_event_manager.h"
#include "platform/scene/component_registry.h"

namespace Orvanto::XR::EventSystem {

void XrEventHandler::OnEnable() {
    // Assigning the returned subscription keeps the entry on the bus; dropping it would
    // unsubscribe at once.
    m_Subscription = XrEventManager::Subscribe(XrEventDel::Bind<&XrEventHandler::HandleOnEventThrowed>(*this));
}

void XrEventHandler::OnDisable() { m_Subscription.Reset(); }

void XrEventHandler::HandleOnEventThrowed(IEventThrower*, const XrEventArgs& eventArgs) {
    // The whole string must match, including case, and the sender and the other event arguments
    // are not passed on to the callbacks.
    if (eventArgs.EventID() == m_EventID) m_OnEventThrowed.Invoke();
}

void XrEventHandler::Register(Platform::ComponentRegistry& registry) {
    registry.Register<XrEventHandler>("XrEventHandler")
        .Field("m_EventID", &XrEventHandler::m_EventID)
        .Field("m_OnEventThrowed", &XrEventHandler::m_OnEventThrowed)
        .Operation("SetEnabled", &XrEventHandler::SetEnabled);
}

} // namespace Orvanto::XR::EventSystem
