#pragma once

// The author's switch for the soft shadow that placed content casts on the floor: a disabled
// ContactShadow on a node (a package's root, say: {"type": "ContactShadow", "enabled": false})
// switches it off for every mesh under that node; an enabled one, or none, leaves it on. The
// renderer reads it; it does nothing by itself.

#include "platform/scene/component.h"

namespace Platform {

class ComponentRegistry;
class SceneObject;

class ContactShadow : public Component {
public:
    static void Register(ComponentRegistry& registry);
    // Whether the meshes of `object` cast the shadow: no disabled ContactShadow on it or above it.
    static bool Casts(const SceneObject& object);
};

} // namespace Platform
