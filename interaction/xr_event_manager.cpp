#include "interaction/xr_event_manager.h"

namespace Orvanto::XR::EventSystem {

XrEventHandlerList& XrEventManager::OnXrEventThrowed() {
    static XrEventHandlerList list;
    return list;
}

void XrEventManager::ThrownEvent(IEventThrower* sender, const XrEventArgs& args) {
    OnXrEventThrowed().Dispatch(sender, args);
}

} // namespace Orvanto::XR::EventSystem
