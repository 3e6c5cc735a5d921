// The example's side-view spot fires in a real run: the presentation is handed over and placed
// with each tracker template in the default room, then the user walks with the phone into the
// spot's trigger volume, and the AR camera's own collider (tagged "MainCamera") sets it off.
#include "content/asset_bundle_handler.h"
#include "controller/game_manager.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/ar/environment.h"
#include "tests/support/main_scene_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace Orvanto::AR;

constexpr double k_WalkStarts = 60.0; // seconds of the simulated clock
namespace fs = std::filesystem;

class SideViewTest : public TestSupport::MainSceneFixture {
protected:
    void SetUp() override {
        // The default room with a camera path that stands still while the floor is tapped, then
        // walks to the left of the presentation, into the side-view spot, and looks at it. The
        // stand is long: while the package loads on a worker, frames (and the simulated clock)
        // run on, and a slow machine must not start the walk before the presentation is placed.
        nlohmann::json room =
            nlohmann::json::parse(std::ifstream(fs::path(Platform::Resources::RootFolder()) / "ar" / "room.environment.json"));
        room["camera"] = nlohmann::json::parse(R"([
            {"time": 0, "position": [0, 1.5, -1.5], "lookAt": [0, 0, 0.5], "fieldOfView": 60},
            {"time": 60, "position": [0, 1.5, -1.5], "lookAt": [0, 0, 0.5]},
            {"time": 62, "position": [-1.3, 1.2, 0.6], "lookAt": [0, 0.5, 0.6]}])");
        const fs::path environment = m_Room.Write("side-view.environment.json", room.dump());
        StartHost(std::make_shared<const Platform::Ar::Environment>(Platform::Ar::LoadEnvironment(environment)));
    }

    TestSupport::TempFolder m_Room{"orvanto-e2e"};
};

TEST_P(SideViewTest, WalkingIntoTheSideViewSpotShowsThePortsCallout) {
    GameManager* manager = LoadMainScene();
    ASSERT_NE(manager, nullptr);
    ASSERT_NO_FATAL_FAILURE(HandOverExample());
    ASSERT_TRUE(FramesUntil([&] { return manager->State() == AppState::ObjectPlacing; }));

    ASSERT_NO_FATAL_FAILURE(TapToPlace({0.0f, 0.0f, 0.6f}, 2.0));
    Frame();

    Platform::SceneObject* presentation = AssetBundleHandler::Instance()->GetPresentationObject();
    ASSERT_NE(presentation, nullptr);
    Platform::SceneObject* spot = presentation->FindChild("SideViewSpot");
    Platform::SceneObject* callout = presentation->FindChild("Product/PortsCallout");
    ASSERT_NE(spot, nullptr);
    ASSERT_NE(callout, nullptr);
    EXPECT_FALSE(callout->ActiveSelf()) << "nothing is shown before the walk";
    // The walk ends inside the spot's volume.
    EXPECT_LT(
        glm::distance(glm::vec2(spot->GetTransform().Position().x, spot->GetTransform().Position().z), glm::vec2(-1.3f, 0.6f)),
        0.2f);

    ASSERT_LT(Platform::FrameClock::Instance().Time(), k_WalkStarts) << "placed only after the walk began";
    while (Platform::FrameClock::Instance().Time() < k_WalkStarts) {
        Frame();
        ASSERT_FALSE(callout->ActiveSelf()) << "set off before the walk";
    }
    ASSERT_TRUE(FramesUntil([&] { return callout->ActiveSelf(); }, 3.0)) << "the spot never saw the camera";
}

INSTANTIATE_TEST_SUITE_P(Trackers, SideViewTest, TestSupport::TrackerRuns(), TestSupport::TrackerRunName);

} // namespace
