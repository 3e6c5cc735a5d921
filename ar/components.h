#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers the tracker controllers of this folder ("TestArController", "ArCoreArController",
// "ArKitArController"), the components of both AR services that the tracker templates hold, and
// connects the iOS plane generation to the event NewTrackingPlaneAdded. Main thread, once at
// start-up (again is harmless).
void RegisterArComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
