#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers "AssetBundleHandler". Main thread, once at start-up.
void RegisterContentComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
