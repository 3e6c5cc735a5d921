#include "platform/graphics/frame_renderer.h"

#include "platform/graphics/contact_shadow_pass.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/material_pass.h"
#include "platform/graphics/mesh_buffers.h"
#include "platform/graphics/picture_pass.h"
#include "platform/graphics/point_pass.h"
#include "platform/graphics/resolve_pass.h"
#include "platform/graphics/scene_lights.h"
#include "platform/graphics/texture_cache.h"
#include "platform/graphics/ui_pass.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Platform::Graphics {

namespace {

constexpr int k_Samples = ResolvePass::k_Samples;

// Where a draw's middle lies in the world, for sorting see-through draws.
glm::vec3 CentreOf(const MeshDraw& draw) {
    const glm::vec3 local = (draw.Geometry->BoundsMin + draw.Geometry->BoundsMax) * 0.5f;
    return glm::vec3(draw.World * glm::vec4(local, 1.0f));
}

} // namespace

struct FrameRenderer::Targets {
    GLuint MsFbo = 0, MsColor = 0, MsDepth = 0, Fbo = 0, Color = 0;
    int Width = 0, Height = 0;
    bool Drawn = false; // a frame waits in Fbo for its read-back
};

FrameRenderer::FrameRenderer(GlContext& context) : m_Context(context), m_Targets(std::make_unique<Targets>()) {
    m_Context.MakeCurrent();
    m_Textures = std::make_unique<TextureCache>();
    m_Materials = std::make_unique<MaterialPass>(*m_Textures);
    m_Pictures = std::make_unique<PicturePass>(*m_Textures);
    m_Shadows = std::make_unique<ContactShadowPass>();
    m_Points = std::make_unique<PointPass>();
    m_Ui = std::make_unique<UiPass>();
    m_Resolve = std::make_unique<ResolvePass>();
}

FrameRenderer::~FrameRenderer() {
    m_Context.MakeCurrent();
    m_Resolve.reset();
    m_Ui.reset();
    m_Points.reset();
    m_Shadows.reset();
    m_Pictures.reset();
    m_Materials.reset();
    m_Textures.reset();
    Resize(0, 0);
}

std::size_t FrameRenderer::UploadedTextures() const { return m_Textures->Textures(); }
std::size_t FrameRenderer::UploadedMeshes() const { return m_Materials->Buffers().Meshes(); }
std::size_t FrameRenderer::MeshUploads() const { return m_Materials->Buffers().Uploads(); }

void FrameRenderer::Resize(int width, int height) {
    Targets& t = *m_Targets;
    if (t.Width == width && t.Height == height) return;
    if (t.Fbo) {
        glDeleteFramebuffers(1, &t.Fbo);
        glDeleteFramebuffers(1, &t.MsFbo);
        const GLuint rbs[] = {t.MsDepth, t.Color};
        glDeleteRenderbuffers(2, rbs);
        glDeleteTextures(1, &t.MsColor);
        t.Fbo = t.MsFbo = 0;
    }
    t.Width = width;
    t.Height = height;
    t.Drawn = false;
    if (width <= 0 || height <= 0) return;
    // The samples are a texture: the resolve reads them.
    glGenTextures(1, &t.MsColor);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.MsColor);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, k_Samples, GL_RGBA8, width, height, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glGenRenderbuffers(1, &t.MsDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.MsDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, k_Samples, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &t.MsFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.MsFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, t.MsColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.MsDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw GraphicsError("the multisampled framebuffer is not complete");
    glGenRenderbuffers(1, &t.Color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.Color);
    if (ResolvePass::Packs(width))
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32UI, width / 4, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &t.Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.Fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.Color);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw GraphicsError("the framebuffer is not complete");
}

void FrameRenderer::Draw(const FrameScene& scene) {
    if (scene.Width <= 0 || scene.Height <= 0 || scene.Width > 8192 || scene.Height > 8192)
        throw GraphicsError("a frame of " + std::to_string(scene.Width) + "x" + std::to_string(scene.Height) +
                            " pixels cannot be drawn");
    m_Context.MakeCurrent();
    m_Textures->FreeGone();
    m_Materials->FreeGone();
    Resize(scene.Width, scene.Height);
    Targets& t = *m_Targets;
    t.Drawn = false;
    glBindFramebuffer(GL_FRAMEBUFFER, t.MsFbo);
    glViewport(0, 0, scene.Width, scene.Height);
    // A screen is opaque: the clear makes alpha 1 and every pass keeps it (blending leaves the
    // alpha as it is, what is drawn without blending writes 1), so the picture reads back as it is.
    glClearColor(scene.Background.r, scene.Background.g, scene.Background.b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene.HasCamera) DrawWorld(scene);
    m_Ui->Draw(scene);

    // The resolve turns the picture upside down, so that it reads back in the picture's order
    // with no copy of its own.
    glBindFramebuffer(GL_FRAMEBUFFER, t.Fbo);
    m_Resolve->Draw(t.MsColor, scene.Width, scene.Height);
    // Hands the frame to the rasteriser's threads now, not at the read-back.
    glFlush();
    if (glGetError() != GL_NO_ERROR) throw GraphicsError("OpenGL reported an error while drawing a frame");
    t.Drawn = true;
}

void FrameRenderer::ReadBack(Image& picture) {
    Targets& t = *m_Targets;
    if (!t.Drawn) throw GraphicsError("no frame was drawn to read back");
    t.Drawn = false;
    m_Context.MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.Fbo);
    // Every byte is written by the read: a buffer of the right size is used as it is, with no
    // clearing and no new pages.
    picture.Width = t.Width;
    picture.Height = t.Height;
    picture.Pixels.resize(static_cast<std::size_t>(t.Width) * static_cast<std::size_t>(t.Height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (ResolvePass::Packs(t.Width))
        glReadPixels(0, 0, t.Width / 4, t.Height, GL_RGBA_INTEGER, GL_UNSIGNED_INT, picture.Pixels.data());
    else
        glReadPixels(0, 0, t.Width, t.Height, GL_RGBA, GL_UNSIGNED_BYTE, picture.Pixels.data());
    if (glGetError() != GL_NO_ERROR) throw GraphicsError("OpenGL reported an error while reading a frame back");
}

Image FrameRenderer::ReadBack() {
    Image picture;
    ReadBack(picture);
    return picture;
}

Image FrameRenderer::Render(const FrameScene& scene) {
    Draw(scene);
    return ReadBack();
}

void FrameRenderer::DrawWorld(const FrameScene& scene) {
    // The scene's camera looks along +z with x to the right; GL's looks along -z.
    const glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), scene.CameraPosition) * glm::mat4_cast(scene.CameraRotation);
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
    const float aspect = static_cast<float>(scene.Width) / static_cast<float>(scene.Height);
    const glm::mat4 projection = glm::perspective(glm::radians(scene.FieldOfView), aspect, scene.Near, scene.Far);
    const glm::mat4 viewProjection = projection * view;
    const float focal = static_cast<float>(scene.Height) * 0.5f / std::tan(glm::radians(scene.FieldOfView) * 0.5f);
    // The near plane's corners in view are this far from the eye (with a margin for rounding).
    const float slope = std::tan(glm::radians(scene.FieldOfView) * 0.5f);
    const float clipReach = scene.Near * std::sqrt(1.0f + slope * slope * (1.0f + aspect * aspect)) * 1.01f;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    const SceneLights lights = LightsOf(scene);
    const auto drawAll = [&](auto&& wanted) {
        for (const MeshDraw& draw : scene.Meshes)
            if (draw.Geometry && wanted(draw)) m_Materials->Draw(draw);
    };

    // The room is the camera image: drawn first, opaque then see-through, with depth only among
    // its own shapes. Then the depth is cleared, so that the tracker's visuals and the content
    // are drawn over the picture wherever they are (a phone has no occlusion by the real room):
    // content a little below the floor stays in sight.
    m_Materials->Begin(viewProjection, scene.CameraPosition, clipReach, lights);
    drawAll([](const MeshDraw& d) { return d.Style == Shading::Room && !IsBlended(d); });
    m_Pictures->Draw(scene.Pictures, viewProjection);
    m_Materials->Begin(viewProjection, scene.CameraPosition, clipReach, lights);
    glDepthMask(GL_FALSE);
    drawAll([](const MeshDraw& d) { return d.Style == Shading::Room && IsBlended(d); });
    glDepthMask(GL_TRUE);
    // Only the content, the plane visuals and the feature points test depth after the room: on a
    // screen with none of them (most screens before a presentation is placed) the room's depth
    // is left as it is. (Clearing under them alone is no cheaper: a clear with a scissor is drawn.)
    const bool depthAfter = !scene.Points.empty() || std::any_of(scene.Meshes.begin(), scene.Meshes.end(), [](const MeshDraw& d) {
        return d.Geometry && d.Style != Shading::Room;
    });
    if (depthAfter) glClear(GL_DEPTH_BUFFER_BIT);

    // Over the picture: the contact shadows (on the floor, under everything the viewer draws),
    // content that is opaque or cut out, the plane visuals, then what is see-through from the
    // farthest to the nearest.
    m_Shadows->Draw(scene.Shadows, viewProjection, scene.CameraPosition, focal);
    m_Materials->Begin(viewProjection, scene.CameraPosition, clipReach, lights);
    drawAll([](const MeshDraw& d) { return d.Style == Shading::Lit && !IsBlended(d); });
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2.0f, -2.0f);
    drawAll([](const MeshDraw& d) { return d.Style == Shading::PlaneVisual; });
    glDisable(GL_POLYGON_OFFSET_FILL);
    std::vector<std::pair<float, const MeshDraw*>> blended;
    for (const MeshDraw& draw : scene.Meshes)
        if (draw.Geometry && draw.Style == Shading::Lit && IsBlended(draw)) {
            const glm::vec3 d = CentreOf(draw) - scene.CameraPosition;
            blended.emplace_back(glm::dot(d, d), &draw);
        }
    std::stable_sort(blended.begin(), blended.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [distance, draw] : blended) m_Materials->Draw(*draw);

    m_Points->Draw(scene.Points, viewProjection, focal);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

} // namespace Platform::Graphics
