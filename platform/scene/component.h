#pragma once

// Base of every behaviour. A component belongs to exactly one SceneObject, which owns it.
//
// Lifecycle (the runtime calls these; nothing else should):
//   Awake      once, when the component first is in an active hierarchy: at AddComponent or
//              Instantiate when its object is active in the hierarchy, otherwise deferred until
//              the object becomes active. Called whether or not the component is enabled.
//   OnEnable   right after Awake (same component, before the next component's Awake) when the
//              component is enabled, and whenever it becomes enabled in an active hierarchy again.
//   Start      once, in the next "pending starts" step of a frame (the first step of a frame,
//              and again before its trigger checks), before the component's first Update and
//              before any input or trigger message reaches it. A component
//              that is disabled before it starts gets Start when it is next enabled.
//   Update     every frame while enabled in an active hierarchy, once it has started.
//   OnMouseDown / OnMouseUp / OnTriggerEnter
//              sent by the input layer (SceneObject::SendMouseDown, ...) during the frame.
//   OnGUI      every frame in the GUI step while enabled in an active hierarchy.
//   OnApplicationFocus / OnApplicationQuit
//              broadcast by the runtime to every component enabled in an active hierarchy.
//   OnDisable  when the component is disabled, its object (or an ancestor) deactivated, or it
//              is destroyed while enabled.
//   OnDestroy  when destroyed, after OnDisable, if it was ever awoken. When an object is
//              destroyed with its children: OnDisable for the whole subtree (parent first, the
//              components of one object in order), then OnDestroy for the whole subtree in the
//              same order, then the memory is released and every Ref reads as empty.
// Each of these runs on the main thread, and an exception escaping one is logged with the
// component's type and the step, and does not stop the frame.

#include "platform/scene/component_rosters.h"
#include "platform/scene/ref.h"

#include <string>

namespace Platform {

class Collider; // defined by the input layer (platform/input/collider.h)
class SceneObject;
class Scene;
class Transform;

class Component : public SceneEntity {
public:
    Component() = default;
    ~Component() override = default;

    // The owning object. Valid for the whole life of the component.
    SceneObject& GameObject() const { return *m_Object; }
    Transform& GetTransform() const;
    Scene& GetScene() const;

    bool Enabled() const { return m_Enabled; }
    // Main thread. Calls OnEnable / OnDisable when the change takes effect in an active hierarchy.
    void SetEnabled(bool enabled);
    // Enabled, awoken and in an active hierarchy (OnEnable has run and OnDisable has not since).
    bool IsActiveAndEnabled() const { return m_Live; }
    // Destroy was called; the component still works until the end of the frame.
    bool IsDestroyPending() const { return m_DestroyPending; }

    // A weak handle to this component as T (empty when this component is not a T).
    template <class T = Component>
    Ref<T> GetRef() {
        return Ref<T>(dynamic_cast<T*>(this));
    }

    // Short forms of GameObject().GetComponent<T>() and friends (defined in scene_object.h).
    template <class T>
    T* GetComponent() const;

    // The registered type name ("XrEventThrower"), or the C++ type name when not registered.
    std::string TypeName() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnMouseDown() {}
    virtual void OnMouseUp() {}
    virtual void OnTriggerEnter(Collider& other) { (void)other; }
    virtual void OnGUI() {}
    virtual void OnApplicationFocus(bool hasFocus) { (void)hasFocus; }
    virtual void OnApplicationQuit() {}
    virtual void OnDestroy() {}

private:
    friend class SceneObject;
    friend class Scene;
    friend class ComponentRosters;

    // Whether the class overrides Update / OnGUI; the frame walks only those that do.
    bool OverridesUpdate() const;
    bool OverridesGui() const;

    SceneObject* m_Object = nullptr;
    RosterSlots m_Rosters;
    bool m_Enabled = true;
    bool m_Awoken = false;
    bool m_Live = false; // OnEnable ran and OnDisable has not since
    bool m_Started = false;
    bool m_StartQueued = false;
    bool m_DestroyPending = false;
    bool m_Destroying = false;
};

} // namespace Platform

// SceneObject completes this header (Component::GetComponent and friends).
#include "platform/scene/scene_object.h"
