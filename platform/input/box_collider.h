#pragma once

#include "platform/input/collider.h"

#include <glm/vec3.hpp>

namespace Platform {

class ComponentRegistry;

// A box in the object's local space: Center and Size are scaled and turned with the object. A
// skewed world matrix (a rotated child of a non-uniformly scaled parent) is taken as the box
// along the object's own axes with its lossy scale, as the engines do.
class BoxCollider : public Collider {
public:
    const glm::vec3& Center() const { return m_Center; }
    void SetCenter(const glm::vec3& center) { m_Center = center; }
    const glm::vec3& Size() const { return m_Size; }
    void SetSize(const glm::vec3& size) { m_Size = size; }

    WorldShape GetWorldShape() const override;

    // Fields "Center", "Size", "IsTrigger".
    static void Register(ComponentRegistry& registry);

private:
    glm::vec3 m_Center{0.0f};
    glm::vec3 m_Size{1.0f};
};

} // namespace Platform
