// The renderer on Mesa's software rasteriser: what lands where on the screen, text with Czech
// letters, see-through plane visuals, touches, the same pixels for the same frame, meshes kept in
// GL memory, and skinned and morphing meshes drawn in their poses.
#include "platform/graphics/font.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/mesh_buffers.h"
#include "platform/graphics/scene_capture.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_metrics.h"

#include "tests/platform/graphics/gl_suite.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <set>

namespace {

using namespace Platform::Graphics;

class Renderer : public GraphicsTest::GlSuite {
protected:
    static FrameScene Room() {
        FrameScene frame;
        frame.Width = 120;
        frame.Height = 200;
        frame.Background = {0.0f, 0.0f, 1.0f};
        frame.HasCamera = true; // at the origin, looking along +z
        return frame;
    }
    static glm::ivec3 Pixel(const Image& image, int x, int yFromBottom) {
        const std::uint8_t* p = image.At(x, image.Height - 1 - yFromBottom);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(Renderer, TheCameraSeesWhatLiesAheadAndNotWhatLiesBehind) {
    FrameScene frame = Room();
    const auto box = MakeUnitBox();
    // Red ahead, in the middle; green behind the camera.
    frame.Meshes.push_back({box, glm::translate(glm::mat4(1.0f), {0, 0, 3}), {1, 0, 0, 1}, Shading::Room});
    frame.Meshes.push_back({box, glm::translate(glm::mat4(1.0f), {0, 0, -3}), {0, 1, 0, 1}, Shading::Room});
    // A white box up and to the right: screen y goes up, x to the right.
    frame.Meshes.push_back({box, glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 4}), {1, 1, 1, 1}, Shading::Room});
    const Image image = renderer->Render(frame);
    ASSERT_EQ(image.Width, 120);
    ASSERT_EQ(image.Height, 200);
    const glm::ivec3 centre = Pixel(image, 60, 100);
    EXPECT_GT(centre.r, 120);
    EXPECT_EQ(centre.g, 0);
    EXPECT_EQ(Pixel(image, 5, 5), glm::ivec3(0, 0, 255)); // background
    // The white box: project (1, 2, 4) with a 60 degree vertical field of view.
    const float f = 100.0f / std::tan(glm::radians(30.0f));
    const int x = 60 + static_cast<int>(f * 1.0f / 4.0f), y = 100 + static_cast<int>(f * 2.0f / 4.0f);
    EXPECT_GT(Pixel(image, x, y).g, 150);
    for (std::size_t i = 0; i < image.Pixels.size(); i += 4) ASSERT_FALSE(image.Pixels[i + 1] > 200 && image.Pixels[i] < 50);
}

// Content is shaded in linear light and written as sRGB: this undoes the encoding.
double Linear(int encoded) {
    const double c = encoded / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A room's box hides its back faces only while they lie behind its front ones: seen from inside,
// or through the near plane cutting into it, its inside shows.
TEST_F(Renderer, ARoomsBoxShowsItsInsideAroundTheCameraAndWhereTheNearPlaneCutsIt) {
    const auto box = MakeUnitBox();
    struct Case {
        const char* What;
        glm::mat4 World;
    };
    const Case cases[] = {
        {"around the camera", glm::scale(glm::mat4(1.0f), glm::vec3(10.0f))},
        // Its near face 2 cm from the eye, nearer than the near plane.
        {"cut by the near plane", glm::scale(glm::translate(glm::mat4(1.0f), {0, 0, 1.02f}), glm::vec3(4.0f, 4.0f, 2.0f))},
        {"ahead, from outside", glm::translate(glm::mat4(1.0f), {0, 0, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FrameScene frame = Room();
        frame.Meshes.push_back({box, c.World, {1, 0, 0, 1}, Shading::Room});
        const Image image = renderer->Render(frame);
        const glm::ivec3 centre = Pixel(image, 60, 100);
        EXPECT_GT(centre.r, 120);
        EXPECT_EQ(centre.b, 0);
    }
}

// A room's shape whose faces have one normal each is shaded once a vertex: the same as shading it
// at every pixel, from outside and from inside (where the faces show their other side). The
// same box with its normals of unequal lengths (the same directions) is shaded at each pixel.
TEST_F(Renderer, ARoomsFlatFacesAreShadedAsAtEveryPixel) {
    const std::shared_ptr<const Platform::Mesh> box = MakeUnitBox();
    auto stretched = std::make_shared<Platform::Mesh>(*box);
    std::vector<glm::vec3> normals(box->Normals.begin(), box->Normals.end());
    for (std::size_t i = 0; i < normals.size(); ++i) normals[i] *= 1.0f + 0.5f * static_cast<float>(i % 3);
    stretched->Normals = normals;
    {
        context->MakeCurrent();
        MeshBuffers buffers;
        EXPECT_TRUE(buffers.For(box)->FlatNormals);
        EXPECT_FALSE(buffers.For(stretched)->FlatNormals);
    }
    const glm::mat4 turned = glm::rotate(glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(1, 0, 0)), 0.7f, glm::vec3(0, 1, 0));
    const glm::mat4 worlds[] = {glm::translate(glm::mat4(1.0f), {0, 0, 3}) * turned, glm::scale(turned, glm::vec3(10.0f))};
    for (const glm::mat4& world : worlds) {
        FrameScene flat = Room(), smooth = Room();
        flat.Meshes.push_back({box, world, {0.8f, 0.6f, 0.4f, 1}, Shading::Room});
        smooth.Meshes.push_back({stretched, world, {0.8f, 0.6f, 0.4f, 1}, Shading::Room});
        const Image a = renderer->Render(flat), b = renderer->Render(smooth);
        int largest = 0;
        std::set<int> shades;
        for (std::size_t i = 0; i < a.Pixels.size(); ++i) {
            largest = std::max(largest, std::abs(a.Pixels[i] - b.Pixels[i]));
            if (i % 4 == 0) shades.insert(a.Pixels[i]);
        }
        EXPECT_LE(largest, 1);
        EXPECT_GE(shades.size(), 3u) << "faces of several shades are in sight";
    }
}

TEST_F(Renderer, ContentIsLitByAmbientAndLightEstimate) {
    FrameScene frame = Room();
    frame.Meshes.push_back({MakeUnitBox(), glm::translate(glm::mat4(1.0f), {0, 0, 3}), {0.5f, 0.5f, 0.5f, 1}, Shading::Lit});
    frame.Light = {glm::vec3(0.2f), glm::vec3(0.2f), glm::vec3(0.2f)};
    frame.LightIntensity = 1.0f;
    const int bright = Pixel(renderer->Render(frame), 60, 100).r;
    frame.LightIntensity = 0.5f;
    const int dim = Pixel(renderer->Render(frame), 60, 100).r;
    EXPECT_NEAR(Linear(dim) * 2.0, Linear(bright), 0.02);
    // The estimate's colour tints both lights.
    frame.LightColor = {1.0f, 0.5f, 0.5f};
    const glm::ivec3 warm = Pixel(renderer->Render(frame), 60, 100);
    EXPECT_EQ(warm.r, dim);
    EXPECT_NEAR(Linear(warm.g) * 2.0, Linear(dim), 0.02);
    frame.LightColor = glm::vec3(1.0f);
    frame.LightIntensity = 0.0f;
    EXPECT_EQ(Pixel(renderer->Render(frame), 60, 100), glm::ivec3(0)) << "no light, nothing seen";
}

TEST_F(Renderer, PlaneVisualsLetTheRoomShowThrough) {
    FrameScene frame = Room();
    frame.Meshes.push_back({MakeUnitBox(),
                            glm::scale(glm::translate(glm::mat4(1.0f), {0, 0, 4}), glm::vec3(10, 10, 1)),
                            {1, 0, 0, 1},
                            Shading::Room});
    const glm::ivec3 before = Pixel(renderer->Render(frame), 60, 100);
    // A plane visual between the camera and the wall, facing the camera.
    const glm::mat4 upright = glm::rotate(glm::translate(glm::mat4(1.0f), {0, 0, 2}), glm::radians(-90.0f), glm::vec3(1, 0, 0));
    frame.Meshes.push_back({MakeUnitQuad(), glm::scale(upright, glm::vec3(4, 1, 4)), {0, 0.8f, 1, 1}, Shading::PlaneVisual});
    const Image image = renderer->Render(frame);
    int tinted = 0;
    for (int x = 20; x < 100; ++x) {
        const glm::ivec3 p = Pixel(image, x, 100);
        EXPECT_GT(p.r, 60) << x; // the wall still shows
        tinted += p.b > 20 ? 1 : 0;
    }
    EXPECT_GT(tinted, 60);
    EXPECT_GT(before.r, 60);
}

// The room is the camera's picture: what the viewer draws is over it even where it lies behind
// the room's surfaces (content placed a little below the floor), and depth-tested among itself.
TEST_F(Renderer, ContentAndTrackerVisualsAreDrawnOverTheRoomWhereverTheyAre) {
    FrameScene frame = Room();
    const auto box = MakeUnitBox();
    // A red wall whose face is 4 m ahead; a green content box 1 cm behind that face, a blue one
    // partly in front of the green, and a plane visual behind the wall on the left.
    frame.Meshes.push_back(
        {box, glm::scale(glm::translate(glm::mat4(1.0f), {0, 0, 4.5f}), glm::vec3(10, 10, 1)), {1, 0, 0, 1}, Shading::Room});
    frame.Meshes.push_back(
        {box, glm::scale(glm::translate(glm::mat4(1.0f), {0, 0, 4.21f}), glm::vec3(0.4f)), {0, 1, 0, 1}, Shading::Lit});
    frame.Meshes.push_back(
        {box, glm::scale(glm::translate(glm::mat4(1.0f), {0.2f, 0, 4.0f}), glm::vec3(0.2f)), {0, 0, 1, 1}, Shading::Lit});
    const glm::mat4 upright =
        glm::rotate(glm::translate(glm::mat4(1.0f), {-1.2f, 0, 6}), glm::radians(-90.0f), glm::vec3(1, 0, 0));
    frame.Meshes.push_back({MakeUnitQuad(), glm::scale(upright, glm::vec3(1, 1, 1)), {0, 0.8f, 1, 1}, Shading::PlaneVisual});
    frame.Light = {glm::vec3(0.6f), glm::vec3(0.6f), glm::vec3(0.6f)};
    const Image image = renderer->Render(frame);
    const float f = 100.0f / std::tan(glm::radians(30.0f));
    const glm::ivec3 green = Pixel(image, 60 - static_cast<int>(f * 0.1f / 4.0f), 100 + static_cast<int>(f * 0.1f / 4.0f));
    EXPECT_GT(green.g, 100) << "behind the wall's face, drawn over it";
    EXPECT_GT(green.g - green.r, 80);
    const glm::ivec3 blue = Pixel(image, 60 + static_cast<int>(f * 0.2f / 3.9f), 100);
    EXPECT_GT(blue.b, 100) << "in front of the green box";
    EXPECT_GT(blue.b - blue.g, 80);
    const glm::ivec3 plane = Pixel(image, 60 - static_cast<int>(f * 1.2f / 6.0f), 100 + 2);
    EXPECT_GT(plane.b, 20) << "the plane visual tints the wall in front of it";
    EXPECT_GT(plane.r, 60) << "and lets it show through";
    EXPECT_GT(Pixel(image, 10, 10).r, 120); // the wall elsewhere
}

TEST_F(Renderer, UiDrawsRectanglesTextAndTouchesOnTopInOrder) {
    FrameScene frame = Room();
    FrameScene::UiItem panel;
    panel.Rect = {{10, 10}, {110, 60}, {1, 1, 1, 1}, 8.0f};
    frame.Ui.push_back(panel);
    FrameScene::UiItem label;
    label.IsText = true;
    label.Label = {{10, 10}, {110, 60}, "Příliš žluťoučký kůň", 14.0f, {0, 0, 0, 1}};
    frame.Ui.push_back(label);
    frame.Touches.push_back({60, 150});
    frame.TouchRadius = 20.0f;
    const Image image = renderer->Render(frame);
    EXPECT_EQ(Pixel(image, 12, 35), glm::ivec3(255, 255, 255)); // inside, left of the text
    EXPECT_EQ(Pixel(image, 10, 10), glm::ivec3(0, 0, 255));     // a rounded corner leaves it out
    int ink = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 110; ++x) ink += Pixel(image, x, y).r < 100 ? 1 : 0;
    EXPECT_GT(ink, 60);
    EXPECT_GT(Pixel(image, 60 + 21, 150).r, 200); // the ring, just inside the radius
    EXPECT_GT(Pixel(image, 60, 150).r, 60);       // the see-through fill
    EXPECT_LT(Pixel(image, 60, 150).r, 200);
}

TEST_F(Renderer, TheSameFrameGivesTheSameBytes) {
    FrameScene frame = Room();
    frame.Meshes.push_back({MakeUnitBox(),
                            glm::rotate(glm::translate(glm::mat4(1.0f), {0, 0, 3}), 0.6f, glm::vec3(1, 1, 0)),
                            {0.8f, 0.5f, 0.2f, 1},
                            Shading::Lit});
    frame.Points.push_back({{0.3f, 0.2f, 2.0f}, 0.02f, {1, 1, 0, 1}});
    FrameScene::UiItem label;
    label.IsText = true;
    label.Label = {{0, 150}, {120, 200}, "Umístěte prezentaci", 16.0f, {1, 1, 1, 1}};
    frame.Ui.push_back(label);
    EXPECT_EQ(EncodePng(renderer->Render(frame)), EncodePng(renderer->Render(frame)));
}

// A 2x2 checker (red, green over blue, white) on a square facing the camera, filling the middle
// of a square frame; texture coordinate (0, 0) is the checker's top left.
struct Checker {
    static std::shared_ptr<Platform::Texture> Make(Platform::TextureWrap wrap, Platform::TextureFilter filter) {
        auto texture = std::make_shared<Platform::Texture>();
        texture->Name = "checker";
        texture->Width = texture->Height = 2;
        texture->Pixels = std::make_shared<const std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
        texture->WrapS = texture->WrapT = wrap;
        texture->MinFilter = texture->MagFilter = filter;
        return texture;
    }
    // Corners at (+-1, +-1, 2); texture coordinates 0 .. `repeat` across.
    static std::shared_ptr<Platform::Mesh> Square(float repeat) {
        auto mesh = std::make_shared<Platform::Mesh>();
        mesh->Positions = {{-1, 1, 2}, {1, 1, 2}, {1, -1, 2}, {-1, -1, 2}};
        mesh->TexCoords = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
        mesh->Indices = {0, 1, 2, 0, 2, 3};
        return mesh;
    }
    // The frame pixel (from the bottom) at a share of the square across (from the left) and down.
    static glm::ivec2 At(float across, float down) {
        const float half = 100.0f / std::tan(glm::radians(30.0f)) * 0.5f; // 1 m at 2 m, 60 degrees, 200 px
        return {static_cast<int>(100.0f + (2.0f * across - 1.0f) * half), static_cast<int>(100.0f + (1.0f - 2.0f * down) * half)};
    }
};

// What colour a pixel mostly is: 'r', 'g', 'b', 'w' (all three), or '?' for a blend.
char Hue(glm::ivec3 p) {
    const auto on = [](int c) { return c > 120; };
    const auto off = [](int c) { return c < 25; };
    if (on(p.r) && on(p.g) && on(p.b)) return 'w';
    if (on(p.r) && off(p.g) && off(p.b)) return 'r';
    if (off(p.r) && on(p.g) && off(p.b)) return 'g';
    if (off(p.r) && off(p.g) && on(p.b)) return 'b';
    return '?';
}

TEST_F(Renderer, ABaseColourTextureIsSampledAtTheMeshesCoordinatesTimesTheColour) {
    using Platform::TextureFilter;
    using Platform::TextureWrap;
    FrameScene frame = Room();
    frame.Width = 200;
    frame.Background = {0, 0, 0};
    frame.Meshes.push_back({Checker::Square(1.0f),
                            glm::mat4(1.0f),
                            {1, 1, 1, 1},
                            Shading::Room,
                            Checker::Make(TextureWrap::Repeat, TextureFilter::Nearest)});
    Image image = renderer->Render(frame);
    const auto hueAt = [&](float across, float down) {
        const glm::ivec2 p = Checker::At(across, down);
        return Hue(Pixel(image, p.x, p.y));
    };
    EXPECT_EQ(hueAt(0.25f, 0.25f), 'r');
    EXPECT_EQ(hueAt(0.75f, 0.25f), 'g');
    EXPECT_EQ(hueAt(0.25f, 0.75f), 'b');
    EXPECT_EQ(hueAt(0.75f, 0.75f), 'w');

    // The material's colour tints it: yellow takes the blue out of the white square.
    frame.Meshes[0].Color = {1, 1, 0, 1};
    image = renderer->Render(frame);
    const glm::ivec2 white = Checker::At(0.75f, 0.75f);
    EXPECT_GT(Pixel(image, white.x, white.y).r, 150);
    EXPECT_LT(Pixel(image, white.x, white.y).b, 10);

    // Coordinates of a mesh that does not have one per position are not used: plain colour.
    auto partial = std::make_shared<Platform::Mesh>(*Checker::Square(1.0f));
    partial->TexCoords = {{0, 0}};
    frame.Meshes[0] = {
        partial, glm::mat4(1.0f), {1, 1, 1, 1}, Shading::Room, Checker::Make(TextureWrap::Repeat, TextureFilter::Nearest)};
    image = renderer->Render(frame);
    EXPECT_EQ(hueAt(0.25f, 0.25f), 'w');
    EXPECT_EQ(hueAt(0.25f, 0.75f), 'w');
}

TEST_F(Renderer, TheSamplersWrapAndFilterAreFollowed) {
    using Platform::TextureFilter;
    using Platform::TextureWrap;
    // Coordinates 0 .. 2 across the square: what lies past 1 depends on the wrap. Sampled in the
    // top row of texels, at a quarter and three quarters past 1.
    struct Case {
        TextureWrap Wrap;
        char PastOneAndAQuarter, PastOneAndThreeQuarters;
    };
    for (const Case& c : {Case{TextureWrap::Repeat, 'r', 'g'}, Case{TextureWrap::ClampToEdge, 'g', 'g'},
                          Case{TextureWrap::MirroredRepeat, 'g', 'r'}}) {
        FrameScene frame = Room();
        frame.Width = 200;
        frame.Meshes.push_back(
            {Checker::Square(2.0f), glm::mat4(1.0f), {1, 1, 1, 1}, Shading::Room, Checker::Make(c.Wrap, TextureFilter::Nearest)});
        const Image image = renderer->Render(frame);
        const glm::ivec2 a = Checker::At(1.25f / 2.0f, 0.25f / 2.0f), b = Checker::At(1.75f / 2.0f, 0.25f / 2.0f);
        EXPECT_EQ(Hue(Pixel(image, a.x, a.y)), c.PastOneAndAQuarter) << static_cast<int>(c.Wrap);
        EXPECT_EQ(Hue(Pixel(image, b.x, b.y)), c.PastOneAndThreeQuarters) << static_cast<int>(c.Wrap);
    }
    // Between the red and the green texel, nearest keeps red pure; linear blends in green.
    const auto between = [&](TextureFilter filter) {
        FrameScene frame = Room();
        frame.Width = 200;
        frame.Meshes.push_back({Checker::Square(1.0f),
                                glm::mat4(1.0f),
                                {1, 1, 1, 1},
                                Shading::Room,
                                Checker::Make(TextureWrap::ClampToEdge, filter)});
        const glm::ivec2 p = Checker::At(0.4f, 0.25f);
        return Pixel(renderer->Render(frame), p.x, p.y);
    };
    EXPECT_LT(between(TextureFilter::Nearest).g, 10);
    EXPECT_GT(between(TextureFilter::Linear).g, 30);
    EXPECT_GT(between(TextureFilter::LinearMipmapLinear).g, 30);
}

TEST_F(Renderer, ATextureIsUploadedOnceAndFreedWhenItGoes) {
    FrameScene frame = Room();
    frame.Width = 200;
    renderer->Render(frame); // frees what earlier frames left
    const std::size_t before = renderer->UploadedTextures();
    auto texture = Checker::Make(Platform::TextureWrap::Repeat, Platform::TextureFilter::Nearest);
    const auto mesh = Checker::Square(1.0f);
    // Two meshes with one texture, drawn in two frames: one upload.
    frame.Meshes.push_back({mesh, glm::mat4(1.0f), {1, 1, 1, 1}, Shading::Lit, texture});
    frame.Meshes.push_back({mesh, glm::translate(glm::mat4(1.0f), {0, 0, 1}), {1, 1, 1, 1}, Shading::Lit, texture});
    renderer->Render(frame);
    renderer->Render(frame);
    EXPECT_EQ(renderer->UploadedTextures(), before + 1);
    // A texture with fewer pixels than its size is not uploaded; the mesh is drawn in its colour.
    auto broken = std::make_shared<Platform::Texture>(*texture);
    broken->Width = 64;
    frame.Meshes.push_back({mesh, glm::mat4(1.0f), {1, 1, 1, 1}, Shading::Lit, broken});
    renderer->Render(frame);
    EXPECT_EQ(renderer->UploadedTextures(), before + 1);
    frame.Meshes.clear();
    texture.reset();
    broken.reset();
    renderer->Render(frame);
    EXPECT_EQ(renderer->UploadedTextures(), before);
}

TEST_F(Renderer, AMeshIsUploadedOnceAndAgainOnlyWhenItChanges) {
    FrameScene frame = Room();
    renderer->Render(frame); // frees what earlier frames left
    const std::size_t meshes = renderer->UploadedMeshes(), uploads = renderer->MeshUploads();
    std::shared_ptr<Platform::Mesh> box = MakeUnitBox();
    frame.Meshes.push_back({box, glm::translate(glm::mat4(1.0f), {0, 0, 3}), {1, 0, 0, 1}, Shading::Room});
    frame.Meshes.push_back({box, glm::translate(glm::mat4(1.0f), {0, 1.5f, 3}), {1, 0, 0, 1}, Shading::Room});
    renderer->Render(frame);
    renderer->Render(frame);
    EXPECT_EQ(renderer->UploadedMeshes(), meshes + 1);
    EXPECT_EQ(renderer->MeshUploads(), uploads + 1) << "two draws of one mesh in two frames";
    // Refilled in place (its arrays keep their storage and sizes): drawn as it is now.
    EXPECT_GT(Pixel(renderer->Render(frame), 60, 100).r, 120);
    const std::vector<glm::vec3> corners(box->Positions.begin(), box->Positions.end());
    box->Positions.clear();
    for (const glm::vec3& p : corners) box->Positions.push_back(p + glm::vec3(1.5f, 0, 0));
    const Image moved = renderer->Render(frame);
    EXPECT_EQ(renderer->MeshUploads(), uploads + 2);
    EXPECT_LT(Pixel(moved, 60, 100).r, 40) << "the middle is empty now";
    EXPECT_GT(Pixel(moved, 60 + 50, 100).r, 120) << "the box is to the right";
    frame.Meshes.clear();
    renderer->Render(frame);
    EXPECT_EQ(renderer->UploadedMeshes(), meshes + 1) << "the mesh still lives";
    box.reset(); // once the mesh is gone, its buffers go at the next frame
    renderer->Render(frame);
    EXPECT_EQ(renderer->UploadedMeshes(), meshes);
}

TEST_F(Renderer, MeshBuffersPastTheirBudgetDropTheLeastRecentlyDrawn) {
    context->MakeCurrent();
    const std::shared_ptr<const Platform::Mesh> a = MakeUnitBox(), b = MakeUnitQuad();
    std::size_t budget = 0;
    {
        MeshBuffers probe;
        ASSERT_NE(probe.For(a), nullptr);
        budget = probe.Bytes();
    }
    MeshBuffers buffers(budget);
    buffers.For(a);
    buffers.FreeGone();
    buffers.For(b);
    buffers.FreeGone(); // over the budget: a goes, drawn a frame before b
    EXPECT_EQ(buffers.Meshes(), 1u);
    buffers.For(b);
    EXPECT_EQ(buffers.Uploads(), 2u);
    buffers.For(a);
    EXPECT_EQ(buffers.Uploads(), 3u);
    // Indices past the vertices: nothing to draw, and asked again, not checked again.
    auto broken = std::make_shared<Platform::Mesh>(*MakeUnitQuad());
    broken->Indices.push_back(99);
    EXPECT_EQ(buffers.For(broken), nullptr);
    EXPECT_EQ(buffers.For(broken), nullptr);
    EXPECT_EQ(buffers.Uploads(), 4u);
}

// A square facing the camera with normals, texture coordinates and relief from a normal map of
// stripes; in a light from the side, so that its turn shows in its shading.
struct Relief {
    static std::shared_ptr<Platform::Mesh> Square() {
        auto mesh = std::make_shared<Platform::Mesh>();
        mesh->Positions = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
        mesh->Normals = std::vector<glm::vec3>(4, glm::vec3(0, 0, -1));
        mesh->TexCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mesh->Indices = {0, 1, 2, 0, 2, 3};
        return mesh;
    }
    static std::shared_ptr<Platform::Material> Material(bool mapped) {
        auto material = std::make_shared<Platform::Material>();
        material->Color = {0.8f, 0.8f, 0.8f, 1};
        material->Metallic = 0.0f;
        material->Roughness = 0.5f;
        if (!mapped) return material;
        auto stripes = std::make_shared<Platform::Texture>();
        stripes->Width = 4;
        stripes->Height = 1;
        stripes->Pixels = std::make_shared<const std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>{64, 128, 218, 255, 192, 128, 218, 255, 64, 128, 218, 255, 192, 128, 218, 255});
        stripes->MinFilter = stripes->MagFilter = Platform::TextureFilter::Nearest;
        material->NormalTexture = stripes;
        return material;
    }
    static FrameScene Lit() {
        FrameScene frame;
        frame.Width = 120;
        frame.Height = 200;
        frame.HasCamera = true;
        frame.LightDirection = glm::vec3(-0.8f, 0.2f, -0.6f);
        return frame;
    }
    static MeshDraw Draw(std::shared_ptr<Platform::Mesh> mesh, glm::mat4 world, std::shared_ptr<const Platform::Material> m) {
        return {std::move(mesh), world, m->Color, Shading::Lit, nullptr, std::move(m)};
    }
    // How many pixels of two pictures differ by more than a little in a channel.
    static int Differing(const Image& a, const Image& b) {
        int count = 0;
        for (std::size_t i = 0; i < a.Pixels.size(); i += 4)
            for (std::size_t c = 0; c < 3; ++c)
                if (std::abs(int(a.Pixels[i + c]) - int(b.Pixels[i + c])) > 6) {
                    ++count;
                    break;
                }
        return count;
    }
};

// The shift and turn of the tests' poses: away from the light, and rolled in its own plane (which
// only tangents that turn with it show).
glm::mat4 Pose() {
    const glm::mat4 shifted = glm::translate(glm::mat4(1.0f), {0.2f, 0.1f, 0});
    return glm::rotate(glm::rotate(shifted, 0.7f, glm::vec3(0, 1, 0)), 0.6f, glm::vec3(0, 0, 1));
}

TEST_F(Renderer, ASkinnedDrawIsItsMeshMovedAndTurnedByItsJointsNormalsAndTangentsToo) {
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), {0, 0, 2.5f});
    const auto material = Relief::Material(true);
    FrameScene turned = Relief::Lit();
    turned.Meshes.push_back(Relief::Draw(Relief::Square(), place * Pose(), material));
    const Image expected = renderer->Render(turned);

    // Four of a hundred joints, a quarter each, all in the pose; the rest far away.
    auto skinned = Relief::Square();
    skinned->Joints = std::vector<glm::u16vec4>(4, glm::u16vec4(96, 97, 98, 99));
    skinned->Weights = std::vector<glm::vec4>(4, glm::vec4(0.25f));
    FrameScene frame = Relief::Lit();
    MeshDraw draw = Relief::Draw(skinned, place, material);
    draw.JointMatrices.assign(100, glm::translate(glm::mat4(1.0f), {0, 50, 0}));
    std::fill(draw.JointMatrices.begin() + 96, draw.JointMatrices.end(), Pose());
    frame.Meshes.push_back(draw);
    const Image image = renderer->Render(frame);
    EXPECT_LE(Relief::Differing(image, expected), 60) << "at most the edges' pixels";
    // As two runs of one triangle each (two material slots' draws), posed alike: the same picture;
    // one run alone is half of it.
    FrameScene halves = Relief::Lit();
    for (std::size_t first : {0u, 3u}) {
        MeshDraw half = draw;
        half.Triangles = Platform::Mesh::IndexRange{first, 3};
        halves.Meshes.push_back(std::move(half));
    }
    EXPECT_LE(Relief::Differing(renderer->Render(halves), image), 0);
    halves.Meshes.pop_back();
    EXPECT_GT(Relief::Differing(renderer->Render(halves), image), 500);

    // Unposed (the mesh as it stands) it looks otherwise: the comparison sees the pose.
    frame.Meshes.back().JointMatrices.clear();
    EXPECT_GT(Relief::Differing(renderer->Render(frame), expected), 1000);
    // A joint past the draw's matrices leaves the vertices in the bind pose, as on the CPU.
    frame.Meshes.back().JointMatrices.assign(99, Pose());
    FrameScene still = Relief::Lit();
    still.Meshes.push_back(Relief::Draw(Relief::Square(), place, material));
    EXPECT_LE(Relief::Differing(renderer->Render(frame), renderer->Render(still)), 0);
}

TEST_F(Renderer, TwelveMorphTargetsAreAddedAtOnceNormalsToo) {
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), {0, 0, 2.5f});
    const auto material = Relief::Material(false);
    FrameScene turned = Relief::Lit();
    turned.Meshes.push_back(Relief::Draw(Relief::Square(), place * Pose(), material));
    const Image expected = renderer->Render(turned);

    // Each target carries a twelfth of the way to the pose; a thirteenth, weighed nothing,
    // would throw the square away.
    auto morphing = Relief::Square();
    for (int t = 0; t < 13; ++t) {
        Platform::Mesh::MorphTarget target;
        std::vector<glm::vec3> positions, normals;
        for (std::size_t v = 0; v < 4; ++v) {
            const glm::vec3 p = morphing->Positions[v], n = morphing->Normals[v];
            positions.push_back(t == 12 ? glm::vec3(0, 50, 0) : (glm::vec3(Pose() * glm::vec4(p, 1)) - p) / 12.0f);
            normals.push_back(t == 12 ? glm::vec3(0) : (glm::mat3(Pose()) * n - n) / 12.0f);
        }
        target.Positions = positions;
        target.Normals = normals;
        morphing->Targets.push_back(std::move(target));
    }
    FrameScene frame = Relief::Lit();
    MeshDraw draw = Relief::Draw(morphing, place, material);
    draw.MorphWeights.assign(12, 1.0f);
    draw.MorphWeights.push_back(0.0f);
    frame.Meshes.push_back(draw);
    EXPECT_LE(Relief::Differing(renderer->Render(frame), expected), 60);
    frame.Meshes.back().MorphWeights.assign(13, 0.0f);
    EXPECT_GT(Relief::Differing(renderer->Render(frame), expected), 1000);
}

TEST_F(Renderer, PastThirtyTwoMorphWeightsTheSmallestAreLeftOut) {
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), {0, 0, 2.5f});
    const auto material = Relief::Material(false);
    FrameScene shifted = Relief::Lit();
    shifted.Meshes.push_back(Relief::Draw(Relief::Square(), glm::translate(place, {0.3f, 0, 0}), material));
    const Image expected = renderer->Render(shifted);
    // Target 0, weighed least, would throw the square away; the 32 after it shift it by 0.3.
    auto morphing = Relief::Square();
    for (int t = 0; t < 33; ++t) {
        Platform::Mesh::MorphTarget target;
        target.Positions = std::vector<glm::vec3>(4, t == 0 ? glm::vec3(0, 500, 0) : glm::vec3(0.3f / 32.0f, 0, 0));
        morphing->Targets.push_back(std::move(target));
    }
    FrameScene frame = Relief::Lit();
    MeshDraw draw = Relief::Draw(morphing, place, material);
    draw.MorphWeights.assign(33, 1.0f);
    draw.MorphWeights[0] = 0.01f;
    frame.Meshes.push_back(draw);
    EXPECT_LE(Relief::Differing(renderer->Render(frame), expected), 60);
}

TEST_F(Renderer, TextSitsAtTheSideItsAlignmentNames) {
    // The columns that hold ink, for a short label in a wide white bar.
    const auto ink = [&](TextAlign align) {
        FrameScene frame = Room();
        FrameScene::UiItem bar;
        bar.Rect = {{0, 80}, {120, 120}, {1, 1, 1, 1}, 0.0f};
        frame.Ui.push_back(bar);
        FrameScene::UiItem label;
        label.IsText = true;
        label.Label = {{10, 80}, {110, 120}, "Ok", 16.0f, {0, 0, 0, 1}, true, 1.0f, align};
        frame.Ui.push_back(label);
        const Image image = renderer->Render(frame);
        int first = 200, last = -1;
        for (int x = 0; x < 120; ++x)
            for (int y = 80; y < 120; ++y)
                if (Pixel(image, x, y).r < 100) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::pair{first, last};
    };
    const auto [leftFirst, leftLast] = ink(TextAlign::Left);
    const auto [centreFirst, centreLast] = ink(TextAlign::Center);
    const auto [rightFirst, rightLast] = ink(TextAlign::Right);
    ASSERT_GE(leftLast, leftFirst);
    EXPECT_LE(leftFirst, 14);
    EXPECT_GE(rightLast, 104);
    EXPECT_LE(rightLast, 110);
    EXPECT_NEAR((centreFirst + centreLast) / 2, 60, 3);
    EXPECT_LT(leftLast, centreLast);
    EXPECT_LT(centreLast, rightLast);
}

// The rows of a picture that hold dark ink in the columns [x0, x1).
std::pair<int, int> InkRows(const Image& image, int x0, int x1) {
    int first = image.Height, last = -1;
    for (int y = 0; y < image.Height; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.At(x, y)[0] < 100) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    return {first, last};
}

// An on-screen log of thousands of entries: only what the box shows is drawn, the newest line at
// the bottom, and the frame does not fail (a mask of the whole text would pass any texture size).
TEST_F(Renderer, ALabelOfAnyLengthDrawsOnlyWhatItsBoxShows) {
    std::string log, last3;
    for (int i = 0; i < 6000; ++i) {
        const std::string line = "entry " + std::to_string(i);
        log += (i ? "\n" : "") + line;
        if (i >= 5997) last3 += (i > 5997 ? "\n" : "") + line;
    }
    const float lh = Platform::TextLayout::Shared().LineHeight({14.0f});
    const auto frameWith = [&](const std::string& text) {
        FrameScene frame = Room();
        frame.Background = {1, 1, 1};
        FrameScene::UiItem label;
        label.IsText = true;
        label.Label = {{10, 50}, {110, 50 + 3 * lh}, text, 14.0f, {0, 0, 0, 1}, true, 1.0f, TextAlign::Left};
        label.Label.VerticalAlign = Platform::VerticalAlignment::Bottom;
        frame.Ui.push_back(label);
        return frame;
    };
    Image whole;
    ASSERT_NO_THROW(whole = renderer->Render(frameWith(log)));
    EXPECT_EQ(whole.Pixels, renderer->Render(frameWith(last3)).Pixels) << "the last three lines, as a console shows them";
    const auto [top, bottom] = InkRows(whole, 0, 120);
    EXPECT_GE(top, 200 - 50 - static_cast<int>(3 * lh) - 1) << "nothing above the box";
    EXPECT_LE(bottom, 200 - 50) << "nothing below it";
    // A box larger than the screen, and one with no size, draw too (or nothing) without failing.
    FrameScene frame = frameWith(log);
    frame.Ui[0].Label.Min = {-1e7f, -1e7f};
    frame.Ui[0].Label.Max = {1e7f, 1e7f};
    EXPECT_NO_THROW(renderer->Render(frame));
    frame.Ui[0].Label.Max = frame.Ui[0].Label.Min;
    EXPECT_NO_THROW(renderer->Render(frame));
}

// A box as wide as its label's preferred width holds the label on one line, at full size and at
// the smaller scale of a snapshot, as UITextScaler sizes its boxes.
TEST_F(Renderer, ALabelInABoxOfItsPreferredWidthStaysOnOneLine) {
    const float width = Platform::TextMetrics::PreferredWidth("Menu", 40.0f);
    for (const float scale : {1.0f, 0.37f}) {
        SCOPED_TRACE(scale);
        FrameScene frame = Room();
        frame.Width = 200;
        frame.Background = {1, 1, 1};
        const float size = 40.0f * scale;
        const float lh = Platform::TextLayout::Shared().LineHeight({size});
        FrameScene::UiItem label;
        label.IsText = true;
        label.Label = {{10, 40}, {10 + width * scale, 40 + 3 * lh}, "Menu", size, {0, 0, 0, 1}, true, 1.0f, TextAlign::Left};
        frame.Ui.push_back(label);
        const Image image = renderer->Render(frame);
        const auto [top, bottom] = InkRows(image, 0, 200);
        ASSERT_GE(bottom, top);
        EXPECT_LT(bottom - top, lh) << "one line of ink";
    }
}

// Draw and ReadBack are Render in two halves: the same pixels, the picture's top row first, opaque
// where see-through content was drawn; a frame is read back once, and a frame drawn before the
// one before it was read back replaces it.
TEST_F(Renderer, ADrawnFrameIsReadBackOnceAndAFrameDrawnOverItReplacesIt) {
    FrameScene top = Room();
    FrameScene::UiItem bar;
    bar.Rect = {{0, 180}, {120, 200}, {1, 0, 0, 0.5f}, 0.0f}; // the top 20 rows, half see-through
    top.Ui.push_back(bar);
    FrameScene other = Room();
    other.Width = 64;
    other.Height = 48;
    other.Meshes.push_back(
        {MakeUnitQuad(), glm::translate(glm::mat4(1.0f), {0, -0.5f, 2}), {0, 1, 0, 0.4f}, Shading::PlaneVisual});

    const Image whole = renderer->Render(top);
    renderer->Draw(top);
    const Image halves = renderer->ReadBack();
    EXPECT_EQ(halves.Pixels, whole.Pixels);
    EXPECT_THROW(renderer->ReadBack(), GraphicsError);
    EXPECT_GT(halves.At(60, 5)[0], 100) << "the bar is at the top of the picture";
    EXPECT_LT(halves.At(60, 195)[0], 30);

    renderer->Draw(top);
    renderer->Draw(other);
    const Image replaced = renderer->ReadBack();
    ASSERT_EQ(replaced.Width, 64);
    ASSERT_EQ(replaced.Height, 48);
    EXPECT_EQ(replaced.Pixels, renderer->Render(other).Pixels);
    for (const Image* image : {&halves, &replaced}) {
        bool opaque = true;
        for (std::size_t i = 3; i < image->Pixels.size(); i += 4) opaque &= image->Pixels[i] == 255;
        EXPECT_TRUE(opaque);
    }
}

TEST_F(Renderer, AFrameOfNoSizeIsRefused) {
    FrameScene frame = Room();
    frame.Width = 0;
    EXPECT_THROW(renderer->Render(frame), GraphicsError);
}

TEST(Font, CzechLettersHaveTheirMarksAndRichTextTagsAreNotDrawn) {
    Font font;
    const TextMask plain = font.Render("C", 32.0f, 0, TextAlign::Left);
    const TextMask caron = font.Render("Č", 32.0f, 0, TextAlign::Left);
    ASSERT_EQ(plain.Width, caron.Width);
    EXPECT_NE(plain.Alpha, caron.Alpha);
    // The mark sits above the letter: ink in rows that the plain C leaves empty.
    auto firstInkRow = [](const TextMask& m) {
        for (int y = 0; y < m.Height; ++y)
            for (int x = 0; x < m.Width; ++x)
                if (m.Alpha[static_cast<std::size_t>(y) * m.Width + x] > 128) return y;
        return m.Height;
    };
    EXPECT_LT(firstInkRow(caron), firstInkRow(plain));

    EXPECT_EQ(StripRichText("<color=red>Chyba</color> <b>tučně</b> <size=20>x</size> a<b"), "Chyba tučně x a<b");
    EXPECT_EQ(font.Render("<b>ok</b>", 20.0f, 0, TextAlign::Left).Alpha, font.Render("ok", 20.0f, 0, TextAlign::Left).Alpha);
}

TEST(Font, LongTextWrapsAtSpacesWithinTheWidth) {
    Font font;
    const TextMask one = font.Render("Hledejte rovnou plochu", 20.0f, 0, TextAlign::Center);
    const TextMask wrapped = font.Render("Hledejte rovnou plochu", 20.0f, 120, TextAlign::Center);
    EXPECT_LE(wrapped.Width, 124);
    EXPECT_GE(wrapped.Height, one.Height * 2 - 4);
    EXPECT_THROW(Font("/nonexistent/font.ttf"), GraphicsError);
}

} // namespace
