#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers "EditingHandler" with its field "OnlyMove" and its commands "CancelChanges",
// "ApplyChanges" and "ResetChanges" for callback lists. Main thread, once at start-up, by every
// host that loads the main scene.
void RegisterEditingComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
