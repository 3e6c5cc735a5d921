// The renderer on Mesa's software rasteriser: what lands where on the screen, text with Czech
// letters, see-through plane visuals, touches, and the same pixels for the same frame.
#include "platform/graphics/font.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/scene_capture.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using namespace Platform::Graphics;

class Renderer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        context = new GlContext();
        renderer = new FrameRenderer(*context);
    }
    static void TearDownTestSuite()
    {
        delete renderer;
        delete context;
    }
    static GlContext* context;
    static FrameRenderer* renderer;

    static FrameScene Room()
    {
        FrameScene frame;
        frame.Width = 120;
        frame.Height = 200;
        frame.Background = {0.0f, 0.0f, 1.0f};
        frame.HasCamera = true; // at the origin, looking along +z
        return frame;
    }
    static glm::ivec3 Pixel(const Image& image, int x, int yFromBottom)
    {
        const std::uint8_t* p = image.At(x, image.Height - 1 - yFromBottom);
        return {p[0], p[1], p[2]};
    }
};
GlContext* Renderer::context = nullptr;
FrameRenderer* Renderer::renderer = nullptr;

TEST_F(Renderer, TheCameraSeesWhatLiesAheadAndNotWhatLiesBehind)
{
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

TEST_F(Renderer, ContentIsLitByAmbientAndLightEstimate)
{
    FrameScene frame = Room();
    frame.Meshes.push_back({MakeUnitBox(), glm::translate(glm::mat4(1.0f), {0, 0, 3}), {1, 1, 1, 1}, Shading::Lit});
    frame.Light = {glm::vec3(0.2f), glm::vec3(0.2f), glm::vec3(0.2f)};
    frame.LightIntensity = 1.0f;
    const int bright = Pixel(renderer->Render(frame), 60, 100).r;
    frame.LightIntensity = 0.5f;
    const int dim = Pixel(renderer->Render(frame), 60, 100).r;
    EXPECT_NEAR(dim * 2, bright, 4);
    frame.Light = {glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(0.0f)};
    EXPECT_LT(Pixel(renderer->Render(frame), 60, 100).r, dim);
}

TEST_F(Renderer, PlaneVisualsLetTheRoomShowThrough)
{
    FrameScene frame = Room();
    frame.Meshes.push_back({MakeUnitBox(), glm::scale(glm::translate(glm::mat4(1.0f), {0, 0, 4}), glm::vec3(10, 10, 1)), {1, 0, 0, 1}, Shading::Room});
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

TEST_F(Renderer, UiDrawsRectanglesTextAndTouchesOnTopInOrder)
{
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

TEST_F(Renderer, TheSameFrameGivesTheSameBytes)
{
    FrameScene frame = Room();
    frame.Meshes.push_back({MakeUnitBox(), glm::rotate(glm::translate(glm::mat4(1.0f), {0, 0, 3}), 0.6f, glm::vec3(1, 1, 0)), {0.8f, 0.5f, 0.2f, 1}, Shading::Lit});
    frame.Points.push_back({{0.3f, 0.2f, 2.0f}, 0.02f, {1, 1, 0, 1}});
    FrameScene::UiItem label;
    label.IsText = true;
    label.Label = {{0, 150}, {120, 200}, "Umístěte prezentaci", 16.0f, {1, 1, 1, 1}};
    frame.Ui.push_back(label);
    EXPECT_EQ(EncodePng(renderer->Render(frame)), EncodePng(renderer->Render(frame)));
}

TEST_F(Renderer, AFrameOfNoSizeIsRefused)
{
    FrameScene frame = Room();
    frame.Width = 0;
    EXPECT_THROW(renderer->Render(frame), GraphicsError);
}

TEST(Font, CzechLettersHaveTheirMarksAndRichTextTagsAreNotDrawn)
{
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

TEST(Font, LongTextWrapsAtSpacesWithinTheWidth)
{
    Font font;
    const TextMask one = font.Render("Hledejte rovnou plochu", 20.0f, 0, TextAlign::Center);
    const TextMask wrapped = font.Render("Hledejte rovnou plochu", 20.0f, 120, TextAlign::Center);
    EXPECT_LE(wrapped.Width, 124);
    EXPECT_GE(wrapped.Height, one.Height * 2 - 4);
    EXPECT_THROW(Font("/nonexistent/font.ttf"), GraphicsError);
}

} // namespace
