#pragma once

// The host of the viewer's main scene that the scene tests and the benchmarks share, wired as the
// simulator wires it but with nothing of its own between frames: the program's own registration
// of every component (OrvantoApp::RegisterViewerComponents); a simulated device in a fresh
// temporary folder; the simulated AR backends of both phones on a room, current for as long as
// the host lives; a runtime with the input and render modules. And the steps of a hand-over as
// the main app and the user make them. Nothing of GoogleTest: a step that does not work says why
// in its result. Programs that include it link Orvanto::app_simulator.

#include "app/simulator/simulator.h"
#include "content/asset_bundle_info_reader.h"
#include "controller/game_manager.h"
#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/arkit_session.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/run_until_complete.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/render/render_module.h"
#include "platform/scene/runtime.h"
#include "platform/ui/ui_pointer.h"
#include "tests/support/simulated_device.h"
#include "tests/support/temp_folder.h"

#include <glm/vec3.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace TestSupport {

// The simulated AR backends of both phones on a room, current for as long as the object lives.
class SimulatedAr {
public:
    SimulatedAr(std::shared_ptr<const Platform::Ar::Environment> room, Platform::Runtime& runtime)
        : m_ArCore(std::make_unique<Platform::ArCore::SimulatedService>(room)),
          m_ArKit(std::make_unique<Platform::ArKit::SimulatedSession>(room)) {
        Platform::ArCore::Service::SetCurrent(m_ArCore.get());
        Platform::ArKit::Session::SetCurrent(m_ArKit.get());
        m_ArKit->Attach(runtime);
    }
    ~SimulatedAr() {
        m_ArKit->Detach();
        Platform::ArCore::Service::SetCurrent(nullptr);
        Platform::ArKit::Session::SetCurrent(nullptr);
    }
    SimulatedAr(const SimulatedAr&) = delete;
    SimulatedAr& operator=(const SimulatedAr&) = delete;

    // The session time of the phone of `platform`: ARKit's on an iPhone, ARCore's otherwise.
    double SessionTime(Platform::RuntimePlatform platform) const {
        return platform == Platform::RuntimePlatform::IPhonePlayer ? m_ArKit->SessionTime() : m_ArCore->SessionTime();
    }

private:
    std::unique_ptr<Platform::ArCore::SimulatedService> m_ArCore;
    std::unique_ptr<Platform::ArKit::SimulatedSession> m_ArKit;
};

// The packaged default room (resources/ar/room.environment.json).
inline std::shared_ptr<const Platform::Ar::Environment> DefaultRoom() {
    return std::make_shared<const Platform::Ar::Environment>(
        Platform::Ar::LoadEnvironment(std::filesystem::path(Platform::Resources::RootFolder()) / "ar" / "room.environment.json"));
}

// The example package the build makes among its streaming assets (orvanto_example_packages); it
// is not there when the package command's program did not build.
inline std::filesystem::path BuiltExamplePackage() {
    return std::filesystem::path(ORVANTO_BINARY_DIR) / "streaming-assets" / "windows" / "orvantoexample";
}

class MainSceneHost {
public:
    static constexpr double k_NoFrameLimit = std::numeric_limits<double>::infinity();

    // `room` null: no AR backend is made current. `prefix` names the temporary folder.
    MainSceneHost(Platform::RuntimePlatform platform, std::shared_ptr<const Platform::Ar::Environment> room,
                  std::string_view prefix = "orvanto-host")
        : m_Platform(platform), m_Folder(prefix), m_Room(std::move(room)) {
        OrvantoApp::RegisterViewerComponents();
        ConfigureSimulatedDevice(platform, m_Folder.File("device"));
        Platform::FrameClock::Instance().Reset();
        Platform::Input::Reset();
        if (m_Room) m_Ar = std::make_unique<SimulatedAr>(m_Room, m_Runtime);
        Platform::InputModule::Install(m_Runtime);
        Platform::UiPointer::Install(m_Runtime);
        Platform::RenderModule::Install(m_Runtime);
    }
    // The AR backends and the device go first; the scene, then the folder, after them.
    ~MainSceneHost() {
        m_Ar.reset();
        Platform::Application::Reset();
    }
    MainSceneHost(const MainSceneHost&) = delete;
    MainSceneHost& operator=(const MainSceneHost&) = delete;

    Platform::Runtime& Runtime() { return m_Runtime; }
    const std::filesystem::path& Root() const { return m_Folder.Path(); }
    const std::shared_ptr<const Platform::Ar::Environment>& Room() const { return m_Room; }
    // The time of the phone's AR session; 0 without a room.
    double SessionTime() const { return m_Ar ? m_Ar->SessionTime(m_Platform) : 0.0; }

    // The scene list of the program (the main scene alone) and the main scene's load: its errors.
    std::vector<Platform::LoadError> LoadMainScene() {
        m_Runtime.SetSceneList(std::vector<std::string>{"scenes/main.scene.json"});
        return m_Runtime.LoadScene(0);
    }
    Orvanto::AR::GameManager* Manager() { return m_Runtime.ActiveScene().FindObjectOfType<Orvanto::AR::GameManager>(); }

    void Frame() { m_Runtime.Tick(1.0f / 30.0f); }
    // Frames, with main-thread work between them, until `done`, at most `frameSeconds` of frame
    // time and 30 seconds of wall time.
    bool FramesUntil(const std::function<bool()>& done, double frameSeconds = k_NoFrameLimit) {
        const double until = Platform::FrameClock::Instance().Time() + frameSeconds;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (Platform::FrameClock::Instance().Time() > until || std::chrono::steady_clock::now() > deadline) return false;
            Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(1));
            Frame();
        }
        return true;
    }

    // The main app's part of a hand-over: `package` copied into the shared working folder of the
    // loaded main scene's controller under `name`, and its info file "save.dat" written there.
    // Returns why it could not be done, or nothing.
    std::optional<std::string> HandOver(const std::filesystem::path& package, const std::string& name = "orvantoexample",
                                        int version = 3) {
        Orvanto::AR::GameManager* manager = Manager();
        if (!manager) return "the main scene has no GameManager";
        const std::string working = manager->GetWorkingPath();
        if (working.empty()) return "the controller has no working folder";
        std::error_code ec;
        std::filesystem::create_directories(working, ec);
        const std::filesystem::path copy = std::filesystem::path(working) / name;
        if (!ec) std::filesystem::copy_file(package, copy, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return "cannot hand over " + package.string() + " (" + ec.message() + ")";
        Platform::RunUntilComplete(Orvanto::AR::AssetBundleInfoReader::WriteInfoFile(
            Orvanto::XR::AssetBundleInfo(copy.string(), name, version), working, "save.dat"));
        return std::nullopt;
    }

    // The user's tap that places the presentation: frames until frame time `at` (in the default
    // room the camera stands still over the floor by then), a finger down where the main camera
    // shows `point`, frames until the controller presents (at most `frameSeconds`), and the finger
    // up. Returns why the presentation was not placed, or nothing.
    std::optional<std::string> TapToPlace(glm::vec3 point, double frameSeconds = k_NoFrameLimit, double at = 1.5) {
        Orvanto::AR::GameManager* manager = Manager();
        if (!manager) return "the main scene has no GameManager";
        while (Platform::FrameClock::Instance().Time() < at) Frame();
        Platform::Camera* camera = Platform::Camera::Main();
        if (!camera) return "no main camera";
        const glm::vec3 screen = camera->WorldToScreenPoint(point);
        Platform::Input::TouchDown(0, {screen.x, screen.y});
        const bool placed = FramesUntil([&] { return manager->State() == Orvanto::AR::AppState::Presentation; }, frameSeconds);
        Platform::Input::TouchUp(0);
        if (!placed) return "the tap did not place the presentation";
        return std::nullopt;
    }

private:
    Platform::RuntimePlatform m_Platform;
    TempFolder m_Folder;
    std::shared_ptr<const Platform::Ar::Environment> m_Room;
    Platform::Runtime m_Runtime;
    std::unique_ptr<SimulatedAr> m_Ar;
};

} // namespace TestSupport
