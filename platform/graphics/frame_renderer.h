#pragma once

// Draws a FrameScene into an offscreen framebuffer (4x multisampled, resolved) and reads it back
// as an Image. The frame, pass by pass: the camera's view of the room first, as the background
// picture it is on a phone (the depth is cleared after it, so the viewer's content, the plane
// visuals and the feature points are always drawn over the room; among themselves they are
// depth-tested); then the content that is opaque or cut out, the contact shadows, the plane
// visuals, the see-through content from back to front, the feature points; the UI on top and the
// touches over everything. The same scene gives the same pixels on one machine. Uses the
// GlContext it is given, on that context's thread.

#include "platform/graphics/frame_scene.h"

#include <memory>

namespace Platform::Graphics {

class GlContext;
class TextureCache;
class MaterialPass;
class PicturePass;
class ContactShadowPass;
class PointPass;
class UiPass;
class ResolvePass;

class FrameRenderer {
public:
    // Compiles the shaders; throws GraphicsError when the context cannot run them, or when the
    // font cannot be read.
    explicit FrameRenderer(GlContext& context);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Draws `scene` and reads it back. Throws GraphicsError.
    Image Render(const FrameScene& scene);
    // Render in two halves, for a caller with other work to do while the picture is drawn: Draw
    // hands the frame to the rasteriser (whose threads go on drawing it after Draw returns);
    // ReadBack waits for it and returns it. A Draw before the ReadBack of the frame before it
    // replaces that frame. Both throw GraphicsError; ReadBack also when nothing was drawn.
    void Draw(const FrameScene& scene);
    Image ReadBack();
    // Into `picture`, whose pixel buffer is reused when it is large enough (a caller that shows
    // or writes picture after picture allocates none).
    void ReadBack(Image& picture);
    // Textures held in GL memory (each meshes' texture once per use as colour or data, until the
    // texture is gone).
    std::size_t UploadedTextures() const;
    // Meshes held in GL memory, and how many uploads of meshes there have been so far.
    std::size_t UploadedMeshes() const;
    std::size_t MeshUploads() const;

private:
    void Resize(int width, int height);
    void DrawWorld(const FrameScene& scene);

    GlContext& m_Context;
    std::unique_ptr<TextureCache> m_Textures;
    std::unique_ptr<MaterialPass> m_Materials;
    std::unique_ptr<PicturePass> m_Pictures;
    std::unique_ptr<ContactShadowPass> m_Shadows;
    std::unique_ptr<PointPass> m_Points;
    std::unique_ptr<UiPass> m_Ui;
    std::unique_ptr<ResolvePass> m_Resolve;
    struct Targets;
    std::unique_ptr<Targets> m_Targets;
};

} // namespace Platform::Graphics
