/*
 * Derives the world-space box afresh from the transform on each call, so a moved, turned or
 * rescaled object has no stored shape to refresh.
 */
#include "platform/input/box_collider.h"

#include "platform/scene/component_registry.h"

#include <glm/common.hpp>

namespace Platform {

WorldShape BoxCollider::GetWorldShape() const {
    const Transform& transform = GetTransform();
    OrientedBox box;
    box.Center = transform.TransformPoint(m_Center);
    box.Rotation = transform.Rotation();
    // A mirrored scale must not give negative extents: scale -2 with size 1 yields 1.
    box.HalfExtents = glm::abs(transform.LossyScale() * m_Size) * 0.5f;
    return box;
}

void BoxCollider::Register(ComponentRegistry& registry) {
    registry.Register<BoxCollider>("BoxCollider")
        .Field("Center", &BoxCollider::m_Center)
        .Field("Size", &BoxCollider::m_Size)
        .Field("IsTrigger", &BoxCollider::m_IsTrigger);
}

} // namespace Platform
