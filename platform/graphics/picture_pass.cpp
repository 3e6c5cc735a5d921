/*
 * Draws each picture as a textured quad: the camera matrix and sampler are set once per Draw, the
 * texture and model matrix anew for each picture.
 */
#include "platform/graphics/picture_pass.h"

#include "platform/graphics/gl_program.h"
#include "platform/graphics/texture_cache.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

namespace Platform::Graphics {

namespace {

// Texture coordinates come from the xz position: z = -0.5 gives v = 1, z = 0.5 gives v = 0.
constexpr const char* k_PictureVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
uniform mat4 uModel;
out vec2 vUv;
void main() {
    vUv = vec2(aPosition.x + 0.5, 0.5 - aPosition.z);
    gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0);
}
)";

constexpr const char* k_PictureFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uTexture, vUv).rgb * 0.95, 1.0);
}
)";

} // namespace

PicturePass::PicturePass(TextureCache& textures)
    : m_Textures(textures), m_Program(std::make_unique<GlProgram>(k_PictureVertex, k_PictureFragment)) {}

// Defaulted here because unique_ptr must see GlProgram complete to delete it.
PicturePass::~PicturePass() = default;

void PicturePass::Draw(const std::vector<PictureDraw>& pictures, const glm::mat4& viewProjection) {
    if (pictures.empty()) return;
    GlProgram& p = *m_Program;
    p.Use();
    glUniformMatrix4fv(p.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform1i(p.Uniform("uTexture"), 0);
    m_Quad.Bind();
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Negative offsets pull depth towards the viewer, so a picture flush with a surface doesn't
    // flicker against it.
    glPolygonOffset(-1.0f, -1.0f);
    for (const PictureDraw& picture : pictures) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_Textures.For(picture.Picture));
        glUniformMatrix4fv(p.Uniform("uModel"), 1, GL_FALSE, glm::value_ptr(picture.World));
        m_Quad.Draw();
    }
    // Left enabled, the offset would also shift filled polygons drawn later.
    glDisable(GL_POLYGON_OFFSET_FILL);
}

} // namespace Platform::Graphics
