/*
 * Plays an environment description back as a running AR session. Queries first call Update, which
 * advances the service at most once per frame and lets Refresh bring the shared trackable records
 * up to date; the queries then hand out handles to those records. Records are stored by
 * environment index, and separate order lists keep the sequence of detection. Two clocks run side
 * by side: session time drives detection, tracking and light, environment time drives the camera.
 * StartSession must size the record lists before Refresh may run with a session on.
 */
#include "platform/ar/arcore/simulated_service.h"

#include "platform/app/frame_clock.h"
#include "platform/app/screen.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace Platform::ArCore {

namespace {

// Stopped is handled after the switch, so a value outside the named cases also ends as Stopped.
// The two conversions below do the same with Vertical and NotTracking.
TrackingState ToState(Ar::TrackState s) {
    switch (s) {
    case Ar::TrackState::Tracking: return TrackingState::Tracking;
    case Ar::TrackState::Paused: return TrackingState::Paused;
    case Ar::TrackState::Stopped: break;
    }
    return TrackingState::Stopped;
}

DetectedPlaneType ToPlaneType(Ar::PlaneType t) {
    switch (t) {
    case Ar::PlaneType::HorizontalUpward: return DetectedPlaneType::HorizontalUpwardFacing;
    case Ar::PlaneType::HorizontalDownward: return DetectedPlaneType::HorizontalDownwardFacing;
    case Ar::PlaneType::Vertical: break;
    }
    return DetectedPlaneType::Vertical;
}

AugmentedImageTrackingMethod ToMethod(Ar::ImageMethod m) {
    switch (m) {
    case Ar::ImageMethod::FullTracking: return AugmentedImageTrackingMethod::FullTracking;
    case Ar::ImageMethod::LastKnownPose: return AugmentedImageTrackingMethod::LastKnownPose;
    case Ar::ImageMethod::NotTracking: break;
    }
    return AugmentedImageTrackingMethod::NotTracking;
}

} // namespace

// Only environment time starts here; no session runs and the configuration stays null until
// StartSession or SetConfiguration.
SimulatedService::SimulatedService(std::shared_ptr<const Ar::Environment> environment) : m_World(std::move(environment)) {
    m_EnvironmentStart = Now();
}

void SimulatedService::SetEnvironment(std::shared_ptr<const Ar::Environment> environment) {
    const bool wasRunning = m_Running;
    // The record and order lists are indexed by the old environment, so they are emptied before
    // the world is replaced.
    ForgetTrackables();
    m_World = Ar::SimWorld(std::move(environment));
    m_EnvironmentStart = Now();
    m_LastRefresh.reset();
    if (wasRunning) {
        StartSession(m_Config);
    }
}

double SimulatedService::Now() const { return m_ManualTime ? *m_ManualTime : FrameClock::Instance().Time(); }

void SimulatedService::Update() {
    // One service frame per frame of the runtime (even when time stands still, so that "New"
    // never reports a plane twice), or per manual time.
    const double key = m_ManualTime ? *m_ManualTime : static_cast<double>(FrameClock::Instance().FrameCount());
    // The flag keeps the two kinds of key apart: frame 5 and a manual time of 5.0 seconds have the
    // same number but are different service frames.
    if (m_LastRefresh && m_LastRefresh->first == m_ManualTime.has_value() && m_LastRefresh->second == key) {
        return;
    }
    m_LastRefresh = std::make_pair(m_ManualTime.has_value(), key);
    // Detection stamps records with this number, and the New filter compares against it.
    ++m_Frame;
    Refresh(Now());
}

bool SimulatedService::PlaneFindingAllows(Ar::PlaneType type) const {
    switch (m_Config->PlaneFinding) {
    case PlaneFindingMode::Disabled: return false;
    case PlaneFindingMode::HorizontalAndVertical: return true;
    // Covers upward and downward facing planes alike.
    case PlaneFindingMode::Horizontal: return type != Ar::PlaneType::Vertical;
    case PlaneFindingMode::Vertical: return type == Ar::PlaneType::Vertical;
    }
    return true;
}

void SimulatedService::Refresh(double now) {
    // Leaving here also protects the code below from a null configuration and from empty record
    // lists, both of which are possible while no session runs.
    if (!m_Running) {
        m_Status = SessionStatus::None;
        return;
    }
    const Ar::Environment& env = m_World.Env();
    const double s = now - m_SessionStart;
    m_Status = static_cast<SessionStatus>(env.ArCoreStatus.At(s));
    // Without camera tracking nothing the session knows is tracked.
    const bool cameraTracks = m_Status == SessionStatus::Tracking;

    for (std::size_t i = 0; i < env.Planes.size(); ++i) {
        const Ar::PlaneDesc& desc = env.Planes[i];
        auto& data = m_Planes[i];
        if (!data) {
            // The mode is checked only while the plane has no record. A plane already found stays,
            // even when a later configuration would exclude its type.
            if (!m_World.PlaneDetected(i, s) || !PlaneFindingAllows(desc.Type)) {
                continue;
            }
            data = std::make_shared<TrackableData>();
            data->Kind = TrackableKind::DetectedPlane;
            data->PlaneType = ToPlaneType(desc.Type);
            data->Extent = desc.Extent;
            data->Polygon = desc.Polygon;
            data->DetectedFrame = m_Frame;
            m_PlaneOrder.push_back(i);
        }
        TrackingState state = ToState(m_World.PlaneState(i, s));
        // Only Tracking is lowered to Paused, so a plane that the description stops is still
        // reported as stopped.
        if (state == TrackingState::Tracking && !cameraTracks) {
            state = TrackingState::Paused;
        }
        // A stopped trackable never comes back.
        if (data->State != TrackingState::Stopped || data->DetectedFrame == m_Frame) {
            // The exception for the detection frame lets a new record take its first state
            // whatever value it was created with, also when Refresh runs twice in that frame.
            data->State = state;
        }
        // A stopped plane keeps the last pose it had; a paused one still follows the description.
        if (data->State != TrackingState::Stopped) {
            data->Pose = desc.PoseAt(s);
        }
    }

    const auto& database = m_Config->ImageDatabase;
    for (std::size_t i = 0; i < env.Images.size(); ++i) {
        const Ar::ImageDesc& desc = env.Images[i];
        auto& data = m_Images[i];
        const bool present = desc.PresentAt(s);
        if (!data) {
            // Without a database every lookup gives -1 and no new image is found. The name is
            // looked up only until the image has a record, which then keeps its index.
            const int index = database ? database->IndexOf(desc.Name) : -1;
            if (!present || index < 0) {
                continue;
            }
            data = std::make_shared<TrackableData>();
            data->Kind = TrackableKind::AugmentedImage;
            data->Name = desc.Name;
            data->DatabaseIndex = index;
            data->Extent = desc.Size;
            data->Pose = desc.Pose;
            data->DetectedFrame = m_Frame;
            m_ImageOrder.push_back(i);
        }
        if (!present) {
            if (data->State != TrackingState::Stopped) {
                data->State = TrackingState::Stopped;
                data->Method = AugmentedImageTrackingMethod::NotTracking;
                m_ImageOrder.erase(std::find(m_ImageOrder.begin(), m_ImageOrder.end(), i));
            }
            continue;
        }
        const Ar::ImageTracking& tracking = desc.Tracking.At(s);
        data->State = ToState(tracking.State);
        data->Method = ToMethod(tracking.Method);
        // The method is reset along with the state, so an image paused by the camera does not
        // still claim full tracking. An image that the description itself pauses keeps its own
        // method.
        if (data->State == TrackingState::Tracking && !cameraTracks) {
            data->State = TrackingState::Paused;
            data->Method = AugmentedImageTrackingMethod::NotTracking;
        }
    }
}

SessionStatus SimulatedService::Status() {
    // Brings the status up to the current frame even if nobody has called Update in it.
    Update();
    return m_Status;
}

void SimulatedService::GetTrackables(std::vector<DetectedPlane>& out, TrackableQueryFilter filter) {
    Update();
    out.clear();
    for (std::size_t i : m_PlaneOrder) {
        // Never null: an index enters the order list only after its record was made, and both are
        // cleared together.
        const auto& data = m_Planes[i];
        // The frame number stands still between updates, so repeated New queries within one frame
        // give the same planes.
        if (filter == TrackableQueryFilter::All || data->DetectedFrame == m_Frame) {
            out.push_back(DetectedPlane(Trackable(data)));
        }
    }
}

void SimulatedService::GetTrackables(std::vector<AugmentedImage>& out, TrackableQueryFilter filter) {
    Update();
    out.clear();
    for (std::size_t i : m_ImageOrder) {
        const auto& data = m_Images[i];
        if (filter == TrackableQueryFilter::All || data->DetectedFrame == m_Frame) {
            out.push_back(AugmentedImage(Trackable(data)));
        }
    }
}

bool SimulatedService::Raycast(float x, float y, TrackableHitFlags filter, TrackableHit& hit) {
    // m_Hits is a reused buffer. The hits come nearest first, so the front one is the answer; on a
    // miss the caller's hit is left untouched.
    RaycastAll(x, y, filter, m_Hits);
    if (m_Hits.empty()) {
        return false;
    }
    hit = m_Hits.front();
    return true;
}

void SimulatedService::RaycastAll(float x, float y, TrackableHitFlags filter, std::vector<TrackableHit>& out) {
    Update();
    out.clear();
    if (!m_Running || m_Status != SessionStatus::Tracking) {
        return;
    }
    // The camera path runs on environment time, but the planes and points below on session time.
    // With the environment set at 10 s and the session started at 14 s, at 20 s these are 10 and
    // 6.
    const Ar::CameraState camera = m_World.CameraAt(EnvironmentTime());
    const Ar::Ray ray =
        Ar::ScreenPointToRay(camera, {x, y}, {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())});
    // 31 is the sum of the five hit flags (1, 2, 4, 8 and 16), so other bits are dropped.
    m_World.Raycast(ray, SessionTime(), static_cast<unsigned>(filter) & 31u, m_WorldHits);
    for (const Ar::WorldHit& h : m_WorldHits) {
        std::shared_ptr<TrackableData> data;
        if (h.IsPlane) {
            data = m_Planes[static_cast<std::size_t>(h.Index)];
            if (!data || data->State != TrackingState::Tracking) {
                continue; // not found by this session's plane finding
            }
        } else {
            auto& point = m_Points[static_cast<std::size_t>(h.Index)];
            // A point gets its record on its first hit, and later hits on it return the same
            // trackable.
            if (!point) {
                point = std::make_shared<TrackableData>();
                point->Kind = TrackableKind::FeaturePoint;
                point->State = TrackingState::Tracking;
                point->HasNormal = m_World.Env().FeaturePoints[static_cast<std::size_t>(h.Index)].Normal.has_value();
                point->DetectedFrame = m_Frame;
            }
            // The record takes the pose of the latest hit, while each hit entry below also carries
            // its own.
            point->Pose = h.Pose;
            data = point;
        }
        out.push_back({h.Pose, h.Distance, static_cast<TrackableHitFlags>(h.Kind), Trackable(data)});
    }
}

Pose SimulatedService::CameraPose() {
    Update();
    // Needs no session: the camera follows environment time, which a session restart does not
    // reset.
    return m_World.CameraAt(EnvironmentTime()).Pose;
}

LightEstimate SimulatedService::GetLightEstimate() {
    Update();
    // m_Running is tested first because the configuration may still be null before the first
    // session. The empty result is an estimate marked NotValid.
    if (!m_Running || m_Config->LightEstimation != LightEstimationMode::AmbientIntensity || m_Status != SessionStatus::Tracking) {
        return {};
    }
    return {LightEstimateState::Valid, m_World.Env().LightIntensity.At(SessionTime())};
}

void SimulatedService::GetPointCloud(std::vector<glm::vec4>& out) {
    Update();
    out.clear();
    if (!m_Running || m_Status != SessionStatus::Tracking) {
        return;
    }
    const auto& points = m_World.Env().FeaturePoints;
    const double s = SessionTime();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (m_World.PointDetected(i, s)) {
            // The fourth component is the confidence: 1 for a point with a normal, 0.5 for one
            // without.
            out.emplace_back(points[i].Position, points[i].Normal ? 1.0f : 0.5f);
        }
    }
}

void SimulatedService::ForgetTrackables() {
    for (auto* list : {&m_Planes, &m_Images, &m_Points}) {
        for (auto& data : *list) {
            if (data) {
                // Handles given out earlier share these records and outlive the lists, so marking
                // them stopped is how their holders learn that the trackable is gone.
                data->State = TrackingState::Stopped;
            }
        }
        list->clear();
    }
    m_PlaneOrder.clear();
    m_ImageOrder.clear();
}

void SimulatedService::StartSession(std::shared_ptr<SessionConfig> config) {
    ForgetTrackables();
    // A null configuration becomes a fresh default one, so m_Config can be dereferenced whenever a
    // session runs.
    m_Config = config ? std::move(config) : std::make_shared<SessionConfig>();
    const Ar::Environment& env = m_World.Env();
    // The lists were just cleared, so every slot starts null, meaning not detected yet.
    m_Planes.resize(env.Planes.size());
    m_Images.resize(env.Images.size());
    m_Points.resize(env.FeaturePoints.size());
    // An index is added at most once per session, so the order lists never outgrow this.
    m_PlaneOrder.reserve(env.Planes.size());
    m_ImageOrder.reserve(env.Images.size());
    m_Running = true;
    m_SessionStart = Now();
    // Otherwise Update would return early if this frame had already been served, and the session
    // would have no status or trackables until the next one. m_Running is set before this because
    // Refresh does nothing without it.
    m_LastRefresh.reset();
    Update();
}

void SimulatedService::SetConfiguration(std::shared_ptr<SessionConfig> config) {
    m_Config = config ? std::move(config) : std::make_shared<SessionConfig>();
    // Takes effect at once, within the current frame.
    Update();
    // Update does nothing when the frame was already served, so the refresh is repeated
    // explicitly. The frame number does not advance here, so a plane that the new mode lets in at
    // once counts as New in the current frame.
    Refresh(Now());
}

void SimulatedService::StopSession() {
    ForgetTrackables();
    m_Running = false;
    // Set directly, so the status is right even if no further refresh happens in this frame.
    m_Status = SessionStatus::None;
}

} // namespace Platform::ArCore
