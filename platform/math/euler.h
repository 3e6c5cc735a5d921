#pragma once

// Euler angles as every file of the project writes them: degrees, applied about z, then x, then
// y (rotation = Y * X * Z), the common engines' order. y is up; a positive angle about y turns +z
// towards +x.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace Platform {

glm::quat EulerDegrees(const glm::vec3& degrees);

// The angles of `rotation`, each in [0, 360).
glm::vec3 ToEulerDegrees(const glm::quat& rotation);

} // namespace Platform
