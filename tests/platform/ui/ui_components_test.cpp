/*
 * Builds UI components from JSON through the registry and scene, then checks the fields they end
 * up with, the sizes they compute and the operations they publish by name. Each test passes a
 * component array to the fixture's loader, which wraps it in a one-object template and
 * instantiates it. Expected text sizes come from the shared text layout, so they follow the font
 * instead of fixed numbers. Screen resolution is global state that outlives a scene, so the
 * fixture resets it after each test.
 */
#include "platform/ui/ui_module.h"

#include "platform/app/screen.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_metrics.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

class UiComponentsTest : public ::testing::Test {
protected:
    // The scene takes the registry's address first and the types are registered in the body, which
    // is early enough because components are looked up only when a test loads or adds them.
    UiComponentsTest() : m_Scene("", &m_Registry) { UiModule::RegisterComponents(m_Registry); }
    ~UiComponentsTest() override { Screen::Reset(); }

    // With errors left null a test gets no list of load errors, so tests that expect a bad field
    // pass their own vector. Malformed JSON makes the parse throw before anything is instantiated.
    SceneObject& Load(const char* components, std::vector<LoadError>* errors = nullptr) {
        Template source;
        source.Source = "ui.json";
        source.Root.Name = "Label";
        source.Root.Components = nlohmann::json::parse(components);
        return m_Scene.Instantiate(source, nullptr, errors);
    }

    // Must stay declared before the scene: members are destroyed in reverse order, so the registry
    // outlives the scene that holds a pointer to it.
    ComponentRegistry m_Registry;
    Scene m_Scene;
};

TEST_F(UiComponentsTest, TextFieldsLoadAndDecideThePreferredSize) {
    SceneObject& label = Load(R"([{"type": "Text", "Text": "<color=green>Layer</color> 12", "FontSize": 30,
                                   "LineSpacing": 2, "VerticalAlignment": "Bottom", "enabled": false}])");
    const Text* text = label.GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->Enabled());
    EXPECT_EQ(text->GetText(), "<color=green>Layer</color> 12");
    EXPECT_EQ(text->GetVerticalAlignment(), VerticalAlignment::Bottom);
    TextStyle style;
    style.PixelSize = 30;
    EXPECT_FLOAT_EQ(text->PreferredWidth(), TextLayout::Shared().Width("Layer 12", style)) << "tags take no room";
    // The text is a single line, so its preferred height equals one line height with the spacing
    // already included.
    style.LineSpacing = 2;
    EXPECT_FLOAT_EQ(text->PreferredHeight(), TextLayout::Shared().LineHeight(style));
}

TEST_F(UiComponentsTest, ImageColourAndTextAlignmentLoadAndABadAlignmentKeepsTheDefault) {
    SceneObject& panel = Load(R"([{"type": "Image", "Color": [0.1, 0.2, 0.3, 0.5]},
                                   {"type": "Text", "Text": "Vrstvy", "Alignment": "Right"}])");
    ASSERT_NE(panel.GetComponent<Image>(), nullptr);
    EXPECT_EQ(panel.GetComponent<Image>()->Color(), glm::vec4(0.1f, 0.2f, 0.3f, 0.5f));
    EXPECT_EQ(panel.GetComponent<Text>()->Alignment(), TextAlignment::Right);

    std::vector<LoadError> errors;
    SceneObject& plain = Load(R"([{"type": "Image"}, {"type": "Text", "Alignment": "Justified"}])", &errors);
    EXPECT_EQ(plain.GetComponent<Image>()->Color(), glm::vec4(1.0f));
    EXPECT_EQ(plain.GetComponent<Text>()->Alignment(), TextAlignment::Center);
    // The bad alignment costs exactly one error, and the Image beside it adds none although it
    // gives no colour.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].Message.find("Alignment"), std::string::npos) << errors[0].ToString();
}

TEST_F(UiComponentsTest, RectSizeIsTheSizeDeltaUnlessTheAnchorsStretch) {
    Screen::SetResolution(1000, 2000);
    SceneObject& panel = Load(R"([{"type": "RectTransform", "AnchorMin": [0, 0], "AnchorMax": [1, 0.5],
                                   "SizeDelta": [-100, 0]}])");
    SceneObject& child = m_Scene.CreateObject("Child", &panel);
    RectTransform& rect = child.AddComponent<RectTransform>();
    rect.SetSizeDelta({240, 80});
    EXPECT_EQ(rect.Size(), glm::vec2(240, 80));

    const RectTransform& outer = *panel.GetComponent<RectTransform>();
    // Anchor span times parent size, plus the delta: 1000 * (1 - 0) - 100 = 900 wide and 2000 *
    // (0.5 - 0) + 0 = 1000 high.
    EXPECT_EQ(outer.Size(), glm::vec2(900, 1000)) << "the screen is the parent of a root rectangle";
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({0.5f, 1});
    // The parent is now the 900 by 1000 panel, not the screen: 900 * 0.5 + 240 = 690 and 1000 * 1
    // + 80 = 1080.
    EXPECT_EQ(rect.Size(), glm::vec2(450 + 240, 1000 + 80)) << "stretched inside the panel";
}

TEST_F(UiComponentsTest, CanvasAndTextPublishTheirOperations) {
    SceneObject& label = Load(R"([{"type": "Text"}, {"type": "Canvas"}])");
    CallbackList list;
    // Operations are found by name for the component's type, with the argument's type matching the
    // operation: a string here, a bool below.
    ASSERT_TRUE(list.Add(*label.GetComponent<Text>(), "SetText", std::string("Hello"), &m_Registry));
    ASSERT_TRUE(list.Add(*label.GetComponent<Canvas>(), "SetEnabled", false, &m_Registry));
    list.Invoke();
    EXPECT_EQ(label.GetComponent<Text>()->GetText(), "Hello");
    EXPECT_FALSE(label.GetComponent<Canvas>()->Enabled());
}

TEST_F(UiComponentsTest, AFaultyFieldIsReportedAndTheRestLoads) {
    std::vector<LoadError> errors;
    // A number where a string is expected fails that field alone; FontSize comes after it and must
    // still be applied.
    SceneObject& label = Load(R"([{"type": "Text", "Text": 5, "FontSize": 20}])", &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].ToString().find("\"Text\""), std::string::npos) << errors[0].ToString();
    EXPECT_FLOAT_EQ(label.GetComponent<Text>()->FontSize(), 20.0f);
}

} // namespace
} // namespace Platform
