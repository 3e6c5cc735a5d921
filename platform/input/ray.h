#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace Platform {

// A half line in world space. The direction is kept at unit length so that distances along the
// ray are scene units.
class Ray {
public:
    Ray() = default;
    Ray(const glm::vec3& origin, const glm::vec3& direction) : m_Origin(origin), m_Direction(Normalized(direction)) {}

    const glm::vec3& Origin() const { return m_Origin; }
    const glm::vec3& Direction() const { return m_Direction; }
    glm::vec3 GetPoint(float distance) const { return m_Origin + m_Direction * distance; }

private:
    static glm::vec3 Normalized(const glm::vec3& v) {
        const float length = glm::length(v);
        // A zero direction would poison every later test with NaNs; it points nowhere instead.
        return length > 0.0f ? v / length : glm::vec3(0.0f, 0.0f, 1.0f);
    }

    glm::vec3 m_Origin{0.0f};
    glm::vec3 m_Direction{0.0f, 0.0f, 1.0f};
};

} // namespace Platform
