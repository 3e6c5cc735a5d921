#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers the components of the event-bus library by name: "EventManager",
// "DontDestroyOnLoad". Main thread, once at start-up.
void RegisterCoreEventsComponents(Platform::ComponentRegistry& registry);

// Registers "GameManager" and everything it needs in a scene: the event-bus components, the
// content handler ("AssetBundleHandler") and the tracker controllers of the tracker library.
// Main thread, once at start-up.
void RegisterCoreComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
