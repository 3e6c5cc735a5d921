#pragma once

// The root of a group of UI elements; switching it off (SetEnabled(false)) hides everything
// drawn under it while the objects stay active. Main thread only.

#include "platform/scene/component.h"

namespace Platform {

class ComponentRegistry;

class Canvas : public Component {
public:
    // Type "Canvas": operation "SetEnabled" (bool).
    static void Register(ComponentRegistry& registry);
};

} // namespace Platform
