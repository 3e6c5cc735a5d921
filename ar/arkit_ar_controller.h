#pragma once

#include "ar/base_ar_controller.h"
#include "platform/ar/arkit/arkit_session.h"

#include <array>

namespace Platform::ArKit {
class PointCloud;
}

namespace Orvanto::AR {

// The tracker controller of the ARKit-like framework (iOS). It reports working tracking once from
// the frame notifications, places the presentation on a reference image as soon as the session
// adds one during the search or the placement, reports a found surface once a plane visual
// exists, and places the presentation at a tapped plane, standing upright and facing the camera.
// It creates no anchors.
//
// Thread affinity: main thread only (the session delivers its notifications there).
class ArKitArController : public BaseArController {
public:
    static constexpr const char* k_PlaneTag = "iOsDebugPlane";
    // The hit-test result types a tap tries, in order.
    static constexpr std::array<Platform::ArKit::HitTestResultType, 1> k_HitTestResultTypes = {
        Platform::ArKit::HitTestResultType::ExistingPlaneUsingExtent};

    // Author-set: the template's point-cloud visual; may be absent.
    Platform::Ref<Platform::ArKit::PointCloud> PointCloud;

    void OnEnable() override;
    void OnDisable() override;

    void SurfaceSearchingCycle() override;
    void ObjectPlacingCycle(const Platform::Touch& touch) override;
    void SetDetectedPlaneVisualizersVisibility(bool visible) override;
    void SetPointCloudVisibility(bool visible) override;
    // Returns at once; the session runs again in the next frame.
    void ResetTracker() override;
    void ResetAugmentedRealityImages() override;
    void ToggleLightingSimulation(bool isOn) override;

    void ARFrameUpdated(const Platform::ArKit::Camera& camera);
    void AddImageAnchor(const Platform::ArKit::ImageAnchor& anchor);
    void UpdateImageAnchor(const Platform::ArKit::ImageAnchor& anchor);
    void RemoveImageAnchor(const Platform::ArKit::ImageAnchor& anchor);

    void PlaceAssetBundle(Platform::ArKit::ViewportPoint point, Platform::ArKit::HitTestResultType resultType);
    void PlaceAssetBundle(glm::vec3 position, glm::quat rotation);
    void PlaceAssetBundleToImageAnchor(const Platform::ArKit::ImageAnchor& anchor);

    bool AugmentedImageFound() const { return m_AugmentedImageFound; }

private:
    void TurnTowardsCamera(Platform::SceneObject& presentation) const;
    void RunSessionAfterReset();

    bool m_AugmentedImageFound = false;

    Platform::ArKit::Session* m_Session = nullptr; // the one subscribed to
    Platform::ArKit::HandlerId m_FrameHandler = 0;
    Platform::ArKit::HandlerId m_AddedHandler = 0;
    Platform::ArKit::HandlerId m_UpdatedHandler = 0;
    Platform::ArKit::HandlerId m_RemovedHandler = 0;
    std::vector<Platform::ArKit::HitTestResult> m_Hits; // reused by every tap
};

} // namespace Orvanto::AR
