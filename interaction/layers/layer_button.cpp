/*
 * Turns clicks on a neighbouring UI button into layer events on the interaction bus. Start finds
 * the button and adds a listener that holds this component weakly, and OnDestroy takes the
 * listener back. The click function is a parameter of ListenToButton, so a derived button can
 * reuse the same lifetime handling with a different event.
 */
#include "interaction/layers/layer_button.h"

#include "interaction/xr_event_args.h"
#include "interaction/xr_event_id_definition.h"
#include "interaction/xr_event_manager.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

namespace Orvanto::XR::EventSystem::Layers {

void LayerButton::Start() { ListenToButton(&LayerButton::OnClick); }

void LayerButton::ListenToButton(void (*onClick)(LayerButton&)) {
    auto* button = GameObject().GetComponent<Platform::Button>();
    if (!button) {
        Platform::Log::Error(fmt::format("{} on \"{}\" needs a Button on the same object; its clicks go nowhere.", TypeName(),
                                         GameObject().Path()));
        return;
    }
    // Kept as a weak reference because the button can be destroyed before this component.
    m_Button = button->GetRef<Platform::Button>();
    // The listener may outlive this component (the button stays when only it is destroyed).
    m_Listener = button->AddListener([self = GetRef<LayerButton>(), onClick] {
        if (LayerButton* b = self.Get()) onClick(*b);
    });
}

void LayerButton::OnDestroy() {
    // The reference is empty when Start found no button or the button is already gone; then there
    // is no listener to remove.
    if (Platform::Button* button = m_Button.Get()) button->RemoveListener(m_Listener);
}

void LayerButton::OnClick(LayerButton& self) {
    XrEventManager* manager = XrEventManager::Instance();
    if (!manager) return;
    // A layer toggles from its own state and ignores the bool for this event, so false is just a
    // filler.
    const XrEventArgs args(XrEventIdDefinition::ShowLayer, self.LayerId, false);
    manager->ThrownEvent(nullptr, args);
}

void LayerButton::Register(Platform::ComponentRegistry& registry) {
    registry.Register<LayerButton>("LayerButton")
        .Field("LayerId", &LayerButton::LayerId)
        .Operation("SetEnabled", &LayerButton::SetEnabled);
}

} // namespace Orvanto::XR::EventSystem::Layers
