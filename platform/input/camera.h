#pragma once

// A perspective camera: its eye is the object's world position, it looks along the object's
// forward axis (+z) with the object's up (+y) as screen up, and it sees the whole screen
// (Platform::Screen) with a vertical field of view. Scale is ignored, as with the engines'
// cameras. Screen points are pixels from the bottom-left corner, y upward; viewport points run
// from (0, 0) at the bottom left to (1, 1) at the top right. Main thread only.

#include "platform/input/ray.h"
#include "platform/scene/component.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace Platform {

class ComponentRegistry;
class Scene;

class Camera : public Component {
public:
    static constexpr const char* k_MainCameraTag = "MainCamera";

    // The first camera enabled in an active hierarchy whose object is tagged "MainCamera", in the
    // active scene of the current runtime (or in `scene`); null when there is none.
    static Camera* Main();
    static Camera* Main(const Scene& scene);

    float FieldOfView() const { return m_FieldOfView; }
    // Degrees, clamped to 1 .. 179.
    void SetFieldOfView(float degrees);
    float NearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float distance) { m_NearClipPlane = distance; }
    float FarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float distance) { m_FarClipPlane = distance; }

    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;

    // The ray from the eye through the point, starting on the near plane (z of a 3D screen point
    // is ignored).
    Ray ScreenPointToRay(const glm::vec2& screenPoint) const;
    Ray ScreenPointToRay(const glm::vec3& screenPoint) const { return ScreenPointToRay(glm::vec2(screenPoint)); }
    Ray ViewportPointToRay(const glm::vec2& viewportPoint) const;
    Ray ViewportPointToRay(const glm::vec3& viewportPoint) const { return ViewportPointToRay(glm::vec2(viewportPoint)); }

    // x, y in pixels (or viewport units); z is the distance in front of the camera along its
    // forward axis (negative behind it).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    // The world point at depth z in front of the camera under screen point (x, y).
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screenPoint) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewportPoint) const;
    glm::vec2 ScreenToViewportPoint(const glm::vec2& screenPoint) const;
    glm::vec2 ViewportToScreenPoint(const glm::vec2& viewportPoint) const;

    // Fields "FieldOfView", "NearClipPlane", "FarClipPlane".
    static void Register(ComponentRegistry& registry);

private:
    // Direction in camera space through a viewport point, with z = 1.
    glm::vec3 LocalDirection(const glm::vec2& viewportPoint) const;

    float m_FieldOfView = 60.0f;
    float m_NearClipPlane = 0.3f;
    float m_FarClipPlane = 1000.0f;
};

} // namespace Platform
