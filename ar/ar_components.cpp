#include "ar/components.h"

#include "ar/test_ar_controller.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

void RegisterArComponents(Platform::ComponentRegistry& registry) {
    using AR::TestArController;
    registry.Register<TestArController>("TestArController")
        .Field("FirstPersonCamera", &TestArController::FirstPersonCamera)
        .Field("InitializeAfterFrames", &TestArController::InitializeAfterFrames)
        .Field("SurfaceAfterFrames", &TestArController::SurfaceAfterFrames)
        .Field("PlacementDistance", &TestArController::PlacementDistance)
        .Operation("ResetTracker", &TestArController::ResetTracker)
        .Operation("ShowTrackerPlanes", &TestArController::ShowTrackerPlanes)
        .Operation("HideTrackerPlanes", &TestArController::HideTrackerPlanes);
}

} // namespace Orvanto
