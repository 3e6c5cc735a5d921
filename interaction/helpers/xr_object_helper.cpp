/*
 * Flips the object's own active flag when asked and makes that flip callable by name through the
 * component registry.
 */
#include "interaction/helpers/xr_object_helper.h"

#include "platform/scene/component_registry.h"

void XrObjectHelper::ToggleActive() { GameObject().SetActive(!GameObject().ActiveSelf()); }

void XrObjectHelper::Register(Platform::ComponentRegistry& registry) {
    registry.Register<XrObjectHelper>("XrObjectHelper").Operation("ToggleActive", &XrObjectHelper::ToggleActive);
}
