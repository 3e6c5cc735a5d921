/*
 * Stands in for a tracker by counting frames and raising the same events, while each virtual
 * operation logs its call as text. Update may report tracking first and then runs the base cycle,
 * which calls the search or placing steps here. ResetTracker restarts both counters, but the log
 * stays until ClearCalls.
 */
#include "ar/test_ar_controller.h"

#include "content/asset_bundle_handler.h"
#include "core/event_definition.h"
#include "core/event_manager.h"

namespace Orvanto::AR {

namespace {
const char* Flag(bool value) { return value ? "true" : "false"; }
} // namespace

void TestArController::Update() {
    // Counted before the comparison, so a value of 1 reports tracking in the first Update.
    // Counting goes on in every state, and the event repeats each frame until the controller
    // reports TrackerInitialized.
    ++m_Frames;
    if (IApplicationController* controller = IApplicationController::Current()) {
        const AppState state = controller->State();
        if ((state == AppState::Initializing || state == AppState::LoadingContent) && !controller->TrackerInitialized() &&
            InitializeAfterFrames >= 0 && m_Frames >= InitializeAfterFrames) {
            EventManager::TriggerEvent(EventDefinition::ArTrackerInitialized, EventParam{});
        }
    }
    // Runs last, so the base reads the state after the tracking event has been raised.
    BaseArController::Update();
}

void TestArController::SurfaceSearchingCycle() {
    m_Calls.emplace_back("SurfaceSearchingCycle()");
    ++m_SearchFrames;
    if (SurfaceAfterFrames >= 0 && m_SearchFrames >= SurfaceAfterFrames) {
        // Starting over makes a continuing search report again after the same wait: with
        // SurfaceAfterFrames at 3, on searching frames 3, 6 and 9. A value of 0 acts like 1.
        m_SearchFrames = 0;
        EventManager::TriggerEvent(EventDefinition::SurfaceFound, EventParam{});
    }
}

void TestArController::AugmentedImagePlacingCycle() { m_Calls.emplace_back("AugmentedImagePlacingCycle()"); }

void TestArController::ObjectPlacingCycle(const Platform::Touch& touch) {
    m_Calls.push_back("ObjectPlacingCycle(" + std::to_string(touch.FingerId) + ")");
    Orvanto::AR::AssetBundleHandler* handler = AssetBundleHandler.Get();
    if (!handler) return;
    // The touch position is not used: by default every tap places at (0, 0, 1.5). The quaternion
    // takes w first, so this is no rotation.
    if (handler->InstantiateAssetBundle(glm::vec3(0.0f, 0.0f, PlacementDistance), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)))
        EventManager::TriggerEvent(EventDefinition::AssetBundlePlaced, EventParam{});
}

void TestArController::ResetAugmentedRealityImages() { m_Calls.emplace_back("ResetAugmentedRealityImages()"); }

void TestArController::SetDetectedPlaneVisualizersVisibility(bool visible) {
    m_Calls.push_back(std::string("SetDetectedPlaneVisualizersVisibility(") + Flag(visible) + ")");
}

void TestArController::SetPointCloudVisibility(bool visible) {
    m_Calls.push_back(std::string("SetPointCloudVisibility(") + Flag(visible) + ")");
}

void TestArController::ResetTracker() {
    m_Calls.emplace_back("ResetTracker()");
    m_Frames = 0;
    m_SearchFrames = 0;
}

void TestArController::ToggleLightingSimulation(bool isOn) {
    m_Calls.push_back(std::string("ToggleLightingSimulation(") + Flag(isOn) + ")");
    // The base stores the value that LightSimulationIsOn returns; logging alone would leave it
    // stale.
    BaseArController::ToggleLightingSimulation(isOn);
}

} // namespace Orvanto::AR
