#pragma once

// A drop shadow under its object's text label: the same text drawn first in the effect colour,
// offset by the effect distance (pixels of the reference screen; x right, y up). It keeps light
// text readable over a bright camera picture. Main thread only.

#include "platform/scene/component.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace Platform {

class ComponentRegistry;

class Shadow : public Component {
public:
    const glm::vec4& EffectColor() const { return m_EffectColor; }
    const glm::vec2& EffectDistance() const { return m_EffectDistance; }

    // Type "Shadow": fields "EffectColor" (RGBA), "EffectDistance" ([x, y]); operation "SetEnabled" (bool).
    static void Register(ComponentRegistry& registry);

private:
    glm::vec4 m_EffectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 m_EffectDistance{1.0f, -1.0f};
};

} // namespace Platform
