#pragma once

// Poses and the rotation helpers shared by the simulated AR services. Scene coordinates: y up,
// +z forward, a positive turn about y takes +z towards +x; angles in degrees at the interfaces.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace Platform::Ar {

struct Pose {
    glm::vec3 Position{0.0f};
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};

    glm::vec3 Up() const { return Rotation * glm::vec3(0.0f, 1.0f, 0.0f); }
    glm::vec3 Forward() const { return Rotation * glm::vec3(0.0f, 0.0f, 1.0f); }
    glm::vec3 Right() const { return Rotation * glm::vec3(1.0f, 0.0f, 0.0f); }

    // This pose followed by `local` expressed in this pose's frame.
    Pose operator*(const Pose& local) const {
        return {Position + Rotation * local.Position, glm::normalize(Rotation * local.Rotation)};
    }
    Pose Inverse() const {
        const glm::quat inv = glm::inverse(Rotation);
        return {inv * -Position, inv};
    }
    glm::vec3 TransformPoint(const glm::vec3& p) const { return Position + Rotation * p; }
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const { return glm::inverse(Rotation) * (p - Position); }
};

// The rotation whose +z axis points along `forward` with +y as close to `up` as possible. When
// forward and up are parallel another up is chosen, so the result is always a valid rotation.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));

// The rotation that takes +y to `normal` by the shortest turn.
glm::quat RotationFromUp(const glm::vec3& normal);

} // namespace Platform::Ar
