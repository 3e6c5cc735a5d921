/*
 * Sends forced layer events that alternate between on and off with the clicks of one UI button. It
 * reuses the base class's listener handling and swaps in its own click function. The next state to
 * send is held here and is not read back from the layers.
 */
#include "interaction/layers/layer_group_button.h"

#include "interaction/xr_event_args.h"
#include "interaction/xr_event_id_definition.h"
#include "interaction/xr_event_manager.h"
#include "platform/scene/component_registry.h"

namespace Orvanto::XR::EventSystem::Layers {

void LayerGroupButton::Start() {
    // With TurnedOnAtStart true, successive clicks send false, true, false; with it false they
    // send true, false, true.
    m_ForceOn = !TurnedOnAtStart;
    ListenToButton(&LayerGroupButton::OnGroupClick);
}

void LayerGroupButton::OnGroupClick(LayerButton& base) {
    // The cast holds because OnGroupClick is handed over solely by this class's Start, so the
    // listener's component is a LayerGroupButton.
    auto& self = static_cast<LayerGroupButton&>(base);
    XrEventManager* manager = XrEventManager::Instance();
    if (!manager) return;
    const XrEventArgs args(XrEventIdDefinition::ShowLayerForced, self.LayerId, self.m_ForceOn);
    // The button's own flag flips after the dispatch, which may have destroyed it meanwhile.
    const auto alive = self.GetRef<LayerGroupButton>();
    manager->ThrownEvent(nullptr, args);
    if (LayerGroupButton* still = alive.Get()) still->m_ForceOn = !still->m_ForceOn;
}

void LayerGroupButton::Register(Platform::ComponentRegistry& registry) {
    registry.Register<LayerGroupButton>("LayerGroupButton")
        .Inherit<LayerButton>()
        .Field("TurnedOnAtStart", &LayerGroupButton::TurnedOnAtStart);
}

} // namespace Orvanto::XR::EventSystem::Layers
