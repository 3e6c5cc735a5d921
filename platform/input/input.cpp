/*
 * Gathers host events between frames and digests them into one frame's touch records and mouse
 * button states. Everything lives in g_input: the finger calls set positions and pending flags,
 * the mouse calls queue events, and SetTouches stores ready-made records. AdvanceFrame then fills
 * Frame and Buttons, which the getters read until the next call.
 */
#include "platform/input/input.h"

#include "platform/log/log.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace Platform {

const char* ToString(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Began: return "Began";
    case TouchPhase::Moved: return "Moved";
    case TouchPhase::Stationary: return "Stationary";
    case TouchPhase::Ended: return "Ended";
    case TouchPhase::Canceled: return "Canceled";
    }
    return "?";
}

namespace {

struct Finger {
    int Id = 0;
    glm::vec2 Position{0.0f};
    glm::vec2 Reported{0.0f}; // position in the last frame's record
    bool BeganPending = false;
    bool EndPending = false;
    bool CancelPending = false;
    bool Gone = false; // its last record (Ended or Canceled) was reported
};

struct MouseEvent {
    int Button = 0;
    bool Press = false;
    glm::vec2 Position{0.0f};
};

// HostHeld follows the host's press and release events alone, while Held also counts the simulated
// touch on button 0. Keeping them apart lets one source let go while the other still holds the
// button.
struct ButtonState {
    bool HostHeld = false;
    bool Held = false;
    bool Down = false;
    bool Up = false;
};

struct InputState {
    std::vector<Finger> Fingers;
    // Being set is what selects replay, so an empty vector still counts: it gives a frame without
    // touches and forgets the tracked fingers.
    std::optional<std::vector<Touch>> NextFrame;
    std::vector<Touch> Frame;

    std::vector<MouseEvent> MouseEvents;
    ButtonState Buttons[Input::k_MouseButtons];
    bool TouchHeld = false;
    glm::vec2 MousePosition{0.0f};
    glm::vec2 PressPosition{0.0f};
    bool Simulate = true;
};

InputState g_input;

Finger* FindFinger(int id) {
    for (auto& finger : g_input.Fingers)
        if (finger.Id == id) return &finger;
    return nullptr;
}

bool ValidButton(int button) { return button >= 0 && button < Input::k_MouseButtons; }

// A finger whose end or cancel is waiting to be reported already counts as not down. Callers rely
// on a true result to use FindFinger without a null check.
bool HeldFinger(int fingerId, const char* what) {
    const Finger* finger = FindFinger(fingerId);
    if (finger && !finger->EndPending && !finger->CancelPending) return true;
    Log::Error(std::string("Input: ") + what + " of finger " + std::to_string(fingerId) + ", which is not down; ignored");
    return false;
}

void BuildTouches() {
    auto& s = g_input;
    s.Frame.clear();
    if (s.NextFrame) {
        s.Frame = std::move(*s.NextFrame);
        s.NextFrame.reset();
        // Replayed records replace the tracked fingers, along with any finger events fed since the
        // last frame. Survivors start with Reported equal to Position, so their next delta begins
        // at zero.
        s.Fingers.clear();
        for (const auto& touch : s.Frame)
            if (touch.Phase != TouchPhase::Ended && touch.Phase != TouchPhase::Canceled)
                s.Fingers.push_back({touch.FingerId, touch.Position, touch.Position});
        return;
    }
    for (auto& finger : s.Fingers) {
        Touch touch;
        touch.FingerId = finger.Id;
        touch.Position = finger.Position;
        touch.DeltaPosition = finger.Position - finger.Reported;
        if (finger.BeganPending) {
            // A finger lifted before its first frame still shows as Began here and Ended next.
            touch.Phase = TouchPhase::Began;
            // Down at (10, 10) and moved to (14, 10) before the frame gives Began at (14, 10)
            // without a delta; Reported catches up below, so that move does not show up later
            // either.
            touch.DeltaPosition = glm::vec2(0.0f);
            finger.BeganPending = false;
        } else if (finger.CancelPending) {
            touch.Phase = TouchPhase::Canceled;
            finger.Gone = true;
        } else if (finger.EndPending) {
            touch.Phase = TouchPhase::Ended;
            finger.Gone = true;
        } else {
            touch.Phase = touch.DeltaPosition != glm::vec2(0.0f) ? TouchPhase::Moved : TouchPhase::Stationary;
        }
        finger.Reported = finger.Position;
        s.Frame.push_back(touch);
    }
    // Removal waits until the loop is over, since erasing inside it would invalidate the
    // iteration. From here on the finger's id can go down again.
    std::erase_if(s.Fingers, [](const Finger& f) { return f.Gone; });
}

void BuildMouse() {
    auto& s = g_input;
    for (auto& button : s.Buttons) {
        button.Down = false;
        button.Up = false;
    }
    bool pressPositionSet = false;
    for (const auto& event : s.MouseEvents) {
        ButtonState& button = s.Buttons[event.Button];
        s.MousePosition = event.Position;
        // Only a change of HostHeld makes an edge, so a repeated press or a stray release is
        // dropped, though its position still counts. A press and release in one frame set both
        // Down and Up.
        if (event.Press && !button.HostHeld) {
            button.HostHeld = true;
            button.Down = true;
            // The first press of the frame wins: host clicks at (5, 5) and (9, 9) leave
            // PressPosition at (5, 5) while the events move MousePosition on to (9, 9).
            if (event.Button == 0 && !pressPositionSet) {
                s.PressPosition = event.Position;
                pressPositionSet = true;
            }
        } else if (!event.Press && button.HostHeld) {
            button.HostHeld = false;
            button.Up = true;
        }
    }
    s.MouseEvents.clear();

    bool touchBegan = false;
    bool touchEnded = false;
    if (s.Simulate && !s.Frame.empty()) {
        const Touch& first = s.Frame.front();
        s.MousePosition = first.Position;
        // Only a Began record presses the button. When the first finger lifts and a second one,
        // already down, becomes the front record, the mouse follows it but button 0 stays up.
        if (first.Phase == TouchPhase::Began && !s.TouchHeld) {
            touchBegan = true;
            s.TouchHeld = true;
            if (!pressPositionSet) s.PressPosition = first.Position;
        } else if ((first.Phase == TouchPhase::Ended || first.Phase == TouchPhase::Canceled) && s.TouchHeld) {
            touchEnded = true;
            s.TouchHeld = false;
        }
    } else if (s.TouchHeld) {
        // The touch vanished without an Ended record (replayed frames): release the button.
        touchEnded = true;
        // Switching simulation off during a touch also ends here, so button 0 does not stay held.
        s.TouchHeld = false;
    }
    ButtonState& left = s.Buttons[0];
    left.Down = left.Down || touchBegan;
    left.Up = left.Up || touchEnded;
    for (auto& button : s.Buttons) button.Held = button.HostHeld;
    left.Held = left.HostHeld || s.TouchHeld;
}

} // namespace

int Input::TouchCount() { return static_cast<int>(g_input.Frame.size()); }

Touch Input::GetTouch(int index) {
    if (index < 0 || index >= TouchCount())
        throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " with " + std::to_string(TouchCount()) +
                                " touches on the screen");
    return g_input.Frame[static_cast<std::size_t>(index)];
}

// The reference is to the live buffer, which the next AdvanceFrame refills; copy what must outlast
// the frame.
const std::vector<Touch>& Input::Touches() { return g_input.Frame; }

bool Input::GetMouseButton(int button) { return ValidButton(button) && g_input.Buttons[button].Held; }
bool Input::GetMouseButtonDown(int button) { return ValidButton(button) && g_input.Buttons[button].Down; }
bool Input::GetMouseButtonUp(int button) { return ValidButton(button) && g_input.Buttons[button].Up; }
glm::vec2 Input::MousePosition() { return g_input.MousePosition; }
glm::vec2 Input::MousePressPosition() { return g_input.PressPosition; }

bool Input::TouchDown(int fingerId, glm::vec2 position) {
    // A lifted finger keeps its entry until its Ended record is built, so its id is refused until
    // then.
    if (FindFinger(fingerId)) {
        Log::Error("Input: finger " + std::to_string(fingerId) + " is already down; ignored");
        return false;
    }
    Finger finger;
    finger.Id = fingerId;
    finger.Position = position;
    finger.Reported = position;
    finger.BeganPending = true;
    g_input.Fingers.push_back(finger);
    return true;
}

bool Input::TouchMove(int fingerId, glm::vec2 position) {
    if (!HeldFinger(fingerId, "move")) return false;
    FindFinger(fingerId)->Position = position;
    return true;
}

bool Input::TouchUp(int fingerId) {
    if (!HeldFinger(fingerId, "release")) return false;
    FindFinger(fingerId)->EndPending = true;
    return true;
}

bool Input::TouchCancel(int fingerId) {
    if (!HeldFinger(fingerId, "cancel")) return false;
    FindFinger(fingerId)->CancelPending = true;
    return true;
}

// A second call before the frame starts replaces the first one's records.
void Input::SetTouches(std::vector<Touch> touches) { g_input.NextFrame = std::move(touches); }

// This takes effect at once, not at the next frame; queued mouse events and a simulated touch
// overwrite it in BuildMouse.
void Input::SetMousePosition(glm::vec2 position) { g_input.MousePosition = position; }

void Input::MousePress(int button, glm::vec2 position) {
    if (!ValidButton(button)) {
        Log::Error("Input: no mouse button " + std::to_string(button) + "; ignored");
        return;
    }
    g_input.MouseEvents.push_back({button, true, position});
}

void Input::MouseRelease(int button, glm::vec2 position) {
    if (!ValidButton(button)) {
        Log::Error("Input: no mouse button " + std::to_string(button) + "; ignored");
        return;
    }
    g_input.MouseEvents.push_back({button, false, position});
}

void Input::ClickAt(glm::vec2 position) {
    // The press must be queued first: a release on an idle button is dropped, and the press after
    // it would leave the button held.
    MousePress(0, position);
    MouseRelease(0, position);
}

bool Input::SimulateMouseWithTouches() { return g_input.Simulate; }
void Input::SetSimulateMouseWithTouches(bool on) { g_input.Simulate = on; }

void Input::AdvanceFrame() {
    // BuildMouse derives the simulated button from the Frame filled here; in the opposite order it
    // would lag one frame behind the touch.
    BuildTouches();
    BuildMouse();
}

// This also turns touch simulation back on, its default.
void Input::Reset() { g_input = InputState(); }

} // namespace Platform
