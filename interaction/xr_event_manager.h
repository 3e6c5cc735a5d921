#pragma once

#include "core/event_subscription.h"
#include "core/xr_singleton.h"
#include "interaction/xr_event_args.h"
#include "interaction/xr_event_handler_list.h"

namespace Orvanto::XR::EventSystem {

class IEventThrower;

// The interaction event bus. The handler list is process-wide: it exists without any manager,
// survives the manager's destruction and scene loads, and is never cleared by the bus. The
// manager instance (found or created through Instance()) is what throwers dispatch through.
// Main thread only.
class XrEventManager : public Singleton<XrEventManager> {
public:
    // The process-wide handler list: Subscribe / Unsubscribe are static, need no manager and may
    // be called from any thread; dispatch is main-thread work.
    static XrEventHandlerList& OnXrEventThrowed();
    // Subscribes `handler` and returns the subscription that unsubscribes it again when it is
    // reset or destroyed.
    [[nodiscard]] static Orvanto::EventSubscription Subscribe(const XrEventDel& handler);
    // Empties the handler list, so that a new run starts as the process did.
    static void ResetProcessState();

    // Calls every subscribed handler with (sender, args); sender may be null (layer buttons).
    void ThrownEvent(IEventThrower* sender, const XrEventArgs& args);
};

} // namespace Orvanto::XR::EventSystem
