/*
 * Drives components through Awake, OnEnable, Start and OnDisable, and walks the rosters for the
 * per-frame and broadcast hooks. UpdateComponent compares what a component should be with its
 * m_Awoken and m_Live flags and runs the hooks that close the gap; a newly live component is
 * queued, and RunPendingStarts later starts it. While m_Suspended is above zero no activation hook
 * runs, so UpdateActivation has to be called once the count is back at zero.
 */
#include "platform/scene/scene.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/scope_count.h"

#include <fmt/format.h>

#include <exception>
#include <memory>

namespace Platform {

using SceneDetail::CollectPreorder;
using SceneDetail::Guarded;
using SceneDetail::RootOf;

// Lifecycle transitions and the frame walks of a scene.

void Scene::OnComponentAdded(Component& c) {
    m_Rosters.Add(c);
    if (m_Suspended == 0) UpdateComponent(c);
}

void Scene::QueueStart(Component& c) {
    // A component disabled and enabled again before its Start ran is still queued, and must not be
    // queued twice.
    if (c.m_StartQueued || c.m_Started) return;
    c.m_StartQueued = true;
    m_PendingStarts.push_back(RefTo(c));
}

void Scene::UpdateComponent(Component& c) {
    if (c.m_Destroying || m_Suspended > 0) return;
    Ref<Component> alive = RefTo(c);
    SceneObject& o = *c.m_Object;
    if (!c.m_Awoken && o.ActiveInHierarchy()) {
        // Set before the hook, so that an Awake which changes activation cannot re-enter itself,
        // and one that throws is not run again.
        c.m_Awoken = true;
        Guarded(c, "Awake", [&] { c.Awake(); });
        if (!alive || c.m_Destroying) return;
    }
    // Worked out after Awake, which may have disabled the component or deactivated its object.
    bool shouldLive = c.m_Awoken && c.m_Enabled && o.ActiveInHierarchy();
    if (shouldLive && !c.m_Live) {
        c.m_Live = true;
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
        // If OnEnable deactivates its own object, the nested call has already cleared m_Live and
        // run OnDisable, so no start is queued.
        if (alive && c.m_Live && !c.m_Started) QueueStart(c);
    } else if (!shouldLive && c.m_Live) {
        c.m_Live = false;
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
}

void Scene::UpdateActivation(SceneObject& root) {
    if (m_Suspended > 0) return;
    std::vector<SceneObject*> objects;
    CollectPreorder(root, objects);
    // Hooks may add or destroy components, so the walk goes over Refs rather than the objects' own
    // lists.
    std::vector<Ref<Component>> components;
    for (SceneObject* o : objects)
        for (const auto& c : o->m_Components) components.push_back(RefTo(*c));
    for (const auto& ref : components)
        if (Component* c = ref.Get()) UpdateComponent(*c);
}

void Scene::RunPendingStarts() {
    // Components enabled by a Start start in the same step; the bound only stops a Start that
    // keeps adding components forever.
    for (int round = 0; round < 64 && !m_PendingStarts.empty(); ++round) {
        // Swapped out because a Start may queue more: if A's Start adds B, A runs in round 0 and B
        // in round 1.
        std::vector<Ref<Component>> batch;
        batch.swap(m_PendingStarts);
        for (const auto& ref : batch) {
            Component* c = ref.Get();
            if (!c) continue;
            // Cleared even when the start is skipped, so that enabling the component later can
            // queue it again.
            c->m_StartQueued = false;
            if (c->m_Live && !c->m_Started && !c->m_Destroying) {
                c->m_Started = true;
                Guarded(*c, "Start", [c] { c->Start(); });
            }
        }
    }
}

template <class F>
void Scene::WalkLive(ComponentRosters::Kind kind, F&& fn) {
    m_Rosters.Walk(kind, [&fn](Component& c) {
        if (c.m_Live) fn(c);
    });
}

namespace {

// Logs the failure of a frame step being handled (call it inside the catch block).
[[gnu::cold, gnu::noinline]] void LogFrameStepFailure(const ComponentRosters::Listing& listing, const char* step) {
    try {
        // Rethrown to recover the exception's type; with no exception in flight this would
        // terminate the program.
        throw;
    } catch (const std::exception& e) {
        SceneDetail::LogStepFailure(*listing.Type, listing.Owner, step, e.what());
    } catch (...) {
        SceneDetail::LogStepFailure(*listing.Type, listing.Owner, step, nullptr);
    }
}

} // namespace

void Scene::RunUpdates() {
    m_Rosters.WalkSteps(
        ComponentRosters::Kind::Update,
        [](Component& c) {
            // A live component whose Start is still due gets no Update yet, whereas RunGui asks
            // only for m_Live.
            if (c.m_Live && c.m_Started) c.Update();
        },
        [](const ComponentRosters::Listing& listing) { LogFrameStepFailure(listing, "Update"); });
}

void Scene::RunGui() {
    m_Rosters.WalkSteps(
        ComponentRosters::Kind::Gui,
        [](Component& c) {
            if (c.m_Live) c.OnGUI();
        },
        [](const ComponentRosters::Listing& listing) { LogFrameStepFailure(listing, "OnGUI"); });
}

void Scene::BroadcastFocus(bool hasFocus) {
    WalkLive(ComponentRosters::Kind::All,
             [hasFocus](Component& c) { Guarded(c, "OnApplicationFocus", [&c, hasFocus] { c.OnApplicationFocus(hasFocus); }); });
}

void Scene::BroadcastQuit() {
    WalkLive(ComponentRosters::Kind::All, [](Component& c) { Guarded(c, "OnApplicationQuit", [&c] { c.OnApplicationQuit(); }); });
}

} // namespace Platform
