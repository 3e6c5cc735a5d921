#pragma once

// Turns the window's mouse and keys into the scenario steps a user's hand makes: a left button is
// finger 0 (down, moves, up), the right button pinches two fingers about where it went down (the
// cursor's vertical travel opens or closes them), the wheel pinches about the cursor, and keys
// stand for what a user does outside the viewer. The steps come out once per frame, at most one
// press or lift per finger in a frame, so a click shorter than a frame still is a down and an up.
// A host applies exactly the steps it takes, and a recording of them replays the same.

#include "platform/window/window.h"

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OrvantoApp {

struct GestureSettings {
    glm::vec2 ScreenSize{1080.0f, 2340.0f};
    // Where a window point lands on the phone's screen (pixels from the bottom-left); nothing
    // when off it.
    std::function<std::optional<glm::vec2>(glm::dvec2)> ToScreen;
    // The hand-over a key asks for: {"do": "handover", ...} without a time.
    nlohmann::json HandOver;
    float PinchStart = 200.0f;    // finger distance when a pinch begins, screen pixels
    float PinchPerPixel = 0.004f; // growth per screen pixel of upward cursor travel (right button)
    float PinchPerNotch = 1.1f;   // factor per wheel notch
    int WheelLiftFrames = 8;      // frames without a notch after which a wheel pinch lifts
};

class GestureInput {
public:
    explicit GestureInput(GestureSettings settings);

    void Handle(const Platform::Window::InputEvent& event);
    // The steps for the frame about to run (without times), oldest first.
    std::vector<nlohmann::json> TakeSteps();
    // Keys held now, for walking the camera.
    const std::set<std::string>& HeldKeys() const { return m_Held; }
    // A key toggled walking the camera.
    bool TakeWalkToggle();
    bool HasFocus() const { return m_Focus; }

    static const char* HelpLine();

private:
    struct FingerEvent {
        std::string Phase; // "down", "move", "up"
        glm::vec2 At{0.0f};
    };
    struct Finger {
        std::deque<FingerEvent> Queue;
        bool Down = false;    // as queued
        bool Applied = false; // as given out
    };
    void Queue(int finger, const std::string& phase, glm::vec2 at);
    void PinchTo(float distance);
    void StartPinch(glm::vec2 centre);
    void EndPinch();
    glm::vec2 Clamp(glm::vec2 at) const;

    GestureSettings m_Settings;
    Finger m_Fingers[2];
    std::vector<nlohmann::json> m_Actions;
    std::set<std::string> m_Held;
    glm::dvec2 m_Cursor{0.0};
    enum class Mode { None, Touch, RightPinch, WheelPinch } m_Mode = Mode::None;
    glm::vec2 m_PinchCentre{0.0f};
    double m_PinchStartY = 0.0;
    float m_PinchDistance = 0.0f;
    int m_WheelIdle = 0;
    bool m_Focus = true;
    bool m_WalkToggle = false;
};

} // namespace OrvantoApp
