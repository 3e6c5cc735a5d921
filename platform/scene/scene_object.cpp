/*
 * Implements a scene object's own state, its lookups through the hierarchy and the delivery of
 * input events to its components. Changes that concern the scene are passed on to it: SetActive
 * and AddComponent end in the scene's activation code, and SetParent in its Reparent. Lookups
 * follow m_Parent upwards or m_Children downwards, and a root's siblings are the scene's m_Roots.
 */
#include "platform/scene/scene_object.h"

#include "platform/log/log.h"
#include "platform/scene/scene.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <typeinfo>

namespace Platform {

// Members are initialised in declaration order, so Transform receives the object before m_Parent,
// m_Children and m_Components exist; its constructor must not read them.
SceneObject::SceneObject(Scene& scene, std::string name) : m_Scene(&scene), m_Name(std::move(name)), m_Transform(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetActive(bool active) {
    if (m_ActiveSelf == active) return;
    // Stored first, because UpdateActivation reads the flag back through ActiveInHierarchy.
    m_ActiveSelf = active;
    m_Scene->UpdateActivation(*this);
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->m_Parent)
        if (!o->m_ActiveSelf || o->m_Destroying) return false;
    return true;
}

Component& SceneObject::AddComponent(std::unique_ptr<Component> component) {
    Component& c = *component;
    // The owner is set and the component stored before the scene is told, since Awake may run
    // inside that call and look up its object or siblings. The pointer passed in must not be null.
    c.m_Object = this;
    m_Components.push_back(std::move(component));
    m_Scene->OnComponentAdded(c);
    return c;
}

std::vector<Component*> SceneObject::Components() const {
    std::vector<Component*> result;
    result.reserve(m_Components.size());
    for (const auto& c : m_Components) result.push_back(c.get());
    return result;
}

std::vector<SceneObject*> SceneObject::Children() const {
    std::vector<SceneObject*> result;
    result.reserve(m_Children.Size());
    for (SceneObject* c : m_Children) result.push_back(c);
    return result;
}

SceneObject* SceneObject::GetChild(std::size_t index) const { return m_Children.At(index); }

bool SceneObject::SetParent(SceneObject* parent, bool keepWorld) { return m_Scene->Reparent(*this, parent, keepWorld); }

bool SceneObject::IsChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = this; o; o = o->m_Parent)
        if (o == &ancestor) return true;
    return false;
}

std::size_t SceneObject::SiblingIndex() const { return (m_Parent ? m_Parent->m_Children : m_Scene->m_Roots).IndexOf(*this); }

void SceneObject::SetSiblingIndex(std::size_t index) {
    (m_Parent ? m_Parent->m_Children : m_Scene->m_Roots).MoveTo(*this, index);
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    const SceneObject* current = this;
    while (!path.empty() && current) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty and "." parts are skipped, so "Panel//./Button" finds the same object as
        // "Panel/Button".
        if (name.empty() || name == ".") continue;
        const SceneObject* next = nullptr;
        for (const SceneObject* child : current->m_Children)
            if (child->m_Name == name) {
                // The first child of that name is taken without backtracking: if a second "Panel"
                // holds the "Button", the result is null.
                next = child;
                break;
            }
        current = next;
    }
    return const_cast<SceneObject*>(current);
}

std::string SceneObject::Path() const {
    std::string path = m_Name;
    for (const SceneObject* o = m_Parent; o; o = o->m_Parent) path = o->m_Name + "/" + path;
    return path;
}

template <class F>
void SceneObject::Send(F&& deliver) {
    // Handlers may add or destroy components. One destroyed or disabled by an earlier handler is
    // skipped, and one added meanwhile does not get this event.
    std::vector<Ref<Component>> snapshot;
    for (const auto& c : m_Components) snapshot.push_back(RefTo(*c));
    for (const auto& ref : snapshot) {
        Component* c = ref.Get();
        if (!c || !c->IsActiveAndEnabled()) continue;
        try {
            deliver(*c);
        } catch (const std::exception& e) {
            Log::Error(fmt::format("{} on {}: {}", c->TypeName(), Path(), e.what()));
        }
    }
}

// Reaches this object's own components only; the event is not passed to parent or children.
void SceneObject::SendMouseDown() {
    Send([](Component& c) { c.OnMouseDown(); });
}

void SceneObject::SendMouseUp() {
    Send([](Component& c) { c.OnMouseUp(); });
}

void SceneObject::SendTriggerEnter(Collider& other) {
    Send([&other](Component& c) { c.OnTriggerEnter(other); });
}

} // namespace Platform
