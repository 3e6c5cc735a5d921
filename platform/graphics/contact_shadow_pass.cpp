#include "platform/graphics/contact_shadow_pass.h"

#include "platform/graphics/gl_program.h"

#include <epoxy/gl.h>

#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <string>

namespace Platform::Graphics {

namespace {

constexpr const char* k_ShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
out vec2 vGround;
void main() {
    vGround = aPosition.xz;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

constexpr const char* k_ShadowFragment = R"(#version 330 core
in vec2 vGround;
uniform int uCount;
uniform vec4 uBoxes[32]; // centre x/z, half size x/z
uniform float uHeights[32];
uniform float uFade;
out vec4 fragColor;
void main() {
    float dark = 0.0;
    for (int i = 0; i < uCount; ++i) {
        vec2 half_ = uBoxes[i].zw;
        float radius = min(half_.x, half_.y) * 0.6;
        float height = uHeights[i];
        float blur = 0.06 + 0.3 * height + 0.15 * radius;
        vec2 q = abs(vGround - uBoxes[i].xy) - half_ + vec2(radius);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
        float fade = 1.0 - clamp(height / uFade, 0.0, 1.0);
        dark = max(dark, (1.0 - smoothstep(-0.3 * blur, blur, d)) * fade * fade);
    }
    fragColor = vec4(0.0, 0.0, 0.0, 0.55 * dark);
}
)";

} // namespace

ContactShadowPass::ContactShadowPass() : m_Program(std::make_unique<GlProgram>(k_ShadowVertex, k_ShadowFragment)) {
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Buffer);
}

ContactShadowPass::~ContactShadowPass() {
    glDeleteBuffers(1, &m_Buffer);
    glDeleteVertexArrays(1, &m_Vao);
}

void ContactShadowPass::Draw(const std::vector<ContactShadowDraw>& shadows, const glm::mat4& viewProjection) {
    if (shadows.empty()) return;
    GlProgram& p = *m_Program;
    p.Use();
    glUniformMatrix4fv(p.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform1f(p.Uniform("uFade"), k_FadeHeight);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDepthMask(GL_FALSE);
    for (const ContactShadowDraw& shadow : shadows) {
        std::vector<ContactShadowDraw::Part> parts;
        for (const auto& part : shadow.Parts) {
            const float height = part.Bottom - shadow.PlaneHeight;
            const glm::vec2 size = part.Max - part.Min;
            if (!(height < k_FadeHeight) || !(size.x > 0.0f) || !(size.y > 0.0f)) continue;
            parts.push_back(part);
        }
        if (parts.empty()) continue;
        const auto area = [](const ContactShadowDraw::Part& a) { return (a.Max.x - a.Min.x) * (a.Max.y - a.Min.y); };
        std::sort(parts.begin(), parts.end(), [&](const auto& a, const auto& b) { return area(a) > area(b); });
        if (parts.size() > k_MaxParts) parts.resize(k_MaxParts);
        glm::vec4 boxes[k_MaxParts];
        float heights[k_MaxParts];
        glm::vec2 low(1e30f), high(-1e30f);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& part = parts[i];
            boxes[i] = glm::vec4((part.Min + part.Max) * 0.5f, (part.Max - part.Min) * 0.5f);
            heights[i] = std::max(part.Bottom - shadow.PlaneHeight, 0.0f);
            // Room for the blur around the footprint.
            const float reach = 0.07f + 0.35f * heights[i] + 0.2f * std::min(boxes[i].z, boxes[i].w);
            low = glm::min(low, part.Min - reach);
            high = glm::max(high, part.Max + reach);
        }
        const float y = shadow.PlaneHeight;
        const float quad[] = {low.x, y, low.y, high.x, y, low.y,  high.x, y, high.y,
                              low.x, y, low.y, high.x, y, high.y, low.x,  y, high.y};
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
        glUniform1i(p.Uniform("uCount"), static_cast<GLint>(parts.size()));
        glUniform4fv(p.Uniform("uBoxes"), static_cast<GLsizei>(parts.size()), glm::value_ptr(boxes[0]));
        glUniform1fv(p.Uniform("uHeights"), static_cast<GLsizei>(parts.size()), heights);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDepthMask(GL_TRUE);
}

} // namespace Platform::Graphics
