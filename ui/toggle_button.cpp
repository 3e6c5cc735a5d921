/*
 * Start hooks ToggleObject to the button on the same object, and each click sets the target's own
 * active flag to the opposite of its effective visibility. An unset target makes the click do
 * nothing.
 */
#include "ui/toggle_button.h"

#include "platform/scene/component_registry.h"
#include "ui/own_button.h"

namespace Orvanto::AR {

void ToggleButton::Start() { Detail::ListenToOwnButton(*this, "ToggleButton", &ToggleButton::ToggleObject); }

void ToggleButton::ToggleObject() {
    Platform::SceneObject* target = ObjToToggle.Get();
    if (!target) return;
    target->SetActive(!target->ActiveInHierarchy());
}

void ToggleButton::Register(Platform::ComponentRegistry& registry) {
    registry.Register<ToggleButton>("ToggleButton")
        .Field("ObjToToggle", &ToggleButton::ObjToToggle)
        .Operation("ToggleObject", &ToggleButton::ToggleObject);
}

} // namespace Orvanto::AR
