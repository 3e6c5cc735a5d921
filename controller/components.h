#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers "GameManager" and everything it needs in a scene: the event-bus components, the
// content handler ("AssetBundleHandler") and the tracker controllers of the tracker library.
// Main thread, once at start-up.
void RegisterControllerComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
