#pragma once

#include "ar/base_ar_controller.h"

#include <string>
#include <vector>

namespace Orvanto::AR {

// A tracker controller without an AR service, for tests and for tracker templates that need no
// AR service. It records every call of the base's virtual operations, and
// simulates a tracker by frame counts: tracking starts after InitializeAfterFrames frames, a
// surface is found after SurfaceAfterFrames frames of searching, and a tap while placing puts
// the presentation PlacementDistance in front of the origin on the floor. A negative count
// never happens. Thread affinity: main thread only.
class TestArController : public BaseArController {
public:
    int InitializeAfterFrames = 1;
    int SurfaceAfterFrames = 1;
    float PlacementDistance = 1.5f;

    void Update() override;

    void SurfaceSearchingCycle() override;
    void AugmentedImagePlacingCycle() override;
    void ObjectPlacingCycle(const Platform::Touch& touch) override;
    void ResetAugmentedRealityImages() override;
    void SetDetectedPlaneVisualizersVisibility(bool visible) override;
    void SetPointCloudVisibility(bool visible) override;
    void ResetTracker() override;
    void ToggleLightingSimulation(bool isOn) override;

    // Every call of the operations above, e.g. "SetPointCloudVisibility(false)".
    const std::vector<std::string>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }

private:
    std::vector<std::string> m_Calls;
    int m_Frames = 0;
    int m_SearchFrames = 0;
};

} // namespace Orvanto::AR
