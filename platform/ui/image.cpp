/*
 * Registers the image type with its colour as a field and enabling as an operation.
 */
#include "platform/ui/image.h"

#include "platform/scene/component_registry.h"

namespace Platform {

void Image::Register(ComponentRegistry& registry) {
    registry.Register<Image>("Image").Field("Color", &Image::m_Color).Operation("SetEnabled", &Component::SetEnabled);
}

} // namespace Platform
