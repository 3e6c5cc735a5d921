#pragma once

// Draws a FrameScene into an offscreen framebuffer (4x multisampled, resolved) and reads it back
// as an Image. The camera's view of the room first, as the background picture it is on a phone:
// the depth is cleared after it, so the viewer's content, the plane visuals and the feature
// points are always drawn over the room (among themselves they are depth-tested); then the UI on
// top and the touches over everything. The same scene gives the
// same pixels on one machine. Uses the GlContext it is given, on that context's thread.

#include "platform/graphics/frame_scene.h"

#include <map>
#include <memory>
#include <string>

namespace Platform::Graphics {

class Font;
class GlContext;

class FrameRenderer {
public:
    // Compiles the shaders; throws GraphicsError when the context cannot run them, or when the
    // font cannot be read.
    explicit FrameRenderer(GlContext& context);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    Image Render(const FrameScene& scene);
    // Textures held in GL memory (each meshes' texture once, until the texture is gone).
    std::size_t UploadedTextures() const;

private:
    struct Gl;
    void Resize(int width, int height);
    void DrawWorld(const FrameScene& scene);
    void DrawUi(const FrameScene& scene);
    unsigned TextureFor(const std::shared_ptr<const Image>& picture);
    // 0 when the texture cannot be drawn.
    unsigned TextureFor(const std::shared_ptr<const Texture>& texture);
    void FreeGoneTextures();

    GlContext& m_Context;
    std::unique_ptr<Font> m_Font;
    std::unique_ptr<Gl> m_Gl;
};

} // namespace Platform::Graphics
