/*
 * Converts between Euler angles and quaternions, using the same axis order in both directions so
 * that extracted angles rebuild the same rotation.
 */
#include "platform/math/euler.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>

#include <cmath>

namespace Platform {

glm::quat EulerDegrees(const glm::vec3& d) {
    const glm::quat y = glm::angleAxis(glm::radians(d.y), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat x = glm::angleAxis(glm::radians(d.x), glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat z = glm::angleAxis(glm::radians(d.z), glm::vec3(0.0f, 0.0f, 1.0f));
    return y * x * z;
}

glm::vec3 ToEulerDegrees(const glm::quat& rotation) {
    float y = 0.0f, x = 0.0f, z = 0.0f;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(rotation)), y, x, z);
    auto wrap = [](float radians) {
        float deg = std::fmod(glm::degrees(radians), 360.0f);
        if (deg < 0.0f) deg += 360.0f;
        // Rounding can turn 0 into -0.0001, which becomes 359.9999 above; it is reported as 0 and
        // not as almost a full turn.
        if (deg >= 359.9995f) deg = 0.0f;
        return deg;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

} // namespace Platform
