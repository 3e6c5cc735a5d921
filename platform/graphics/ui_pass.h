#pragma once

// Draws the screen's UI over the world: rounded rectangles, labels (each mask a texture of its
// own, kept while the label stays the same, up to a bound) and the touch rings over everything.

#include "platform/graphics/frame_scene.h"
#include "platform/graphics/unit_quad.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace Platform::Graphics {

class Font;
class GlProgram;

class UiPass {
public:
    // Throws GraphicsError when the font cannot be read.
    UiPass();
    ~UiPass();
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

    void Draw(const FrameScene& scene);

private:
    void Quad(glm::vec2 min, glm::vec2 max, glm::vec4 color, int mode, float radius);
    void ForgetTexts();

    std::unique_ptr<Font> m_Font;
    static constexpr int k_Modes = 3; // rounded box, text mask, touch ring
    std::unique_ptr<GlProgram> m_Programs[k_Modes];
    int m_Mode = 0; // whose program is current
    UnitQuad m_Quad;
    // Each label's mask as a texture (its name), by what the mask is made from.
    std::map<
        std::tuple<std::string, float, bool, float, TextAlign, Platform::VerticalAlignment, float, float, float, float, int, int>,
        unsigned>
        m_Texts;
    std::size_t m_TextBytes = 0;
};

} // namespace Platform::Graphics
