/*
 * Plays a described environment as an ARKit-style session: a clock reading becomes a session time,
 * and that time decides which anchors, camera values and feature points go out. A run call stores
 * the configuration and starts session time. Update then compares the world with the state kept
 * per plane and image, raises the differences and ends with the camera frame. HitTest and
 * GetPlaneAnchors read the same states, so they agree with what was announced. Anchors, tracking
 * and light follow session time, which a reset restarts, while the camera path follows time since
 * construction.
 */
#include "platform/ar/arkit/simulated_session.h"

#include "platform/app/frame_clock.h"
#include "platform/app/screen.h"
#include "platform/log/log.h"
#include "platform/thread/main_thread.h"

#include <algorithm>

namespace Platform::ArKit {

// The two state lists run parallel to the environment's planes and images, so an index into one is
// valid for the other. They are sized once here and not resized later.
SimulatedSession::SimulatedSession(std::shared_ptr<const Ar::Environment> environment) : m_World(std::move(environment)) {
    m_EnvironmentStart = Now();
    m_Planes.assign(m_World.Env().Planes.size(), AnchorState::Unseen);
    m_Images.assign(m_World.Env().Images.size(), AnchorState::Unseen);
}

// The frame hook captures this, so it has to be gone before the object is.
SimulatedSession::~SimulatedSession() { Detach(); }

double SimulatedSession::Now() const { return m_ManualTime ? *m_ManualTime : FrameClock::Instance().Time(); }

// Detaching first keeps the session to one hook, even when it is attached twice. The runtime is
// held by plain pointer, so it must outlive the attachment.
void SimulatedSession::Attach(Runtime& runtime) {
    Detach();
    m_Runtime = &runtime;
    m_Hook = runtime.AddFrameHook(FramePhase::Input, [this] { Update(); });
}

void SimulatedSession::Detach() {
    if (m_Runtime) {
        m_Runtime->RemoveFrameHook(m_Hook);
        m_Runtime = nullptr;
    }
}

// Both horizontal plane types share the Horizontal bit, so upward and downward planes are allowed
// or refused together.
bool SimulatedSession::DetectionAllows(Ar::PlaneType type) const {
    const int detection = static_cast<int>(m_Config.PlaneDetection);
    const bool vertical = type == Ar::PlaneType::Vertical;
    return (detection & (vertical ? static_cast<int>(PlaneDetection::Vertical) : static_cast<int>(PlaneDetection::Horizontal))) !=
           0;
}

bool SimulatedSession::ImageWanted(const std::string& name) const {
    return std::find(m_Config.ReferenceImages.begin(), m_Config.ReferenceImages.end(), name) != m_Config.ReferenceImages.end();
}

// Builds the anchor from the pose in force at session time s, so a refinement at 2.0 shows from s
// = 2.0 on. The extent and the boundary stay as described.
PlaneAnchor SimulatedSession::MakePlaneAnchor(std::size_t plane, double s) const {
    const Ar::PlaneDesc& desc = m_World.Env().Planes[plane];
    const Ar::Pose& pose = desc.PoseAt(s);
    PlaneAnchor anchor;
    anchor.Identifier = desc.Id;
    anchor.Transform = MatrixOps::FromScene(pose.Position, pose.Rotation);
    anchor.Extent = glm::vec3(desc.Extent.x, 0.0f, desc.Extent.y);
    anchor.Alignment = desc.Type == Ar::PlaneType::Vertical ? PlaneAnchorAlignment::Vertical : PlaneAnchorAlignment::Horizontal;
    // Scene polygon y becomes negative anchor z: (0.5, 0.2) turns into (0.5, 0, -0.2). The extent
    // above is a size, so it keeps its sign.
    for (const glm::vec2& v : desc.Polygon) {
        anchor.BoundaryVertices.emplace_back(v.x, 0.0f, -v.y);
    }
    return anchor;
}

// The image name serves as both identifier and reference name, which is why names have to be
// unique within an environment.
ImageAnchor SimulatedSession::MakeImageAnchor(std::size_t image, double s) const {
    const Ar::ImageDesc& desc = m_World.Env().Images[image];
    ImageAnchor anchor;
    anchor.Identifier = desc.Name;
    anchor.ReferenceImageName = desc.Name;
    anchor.Transform = MatrixOps::FromScene(desc.Pose.Position, desc.Pose.Rotation);
    anchor.PhysicalSize = desc.Size;
    const Ar::ImageTracking& tracking = desc.Tracking.At(s);
    // An image whose state is Tracking but whose method is LastKnownPose still gets an anchor,
    // with the flag false.
    anchor.IsTracked =
        desc.PresentAt(s) && tracking.State == Ar::TrackState::Tracking && tracking.Method == Ar::ImageMethod::FullTracking;
    return anchor;
}

void SimulatedSession::Update() {
    if (!MainThread::IsCurrent()) {
        Log::Error(
            "ARKit session: notifications are delivered on the main thread only; Update called from another thread was ignored");
        return;
    }
    if (!m_Running) {
        return;
    }
    const Ar::Environment& env = m_World.Env();
    // One delivery per frame of the runtime (frames come from the camera even while the
    // runtime's time stands still), or per manual time.
    const double key = m_ManualTime ? *m_ManualTime : static_cast<double>(FrameClock::Instance().FrameCount());
    // The flag is compared along with the number, so frame count 5 and manual time 5.0 count as
    // different deliveries.
    if (m_LastDelivery && m_LastDelivery->first == m_ManualTime.has_value() && m_LastDelivery->second == key) {
        return; // this frame was delivered already
    }
    m_LastDelivery = std::make_pair(m_ManualTime.has_value(), key);
    const double s = SessionTime();
    const std::optional<double> previous = m_LastSessionTime;
    m_LastSessionTime = s;
    // The timeline holds plain numbers that are cast straight to the enum, so the codes stored by
    // the environment parser (0 notAvailable, 1 limited, 2 normal) must match the enum's values.
    const auto state = static_cast<TrackingState>(env.ArKitTrackingState.At(s));
    // True when t lies after the previous delivery and up to this one. With deliveries at 1.0 and
    // 1.5, a time of 1.5 counts now and not again next frame. The first delivery after a start has
    // no previous time, so nothing is crossed; anchors added then already carry the current pose.
    const auto crossed = [&](double t) { return previous && *previous < t && t <= s; };

    // While tracking is not available the anchor states stay frozen and no anchor notification
    // goes out, but the frame notification below is still raised.
    if (state != TrackingState::NotAvailable) {
        // Planes: added, updated, removed. The index lists keep their buffers between frames;
        // they are taken out while in use, so a handler that updates the session again finds
        // empty ones of its own.
        std::vector<std::size_t> added = std::move(m_Added), updated = std::move(m_Updated), removed = std::move(m_Removed);
        added.clear();
        updated.clear();
        removed.clear();
        for (std::size_t i = 0; i < env.Planes.size(); ++i) {
            const Ar::PlaneDesc& desc = env.Planes[i];
            const Ar::TrackState track = m_World.PlaneState(i, s);
            if (m_Planes[i] == AnchorState::Unseen) {
                // The detection setting is looked at only while a plane is unseen, so a later
                // configuration that turns detection off leaves existing anchors in place.
                if (m_World.PlaneDetected(i, s) && track != Ar::TrackState::Stopped && DetectionAllows(desc.Type)) {
                    m_Planes[i] = AnchorState::Added;
                    added.push_back(i);
                }
            } else if (m_Planes[i] == AnchorState::Added) {
                // After a tracking reset the timeline starts again; an anchor kept through the
                // reset is removed only when its plane is really stopped, not while it is "not
                // yet seen" again.
                if (m_World.PlaneDetected(i, s) && track == Ar::TrackState::Stopped) {
                    // Removed is final until a tracking reset turns it back to Unseen.
                    m_Planes[i] = AnchorState::Removed;
                    removed.push_back(i);
                } else if (std::any_of(desc.Refinements.begin(), desc.Refinements.end(),
                                       [&](const auto& r) { return crossed(r.Time); })) {
                    updated.push_back(i);
                }
            }
        }
        // The states of the whole plane list are settled before the first handler runs, so a
        // handler that calls GetPlaneAnchors no longer finds a plane whose removal is still to be
        // announced.
        for (std::size_t i : added) {
            PlaneAnchorAdded.Raise(MakePlaneAnchor(i, s));
        }
        for (std::size_t i : updated) {
            PlaneAnchorUpdated.Raise(MakePlaneAnchor(i, s));
        }
        for (std::size_t i : removed) {
            PlaneAnchorRemoved.Raise(MakePlaneAnchor(i, s));
        }

        // Images.
        added.clear();
        updated.clear();
        removed.clear();
        for (std::size_t i = 0; i < env.Images.size(); ++i) {
            const Ar::ImageDesc& desc = env.Images[i];
            if (m_Images[i] == AnchorState::Unseen) {
                if (desc.PresentAt(s) && ImageWanted(desc.Name)) {
                    m_Images[i] = AnchorState::Added;
                    added.push_back(i);
                }
            } else if (m_Images[i] == AnchorState::Added) {
                // Removal is tested before updates, so an image whose removal and update times
                // fall in the same frame is reported as removed only.
                if (desc.RemovedTime && s >= *desc.RemovedTime) {
                    m_Images[i] = AnchorState::Removed;
                    removed.push_back(i);
                } else if (desc.PresentAt(s) &&
                           (desc.UpdateEveryFrame || std::any_of(desc.UpdateTimes.begin(), desc.UpdateTimes.end(), crossed))) {
                    updated.push_back(i);
                }
            }
        }
        for (std::size_t i : added) {
            ImageAnchorAdded.Raise(MakeImageAnchor(i, s));
        }
        for (std::size_t i : updated) {
            ImageAnchorUpdated.Raise(MakeImageAnchor(i, s));
        }
        for (std::size_t i : removed) {
            ImageAnchorRemoved.Raise(MakeImageAnchor(i, s));
        }
        // Hands the buffers back so that the next frame can reuse their capacity.
        m_Added = std::move(added);
        m_Updated = std::move(updated);
        m_Removed = std::move(removed);
    }

    // Environment time, not session time: if tracking is reset 10 seconds after construction, then
    // 2 seconds later the anchors are at time 2 while the camera is at 12 on its path.
    const Ar::CameraState cam = m_World.CameraAt(Now() - m_EnvironmentStart);
    Camera camera;
    camera.TrackingState = state;
    camera.WorldTransform = MatrixOps::FromScene(cam.Pose.Position, cam.Pose.Rotation);
    camera.FieldOfView = cam.FieldOfView;
    // Scales the description's intensity to the notification's range: 0.8 becomes 800.
    camera.AmbientIntensity = m_Config.EnableLightEstimation ? env.LightIntensity.At(s) * 1000.0f : 0.0f;
    m_PointCloud.clear();
    if (m_Config.GetPointCloudData && state != TrackingState::NotAvailable) {
        for (std::size_t i = 0; i < env.FeaturePoints.size(); ++i) {
            if (m_World.PointDetected(i, s)) {
                m_PointCloud.push_back(env.FeaturePoints[i].Position);
            }
        }
    }
    // Points at the member buffer, which the next delivery clears and refills. A handler that
    // wants the points for longer has to copy them.
    camera.PointCloud = &m_PointCloud;
    FrameUpdated.Raise(camera);
}

void SimulatedSession::RunWithConfig(const WorldTrackingConfiguration& config) {
    RunWithConfigAndOptions(config, RunOptions::None);
}

void SimulatedSession::RunWithConfigAndOptions(const WorldTrackingConfiguration& config, RunOptions options) {
    m_Runs.push_back({config, options});
    m_Config = config;
    // Removal comes before the session clock restarts, so the removed notifications carry poses
    // from the old session time. The new configuration is already in place when their handlers
    // run.
    if (HasOption(options, RunOptions::RemoveExistingAnchors)) {
        RemoveAllAnchors();
    }
    // A paused session also lands here, so running it again restarts session time at 0 even
    // without options. A running one given no reset option keeps its clock.
    if (!m_Running || HasOption(options, RunOptions::ResetTracking)) {
        m_SessionStart = Now();
        m_LastSessionTime.reset();
        // Forgetting the last delivery lets Update deliver again within the same frame after a
        // restart.
        m_LastDelivery.reset();
        // Whatever was lost may be found again by the new tracking.
        for (auto* states : {&m_Planes, &m_Images}) {
            for (AnchorState& a : *states) {
                if (a == AnchorState::Removed) {
                    a = AnchorState::Unseen;
                }
            }
        }
    }
    m_Running = true;
}

// Raises the removals at once, within the run call. The states go to Unseen rather than Removed,
// so a later Update can add the same planes and images again.
void SimulatedSession::RemoveAllAnchors() {
    const double s = SessionTime();
    for (std::size_t i = 0; i < m_Planes.size(); ++i) {
        if (m_Planes[i] == AnchorState::Added) {
            // Set before the notification, so a handler that asks for the anchors no longer finds
            // this one.
            m_Planes[i] = AnchorState::Unseen;
            PlaneAnchorRemoved.Raise(MakePlaneAnchor(i, s));
        }
    }
    for (std::size_t i = 0; i < m_Images.size(); ++i) {
        if (m_Images[i] == AnchorState::Added) {
            m_Images[i] = AnchorState::Unseen;
            ImageAnchorRemoved.Raise(MakeImageAnchor(i, s));
        }
    }
}

// The anchor states are left alone, so GetPlaneAnchors goes on listing the anchors while paused.
void SimulatedSession::Pause() { m_Running = false; }

void SimulatedSession::GetPlaneAnchors(std::vector<PlaneAnchor>& out) {
    out.clear();
    // The poses of the last delivery, so that a caller catching up agrees with the notifications.
    const double s = m_LastSessionTime.value_or(SessionTime());
    for (std::size_t i = 0; i < m_Planes.size(); ++i) {
        if (m_Planes[i] == AnchorState::Added) {
            out.push_back(MakePlaneAnchor(i, s));
        }
    }
}

void SimulatedSession::HitTest(ViewportPoint point, HitTestResultType type, std::vector<HitTestResult>& out) {
    out.clear();
    const Ar::Environment& env = m_World.Env();
    const double s = SessionTime();
    if (!m_Running || static_cast<TrackingState>(env.ArKitTrackingState.At(s)) == TrackingState::NotAvailable) {
        return;
    }
    unsigned mask = 0;
    // Existing-plane tests accept only planes that are anchors now; the estimated ones clear this
    // and go by orientation instead.
    bool anchorsOnly = true;
    Ar::PlaneType estimatedType = Ar::PlaneType::HorizontalUpward;
    switch (type) {
    case HitTestResultType::FeaturePoint: mask = Ar::k_HitFeaturePoint; break;
    case HitTestResultType::EstimatedHorizontalPlane:
    case HitTestResultType::EstimatedVerticalPlane:
        mask = Ar::k_HitPlaneWithinInfinity;
        anchorsOnly = false;
        estimatedType =
            type == HitTestResultType::EstimatedVerticalPlane ? Ar::PlaneType::Vertical : Ar::PlaneType::HorizontalUpward;
        break;
    case HitTestResultType::ExistingPlane: mask = Ar::k_HitPlaneWithinInfinity; break;
    case HitTestResultType::ExistingPlaneUsingExtent: mask = Ar::k_HitPlaneWithinBounds; break;
    case HitTestResultType::ExistingPlaneUsingGeometry: mask = Ar::k_HitPlaneWithinPolygon; break;
    }
    const Ar::CameraState cam = m_World.CameraAt(Now() - m_EnvironmentStart);
    // A screen of zero height would divide by zero, so a square view is assumed; 1920 by 1080
    // gives about 1.78.
    const float aspect = Screen::Height() > 0 ? static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height()) : 1.0f;
    const Ar::Ray ray = Ar::ViewportPointToRay(cam, {static_cast<float>(point.x), static_cast<float>(point.y)}, aspect);
    m_World.Raycast(ray, s, mask, m_WorldHits);
    for (const Ar::WorldHit& h : m_WorldHits) {
        HitTestResult result;
        result.Type = type;
        result.Distance = h.Distance;
        result.WorldTransform = MatrixOps::FromScene(h.Pose.Position, h.Pose.Rotation);
        // Feature-point hits skip the plane checks and carry no anchor identifier.
        if (h.IsPlane) {
            const auto i = static_cast<std::size_t>(h.Index);
            const Ar::PlaneDesc& desc = env.Planes[i];
            if (anchorsOnly) {
                if (m_Planes[i] != AnchorState::Added) {
                    continue;
                }
                result.AnchorIdentifier = desc.Id;
            } else if ((desc.Type == Ar::PlaneType::Vertical) != (estimatedType == Ar::PlaneType::Vertical)) {
                // Only vertical against not vertical is compared, so a downward-facing plane also
                // answers an estimated horizontal test.
                continue;
            }
        }
        out.push_back(std::move(result));
    }
}

} // namespace Platform::ArKit
