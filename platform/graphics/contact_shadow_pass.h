#pragma once

// Draws contact shadows: for each, one quad on its plane, darkened under every part's footprint
// (a rounded rectangle with blurred edges), fading out with the part's height above the plane.
// Drawn over the room's picture and under all content, writing no depth.

#include "platform/graphics/frame_scene.h"

#include <glm/mat4x4.hpp>

#include <memory>

namespace Platform::Graphics {

class GlProgram;

class ContactShadowPass {
public:
    ContactShadowPass();
    ~ContactShadowPass();
    ContactShadowPass(const ContactShadowPass&) = delete;
    ContactShadowPass& operator=(const ContactShadowPass&) = delete;

    void Draw(const std::vector<ContactShadowDraw>& shadows, const glm::mat4& viewProjection);

    // Parts a shadow keeps (the largest footprints when it has more).
    static constexpr int k_MaxParts = 32;
    // Parts higher than this above the plane cast nothing.
    static constexpr float k_FadeHeight = 0.6f;

private:
    std::unique_ptr<GlProgram> m_Program;
    unsigned m_Vao = 0, m_Buffer = 0;
};

} // namespace Platform::Graphics
