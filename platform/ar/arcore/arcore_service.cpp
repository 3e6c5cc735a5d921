/*
 * The static calls forward to the backend behind one shared pointer and give a neutral result when
 * it is null, so callers need no check of their own. The trackable handles at the end read their
 * own data instead and do not go through the backend.
 */
#include "platform/ar/arcore/arcore_service.h"

namespace Platform::ArCore {

namespace {
// Not owned: whoever installs a backend must clear or replace this before destroying it, since the
// calls below dereference it.
Service* g_current = nullptr;
}

Service* Service::Current() { return g_current; }
void Service::SetCurrent(Service* service) { g_current = service; }

SessionStatus Session::Status() { return g_current ? g_current->Status() : SessionStatus::None; }

void Session::GetTrackables(std::vector<DetectedPlane>& out, TrackableQueryFilter filter) {
    if (g_current) {
        g_current->GetTrackables(out, filter);
    } else {
        // Callers may reuse the list, so it must not keep results from an earlier query.
        out.clear();
    }
}

void Session::GetTrackables(std::vector<AugmentedImage>& out, TrackableQueryFilter filter) {
    if (g_current) {
        g_current->GetTrackables(out, filter);
    } else {
        out.clear();
    }
}

bool Frame::Raycast(float x, float y, TrackableHitFlags filter, TrackableHit& hit) {
    // Without a backend this is false and hit is left untouched.
    return g_current && g_current->Raycast(x, y, filter, hit);
}

void Frame::RaycastAll(float x, float y, TrackableHitFlags filter, std::vector<TrackableHit>& out) {
    if (g_current) {
        g_current->RaycastAll(x, y, filter, out);
    } else {
        out.clear();
    }
}

Pose Frame::CameraPose() { return g_current ? g_current->CameraPose() : Pose{}; }
LightEstimate Frame::LightEstimate() { return g_current ? g_current->GetLightEstimate() : ArCore::LightEstimate{}; }

void Frame::GetPointCloud(std::vector<glm::vec4>& out) {
    if (g_current) {
        g_current->GetPointCloud(out);
    } else {
        out.clear();
    }
}

void DetectedPlane::GetBoundaryPolygon(std::vector<glm::vec3>& out) const {
    out.clear();
    if (!m_Data) {
        return;
    }
    for (const glm::vec2& v : m_Data->Polygon) {
        // The polygon is flat in the plane's own frame, its second coordinate being z: (1, 2)
        // becomes (1, 0, 2) before the pose is applied.
        out.push_back(m_Data->Pose.TransformPoint({v.x, 0.0f, v.y}));
    }
}

const std::string& AugmentedImage::Name() const {
    // The result is a reference, so an empty handle needs a string that outlives the call.
    static const std::string empty;
    return m_Data ? m_Data->Name : empty;
}

} // namespace Platform::ArCore
