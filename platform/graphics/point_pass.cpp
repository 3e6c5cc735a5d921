/*
 * Uploads its list of points afresh on each draw and has the GPU turn each into one screen-facing
 * disc, the vertex shader choosing the size and the fragment shader cutting the shape. The
 * constructor creates the program, vertex array and buffer that Draw reuses, so a GL context must
 * be current there, in Draw and in the destructor.
 */
#include "platform/graphics/point_pass.h"

#include "platform/graphics/gl_program.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include <cstddef>

namespace Platform::Graphics {

namespace {

// The size shrinks with clip w, which is the depth under a perspective matrix: size 0.012 at focal
// 1000 and w 2 gives 6 pixels, while w 10 gives 1.2, raised to 3.
constexpr const char* k_PointVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aSize;
uniform mat4 uViewProjection;
uniform float uFocal;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    gl_PointSize = clamp(aSize * uFocal / max(gl_Position.w, 0.01), 3.0, 64.0);
    vColor = aColor;
}
)";

// Alpha fades over the outer quarter of the radius, which shows only with blending on; Draw leaves
// that to its caller.
constexpr const char* k_PointFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(gl_PointCoord - vec2(0.5)) * 2.0;
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.75, 1.0, r)));
}
)";

} // namespace

PointPass::PointPass() : m_Program(std::make_unique<GlProgram>(k_PointVertex, k_PointFragment)) {
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Buffer);
}

PointPass::~PointPass() {
    glDeleteBuffers(1, &m_Buffer);
    glDeleteVertexArrays(1, &m_Vao);
}

void PointPass::Draw(const std::vector<PointDraw>& points, const glm::mat4& viewProjection, float focal) {
    if (points.empty()) return;
    GlProgram& p = *m_Program;
    p.Use();
    glEnable(GL_PROGRAM_POINT_SIZE);
    glUniformMatrix4fv(p.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform1f(p.Uniform("uFocal"), focal);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(PointDraw)), points.data(), GL_STREAM_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(PointDraw));
    glEnableVertexAttribArray(0);
    // offsetof ties each location to its field, so the struct's order need not match the shader's.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PointDraw, Position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PointDraw, Color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PointDraw, Size)));
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points.size()));
    glDisable(GL_PROGRAM_POINT_SIZE);
}

} // namespace Platform::Graphics
