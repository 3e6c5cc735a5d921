#pragma once

#include "core/app_state.h"
#include "core/event_listener.h"
#include "core/event_param.h"
#include "core/event_subscription.h"
#include "platform/input/touch.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace Orvanto::AR {

class AssetBundleHandler;

// Base of the platform tracker controllers. Owns the per-frame placement cycle by application
// state, the switch of the detected-plane and point-cloud visuals, and the listener that keeps
// new plane visuals hidden while the visuals are off. Everything platform-specific is in the
// virtual operations, which do nothing here.
//
// Thread affinity: main thread only (frame steps, event listener and the controller's calls).
class BaseArController : public Platform::Component {
public:
    // Author-set: the AR camera the platform controllers place from.
    Platform::Ref<Platform::SceneObject> FirstPersonCamera;
    // Set before the first frame from the content handler's lookup.
    Platform::Ref<Orvanto::AR::AssetBundleHandler> AssetBundleHandler;

    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

    virtual void SurfaceSearchingCycle() {}
    virtual void AugmentedImagePlacingCycle() {}
    virtual void ObjectPlacingCycle(const Platform::Touch& touch) { (void)touch; }
    virtual void ResetAugmentedRealityImages() {}
    virtual void SetDetectedPlaneVisualizersVisibility(bool visible) { (void)visible; }
    virtual void SetPointCloudVisibility(bool visible) { (void)visible; }
    virtual void ResetTracker() {}
    virtual void ToggleLightingSimulation(bool isOn) { m_LightSimulationIsOn = isOn; }

    // Each does nothing when the visuals already are in that condition.
    void ShowTrackerPlanes();
    void HideTrackerPlanes();

    // The application controller's state; Initializing when there is none.
    AppState GetCurrentAppState() const;

    void NewTrackingPlaneAdded(EventParam par);

    bool IsTrackerPlanesVisible() const { return m_IsTrackerPlanesVisible; }
    bool LightSimulationIsOn() const { return m_LightSimulationIsOn; }

protected:
    bool m_IsTrackerPlanesVisible = true;
    bool m_LightSimulationIsOn = true;

private:
    Orvanto::EventSubscription m_Subscription; // while enabled
};

} // namespace Orvanto::AR
