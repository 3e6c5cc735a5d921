#pragma once

// The host of the viewer's main scene that the scene tests and the benchmarks share, wired as the
// simulator wires it but with nothing of its own between frames: the program's own registration
// of every component (OrvantoApp::RegisterViewerComponents); a simulated device in a fresh
// temporary folder; the simulated AR backends of both phones on a room, current for as long as
// the host lives; a runtime with the input and render modules. And the steps of a hand-over as
// the main app and the user make them. Nothing of GoogleTest: a step that does not work says why
// in its result. Compiled once (main_scene_host.cpp): every test program links it.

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
    SimulatedAr(std::shared_ptr<const Platform::Ar::Environment> room, Platform::Runtime& runtime);
    ~SimulatedAr();
    SimulatedAr(const SimulatedAr&) = delete;
    SimulatedAr& operator=(const SimulatedAr&) = delete;

    // The session time of the phone of `platform`: ARKit's on an iPhone, ARCore's otherwise.
    double SessionTime(Platform::RuntimePlatform platform) const;

private:
    std::unique_ptr<Platform::ArCore::SimulatedService> m_ArCore;
    std::unique_ptr<Platform::ArKit::SimulatedSession> m_ArKit;
};

// The packaged default room (resources/ar/room.environment.json).
std::shared_ptr<const Platform::Ar::Environment> DefaultRoom();

// The example package the build makes among its streaming assets (orvanto_example_packages); it
// is not there when the package command's program did not build.
std::filesystem::path BuiltExamplePackage();

class MainSceneHost {
public:
    static constexpr double k_NoFrameLimit = std::numeric_limits<double>::infinity();

    // `room` null: no AR backend is made current. `prefix` names the temporary folder.
    MainSceneHost(Platform::RuntimePlatform platform, std::shared_ptr<const Platform::Ar::Environment> room,
                  std::string_view prefix = "orvanto-host");
    // The AR backends and the device go first; the scene, then the folder, after them.
    ~MainSceneHost();
    MainSceneHost(const MainSceneHost&) = delete;
    MainSceneHost& operator=(const MainSceneHost&) = delete;

    Platform::Runtime& Runtime() { return m_Runtime; }
    const std::filesystem::path& Root() const { return m_Folder.Path(); }
    const std::shared_ptr<const Platform::Ar::Environment>& Room() const { return m_Room; }
    // The time of the phone's AR session; 0 without a room.
    double SessionTime() const { return m_Ar ? m_Ar->SessionTime(m_Platform) : 0.0; }

    // The scene list of the program (the main scene alone) and the main scene's load: its errors.
    std::vector<Platform::LoadError> LoadMainScene();
    Orvanto::AR::GameManager* Manager();

    void Frame();
    // Frames, with main-thread work between them, until `done`, at most `frameSeconds` of frame
    // time and 30 seconds of wall time.
    bool FramesUntil(const std::function<bool()>& done, double frameSeconds = k_NoFrameLimit);

    // The main app's part of a hand-over: `package` copied into the shared working folder of the
    // loaded main scene's controller under `name`, and its info file "save.dat" written there.
    // Returns why it could not be done, or nothing.
    std::optional<std::string> HandOver(const std::filesystem::path& package, const std::string& name = "orvantoexample",
                                        int version = 3);

    // The user's tap that places the presentation: frames until frame time `at` (in the default
    // room the camera stands still over the floor by then), a finger down where the main camera
    // shows `point`, frames until the controller presents (at most `frameSeconds`), and the finger
    // up. Returns why the presentation was not placed, or nothing.
    std::optional<std::string> TapToPlace(glm::vec3 point, double frameSeconds = k_NoFrameLimit, double at = 1.5);

private:
    Platform::RuntimePlatform m_Platform;
    TempFolder m_Folder;
    std::shared_ptr<const Platform::Ar::Environment> m_Room;
    Platform::Runtime m_Runtime;
    std::unique_ptr<SimulatedAr> m_Ar;
};

} // namespace TestSupport
