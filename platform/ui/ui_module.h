#pragma once

// Registers the UI component types: "Text", "RectTransform", "Button", "Canvas". Main thread,
// once per registry at start-up.

namespace Platform {

class ComponentRegistry;

class UiModule {
public:
    static void RegisterComponents(ComponentRegistry& registry);
};

} // namespace Platform
