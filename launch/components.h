#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers "OpenAnotherApp" and "DeepLinkListener". Main thread, once at start-up.
void RegisterLaunchComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
