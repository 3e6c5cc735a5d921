// The packaged main scene loads with every component and reference resolved, and starts the
// viewer: on its own (nothing handed over, no AR service) it ends up waiting in LoadingContent.
#include "controller/game_manager.h"

#include "ar/base_ar_controller.h"
#include "content/asset_bundle_handler.h"
#include "core/event_manager.h"
#include "platform/async/main_thread_queue.h"
#include "platform/input/camera.h"
#include "platform/log/log.h"
#include "platform/render/render_settings.h"
#include "tests/support/idle.h"
#include "tests/support/main_scene_host.h"
#include "ui/localization_controller.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace Orvanto::AR;

TEST(MainScene, LoadsCleanlyAndStartsTheViewer) {
    Platform::ScopedLogCapture log;
    // The editor, as a desktop developer runs the viewer, with no AR backend made current.
    TestSupport::MainSceneHost host(Platform::RuntimePlatform::WindowsEditor, nullptr, "orvanto-main-scene");
    const auto errors = host.LoadMainScene();
    for (const auto& e : errors) ADD_FAILURE() << e.ToString();

    Platform::Scene& scene = host.Runtime().ActiveScene();
    GameManager* controller = scene.FindObjectOfType<GameManager>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->MainCamera.Get(), scene.Find("Main Camera"));
    ASSERT_NE(controller->ArCorePrefab, nullptr);
    EXPECT_NE(scene.Find("AssetBundleRoot")->GetComponent<AssetBundleHandler>(), nullptr);
    EXPECT_NE(EventManager::instance(), nullptr);

    host.Frame();
    EXPECT_EQ(controller->State(), AppState::LoadingContent);
    BaseArController* tracker = controller->ArController();
    ASSERT_NE(tracker, nullptr) << "the tracker template carries a tracker controller";
    EXPECT_FALSE(scene.Find("Main Camera")) << "deactivated: the tracker brings its own camera";
    ASSERT_NE(Platform::Camera::Main(scene), nullptr);
    EXPECT_TRUE(Platform::Camera::Main(scene)->GameObject().IsChildOf(tracker->GameObject()));
    EXPECT_EQ(Platform::RenderSettings::GetAmbientMode(), Platform::AmbientMode::Trilight);
    EXPECT_TRUE(log.Contains("Not opened from OVT App"));
    for (const auto& line : log.Lines()) EXPECT_NE(line.rfind("E: There needs to be", 0), 0u) << line;

    // The language table's run ends before the scene goes, so that no suspended step is left.
    for (int i = 0; i < 2000; ++i) {
        auto* localization = scene.FindObjectOfType<LocalizationController>();
        if (!localization || !localization->IsLoading()) break;
        Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(scene.FindObjectOfType<LocalizationController>()->IsInitialized);
    TestSupport::RunUntilIdle();
}

} // namespace
