/*
 * Keeps one static square on the GPU for its whole lifetime, so construction and destruction need
 * a current GL context.
 */
#include "platform/graphics/unit_quad.h"

#include <epoxy/gl.h>

namespace Platform::Graphics {

namespace {

constexpr float k_UnitQuadCorners[] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f,  0, 0.5f,
                                       -0.5f, 0, -0.5f, 0.5f, 0, 0.5f,  -0.5f, 0, 0.5f};

} // namespace

UnitQuad::UnitQuad() {
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Buffer);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof k_UnitQuadCorners, k_UnitQuadCorners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Stride 0 means tightly packed. This call also records the bound buffer in the vertex array,
    // so Bind needs no buffer binding.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
}

UnitQuad::~UnitQuad() {
    glDeleteBuffers(1, &m_Buffer);
    glDeleteVertexArrays(1, &m_Vao);
}

void UnitQuad::Bind() const { glBindVertexArray(m_Vao); }

// Six vertices, three for each triangle.
void UnitQuad::Draw() const { glDrawArrays(GL_TRIANGLES, 0, 6); }

} // namespace Platform::Graphics
