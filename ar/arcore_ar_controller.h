#pragma once

#include "ar/base_ar_controller.h"
#include "platform/ar/arcore/trackable.h"

#include <string>
#include <vector>

namespace Orvanto::AR {

// The tracker controller of the ARCore-like service (Android, and the desktop editor). Every
// frame it checks the session: keeps the screen awake while tracking, reports working tracking
// once, and on a fatal status shows a toast and quits half a second later. It reports a found
// surface while searching, and places the presentation on a fully tracked reference image or at
// a tapped plane or feature point, turned by k_ModelRotation and anchored to what was hit.
//
// Thread affinity: main thread only; the toast itself runs on the Android UI thread.
class ArCoreArController : public BaseArController {
public:
    static constexpr float k_ModelRotation = 180.0f;
    static constexpr int k_SleepTimeoutSeconds = 15;
    static constexpr float k_QuitDelaySeconds = 0.5f;

    ArCoreArController();

    // The session check, then the base cycle.
    void Update() override;

    void SurfaceSearchingCycle() override;
    void AugmentedImagePlacingCycle() override;
    void ObjectPlacingCycle(const Platform::Touch& touch) override;
    void SetDetectedPlaneVisualizersVisibility(bool visible) override;
    void SetPointCloudVisibility(bool visible) override;
    // Returns at once; the session is rebuilt in the next frame.
    void ResetTracker() override;
    void ResetAugmentedRealityImages() override;
    void ToggleLightingSimulation(bool isOn) override;

    void _UpdateApplicationLifecycle();
    void PlaceAssetBundle(const Platform::ArCore::Pose& hitPose, const Platform::ArCore::Trackable& hitTrackable);
    void PlaceAssetBundle(const Platform::ArCore::AugmentedImage& image);
    // Main thread; the toast is made and shown on the activity's UI thread.
    void ShowAndroidToastMessage(const std::string& message);
    void DoQuit();

    const std::vector<Platform::ArCore::DetectedPlane>& AllPlanes() const { return m_AllPlanes; }
    const std::vector<Platform::ArCore::AugmentedImage>& AugmentedImages() const { return m_AugmentedImages; }
    bool IsQuitting() const { return m_IsQuitting; }

private:
    void ResetSession();

    // Made once with the controller and refilled in place: the per-frame steps allocate nothing.
    std::vector<Platform::ArCore::DetectedPlane> m_AllPlanes;
    std::vector<Platform::ArCore::AugmentedImage> m_AugmentedImages;
    bool m_IsQuitting = false;
};

} // namespace Orvanto::AR
