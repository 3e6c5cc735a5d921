// Touches on the UI: a finger that goes down and comes up on one button clicks it; the topmost
// button in drawing order takes the touch; buttons that do not take clicks, buttons under a
// disabled canvas, and touches that leave the button or are cancelled click nothing.
#include "platform/ui/ui_pointer.h"

#include "platform/app/screen.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Platform {
namespace {

class UiPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        Screen::SetResolution(1000, 2000);
        InputModule::Install(m_Runtime);
        UiPointer::Install(m_Runtime);
        m_Canvas = &m_Runtime.ActiveScene().CreateObject("Canvas");
        m_Canvas->AddComponent<Canvas>();
    }
    void TearDown() override {
        Input::Reset();
        Screen::Reset();
    }

    // A button of `size` centred at `centre` (screen pixels), under `parent` (the canvas by default).
    Button& MakeButton(const std::string& name, glm::vec2 centre, glm::vec2 size, SceneObject* parent = nullptr) {
        SceneObject& o = m_Runtime.ActiveScene().CreateObject(name, parent ? parent : m_Canvas);
        auto& rect = o.AddComponent<RectTransform>();
        rect.SetAnchorMin({0.0f, 0.0f});
        rect.SetAnchorMax({0.0f, 0.0f});
        rect.SetSizeDelta(size);
        rect.SetAnchoredPosition(centre);
        auto& button = o.AddComponent<Button>();
        button.AddListener([this, name] { m_Clicks.push_back(name); });
        return button;
    }

    // A finger down at `from`, a frame, up at `to`, a frame.
    void Tap(glm::vec2 from, glm::vec2 to) {
        Input::TouchDown(0, from);
        m_Runtime.Tick(1.0f / 30.0f);
        if (to != from) Input::TouchMove(0, to);
        Input::TouchUp(0);
        m_Runtime.Tick(1.0f / 30.0f);
        m_Runtime.Tick(1.0f / 30.0f);
    }

    Runtime m_Runtime;
    SceneObject* m_Canvas = nullptr;
    std::vector<std::string> m_Clicks;
};

TEST_F(UiPointerTest, ATapOnAButtonClicksItOnceAndTheTopmostTakesIt) {
    MakeButton("Under", {500, 500}, {400, 200});
    MakeButton("Over", {600, 500}, {200, 200}); // drawn later, overlapping Under's right half
    Tap({350, 500}, {350, 500});
    EXPECT_EQ(m_Clicks, (std::vector<std::string>{"Under"}));
    Tap({650, 500}, {650, 500});
    EXPECT_EQ(m_Clicks, (std::vector<std::string>{"Under", "Over"}));
    EXPECT_EQ(UiPointer::ButtonAt(m_Runtime.ActiveScene(), {900, 900}), nullptr);
}

TEST_F(UiPointerTest, ANestedButtonIsPlacedInItsParentsRectangle) {
    SceneObject& panel = m_Runtime.ActiveScene().CreateObject("Panel", m_Canvas);
    auto& rect = panel.AddComponent<RectTransform>();
    rect.SetSizeDelta({400, 400});
    rect.SetAnchoredPosition({0, 500});                  // centred across, 500 px above the middle: (500, 1500)
    MakeButton("Inner", {100, 100}, {100, 100}, &panel); // the panel's bottom-left corner is (300, 1300)
    Tap({400, 1400}, {400, 1400});
    EXPECT_EQ(m_Clicks, (std::vector<std::string>{"Inner"}));
}

TEST_F(UiPointerTest, TouchesThatDoNotPressAButtonClickNothing) {
    Button& a = MakeButton("A", {200, 200}, {200, 200});
    MakeButton("B", {800, 200}, {200, 200});
    const struct {
        const char* Label;
        std::function<void()> Touch;
    } cases[] = {
        {"down on A, up on B",
         [&] {
             Tap({200, 200}, {800, 200});
         }},
        {"down beside, up on A",
         [&] {
             Tap({500, 200}, {200, 200});
         }},
        {"cancelled on A",
         [&] {
             Input::TouchDown(0, {200, 200});
             m_Runtime.Tick(1.0f / 30.0f);
             Input::TouchCancel(0);
             m_Runtime.Tick(1.0f / 30.0f);
         }},
        {"A not interactable",
         [&] {
             a.SetInteractable(false);
             Tap({200, 200}, {200, 200});
             a.SetInteractable(true);
         }},
        {"canvas disabled",
         [&] {
             m_Canvas->GetComponent<Canvas>()->SetEnabled(false);
             Tap({200, 200}, {200, 200});
             m_Canvas->GetComponent<Canvas>()->SetEnabled(true);
         }},
    };
    for (const auto& c : cases) {
        c.Touch();
        EXPECT_TRUE(m_Clicks.empty()) << c.Label << ": " << m_Clicks.front();
        m_Clicks.clear();
    }
    Tap({200, 200}, {200, 200}); // and after all that, a plain tap still works
    EXPECT_EQ(m_Clicks, (std::vector<std::string>{"A"}));
}

} // namespace
} // namespace Platform
