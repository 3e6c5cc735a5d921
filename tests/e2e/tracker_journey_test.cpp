// The main scene run end to end on a simulated phone in the default room, once with each tracker
// template: the main app's hand-over (the example package of the build's streaming assets and a
// "save.dat" written by WriteInfoFile) is loaded, the tracker reports, a surface is found, and a
// scripted tap on the floor places the presentation.
#include "ar/base_ar_controller.h"
#include "content/asset_bundle_handler.h"
#include "controller/game_manager.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/input/camera.h"
#include "tests/support/main_scene_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Orvanto::AR;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

class MainSceneTest : public TestSupport::MainSceneFixture {
protected:
    // Every state the controller enters raises its screen event; noting the state there sees
    // each transition, even two within one frame (which a sample per frame would merge).
    void RecordStates(GameManager& manager) {
        for (const std::string* screen : {&EventDefinition::UILoadingScreen, &EventDefinition::UISurfaceSearching,
                                          &EventDefinition::UIObjectPlacing, &EventDefinition::UIPresentation}) {
            EventManager::StartListening(*screen, EventListener::Make(this, screen, [this, &manager](EventParam) {
                if (m_States.empty() || m_States.back() != manager.State()) m_States.push_back(manager.State());
            }));
        }
    }

    std::vector<AppState> m_States;
};

TEST_P(MainSceneTest, AHandOverIsFoundPlacedByATapOnTheFloorAndPresented) {
    GameManager* manager = LoadMainScene();
    ASSERT_NE(manager, nullptr);
    RecordStates(*manager);

    // The main app's part: the package and its info file in the shared working folder.
    const std::string working = manager->GetWorkingPath();
    ASSERT_FALSE(working.empty());
    ASSERT_NO_FATAL_FAILURE(HandOverExample());

    ASSERT_TRUE(FramesUntil([&] { return manager->State() == AppState::ObjectPlacing; }));
    BaseArController* tracker = manager->ArController();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->TypeName(), GetParam().Tracker);
    EXPECT_FALSE(fs::exists(fs::path(working) / "save.dat")) << "the info file is consumed";

    // Wait until the floor is detected under the tap, then tap it.
    Platform::Camera* camera = Platform::Camera::Main();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GameObject().Parent(), &tracker->GameObject()) << "the AR camera is the main camera";
    const glm::vec3 floorPoint(0.0f, 0.0f, 0.6f);
    ASSERT_NO_FATAL_FAILURE(TapToPlace(floorPoint, 2.0));
    Frame();

    // Initializing is left before the listeners are added, inside the first frame.
    EXPECT_THAT(m_States, ElementsAre(AppState::LoadingContent, AppState::SurfaceSearching, AppState::ObjectPlacing,
                                      AppState::Presentation));
    Platform::SceneObject* presentation = AssetBundleHandler::Instance()->GetPresentationObject();
    ASSERT_NE(presentation, nullptr);
    EXPECT_LT(glm::distance(presentation->GetTransform().Position(), floorPoint), 0.05f) << "placed where the floor was tapped";
    EXPECT_LT(glm::distance(presentation->GetTransform().Up(), glm::vec3(0, 1, 0)), 0.05f);
    EXPECT_FALSE(tracker->IsTrackerPlanesVisible()) << "hidden once presenting";
}

INSTANTIATE_TEST_SUITE_P(Trackers, MainSceneTest, TestSupport::TrackerRuns(), TestSupport::TrackerRunName);

} // namespace
