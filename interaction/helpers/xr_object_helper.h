#pragma once

#include "platform/scene/component.h"

namespace Platform {
class ComponentRegistry;
}

// Visibility switch for CallbackLists. Main thread only.
class XrObjectHelper : public Platform::Component {
public:
    // Negates the object's own active flag, whatever its parents' state.
    void ToggleActive();

    // Type "XrObjectHelper": operation "ToggleActive".
    static void Register(Platform::ComponentRegistry& registry);
};
