#pragma once

// An object of the scene: name, tag, own active flag, transform, parent and children, and the
// components attached to it. Objects are made by Scene::CreateObject / Scene::Instantiate and
// owned by the scene (a parent owns its children, an object its components); everything else
// holds a Ref. Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/object_list.h"
#include "platform/scene/ref.h"
#include "platform/scene/transform.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform {

class Scene;

class SceneObject final : public SceneEntity {
public:
    ~SceneObject() override;

    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    const std::string& Tag() const { return m_Tag; }
    void SetTag(std::string tag) { m_Tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return m_Tag == tag; }

    // Main thread. Sets the own active flag; components below that become active get Awake (the
    // first time) and OnEnable, those that become inactive get OnDisable. Published to
    // CallbackLists as "SetActive".
    void SetActive(bool active);
    bool ActiveSelf() const { return m_ActiveSelf; }
    // Active by itself and every ancestor active; false once destruction has begun.
    bool ActiveInHierarchy() const;
    // Destroy was called; the object lives until the end of the frame.
    bool IsDestroyPending() const { return m_DestroyPending; }

    Transform& GetTransform() { return m_Transform; }
    const Transform& GetTransform() const { return m_Transform; }
    Scene& GetScene() const { return *m_Scene; }

    // Main thread. Attaches a new component; it gets Awake and OnEnable at once when the object
    // is active in the hierarchy (deferred otherwise) and Start before its first Update.
    template <class T, class... Args>
    requires std::derived_from<T, Component> T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& result = *component;
        AddComponent(std::unique_ptr<Component>(std::move(component)));
        return result;
    }
    Component& AddComponent(std::unique_ptr<Component> component);

    // First component that is a T (in the order they were added), or null. Components keep
    // answering until their memory is released, so OnDestroy code still finds its siblings.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : m_Components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> result;
        for (const auto& c : m_Components)
            if (auto* t = dynamic_cast<T*>(c.get())) result.push_back(t);
        return result;
    }
    // Searches this object, then its descendants depth-first. Inactive objects are skipped
    // unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (const auto& child : m_Children)
            if (T* t = child->template GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> result;
        CollectInChildren(result, includeInactive);
        return result;
    }
    // Searches this object, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->m_Parent)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    // Every component, in order (a snapshot: safe to destroy components while walking it).
    std::vector<Component*> Components() const;

    SceneObject* Parent() const { return m_Parent; }
    // The children in order (a snapshot).
    std::vector<SceneObject*> Children() const;
    std::size_t ChildCount() const { return m_Children.Size(); }
    SceneObject* GetChild(std::size_t index) const;
    // Main thread. Moves the object under `parent` (null: to the scene's roots), at the end of its
    // children. keepWorld keeps the world position, rotation and (as far as possible) scale.
    // Refused, with an error logged and false returned, when `parent` is this object or one of
    // its descendants, belongs to another scene, or either object is being destroyed.
    bool SetParent(SceneObject* parent, bool keepWorld = true);
    bool IsChildOf(const SceneObject& ancestor) const; // true for the object itself
    void SetSiblingIndex(std::size_t index);
    std::size_t SiblingIndex() const;

    // Descendant by a path of names relative to this object ("Panel/Button"); inactive objects
    // included; "" is this object.
    SceneObject* FindChild(std::string_view path) const;
    // Names from the root to this object joined by '/'.
    std::string Path() const;

    Ref<SceneObject> GetRef() { return Ref<SceneObject>(this); }

    // Main thread; used by the input layer. Delivers the event to every component of this object
    // that is enabled in an active hierarchy, in order.
    void SendMouseDown();
    void SendMouseUp();
    void SendTriggerEnter(Collider& other);

private:
    friend class Scene;
    friend class Component;
    friend class ObjectList;
    SceneObject(Scene& scene, std::string name);

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (const auto& child : m_Children) child->CollectInChildren(out, includeInactive);
    }
    template <class F>
    void Send(F&& deliver);

    Scene* m_Scene;
    std::string m_Name;
    std::string m_Tag = "Untagged";
    bool m_ActiveSelf = true;
    bool m_DestroyPending = false;
    bool m_Destroying = false;
    Transform m_Transform;
    SceneObject* m_Parent = nullptr;
    ObjectList m_Children;
    std::size_t m_Place = 0; // in the parent's children or the scene's roots (ObjectList's)
    std::vector<std::unique_ptr<Component>> m_Components;
};

template <class T>
T* Component::GetComponent() const {
    return m_Object->GetComponent<T>();
}

} // namespace Platform
