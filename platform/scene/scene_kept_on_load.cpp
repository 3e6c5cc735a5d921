/*
 * Marks root objects that are to survive a scene load, and hands a root with its whole subtree
 * from one scene to another. A mark is a Ref to the root, kept in m_KeptOnLoad of the scene that
 * owns it, so a request about a descendant is resolved to its root and the two marking calls
 * forward to the owning scene. MoveRootTo carries over ownership, roster places, starts and
 * destructions still due, and the mark.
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

// Objects kept across scene loads.

void Scene::DontDestroyOnLoad(SceneObject& object) {
    if (&object.GetScene() != this) {
        object.GetScene().DontDestroyOnLoad(object);
        return;
    }
    SceneObject& root = RootOf(object);
    if (root.m_Destroying) {
        Log::Error(fmt::format("Cannot keep \"{}\" across scene loads: it is being destroyed.", root.Path()));
        return;
    }
    // Refs to roots destroyed since an earlier call read as null; dropping them here keeps the
    // list from growing.
    std::erase_if(m_KeptOnLoad, [](const Ref<SceneObject>& r) { return !r; });
    // Marking a root twice, or two children of one root, leaves a single entry.
    if (!IsDontDestroyOnLoad(root)) m_KeptOnLoad.push_back(root.GetRef());
}

void Scene::ClearDontDestroyOnLoad(SceneObject& object) {
    if (&object.GetScene() != this) {
        object.GetScene().ClearDontDestroyOnLoad(object);
        return;
    }
    SceneObject* root = &RootOf(object);
    std::erase_if(m_KeptOnLoad, [root](const Ref<SceneObject>& r) { return !r || r.Get() == root; });
}

bool Scene::IsDontDestroyOnLoad(const SceneObject& object) const {
    const SceneObject* root = &object;
    while (root->Parent()) root = root->Parent();
    // Only the topmost object is compared, so an entry for an object that now has a parent matches
    // nothing.
    return std::any_of(m_KeptOnLoad.begin(), m_KeptOnLoad.end(), [root](const Ref<SceneObject>& r) { return r.Get() == root; });
}

std::vector<SceneObject*> Scene::DontDestroyOnLoadRoots() const {
    std::vector<SceneObject*> result;
    for (SceneObject* root : m_Roots)
        if (!root->m_Destroying && IsDontDestroyOnLoad(*root)) result.push_back(root);
    return result;
}

bool Scene::MoveRootTo(SceneObject& root, Scene& target) {
    // A root already in place counts as success; a child of this scene falls through and is
    // refused.
    if (&target == this && &root.GetScene() == this && !root.m_Parent) return true;
    auto refuse = [&](const char* why) {
        Log::Error(fmt::format("Cannot move \"{}\" to scene \"{}\": {}", root.Path(), target.Name(), why));
        return false;
    };
    if (&root.GetScene() != this || root.m_Parent) return refuse("it is not a root of the scene it is moved from.");
    if (root.m_Destroying) return refuse("it is being destroyed.");

    const bool kept = IsDontDestroyOnLoad(root);
    std::vector<SceneObject*> subtree;
    CollectPreorder(root, subtree);
    std::unique_ptr<SceneObject> holder = Detach(root);
    // Every object stores its own scene, so changing the root alone would leave descendants
    // reporting the old one, and the queue checks below would miss them.
    for (SceneObject* o : subtree) {
        o->m_Scene = &target;
        for (const auto& c : o->m_Components) {
            // Only into the rosters it was in: a component whose destruction has begun is in none.
            m_Rosters.MoveTo(*c, target.m_Rosters);
        }
    }
    target.Attach(std::move(holder), nullptr);

    // Starts and end-of-frame destructions still due for the moved objects now happen there.
    auto sceneOf = [](SceneEntity* e) -> Scene* {
        if (auto* o = dynamic_cast<SceneObject*>(e)) return &o->GetScene();
        if (auto* c = dynamic_cast<Component*>(e)) return &c->GetScene();
        return nullptr;
    };
    // The entry itself must travel: m_StartQueued stays set, so QueueStart in the target would not
    // add the component again.
    for (auto it = m_PendingStarts.begin(); it != m_PendingStarts.end();) {
        if (Component* c = it->Get(); c && &c->GetScene() == &target) {
            target.m_PendingStarts.push_back(std::move(*it));
            it = m_PendingStarts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_DestroyQueue.begin(); it != m_DestroyQueue.end();) {
        if (SceneEntity* e = it->Get(); e && sceneOf(e) == &target) {
            target.m_DestroyQueue.push_back(std::move(*it));
            it = m_DestroyQueue.erase(it);
        } else {
            ++it;
        }
    }
    if (kept) {
        std::erase_if(m_KeptOnLoad, [&root](const Ref<SceneObject>& r) { return !r || r.Get() == &root; });
        // The root already reports the target as its scene, so this call does not forward.
        target.DontDestroyOnLoad(root);
    }
    return true;
}

} // namespace Platform
