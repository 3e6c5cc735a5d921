#include "app/simulator/simulator.h"

#include "app/simulator/device_steps.h"
#include "app/simulator/hand_over.h"
#include "app/simulator/ui_steps.h"
#include "app/simulator/touch_steps.h"
#include "app/simulator/viewer_events.h"
#include "content/components.h"
#include "ar/components.h"
#include "controller/components.h"
#include "core/event_definition.h"
#include "core/event_listener.h"
#include "core/event_manager.h"
#include "controller/game_manager.h"
#include "editing/components.h"
#include "interaction/components.h"
#include "platform/app/device_journal.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/process/process_state.h"
#include "platform/app/screen.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/components.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/arkit_session.h"
#include "platform/ar/arkit/components.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/run_until_complete.h"
#include "platform/async/run_until_idle.h"
#include "platform/device/android_permissions.h"
#include "platform/device/device_simulation.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/input/physics.h"
#include "platform/log/log.h"
#include "platform/render/render_module.h"
#include "platform/render/render_settings.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_module.h"
#include "storage/meeting_info.h"
#include "storage/meeting_info_handler.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/record_files.h"
#include "ui/components.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace OrvantoApp {

namespace fs = std::filesystem;
using Orvanto::AR::AppState;
using Orvanto::AR::EventListener;
using Orvanto::AR::EventManager;
using Orvanto::AR::EventParam;
using Orvanto::AR::GameManager;

namespace {

constexpr const char* k_MainScene = "scenes/main.scene.json";
constexpr const char* k_DefaultEnvironment = "ar/room.environment.json";

void RegisterComponentsOnce() {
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

// Every message, from any thread, in order; forwarded to the host's printer as it comes.
class RunLogSink : public Platform::LogSink {
public:
    explicit RunLogSink(std::function<void(const std::string&)> printer) : m_Printer(std::move(printer)) {}
    void Write(const Platform::LogMessage& message) override {
        std::string line = (message.Level == Platform::LogLevel::Error ? "E: " : "I: ") + message.Text;
        std::lock_guard lock(m_Mutex);
        if (m_Printer) m_Printer(line);
        m_Lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_Mutex);
        return m_Lines;
    }
    bool Contains(const std::string& text) const {
        std::lock_guard lock(m_Mutex);
        return std::any_of(m_Lines.begin(), m_Lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    mutable std::mutex m_Mutex;
    std::function<void(const std::string&)> m_Printer;
    std::vector<std::string> m_Lines;
};

std::string PlatformFolder(Platform::RuntimePlatform platform) {
    switch (platform) {
    case Platform::RuntimePlatform::Android: return "android";
    case Platform::RuntimePlatform::IPhonePlayer: return "ios";
    default: return "windows";
    }
}

std::string MakeTemporaryRoot() {
    std::string pattern = (fs::temp_directory_path() / "orvanto-device-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw SimulatorError("cannot make a temporary device folder in " + fs::temp_directory_path().string());
    return pattern;
}

// A failed step: the reason, without the step's name (the caller adds it).
struct StepFailure {
    std::string What;
};

} // namespace

// --- Options and records -------------------------------------------------------------------------

Platform::LocalDateTime SimulatorOptions::DefaultClock() {
    return {Platform::WallClock::TicksFromUtc(2026, 1, 5, 9, 0, 0), 60};
}

std::optional<Platform::LocalDateTime> ParseClock(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::string s(text);
    int used = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &year, &month, &day, &hour, &minute, &used) != 5) return std::nullopt;
    std::string_view rest = text.substr(static_cast<std::size_t>(used));
    if (rest.starts_with(":")) {
        int n = 0;
        if (std::sscanf(std::string(rest).c_str(), ":%2d%n", &second, &n) != 1) return std::nullopt;
        rest = rest.substr(static_cast<std::size_t>(n));
    }
    int offset = 0;
    if (rest == "Z" || rest.empty()) {
        offset = 0;
    } else if ((rest[0] == '+' || rest[0] == '-') && rest.size() == 6 && rest[3] == ':') {
        int oh = 0, om = 0, n = 0;
        if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d%n", &oh, &om, &n) != 2 || n != 5) return std::nullopt;
        if (oh > 14 || om > 59) return std::nullopt;
        offset = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t local = Platform::WallClock::TicksFromUtc(year, month, day, hour, minute, second);
    return Platform::LocalDateTime{local - offset * Platform::WallClock::k_TicksPerMinute, offset};
}


// --- The host ------------------------------------------------------------------------------------

struct Simulator::State {
    SimulatorOptions Options;
    bool OwnsRoot = false;
    std::string Root;
    std::shared_ptr<RunLogSink> Sink;
    std::shared_ptr<const Platform::Ar::Environment> Environment;
    std::unique_ptr<Platform::ArCore::SimulatedService> ArCore;
    std::unique_ptr<Platform::ArKit::SimulatedSession> ArKit;
    std::unique_ptr<Platform::Runtime> Runtime;
    bool Listening = false;

    RunResult Result;
    bool HasFocus = true;
    bool Ended = false;
    std::string LastScreen;
    std::string PendingSnapshot;
    // Events seen by the current group of expectations start here.
    std::size_t WindowStart = 0;
    std::size_t WindowEnd = 0;
    bool InExpectations = false;
    // What the current step found as it ran, for its record.
    std::string StepDetail;

    GameManager* Controller() const { return Runtime->ActiveScene().FindObjectOfType<GameManager>(); }

    std::string CurrentState() const {
        GameManager* controller = Controller();
        return controller ? std::string(Orvanto::AR::AppStateName(controller->State())) : std::string("(no controller)");
    }

    void NoteState() {
        std::string state = CurrentState();
        if (Result.States.empty() || Result.States.back() != state) Result.States.push_back(std::move(state));
    }

    void OnEvent(const std::string& name, const EventParam& p) {
        RunEvent e{static_cast<int>(Platform::FrameClock::Instance().FrameCount()), Platform::FrameClock::Instance().Time(), name, p._string, p._bool, p.Error};
        if (ViewerEvents::IsScreen(name)) {
            Result.Screens.push_back(e.Describe());
            Result.ScreenTexts.push_back({e.Describe(), e.Frame, UiSteps::VisibleTexts(Runtime->ActiveScene())});
            LastScreen = ViewerEvents::ShortName(name);
            PendingSnapshot = "screen-" + LastScreen;
        }
        Result.Events.push_back(std::move(e));
        NoteState();
    }

    void Listen() {
        for (const std::string& name : ViewerEvents::All())
            EventManager::StartListening(name, EventListener::Make(this, &name, [this, &name](EventParam p) { OnEvent(name, p); }));
        Listening = true;
    }
    void StopListening() {
        if (!Listening) return;
        for (const std::string& name : ViewerEvents::All())
            EventManager::StopListening(name, EventListener::Make(this, &name, [](EventParam) {}));
        Listening = false;
    }

    // Runs the viewer's main-thread work until none is in flight; `bound` only catches a hang (the
    // error names what is still running). No wait at all when nothing runs.
    bool Drain(std::chrono::milliseconds bound) { return Platform::RunUntilIdle(bound); }

    // Between frames: the work a frame started (a package load, a file written) finishes before
    // simulated time goes on, so a run is the same however fast the machine is.
    void Settle() {
        Drain(std::chrono::seconds(30));
        NoteState();
    }

    // Every step that spends frames comes through here, so none runs past the run's limit.
    void Frame() {
        if (Result.Frames >= Options.MaxFrames)
            throw StepFailure{fmt::format("the run reached its limit of {} frames", Options.MaxFrames)};
        Runtime->Tick(Options.FrameSeconds);
        // A fixed wall clock moves with simulated time, so durations in records mean something.
        if (Options.Clock) {
            const auto elapsed = static_cast<std::int64_t>(std::llround(Platform::FrameClock::Instance().Time() * 1e7));
            Platform::WallClock::Fix({Options.Clock->utcTicks + elapsed, Options.Clock->offsetMinutes});
        }
        ++Result.Frames;
        Settle();
        if (Options.Snapshot && (Options.SnapshotEveryFrame || !PendingSnapshot.empty()))
            Snapshot(PendingSnapshot.empty() ? "frame" : PendingSnapshot);
        if (Platform::Application::IsQuitRequested()) End();
        if (Options.Interrupted && Options.Interrupted()) throw StepFailure{"interrupted"};
    }

    // Frames until simulated time reaches `time` (or the viewer quits).
    void FramesUntil(double time) {
        while (!Ended && Platform::FrameClock::Instance().Time() < time - 1e-6) Frame();
    }

    // The quit as the device runs it: the quit broadcast, then the work it started.
    void Snapshot(const std::string& reason) {
        PendingSnapshot.clear();
        if (!Options.Snapshot) return;
        auto& clock = Platform::FrameClock::Instance();
        try {
            Options.Snapshot({static_cast<int>(clock.FrameCount()), clock.Time(), reason, &Runtime->ActiveScene(), Environment.get()});
        } catch (const std::exception& e) {
            throw StepFailure{e.what()};
        }
    }

    void End() {
        if (Ended) return;
        if (Options.Snapshot) {
            try {
                Snapshot("end");
            } catch (const StepFailure& failure) {
                if (Result.Passed) Result.Passed = false, Result.Failure = failure.What;
            }
        }
        Ended = true;
        Result.QuitRequested = Platform::Application::IsQuitRequested();
        Runtime->BroadcastQuit();
        // The viewer's quit handler holds the quit until its meeting record is written.
        Drain(std::chrono::seconds(10));
        NoteState();
    }

    // --- steps ---

    // An active object by path from a root, or, for "**/A/B", the first active object (depth first)
    // whose path ends in A/B: placed content hangs under anchors whose names differ by device.
    Platform::SceneObject* FindObject(const std::string& path) const {
        if (!path.starts_with("**/")) return Runtime->ActiveScene().Find(path);
        const std::string tail = path.substr(3);
        Platform::SceneObject* found = nullptr;
        Runtime->ActiveScene().ForEachObject([&](Platform::SceneObject& o) {
            if (found || !o.ActiveInHierarchy()) return;
            const std::string full = o.Path();
            if (full == tail || (full.size() > tail.size() && full.ends_with(tail) && full[full.size() - tail.size() - 1] == '/'))
                found = &o;
        });
        return found;
    }

    // For a path that finds nothing: what the deepest active object on the way holds.
    std::string NearestObject(const std::string& path) const {
        std::string prefix = path;
        while (true) {
            const auto slash = prefix.find_last_of('/');
            if (slash == std::string::npos || slash == 0 || prefix.substr(0, slash) == "**") return {};
            prefix.resize(slash);
            if (Platform::SceneObject* found = FindObject(prefix)) {
                std::string names;
                for (Platform::SceneObject* child : found->Children())
                    if (child->ActiveInHierarchy()) names += (names.empty() ? "" : ", ") + child->Name();
                return " (" + prefix + " holds " + (names.empty() ? std::string("no active object") : names) + ")";
            }
        }
    }

    glm::vec2 ScreenPoint(const ScenarioPoint& point) const {
        const glm::vec2 screen(static_cast<float>(Platform::Screen::Width()), static_cast<float>(Platform::Screen::Height()));
        glm::vec2 result;
        if (point.Form == ScenarioPoint::Kind::Screen) {
            result = glm::vec2(point.Value);
        } else if (point.Form == ScenarioPoint::Kind::Viewport) {
            result = glm::vec2(point.Value) * screen;
        } else {
            glm::vec3 world = point.Value;
            if (point.Form == ScenarioPoint::Kind::Object) {
                Platform::SceneObject* object = FindObject(point.Object);
                if (!object) throw StepFailure{"no active object " + point.Object + NearestObject(point.Object)};
                world = object->GetTransform().Position();
            }
            Platform::Camera* camera = Platform::Camera::Main(Runtime->ActiveScene());
            if (!camera) throw StepFailure{"no main camera to project " + point.Describe() + " through"};
            const glm::vec3 projected = camera->WorldToScreenPoint(world);
            if (!(projected.z > 0.0f)) throw StepFailure{point.Describe() + " is behind the camera"};
            result = glm::vec2(projected);
        }
        if (!(result.x >= 0.0f && result.y >= 0.0f && result.x <= screen.x && result.y <= screen.y))
            throw StepFailure{fmt::format("{} is off the screen at ({:.1f}, {:.1f})", point.Describe(), result.x, result.y)};
        return result;
    }

    void Require(bool ok, const std::string& what) const {
        if (!ok) throw StepFailure{what};
    }

    std::string FindPackage(const Scenario& scenario, const std::string& package) const {
        std::error_code ec;
        const fs::path given(package);
        if (given.is_absolute()) return package;
        if (!scenario.Folder.empty() && fs::is_regular_file(fs::path(scenario.Folder) / given, ec))
            return (fs::path(scenario.Folder) / given).string();
        const fs::path installed =
            fs::path(Platform::Application::StreamingAssetsFolder()) / PlatformFolder(Options.Platform) / given;
        if (fs::is_regular_file(installed, ec)) return installed.string();
        if (fs::is_regular_file(given, ec)) return package;
        throw StepFailure{"no package " + package + " beside the scenario or in the device's streaming assets"};
    }

    void HandOver(const Scenario& scenario, const ScenarioStep& step) {
        const std::string package = FindPackage(scenario, step.Package);
        // Once the viewer runs, the user leaves it for the companion app and comes back.
        const bool started = Result.Frames > 0;
        if (started && HasFocus) Focus(false);
        try {
            HandOverPackage(Result.WorkingFolder, package, step.Name, step.Version);
        } catch (const std::exception& e) {
            throw StepFailure{e.what()};
        }
        if (started) Focus(true);
    }

    void HoldCamera(const std::optional<ScenarioStep::CameraPose>& held) {
        std::optional<Platform::Ar::Pose> pose;
        if (held) pose = Platform::Ar::Pose{held->Position, Platform::Transform::Euler(held->Rotation)};
        if (ArCore) ArCore->OverrideCamera(pose);
        if (ArKit) ArKit->OverrideCamera(pose);
    }

    void Focus(bool gained) {
        HasFocus = gained;
        Runtime->BroadcastFocus(gained);
        Settle();
    }

    // A tap aimed at an object must reach it, as a finger on the screen would: nothing nearer in
    // the way.
    void CheckReaches(const ScenarioPoint& point, glm::vec2 at) const {
        if (point.Form != ScenarioPoint::Kind::Object) return;
        Platform::SceneObject* target = FindObject(point.Object);
        Platform::Camera* camera = Platform::Camera::Main(Runtime->ActiveScene());
        const auto hit = Platform::Physics::Raycast(camera->ScreenPointToRay(at), std::numeric_limits<float>::infinity(),
                                                    Platform::QueryTriggers::Collide, &Runtime->ActiveScene());
        if (!hit) throw StepFailure{fmt::format("a tap at ({:.1f}, {:.1f}) on {} reaches no collider", at.x, at.y, point.Object)};
        Platform::SceneObject& reached = hit->Target->GameObject();
        if (!reached.IsChildOf(*target))
            throw StepFailure{fmt::format("a tap at ({:.1f}, {:.1f}) on {} reaches {} first", at.x, at.y, point.Object, reached.Path())};
    }

    void Tap(const ScenarioStep& step) {
        const glm::vec2 at = ScreenPoint(step.Point);
        CheckReaches(step.Point, at);
        StepDetail = DescribeTouch(Runtime->ActiveScene(), *Environment, Platform::FrameClock::Instance().Time(), at);
        Require(Platform::Input::TouchDown(0, at), "finger 0 is already down");
        Frame();
        if (Ended) return;
        Platform::Input::TouchUp(0);
        Frame();
    }

    void Drag(const ScenarioStep& step) {
        const glm::vec2 from = ScreenPoint(step.Point);
        const glm::vec2 to = ScreenPoint(step.To);
        StepDetail = fmt::format("starts {}, ends at ({:.0f}, {:.0f})",
                                 DescribeTouch(Runtime->ActiveScene(), *Environment, Platform::FrameClock::Instance().Time(), from), to.x, to.y);
        Require(Platform::Input::TouchDown(0, from), "finger 0 is already down");
        Frame();
        const int moves = std::max(1, static_cast<int>(std::lround(step.Seconds / Options.FrameSeconds)));
        for (int i = 1; i <= moves && !Ended; ++i) {
            Platform::Input::TouchMove(0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
            Frame();
        }
        if (Ended) return;
        Platform::Input::TouchUp(0);
        Frame();
    }

    void Touch(const ScenarioStep& step) {
        bool ok = true;
        if (step.Phase == "down") ok = Platform::Input::TouchDown(step.Finger, ScreenPoint(step.Point));
        else if (step.Phase == "move") ok = Platform::Input::TouchMove(step.Finger, ScreenPoint(step.Point));
        else if (step.Phase == "up") ok = Platform::Input::TouchUp(step.Finger);
        else ok = Platform::Input::TouchCancel(step.Finger);
        Require(ok, fmt::format("finger {} cannot go {} now", step.Finger, step.Phase));
    }

    void WaitForState(const ScenarioStep& step) {
        const double until = Platform::FrameClock::Instance().Time() + step.Timeout;
        while (CurrentState() != step.Text) {
            Require(!Ended, "the viewer quit in state " + CurrentState() + ", never reaching " + step.Text);
            if (Platform::FrameClock::Instance().Time() >= until - 1e-6)
                throw StepFailure{fmt::format("state is still {} after {} s, expected {}", CurrentState(), step.Timeout, step.Text)};
            Frame();
        }
    }

    void Expect(const ScenarioStep& step) {
        using K = ScenarioStep::Kind;
        if (!InExpectations) WindowStart = WindowEnd;
        InExpectations = true;
        WindowEnd = Result.Events.size();
        switch (step.Type) {
        case K::ExpectState:
            Require(CurrentState() == step.Text, "state is " + CurrentState() + ", expected " + step.Text);
            break;
        case K::ExpectScreen: {
            const std::string want = ViewerEvents::ShortName(ViewerEvents::FullName(step.Text));
            Require(LastScreen == want, "the screen shown last is " + (LastScreen.empty() ? "none" : LastScreen) + ", expected " + want);
            break;
        }
        case K::ExpectActive: {
            const bool active = FindObject(step.Text) != nullptr;
            Require(active == step.Flag, step.Text + (active ? " is active" : " is not active (or does not exist)") +
                                             ", expected " + (step.Flag ? "active" + NearestObject(step.Text) : "not active"));
            break;
        }
        case K::ExpectEvent: {
            const std::string want = ViewerEvents::FullName(step.Text);
            std::vector<std::string> seen;
            for (std::size_t i = WindowStart; i < WindowEnd; ++i) {
                const RunEvent& e = Result.Events[i];
                if (e.Name == want && (!step.String || e.String == *step.String) && (!step.Bool || e.Bool == *step.Bool)) return;
                if (e.Name == want) seen.push_back(e.Describe());
            }
            std::string payload = step.String ? " '" + *step.String + "'" : "";
            if (step.Bool) payload += *step.Bool ? " true" : " false";
            std::string what = "no " + ViewerEvents::ShortName(want) + payload + " since the previous expectations";
            if (!seen.empty()) {
                what += " (raised as:";
                for (const auto& s : seen) what += " " + s + ";";
                what.back() = ')';
            }
            throw StepFailure{what};
        }
        case K::ExpectFile: {
            const fs::path file = fs::path(Result.WorkingFolder) / step.Text;
            auto exists = [&] {
                std::error_code ec;
                return fs::exists(file, ec);
            };
            // A file the viewer writes in the background is there once its work is done.
            Drain(std::chrono::seconds(10));
            Require(exists() == step.Flag, step.Text + (step.Flag ? " is not" : " is") + " in the working folder " +
                                               Result.WorkingFolder);
            break;
        }
        case K::DeviceExpectation:
            if (auto failed = RunDeviceStep(*step.Device, {Result.WorkingFolder, Controller(), [this] { Settle(); }}))
                throw StepFailure{*failed};
            break;
        case K::ExpectTransform: {
            Platform::SceneObject* object = FindObject(step.Text);
            Require(object, "no active object " + step.Text + NearestObject(step.Text));
            if (auto differs = CheckTransform(step, *object)) throw StepFailure{*differs};
            break;
        }
        case K::ExpectLog: {
            const bool logged = Sink->Contains(step.Text);
            Require(logged == step.Flag, std::string(step.Flag ? "nothing logged contains" : "a message contains") + " \"" +
                                             step.Text + "\"");
            break;
        }
        case K::ExpectText: {
            const std::string failure = UiSteps::CheckText(FindObject(step.Text), step.Text, step.Label);
            Require(failure.empty(), failure + (FindObject(step.Text) ? "" : NearestObject(step.Text)));
            break;
        }
        default: break;
        }
    }

    void RunStep(const Scenario& scenario, const ScenarioStep& step) {
        using K = ScenarioStep::Kind;
        if (step.IsExpectation()) {
            Expect(step);
            return;
        }
        InExpectations = false;
        Require(!Ended, "the viewer has quit");
        if (step.Time) FramesUntil(*step.Time);
        Require(!Ended, "the viewer has quit");
        switch (step.Type) {
        case K::Handover: HandOver(scenario, step); break;
        case K::Touch: Touch(step); break;
        case K::Tap: Tap(step); break;
        case K::Drag: Drag(step); break;
        case K::Pinch:
            if (auto failed = RunPinch(step, ScreenPoint(step.Point), Options.FrameSeconds, [this] { Frame(); return !Ended; }))
                throw StepFailure{*failed};
            break;
        case K::Click: {
            if (!step.Label.empty()) {
                Platform::SceneObject* labelled = UiSteps::FindButtonByLabel(Runtime->ActiveScene(), step.Label);
                Require(labelled, "no clickable button shows \"" + step.Label + "\" (clickable now: " +
                                      UiSteps::ClickableLabels(Runtime->ActiveScene()) + ")");
                Require(Platform::ClickButton(labelled->Path(), &Runtime->ActiveScene()), "the button " + step.Label + " took no click");
                Settle();
                break;
            }
            Platform::SceneObject* button = FindObject(step.Text);
            Require(button, "no active object " + step.Text + NearestObject(step.Text));
            Require(Platform::ClickButton(button->Path(), &Runtime->ActiveScene()), "the button " + step.Text + " took no click");
            Settle();
            break;
        }
        case K::Focus: Focus(step.Flag); break;
        case K::Device:
            if (auto failed = RunDeviceStep(*step.Device, {Result.WorkingFolder, Controller(), [this] { Settle(); }}))
                throw StepFailure{*failed};
            break;
        case K::Snapshot: Snapshot("snapshot-" + step.Text); break;
        case K::Camera: HoldCamera(step.Camera); break;
        case K::Quit:
            Platform::Application::Quit();
            End();
            break;
        case K::Wait:
            if (step.Text.empty()) FramesUntil(Platform::FrameClock::Instance().Time() + step.Seconds);
            else WaitForState(step);
            break;
        default: break;
        }
    }

    void Collect() {
        Result.Time = Platform::FrameClock::Instance().Time();
        Result.Log = Sink->Lines();
        Result.Journal = Platform::DeviceJournal::Instance().Lines();
        std::error_code ec;
        for (fs::directory_iterator it(Result.WorkingFolder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            Result.Files.push_back({it->path().filename().string(), it->file_size(ec)});
        }
        std::sort(Result.Files.begin(), Result.Files.end(), [](auto& a, auto& b) { return a.Name < b.Name; });

        const std::string meeting = (fs::path(Result.WorkingFolder) / Orvanto::XR::k_MeetingFileName).string();
        if (!RecordFiles::Exists(meeting)) {
            Result.MeetingRecord = "none (no meeting.info in the working folder)";
            return;
        }
        try {
            const auto bytes = RecordFiles::ReadAll(meeting);
            const auto record = Orvanto::XR::MeetingInfo::FromNrbf(*Nrbf::Read(bytes, Orvanto::XR::RecordSchema()).Root);
            auto date = [](const Orvanto::XR::DateTimeOffset& d) {
                return nlohmann::ordered_json{{"ticks", d.UtcTicks}, {"offsetMinutes", d.OffsetMinutes}, {"local", d.ToString()}};
            };
            nlohmann::ordered_json j{{"StartTime", date(record.StartTime)}, {"EndTime", date(record.EndTime)}, {"LocationInfo", nullptr}};
            Result.MeetingRecord = "StartTime " + record.StartTime.ToString() + ", EndTime " + record.EndTime.ToString();
            if (record.LocationInfo) {
                const auto& l = *record.LocationInfo;
                j["LocationInfo"] = {{"Longitude", l.Longitude}, {"Latitude", l.Latitude},
                                     {"HorizontalAccuracy", l.HorizontalAccuracy}, {"VerticalAccuracy", l.VerticalAccuracy}};
                Result.MeetingRecord += fmt::format(", LocationInfo Longitude {} Latitude {} HorizontalAccuracy {} VerticalAccuracy {}",
                                                    l.Longitude, l.Latitude, l.HorizontalAccuracy, l.VerticalAccuracy);
            } else {
                Result.MeetingRecord += ", LocationInfo null";
            }
            Result.MeetingRecordJson = std::move(j);
        } catch (const std::exception& e) {
            Result.MeetingRecord = meeting + ": not a meeting record: " + e.what();
        }
    }
};

Simulator::Simulator(SimulatorOptions options) : m_State(std::make_unique<State>()) {
    State& s = *m_State;
    s.Options = std::move(options);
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

    // Whatever an earlier run in this process left behind (quit flags, caches, bus lists) goes.
    Platform::ResetProcessState();
    RegisterComponentsOnce();
    s.Sink = std::make_shared<RunLogSink>(s.Options.LogLine);
    Platform::Log::SetConsoleEnabled(false);
    Platform::Log::AddSink(s.Sink);

    s.OwnsRoot = s.Options.DeviceRoot.empty();
    s.Root = s.OwnsRoot ? MakeTemporaryRoot() : s.Options.DeviceRoot;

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
        if (fs::is_directory(source, ec)) profile.StreamingAssetsSource = s.Options.StreamingAssetsRoot;
    }
    try {
        Platform::Application::Configure(profile);
    } catch (const std::exception& e) {
        throw SimulatorError(e.what());
    }
    if (s.Options.ScreenWidth > 0 && s.Options.ScreenHeight > 0)
        Platform::Screen::SetResolution(s.Options.ScreenWidth, s.Options.ScreenHeight);
    if (s.Options.Clock) Platform::WallClock::Fix(*s.Options.Clock);
    else Platform::WallClock::Unfix();
    auto& clock = Platform::FrameClock::Instance();
    clock.Reset();
    clock.SetFixedStep(s.Options.FrameSeconds);
    Platform::Input::Reset();
    Platform::RenderSettings::Reset();

    s.Runtime = std::make_unique<Platform::Runtime>();
    Platform::InputModule::Install(*s.Runtime);
    Platform::RenderModule::Install(*s.Runtime);
    if (s.Options.Platform == Platform::RuntimePlatform::IPhonePlayer) {
        s.ArKit = std::make_unique<Platform::ArKit::SimulatedSession>(s.Environment);
        Platform::ArKit::Session::SetCurrent(s.ArKit.get());
        s.ArKit->Attach(*s.Runtime);
    } else {
        s.ArCore = std::make_unique<Platform::ArCore::SimulatedService>(s.Environment);
        Platform::ArCore::Service::SetCurrent(s.ArCore.get());
    }

    Platform::Log::Info(fmt::format("Simulated {} device at {}, AR environment {}", Platform::ToString(profile.Platform), s.Root,
                                    environment));
    s.Runtime->SetSceneList(std::vector<std::string>{s.Options.SceneFile.empty() ? std::string(k_MainScene) : s.Options.SceneFile});
    // A scene problem is the viewer's to live with: logged, and the run goes on.
    for (const auto& error : s.Runtime->LoadScene(0)) Platform::Log::Error(error.ToString());
    s.Result.WorkingFolder = ViewerWorkingFolder();
    SetMainAppInstalled(s.Controller(), s.Options.MainAppInstalled);
    s.Listen();
    UiSteps::AwaitLocalization(s.Runtime->ActiveScene(), std::chrono::seconds(5));
    s.NoteState();
}

Simulator::~Simulator() {
    State& s = *m_State;
    s.StopListening();
    if (s.ArKit) {
        s.ArKit->Detach();
        Platform::ArKit::Session::SetCurrent(nullptr);
    }
    s.Runtime.reset();
    s.ArKit.reset();
    if (s.ArCore) Platform::ArCore::Service::SetCurrent(nullptr);
    s.ArCore.reset();
    // Whatever the ended scene still had queued has nothing left to run on.
    s.Drain(std::chrono::seconds(10));
    Platform::Log::RemoveSink(s.Sink);
    Platform::Log::SetConsoleEnabled(true);
    Platform::WallClock::Unfix();
    Platform::FrameClock::Instance().Reset();
    Platform::Application::Reset();
    if (s.OwnsRoot) {
        std::error_code ec;
        fs::remove_all(s.Root, ec);
    }
}

const std::string& Simulator::DeviceRoot() const { return m_State->Root; }
std::shared_ptr<const Platform::Ar::Environment> Simulator::Environment() const { return m_State->Environment; }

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
        s.Result.Steps.push_back({i, step.KindName, s.Result.Frames, DescribeStep(step, s.StepDetail)});
    }
    s.End();
    s.Collect();
    return s.Result;
}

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

RunResult Simulator::Finish() {
    m_State->End();
    m_State->Collect();
    return m_State->Result;
}

} // namespace OrvantoApp
