#pragma once

// Simulated ARCore-like service, driven by an AR environment description.
//
// Implements:
//   - session status over session time, None while no session runs;
//   - planes appearing, tracked, paused or stopped over time, with pose refinement, as far as
//     the configuration's plane finding mode allows; all of them pause while the camera does not
//     track;
//   - augmented images named in the configuration's image database, with tracking state and
//     method over time, dropped from the list once removed;
//   - hit tests from the camera's pose and field of view at the current time through a screen
//     point (screen size from Platform::Screen), against plane polygons, bounds and infinite
//     planes and against feature points with and without normals, nearest first; only while
//     the camera tracks, only tracked planes;
//   - anchors (through Trackable::CreateAnchor), the point cloud and the ambient light estimate
//     when the configuration asks for it.
// Does not implement: camera images, depth, cloud anchors, instant placement, subsumed planes,
// plane polygons that change shape (a refinement moves the whole plane), environmental HDR light.
//
// Time: the frame clock's Time(), or a manual time for tests and tools. Main thread only.

#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/sim_world.h"

#include <optional>
#include <utility>

namespace Platform::ArCore {

class SimulatedService final : public Service {
public:
    explicit SimulatedService(std::shared_ptr<const Ar::Environment> environment);

    // Replaces the environment; environment time restarts, a running session restarts.
    void SetEnvironment(std::shared_ptr<const Ar::Environment> environment);
    const Ar::SimWorld& World() const { return m_World; }
    // The camera a host moves by hand instead of the environment's path (Ar::SimWorld).
    void OverrideCamera(std::optional<Ar::Pose> pose) { m_World.OverrideCamera(pose); }

    // Pins the service's clock (seconds) instead of following the frame clock; nullopt returns
    // to the frame clock.
    void SetManualTime(std::optional<double> time) { m_ManualTime = time; }
    double SessionTime() const { return Now() - m_SessionStart; }
    double EnvironmentTime() const { return Now() - m_EnvironmentStart; }
    bool SessionRunning() const { return m_Running; }
    const std::shared_ptr<SessionConfig>& Configuration() const { return m_Config; }
    std::uint64_t FrameIndex() const { return m_Frame; }

    void Update() override;
    SessionStatus Status() override;
    void GetTrackables(std::vector<DetectedPlane>& out, TrackableQueryFilter filter) override;
    void GetTrackables(std::vector<AugmentedImage>& out, TrackableQueryFilter filter) override;
    bool Raycast(float x, float y, TrackableHitFlags filter, TrackableHit& hit) override;
    void RaycastAll(float x, float y, TrackableHitFlags filter, std::vector<TrackableHit>& out) override;
    ArCore::Pose CameraPose() override;
    ArCore::LightEstimate GetLightEstimate() override;
    void GetPointCloud(std::vector<glm::vec4>& out) override;
    void StartSession(std::shared_ptr<SessionConfig> config) override;
    void SetConfiguration(std::shared_ptr<SessionConfig> config) override;
    void StopSession() override;

private:
    double Now() const;
    void Refresh(double now);
    void ForgetTrackables();
    bool PlaneFindingAllows(Ar::PlaneType type) const;

    Ar::SimWorld m_World;
    std::optional<double> m_ManualTime;
    double m_EnvironmentStart = 0.0;
    double m_SessionStart = 0.0;
    std::optional<std::pair<bool, double>> m_LastRefresh; // (manual, frame count or manual time)
    std::uint64_t m_Frame = 0;
    bool m_Running = false;
    std::shared_ptr<SessionConfig> m_Config;
    SessionStatus m_Status = SessionStatus::None;

    // Per environment index; null until detected in this session.
    std::vector<std::shared_ptr<TrackableData>> m_Planes;
    std::vector<std::shared_ptr<TrackableData>> m_Images;
    std::vector<std::shared_ptr<TrackableData>> m_Points;
    // Detection order.
    std::vector<std::size_t> m_PlaneOrder;
    std::vector<std::size_t> m_ImageOrder;
    std::vector<Ar::WorldHit> m_WorldHits;
    std::vector<TrackableHit> m_Hits;
};

} // namespace Platform::ArCore
