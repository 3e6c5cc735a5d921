/*
 * Listens on the interaction bus for the two layer events and answers those that carry its own
 * LayerId by running one of two callback lists. Toggling picks the list from the remembered state,
 * while forcing picks it from the event's bool. Start, both events and the registered operations
 * all end in InvokeOnEvents or InvokeOffEvents, the two places where the state changes.
 */
#include "interaction/layers/layer.h"

#include "interaction/xr_event_id_definition.h"
#include "interaction/xr_event_manager.h"
#include "platform/scene/component_registry.h"

namespace Orvanto::XR::EventSystem::Layers {

void Layer::OnEnable() { m_Subscription = XrEventManager::Subscribe(XrEventDel::Bind<&Layer::HandleOnEventThrowed>(*this)); }

// A disabled layer hears no events but keeps its state, so the first toggle after enabling it
// again starts from where it was.
void Layer::OnDisable() { m_Subscription.Reset(); }

// Runs a list even without a change of state: with TurnedOnAtStart false the layer already counts
// as off, yet OffEvents still runs and brings the content in line.
void Layer::Start() {
    if (TurnedOnAtStart) {
        InvokeOnEvents();
    } else {
        InvokeOffEvents();
    }
}

void Layer::HandleOnEventThrowed(IEventThrower*, const XrEventArgs& eventArgs) {
    if (eventArgs.EventID() == XrEventIdDefinition::ShowLayer) ShowLayer(eventArgs);
    if (eventArgs.EventID() == XrEventIdDefinition::ShowLayerForced) ShowLayerForced(eventArgs);
}

void Layer::ShowLayer(const XrEventArgs& param) {
    if (param.LayerID() != LayerId) return;
    if (m_IsLayerOn) {
        InvokeOffEvents();
    } else {
        InvokeOnEvents();
    }
}

void Layer::ShowLayerForced(const XrEventArgs& param) {
    if (param.LayerID() != LayerId) return;
    if (param.Bool()) {
        InvokeOnEvents();
    } else {
        InvokeOffEvents();
    }
}

void Layer::InvokeOnEvents() {
    OnEvents.Invoke();
    // Set last, so callbacks in the list that read IsLayerOn still see the state from before the
    // switch.
    m_IsLayerOn = true;
}

void Layer::InvokeOffEvents() {
    OffEvents.Invoke();
    m_IsLayerOn = false;
}

void Layer::Register(Platform::ComponentRegistry& registry) {
    registry.Register<Layer>("Layer")
        .Field("LayerId", &Layer::LayerId)
        .Field("OnEvents", &Layer::OnEvents)
        .Field("OffEvents", &Layer::OffEvents)
        .Field("TurnedOnAtStart", &Layer::TurnedOnAtStart)
        .Operation("InvokeOnEvents", &Layer::InvokeOnEvents)
        .Operation("InvokeOffEvents", &Layer::InvokeOffEvents)
        .Operation("SetEnabled", &Layer::SetEnabled);
}

} // namespace Orvanto::XR::EventSystem::Layers
