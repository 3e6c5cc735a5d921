/*
 * Walks from an object up through its parents; the first disabled ContactShadow ends the walk with
 * false, even above an enabled one nearer the object.
 */
#include "platform/render/contact_shadow.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/scene_object.h"

namespace Platform {

void ContactShadow::Register(ComponentRegistry& registry) { registry.Register<ContactShadow>("ContactShadow"); }

bool ContactShadow::Casts(const SceneObject& object) {
    for (const SceneObject* at = &object; at; at = at->Parent())
        if (const auto* shadow = at->GetComponent<ContactShadow>(); shadow && !shadow->Enabled()) return false;
    return true;
}

} // namespace Platform
