#pragma once

// Touch and mouse input as behaviours see it: a snapshot per frame, taken when the runtime starts
// the frame (AdvanceFrame), so every behaviour of one frame reads the same records.
//
// The host feeds it in one of two ways:
// - finger events (TouchDown / TouchMove / TouchUp / TouchCancel) from which the frame records,
//   their phases and deltas are derived; a finger that goes down and up before a frame starts is
//   still seen as Began in one frame and Ended in the next;
// - ready-made records for the next frame (SetTouches), for hosts that replay recorded frames.
// Mouse buttons are fed as press and release events; ClickAt presses and releases button 0 at a
// screen point within the next frame. As on the phones' engines, touch 0 also drives mouse button 0
// and the mouse position (SimulateMouseWithTouches, on by default).
//
// Main thread only.

#include "platform/input/touch.h"

#include <glm/vec2.hpp>

#include <vector>

namespace Platform {

class Input {
public:
    static constexpr int k_MouseButtons = 3;

    // --- Behaviours: the current frame ---
    static int TouchCount();
    // Throws std::out_of_range for an index outside 0 .. TouchCount() - 1.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& Touches();

    // Held during this frame; went down in this frame; went up in this frame. Buttons outside
    // 0 .. k_MouseButtons - 1 read as never pressed.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static glm::vec2 MousePosition();
    // Where button 0 went down in this frame (valid when GetMouseButtonDown(0)).
    static glm::vec2 MousePressPosition();

    // --- Host: finger events, applied at the next frame ---
    // Each returns false and logs an error for a finger in the wrong state (down twice, moved or
    // lifted while not down); the input state is left unchanged.
    static bool TouchDown(int fingerId, glm::vec2 position);
    static bool TouchMove(int fingerId, glm::vec2 position);
    static bool TouchUp(int fingerId);
    static bool TouchCancel(int fingerId);
    // The records of the next frame exactly as given. Fingers in them that are not Ended or
    // Canceled stay down for the following frames (as Stationary until moved or lifted).
    static void SetTouches(std::vector<Touch> touches);

    // --- Host: mouse ---
    static void SetMousePosition(glm::vec2 position);
    static void MousePress(int button, glm::vec2 position);
    static void MouseRelease(int button, glm::vec2 position);
    // Press and release button 0 at `position`: both edges fall in the next frame, so one Tick
    // delivers the pointer press and release.
    static void ClickAt(glm::vec2 position);

    static bool SimulateMouseWithTouches();
    static void SetSimulateMouseWithTouches(bool on);

    // --- Runtime ---
    // Starts a frame: turns the events fed since the last frame into this frame's records.
    static void AdvanceFrame();
    // Forgets every finger, button and queued event (tests, scene hosts).
    static void Reset();
};

} // namespace Platform
