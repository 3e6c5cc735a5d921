#include "platform/graphics/resolve_pass.h"

#include "platform/graphics/gl_program.h"

#include <epoxy/gl.h>

#include <string>

namespace Platform::Graphics {

namespace {

// One triangle over the whole target, its corners from the vertex's index.
constexpr const char* k_ResolveVertex = R"(#version 330 core
void main() {
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";

constexpr const char* k_ResolveFragment = R"(
uniform sampler2DMS uSamples;
uniform int uHeight;
out vec4 fragColor;
void main() {
    ivec2 at = ivec2(int(gl_FragCoord.x), uHeight - 1 - int(gl_FragCoord.y));
    vec4 sum = texelFetch(uSamples, at, 0);
    for (int i = 1; i < SAMPLES; ++i) sum += texelFetch(uSamples, at, i);
    fragColor = sum * (1.0 / float(SAMPLES));
}
)";

} // namespace

ResolvePass::ResolvePass()
    : m_Program(std::make_unique<GlProgram>(
          k_ResolveVertex,
          ("#version 330 core\n#define SAMPLES " + std::to_string(k_Samples) + "\n" + k_ResolveFragment).c_str())) {
    glGenVertexArrays(1, &m_Vao);
}

ResolvePass::~ResolvePass() { glDeleteVertexArrays(1, &m_Vao); }

void ResolvePass::Draw(unsigned samples, int width, int height) {
    GlProgram& p = *m_Program;
    p.Use();
    glUniform1i(p.Uniform("uSamples"), 0);
    glUniform1i(p.Uniform("uHeight"), height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, samples);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(m_Vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
}

} // namespace Platform::Graphics
