#pragma once

// The simulator host: the viewer's main scene on a simulated device, driven frame by frame at a
// fixed step with a fixed wall clock, so that a run is the same every time. It configures the
// device, installs the build's example packages into the device's streaming-assets folder, wires
// the runtime (input, render and UI modules, every subsystem's components, the AR backend of the
// platform on the AR environment), loads the main scene and plays a scenario against it,
// recording what the viewer did: its log, the states it walked, the screens and events it raised,
// the files of its working folder and the meeting record.
//
// Asynchronous work of the viewer (file reads and writes, the package load) is waited for
// between frames, in real time but without advancing simulated time, so its results land in the
// same frame on every run.
//
// One Simulator at a time per process (the device and the frame clock are process-wide). Main
// thread only.

#include "app/simulator/scenario.h"
#include "app/simulator/step_record.h"
#include "platform/app/application.h"
#include "platform/app/wall_clock.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform {
class Scene;
namespace Ar {
struct Environment;
}
} // namespace Platform

namespace OrvantoApp {

// A moment a picture of the screen is due: after a frame that changed the screen (reason
// "screen-NAME"), at a snapshot step ("snapshot-NAME"), before the quit ("end"), or, when asked,
// after every frame ("frame") or after a step ("step-N"). The scene is read-only and valid during the call.
struct SnapshotMoment {
    int Frame = 0;
    double Time = 0.0;
    std::string Reason;
    const Platform::Scene* Scene = nullptr;
    const Platform::Ar::Environment* Environment = nullptr;
    // Frames run and acting steps begun so far: two moments with the same count show the same
    // screen (a screen change at a step's last frame and the picture after that step).
    std::uint64_t Changes = 0;
};

struct SimulatorOptions {
    Platform::RuntimePlatform Platform = Platform::RuntimePlatform::Android;
    // AR environment file; empty: the packaged default room.
    std::string EnvironmentFile;
    // The scene to run; empty: the packaged main scene.
    std::string SceneFile;
    // Kept after the run when given; empty: a fresh temporary folder, removed with the simulator.
    std::string DeviceRoot;
    // The device's local date and time at the start; it then moves with simulated time.
    // Nothing: the real clock (the run is then no longer the same every time).
    std::optional<Platform::LocalDateTime> Clock = DefaultClock();
    float FrameSeconds = 1.0f / 30.0f;
    // The device's screen in pixels; 0: the device's default (1080 x 1920).
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    Platform::SystemLanguage Language = Platform::SystemLanguage::English;
    // Frames of a run without a scenario end, and the most any scenario may take.
    int MaxFrames = 20 * 60 * 30;
    // The build's streaming-assets folder (one sub-folder per platform); empty: none installed.
    std::string StreamingAssetsRoot;
    // Whether the main app is on the device (its package launches, its URL scheme opens).
    bool MainAppInstalled = true;
    // Each log line as it is logged ("I: text", "E: text"), from any thread; may be empty.
    std::function<void(const std::string&)> LogLine;
    // Pictures of the screen; empty: nothing is rendered. A failure it throws ends the run's
    // steps like a failed step.
    std::function<void(const SnapshotMoment&)> Snapshot;
    bool SnapshotEveryFrame = false;
    // A picture after every acting step and after a failed step ("step-N", N the step's index),
    // for a report that shows each step with what it left on the screen.
    bool SnapshotAfterSteps = false;
    // Asked between frames; true ends the run there, as a failed step ("interrupted"). May be empty.
    std::function<bool()> Interrupted;

    // 2026-01-05 10:00 at UTC+1.
    static Platform::LocalDateTime DefaultClock();
};

// Registers the components of every subsystem (the main scene's, the trackers', the content's
// and the AR backends') in the process-wide registry, once per process; a Simulator does it
// before its first scene, and other hosts of the main scene (tests, benchmarks) use the same set.
// Main thread.
void RegisterViewerComponents();

// A setting of the simulator that cannot be used (a malformed environment, a folder that cannot
// be made). The message is one line naming the file and what is wrong.
class SimulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunEvent {
    int Frame = 0;
    double Time = 0.0;
    std::string Name; // full name
    std::string String;
    bool Bool = false;
    bool Error = false;

    std::string Describe() const; // "SurfraceSearching", "ChangeInfoText 'x'", "LoadingScreen"
};

// A screen event and the texts the user saw right after it.
struct RunScreen {
    std::string Name; // short form, as in RunResult::Screens
    int Frame = 0;
    std::vector<std::string> Texts;
};

struct RunFile {
    std::string Name;
    std::uintmax_t Size = 0;
};

struct RunResult {
    bool Passed = true;
    // Set when an expectation failed or a step could not be done: "step 4 (expectState): ...".
    std::string Failure;
    int Frames = 0;
    double Time = 0.0;
    bool QuitRequested = false;
    std::vector<std::string> Log;
    std::vector<std::string> States;    // every state the viewer was in, in order
    std::vector<std::string> Screens;   // the screen events, in order (short form)
    std::vector<RunScreen> ScreenTexts; // the same screens with their texts
    std::vector<RunEvent> Events;
    std::string WorkingFolder;
    std::vector<RunFile> Files;       // in the working folder at the end
    std::vector<std::string> Journal; // the device journal
    // The decoded meeting record of the working folder as text, or why there is none.
    std::string MeetingRecord;
    std::optional<nlohmann::ordered_json> MeetingRecordJson;
    std::vector<StepRecord> Steps; // the steps done, in order
    // The content's animation clips that played, each once, in the order they began.
    std::vector<std::string> ClipsPlayed;

    std::string SummaryText() const;
    nlohmann::ordered_json SummaryJson() const;
};

class Simulator {
public:
    // Configures the device, wires the runtime and loads the main scene. Throws SimulatorError.
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Plays the scenario, then runs the quit as the device does. Call once.
    RunResult Run(const Scenario& scenario);

    // A host that drives the run itself (the interactive window) uses these instead of Run: steps
    // and frames in any order, then Finish once. Run is the same over a scenario's steps.
    // Runs one step now (a step's time first runs the frames up to it); what went wrong, or nothing.
    std::optional<std::string> Apply(const Scenario& scenario, const ScenarioStep& step);
    // One frame at the fixed step; nothing once the viewer has quit.
    void Frame();
    bool Ended() const;
    int Frames() const;
    double Time() const;
    // The quit as the device runs it (when the viewer has not quit yet), then the result.
    RunResult Finish();
    // The running scene (valid until the simulator goes), for pictures and checks.
    Platform::Scene& ActiveScene() const;

    const std::string& DeviceRoot() const;
    // The AR environment the run uses (for pictures of the room).
    std::shared_ptr<const Platform::Ar::Environment> Environment() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

} // namespace OrvantoApp
