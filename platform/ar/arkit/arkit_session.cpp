/*
 * Keeps the process-wide pointer to the installed session and converts transforms between
 * framework and scene axes by reversing z.
 */
#include "platform/ar/arkit/arkit_session.h"

namespace Platform::ArKit {

namespace {
Session* g_current = nullptr;
const glm::mat4 k_Flip = glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, -1, 0), glm::vec4(0, 0, 0, 1));
} // namespace

Session* Session::Current() { return g_current; }
void Session::SetCurrent(Session* session) { g_current = session; }

glm::vec3 MatrixOps::GetPosition(const glm::mat4& m) { return glm::vec3(m[3].x, m[3].y, -m[3].z); }

glm::quat MatrixOps::GetRotation(const glm::mat4& m) {
    // Flipping on both sides keeps the result a proper rotation, which quat_cast needs; a flip on
    // one side would leave a mirror.
    const glm::mat4 scene = k_Flip * m * k_Flip;
    return glm::normalize(glm::quat_cast(glm::mat3(scene)));
}

glm::mat4 MatrixOps::FromScene(const glm::vec3& position, const glm::quat& rotation) {
    glm::mat4 scene = glm::mat4_cast(rotation);
    scene[3] = glm::vec4(position, 1.0f);
    return k_Flip * scene * k_Flip;
}

} // namespace Platform::ArKit
