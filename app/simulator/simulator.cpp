// The host wiring: the device, the runtime with its modules and every subsystem's components, the
// AR backend of the platform, the main scene, and the listening to the viewer's events.
#include "app/simulator/simulator_state.h"

#include "app/simulator/hand_over.h"
#include "app/simulator/ui_steps.h"
#include "app/simulator/viewer_events.h"
#include "ar/components.h"
#include "content/components.h"
#include "controller/components.h"
#include "controller/game_manager.h"
#include "core/event_listener.h"
#include "core/event_manager.h"
#include "editing/components.h"
#include "interaction/components.h"
#include "platform/app/device_root_lock.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/app/screen.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/components.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/arkit_session.h"
#include "platform/ar/arkit/components.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/device/android_permissions.h"
#include "platform/device/device_simulation.h"
#include "platform/fs/files.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/process/process_state.h"
#include "platform/render/animation_player.h"
#include "platform/render/render_module.h"
#include "platform/render/render_settings.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/ui/ui_module.h"
#include "platform/ui/ui_pointer.h"
#include "ui/components.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace OrvantoApp {

namespace fs = std::filesystem;
using Orvanto::AR::AppState;
using Orvanto::AR::EventListener;
using Orvanto::AR::EventManager;
using Orvanto::AR::EventParam;
using Orvanto::AR::GameManager;

namespace {

constexpr const char* k_MainScene = "scenes/main.scene.json";
// Joined to the resources root before it is loaded, whereas the main scene's path above goes to
// the scene list as it stands.
constexpr const char* k_DefaultEnvironment = "ar/room.environment.json";

// mkdtemp replaces the six X characters in the buffer itself and creates the folder, so the string
// passed in must be writable and is afterwards the real path.
std::string MakeTemporaryRoot() {
    std::string pattern = (fs::temp_directory_path() / "orvanto-device-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw SimulatorError("cannot make a temporary device folder in " + fs::temp_directory_path().string());
    return pattern;
}

constexpr std::size_t k_LongestScreenText = 160;

// The text's first characters and how many were left out, cut between two UTF-8 characters.
std::string ShortenedText(std::string text) {
    // The limit counts bytes, not characters. A text of exactly 160 bytes comes back whole, so
    // text[cut] below is always inside the string.
    if (text.size() <= k_LongestScreenText) return text;
    // The loop steps back over continuation bytes (10xxxxxx) to the start of a character. If a
    // three-byte character fills bytes 159 to 161, byte 160 is a continuation, so cut becomes 159
    // and the whole character is left out.
    std::size_t cut = k_LongestScreenText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::size_t left = 0;
    // Each character has one byte that is not a continuation, so counting those gives characters:
    // 200 ASCII letters are cut at 160 and leave 40. This has to run before resize drops the tail.
    for (std::size_t i = cut; i < text.size(); ++i) left += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    text.resize(cut);
    return text + fmt::format("... ({} more characters)", left);
}

} // namespace

void RegisterViewerComponents() {
    // Set only after the last registration, and a plain bool without a lock, which is why the
    // function belongs to the main thread.
    static bool done = false;
    if (done) return;
    auto& registry = Platform::ComponentRegistry::Instance();
    Orvanto::RegisterControllerComponents(registry);
    Orvanto::RegisterContentComponents(registry);
    Orvanto::RegisterArComponents(registry);
    Orvanto::RegisterInteractionComponents(registry);
    Orvanto::RegisterUiComponents(registry);
    Orvanto::RegisterEditingComponents(registry);
    Platform::InputModule::RegisterComponents(registry);
    Platform::RenderModule::RegisterComponents(registry);
    Platform::UiModule::RegisterComponents(registry);
    Platform::ArCore::RegisterComponents(registry);
    Platform::ArKit::RegisterComponents(registry);
    done = true;
}

std::string PlatformFolder(Platform::RuntimePlatform platform) {
    switch (platform) {
    case Platform::RuntimePlatform::Android: return "android";
    case Platform::RuntimePlatform::IPhonePlayer: return "ios";
    default: return "windows";
    }
}

// --- Options and records -------------------------------------------------------------------------

Platform::LocalDateTime SimulatorOptions::DefaultClock() { return {Platform::WallClock::TicksFromUtc(2026, 1, 5, 9, 0, 0), 60}; }

// --- The host ------------------------------------------------------------------------------------

Simulator::State::State() = default;
// Defined here because the header only forward-declares the runtime, the root lock and the AR
// backends, and a unique_ptr needs the complete type to delete what it holds.
Simulator::State::~State() = default;

GameManager* Simulator::State::Controller() {
    // As FindObjectOfType would find it, without walking the scene every time it is asked for.
    GameManager* kept = m_Controller.Get();
    // A controller that is gone or disabled falls through to a new search. When the search finds
    // none, null is kept and returned, so the next call searches again and callers have to handle
    // null.
    if (kept && kept->IsActiveAndEnabled()) return kept;
    GameManager* found = Runtime->ActiveScene().FindObjectOfType<GameManager>();
    m_Controller = Platform::RefTo(found);
    return found;
}

std::string Simulator::State::CurrentState() {
    GameManager* controller = Controller();
    return controller ? std::string(Orvanto::AR::AppStateName(controller->State())) : std::string("(no controller)");
}

void Simulator::State::NoteState() {
    GameManager* controller = Controller();
    const std::string_view state =
        controller ? Orvanto::AR::AppStateName(controller->State()) : std::string_view("(no controller)");
    // Only a change is recorded: a viewer seen in A, A, B, A leaves A, B, A.
    if (Result.States.empty() || Result.States.back() != state) Result.States.emplace_back(state);
}

// Runs inside the viewer's own event call, so the texts it reads are those on the screen at that
// moment, not at the end of the frame.
void Simulator::State::OnEvent(const std::string& name, const EventParam& p) {
    RunEvent e{static_cast<int>(Platform::FrameClock::Instance().FrameCount()),
               Platform::FrameClock::Instance().Time(),
               name,
               p._string,
               p._bool,
               p.Error};
    if (ViewerEvents::IsScreen(name)) {
        Result.Screens.push_back(e.Describe());
        // A long text (an on-screen log) is cut: twenty screens must not copy it twenty times.
        std::vector<std::string> texts = UiSteps::VisibleTexts(Runtime->ActiveScene());
        for (std::string& text : texts) text = ShortenedText(std::move(text));
        Result.ScreenTexts.push_back({e.Describe(), e.Frame, std::move(texts)});
        LastScreen = ViewerEvents::ShortName(name);
        // Only a request, as the event arrives in the middle of a frame. A second screen event
        // before the picture is taken replaces the first, though both stay in Result.Screens.
        PendingSnapshot = "screen-" + LastScreen;
    }
    // The event is moved away here, so everything that reads it, such as Describe above, has to
    // come before.
    Result.Events.push_back(std::move(e));
    NoteState();
}

// The address of each name serves as part of the listener's identity and is captured by the
// callback, so the list from ViewerEvents::All() must stay in place for as long as the run
// listens.
void Simulator::State::Listen() {
    for (const std::string& name : ViewerEvents::All())
        EventManager::StartListening(name, EventListener::Make(this, &name, [this, &name](EventParam p) { OnEvent(name, p); }));
    Listening = true;
}

void Simulator::State::StopListening() {
    if (!Listening) return;
    // The empty callback is never meant to run: the listener to remove is named by the same pair
    // of this and the name's address that Listen used.
    for (const std::string& name : ViewerEvents::All())
        EventManager::StopListening(name, EventListener::Make(this, &name, [](EventParam) {}));
    Listening = false;
}

Simulator::Simulator(SimulatorOptions options) : m_State(std::make_unique<State>()) {
    State& s = *m_State;
    s.Options = std::move(options);
    // Written as a negated comparison so that NaN is refused as well as zero and negative steps.
    if (!(s.Options.FrameSeconds > 0.0f)) throw SimulatorError("the frame step must be positive");

    // The environment first: a bad one stops the run before anything is made.
    const std::string environment = s.Options.EnvironmentFile.empty()
                                        ? (fs::path(Platform::Resources::RootFolder()) / k_DefaultEnvironment).string()
                                        : s.Options.EnvironmentFile;
    try {
        s.Environment = std::make_shared<const Platform::Ar::Environment>(Platform::Ar::LoadEnvironment(environment));
    } catch (const std::exception& e) {
        throw SimulatorError(e.what());
    }

    // One run per device root: a second is refused before it touches anything.
    s.OwnsRoot = s.Options.DeviceRoot.empty();
    s.Root = s.OwnsRoot ? MakeTemporaryRoot() : s.Options.DeviceRoot;
    // A root the run removes again needs no write flushed to the disk; one the user keeps does.
    if (s.OwnsRoot) Platform::Fs::SetDurableWrites(s.Root, false);
    try {
        s.RootLock = std::make_unique<Platform::DeviceRootLock>(s.Root);
    } catch (const std::exception& e) {
        // The destructor does not run when the constructor throws, so the folder just made is
        // removed here; a root the user gave stays. The error code overload keeps a failed removal
        // from hiding the lock's error.
        if (s.OwnsRoot) {
            std::error_code ec;
            fs::remove_all(s.Root, ec);
        }
        throw SimulatorError(e.what());
    }

    // Whatever an earlier run in this process left behind (quit flags, caches, bus lists) goes.
    Platform::ResetProcessState();
    Platform::AnimationPlayer::ForgetPlayedClips();
    RegisterViewerComponents();
    // The sink takes over from the console for the length of the run; the destructor removes it
    // and turns the console on again.
    s.Sink = std::make_shared<RunLogSink>(s.Options.LogLine);
    Platform::Log::SetConsoleEnabled(false);
    Platform::Log::AddSink(s.Sink);

    Platform::ResetDeviceSimulation();
    Platform::Android::Permission::SetDefaultPolicy(Platform::Android::PermissionPolicy::Granted());
    Platform::DeviceProfile profile;
    profile.Platform = s.Options.Platform;
    profile.DeviceRoot = s.Root;
    profile.Language = s.Options.Language;
    if (!s.Options.StreamingAssetsRoot.empty()) {
        // The packaged assets hold one folder per platform ("android/orvantoexample"), as the
        // example installer reads them.
        const fs::path source = fs::path(s.Options.StreamingAssetsRoot) / PlatformFolder(s.Options.Platform);
        std::error_code ec;
        // The check looks at the platform's sub-folder, but the profile gets its parent. With
        // "/assets" on Android, "/assets/android" must exist and "/assets" is passed on; otherwise
        // no source is set and the run starts without packages.
        if (fs::is_directory(source, ec)) profile.StreamingAssetsSource = s.Options.StreamingAssetsRoot;
    }
    try {
        Platform::Application::Configure(profile);
    } catch (const std::exception& e) {
        throw SimulatorError(e.what());
    }
    // Both sides must be given: a width without a height is ignored and the device's default size
    // stays.
    if (s.Options.ScreenWidth > 0 && s.Options.ScreenHeight > 0)
        Platform::Screen::SetResolution(s.Options.ScreenWidth, s.Options.ScreenHeight);
    if (s.Options.Clock)
        Platform::WallClock::Fix(*s.Options.Clock);
    else
        Platform::WallClock::Unfix();
    auto& clock = Platform::FrameClock::Instance();
    clock.Reset();
    // Simulated time moves by this step per frame, whatever the real time taken: at the default
    // 1/30, thirty frames make one second.
    clock.SetFixedStep(s.Options.FrameSeconds);
    Platform::Input::Reset();
    Platform::RenderSettings::Reset();

    s.Runtime = std::make_unique<Platform::Runtime>();
    Platform::InputModule::Install(*s.Runtime);
    Platform::UiPointer::Install(*s.Runtime);
    Platform::RenderModule::Install(*s.Runtime);
    // Only iOS gets the ARKit session; every other platform runs on the ARCore service. Either is
    // made current before the scene loads.
    if (s.Options.Platform == Platform::RuntimePlatform::IPhonePlayer) {
        s.ArKit = std::make_unique<Platform::ArKit::SimulatedSession>(s.Environment);
        Platform::ArKit::Session::SetCurrent(s.ArKit.get());
        s.ArKit->Attach(*s.Runtime);
    } else {
        s.ArCore = std::make_unique<Platform::ArCore::SimulatedService>(s.Environment);
        Platform::ArCore::Service::SetCurrent(s.ArCore.get());
    }

    Platform::Log::Info(
        fmt::format("Simulated {} device at {}, AR environment {}", Platform::ToString(profile.Platform), s.Root, environment));
    // Every load of the scene (the first, and one that content asks for) brings a new event bus:
    // the run listens to each as soon as its scene is loaded.
    const std::string sceneFile = s.Options.SceneFile.empty() ? std::string(k_MainScene) : s.Options.SceneFile;
    std::string sceneName = fs::path(sceneFile).filename().string();
    // Cuts at the first dot, not the last. Without a dot find returns npos, and the min then keeps
    // the whole name.
    sceneName.resize(std::min(sceneName.size(), sceneName.find('.'))); // "main" of "main.scene.json"
    // The callback keeps a reference to the state, which is sound because the state lives on the
    // heap behind m_State and the destructor ends the runtime before the state goes.
    s.Runtime->SetSceneList(std::vector<Platform::SceneSource>{{sceneName, sceneFile, [&s](Platform::Scene&) { s.Listen(); }}});
    // A scene problem is the viewer's to live with: logged, and the run goes on.
    for (const auto& error : s.Runtime->LoadScene(0)) Platform::Log::Error(error.ToString());
    s.Result.WorkingFolder = ViewerWorkingFolder();
    // Has to follow the scene load, since the controller is looked up in the active scene.
    SetMainAppInstalled(s.Controller(), s.Options.MainAppInstalled);
    UiSteps::AwaitLocalization(s.Runtime->ActiveScene(), std::chrono::seconds(5));
    // Records the starting state even if no event was raised during the load; if one already noted
    // it, nothing is added.
    s.NoteState();
}

Simulator::~Simulator() {
    State& s = *m_State;
    // First of all, so that events raised while the scene is torn down no longer reach OnEvent,
    // which reads the active scene.
    s.StopListening();
    if (s.ArKit) {
        s.ArKit->Detach();
        Platform::ArKit::Session::SetCurrent(nullptr);
    }
    // The scene ends while both AR backends still exist; they are freed only afterwards. The ARKit
    // session was attached to this runtime, so it is detached before.
    s.Runtime.reset();
    s.ArKit.reset();
    if (s.ArCore) Platform::ArCore::Service::SetCurrent(nullptr);
    s.ArCore.reset();
    // Whatever the ended scene still had queued has nothing left to run on.
    s.Drain(std::chrono::seconds(10));
    // After the drain, so that lines logged by the last queued work still reach the run's log.
    Platform::Log::RemoveSink(s.Sink);
    Platform::Log::SetConsoleEnabled(true);
    Platform::WallClock::Unfix();
    Platform::FrameClock::Instance().Reset();
    Platform::Application::Reset();
    if (s.OwnsRoot) {
        std::error_code ec;
        fs::remove_all(s.Root, ec);
        Platform::Fs::ForgetDurableWrites(s.Root);
    }
    // Released last: the root stays locked until its folder has been removed, so no other run can
    // take it halfway.
    s.RootLock.reset();
}

const std::string& Simulator::DeviceRoot() const { return m_State->Root; }
std::shared_ptr<const Platform::Ar::Environment> Simulator::Environment() const { return m_State->Environment; }

// Stops at the first failed step, yet still ends the viewer and collects, so a failed run also
// returns its log, files and records. The failure names the step by its index from zero.
RunResult Simulator::Run(const Scenario& scenario) {
    State& s = *m_State;
    for (std::size_t i = 0; i < scenario.Steps.size() && s.Result.Passed; ++i) {
        const ScenarioStep& step = scenario.Steps[i];
        s.StepDetail.clear();
        try {
            s.RunStep(scenario, step);
        } catch (const StepFailure& failure) {
            s.Result.Passed = false;
            s.Result.Failure = fmt::format("step {} ({}): {}", i, step.KindName, failure.What);
            s.StepDetail = "FAILED: " + failure.What;
        }
        // Recorded for a failed step too, with the frame count reached after it.
        s.Result.Steps.push_back({i, step.KindName, s.Result.Frames, DescribeStep(step, s.StepDetail)});
        // A snapshot step is a picture already.
        if (s.Options.SnapshotAfterSteps && !s.Ended && (!step.IsExpectation() || !s.Result.Passed) &&
            !step.As<Steps::Snapshot>()) {
            // Reached after acting steps and after any step that failed, but not once the viewer
            // has quit. A picture that fails ends the run, unless a step's failure is already
            // recorded, which is then kept.
            try {
                s.Snapshot(fmt::format("step-{}", i));
            } catch (const StepFailure& failure) {
                if (s.Result.Passed) s.Result.Passed = false, s.Result.Failure = failure.What;
            }
        }
    }
    s.End();
    s.Collect();
    return s.Result;
}

// Unlike Run, a failure here is handed back and leaves Result.Passed alone, so the host may go on
// with further steps. No "step-N" picture is asked for here either.
std::optional<std::string> Simulator::Apply(const Scenario& scenario, const ScenarioStep& step) {
    State& s = *m_State;
    s.StepDetail.clear();
    std::optional<std::string> failed;
    try {
        s.RunStep(scenario, step);
    } catch (const StepFailure& failure) {
        failed = failure.What;
        s.StepDetail = "FAILED: " + failure.What;
    }
    // The index is the number of steps recorded so far, as the host has no scenario position to
    // give.
    s.Result.Steps.push_back({s.Result.Steps.size(), step.KindName, s.Result.Frames, DescribeStep(step, s.StepDetail)});
    return failed;
}

void Simulator::Frame() {
    if (m_State->Ended) return;
    try {
        m_State->Frame();
    } catch (const StepFailure& failure) {
        // Only a picture that failed; the host hears of it in the result.
        if (m_State->Result.Passed) m_State->Result.Passed = false, m_State->Result.Failure = failure.What;
    }
}

bool Simulator::Ended() const { return m_State->Ended; }
int Simulator::Frames() const { return m_State->Result.Frames; }
double Simulator::Time() const { return Platform::FrameClock::Instance().Time(); }
Platform::Scene& Simulator::ActiveScene() const { return m_State->Runtime->ActiveScene(); }

// End comes before Collect so that what the viewer logs or writes while quitting is part of the
// result.
RunResult Simulator::Finish() {
    m_State->End();
    m_State->Collect();
    return m_State->Result;
}

} // namespace OrvantoApp
