#pragma once

// Base of the colliders: a volume attached to a scene object, in world space through the
// object's transform (position, rotation, lossy scale). Colliders are hit by pointer rays
// (Physics::Raycast) and, when one of two overlapping colliders is a trigger, report the entry
// to both objects (see InputModule). Main thread only.

#include "platform/input/ray.h"
#include "platform/input/shapes.h"
#include "platform/scene/component.h"
#include "platform/scene/live_list.h"

#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace Platform {

class Scene;

struct RaycastHit {
    class Collider* Target = nullptr; // valid for the current frame
    float Distance = 0.0f;
    glm::vec3 Point{0.0f};
    glm::vec3 Normal{0.0f};
};

using WorldShape = std::variant<OrientedBox, Sphere>;

class Collider : public Component {
public:
    bool IsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger) { m_IsTrigger = trigger; }

    // The volume in world space as the transform stands now.
    virtual WorldShape GetWorldShape() const = 0;

    // Nearest entry point of the ray into this volume within maxDistance; a ray that starts
    // inside misses.
    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity());
    bool Overlaps(const Collider& other) const;

    // Colliders enabled in an active hierarchy, in the order they came alive; only those of
    // `scene` when given.
    static std::vector<Collider*> LiveColliders(const Scene* scene = nullptr);
    // The same into `out` (cleared first), so that a caller each frame can reuse its buffer.
    static void LiveColliders(const Scene* scene, std::vector<Collider*>& out);

    void OnEnable() override;
    void OnDisable() override;

protected:
    bool m_IsTrigger = false;

private:
    LiveList<Collider>::Place m_LivePlace;
};

} // namespace Platform
