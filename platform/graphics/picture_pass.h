#pragma once

// Draws the room's pictures (the reference images as the camera sees them) on their quads.

#include "platform/graphics/frame_scene.h"
#include "platform/graphics/unit_quad.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

namespace Platform::Graphics {

class GlProgram;
class TextureCache;

class PicturePass {
public:
    explicit PicturePass(TextureCache& textures);
    ~PicturePass();
    PicturePass(const PicturePass&) = delete;
    PicturePass& operator=(const PicturePass&) = delete;

    void Draw(const std::vector<PictureDraw>& pictures, const glm::mat4& viewProjection);

private:
    TextureCache& m_Textures;
    std::unique_ptr<GlProgram> m_Program;
    UnitQuad m_Quad;
};

} // namespace Platform::Graphics
