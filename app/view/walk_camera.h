#pragma once

// The phone walked through the room by hand: W/S forward and back, A/D sideways, PageUp/PageDown
// up and down, the arrows turn and tilt. Gives the pose as Euler degrees, as camera steps take it.

#include <glm/vec3.hpp>

#include <optional>
#include <set>
#include <string>

namespace OrvantoApp {

class WalkCamera {
public:
    // Starts walking from `position` looking along `rotation` (Euler degrees).
    void Start(glm::vec3 position, glm::vec3 rotation);
    void Stop() { m_Walking = false; }
    bool Walking() const { return m_Walking; }
    // Moves by what the held keys ask over `seconds`; true when the pose changed.
    bool Update(const std::set<std::string>& held, float seconds);
    glm::vec3 Position() const { return m_Position; }
    glm::vec3 Rotation() const { return m_Rotation; }

    float Speed = 0.8f;      // metres a second
    float TurnSpeed = 60.0f; // degrees a second

private:
    bool m_Walking = false;
    glm::vec3 m_Position{0.0f};
    glm::vec3 m_Rotation{0.0f}; // pitch, yaw, roll
};

} // namespace OrvantoApp
