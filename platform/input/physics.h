#pragma once

// Ray queries against the live colliders of a scene. Main thread only.

#include "platform/input/collider.h"

#include <limits>
#include <optional>
#include <vector>

namespace Platform {

class Scene;

enum class QueryTriggers { Collide, Ignore };

class Physics {
public:
    // The nearest hit within maxDistance among the colliders of `scene` (the current runtime's
    // active scene when null). Trigger volumes are hit unless told otherwise, as the engines do
    // by default. Ties go to the collider that came alive first.
    static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
                                             QueryTriggers triggers = QueryTriggers::Collide, const Scene* scene = nullptr);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
                                              QueryTriggers triggers = QueryTriggers::Collide, const Scene* scene = nullptr);
};

} // namespace Platform
