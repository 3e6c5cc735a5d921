#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers the tracker controllers of this folder ("TestArController"). Main thread, once at
// start-up.
void RegisterArComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
