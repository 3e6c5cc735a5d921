/*
 * Two passes per frame turn pointer edges and collider overlaps into messages on scene objects.
 * The pointer pass remembers which object a press hit, so that the later release reaches that
 * object without a second ray. The trigger pass rebuilds the set of overlapping pairs and reports
 * those absent from the previous set. Each pass keeps its state in a shared_ptr captured by its
 * hook, so the state lives as long as the hook does.
 */
#include "platform/input/input_module.h"

#include "platform/input/box_collider.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/physics.h"
#include "platform/input/sphere_collider.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace Platform {

namespace {

struct PointerState {
    Ref<SceneObject> Pressed;
};

void Press(PointerState& state, Scene& scene) {
    // Emptied first, so the early returns below leave no older object for Release to find.
    state.Pressed.Reset();
    Camera* camera = Camera::Main(scene);
    if (!camera) return;
    const Ray ray = camera->ScreenPointToRay(Input::MousePressPosition());
    // Near 0.3 and far 100 give a reach of 99.7; the clamp turns a far plane in front of the near
    // one into 0 instead of a negative length.
    const float reach = std::max(camera->FarClipPlane() - camera->NearClipPlane(), 0.0f);
    const auto hit = Physics::Raycast(ray, reach, QueryTriggers::Collide, &scene);
    if (!hit) return;
    SceneObject& object = hit->Target->GameObject();
    // Stored before the message goes out, since a handler may destroy the object.
    state.Pressed = object.GetRef();
    object.SendMouseDown();
}

void Release(PointerState& state) {
    SceneObject* object = state.Pressed.Get();
    // Cleared before the message, so one press leads to at most one release.
    state.Pressed.Reset();
    if (object) object->SendMouseUp();
}

void PointerFrame(PointerState& state, Scene& scene) {
    Input::AdvanceFrame();
    const bool down = Input::GetMouseButtonDown(0);
    const bool up = Input::GetMouseButtonUp(0);
    // Both edges in one frame: still held means release then press, otherwise a quick click.
    const bool releaseFirst = down && up && Input::GetMouseButton(0);
    // Held on A, then lifted and pressed on B within one frame: A must get its release before
    // Press overwrites the reference with B.
    if (releaseFirst) Release(state);
    if (down) Press(state, scene);
    if (up && !releaseFirst) Release(state);
}

using ColliderPair = std::pair<Ref<Collider>, Ref<Collider>>;

struct TriggerState {
    // The pairs that overlapped at the last check, with a trigger as the first of each.
    std::vector<ColliderPair> Entered;
    // Buffers of one frame, kept so that a frame allocates nothing once they have grown.
    std::vector<std::pair<const Collider*, const Collider*>> Before; // sorted
    std::vector<Collider*> Live;
    std::vector<ColliderPair> Now;
    std::vector<ColliderPair> Entries;
};

// Orders the two addresses, so a pair has one key whichever way round it is given; TriggerFrame
// swaps sides and needs this.
std::pair<const Collider*, const Collider*> Key(const Collider* a, const Collider* b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

void TriggerFrame(TriggerState& state, Scene& scene) {
    auto& before = state.Before;
    before.clear();
    // A pair with a dead side drops out, so a new collider at a reused address does not pass for
    // one already entered.
    for (const auto& [a, b] : state.Entered)
        if (a && b) before.push_back(Key(a.Get(), b.Get()));
    std::sort(before.begin(), before.end());

    auto& live = state.Live;
    Collider::LiveColliders(&scene, live);
    auto& now = state.Now;
    auto& entries = state.Entries;
    now.clear();
    entries.clear();
    for (std::size_t i = 0; i < live.size(); ++i) {
        for (std::size_t j = i + 1; j < live.size(); ++j) {
            Collider* a = live[i];
            Collider* b = live[j];
            if (&a->GameObject() == &b->GameObject() || (!a->IsTrigger() && !b->IsTrigger())) continue;
            if (!a->Overlaps(*b)) continue;
            if (!a->IsTrigger()) std::swap(a, b);
            ColliderPair pair(a->GetRef<Collider>(), b->GetRef<Collider>());
            if (!std::binary_search(before.begin(), before.end(), Key(a, b))) entries.push_back(pair);
            now.push_back(std::move(pair));
        }
    }
    // The new set is in place before any handler runs, and the old vector's capacity goes to the
    // next frame.
    state.Entered.swap(now);

    for (const auto& [trigger, other] : entries) {
        if (trigger && other) trigger->GameObject().SendTriggerEnter(*other);
        // Tested again because the first handler may have destroyed either collider.
        if (trigger && other) other->GameObject().SendTriggerEnter(*trigger);
    }
    entries.clear();
}

} // namespace

void InputModule::Install(Runtime& runtime) {
    // A second install would advance the input twice per frame and lose every Began.
    if (!runtime.ClaimModule("input")) {
        Log::Error("InputModule::Install: the input hooks are already installed in this runtime; ignored");
        return;
    }
    auto pointer = std::make_shared<PointerState>();
    runtime.AddFrameHook(FramePhase::Input, [pointer, &runtime] { PointerFrame(*pointer, runtime.ActiveScene()); });
    auto triggers = std::make_shared<TriggerState>();
    runtime.AddFrameHook(FramePhase::Triggers, [triggers, &runtime] { TriggerFrame(*triggers, runtime.ActiveScene()); });
}

void InputModule::RegisterComponents(ComponentRegistry& registry) {
    Camera::Register(registry);
    BoxCollider::Register(registry);
    SphereCollider::Register(registry);
}

} // namespace Platform
