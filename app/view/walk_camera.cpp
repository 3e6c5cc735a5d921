/*
 * Turns the set of held keys and an elapsed time into a new position and Euler rotation. Start has
 * to come first: until then Update leaves the pose alone and returns false.
 */
#include "app/view/walk_camera.h"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace OrvantoApp {

void WalkCamera::Start(glm::vec3 position, glm::vec3 rotation) {
    m_Walking = true;
    m_Position = position;
    // Tilt kept within a quarter turn up or down, as a phone is held.
    float pitch = std::fmod(rotation.x + 180.0f, 360.0f);
    if (pitch < 0.0f) pitch += 360.0f;
    // Brings any pitch into -180 to 180 before clamping: 350 becomes 170 after the wrap above, and
    // so a tilt of -10.
    m_Rotation = {std::clamp(pitch - 180.0f, -89.0f, 89.0f), rotation.y, rotation.z};
}

bool WalkCamera::Update(const std::set<std::string>& held, float seconds) {
    if (!m_Walking) return false;
    // Opposite keys held together cancel to 0, which then counts as no movement.
    auto on = [&](const char* key) { return held.contains(key) ? 1.0f : 0.0f; };
    const float forward = on("W") - on("S"), side = on("D") - on("A"), up = on("PageUp") - on("PageDown");
    const float yaw = on("Right") - on("Left"), pitch = on("Down") - on("Up");
    if (forward == 0.0f && side == 0.0f && up == 0.0f && yaw == 0.0f && pitch == 0.0f) return false;
    // The added turn keeps a left turn past zero positive: 2 - 6 + 360 gives 356.
    m_Rotation.y = std::fmod(m_Rotation.y + yaw * TurnSpeed * seconds + 360.0f, 360.0f);
    m_Rotation.x = std::clamp(m_Rotation.x + pitch * TurnSpeed * seconds, -89.0f, 89.0f);
    // Walking stays level: forward is the heading on the floor.
    const float heading = glm::radians(m_Rotation.y);
    // Heading 0 walks along +Z and heading 90 along +X; tilt plays no part.
    const glm::vec3 ahead(std::sin(heading), 0.0f, std::cos(heading));
    const glm::vec3 right(std::cos(heading), 0.0f, -std::sin(heading));
    m_Position += (ahead * forward + right * side + glm::vec3(0.0f, up, 0.0f)) * (Speed * seconds);
    return true;
}

} // namespace OrvantoApp
