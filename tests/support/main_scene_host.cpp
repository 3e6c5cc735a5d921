/*
 * Sets up the simulated phone, AR backends and runtime for the main scene, and steps them by hand
 * in fixed frames. Clock, input, current AR backends and application state are shared by the whole
 * process, so the constructor resets or installs them and the destructor takes them down again. A
 * test loads the main scene first, then hands over a package and taps to place it; the later steps
 * look up the controller in the active scene and return a message if it is absent.
 */
#include "tests/support/main_scene_host.h"

namespace TestSupport {

// Both backends are made current whatever the phone, on the same room. SetCurrent is given raw
// pointers, so they are valid only while this object lives.
SimulatedAr::SimulatedAr(std::shared_ptr<const Platform::Ar::Environment> room, Platform::Runtime& runtime)
    : m_ArCore(std::make_unique<Platform::ArCore::SimulatedService>(room)),
      m_ArKit(std::make_unique<Platform::ArKit::SimulatedSession>(room)) {
    Platform::ArCore::Service::SetCurrent(m_ArCore.get());
    Platform::ArKit::Session::SetCurrent(m_ArKit.get());
    m_ArKit->Attach(runtime);
}

// The body runs before the members are destroyed, so the session is detached and both current
// pointers are cleared while the backends still exist.
SimulatedAr::~SimulatedAr() {
    m_ArKit->Detach();
    Platform::ArCore::Service::SetCurrent(nullptr);
    Platform::ArKit::Session::SetCurrent(nullptr);
}

double SimulatedAr::SessionTime(Platform::RuntimePlatform platform) const {
    return platform == Platform::RuntimePlatform::IPhonePlayer ? m_ArKit->SessionTime() : m_ArCore->SessionTime();
}

std::shared_ptr<const Platform::Ar::Environment> DefaultRoom() {
    return std::make_shared<const Platform::Ar::Environment>(
        Platform::Ar::LoadEnvironment(std::filesystem::path(Platform::Resources::RootFolder()) / "ar" / "room.environment.json"));
}

// Only forms the path; the caller has to check that the package exists.
std::filesystem::path BuiltExamplePackage() {
    return std::filesystem::path(ORVANTO_BINARY_DIR) / "streaming-assets" / "windows" / "orvantoexample";
}

// The clock and input are reset before the modules are installed, so nothing carries over from an
// earlier host in the same process. `room` has been moved from by then, hence the use of m_Room in
// the body.
MainSceneHost::MainSceneHost(Platform::RuntimePlatform platform, std::shared_ptr<const Platform::Ar::Environment> room,
                             std::string_view prefix)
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

MainSceneHost::~MainSceneHost() {
    // The ARKit session is attached to m_Runtime, so it must go while the runtime lives. Member
    // order would ensure that too, but only after Application::Reset.
    m_Ar.reset();
    Platform::Application::Reset();
}

std::vector<Platform::LoadError> MainSceneHost::LoadMainScene() {
    m_Runtime.SetSceneList(std::vector<std::string>{"scenes/main.scene.json"});
    return m_Runtime.LoadScene(0);
}

Orvanto::AR::GameManager* MainSceneHost::Manager() {
    return m_Runtime.ActiveScene().FindObjectOfType<Orvanto::AR::GameManager>();
}

// A fixed step keeps runs independent of the machine's speed: 15 seconds of frame time are about
// 450 frames.
void MainSceneHost::Frame() { m_Runtime.Tick(1.0f / 30.0f); }

bool MainSceneHost::FramesUntil(const std::function<bool()>& done, double frameSeconds) {
    // Frame time bounds the simulated wait and the wall clock bounds a hang. With k_NoFrameLimit
    // `until` is infinite and only the 30 seconds apply. A condition that already holds returns
    // true without running a frame.
    const double until = Platform::FrameClock::Instance().Time() + frameSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Platform::FrameClock::Instance().Time() > until || std::chrono::steady_clock::now() > deadline) return false;
        // Gives queued main-thread work, such as continuations of asynchronous loads, a turn
        // before each frame.
        Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(1));
        Frame();
    }
    return true;
}

std::optional<std::string> MainSceneHost::HandOver(const std::filesystem::path& package, const std::string& name, int version) {
    Orvanto::AR::GameManager* manager = Manager();
    if (!manager) return "the main scene has no GameManager";
    const std::string working = manager->GetWorkingPath();
    if (working.empty()) return "the controller has no working folder";
    std::error_code ec;
    std::filesystem::create_directories(working, ec);
    const std::filesystem::path copy = std::filesystem::path(working) / name;
    // Skipped if the folder could not be created, so `ec` keeps the first error and one check
    // covers both steps.
    if (!ec) std::filesystem::copy_file(package, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return "cannot hand over " + package.string() + " (" + ec.message() + ")";
    // Written and awaited after the copy, so the info file never names a package that is not there
    // yet.
    Platform::RunUntilComplete(Orvanto::AR::AssetBundleInfoReader::WriteInfoFile(
        Orvanto::XR::AssetBundleInfo(copy.string(), name, version), working, "save.dat"));
    return std::nullopt;
}

std::optional<std::string> MainSceneHost::TapToPlace(glm::vec3 point, double frameSeconds, double at) {
    Orvanto::AR::GameManager* manager = Manager();
    if (!manager) return "the main scene has no GameManager";
    while (Platform::FrameClock::Instance().Time() < at) Frame();
    Platform::Camera* camera = Platform::Camera::Main();
    if (!camera) return "no main camera";
    // Computed after the waiting frames, because the camera may have moved during them.
    const glm::vec3 screen = camera->WorldToScreenPoint(point);
    Platform::Input::TouchDown(0, {screen.x, screen.y});
    // The finger stays down throughout the wait. The result is kept so that the finger is lifted
    // on failure too, before returning.
    const bool placed = FramesUntil([&] { return manager->State() == Orvanto::AR::AppState::Presentation; }, frameSeconds);
    Platform::Input::TouchUp(0);
    if (!placed) return "the tap did not place the presentation";
    return std::nullopt;
}

} // namespace TestSupport
