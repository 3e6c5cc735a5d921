/*
 * Makes the shadow's colour and offset known to the component registry by name; switching it on
 * and off uses Component's own SetEnabled.
 */
#include "platform/ui/shadow.h"

#include "platform/scene/component_registry.h"

namespace Platform {

void Shadow::Register(ComponentRegistry& registry) {
    registry.Register<Shadow>("Shadow")
        .Field("EffectColor", &Shadow::m_EffectColor)
        .Field("EffectDistance", &Shadow::m_EffectDistance)
        .Operation("SetEnabled", &Component::SetEnabled);
}

} // namespace Platform
