#pragma once

// Position, rotation and scale of a SceneObject, local (relative to the parent) and world.
// Conventions: y is up, +z is forward, +x is right; a positive rotation about y turns +z towards
// +x; Euler angles are in degrees and applied z, then x, then y (rotation = Y * X * Z); rotations
// are unit quaternions. World values are computed from the parent chain on every call, so they
// are always current. Main thread only.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Platform {

class SceneObject;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(SceneObject& owner) : m_Object(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& GameObject() const { return *m_Object; }
    // The parent's transform, or null for a root object.
    Transform* Parent() const;
    // Same as GameObject().SetParent(parent ? &parent->GameObject() : nullptr, keepWorld).
    bool SetParent(Transform* parent, bool keepWorld = true);

    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& world);
    const glm::vec3& LocalPosition() const { return m_LocalPosition; }
    void SetLocalPosition(const glm::vec3& local) { m_LocalPosition = local; }

    glm::quat Rotation() const;
    void SetRotation(const glm::quat& world);
    const glm::quat& LocalRotation() const { return m_LocalRotation; }
    void SetLocalRotation(const glm::quat& local);

    glm::vec3 EulerAngles() const { return ToEuler(Rotation()); }
    void SetEulerAngles(const glm::vec3& degrees) { SetRotation(Euler(degrees)); }
    glm::vec3 LocalEulerAngles() const { return ToEuler(m_LocalRotation); }
    void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(Euler(degrees)); }

    const glm::vec3& LocalScale() const { return m_LocalScale; }
    void SetLocalScale(const glm::vec3& scale) { m_LocalScale = scale; }
    // World scale as the product of the scales up the chain (exact without skew).
    glm::vec3 LossyScale() const;

    // Rotation by Euler angles (degrees) about the own axes (Self) or the world axes.
    void Rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    void Rotate(const glm::vec3& axis, float angleDegrees, Space space = Space::Self);
    // Turns the object about a world axis through a world point, moving and rotating it.
    void RotateAround(const glm::vec3& point, const glm::vec3& axis, float angleDegrees);
    void Translate(const glm::vec3& offset, Space space = Space::Self);
    // Turns the object so that Forward points at `worldPoint` and Up is as close to `worldUp` as
    // possible. Looking at the own position changes nothing; looking along `worldUp` keeps the
    // current up direction's projection instead.
    void LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0.0f, 1.0f, 0.0f});

    glm::vec3 Forward() const; // world +z of the object
    glm::vec3 Up() const;      // world +y
    glm::vec3 Right() const;   // world +x

    glm::mat4 LocalMatrix() const;
    glm::mat4 LocalToWorldMatrix() const;
    glm::mat4 WorldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const; // rotation only
    glm::vec3 InverseTransformDirection(const glm::vec3& world) const;

    static glm::quat Euler(const glm::vec3& degrees);
    static glm::vec3 ToEuler(const glm::quat& rotation); // each angle in [0, 360)

private:
    SceneObject* m_Object;
    glm::vec3 m_LocalPosition{0.0f};
    glm::quat m_LocalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_LocalScale{1.0f};
};

} // namespace Platform
