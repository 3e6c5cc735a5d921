/*
 * Derives the world sphere from the transform afresh on each call, and binds the serialized field
 * names to the members.
 */
#include "platform/input/sphere_collider.h"

#include "platform/scene/component_registry.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>

namespace Platform {

WorldShape SphereCollider::GetWorldShape() const {
    const Transform& transform = GetTransform();
    const glm::vec3 scale = glm::abs(transform.LossyScale());
    Sphere sphere;
    sphere.Center = transform.TransformPoint(m_Center);
    // The absolute values keep the radius non-negative under mirroring: radius 0.5 with scale (1,
    // -3, 2) gives 1.5.
    sphere.Radius = std::abs(m_Radius) * std::max({scale.x, scale.y, scale.z});
    return sphere;
}

void SphereCollider::Register(ComponentRegistry& registry) {
    registry.Register<SphereCollider>("SphereCollider")
        .Field("Center", &SphereCollider::m_Center)
        .Field("Radius", &SphereCollider::m_Radius)
        .Field("IsTrigger", &SphereCollider::m_IsTrigger);
}

} // namespace Platform
