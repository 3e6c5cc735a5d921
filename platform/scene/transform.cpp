/*
 * Stores only local position, rotation and scale, and derives each world value by walking the
 * parent chain on the call, so there is no cache to invalidate. World setters work the other way:
 * they convert the world value into the parent's space and store the local result. The turning
 * methods all end in SetLocalRotation, which keeps the stored quaternion at unit length. Parent
 * links belong to the scene object, and this code asks it for them.
 */
#include "platform/scene/transform.h"

#include "platform/math/euler.h"
#include "platform/scene/scene_object.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>

namespace Platform {

Transform* Transform::Parent() const {
    SceneObject* p = m_Object->Parent();
    return p ? &p->GetTransform() : nullptr;
}

bool Transform::SetParent(Transform* parent, bool keepWorld) {
    return m_Object->SetParent(parent ? &parent->GameObject() : nullptr, keepWorld);
}

// Translation * rotation * scale: a point is scaled first, then turned, then moved.
glm::mat4 Transform::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), m_LocalPosition);
    m *= glm::mat4_cast(m_LocalRotation);
    return glm::scale(m, m_LocalScale);
}

glm::mat4 Transform::LocalToWorldMatrix() const {
    glm::mat4 m = LocalMatrix();
    // Each ancestor multiplies from the left, so the root's matrix ends up outermost and is
    // applied last.
    for (Transform* p = Parent(); p; p = p->Parent()) m = p->LocalMatrix() * m;
    return m;
}

glm::mat4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

glm::vec3 Transform::Position() const {
    Transform* p = Parent();
    // The own rotation and scale don't move the own origin, so only the parent's matrix counts:
    // local (1, 0, 0) under an unrotated root at (10, 0, 0) with scale 2 gives (12, 0, 0).
    return p ? glm::vec3(p->LocalToWorldMatrix() * glm::vec4(m_LocalPosition, 1.0f)) : m_LocalPosition;
}

void Transform::SetPosition(const glm::vec3& world) {
    Transform* p = Parent();
    m_LocalPosition = p ? glm::vec3(p->WorldToLocalMatrix() * glm::vec4(world, 1.0f)) : world;
}

glm::quat Transform::Rotation() const {
    glm::quat q = m_LocalRotation;
    for (Transform* p = Parent(); p; p = p->Parent()) q = p->m_LocalRotation * q;
    return q;
}

void Transform::SetRotation(const glm::quat& world) {
    Transform* p = Parent();
    // Removes the parent's world turn from the left: 120 degrees about y in the world under a
    // parent at 90 is stored as 30.
    SetLocalRotation(p ? glm::inverse(p->Rotation()) * world : world);
}

void Transform::SetLocalRotation(const glm::quat& local) {
    float len = glm::length(local);
    // Normalizing here stops rounding errors from building up over repeated turns; a zero
    // quaternion has no direction and becomes the identity.
    m_LocalRotation = len > 0.0f ? local / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

glm::vec3 Transform::LossyScale() const {
    glm::vec3 s = m_LocalScale;
    for (Transform* p = Parent(); p; p = p->Parent()) s *= p->m_LocalScale;
    return s;
}

void Transform::Rotate(const glm::vec3& eulerDegrees, Space space) {
    glm::quat q = Euler(eulerDegrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(m_LocalRotation * q);
    else
        SetRotation(q * Rotation());
}

void Transform::Rotate(const glm::vec3& axis, float angleDegrees, Space space) {
    // A zero axis cannot be normalized and would put NaN into the rotation.
    if (glm::length(axis) == 0.0f) return;
    glm::quat q = glm::angleAxis(glm::radians(angleDegrees), glm::normalize(axis));
    if (space == Space::Self)
        SetLocalRotation(m_LocalRotation * q);
    else
        SetRotation(q * Rotation());
}

void Transform::RotateAround(const glm::vec3& point, const glm::vec3& axis, float angleDegrees) {
    if (glm::length(axis) == 0.0f) return;
    glm::quat q = glm::angleAxis(glm::radians(angleDegrees), glm::normalize(axis));
    // Swings the offset from the point: (0, 0, 1) turned 90 degrees about y around the origin
    // lands on (1, 0, 0).
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

void Transform::Translate(const glm::vec3& offset, Space space) {
    // A Self offset is turned but not scaled, so its length is in world units.
    SetPosition(Position() + (space == Space::Self ? Rotation() * offset : offset));
}

void Transform::LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
    glm::vec3 to = worldPoint - Position();
    if (glm::length(to) < 1e-6f) return;
    glm::vec3 forward = glm::normalize(to);
    glm::vec3 right = glm::cross(worldUp, forward);
    if (glm::length(right) < 1e-6f) {
        // Looking along the up vector: keep the current up as the reference instead.
        right = glm::cross(Up(), forward);
        // An upright object looking straight up gets here: right becomes (-1, 0, 0) and up (0, 0,
        // 1).
        if (glm::length(right) < 1e-6f) right = glm::cross(glm::vec3(0.0f, 0.0f, 1.0f), forward);
        if (glm::length(right) < 1e-6f) right = glm::vec3(1.0f, 0.0f, 0.0f);
    }
    right = glm::normalize(right);
    // Both inputs are perpendicular unit vectors, so up needs no normalizing and the three columns
    // form a pure rotation.
    glm::vec3 up = glm::cross(forward, right);
    SetRotation(glm::quat_cast(glm::mat3(right, up, forward)));
}

glm::vec3 Transform::Forward() const { return Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }

glm::vec3 Transform::Up() const { return Rotation() * glm::vec3(0.0f, 1.0f, 0.0f); }

glm::vec3 Transform::Right() const { return Rotation() * glm::vec3(1.0f, 0.0f, 0.0f); }

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(LocalToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(WorldToLocalMatrix() * glm::vec4(world, 1.0f));
}

glm::vec3 Transform::TransformDirection(const glm::vec3& local) const { return Rotation() * local; }

glm::vec3 Transform::InverseTransformDirection(const glm::vec3& world) const { return glm::inverse(Rotation()) * world; }

glm::quat Transform::Euler(const glm::vec3& degrees) { return EulerDegrees(degrees); }

glm::vec3 Transform::ToEuler(const glm::quat& rotation) { return ToEulerDegrees(rotation); }

} // namespace Platform
