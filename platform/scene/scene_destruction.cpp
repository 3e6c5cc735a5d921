/*
 * Takes objects and components out of a scene, either at once or through a queue. Both Destroy
 * overloads only mark and queue; FlushDestroyed later hands each queued entry to the matching
 * DestroyImmediate. An object goes down in a fixed order: its subtree is marked, live components
 * get OnDisable, awoken ones get OnDestroy, the rosters drop them and the memory is freed. Any of
 * these steps may destroy more, so targets are held as Refs and looked up again after each call.
 */
#include "platform/scene/scene.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/scope_count.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace Platform {

using SceneDetail::CollectPreorder;
using SceneDetail::Guarded;
using SceneDetail::RootOf;

// Destruction: at the end of the frame, or at once.

void Scene::Destroy(SceneObject& object) {
    if (object.m_DestroyPending || object.m_Destroying) return;
    object.m_DestroyPending = true;
    m_DestroyQueue.push_back(Ref<SceneEntity>(object.GetRef()));
}

void Scene::Destroy(Component& component) {
    if (component.m_DestroyPending || component.m_Destroying) return;
    component.m_DestroyPending = true;
    m_DestroyQueue.push_back(Ref<SceneEntity>(RefTo(component)));
}

void Scene::DestroyImmediate(Component& c) {
    if (c.m_Destroying) return;
    // Turns empty if a step below destroys the owning object, so it is tested before c is touched
    // again.
    Ref<Component> alive = RefTo(c);
    c.m_Destroying = true;
    if (c.m_Live) {
        c.m_Live = false;
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
    // A component that never awoke gets no OnDestroy.
    if (alive && c.m_Awoken) Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
    if (!alive) // its object was destroyed meanwhile, and the component with it
        return;
    // Must come before the erase, which frees the component.
    m_Rosters.Remove(c);
    auto& list = c.m_Object->m_Components;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

void Scene::DestroyImmediate(SceneObject& object) {
    if (object.m_Destroying) return;
    if (&object.GetScene() != this) {
        object.GetScene().DestroyImmediate(object);
        return;
    }
    Ref<SceneObject> alive = object.GetRef();
    std::vector<SceneObject*> subtree;
    CollectPreorder(object, subtree);
    // From here on nothing can be added under these objects or moved out of them.
    for (SceneObject* o : subtree) o->m_Destroying = true;
    std::vector<Ref<Component>> components;
    for (SceneObject* o : subtree)
        for (const auto& c : o->m_Components) components.push_back(RefTo(*c));
    for (const auto& ref : components) {
        Component* c = ref.Get();
        if (c && c->m_Live && !c->m_Destroying) {
            c->m_Live = false;
            Guarded(*c, "OnDisable", [c] { c->OnDisable(); });
        }
    }
    for (const auto& ref : components) {
        Component* c = ref.Get();
        if (c && !c->m_Destroying) {
            c->m_Destroying = true;
            if (c->m_Awoken) Guarded(*c, "OnDestroy", [c] { c->OnDestroy(); });
        }
    }
    // A step may have destroyed an ancestor, which frees this subtree too and leaves the pointers
    // in `subtree` dangling.
    if (!alive) return;
    for (SceneObject* o : subtree)
        for (const auto& c : o->m_Components) m_Rosters.Remove(*c);
    // Detach hands over ownership, so the reset frees the object with all its descendants.
    std::unique_ptr<SceneObject> holder = Detach(object);
    holder.reset();
}

void Scene::FlushDestroyed() {
    for (int round = 0; round < 64 && !m_DestroyQueue.empty(); ++round) {
        std::vector<Ref<SceneEntity>> batch;
        // Steps run below may queue more. The swap keeps those entries out of the vector being
        // walked and leaves them for the next round; what remains after 64 rounds waits for the
        // next flush.
        batch.swap(m_DestroyQueue);
        for (const auto& ref : batch) {
            SceneEntity* e = ref.Get();
            if (!e) continue;
            if (auto* o = dynamic_cast<SceneObject*>(e))
                DestroyImmediate(*o);
            else if (auto* c = dynamic_cast<Component*>(e))
                DestroyImmediate(*c);
        }
    }
    m_Rosters.Compact();
}

} // namespace Platform
