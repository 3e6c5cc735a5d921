/*
 * Answers what a camera or ray meets in a fixed environment at times the caller passes. The
 * constructor caches a box for each plane's polygon, in the order of the planes, and Raycast uses
 * it to skip most polygon walks. A viewport or screen point becomes a ray through a CameraState,
 * and Raycast tests that ray first against planes, then against feature points, before sorting the
 * hits by distance. The camera is read on environment time, detection on session time.
 */
#include "platform/ar/sim_world.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform::Ar {

Ray ViewportPointToRay(const CameraState& camera, glm::vec2 viewport, float aspect) {
    const float tanHalf = std::tan(glm::radians(camera.FieldOfView) * 0.5f);
    // The point is placed on a plane one unit ahead of the camera. With a 60 degree field of view
    // tanHalf is about 0.577, so viewport (1, 0.5) at aspect 2 gives (1.155, 0, 1) before
    // rotation.
    const glm::vec3 local((viewport.x * 2.0f - 1.0f) * tanHalf * aspect, (viewport.y * 2.0f - 1.0f) * tanHalf, 1.0f);
    return {camera.Pose.Position, glm::normalize(camera.Pose.Rotation * local)};
}

Ray ScreenPointToRay(const CameraState& camera, glm::vec2 pixel, glm::vec2 screenSize) {
    if (screenSize.x <= 0.0f || screenSize.y <= 0.0f) {
        return {camera.Pose.Position, camera.Pose.Forward()};
    }
    return ViewportPointToRay(camera, pixel / screenSize, screenSize.x / screenSize.y);
}

bool PointInPolygon(const std::vector<glm::vec2>& polygon, glm::vec2 p) {
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one vertex and starts at the last, so the closing edge is tested too. For an
    // empty polygon n - 1 wraps, but the loop never runs.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec2 a = polygon[i];
        const glm::vec2 b = polygon[j];
        // An edge counts only if its ends lie on different sides of p.y, which also rules out
        // horizontal edges and so a zero divisor.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

SimWorld::SimWorld(std::shared_ptr<const Environment> environment) : m_Env(std::move(environment)) {
    m_PolygonBounds.reserve(m_Env->Planes.size());
    for (const PlaneDesc& plane : m_Env->Planes) {
        // The box starts inside out so that the first vertex sets all four sides.
        glm::vec4 b(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                    std::numeric_limits<float>::lowest());
        for (const glm::vec2& v : plane.Polygon) {
            b = glm::vec4(std::min(b.x, v.x), std::min(b.y, v.y), std::max(b.z, v.x), std::max(b.w, v.y));
        }
        m_PolygonBounds.push_back(b);
    }
}

CameraState SimWorld::CameraAt(double t) const {
    if (m_CameraOverride) {
        CameraState state = PathCameraAt(t);
        state.Pose = *m_CameraOverride;
        return state;
    }
    return PathCameraAt(t);
}

CameraState SimWorld::PathCameraAt(double t) const {
    const auto& keys = m_Env->Camera;
    if (keys.empty()) {
        return {};
    }
    if (t <= keys.front().Time) {
        return {{keys.front().Position, keys.front().Rotation}, keys.front().FieldOfView};
    }
    if (t >= keys.back().Time) {
        return {{keys.back().Position, keys.back().Rotation}, keys.back().FieldOfView};
    }
    // The early returns leave t strictly between the first and last keys, so next is neither begin
    // nor end. With keys at 0 and 4 seconds, t = 1 gives f = 0.25, and a field of view going from
    // 60 to 40 reads 55.
    auto next = std::upper_bound(keys.begin(), keys.end(), t, [](double v, const CameraKeyframe& k) { return v < k.Time; });
    const CameraKeyframe& b = *next;
    const CameraKeyframe& a = *std::prev(next);
    const float f = b.Time > a.Time ? static_cast<float>((t - a.Time) / (b.Time - a.Time)) : 1.0f;
    CameraState state;
    state.Pose.Position = glm::mix(a.Position, b.Position, f);
    state.Pose.Rotation = glm::normalize(glm::slerp(a.Rotation, b.Rotation, f));
    state.FieldOfView = a.FieldOfView + (b.FieldOfView - a.FieldOfView) * f;
    return state;
}

TrackState SimWorld::PlaneState(std::size_t plane, double sessionTime) const {
    // Detection is checked first because a tracking timeline may start out as tracking, even
    // before the plane appears.
    if (!PlaneDetected(plane, sessionTime)) {
        return TrackState::Stopped;
    }
    return m_Env->Planes[plane].Tracking.At(sessionTime);
}

void SimWorld::Raycast(const Ray& ray, double s, unsigned mask, std::vector<WorldHit>& out) const {
    out.clear();
    const unsigned planeMask = mask & (k_HitPlaneWithinPolygon | k_HitPlaneWithinBounds | k_HitPlaneWithinInfinity);
    if (planeMask != 0) {
        for (std::size_t i = 0; i < m_Env->Planes.size(); ++i) {
            const PlaneDesc& plane = m_Env->Planes[i];
            if (PlaneState(i, s) != TrackState::Tracking) {
                continue;
            }
            const Pose& pose = plane.PoseAt(s);
            const glm::vec3 normal = pose.Up();
            const float denom = glm::dot(normal, ray.Direction);
            if (std::abs(denom) < 1e-6f) {
                continue; // the ray runs along the plane
            }
            // The direction has unit length, so t is the distance itself. From 1.5 above a level
            // plane, looking straight down, denom is -1 and the dot product -1.5, giving t = 1.5.
            // Zero or less means the plane is not in front of the origin.
            const float t = glm::dot(pose.Position - ray.Origin, normal) / denom;
            if (t <= 0.0f) {
                continue;
            }
            const glm::vec3 point = ray.Origin + ray.Direction * t;
            const glm::vec3 local = pose.InverseTransformPoint(point);
            const glm::vec2 flat(local.x, local.z);
            HitKind kind;
            const glm::vec4& box = m_PolygonBounds[i];
            const bool inBox = flat.x >= box.x && flat.y >= box.y && flat.x <= box.z && flat.y <= box.w;
            // Kinds are tried from narrowest to widest, and one not asked for falls through to the
            // next. The box guards only the polygon test, since Extent may be given separately and
            // differ from the polygon's bounds.
            if ((planeMask & k_HitPlaneWithinPolygon) && inBox && PointInPolygon(plane.Polygon, flat)) {
                kind = k_HitPlaneWithinPolygon;
            } else if ((planeMask & k_HitPlaneWithinBounds) && std::abs(flat.x) <= plane.Extent.x * 0.5f &&
                       std::abs(flat.y) <= plane.Extent.y * 0.5f) {
                kind = k_HitPlaneWithinBounds;
            } else if (planeMask & k_HitPlaneWithinInfinity) {
                kind = k_HitPlaneWithinInfinity;
            } else {
                continue;
            }
            out.push_back({t, {point, pose.Rotation}, kind, true, static_cast<int>(i)});
        }
    }
    if (mask & (k_HitFeaturePoint | k_HitFeaturePointWithNormal)) {
        const float radius = m_Env->FeaturePointHitRadius;
        for (std::size_t i = 0; i < m_Env->FeaturePoints.size(); ++i) {
            const FeaturePointDesc& fp = m_Env->FeaturePoints[i];
            if (!PointDetected(i, s)) {
                continue;
            }
            const glm::vec3 v = fp.Position - ray.Origin;
            const float along = glm::dot(v, ray.Direction);
            // Removing the part of v along the ray leaves the perpendicular miss. A point at
            // (0.03, 0, 2) seen from the origin along +z has along = 2 and a miss of 0.03, a hit
            // at the default radius of 0.05.
            if (along <= 0.0f || glm::length(v - ray.Direction * along) > radius) {
                continue;
            }
            Pose pose{fp.Position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
            HitKind kind;
            // A point without a normal is dropped when only the with-normal kind is asked for. One
            // with a normal still counts as a plain point, with no rotation, when only that kind
            // is asked for.
            if (fp.Normal && (mask & k_HitFeaturePointWithNormal)) {
                kind = k_HitFeaturePointWithNormal;
                pose.Rotation = RotationFromUp(*fp.Normal);
            } else if (mask & k_HitFeaturePoint) {
                kind = k_HitFeaturePoint;
            } else {
                continue;
            }
            out.push_back({glm::length(v), pose, kind, false, static_cast<int>(i)});
        }
    }
    // Being stable, the sort keeps planes ahead of points at equal distance, and each group in the
    // environment's order.
    std::stable_sort(out.begin(), out.end(), [](const WorldHit& a, const WorldHit& b) { return a.Distance < b.Distance; });
}

} // namespace Platform::Ar
