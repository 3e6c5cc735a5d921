#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers the components of the event-bus library by name: "EventManager",
// "DontDestroyOnLoad". Main thread, once at start-up.
void RegisterCoreEventsComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
