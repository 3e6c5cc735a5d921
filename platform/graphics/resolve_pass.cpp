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

// PACKED: four pixels of a row to a fragment, each as the four bytes the colour buffer would have
// stored (scaled to 0..255, rounded to the nearest even, clamped), in an RGBA32UI target a
// quarter as wide: the rasteriser pays per fragment as much as for the fetches.
constexpr const char* k_ResolveFragment = R"(
uniform sampler2DMS uSamples;
uniform int uHeight;
vec4 Average(ivec2 at) {
    vec4 sum = texelFetch(uSamples, at, 0);
    for (int i = 1; i < SAMPLES; ++i) sum += texelFetch(uSamples, at, i);
    return sum * (1.0 / float(SAMPLES));
}
#ifdef PACKED
out uvec4 fragColor;
uint Bytes(vec4 c) {
    uvec4 b = uvec4(clamp(roundEven(c * 255.0), 0.0, 255.0));
    return b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
}
void main() {
    ivec2 at = ivec2(int(gl_FragCoord.x) * 4, uHeight - 1 - int(gl_FragCoord.y));
    fragColor = uvec4(Bytes(Average(at)), Bytes(Average(at + ivec2(1, 0))), Bytes(Average(at + ivec2(2, 0))),
                      Bytes(Average(at + ivec2(3, 0))));
}
#else
out vec4 fragColor;
void main() { fragColor = Average(ivec2(int(gl_FragCoord.x), uHeight - 1 - int(gl_FragCoord.y))); }
#endif
)";

std::string ResolveSource(bool packed) {
    return "#version 330 core\n#define SAMPLES " + std::to_string(ResolvePass::k_Samples) + "\n" +
           (packed ? "#define PACKED\n" : "") + k_ResolveFragment;
}

} // namespace

ResolvePass::ResolvePass()
    : m_Program(std::make_unique<GlProgram>(k_ResolveVertex, ResolveSource(false).c_str())),
      m_Packed(std::make_unique<GlProgram>(k_ResolveVertex, ResolveSource(true).c_str())) {
    glGenVertexArrays(1, &m_Vao);
}

ResolvePass::~ResolvePass() { glDeleteVertexArrays(1, &m_Vao); }

void ResolvePass::Draw(unsigned samples, int width, int height) {
    const bool packed = Packs(width);
    GlProgram& p = packed ? *m_Packed : *m_Program;
    p.Use();
    glUniform1i(p.Uniform("uSamples"), 0);
    glUniform1i(p.Uniform("uHeight"), height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, samples);
    glViewport(0, 0, packed ? width / 4 : width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(m_Vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
}

} // namespace Platform::Graphics
