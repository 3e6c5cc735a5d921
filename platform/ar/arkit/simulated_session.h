#pragma once

// Simulated ARKit-like session, driven by an AR environment description.
//
// Implements:
//   - running with a world-tracking configuration; a new configuration without options goes on
//     with the same session; ResetTracking restarts session time (tracking initialises again and
//     anchors not yet found are found anew); RemoveExistingAnchors removes every anchor with its
//     removed notification;
//   - the camera tracking state over session time, the camera's pose and field of view, the
//     ambient light (when the configuration enables light estimation) and the point cloud (when
//     it asks for point-cloud data) in the frame notification;
//   - plane anchors for the environment's planes as the plane detection setting allows, added
//     when they appear, updated when refined, removed when stopped; image anchors for the images
//     named in the configuration's reference images, added, updated (at the described times, or
//     every frame) with their tracked flag, and removed;
//   - hit tests through a viewport point (aspect from Platform::Screen) against feature points,
//     estimated planes (every described plane of that orientation the session has seen so far,
//     unbounded), existing planes (anchors: unbounded, within extent, within geometry), nearest
//     first.
// Does not implement: face, body, object or world-map tracking, camera images, occlusion,
// environment probes, collaboration, or plane shapes that change.
//
// Delivery: Update() raises one frame's notifications, in this order: plane anchors added,
// updated, removed; image anchors added, updated, removed; then the frame. Attach it to a
// runtime to have that done at the start of every frame (before Updates), on the main thread.
// Time: the frame clock's Time(), or a manual time for tests and tools.

#include "platform/ar/arkit/arkit_session.h"
#include "platform/ar/sim_world.h"
#include "platform/scene/runtime.h"

#include <optional>
#include <utility>

namespace Platform::ArKit {

class SimulatedSession final : public Session {
public:
    explicit SimulatedSession(std::shared_ptr<const Ar::Environment> environment);
    ~SimulatedSession() override;

    const Ar::SimWorld& World() const { return m_World; }
    // The camera a host moves by hand instead of the environment's path (Ar::SimWorld).
    void OverrideCamera(std::optional<Ar::Pose> pose) { m_World.OverrideCamera(pose); }
    void SetManualTime(std::optional<double> time) { m_ManualTime = time; }
    double SessionTime() const { return Now() - m_SessionStart; }
    const WorldTrackingConfiguration& Configuration() const { return m_Config; }
    // Every run in order, for tests and the simulator's report.
    struct RunRecord {
        WorldTrackingConfiguration Config;
        RunOptions Options = RunOptions::None;
    };
    const std::vector<RunRecord>& Runs() const { return m_Runs; }

    // Delivers notifications at the start of every frame of `runtime` until detached.
    void Attach(Runtime& runtime);
    void Detach();

    // Main thread: raises the notifications of the frame at the current time. Refused with an
    // error off the main thread.
    void Update();

    void RunWithConfig(const WorldTrackingConfiguration& config) override;
    void RunWithConfigAndOptions(const WorldTrackingConfiguration& config, RunOptions options) override;
    void Pause() override;
    bool IsRunning() const override { return m_Running; }
    using Session::HitTest;
    void HitTest(ViewportPoint point, HitTestResultType type, std::vector<HitTestResult>& out) override;
    void GetPlaneAnchors(std::vector<PlaneAnchor>& out) override;

private:
    double Now() const;
    bool DetectionAllows(Ar::PlaneType type) const;
    bool ImageWanted(const std::string& name) const;
    PlaneAnchor MakePlaneAnchor(std::size_t plane, double sessionTime) const;
    ImageAnchor MakeImageAnchor(std::size_t image, double sessionTime) const;
    void RemoveAllAnchors();

    Ar::SimWorld m_World;
    std::optional<double> m_ManualTime;
    double m_EnvironmentStart = 0.0;
    double m_SessionStart = 0.0;
    std::optional<double> m_LastSessionTime;
    std::optional<std::pair<bool, double>> m_LastDelivery; // (manual, frame count or manual time)
    bool m_Running = false;
    WorldTrackingConfiguration m_Config;
    std::vector<RunRecord> m_Runs;

    enum class AnchorState : unsigned char { Unseen, Added, Removed };
    std::vector<AnchorState> m_Planes;
    std::vector<AnchorState> m_Images;
    std::vector<glm::vec3> m_PointCloud;
    std::vector<std::size_t> m_Added, m_Updated, m_Removed; // Update's scratch lists
    std::vector<Ar::WorldHit> m_WorldHits;

    Runtime* m_Runtime = nullptr;
    Runtime::HookId m_Hook = 0;
};

} // namespace Platform::ArKit
