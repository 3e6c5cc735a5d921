#include "platform/input/collider.h"

#include "platform/scene/scene.h"

#include <algorithm>

namespace Platform {

namespace {

// Live colliders in the order they came alive. Entries are removed in OnDisable, which also runs
// on destruction; the list's Refs guard against anything that slips past that.
LiveList<Collider>& Live() {
    static LiveList<Collider> live;
    return live;
}

} // namespace

std::optional<RaycastHit> Collider::Raycast(const Ray& ray, float maxDistance) {
    const WorldShape shape = GetWorldShape();
    const std::optional<ShapeHit> hit = std::visit([&](const auto& s) { return Shapes::Raycast(ray, s, maxDistance); }, shape);
    if (!hit) return std::nullopt;
    return RaycastHit{this, hit->Distance, hit->Point, hit->Normal};
}

bool Collider::Overlaps(const Collider& other) const {
    const WorldShape mine = GetWorldShape();
    const WorldShape theirs = other.GetWorldShape();
    // Both variants are visited at once, so Shapes::Overlap must accept each ordered pair, box
    // with sphere as well as sphere with box.
    return std::visit([](const auto& a, const auto& b) { return Shapes::Overlap(a, b); }, mine, theirs);
}

std::vector<Collider*> Collider::LiveColliders(const Scene* scene) {
    std::vector<Collider*> result;
    LiveColliders(scene, result);
    return result;
}

void Collider::LiveColliders(const Scene* scene, std::vector<Collider*>& out) {
    out.clear();
    Live().ForEach([&](Collider& collider) {
        if (!scene || &collider.GetScene() == scene) out.push_back(&collider);
    });
}

void Collider::OnEnable() { Live().Add(*this, m_LivePlace); }

void Collider::OnDisable() { Live().Remove(m_LivePlace); }

} // namespace Platform
