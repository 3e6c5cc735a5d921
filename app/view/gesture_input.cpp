/*
 * Collects window events into one queue per finger and drains those queues once per frame as JSON
 * steps. Handle runs as events arrive: m_Mode says which single gesture owns the fingers, and
 * Queue drops what does not fit a finger's state. TakeSteps then merges moves, gives out at most
 * one press or lift per finger, and appends the key actions after the touches. It also counts the
 * idle frames of a wheel pinch, so it has to be called once per frame.
 */
#include "app/view/gesture_input.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace OrvantoApp {

using Platform::Window::InputEvent;

GestureInput::GestureInput(GestureSettings settings) : m_Settings(std::move(settings)) {}

const char* GestureInput::HelpLine() {
    return "drag: touch  right/wheel: pinch  H hand over  F focus  C walk (WASD, arrows)  Q quit";
}

glm::vec2 GestureInput::Clamp(glm::vec2 at) const { return glm::clamp(at, glm::vec2(0.0f), m_Settings.ScreenSize); }

// Down follows what has been queued, not what has been given out, so a second down, a lift without
// a press and a move of a lifted finger are dropped here. Each finger's queue therefore alternates
// down and up, with moves only between them.
void GestureInput::Queue(int finger, const std::string& phase, glm::vec2 at) {
    Finger& f = m_Fingers[finger];
    if (phase == "down") {
        if (f.Down) return;
        f.Down = true;
    } else if (phase == "up") {
        if (!f.Down) return;
        f.Down = false;
    } else if (!f.Down) {
        return;
    }
    f.Queue.push_back({phase, Clamp(at)});
}

void GestureInput::StartPinch(glm::vec2 centre) {
    // Both fingers on the screen: the pinch's centre moves in as far as the start needs.
    const float half = m_Settings.PinchStart / 2.0f;
    // On a screen 1080 pixels wide with a start of 200, half is 100: a centre at x = 30 moves to
    // 100, and the fingers land at 0 and 200. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    centre.x = std::clamp(centre.x, half, std::max(half, m_Settings.ScreenSize.x - half));
    m_PinchCentre = centre;
    m_PinchDistance = m_Settings.PinchStart;
    Queue(0, "down", centre - glm::vec2(half, 0.0f));
    Queue(1, "down", centre + glm::vec2(half, 0.0f));
}

void GestureInput::PinchTo(float distance) {
    // The clamped distance is stored, so wheel notches turned past a limit do not pile up and the
    // next notch back takes effect at once.
    m_PinchDistance = std::clamp(distance, 20.0f, m_Settings.ScreenSize.x);
    const float half = m_PinchDistance / 2.0f;
    Queue(0, "move", m_PinchCentre - glm::vec2(half, 0.0f));
    Queue(1, "move", m_PinchCentre + glm::vec2(half, 0.0f));
}

void GestureInput::EndPinch() {
    Queue(0, "up", {});
    Queue(1, "up", {});
    m_Mode = Mode::None;
}

void GestureInput::Handle(const InputEvent& event) {
    switch (event.Type) {
    case InputEvent::Kind::Cursor: {
        m_Cursor = event.Position;
        if (m_Mode == Mode::Touch) {
            if (auto at = m_Settings.ToScreen(m_Cursor)) Queue(0, "move", *at);
        } else if (m_Mode == Mode::RightPinch) {
            // Upward travel opens the fingers, downward closes them.
            const double up = (m_PinchStartY - m_Cursor.y);
            // Measured from the press, not from the last event, so returning the cursor restores
            // the start distance. With the default settings, 100 pixels up give 200 * exp(0.4),
            // about 298.
            PinchTo(m_Settings.PinchStart * std::exp(static_cast<float>(up) * m_Settings.PinchPerPixel));
        }
        break;
    }
    case InputEvent::Kind::Button: {
        m_Cursor = event.Position;
        const auto at = m_Settings.ToScreen(m_Cursor);
        if (event.Pressed) {
            if (m_Mode != Mode::None || !at) break;
            if (event.Button == 0) {
                m_Mode = Mode::Touch;
                Queue(0, "down", *at);
            } else if (event.Button == 1) {
                m_Mode = Mode::RightPinch;
                m_PinchStartY = m_Cursor.y;
                StartPinch(*at);
            }
        } else if (event.Button == 0 && m_Mode == Mode::Touch) {
            Queue(0, "up", {});
            m_Mode = Mode::None;
        } else if (event.Button == 1 && m_Mode == Mode::RightPinch) {
            EndPinch();
        }
        break;
    }
    case InputEvent::Kind::Scroll: {
        if (m_Mode == Mode::None) {
            const auto at = m_Settings.ToScreen(m_Cursor);
            if (!at || event.Position.y == 0.0) break;
            m_Mode = Mode::WheelPinch;
            StartPinch(*at);
        }
        // Notches during a touch or a right-button pinch are ignored, since those already own
        // finger 0.
        if (m_Mode != Mode::WheelPinch) break;
        m_WheelIdle = 0;
        PinchTo(m_PinchDistance * std::pow(m_Settings.PinchPerNotch, static_cast<float>(event.Position.y)));
        break;
    }
    case InputEvent::Kind::Key: {
        if (!event.Pressed) {
            m_Held.erase(event.Key);
            break;
        }
        m_Held.insert(event.Key);
        if (event.Key == "H") {
            m_Actions.push_back(m_Settings.HandOver);
        } else if (event.Key == "F") {
            m_Focus = !m_Focus;
            m_Actions.push_back({{"do", "focus"}, {"focus", m_Focus ? "gained" : "lost"}});
        } else if (event.Key == "Q" || event.Key == "Escape") {
            m_Actions.push_back({{"do", "quit"}});
        } else if (event.Key == "C") {
            m_WalkToggle = true;
        }
        break;
    }
    case InputEvent::Kind::Close: m_Actions.push_back({{"do", "quit"}}); break;
    }
}

bool GestureInput::TakeWalkToggle() { return std::exchange(m_WalkToggle, false); }

std::vector<nlohmann::json> GestureInput::TakeSteps() {
    // With a limit of 8, the ninth call after the last notch lifts the fingers. This comes before
    // the queues are drained so that the lifts can go out in this frame.
    if (m_Mode == Mode::WheelPinch && ++m_WheelIdle > m_Settings.WheelLiftFrames) EndPinch();
    std::vector<nlohmann::json> steps;
    for (int finger = 0; finger < 2; ++finger) {
        Finger& f = m_Fingers[finger];
        // A plain flag and point: GCC takes an optional point here for possibly unset.
        bool moved = false;
        glm::vec2 move(0.0f);
        auto flush = [&] {
            if (moved) steps.push_back({{"do", "touch"}, {"phase", "move"}, {"finger", finger}, {"screen", {move.x, move.y}}});
            moved = false;
        };
        while (!f.Queue.empty()) {
            const FingerEvent& e = f.Queue.front();
            if (e.Phase == "move") {
                // Only the newest point survives: three moves in one frame become one step, sent
                // before a following lift or at the end of the queue.
                if (f.Applied) moved = true, move = e.At;
                f.Queue.pop_front();
                continue;
            }
            // One press or lift per frame: a later one waits for the next frame.
            flush();
            nlohmann::json step{{"do", "touch"}, {"phase", e.Phase}, {"finger", finger}};
            if (e.Phase == "down") step["screen"] = {e.At.x, e.At.y};
            steps.push_back(std::move(step));
            f.Applied = e.Phase == "down";
            f.Queue.pop_front();
            break;
        }
        flush();
    }
    for (auto& action : m_Actions) steps.push_back(std::move(action));
    m_Actions.clear();
    return steps;
}

} // namespace OrvantoApp
