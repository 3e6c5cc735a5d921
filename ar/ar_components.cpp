#include "ar/components.h"

#include "ar/arcore_ar_controller.h"
#include "ar/arkit_ar_controller.h"
#include "ar/test_ar_controller.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/ar/arcore/components.h"
#include "platform/ar/arkit/components.h"
#include "platform/ar/arkit/plane_generator.h"
#include "platform/ar/arkit/point_cloud.h"
#include "platform/scene/component_registry.h"

namespace Orvanto {

namespace {

// The operations of the base that screens and scenes may call on any tracker controller.
template <class T>
void BaseOperations(Platform::ComponentTypeBuilder<T>& type) {
    type.Field("FirstPersonCamera", &T::FirstPersonCamera)
        .Operation("ResetTracker", &T::ResetTracker)
        .Operation("ShowTrackerPlanes", &T::ShowTrackerPlanes)
        .Operation("HideTrackerPlanes", &T::HideTrackerPlanes)
        .Operation("ToggleLightingSimulation", &T::ToggleLightingSimulation);
}

} // namespace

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

    // The tracker templates hold the AR services' own components beside the controllers.
    Platform::ArCore::RegisterComponents(registry);
    Platform::ArKit::RegisterComponents(registry);

    auto arcore = registry.Register<AR::ArCoreArController>("ArCoreArController");
    BaseOperations(arcore);
    auto arkit = registry.Register<AR::ArKitArController>("ArKitArController");
    BaseOperations(arkit);
    arkit.Field("PointCloud", &AR::ArKitArController::PointCloud);

    // The iOS plane generation announces each new plane visual on the application event bus, so
    // that visuals made while the plane visuals are off are hidden again.
    Platform::ArKit::PlaneGenerator::SetNewPlaneAddedHook(
        [] { AR::EventManager::TriggerEvent(AR::EventDefinition::NewTrackingPlaneAdded, AR::EventParam{}); });
}

} // namespace Orvanto
