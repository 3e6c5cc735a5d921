// The example's side-view spot fires in a real run: the presentation is handed over and placed
// with each tracker template in the default room, then the user walks with the phone into the
// spot's trigger volume, and the AR camera's own collider (tagged "MainCamera") sets it off.
#include "ar/arcore_ar_controller.h"
#include "ar/arkit_ar_controller.h"
#include "content/asset_bundle_handler.h"
#include "content/asset_bundle_info_reader.h"
#include "controller/components.h"
#include "controller/game_manager.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "editing/components.h"
#include "interaction/components.h"
#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/run_until_complete.h"
#include "platform/bundle/package_builder.h"
#include "platform/device/android_permissions.h"
#include "platform/device/ios_app_group.h"
#include "platform/device/location_service.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/ui/ui_module.h"
#include "tests/support/simulated_ar.h"
#include "ui/components.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace Orvanto::AR;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

struct Run {
    const char* Name;
    Platform::RuntimePlatform Platform;
    const char* Tracker; // the controller type the template must give
};

class SideViewTest : public ::testing::TestWithParam<Run> {
protected:
    void SetUp() override {
        TestSupport::RegisterMainSceneComponents();
        std::string pattern = (fs::temp_directory_path() / "orvanto-e2e-XXXXXX").string();
        m_Root = mkdtemp(pattern.data());
        Platform::DeviceProfile profile;
        profile.Platform = GetParam().Platform;
        profile.DeviceRoot = (fs::path(m_Root) / "device").string();
        Platform::Application::Configure(profile);
        Platform::FrameClock::Instance().Reset();
        Platform::Input::Reset();
        Platform::Android::Permission::ResetSimulation();
        Platform::Android::Permission::SetDefaultPolicy(Platform::Android::PermissionPolicy::Granted());
        Platform::IOs::AppGroup::ResetSimulation();
        Platform::LocationService::Instance().ResetSimulation();

        // The default room with a camera path that stands still while the floor is tapped, then
        // walks to the left of the presentation, into the side-view spot, and looks at it.
        nlohmann::json room =
            nlohmann::json::parse(std::ifstream(fs::path(Platform::Resources::RootFolder()) / "ar" / "room.environment.json"));
        room["camera"] = nlohmann::json::parse(R"([
            {"time": 0, "position": [0, 1.5, -1.5], "lookAt": [0, 0, 0.5], "fieldOfView": 60},
            {"time": 2, "position": [0, 1.5, -1.5], "lookAt": [0, 0, 0.5]},
            {"time": 4, "position": [-1.3, 1.2, 0.6], "lookAt": [0, 0.5, 0.6]}])");
        const fs::path environment = fs::path(m_Root) / "side-view.environment.json";
        std::ofstream(environment) << room.dump();
        m_Environment = std::make_shared<const Platform::Ar::Environment>(Platform::Ar::LoadEnvironment(environment));
        m_Ar = std::make_unique<TestSupport::SimulatedAr>(m_Environment, m_Runtime);
        Platform::InputModule::Install(m_Runtime);
        Platform::RenderModule::Install(m_Runtime);
    }
    void TearDown() override {
        if (::testing::Test::HasFailure())
            for (const std::string& line : m_Log.Lines()) std::fprintf(stderr, "  %s\n", line.c_str());
        m_Ar.reset();
        Platform::Application::Reset();
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }

    void Frame() { m_Runtime.Tick(1.0f / 30.0f); }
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
    // Frames, with main-thread work between them, until `done` or a frame-time limit.
    bool FramesUntil(const std::function<bool()>& done, double seconds = 15.0) {
        const double until = Platform::FrameClock::Instance().Time() + seconds;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (Platform::FrameClock::Instance().Time() > until || std::chrono::steady_clock::now() > deadline) return false;
            Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(1));
            Frame();
        }
        return true;
    }

    Platform::ScopedLogCapture m_Log;
    std::string m_Root;
    std::shared_ptr<const Platform::Ar::Environment> m_Environment;
    std::unique_ptr<TestSupport::SimulatedAr> m_Ar;
    Platform::Runtime m_Runtime;
    std::vector<AppState> m_States;
};

// The example package of the build's streaming assets; when the build has not made it (the
// package command's program did not build), the same package built here from its description.
void CopyExamplePackage(const std::string& to) {
    const fs::path built = fs::path(ORVANTO_BINARY_DIR) / "streaming-assets" / "windows" / "orvantoexample";
    if (fs::exists(built)) {
        fs::copy_file(built, to, fs::copy_options::overwrite_existing);
        return;
    }
    const auto description = Platform::Resources::LoadText("packages/orvantoexample");
    ASSERT_TRUE(description.has_value());
    const auto bytes = Platform::BuildPackage(nlohmann::json::parse(*description));
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_P(SideViewTest, WalkingIntoTheSideViewSpotShowsThePortsCallout) {
    m_Runtime.SetSceneList(std::vector<std::string>{"scenes/main.scene.json"});
    ASSERT_THAT(m_Runtime.LoadScene(0), ::testing::IsEmpty());
    GameManager* manager = m_Runtime.ActiveScene().FindObjectOfType<GameManager>();
    ASSERT_NE(manager, nullptr);
    const std::string working = manager->GetWorkingPath();
    fs::create_directories(working);
    const std::string package = (fs::path(working) / "orvantoexample").string();
    CopyExamplePackage(package);
    Platform::RunUntilComplete(
        AssetBundleInfoReader::WriteInfoFile(Orvanto::XR::AssetBundleInfo(package, "orvantoexample", 3), working, "save.dat"));
    ASSERT_TRUE(FramesUntil([&] { return manager->State() == AppState::ObjectPlacing; }));

    Platform::Camera* camera = Platform::Camera::Main();
    ASSERT_NE(camera, nullptr);
    while (Platform::FrameClock::Instance().Time() < 1.5) Frame();
    const glm::vec3 screen = camera->WorldToScreenPoint({0.0f, 0.0f, 0.6f});
    Platform::Input::TouchDown(0, {screen.x, screen.y});
    ASSERT_TRUE(FramesUntil([&] { return manager->State() == AppState::Presentation; }, 2.0));
    Platform::Input::TouchUp(0);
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

    ASSERT_TRUE(FramesUntil([&] { return callout->ActiveSelf(); }, 3.0)) << "the spot never saw the camera";
    EXPECT_GT(Platform::FrameClock::Instance().Time(), 2.0) << "set off by the walk, not at placement";
}

INSTANTIATE_TEST_SUITE_P(Trackers, SideViewTest,
                         ::testing::Values(Run{"Android", Platform::RuntimePlatform::Android, "ArCoreArController"},
                                           Run{"iOS", Platform::RuntimePlatform::IPhonePlayer, "ArKitArController"}),
                         [](const ::testing::TestParamInfo<Run>& info) { return std::string(info.param.Name); });

} // namespace
