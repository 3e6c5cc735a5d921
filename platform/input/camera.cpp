/*
 * Converts between world, viewport and screen points for a perspective eye, working from the
 * current transform, field of view and screen size on each call instead of a stored matrix. The
 * screen variants only change units and hand over to the viewport ones. LocalDirection holds the
 * projection outward and WorldToViewportPoint its inverse, so the two must change together.
 */
#include "platform/input/camera.h"

#include "platform/app/screen.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace Platform {

Camera* Camera::Main() { return Main(Runtime::Instance().ActiveScene()); }

Camera* Camera::Main(const Scene& scene) {
    for (SceneObject* object : scene.FindGameObjectsWithTag(k_MainCameraTag))
        for (Camera* camera : object->GetComponents<Camera>())
            if (camera->IsActiveAndEnabled()) return camera;
    return nullptr;
}

// The limits keep the tangent of the half angle positive and finite; at 0 degrees
// WorldToViewportPoint would divide by zero.
void Camera::SetFieldOfView(float degrees) { m_FieldOfView = std::clamp(degrees, 1.0f, 179.0f); }

int Camera::PixelWidth() const { return Screen::Width(); }
int Camera::PixelHeight() const { return Screen::Height(); }

float Camera::Aspect() const { return static_cast<float>(PixelWidth()) / static_cast<float>(std::max(PixelHeight(), 1)); }

// The result is not normalised, so that callers can scale it by a depth. With 60 degrees and
// aspect 2, the viewport point (1, 0.5) becomes ndc (1, 0) and direction (1.155, 0, 1).
glm::vec3 Camera::LocalDirection(const glm::vec2& viewportPoint) const {
    const float tanHalf = std::tan(glm::radians(m_FieldOfView) * 0.5f);
    const glm::vec2 ndc = viewportPoint * 2.0f - 1.0f;
    return {ndc.x * tanHalf * Aspect(), ndc.y * tanHalf, 1.0f};
}

Ray Camera::ViewportPointToRay(const glm::vec2& viewportPoint) const {
    const Transform& transform = GetTransform();
    const glm::vec3 direction = transform.Rotation() * LocalDirection(viewportPoint);
    // Because the local direction has z = 1, this multiplication lands on the near plane itself,
    // even for a slanted ray.
    return Ray(transform.Position() + direction * m_NearClipPlane, direction);
}

Ray Camera::ScreenPointToRay(const glm::vec2& screenPoint) const {
    return ViewportPointToRay(ScreenToViewportPoint(screenPoint));
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
    const Transform& transform = GetTransform();
    // The conjugate undoes a unit rotation; the object's scale is deliberately left out here, as
    // it is in the outward direction.
    const glm::vec3 local = glm::conjugate(transform.Rotation()) * (world - transform.Position());
    // A point in the eye's plane has no projection; a tiny depth keeps the figures finite.
    const float depth = std::abs(local.z) < 1e-6f ? std::copysign(1e-6f, local.z) : local.z;
    const float tanHalf = std::tan(glm::radians(m_FieldOfView) * 0.5f);
    const glm::vec2 ndc(local.x / (depth * tanHalf * Aspect()), local.y / (depth * tanHalf));
    // The true z is returned, not the substituted depth, so callers can tell a point behind the
    // eye by its sign; x and y come out mirrored for such a point.
    return {(ndc + 1.0f) * 0.5f, local.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec3 viewport = WorldToViewportPoint(world);
    return {ViewportToScreenPoint(glm::vec2(viewport)), viewport.z};
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewportPoint) const {
    const Transform& transform = GetTransform();
    return transform.Position() + transform.Rotation() * (LocalDirection(glm::vec2(viewportPoint)) * viewportPoint.z);
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screenPoint) const {
    return ViewportToWorldPoint({ScreenToViewportPoint(glm::vec2(screenPoint)), screenPoint.z});
}

glm::vec2 Camera::ScreenToViewportPoint(const glm::vec2& screenPoint) const {
    return screenPoint / glm::vec2(static_cast<float>(PixelWidth()), static_cast<float>(std::max(PixelHeight(), 1)));
}

glm::vec2 Camera::ViewportToScreenPoint(const glm::vec2& viewportPoint) const {
    return viewportPoint * glm::vec2(static_cast<float>(PixelWidth()), static_cast<float>(PixelHeight()));
}

void Camera::Register(ComponentRegistry& registry) {
    registry.Register<Camera>("Camera")
        .CustomField({"FieldOfView",
                      [](Component& c, const nlohmann::json& v, LoadContext& context) {
                          // Loading goes through the setter to get the same clamp as code does;
                          // when the value cannot be read, the old angle stays and the error is
                          // passed on.
                          float degrees = 0.0f;
                          std::string error = FieldCodec<float>::Read(v, degrees, context);
                          if (error.empty()) static_cast<Camera&>(c).SetFieldOfView(degrees);
                          return error;
                      },
                      [](const Component& from, Component& to, const CloneContext&) {
                          static_cast<Camera&>(to).m_FieldOfView = static_cast<const Camera&>(from).m_FieldOfView;
                      }})
        .Field("NearClipPlane", &Camera::m_NearClipPlane)
        .Field("FarClipPlane", &Camera::m_FarClipPlane);
}

} // namespace Platform
