#pragma once

// The geometry both simulated AR services share: the camera on its path, rays through screen
// and viewport points, and the hit test of a ray against the planes and feature points of an
// environment, nearest first. Pure: no scene, no clock; callers pass the times. Any thread for
// const use.

#include "platform/ar/environment.h"

#include <glm/vec2.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace Platform::Ar {

struct CameraState {
    Ar::Pose Pose;
    float FieldOfView = 60.0f; // vertical, degrees
};

struct Ray {
    glm::vec3 Origin{0.0f};
    glm::vec3 Direction{0.0f, 0.0f, 1.0f}; // unit length
};

// Viewport points run 0 to 1 across the view, from the bottom-left corner, y up.
Ray ViewportPointToRay(const CameraState& camera, glm::vec2 viewport, float aspect);
// Screen points are pixels from the bottom-left corner, y up. A degenerate screen gives the
// camera's forward ray.
Ray ScreenPointToRay(const CameraState& camera, glm::vec2 pixel, glm::vec2 screenSize);

// Crossing-number test; points on an edge may fall either side.
bool PointInPolygon(const std::vector<glm::vec2>& polygon, glm::vec2 p);

// What a hit met. The numbers are those of the ARCore-like filter flags, so a mask of either
// service's flags maps directly.
enum HitKind : unsigned {
    k_HitPlaneWithinPolygon = 1,
    k_HitPlaneWithinBounds = 2,
    k_HitPlaneWithinInfinity = 4,
    k_HitFeaturePoint = 8,
    k_HitFeaturePointWithNormal = 16,
};

struct WorldHit {
    float Distance = 0.0f; // from the ray's origin
    Ar::Pose Pose;         // up axis along the surface normal
    HitKind Kind = k_HitPlaneWithinInfinity;
    bool IsPlane = true;
    int Index = -1; // into Environment::Planes or Environment::FeaturePoints
};

class SimWorld {
public:
    explicit SimWorld(std::shared_ptr<const Environment> environment);

    const Environment& Env() const { return *m_Env; }
    const std::shared_ptr<const Environment>& EnvPtr() const { return m_Env; }

    CameraState CameraAt(double environmentTime) const;
    // A camera moved by hand (an interactive host walking the phone through the room) instead of
    // the path; the field of view stays the path's. Nothing: the path again.
    void OverrideCamera(std::optional<Ar::Pose> pose) { m_CameraOverride = pose; }
    const std::optional<Ar::Pose>& CameraOverride() const { return m_CameraOverride; }

    bool PlaneDetected(std::size_t plane, double sessionTime) const { return sessionTime >= m_Env->Planes[plane].AppearTime; }
    // Planes not yet detected report stopped.
    TrackState PlaneState(std::size_t plane, double sessionTime) const;
    bool PointDetected(std::size_t point, double sessionTime) const {
        return sessionTime >= m_Env->FeaturePoints[point].AppearTime;
    }

    // Hits of `ray` with what the session knows at `sessionTime`, filtered by `mask` (HitKind
    // bits), nearest first. Only tracked planes are hit, from either side; a plane gives at most
    // one hit, of the narrowest kind asked for that contains the point (polygon, then bounds, then
    // infinity); a feature point within the hit radius of the ray gives one hit, "with normal"
    // when it has a normal and that was asked for. `out` is cleared and refilled in place.
    void Raycast(const Ray& ray, double sessionTime, unsigned mask, std::vector<WorldHit>& out) const;

private:
    std::shared_ptr<const Environment> m_Env;
    // Per plane, the bounding box of its polygon (x/z in its frame): most rays that meet a
    // plane's surface are rejected by it without walking the polygon.
    std::vector<glm::vec4> m_PolygonBounds; // min x, min z, max x, max z
    CameraState PathCameraAt(double environmentTime) const;
    std::optional<Ar::Pose> m_CameraOverride;
};

} // namespace Platform::Ar
