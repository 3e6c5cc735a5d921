/*
 * Builds unit quaternions from directions, either from a forward and an up vector or from a
 * surface normal alone. Both functions catch the directions whose cross product vanishes before
 * normalising it.
 */
#include "platform/ar/pose.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>

namespace Platform::Ar {

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-9f) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    const glm::vec3 f = forward / len;
    glm::vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Looking straight along `up`: any horizontal right axis will do; take one that is stable.
        r = glm::cross(std::abs(f.z) < 0.9f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(1.0f, 0.0f, 0.0f), f);
    }
    r = glm::normalize(r);
    const glm::vec3 u = glm::cross(f, r);
    // These are the images of +x, +y and +z in turn; the order of the crosses above keeps the
    // basis right-handed, as quat_cast needs.
    glm::mat3 basis(r, u, f);
    return glm::normalize(glm::quat_cast(basis));
}

glm::quat RotationFromUp(const glm::vec3& normal) {
    const glm::vec3 n = glm::normalize(normal);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const float d = glm::dot(up, n);
    if (d > 0.999999f) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    // Opposite vectors leave the cross product without a direction, so a half turn about x is
    // used.
    if (d < -0.999999f) {
        return glm::angleAxis(glm::pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    }
    return glm::normalize(glm::angleAxis(std::acos(d), glm::normalize(glm::cross(up, n))));
}

} // namespace Platform::Ar
