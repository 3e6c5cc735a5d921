/*
 * Tests the ray against the live colliders of a scene one by one and orders the hits by distance.
 * The single-hit query runs the same full pass and takes the front, so both queries agree on what
 * is nearest.
 */
#include "platform/input/physics.h"

#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <algorithm>

namespace Platform {

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, QueryTriggers triggers, const Scene* scene) {
    if (!scene) scene = &Runtime::Instance().ActiveScene();
    std::vector<RaycastHit> hits;
    for (Collider* collider : Collider::LiveColliders(scene)) {
        if (triggers == QueryTriggers::Ignore && collider->IsTrigger()) continue;
        if (auto hit = collider->Raycast(ray, maxDistance)) hits.push_back(*hit);
    }
    // A stable sort keeps hits at equal distance in LiveColliders order, which is how Raycast
    // settles ties.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.Distance < b.Distance; });
    return hits;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, QueryTriggers triggers, const Scene* scene) {
    std::vector<RaycastHit> hits = RaycastAll(ray, maxDistance, triggers, scene);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

} // namespace Platform
