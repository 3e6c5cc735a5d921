#pragma once

// Draws contact shadows: for each, a quad on its plane, darkened under every part's footprint
// (a rounded rectangle with blurred edges), fading out with the part's height above the plane;
// the quad is drawn in cells, each shaded with the parts whose blur reaches it. Drawn over the
// room's picture and under all content, on the cleared depth: no depth test, no depth written.

#include "platform/graphics/frame_scene.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>

namespace Platform::Graphics {

class GlProgram;

class ContactShadowPass {
public:
    ContactShadowPass();
    ~ContactShadowPass();
    ContactShadowPass(const ContactShadowPass&) = delete;
    ContactShadowPass& operator=(const ContactShadowPass&) = delete;

    // `eye`: the camera's position; `focal`: its focal length in pixels.
    void Draw(const std::vector<ContactShadowDraw>& shadows, const glm::mat4& viewProjection, const glm::vec3& eye, float focal);

    // Parts a shadow keeps (the largest footprints when it has more).
    static constexpr int k_MaxParts = 32;
    // Parts higher than this above the plane cast nothing.
    static constexpr float k_FadeHeight = 0.6f;

private:
    static constexpr int k_MostCellsPerSide = 8;
    void DrawCells(std::size_t count, const glm::vec4* boxes, const float* heights, glm::vec2 low, glm::vec2 high, float y,
                   const glm::vec3& eye, float focal);
    std::unique_ptr<GlProgram> m_Program;
    unsigned m_Vao = 0, m_Buffer = 0;
};

} // namespace Platform::Graphics
