/*
 * Each frame the application state selects which virtual step runs: images and then a new touch
 * while placing, the surface search while searching, and nothing otherwise. The visibility flag
 * links the show and hide calls with the plane listener, which lives from OnEnable to OnDisable.
 * Derived controllers that override these lifecycle methods have to call them here to keep the
 * cycle and the listener.
 */
#include "ar/base_ar_controller.h"

#include "content/asset_bundle_handler.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/input/input.h"

namespace Orvanto::AR {

// With no handler instance the reference is empty, so code that places must check it before use.
void BaseArController::Start() {
    auto* handler = Orvanto::AR::AssetBundleHandler::Instance();
    this->AssetBundleHandler =
        handler ? handler->GetRef<Orvanto::AR::AssetBundleHandler>() : Platform::Ref<Orvanto::AR::AssetBundleHandler>();
}

void BaseArController::OnEnable() {
    m_Subscription = EventManager::Subscribe(EventDefinition::NewTrackingPlaneAdded,
                                             EventListener::Bind(this, &BaseArController::NewTrackingPlaneAdded));
}

void BaseArController::OnDisable() { m_Subscription.Reset(); }

void BaseArController::Update() {
    IApplicationController* controller = IApplicationController::Current();
    if (!controller) return;
    switch (controller->State()) {
    case AppState::ObjectPlacing:
        AugmentedImagePlacingCycle();
        // Only a finger that touched down in this frame places; only touch number 0 counts.
        if (Platform::Input::TouchCount() > 0) {
            Platform::Touch touch = Platform::Input::GetTouch(0);
            if (touch.Phase == Platform::TouchPhase::Began) ObjectPlacingCycle(touch);
        }
        break;
    case AppState::SurfaceSearching: SurfaceSearchingCycle(); break;
    default: break;
    }
}

void BaseArController::HideTrackerPlanes() {
    if (!m_IsTrackerPlanesVisible) return;
    // The flag outlives this call: NewTrackingPlaneAdded reads it to decide whether later planes
    // are hidden too.
    m_IsTrackerPlanesVisible = false;
    SetDetectedPlaneVisualizersVisibility(false);
    SetPointCloudVisibility(false);
}

void BaseArController::ShowTrackerPlanes() {
    if (m_IsTrackerPlanesVisible) return;
    m_IsTrackerPlanesVisible = true;
    SetDetectedPlaneVisualizersVisibility(true);
    SetPointCloudVisibility(true);
}

AppState BaseArController::GetCurrentAppState() const {
    IApplicationController* controller = IApplicationController::Current();
    // Initializing makes callers without a controller see neither searching nor placing.
    return controller ? controller->State() : AppState::Initializing;
}

void BaseArController::NewTrackingPlaneAdded(EventParam) {
    // A plane visual made after the visuals were switched off must not show.
    if (!m_IsTrackerPlanesVisible) SetDetectedPlaneVisualizersVisibility(false);
}

} // namespace Orvanto::AR
