#include "interaction/xr_event_manager.h"

#include "platform/process/process_state.h"

namespace Orvanto::XR::EventSystem {

XrEventHandlerList& XrEventManager::OnXrEventThrowed() {
    // Never destroyed: components of a runtime torn down during static destruction still
    // unsubscribe from it.
    static XrEventHandlerList* const list = [] {
        Platform::AddProcessResetHook(&XrEventManager::ResetProcessState);
        return new XrEventHandlerList();
    }();
    return *list;
}

Orvanto::EventSubscription XrEventManager::Subscribe(const XrEventDel& handler) {
    OnXrEventThrowed().Subscribe(handler);
    return Orvanto::EventSubscription([handler] { OnXrEventThrowed().Unsubscribe(handler); });
}

void XrEventManager::ResetProcessState() { OnXrEventThrowed().Clear(); }

void XrEventManager::ThrownEvent(IEventThrower* sender, const XrEventArgs& args) { OnXrEventThrowed().Dispatch(sender, args); }

} // namespace Orvanto::XR::EventSystem
