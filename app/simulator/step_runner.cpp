// The step runner: frames at the fixed step, and the steps that act on the device (touches, taps,
// drags, pinches, clicks, focus, the hand-over, the quit, waits, the camera, pictures).
#include "app/simulator/simulator_state.h"

#include "app/simulator/hand_over.h"
#include "app/simulator/touch_steps.h"
#include "app/simulator/ui_steps.h"
#include "controller/game_manager.h"
#include "platform/app/frame_clock.h"
#include "platform/app/screen.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/async/run_until_idle.h"
#include "platform/input/camera.h"
#include "platform/input/collider.h"
#include "platform/input/input.h"
#include "platform/input/physics.h"
#include "platform/scene/runtime.h"
#include "platform/scene/transform.h"
#include "platform/ui/button.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace OrvantoApp {

namespace fs = std::filesystem;

// Settle allows 30 seconds and End 10. Both ignore the result, so a bound that runs out raises no
// failure there.
bool Simulator::State::Drain(std::chrono::milliseconds bound) { return Platform::RunUntilIdle(bound); }

// Between frames: the work a frame started (a package load, a file written) finishes before
// simulated time goes on, so a run is the same however fast the machine is.
void Simulator::State::Settle() {
    Drain(std::chrono::seconds(30));
    // Noted after the drain, so the state seen is the one the finished work led to.
    NoteState();
}

// Every step that spends frames comes through here, so none runs past the run's limit.
void Simulator::State::Frame() {
    // Tested before the tick, so the count never passes the limit: with MaxFrames 100 the
    // hundredth frame still runs, and the call after it throws.
    if (Result.Frames >= Options.MaxFrames)
        throw StepFailure{fmt::format("the run reached its limit of {} frames", Options.MaxFrames)};
    // The count goes into each snapshot moment, where an unchanged value tells the recorder that
    // two moments show the same screen.
    ++Changes;
    Runtime->Tick(Options.FrameSeconds);
    // A fixed wall clock moves with simulated time, so durations in records mean something.
    if (Options.Clock) {
        // Ticks of 100 ns, so 0.5 s is 5,000,000. The clock is set from the start value plus the
        // whole elapsed time, not advanced frame by frame, so rounding does not add up.
        const auto elapsed = static_cast<std::int64_t>(std::llround(Platform::FrameClock::Instance().Time() * 1e7));
        Platform::WallClock::Fix({Options.Clock->utcTicks + elapsed, Options.Clock->offsetMinutes});
    }
    ++Result.Frames;
    Settle();
    // Taken after Settle, so the picture includes what the frame's work brought about. A pending
    // reason replaces the plain "frame", giving one picture even when both ask for it. The
    // conditional yields a temporary string, so Snapshot can clear PendingSnapshot without
    // emptying its own argument.
    if (Options.Snapshot && (Options.SnapshotEveryFrame || !PendingSnapshot.empty()))
        Snapshot(PendingSnapshot.empty() ? "frame" : PendingSnapshot);
    // End does not throw, so Frame returns normally after a quit. Callers that go on to spend
    // frames or move fingers must look at Ended first.
    if (Platform::Application::IsQuitRequested()) End();
    if (Options.Interrupted && Options.Interrupted()) throw StepFailure{"interrupted"};
}

// Frames until simulated time reaches `time` (or the viewer quits).
void Simulator::State::FramesUntil(double time) {
    while (!Ended && Platform::FrameClock::Instance().Time() < time - 1e-6) Frame();
}

void Simulator::State::Snapshot(const std::string& reason) {
    // Cleared even when no hook is set, so an old reason cannot label a later picture.
    PendingSnapshot.clear();
    if (!Options.Snapshot) return;
    auto& clock = Platform::FrameClock::Instance();
    // The hook may throw, as SnapshotRecorder::Take does. Turned into a StepFailure, a picture
    // that fails ends the step like any other failure.
    try {
        Options.Snapshot(
            {static_cast<int>(clock.FrameCount()), clock.Time(), reason, &Runtime->ActiveScene(), Environment.get(), Changes});
    } catch (const std::exception& e) {
        throw StepFailure{e.what()};
    }
}

// The quit as the device runs it: the quit broadcast, then the work it started.
void Simulator::State::End() {
    // Both Frame and the quit step can get here; the quit is broadcast only the first time.
    if (Ended) return;
    // The last picture is taken before the broadcast, while the viewer has not yet reacted to the
    // quit. A failure is stored and not thrown, so that the quit below still runs, and it does not
    // replace an earlier failure.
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

// Runs one step to its end; a step that cannot be done leaves as a StepFailure. Expectations skip
// the waiting and the quit checks made here, while a step that acts on the device needs a running
// viewer.
void Simulator::State::RunStep(const Scenario& scenario, const ScenarioStep& step) {
    if (step.IsExpectation()) {
        BeginExpectation();
    } else {
        // Counted even if the step spends no frame, since a click or a focus change can alter the
        // screen outside a tick.
        ++Changes;
        InExpectations = false;
        Require(!Ended, "the viewer has quit");
        // A time already passed runs no frames, so the step starts at once. The wait itself may
        // end the viewer, hence the second check after it.
        if (step.Time) FramesUntil(*step.Time);
        Require(!Ended, "the viewer has quit");
    }
    // RunDeviceStep reports a failure as text; this turns it into the exception the other steps
    // use.
    auto device = [this](const auto& s) {
        if (auto failed = RunDeviceStep(s, DeviceContext())) throw StepFailure{*failed};
    };
    std::visit(Overloaded{
                   [&](const Steps::Handover& s) { Do(scenario, s); },
                   [&](const Steps::Touch& s) { Do(s); },
                   [&](const Steps::Tap& s) { Do(s); },
                   [&](const Steps::Drag& s) { Do(s); },
                   [&](const Steps::Pinch& s) { Do(s); },
                   [&](const Steps::Click& s) { Do(s); },
                   [&](const Steps::Focus& s) { Focus(s.Gained); },
                   [&](const Steps::Quit&) {
                       // The request comes first because End copies it into Result.QuitRequested.
                       // End follows directly, without another frame.
                       Platform::Application::Quit();
                       End();
                   },
                   [&](const Steps::Wait& s) { FramesUntil(Platform::FrameClock::Instance().Time() + s.Seconds); },
                   [&](const Steps::WaitForState& s) { Do(s); },
                   [&](const Steps::Camera& s) { Do(s); },
                   [&](const Steps::Snapshot& s) { Snapshot("snapshot-" + s.Name); },
                   [&](const Steps::MainApp& s) { device(s); },
                   [&](const Steps::ReturnToMainApp& s) { device(s); },
                   [&](const Steps::ExpectState& s) { Check(s); },
                   [&](const Steps::ExpectScreen& s) { Check(s); },
                   [&](const Steps::ExpectActive& s) { Check(s); },
                   [&](const Steps::ExpectEvent& s) { Check(s); },
                   [&](const Steps::ExpectFile& s) { Check(s); },
                   [&](const Steps::ExpectLog& s) { Check(s); },
                   [&](const Steps::ExpectText& s) { Check(s); },
                   [&](const Steps::ExpectTransform& s) { Check(s); },
                   [&](const Steps::ExpectJournal& s) { Check(s); },
                   [&](const Steps::ExpectRecord& s) { Check(s); },
               },
               step.Action);
}

DeviceStepContext Simulator::State::DeviceContext() {
    // The callback captures `this`, so a context must not outlive the State. RunStep makes a new
    // one for each device step.
    return {Result.WorkingFolder, Controller(), [this] { Settle(); }};
}

// --- objects and points ---

// An active object by path from a root, or, for "**/A/B", the first active object (depth first)
// whose path ends in A/B: placed content hangs under anchors whose names differ by device.
Platform::SceneObject* Simulator::State::FindObject(const std::string& path) const {
    if (!path.starts_with("**/")) return Runtime->ActiveScene().Find(path);
    const std::string tail = path.substr(3);
    Platform::SceneObject* found = nullptr;
    Runtime->ActiveScene().ForEachObject([&](Platform::SceneObject& o) {
        // The walk is not stopped at a match; later objects are just passed over, which keeps the
        // first one.
        if (found || !o.ActiveInHierarchy()) return;
        const std::string full = o.Path();
        if (full == tail || (full.size() > tail.size() && full.ends_with(tail) && full[full.size() - tail.size() - 1] == '/'))
            found = &o;
    });
    return found;
}

// For a path that finds nothing: what the deepest active object on the way holds.
std::string Simulator::State::NearestObject(const std::string& path) const {
    std::string prefix = path;
    while (true) {
        // Drops one name per pass, so the loop ends. For "Room/Table/Cup" with no active Table, it
        // tries "Room/Table", then "Room", and returns " (Room holds Chair, Lamp)". The result
        // starts with a space because callers append it straight to their message; it is empty
        // when no parent is found.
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

// Turns each form of point into screen pixels, or throws a StepFailure that says why it cannot.
// Object and world points go through the main camera as it stands now, so the result holds only
// until the camera or the object moves.
glm::vec2 Simulator::State::ScreenPoint(const ScenarioPoint& point) const {
    const glm::vec2 screen(static_cast<float>(Platform::Screen::Width()), static_cast<float>(Platform::Screen::Height()));
    glm::vec2 result;
    if (point.Form == ScenarioPoint::Kind::Screen) {
        result = glm::vec2(point.Value);
    } else if (point.Form == ScenarioPoint::Kind::Viewport) {
        // Viewport values are fractions of the screen: (0.5, 0.5) on 1080 by 1920 gives (540,
        // 960).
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
        // Written as a negated comparison so that NaN is refused too, as in the bounds test below.
        if (!(projected.z > 0.0f)) throw StepFailure{point.Describe() + " is behind the camera"};
        result = glm::vec2(projected);
    }
    // The edges count as on the screen, so x equal to the width passes.
    if (!(result.x >= 0.0f && result.y >= 0.0f && result.x <= screen.x && result.y <= screen.y))
        throw StepFailure{fmt::format("{} is off the screen at ({:.1f}, {:.1f})", point.Describe(), result.x, result.y)};
    return result;
}

// A tap aimed at an object must reach it, as a finger on the screen would: nothing nearer in
// the way.
void Simulator::State::CheckReaches(const ScenarioPoint& point, glm::vec2 at) const {
    // Points given as pixels, viewport or world positions name no object to reach, so they go
    // unchecked. For an object point, call ScreenPoint first: it throws when the object or the
    // camera is missing, and both are dereferenced here without a test.
    if (point.Form != ScenarioPoint::Kind::Object) return;
    Platform::SceneObject* target = FindObject(point.Object);
    Platform::Camera* camera = Platform::Camera::Main(Runtime->ActiveScene());
    const auto hit = Platform::Physics::Raycast(camera->ScreenPointToRay(at), std::numeric_limits<float>::infinity(),
                                                Platform::QueryTriggers::Collide, &Runtime->ActiveScene());
    if (!hit) throw StepFailure{fmt::format("a tap at ({:.1f}, {:.1f}) on {} reaches no collider", at.x, at.y, point.Object)};
    Platform::SceneObject& reached = hit->Target->GameObject();
    // Colliders often sit on parts below the named object, so a hit on a descendant counts as
    // reaching it.
    if (!reached.IsChildOf(*target))
        throw StepFailure{
            fmt::format("a tap at ({:.1f}, {:.1f}) on {} reaches {} first", at.x, at.y, point.Object, reached.Path())};
}

// --- the steps ---

std::string Simulator::State::FindPackage(const Scenario& scenario, const std::string& package) const {
    // Looks beside the scenario first, then in the platform's streaming assets, then relative to
    // the current folder. An absolute path is returned without a look at the disk. With `ec`
    // passed, a path that cannot be examined counts as not found and does not throw.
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

void Simulator::State::Do(const Scenario& scenario, const Steps::Handover& step) {
    // Resolved before anything else, so a missing package fails the step with the focus untouched.
    const std::string package = FindPackage(scenario, step.Package);
    // A file the companion app cannot hand over is refused before the user leaves the viewer.
    if (!step.Unchecked)
        if (auto problem = ContentPackageProblem(package)) throw StepFailure{*problem};
    // Once the viewer runs, the user leaves it for the companion app and comes back.
    const bool started = Result.Frames > 0;
    // Before the first frame there is no running viewer to leave, so the package is put in place
    // without focus events. If an earlier step already took the focus away, the loss is not sent
    // twice, but the gain at the end still is.
    if (started && HasFocus) Focus(false);
    try {
        HandOverPackage(Result.WorkingFolder, package, step.Name, step.Version, false);
    } catch (const std::exception& e) {
        throw StepFailure{e.what()};
    }
    if (started) Focus(true);
}

void Simulator::State::Do(const Steps::Camera& step) {
    // An empty pose hands the camera back to the room's path. No frame is spent here, so the
    // viewer meets the new pose in the next one.
    std::optional<Platform::Ar::Pose> pose;
    if (step.Held) pose = Platform::Ar::Pose{step.Held->Position, Platform::Transform::Euler(step.Held->Rotation)};
    if (ArCore) ArCore->OverrideCamera(pose);
    if (ArKit) ArKit->OverrideCamera(pose);
}

void Simulator::State::Focus(bool gained) {
    HasFocus = gained;
    Runtime->BroadcastFocus(gained);
    // Spends no simulated time, but work started by the focus handlers finishes within the step.
    Settle();
}

void Simulator::State::Do(const Steps::Tap& step) {
    // The point and what it reaches are checked before the finger goes down, so a badly aimed tap
    // leaves no touch behind.
    const glm::vec2 at = ScreenPoint(step.Point);
    CheckReaches(step.Point, at);
    // Described before the frames run, since the tap may move or remove what it hits.
    StepDetail = DescribeTouch(Runtime->ActiveScene(), *Environment, Platform::FrameClock::Instance().Time(), at);
    Require(Platform::Input::TouchDown(0, at), "finger 0 is already down");
    // Down and up each get a frame of their own, so the viewer sees the press before the release.
    Frame();
    if (Ended) return;
    Platform::Input::TouchUp(0);
    Frame();
}

void Simulator::State::Do(const Steps::Drag& step) {
    const glm::vec2 from = ScreenPoint(step.From);
    const glm::vec2 to = ScreenPoint(step.To);
    StepDetail = fmt::format("starts {}, ends at ({:.0f}, {:.0f})",
                             DescribeTouch(Runtime->ActiveScene(), *Environment, Platform::FrameClock::Instance().Time(), from),
                             to.x, to.y);
    Require(Platform::Input::TouchDown(0, from), "finger 0 is already down");
    Frame();
    // One move per frame: 0.5 s at 0.02 s a frame is 25 moves. A drag of zero seconds still makes
    // one, which also keeps the division below from being by zero.
    const int moves = std::max(1, static_cast<int>(std::lround(step.Seconds / Options.FrameSeconds)));
    for (int i = 1; i <= moves && !Ended; ++i) {
        // Each position is worked out from the start, not from the last one, and the fraction is 1
        // on the last move, so the finger arrives at `to`.
        Platform::Input::TouchMove(0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
        Frame();
    }
    if (Ended) return;
    Platform::Input::TouchUp(0);
    Frame();
}

void Simulator::State::Do(const Steps::Pinch& step) {
    // RunPinch gets its frames through this callback; false tells it that the viewer has ended.
    if (auto failed = RunPinch(step, ScreenPoint(step.At), Options.FrameSeconds, [this] {
            Frame();
            return !Ended;
        }))
        throw StepFailure{*failed};
}

// Spends no frame, so touch steps in a row act on the same frame until something such as a wait
// runs one. A finger stays down across steps. Only down and move work out a point, and a phase
// other than the three named is treated as a cancel.
void Simulator::State::Do(const Steps::Touch& step) {
    bool ok = true;
    if (step.Phase == "down")
        ok = Platform::Input::TouchDown(step.Finger, ScreenPoint(step.Point));
    else if (step.Phase == "move")
        ok = Platform::Input::TouchMove(step.Finger, ScreenPoint(step.Point));
    else if (step.Phase == "up")
        ok = Platform::Input::TouchUp(step.Finger);
    else
        ok = Platform::Input::TouchCancel(step.Finger);
    Require(ok, fmt::format("finger {} cannot go {} now", step.Finger, step.Phase));
}

// Clicks the button directly: no finger, no ray and no frame. A label takes precedence over an
// object path when both are given.
void Simulator::State::Do(const Steps::Click& step) {
    Platform::Scene& scene = Runtime->ActiveScene();
    if (!step.Label.empty()) {
        Platform::SceneObject* labelled = UiSteps::FindButtonByLabel(scene, step.Label);
        Require(labelled,
                "no clickable button shows \"" + step.Label + "\" (clickable now: " + UiSteps::ClickableLabels(scene) + ")");
        Require(Platform::ClickButton(labelled->Path(), &scene), "the button " + step.Label + " took no click");
    } else {
        Platform::SceneObject* button = FindObject(step.Object);
        Require(button, "no active object " + step.Object + NearestObject(step.Object));
        Require(Platform::ClickButton(button->Path(), &scene), "the button " + step.Object + " took no click");
    }
    Settle();
}

void Simulator::State::Do(const Steps::WaitForState& step) {
    const double until = Platform::FrameClock::Instance().Time() + step.Timeout;
    // The state is tested before the quit and the timeout, so a state already reached spends no
    // frame, and one reached on the very last frame still counts.
    while (CurrentState() != step.State) {
        Require(!Ended, "the viewer quit in state " + CurrentState() + ", never reaching " + step.State);
        // The margin absorbs rounding in the summed frame times: a 1 s timeout at 0.1 s a frame
        // stops after ten frames even if the clock reads 0.9999999.
        if (Platform::FrameClock::Instance().Time() >= until - 1e-6)
            throw StepFailure{fmt::format("state is still {} after {} s, expected {}", CurrentState(), step.Timeout, step.State)};
        Frame();
    }
}

} // namespace OrvantoApp
