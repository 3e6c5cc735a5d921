/*
 * Turns the parts above a plane into a few blended quads whose fragment shader darkens the ground
 * under them. Draw sets the state shared by all shadows, then for each shadow filters the parts,
 * keeps the largest, and works out the rectangle the blur can reach. DrawCells splits that
 * rectangle into a grid and issues one draw for each cell some part reaches. Blending is not set
 * here, so the caller must have it enabled, as FrameRenderer::DrawWorld does. The shader's array
 * sizes and blur formula have counterparts in the C++ code and must change together with them.
 */
#include "platform/graphics/contact_shadow_pass.h"

#include "platform/graphics/gl_program.h"

#include <epoxy/gl.h>

#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace Platform::Graphics {

namespace {

// Positions arrive in world space, so x and z pass straight through as the ground coordinates that
// the boxes are given in.
constexpr const char* k_ShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
out vec2 vGround;
void main() {
    vGround = aPosition.xz;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Here d is the signed distance to a rounded rectangle, negative inside. Darkness is full below
// -0.3 blur and gone at blur, and the maximum over the parts keeps overlapping footprints from
// adding up. For a part on the plane with half sizes 0.5 and 0.5, radius is 0.3 and blur 0.105; at
// the middle of an edge d is 0, dark about 0.86 and alpha about 0.48. The array length 32 must
// match k_MaxParts.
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
    // Past every part's blur: blending nothing would leave the floor as it is.
    if (dark == 0.0) discard;
    fragColor = vec4(0.0, 0.0, 0.0, 0.55 * dark);
}
)";

} // namespace

// Needs a current GL context, which FrameRenderer's constructor provides before it makes the
// passes.
ContactShadowPass::ContactShadowPass() : m_Program(std::make_unique<GlProgram>(k_ShadowVertex, k_ShadowFragment)) {
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Buffer);
}

// The context must be current here too, since the names are deleted through it.
ContactShadowPass::~ContactShadowPass() {
    glDeleteBuffers(1, &m_Buffer);
    glDeleteVertexArrays(1, &m_Vao);
}

void ContactShadowPass::Draw(const std::vector<ContactShadowDraw>& shadows, const glm::mat4& viewProjection, const glm::vec3& eye,
                             float focal) {
    if (shadows.empty()) return;
    GlProgram& p = *m_Program;
    p.Use();
    glUniformMatrix4fv(p.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform1f(p.Uniform("uFade"), k_FadeHeight);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glEnableVertexAttribArray(0);
    // The attribute keeps referring to m_Buffer, so DrawCells can refill that buffer for each cell
    // without setting the pointer again.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Drawn on the cleared depth, under everything after: the depth test would pass everywhere.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    for (const ContactShadowDraw& shadow : shadows) {
        std::vector<ContactShadowDraw::Part> parts;
        for (const auto& part : shadow.Parts) {
            const float height = part.Bottom - shadow.PlaneHeight;
            const glm::vec2 size = part.Max - part.Min;
            // Written as negated comparisons so that a NaN height or size is dropped as well. A
            // part below the plane has a negative height and passes.
            if (!(height < k_FadeHeight) || !(size.x > 0.0f) || !(size.y > 0.0f)) continue;
            parts.push_back(part);
        }
        if (parts.empty()) continue;
        const auto area = [](const ContactShadowDraw::Part& a) { return (a.Max.x - a.Min.x) * (a.Max.y - a.Min.y); };
        // Sorting by area first makes the cut below drop the smallest footprints.
        std::sort(parts.begin(), parts.end(), [&](const auto& a, const auto& b) { return area(a) > area(b); });
        if (parts.size() > k_MaxParts) parts.resize(k_MaxParts);
        glm::vec4 boxes[k_MaxParts];
        float heights[k_MaxParts];
        // Starts inside out, so the first part sets both corners.
        glm::vec2 low(1e30f), high(-1e30f);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& part = parts[i];
            boxes[i] = glm::vec4((part.Min + part.Max) * 0.5f, (part.Max - part.Min) * 0.5f);
            // A part that dips below the plane counts as touching it, which gives the sharpest and
            // darkest shadow.
            heights[i] = std::max(part.Bottom - shadow.PlaneHeight, 0.0f);
            // Room for the blur around the footprint.
            const float reach = 0.07f + 0.35f * heights[i] + 0.2f * std::min(boxes[i].z, boxes[i].w);
            // The reach must stay at least as large as the shader's blur, or the shadow would end
            // in a hard edge. For half sizes 0.5 and 0.25 at height 0.1, the blur is 0.1125 and
            // the reach 0.155.
            low = glm::min(low, part.Min - reach);
            high = glm::max(high, part.Max + reach);
        }
        DrawCells(parts.size(), boxes, heights, low, high, shadow.PlaneHeight, eye, focal);
    }
    // DrawWorld draws the content next and relies on depth testing and writing being on again.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

// Expects 1 to k_MaxParts parts, with the program, vertex array and buffer already bound by Draw.
void ContactShadowPass::DrawCells(std::size_t count, const glm::vec4* boxes, const float* heights, glm::vec2 low, glm::vec2 high,
                                  float y, const glm::vec3& eye, float focal) {
    GlProgram& p = *m_Program;
    // The quad in cells, each shaded with only the parts whose blur reaches into it: a part
    // darkens nothing farther than its blur from its footprint, and the fragment shader of the
    // software rasteriser pays for every part it loops over. Reaching into a cell is judged with
    // a margin of two pixels on the plane (the fragments along a cell's edges are shaded at their
    // pixels' centres). A cell that no part reaches is not drawn: it would blend nothing.
    const float above = eye.y - y;
    // One part gives 2 cells a side, 5 parts give 6, and 32 would give 12 but are capped at 8.
    // With the eye almost on or below the plane the margin's division by its height would break
    // down, so a single cell takes all parts.
    const int side =
        above > 0.01f ? std::min(k_MostCellsPerSide, 2 * static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))))) : 1;
    // Neighbouring cells compute their common edge with the same expression, so no gap or doubly
    // blended strip appears between them. The last edge returns the bound itself, free of
    // rounding.
    const auto at = [side](float from, float to, int i) {
        return i == side ? to : from + (to - from) * static_cast<float>(i) / static_cast<float>(side);
    };
    float blur[k_MaxParts];
    // The shader's blur, where 0.6 is its radius factor, enlarged slightly so that rounding cannot
    // leave out a part that still darkens the cell.
    for (std::size_t i = 0; i < count; ++i)
        blur[i] = (0.06f + 0.3f * heights[i] + 0.15f * std::min(boxes[i].z, boxes[i].w) * 0.6f) * 1.001f + 1e-5f;
    glm::vec4 cellBoxes[k_MaxParts];
    float cellHeights[k_MaxParts];
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const glm::vec2 from(at(low.x, high.x, i), at(low.y, high.y, j)),
                to(at(low.x, high.x, i + 1), at(low.y, high.y, j + 1));
            float margin = 0.0f;
            if (side > 1)
                for (const glm::vec2 corner : {from, to, glm::vec2(from.x, to.y), glm::vec2(to.x, from.y)}) {
                    const glm::vec3 d = glm::vec3(corner.x, y, corner.y) - eye;
                    // At distance r a pixel covers about r * r / (focal * above) along the plane,
                    // stretched by the slanting view. With r 3, focal 1000 and the eye 1.5 above,
                    // that is 0.006, so the margin is 0.0121. The farthest point of a cell is one
                    // of its corners, so the largest corner value covers the whole cell.
                    margin = std::max(margin, 2.0f * glm::dot(d, d) / (focal * above) + 1e-4f);
                }
            GLsizei reaching = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const glm::vec2 centre(boxes[k].x, boxes[k].y), half = glm::vec2(boxes[k].z, boxes[k].w) + blur[k] + margin;
                if (side > 1 && (to.x < centre.x - half.x || from.x > centre.x + half.x || to.y < centre.y - half.y ||
                                 from.y > centre.y + half.y))
                    continue;
                cellBoxes[reaching] = boxes[k];
                cellHeights[reaching] = heights[k];
                ++reaching;
            }
            if (reaching == 0) continue;
            const float quad[] = {from.x, y, from.y, to.x, y, from.y, to.x,   y, to.y,
                                  from.x, y, from.y, to.x, y, to.y,   from.x, y, to.y};
            // New storage for each cell leaves the vertices of draws already issued intact.
            glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
            glUniform1i(p.Uniform("uCount"), reaching);
            glUniform4fv(p.Uniform("uBoxes"), reaching, glm::value_ptr(cellBoxes[0]));
            glUniform1fv(p.Uniform("uHeights"), reaching, cellHeights);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
}

} // namespace Platform::Graphics
