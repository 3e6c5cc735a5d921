#pragma once

#include "interaction/xr_event_args.h"

#include <string>

namespace Orvanto::XR::EventSystem {

class IEventThrower;

// A component that reacts to interaction events.
class IEventHandler {
public:
    virtual ~IEventHandler() = default;
    // Called for every event while subscribed; sender may be null. Main thread only.
    virtual void HandleOnEventThrowed(IEventThrower* sender, const XrEventArgs& eventArgs) = 0;
    virtual const std::string& EventID() const = 0;
};

} // namespace Orvanto::XR::EventSystem
