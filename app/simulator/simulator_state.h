#pragma once

// Inside the simulator library only: what the host wiring (simulator.cpp), the step runner
// (step_runner.cpp), the expectations (expectations.cpp) and the result (run_result.cpp) share.

#include "app/simulator/device_steps.h"
#include "app/simulator/run_log_sink.h"
#include "app/simulator/simulator.h"
#include "platform/scene/ref.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Orvanto::AR {
class GameManager;
struct EventParam;
} // namespace Orvanto::AR

namespace Platform {
class DeviceRootLock;
class Runtime;
class SceneObject;
namespace ArCore {
class SimulatedService;
}
namespace ArKit {
class SimulatedSession;
}
} // namespace Platform

namespace OrvantoApp {

// A failed step: the reason, without the step's name (the caller adds it).
struct StepFailure {
    std::string What;
};

inline void Require(bool ok, const std::string& what) {
    if (!ok) throw StepFailure{what};
}

// The streaming-assets sub-folder of a platform: "android", "ios", else "windows".
std::string PlatformFolder(Platform::RuntimePlatform platform);

struct Simulator::State {
    State();
    ~State();

    // --- the host (simulator.cpp) ---
    SimulatorOptions Options;
    bool OwnsRoot = false;
    std::string Root;
    std::unique_ptr<Platform::DeviceRootLock> RootLock; // for as long as the run uses the root
    std::shared_ptr<RunLogSink> Sink;
    std::shared_ptr<const Platform::Ar::Environment> Environment;
    std::unique_ptr<Platform::ArCore::SimulatedService> ArCore;
    std::unique_ptr<Platform::ArKit::SimulatedSession> ArKit;
    std::unique_ptr<Platform::Runtime> Runtime;
    bool Listening = false;

    // The scene's controller; kept between frames, looked up again once it is gone or off.
    Orvanto::AR::GameManager* Controller();
    std::string CurrentState();
    void NoteState();
    void OnEvent(const std::string& name, const Orvanto::AR::EventParam& p);
    void Listen();
    void StopListening();

    // --- what the run did and where it stands ---
    RunResult Result;
    bool HasFocus = true;
    bool Ended = false;
    std::string LastScreen;
    std::string PendingSnapshot;
    // Frames run and acting steps begun: what can change the screen (SnapshotMoment::Changes).
    std::uint64_t Changes = 0;
    // Events seen by the current group of expectations start here.
    std::size_t WindowStart = 0;
    std::size_t WindowEnd = 0;
    bool InExpectations = false;
    // What the current step found as it ran, for its record.
    std::string StepDetail;

    // --- the step runner (step_runner.cpp) ---
    // Runs the viewer's main-thread work until none is in flight; `bound` only catches a hang.
    bool Drain(std::chrono::milliseconds bound);
    void Settle();
    void Frame();
    void FramesUntil(double time);
    void Snapshot(const std::string& reason);
    void End();
    void RunStep(const Scenario& scenario, const ScenarioStep& step);

    Platform::SceneObject* FindObject(const std::string& path) const;
    std::string NearestObject(const std::string& path) const;
    glm::vec2 ScreenPoint(const ScenarioPoint& point) const;

    void Do(const Scenario& scenario, const Steps::Handover& step);
    void Do(const Steps::Touch& step);
    void Do(const Steps::Tap& step);
    void Do(const Steps::Drag& step);
    void Do(const Steps::Pinch& step);
    void Do(const Steps::Click& step);
    void Do(const Steps::Camera& step);
    void Do(const Steps::WaitForState& step);
    void Focus(bool gained);
    void CheckReaches(const ScenarioPoint& point, glm::vec2 at) const;
    std::string FindPackage(const Scenario& scenario, const std::string& package) const;
    DeviceStepContext DeviceContext();

    // --- the expectations (expectations.cpp) ---
    // A run of expectations in a row looks at the same events: those since the previous run.
    void BeginExpectation();
    void Check(const Steps::ExpectState& step);
    void Check(const Steps::ExpectScreen& step);
    void Check(const Steps::ExpectActive& step);
    void Check(const Steps::ExpectEvent& step);
    void Check(const Steps::ExpectFile& step);
    void Check(const Steps::ExpectLog& step);
    void Check(const Steps::ExpectText& step);
    void Check(const Steps::ExpectTransform& step);
    void Check(const Steps::ExpectJournal& step);
    void Check(const Steps::ExpectRecord& step);

    // --- the result (run_result.cpp) ---
    void Collect();

private:
    Platform::Ref<Orvanto::AR::GameManager> m_Controller;
};

} // namespace OrvantoApp
