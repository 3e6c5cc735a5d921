/*
 * Draws a frame's UI items in list order, then the touch rings, as blended quads in pixel
 * coordinates with y up. Draw sets the shared GL state and binds the unit square once; Quad then
 * switches programs when the mode changes and sets the rectangle's uniforms. Label masks are
 * rendered on the CPU and kept as textures until the cache outgrows its bounds.
 */
#include "platform/graphics/ui_pass.h"

#include "platform/graphics/font.h"
#include "platform/graphics/gl_program.h"

#include <epoxy/gl.h>

#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <string>

namespace Platform::Graphics {

namespace {

constexpr std::size_t k_MaxTextCacheBytes = 64u << 20;

// Screen-space rectangles: a rounded box (MODE 0), a text mask (1), a touch ring (2); a program
// for each, as the software rasteriser runs every branch of a shader for every pixel.
constexpr const char* k_UiVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform vec2 uMin;
uniform vec2 uMax;
uniform vec2 uScreen;
out vec2 vPixel;
out vec2 vUv;
void main() {
    vUv = aPosition.xz + 0.5;
    vPixel = mix(uMin, uMax, vUv);
    gl_Position = vec4(vPixel / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Coverage comes from d, the signed distance to the shape's edge in pixels, negative inside. In a
// 100x40 box with radius 10 the centre has q = (-40, -10) and d = -20, so full alpha; on the edge
// d = 0 gives half. The touch ring peaks 3 pixels inside its quad's inscribed circle. The text
// mask's rows start at the top, hence the flipped v.
constexpr const char* k_UiFragment = R"(
in vec2 vPixel;
in vec2 vUv;
uniform vec2 uMin;
uniform vec2 uMax;
uniform vec4 uColor;
uniform float uRadius;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec2 centre = (uMin + uMax) * 0.5;
    vec2 half_ = (uMax - uMin) * 0.5;
#if MODE == 1
    float ink = uColor.a * texture(uTexture, vec2(vUv.x, 1.0 - vUv.y)).r;
    // Around and between the letters nothing shows: blending there would leave what is below.
    if (ink == 0.0) discard;
    fragColor = vec4(uColor.rgb, ink);
#elif MODE == 2
    float d = length(vPixel - centre) - half_.x;
    float fill = 1.0 - smoothstep(-1.0, 0.5, d);
    float ring = 1.0 - smoothstep(1.5, 3.0, abs(d + 3.0));
    fragColor = vec4(uColor.rgb, max(fill * uColor.a * 0.45, ring * 0.9));
#else
    float r = min(uRadius, min(half_.x, half_.y));
    vec2 q = abs(vPixel - centre) - half_ + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    fragColor = vec4(uColor.rgb, uColor.a * (1.0 - smoothstep(-0.5, 0.5, d)));
#endif
}
)";

// GLSL wants #version before everything else, and MODE must be defined before the branches that
// test it.
std::string UiFragmentSource(int mode) { return "#version 330 core\n#define MODE " + std::to_string(mode) + "\n" + k_UiFragment; }

} // namespace

UiPass::UiPass() : m_Font(std::make_unique<Font>()) {
    for (int mode = 0; mode < k_Modes; ++mode)
        m_Programs[mode] = std::make_unique<GlProgram>(k_UiVertex, UiFragmentSource(mode).c_str());
}

UiPass::~UiPass() { ForgetTexts(); }

void UiPass::ForgetTexts() {
    for (const auto& [key, texture] : m_Texts) glDeleteTextures(1, &texture);
    m_Texts.clear();
    m_TextBytes = 0;
}

// Relies on Draw having bound the square and set uScreen; m_Mode must match the program in use, or
// the uniforms go to the wrong one.
void UiPass::Quad(glm::vec2 min, glm::vec2 max, glm::vec4 color, int mode, float radius) {
    GlProgram& p = *m_Programs[mode];
    if (m_Mode != mode) {
        p.Use();
        m_Mode = mode;
    }
    glUniform2fv(p.Uniform("uMin"), 1, glm::value_ptr(min));
    glUniform2fv(p.Uniform("uMax"), 1, glm::value_ptr(max));
    glUniform4fv(p.Uniform("uColor"), 1, glm::value_ptr(color));
    glUniform1f(p.Uniform("uRadius"), radius);
    m_Quad.Draw();
}

void UiPass::Draw(const FrameScene& scene) {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Colour is blended by source alpha while the target's own alpha stays unchanged.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    m_Quad.Bind();
    for (const auto& p : m_Programs) {
        p->Use();
        glUniform2f(p->Uniform("uScreen"), static_cast<float>(scene.Width), static_cast<float>(scene.Height));
        glUniform1i(p->Uniform("uTexture"), 0);
    }
    // The loop above leaves the last program in use, so the record has to say so before the first
    // Quad.
    m_Mode = k_Modes - 1;
    // Masks of labels as drawn lately; a label that stays the same is neither set nor uploaded
    // again. A texture of its own each: the rasteriser would wait for every draw before that
    // reads a texture before it could be set anew.
    if (m_Texts.size() > 256 || m_TextBytes > k_MaxTextCacheBytes) ForgetTexts();
    // The cache is checked once a frame, before any label, so a single frame may go past the
    // bounds until the next Draw.
    const glm::vec2 screen(static_cast<float>(scene.Width), static_cast<float>(scene.Height));
    for (const FrameScene::UiItem& item : scene.Ui) {
        if (!item.IsText) {
            Quad(item.Rect.Min, item.Rect.Max, item.Rect.Color, 0, item.Rect.CornerRadius);
            continue;
        }
        const UiText& t = item.Label;
        // Converting NaN or infinity to int further down would be undefined.
        if (!std::isfinite(t.Min.x) || !std::isfinite(t.Min.y) || !std::isfinite(t.Max.x) || !std::isfinite(t.Max.y)) continue;
        // The part of the rectangle on the screen, on whole pixels: the mask is no larger.
        const glm::vec2 low = glm::clamp(glm::floor(t.Min), glm::vec2(0.0f), screen);
        const glm::vec2 high = glm::clamp(glm::ceil(t.Max), glm::vec2(0.0f), screen);
        const glm::ivec2 size(static_cast<int>(high.x - low.x), static_cast<int>(high.y - low.y));
        // A label wholly off the screen ends here: on an 800 pixel wide screen, x from 900 to 950
        // clamps to 800 at both ends.
        if (size.x <= 0 || size.y <= 0) continue;
        const glm::vec2 box = t.Max - t.Min;
        // Tells how far into the box the visible part begins: with Min.x = -20, low.x is 0 and the
        // mask starts 20 pixels in.
        const glm::vec2 origin(low.x - t.Min.x, t.Max.y - high.y); // from the box's top left, y down
        const Platform::TextStyle style{t.PixelSize, t.RichText, t.LineSpacing, false};
        const std::string_view shown = m_Font->Layout().ShownPart(t.Text, style, box, t.VerticalAlign);
        // Colour is left out because the shader applies it, so a recoloured label reuses its mask.
        // So does one moved by whole pixels while fully on screen: Min.x of 10.25 and 11.25 both
        // give origin.x = -0.25.
        auto key = std::make_tuple(std::string(shown), t.PixelSize, t.RichText, t.LineSpacing, t.Align, t.VerticalAlign, box.x,
                                   box.y, origin.x, origin.y, size.x, size.y);
        auto it = m_Texts.find(key);
        glActiveTexture(GL_TEXTURE0);
        if (it == m_Texts.end()) {
            const TextMask mask = m_Font->RenderInBox(shown, style, t.Align, t.VerticalAlign, box, origin, size);
            m_TextBytes += mask.Alpha.size() + shown.size(); // the mask and its key
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            // Mask rows are one byte per pixel without padding; the default alignment of 4 would
            // misread widths such as 41.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, mask.Width, mask.Height, 0, GL_RED, GL_UNSIGNED_BYTE, mask.Alpha.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            it = m_Texts.emplace(std::move(key), texture).first;
        } else {
            glBindTexture(GL_TEXTURE_2D, it->second);
        }
        // Uses the whole-pixel rectangle the mask was made for, not the label's own, so that
        // texels meet pixels one to one.
        Quad(low, high, t.Color, 1, 0.0f);
    }
    for (const glm::vec2& touch : scene.Touches)
        Quad(touch - glm::vec2(scene.TouchRadius + 4.0f), touch + glm::vec2(scene.TouchRadius + 4.0f), glm::vec4(1.0f), 2, 0.0f);
    glBindVertexArray(0);
}

} // namespace Platform::Graphics
