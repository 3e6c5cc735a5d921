/*
 * Answers ray and overlap queries by dispatching on each collider's world shape, and keeps one
 * shared list of live colliders. OnEnable appends to the list and OnDisable removes from it, so a
 * collider switched off and on again moves to the end of the order.
 */
#include "platform/input/collider.h"

#include "platform/scene/scene.h"

#include <algorithm>

namespace Platform {

namespace {

// Live colliders in the order they came alive. Entries are removed in OnDisable, which also runs
// on destruction; the Refs guard against anything that slips past that.
std::vector<Ref<Collider>>& Live() {
    static std::vector<Ref<Collider>> live;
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
    auto& live = Live();
    // Dead references have to go first, because the loop below uses the pointer without a null
    // check.
    std::erase_if(live, [](const Ref<Collider>& ref) { return !ref; });
    out.clear();
    out.reserve(live.size());
    for (const auto& ref : live) {
        Collider* collider = ref.Get();
        if (!scene || &collider->GetScene() == scene) out.push_back(collider);
    }
}

void Collider::OnEnable() {
    auto& live = Live();
    // A repeated enable must not list the collider twice, or callers would process it twice.
    if (std::none_of(live.begin(), live.end(), [this](const Ref<Collider>& ref) { return ref.Get() == this; }))
        live.push_back(GetRef<Collider>());
}

void Collider::OnDisable() {
    std::erase_if(Live(), [this](const Ref<Collider>& ref) { return !ref || ref.Get() == this; });
}

} // namespace Platform
