#pragma once

#include "platform/input/collider.h"

#include <glm/vec3.hpp>

namespace Platform {

class ComponentRegistry;

// A sphere around Center (local space). Its world radius is Radius times the largest absolute
// component of the lossy scale, so it stays a sphere under non-uniform scale.
class SphereCollider : public Collider {
public:
    const glm::vec3& Center() const { return m_Center; }
    void SetCenter(const glm::vec3& center) { m_Center = center; }
    float Radius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }

    WorldShape GetWorldShape() const override;

    // Fields "Center", "Radius", "IsTrigger".
    static void Register(ComponentRegistry& registry);

private:
    glm::vec3 m_Center{0.0f};
    float m_Radius = 0.5f;
};

} // namespace Platform
