#pragma once

// A script of timed window input for `view --script FILE`: synthetic mouse and key events handed
// to the window's own input path (Window::Inject), so that a session can be played without a hand
// on the mouse (tests, demonstrations).
//
// File form (JSON): a list of events, each {"time": s (simulated seconds; never going back), "do": kind, ...}:
//   {"do": "move", point}                         the cursor goes to the point
//   {"do": "press"|"release", "button": "left"|"right" (default left), point (optional)}
//   {"do": "click", point}                        press now, release a frame later
//   {"do": "scroll", "notches": n, point (optional)}
//   {"do": "key", "key": "H"}                     pressed and released; "keyDown"/"keyUp" hold it
//   {"do": "close"}                               the window's close button
//   {"do": "drop", "file": path}                  a file dropped onto the window (relative to the script)
// A point: {"screen": [x, y]} (the phone's pixels from the bottom-left), {"world": [x, y, z]} or
// {"object": path ("**/a/b" for the first active object ending so)}, the last two seen through
// the main camera when the event is due; a UI object ("**/BtnMenu") is the middle of its
// rectangle on the screen. Keys beginning with "_" are comments.

#include <glm/vec3.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace OrvantoApp {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScriptEvent {
    double Time = 0.0;
    std::string Kind;
    int Button = 0;
    double Notches = 0.0;
    std::string Key;
    std::string File; // "drop": the file
    // The point, when given: screen, world or object.
    std::string PointForm;
    glm::vec3 Point{0.0f};
    std::string Object;
};

// Throws ScriptError "FILE: /3/time: what is wrong".
std::vector<ScriptEvent> LoadInputScript(const std::string& file);
std::vector<ScriptEvent> ParseInputScript(const std::string& text, const std::string& source);

} // namespace OrvantoApp
