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
    const Ar::SimWorld& World() const { return m_world; }
    // The camera a host moves by hand instead of the environment's path (Ar::SimWorld).
    void OverrideCamera(std::optional<Ar::Pose> pose) { m_world.OverrideCamera(pose); }

    // Pins the service's clock (seconds) instead of following the frame clock; nullopt returns
    // to the frame clock.
    void SetManualTime(std::optional<double> time) { m_manualTime = time; }
    double SessionTime() const { return Now() - m_sessionStart; }
    double EnvironmentTime() const { return Now() - m_environmentStart; }
    bool SessionRunning() const { return m_running; }
    const std::shared_ptr<SessionConfig>& Configuration() const { return m_config; }
    std::uint64_t FrameIndex() const { return m_frame; }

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

    Ar::SimWorld m_world;
    std::optional<double> m_manualTime;
    double m_environmentStart = 0.0;
    double m_sessionStart = 0.0;
    std::optional<std::pair<bool, double>> m_lastRefresh; // (manual, frame count or manual time)
    std::uint64_t m_frame = 0;
    bool m_running = false;
    std::shared_ptr<SessionConfig> m_config;
    SessionStatus m_status = SessionStatus::None;

    // Per environment index; null until detected in this session.
    std::vector<std::shared_ptr<TrackableData>> m_planes;
    std::vector<std::shared_ptr<TrackableData>> m_images;
    std::vector<std::shared_ptr<TrackableData>> m_points;
    // Detection order.
    std::vector<std::size_t> m_planeOrder;
    std::vector<std::size_t> m_imageOrder;
    std::vector<Ar::WorldHit> m_worldHits;
    std::vector<TrackableHit> m_hits;
};

} // namespace Platform::ArCore
