/*
 * Start hooks ToggleObject to the button on the same object, and each click writes back the
 * opposite of the label's enabled flag. With no label set, the click does nothing.
 */
#include "ui/toggle_text.h"

#include "platform/scene/component_registry.h"
#include "platform/ui/text.h"
#include "ui/own_button.h"

namespace Orvanto::AR {

void ToggleText::Start() { Detail::ListenToOwnButton(*this, "ToggleText", &ToggleText::ToggleObject); }

void ToggleText::ToggleObject() {
    if (Platform::Text* text = TxtToToggle.Get()) text->SetEnabled(!text->Enabled());
}

void ToggleText::Register(Platform::ComponentRegistry& registry) {
    registry.Register<ToggleText>("ToggleText")
        .Field("TxtToToggle", &ToggleText::TxtToToggle)
        .Operation("ToggleObject", &ToggleText::ToggleObject);
}

} // namespace Orvanto::AR
