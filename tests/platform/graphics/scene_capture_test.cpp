// What the scene capture reads from the UI: an Image in its own colour under its text, the
// text's alignment, at the rect transform's place on the screen, and a text's drop shadow.
#include "platform/graphics/scene_capture.h"

#include "platform/app/screen.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_module.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace Platform::Graphics;

// The capture, at `scale`, of a canvas holding `children` on a 1000 x 2000 screen.
FrameScene CaptureCanvas(std::vector<Platform::TemplateNode> children, float scale) {
    Platform::Screen::SetResolution(1000, 2000);
    Platform::ComponentRegistry registry;
    Platform::UiModule::RegisterComponents(registry);
    Platform::Scene scene("", &registry);
    Platform::Template ui;
    ui.Source = "ui.json";
    ui.Root.Name = "Canvas";
    ui.Root.Components = nlohmann::json::parse(R"([{"type": "Canvas"}])");
    ui.Root.Children = std::move(children);
    scene.Instantiate(ui);
    FrameScene frame = SceneCapture(nullptr).Capture(scene, scale);
    Platform::Screen::Reset();
    return frame;
}

TEST(SceneCapture, AnImageIsDrawnInItsColourUnderItsTextWhichKeepsItsAlignment) {
    Platform::TemplateNode hint;
    hint.Name = "Hint";
    hint.Components = nlohmann::json::parse(R"([
        {"type": "RectTransform", "AnchorMin": [0.5, 0], "AnchorMax": [0.5, 0], "SizeDelta": [800, 100], "AnchoredPosition": [0, 300]},
        {"type": "Image", "Color": [0.1, 0.2, 0.3, 0.5]},
        {"type": "Text", "Text": "Vpravo", "Alignment": "Right"}])");
    Platform::TemplateNode hidden = hint;
    hidden.Name = "Hidden";
    hidden.Components[1]["enabled"] = false;
    const FrameScene frame = CaptureCanvas({hint, hidden}, 0.5f);
    ASSERT_EQ(frame.Ui.size(), 3u); // the image and text of Hint, the text of Hidden
    EXPECT_FALSE(frame.Ui[0].IsText);
    EXPECT_EQ(frame.Ui[0].Rect.Color, glm::vec4(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(frame.Ui[0].Rect.Min, glm::vec2(50.0f, 125.0f)); // half of (100, 250)
    EXPECT_EQ(frame.Ui[0].Rect.Max, glm::vec2(450.0f, 175.0f));
    EXPECT_TRUE(frame.Ui[1].IsText);
    EXPECT_EQ(frame.Ui[1].Label.Align, TextAlign::Right);
    EXPECT_TRUE(frame.Ui[2].IsText);
}

TEST(SceneCapture, AShadowIsTheTextDrawnFirstInItsColourAtItsDistance) {
    Platform::TemplateNode info;
    info.Name = "Info";
    info.Components = nlohmann::json::parse(R"([
        {"type": "RectTransform", "AnchorMin": [0.5, 1], "AnchorMax": [0.5, 1], "SizeDelta": [800, 100], "AnchoredPosition": [0, -90]},
        {"type": "Text", "Text": "ver. 3", "Color": [1, 1, 1, 0.5]},
        {"type": "Shadow", "EffectColor": [0, 0, 0, 0.8], "EffectDistance": [4, -6]}])");
    Platform::TemplateNode off = info;
    off.Name = "Off";
    off.Components[2]["enabled"] = false;
    const FrameScene frame = CaptureCanvas({info, off}, 0.5f);
    ASSERT_EQ(frame.Ui.size(), 3u); // shadow and text of Info, the text alone of Off
    const auto& shadow = frame.Ui[0].Label;
    const auto& text = frame.Ui[1].Label;
    EXPECT_EQ(shadow.Text, "ver. 3");
    EXPECT_EQ(shadow.Min, text.Min + glm::vec2(2.0f, -3.0f)); // the distance at the capture's scale
    EXPECT_EQ(shadow.Max, text.Max + glm::vec2(2.0f, -3.0f));
    EXPECT_EQ(shadow.Color, glm::vec4(0.0f, 0.0f, 0.0f, 0.4f)); // fades with its text
    EXPECT_EQ(text.Color, glm::vec4(1.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(frame.Ui[2].Label.Color, text.Color);
}

TEST(SceneCapture, ALabelBringsOnlyTheTextItsRectangleCanShow) {
    std::string log;
    for (int i = 0; i < 100000; ++i) log += " \n entry " + std::to_string(i);
    Platform::TemplateNode node;
    node.Name = "TxtLog";
    node.Components = nlohmann::json::parse(R"([
        {"type": "RectTransform", "AnchorMin": [0, 0], "AnchorMax": [1, 1], "SizeDelta": [-40, -400]},
        {"type": "Text", "FontSize": 24, "VerticalAlignment": "Bottom"}])");
    node.Components[1]["Text"] = log;
    const FrameScene frame = CaptureCanvas({node}, 0.5f);
    ASSERT_EQ(frame.Ui.size(), 1u);
    const UiText& label = frame.Ui[0].Label;
    EXPECT_EQ(label.VerticalAlign, Platform::VerticalAlignment::Bottom);
    EXPECT_LT(label.Text.size(), log.size() / 4);
    EXPECT_TRUE(std::string_view(log).ends_with(label.Text)) << "the newest entries";
    EXPECT_TRUE(label.Text.ends_with("entry 99999"));
}

} // namespace
