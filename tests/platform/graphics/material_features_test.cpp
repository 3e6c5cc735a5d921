// One small scene per feature of the content's drawing, each written here with known values,
// drawn at a quarter of a 1080 x 2340 phone screen against its reference picture (goldens/
// feature-*.png), and a pixel check that fails when the feature is switched off: the BRDF's
// highlights and metals, a normal map, emission in the dark, blending and cut-outs, two-sided
// faces, vertex colours, texture transforms, points and lines, the contact shadow.
#include "platform/bundle/primitive_meshes.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/scene_capture.h"
#include "tests/platform/graphics/gl_suite.h"
#include "tests/platform/graphics/golden_check.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace {

using namespace Platform::Graphics;
using Platform::AlphaMode;
using Platform::Material;
using Platform::Mesh;
using Platform::Texture;

using GraphicsTest::k_Focal;
using GraphicsTest::k_Height;
using GraphicsTest::k_Width;

class Features : public GraphicsTest::GlSuite {
protected:
    // The camera at the origin looking along +z, in a grey studio with a light from above left,
    // in front of the camera.
    static FrameScene Studio() {
        FrameScene frame;
        frame.Width = k_Width;
        frame.Height = k_Height;
        frame.Background = {0.12f, 0.12f, 0.14f};
        frame.HasCamera = true;
        frame.Light = {glm::vec3(0.55f), glm::vec3(0.35f), glm::vec3(0.15f)};
        frame.LightDirection = glm::vec3(-0.4f, 0.6f, -0.7f);
        return frame;
    }
    // The pixel (x right, y up from the bottom) where a world point lands.
    static glm::ivec2 At(glm::vec3 p) {
        return {static_cast<int>(k_Width * 0.5f + k_Focal * p.x / p.z), static_cast<int>(k_Height * 0.5f + k_Focal * p.y / p.z)};
    }
    static glm::ivec3 Pixel(const Image& image, glm::ivec2 p) {
        const std::uint8_t* c = image.At(p.x, image.Height - 1 - p.y);
        return {c[0], c[1], c[2]};
    }
    // The brightest pixel (by the sum of its channels) within `radius` pixels of a point.
    static glm::ivec3 Brightest(const Image& image, glm::vec3 centre, int radius) {
        const glm::ivec2 c = At(centre);
        glm::ivec3 best(0);
        for (int y = c.y - radius; y <= c.y + radius; ++y)
            for (int x = c.x - radius; x <= c.x + radius; ++x) {
                const glm::ivec3 p = Pixel(image, {x, y});
                if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
            }
        return best;
    }
};

std::shared_ptr<Mesh> FromGeometry(const Platform::Geometry& g) {
    auto mesh = std::make_shared<Mesh>();
    mesh->Positions = g.Positions;
    mesh->Normals = g.Normals;
    mesh->Indices = g.Indices;
    mesh->BoundsMin = glm::vec3(-1.0f);
    mesh->BoundsMax = glm::vec3(1.0f);
    for (const glm::vec3& p : g.Positions) {
        mesh->BoundsMin = glm::min(mesh->BoundsMin, p);
        mesh->BoundsMax = glm::max(mesh->BoundsMax, p);
    }
    return mesh;
}

// A square of side 1 facing -z (towards the camera), texture coordinates (0, 0) at its top left.
std::shared_ptr<Mesh> Tile() {
    auto mesh = std::make_shared<Mesh>();
    mesh->Positions = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
    mesh->Normals = std::vector<glm::vec3>(4, glm::vec3(0, 0, -1));
    mesh->TexCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->Indices = {0, 1, 2, 0, 2, 3}; // counter-clockwise seen from -z
    mesh->BoundsMin = {-0.5f, -0.5f, 0};
    mesh->BoundsMax = {0.5f, 0.5f, 0};
    return mesh;
}

std::shared_ptr<Texture> MakeTexture(int width, int height, const std::function<glm::u8vec4(int, int)>& texel) {
    auto texture = std::make_shared<Texture>();
    texture->Width = width;
    texture->Height = height;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const glm::u8vec4 c = texel(x, y);
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    texture->Pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
    texture->MinFilter = texture->MagFilter = Platform::TextureFilter::Nearest;
    return texture;
}

std::shared_ptr<Material> MakeMaterial(glm::vec4 color, float metallic, float roughness) {
    auto m = std::make_shared<Material>();
    m->Color = color;
    m->Metallic = metallic;
    m->Roughness = roughness;
    return m;
}

MeshDraw Draw(std::shared_ptr<Mesh> mesh, glm::mat4 world, std::shared_ptr<const Material> material) {
    return {std::move(mesh), world, material->Color, Shading::Lit, material->BaseColorTexture, std::move(material)};
}

glm::mat4 Placed(glm::vec3 position, float scale = 1.0f) {
    return glm::scale(glm::translate(glm::mat4(1.0f), position), glm::vec3(scale));
}

TEST_F(Features, SpheresFromRoughToSmoothAndFromDielectricToMetal) {
    FrameScene frame = Studio();
    const auto sphere = FromGeometry(Platform::SphereGeometry(0.18f, 48, 24));
    const glm::vec4 gold{1.0f, 0.77f, 0.34f, 1.0f};
    std::vector<glm::vec3> roughRow, metalRow;
    for (int i = 0; i < 5; ++i) {
        const float x = -0.84f + 0.42f * static_cast<float>(i), t = static_cast<float>(i) / 4.0f;
        roughRow.push_back({x, 0.5f, 4.0f});
        metalRow.push_back({x, -0.5f, 4.0f});
        frame.Meshes.push_back(Draw(sphere, Placed(roughRow.back()), MakeMaterial({0.7f, 0.1f, 0.1f, 1}, 0.0f, 1.0f - 0.9f * t)));
        frame.Meshes.push_back(Draw(sphere, Placed(metalRow.back()), MakeMaterial(gold, t, 0.25f)));
    }
    const Image image = renderer->Render(frame);
    TestSupport::CheckGolden(image, "feature-spheres");

    const int r = static_cast<int>(k_Focal * 0.18f / 4.0f) - 2;
    const glm::ivec3 rough = Brightest(image, roughRow.front(), r), smooth = Brightest(image, roughRow.back(), r);
    EXPECT_GT(smooth.g, rough.g + 60) << "a smooth surface has a highlight where a rough one has none";
    // A dielectric's highlight is the light's colour; a metal's is tinted by its base colour.
    const glm::ivec3 dielectricHighlight = Brightest(image, metalRow.front(), r);
    EXPECT_LT(dielectricHighlight.r - dielectricHighlight.b, 40);
    // A metal has no diffuse light: it shows its surroundings tinted by its colour, darker than
    // the lit paint of the same colour but not black.
    const glm::ivec3 dielectric = Pixel(image, At(metalRow.front())), metal = Pixel(image, At(metalRow.back()));
    EXPECT_GT(dielectric.g, metal.g + 30);
    EXPECT_GT(metal.r - metal.b, 40);
    EXPECT_GT(metal.g, 30);
}

TEST_F(Features, ANormalMappedTileShowsItsRelief) {
    // Stripes of normals tilted left and right, without tangents in the mesh.
    const auto normals =
        MakeTexture(8, 8, [](int x, int) { return x % 2 ? glm::u8vec4(64, 128, 218, 255) : glm::u8vec4(192, 128, 218, 255); });
    const auto tile = [&](bool mapped) {
        FrameScene frame = Studio();
        auto material = MakeMaterial({0.8f, 0.8f, 0.8f, 1}, 0.0f, 0.6f);
        if (mapped) material->NormalTexture = normals;
        frame.Meshes.push_back(Draw(Tile(), Placed({0, 0, 3}, 1.2f), material));
        return renderer->Render(frame);
    };
    const Image mapped = tile(true);
    TestSupport::CheckGolden(mapped, "feature-normal-map");
    // Two neighbouring stripes, a quarter of the tile in from its left.
    const auto contrast = [&](const Image& image) {
        const glm::ivec3 a = Pixel(image, At({-0.6f + 1.2f * 2.5f / 8.0f, 0, 3})),
                         b = Pixel(image, At({-0.6f + 1.2f * 3.5f / 8.0f, 0, 3}));
        return std::abs(a.g - b.g);
    };
    EXPECT_GT(contrast(mapped), 25);
    EXPECT_LT(contrast(tile(false)), 3);
}

TEST_F(Features, AnEmissiveSignGlowsInADarkRoom) {
    FrameScene frame = Studio();
    frame.LightIntensity = 0.0f; // no light at all
    frame.Background = {0.0f, 0.0f, 0.0f};
    // A sign with a band of letters: emissive only where the texture is white.
    auto sign = MakeMaterial({0.3f, 0.3f, 0.3f, 1}, 0.0f, 0.5f);
    sign->EmissiveTexture = MakeTexture(8, 4, [](int x, int y) {
        const bool ink = y >= 1 && y <= 2 && x >= 1 && x <= 6 && x != 3;
        return ink ? glm::u8vec4(255, 255, 255, 255) : glm::u8vec4(0, 0, 0, 255);
    });
    sign->Emissive = glm::vec3(1.0f, 0.45f, 0.1f);
    frame.Meshes.push_back(Draw(Tile(), glm::scale(Placed({0, 0, 3}), glm::vec3(1.6f, 0.8f, 1)), sign));
    const Image image = renderer->Render(frame);
    TestSupport::CheckGolden(image, "feature-emissive");
    const glm::ivec3 letter = Pixel(image, At({-0.8f + 1.6f * 1.5f / 8.0f, 0, 3}));
    const glm::ivec3 board = Pixel(image, At({-0.8f + 1.6f * 3.5f / 8.0f, 0, 3}));
    EXPECT_GT(letter.r, 240);
    EXPECT_GT(letter.r - letter.b, 120);
    EXPECT_LT(board.r, 10) << "unlit and not emissive: dark";
}

TEST_F(Features, ABlendedPaneShowsTheBoxBehindItAndAMaskCutsOut) {
    FrameScene frame = Studio();
    const auto box = MakeUnitBox();
    frame.Meshes.push_back(Draw(box, Placed({0, 0.5f, 5}, 0.8f), MakeMaterial({0.9f, 0.05f, 0.05f, 1}, 0.0f, 0.5f)));
    // The pane is listed first, nearest: it must still be drawn after the box, over it.
    auto pane = MakeMaterial({0.9f, 0.9f, 1.0f, 0.35f}, 0.0f, 0.2f);
    pane->Alpha = AlphaMode::Blend;
    pane->DoubleSided = true;
    frame.Meshes.insert(frame.Meshes.begin(), Draw(Tile(), Placed({0, 0.5f, 3.5f}, 1.0f), pane));
    // A cut-out: a checker of opaque and clear texels.
    auto cutout = MakeMaterial({0.2f, 0.6f, 0.9f, 1}, 0.0f, 0.5f);
    cutout->BaseColorTexture = MakeTexture(
        4, 4, [](int x, int y) { return (x + y) % 2 ? glm::u8vec4(255, 255, 255, 255) : glm::u8vec4(255, 255, 255, 20); });
    cutout->Alpha = AlphaMode::Mask;
    cutout->AlphaCutoff = 0.5f;
    frame.Meshes.push_back(Draw(Tile(), Placed({0, -0.9f, 4}, 1.0f), cutout));
    const Image image = renderer->Render(frame);
    TestSupport::CheckGolden(image, "feature-alpha");

    const glm::ivec3 throughPane = Pixel(image, At({0.0f, 0.5f, 3.5f}));
    EXPECT_GT(throughPane.r - throughPane.g, 60) << "the box's red shows through the pane";
    EXPECT_GT(throughPane.g, 40) << "and the pane tints it";
    const glm::vec3 solid{-0.5f + 1.5f / 4.0f, -0.9f + 0.5f - 0.5f / 4.0f, 4},
        clear{-0.5f + 0.5f / 4.0f, -0.9f + 0.5f - 0.5f / 4.0f, 4};
    EXPECT_GT(Pixel(image, At(solid)).b, 100);
    EXPECT_EQ(Pixel(image, At(clear)), glm::ivec3(31, 31, 36)) << "the background, through a hole";

    // OPAQUE ignores alpha: the same pane hides the box.
    frame.Meshes[0].Surface = [&] {
        auto opaque = std::make_shared<Material>(*pane);
        opaque->Alpha = AlphaMode::Opaque;
        return opaque;
    }();
    const glm::ivec3 opaquePane = Pixel(renderer->Render(frame), At({0.0f, 0.5f, 3.5f}));
    EXPECT_LT(std::abs(opaquePane.r - opaquePane.g), 20);
}

TEST_F(Features, BlendedContentIsDrawnFromBackToFront) {
    FrameScene frame = Studio();
    auto near = MakeMaterial({1.0f, 1.0f, 0.0f, 0.6f}, 0.0f, 0.5f);
    auto far = MakeMaterial({0.0f, 0.0f, 1.0f, 0.6f}, 0.0f, 0.5f);
    for (auto* m : {&near, &far}) (*m)->Alpha = AlphaMode::Blend;
    // The near pane listed first: drawn in list order the far one would cover it.
    frame.Meshes.push_back(Draw(Tile(), Placed({0, 0, 3}), near));
    frame.Meshes.push_back(Draw(Tile(), Placed({0, 0, 4}), far));
    const glm::ivec3 p = Pixel(renderer->Render(frame), At({0, 0, 3}));
    EXPECT_GT(p.r, p.b) << "the near yellow pane over the far blue one";
}

TEST_F(Features, ADoubleSidedLeafShowsItsBackAndASingleSidedOneDoesNot) {
    FrameScene frame = Studio();
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(180.0f), glm::vec3(0, 1, 0)); // facing away
    auto leaf = MakeMaterial({0.2f, 0.7f, 0.15f, 1}, 0.0f, 0.6f);
    leaf->DoubleSided = true;
    auto single = std::make_shared<Material>(*leaf);
    single->DoubleSided = false;
    frame.Meshes.push_back(Draw(Tile(), Placed({-0.35f, 0, 3}, 0.5f) * turned, leaf));
    frame.Meshes.push_back(Draw(Tile(), Placed({0.35f, 0, 3}, 0.5f) * turned, single));
    // A leaf facing the camera, single-sided: drawn.
    frame.Meshes.push_back(Draw(Tile(), Placed({0, -0.8f, 3}, 0.5f), single));
    const Image image = renderer->Render(frame);
    TestSupport::CheckGolden(image, "feature-double-sided");
    EXPECT_GT(Pixel(image, At({-0.35f, 0, 3})).g, 60) << "the two-sided leaf from behind";
    EXPECT_EQ(Pixel(image, At({0.35f, 0, 3})), glm::ivec3(31, 31, 36)) << "the one-sided leaf's back is not drawn";
    EXPECT_GT(Pixel(image, At({0, -0.8f, 3})).g, 60);
}

TEST_F(Features, AContactShadowDarkensTheFloorUnderContentAndFadesWithHeight) {
    FrameScene frame = Studio();
    frame.CameraPosition = {0, 1.2f, 0};
    frame.CameraRotation = glm::angleAxis(glm::radians(25.0f), glm::vec3(1, 0, 0)); // looking down
    frame.Meshes.push_back(
        {MakeUnitQuad(), glm::scale(Placed({0, 0, 3}), glm::vec3(4, 1, 6)), {0.75f, 0.72f, 0.68f, 1}, Shading::Room});
    const auto box = MakeUnitBox();
    const auto material = MakeMaterial({0.8f, 0.8f, 0.85f, 1}, 0.0f, 0.5f);
    // One box on the floor, one floating 0.3 m above it.
    frame.Meshes.push_back(Draw(box, Placed({-0.5f, 0.2f, 3}, 0.4f), material));
    frame.Meshes.push_back(Draw(box, Placed({0.5f, 0.5f, 3}, 0.4f), material));
    ContactShadowDraw shadow;
    shadow.PlaneHeight = 0.0f;
    shadow.Parts = {{{-0.7f, 2.8f}, {-0.3f, 3.2f}, 0.0f}, {{0.3f, 2.8f}, {0.7f, 3.2f}, 0.3f}};
    frame.Shadows.push_back(shadow);
    const Image image = renderer->Render(frame);
    TestSupport::CheckGolden(image, "feature-contact-shadow");

    // Where a point on the floor lands, seen from the tilted camera.
    const auto floorPixel = [&](const Image& picture, glm::vec3 world) {
        const glm::vec3 local = glm::inverse(frame.CameraRotation) * (world - frame.CameraPosition);
        return Pixel(picture, At(local));
    };
    FrameScene bare = frame;
    bare.Shadows.clear();
    const Image without = renderer->Render(bare);
    const glm::vec3 besideStanding{-0.5f, 0, 2.77f}, underFloating{0.5f, 0, 2.77f};
    EXPECT_LT(floorPixel(image, besideStanding).r, floorPixel(without, besideStanding).r - 30) << "the shadow darkens the floor";
    EXPECT_GT(floorPixel(image, underFloating).r, floorPixel(image, besideStanding).r + 10) << "less under what floats";
    EXPECT_LT(floorPixel(image, underFloating).r, floorPixel(without, underFloating).r) << "but still some";
    EXPECT_EQ(floorPixel(image, {1.6f, 0, 3.0f}), floorPixel(without, {1.6f, 0, 3.0f})) << "nothing far from the content";
}

TEST_F(Features, VertexColoursTintTheBaseColour) {
    FrameScene frame = Studio();
    // A tile whose corners are red, green, blue and white (linear), on a white material.
    auto tile = std::make_shared<Mesh>(*Tile());
    tile->Colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    auto material = MakeMaterial({1, 1, 1, 1}, 0.0f, 0.8f);
    material->Unlit = true; // the colours as they are
    frame.Meshes.push_back(Draw(tile, Placed({0, 0, 3}, 1.2f), material));
    const Image image = renderer->Render(frame);
    TestSupport::CheckGolden(image, "feature-vertex-colours");
    // Near a corner, mostly its colour (written as sRGB: what little of the others is mixed in
    // shows brighter than its share).
    const glm::ivec3 nearRed = Pixel(image, At({-0.56f, 0.56f, 3})), nearBlue = Pixel(image, At({0.56f, -0.56f, 3}));
    EXPECT_GT(nearRed.r, 220);
    EXPECT_LT(nearRed.b, 90);
    EXPECT_GT(nearBlue.b, 220);
    EXPECT_LT(nearBlue.r, 90);
}

TEST_F(Features, ATransformedTextureIsScaledRotatedAndOffset) {
    // Red left half, blue right half; scaled by 2 down and turned a quarter, u follows twice the
    // tile's v: two red and two blue stripes running across.
    const auto halves =
        MakeTexture(2, 1, [](int x, int) { return x == 0 ? glm::u8vec4(255, 0, 0, 255) : glm::u8vec4(0, 0, 255, 255); });
    const auto frameWith = [&](Platform::TextureTransform transform) {
        FrameScene frame = Studio();
        auto material = MakeMaterial({1, 1, 1, 1}, 0.0f, 0.8f);
        material->Unlit = true;
        material->BaseColorTexture = halves;
        material->BaseColorTransform = transform;
        frame.Meshes.push_back(Draw(Tile(), Placed({0, 0, 3}, 1.2f), material));
        return frame;
    };
    Platform::TextureTransform stripes;
    stripes.Scale = {1.0f, 2.0f};
    stripes.Rotation = glm::radians(90.0f);
    stripes.Offset = {0.0f, 0.0f};
    const Image image = renderer->Render(frameWith(stripes));
    TestSupport::CheckGolden(image, "feature-texture-transform");
    const auto hueAt = [&](const Image& picture, float across, float down) {
        const glm::ivec3 p = Pixel(picture, At({-0.6f + 1.2f * across, 0.6f - 1.2f * down, 3}));
        return p.r > p.b ? 'r' : 'b';
    };
    EXPECT_EQ(hueAt(image, 0.2f, 0.1f), hueAt(image, 0.8f, 0.1f)) << "the same colour across a row";
    EXPECT_NE(hueAt(image, 0.5f, 0.1f), hueAt(image, 0.5f, 0.35f)) << "and four stripes down";
    EXPECT_EQ(hueAt(image, 0.5f, 0.1f), hueAt(image, 0.5f, 0.6f));
    const Image plain = renderer->Render(frameWith({}));
    EXPECT_EQ(hueAt(plain, 0.2f, 0.5f), 'r');
    EXPECT_EQ(hueAt(plain, 0.8f, 0.5f), 'b') << "untransformed: left red, right blue";

    // A texture that names the second coordinate set reads it: here one that runs right to left.
    FrameScene second = frameWith({});
    auto mirrored = std::make_shared<Mesh>(*Tile());
    mirrored->TexCoords1 = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    second.Meshes[0].Geometry = mirrored;
    auto material = std::make_shared<Material>(*second.Meshes[0].Surface);
    material->BaseColorTransform.TexCoord = 1;
    second.Meshes[0].Surface = material;
    const Image flipped = renderer->Render(second);
    EXPECT_EQ(hueAt(flipped, 0.2f, 0.5f), 'b');
    EXPECT_EQ(hueAt(flipped, 0.8f, 0.5f), 'r');
}

TEST_F(Features, PointsAndLinesAreDrawnOnePixelWide) {
    FrameScene frame = Studio();
    auto mesh = std::make_shared<Mesh>();
    mesh->Positions = {{-0.5f, 0.3f, 3}, {0.5f, 0.3f, 3}, {0.0f, -0.3f, 3}};
    mesh->LineIndices = {0, 1};
    mesh->PointIndices = {2};
    mesh->BoundsMin = {-0.5f, -0.3f, 3};
    mesh->BoundsMax = {0.5f, 0.3f, 3};
    frame.Meshes.push_back(Draw(mesh, glm::mat4(1.0f), MakeMaterial({1, 1, 0, 1}, 0.0f, 0.5f)));
    const Image image = renderer->Render(frame);
    // The line: lit pixels in the column through its middle, no more than a pixel or two high
    // (multisampling may share one between two rows).
    const glm::ivec2 middle = At({0.0f, 0.3f, 3});
    int lit = 0;
    for (int y = middle.y - 6; y <= middle.y + 6; ++y) lit += Pixel(image, {middle.x, y}).r > 100 ? 1 : 0;
    EXPECT_GE(lit, 1);
    EXPECT_LE(lit, 2);
    const glm::ivec2 point = At({0.0f, -0.3f, 3});
    int dots = 0;
    for (int y = point.y - 4; y <= point.y + 4; ++y)
        for (int x = point.x - 4; x <= point.x + 4; ++x) dots += Pixel(image, {x, y}).r > 100 ? 1 : 0;
    EXPECT_GE(dots, 1);
    EXPECT_LE(dots, 4);
    // Nothing else: a mesh of lines and points is not read as triangles.
    EXPECT_EQ(Pixel(image, At({0.0f, 0.1f, 3})), glm::ivec3(31, 31, 36));
}

} // namespace
