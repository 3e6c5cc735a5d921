// The main scene run end to end on a simulated phone in the default room, once with each tracker
// template: the main app's hand-over (the example package of the build's streaming assets and a
// "save.dat" written by WriteInfoFile) is loaded, the tracker reports, a surface is found, and a
// scripted tap on the floor places the presentation.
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
#include "tests/support/idle.h"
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

class MainSceneTest : public ::testing::TestWithParam<Run> {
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

        m_Environment = std::make_shared<const Platform::Ar::Environment>(
            Platform::Ar::LoadEnvironment(fs::path(Platform::Resources::RootFolder()) / "ar" / "room.environment.json"));
        m_Ar = std::make_unique<TestSupport::SimulatedAr>(m_Environment, m_Runtime);
        Platform::InputModule::Install(m_Runtime);
        Platform::RenderModule::Install(m_Runtime);
    }
    void TearDown() override {
        TestSupport::RunUntilIdle();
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

TEST_P(MainSceneTest, AHandOverIsFoundPlacedByATapOnTheFloorAndPresented) {
    m_Runtime.SetSceneList(std::vector<std::string>{"scenes/main.scene.json"});
    ASSERT_THAT(m_Runtime.LoadScene(0), ::testing::IsEmpty());
    GameManager* manager = m_Runtime.ActiveScene().FindObjectOfType<GameManager>();
    ASSERT_NE(manager, nullptr);
    RecordStates(*manager);

    // The main app's part: the package and its info file in the shared working folder.
    const std::string working = manager->GetWorkingPath();
    ASSERT_FALSE(working.empty());
    fs::create_directories(working);
    const std::string package = (fs::path(working) / "orvantoexample").string();
    CopyExamplePackage(package);
    Platform::RunUntilComplete(
        AssetBundleInfoReader::WriteInfoFile(Orvanto::XR::AssetBundleInfo(package, "orvantoexample", 3), working, "save.dat"));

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
    while (Platform::FrameClock::Instance().Time() < 1.5) Frame();
    const glm::vec3 screen = camera->WorldToScreenPoint(floorPoint);
    Platform::Input::TouchDown(0, {screen.x, screen.y});
    ASSERT_TRUE(FramesUntil([&] { return manager->State() == AppState::Presentation; }, 2.0));
    Platform::Input::TouchUp(0);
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

INSTANTIATE_TEST_SUITE_P(Trackers, MainSceneTest,
                         ::testing::Values(Run{"Android", Platform::RuntimePlatform::Android, "ArCoreArController"},
                                           Run{"iOS", Platform::RuntimePlatform::IPhonePlayer, "ArKitArController"}),
                         [](const ::testing::TestParamInfo<Run>& info) { return std::string(info.param.Name); });

} // namespace
