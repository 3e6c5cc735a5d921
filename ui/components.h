#pragma once

namespace Platform {
class ComponentRegistry;
}

namespace Orvanto {

// Registers the screen manager, the localization components and the widgets by name:
// "UIManager", "LocalizationController", "LocalizationComponent", "ToggleButton", "ToggleText",
// "UITextScaler", "MyLog", "ShowLogByClick", "FPS", "VersionNumber". Main thread, once at
// start-up, beside the other subsystems' registrations.
void RegisterUiComponents(Platform::ComponentRegistry& registry);

} // namespace Orvanto
