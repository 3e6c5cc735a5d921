/*
 * Connects a component to its owner and scene, and tells which per-frame callbacks its class
 * really implements. Lookups go through m_Object, so the accessors and a change of the enabled
 * flag need an owner; TypeName also works without one.
 */
#include "platform/scene/component.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <typeinfo>

namespace Platform {

Transform& Component::GetTransform() const { return m_Object->GetTransform(); }

Scene& Component::GetScene() const { return m_Object->GetScene(); }

void Component::SetEnabled(bool enabled) {
    if (m_Enabled == enabled) return;
    // Stored before the scene is told, so the scene sees the new state when it updates the
    // component.
    m_Enabled = enabled;
    m_Object->GetScene().UpdateComponent(*this);
}

// Compares the function a virtual call would reach with the base one (a GCC extension);
// elsewhere every component is taken to override, which is only slower.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
namespace {
using Plain = void (*)(Component*);
// A plain Component whose virtual calls reach the empty base functions, built once as the
// reference for both checks below.
const Component& BaseInstance() {
    static const Component base;
    return base;
}
} // namespace
bool Component::OverridesUpdate() const {
    auto& self = const_cast<Component&>(*this);
    auto& base = const_cast<Component&>(BaseInstance());
    // An override inherited from an intermediate class counts too, because its address also
    // differs from the base one.
    return reinterpret_cast<Plain>(self.*(&Component::Update)) != reinterpret_cast<Plain>(base.*(&Component::Update));
}
bool Component::OverridesGui() const {
    auto& self = const_cast<Component&>(*this);
    auto& base = const_cast<Component&>(BaseInstance());
    return reinterpret_cast<Plain>(self.*(&Component::OnGUI)) != reinterpret_cast<Plain>(base.*(&Component::OnGUI));
}
#pragma GCC diagnostic pop
#else
bool Component::OverridesUpdate() const { return true; }
bool Component::OverridesGui() const { return true; }
#endif

std::string Component::TypeName() const {
    // The lookup matches the exact C++ type, so an unregistered class derived from a registered
    // one gets its C++ name.
    if (m_Object)
        if (const ComponentType* type = m_Object->GetScene().Registry().TypeOf(*this)) return type->Name;
    return typeid(*this).name();
}

} // namespace Platform
