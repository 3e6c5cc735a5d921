#pragma once

// A filled UI rectangle (a panel's backdrop) in one colour, at its object's rect transform. A
// disabled image is not drawn. Main thread only.

#include "platform/scene/component.h"

#include <glm/vec4.hpp>

namespace Platform {

class ComponentRegistry;

class Image : public Component {
public:
    const glm::vec4& Color() const { return m_Color; }
    void SetColor(const glm::vec4& color) { m_Color = color; }

    // Type "Image": field "Color" (RGBA); operation "SetEnabled" (bool).
    static void Register(ComponentRegistry& registry);

private:
    glm::vec4 m_Color{1.0f};
};

} // namespace Platform
