#include "platform/scene/component.h"

#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <typeinfo>

namespace Platform {

Transform& Component::GetTransform() const
{
    return m_Object->GetTransform();
}

Scene& Component::GetScene() const
{
    return m_Object->GetScene();
}

void Component::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    m_Object->GetScene().UpdateComponent(*this);
}

std::string Component::TypeName() const
{
    if (m_Object)
        if (const ComponentType* type = m_Object->GetScene().Registry().TypeOf(*this))
            return type->Name;
    return typeid(*this).name();
}

} // namespace Platform
