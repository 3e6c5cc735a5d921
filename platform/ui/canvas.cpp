/*
 * Registers the canvas type with one operation, which switches the component on or off.
 */
#include "platform/ui/canvas.h"

#include "platform/scene/component_registry.h"

namespace Platform {

void Canvas::Register(ComponentRegistry& registry) {
    registry.Register<Canvas>("Canvas").Operation("SetEnabled", &Component::SetEnabled);
}

} // namespace Platform
