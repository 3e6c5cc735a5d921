#pragma once

// A scenario: what happens to the simulated device, step by step, and what must hold meanwhile.
// For users: docs/scenarios.md.
//
// File form (JSON): either a list of steps, or {"description": text, "steps": [...]}; keys
// beginning with "_" are comments anywhere. The object form may also say where the scenario is
// meant to run: "platforms": ["android", "ios", "editor"] (a subset; default all three; what
// `orvanto-viewer test` runs it on) and "environment": file (the AR environment, relative to the
// scenario's folder; a run's --environment overrides it). A step is an object with "do" (its kind) and,
// optionally, "time" (seconds of simulated time from the start: the step runs before the first
// frame that begins at or after it; without it the step follows the previous one at once). Times
// never go back.
//
//   {"do": "handover", "package": file, "name": asset name (default: the file's name without its
//    extension), "version": n (default 1), "unchecked": bool (default false)}
//       What the companion app does: copy the package into the viewer's working folder and write
//       "save.dat" for it. After the first frame the viewer loses focus first and gains it back
//       after, as when the user goes to the companion app and returns. The file is looked up as
//       given (absolute), beside the scenario, then in the device's streaming-assets folder. A
//       file that is not a content package fails the step, unless "unchecked" hands it over as
//       it is (to try the viewer with a broken package).
//   {"do": "touch", "phase": "down"|"move"|"up"|"cancel", "finger": n (default 0), point}
//   {"do": "tap", point}                     down now, up after the next frame
//   {"do": "drag", "from": point, "to": point, "seconds": s (default 0.5)}
//   {"do": "pinch", "at": point, "from": pixels, "to": pixels, "seconds": s (default 0.5)}
//       fingers 0 and 1 level with the point and symmetric about it, both down in one frame, their
//       distance going from "from" to "to" in equal steps, one per frame, then both up
//   {"do": "click", "object": "Canvas/Menu/Button"}   a UI button by object path
//   {"do": "click", "label": "Menu"}        the first clickable button showing that label now
//   {"do": "focus", "focus": "lost"|"gained"}
//   {"do": "quit"}                           the user ends the viewer; the run ends after the frame
//   {"do": "wait", "seconds": s}             or {"do": "wait", "state": name, "timeout": s}
//   {"do": "camera", "position": [x, y, z], "rotation": [ex, ey, ez]}
//       the phone held at that pose from now on (Euler degrees), instead of on the environment's
//       path; {"do": "camera", "follow": "path"} puts it back on the path
//   {"do": "snapshot", "name": text}         a picture of the screen, when pictures are taken
//                                            (letters, digits, "-" and "_", at most 64)
//   {"do": "expectState", "state": name}
//   {"do": "expectScreen", "screen": name}   the last screen the viewer was told to show
//   {"do": "expectActive", "object": path, "active": bool (default true)}
//   {"do": "expectEvent", "event": name, "string": text (optional), "bool": b (optional)}
//       raised since the previous group of expectations
//   {"do": "expectFile", "file": name, "exists": bool (default true)}   in the working folder
//   {"do": "expectLog", "text": text, "logged": bool (default true)}    any message so far
//   {"do": "expectTransform", "object": path, "position": [x, y, z], "localPosition": [x, y, z],
//    "rotation": [ex, ey, ez], "localRotation": [ex, ey, ez], "scale": [x, y, z] (local),
//    "tolerance": t (default 0.001)}
//       any subset of the keys, at least one; rotations are Euler degrees as scene files write them
//       and are compared as rotations (t in degrees), positions and scale by distance (t in units)
//   {"do": "expectText", "object": path, "text": text}   the label on the object shows exactly text
//   mainApp, returnToMainApp, expectJournal, expectRecord: the main app's side (device_steps.h)
//
// A point is one of {"screen": [x, y]} (pixels from the bottom-left), {"viewport": [u, v]} (0 to
// 1), {"world": [x, y, z]} or {"object": path} (the object's position), the last two projected
// through the main camera when the step runs. In "touch" and "tap" the point's key stands in the
// step itself; in "drag" it is the value of "from" and "to", in "pinch" the value of "at".
// Object paths go from a root ("AssetBundleRoot/Anchor/x"), or, written "**/x/y", name the first
// active object whose path ends in x/y. Event and screen names may omit the "ArApp_" prefix.

#include "platform/json/json_error.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace OrvantoApp {

// A scenario that cannot be read. The message is "FILE: /json/pointer: what is wrong".
using ScenarioError = Platform::Json::Error;

struct ScenarioPoint {
    enum class Kind { Screen, Viewport, World, Object };
    Kind Form = Kind::Screen;
    glm::vec3 Value{0.0f};
    std::string Object;

    std::string Describe() const;
};

// One struct per kind of step, with the fields that kind has; the file form is above.
namespace Steps {

struct Handover {
    std::string Package;
    std::string Name; // the asset name
    int Version = 1;
    bool Unchecked = false; // handed over without the check that it is a content package
};
struct Touch {
    std::string Phase; // "down", "move", "up" or "cancel"
    int Finger = 0;
    ScenarioPoint Point; // unused for "up" and "cancel"
};
struct Tap {
    ScenarioPoint Point;
};
struct Drag {
    ScenarioPoint From;
    ScenarioPoint To;
    double Seconds = 0.5;
};
struct Pinch {
    ScenarioPoint At;
    float FromDistance = 0.0f; // pixels between the fingers
    float ToDistance = 0.0f;
    double Seconds = 0.5;
};
// Exactly one of the two is set.
struct Click {
    std::string Object;
    std::string Label;
};
struct Focus {
    bool Gained = true;
};
struct Quit {};
struct Wait {
    double Seconds = 0.0;
};
struct WaitForState {
    std::string State;
    double Timeout = 10.0;
};
struct Camera {
    struct Pose {
        glm::vec3 Position{0.0f};
        glm::vec3 Rotation{0.0f}; // Euler degrees
    };
    std::optional<Pose> Held; // nothing: back on the environment's path
};
struct Snapshot {
    std::string Name;
};
struct MainApp {
    bool Installed = true;
};
struct ReturnToMainApp {};

struct ExpectState {
    std::string State;
};
struct ExpectScreen {
    std::string Screen;
};
struct ExpectActive {
    std::string Object;
    bool Active = true;
};
struct ExpectEvent {
    std::string Event;
    std::optional<std::string> String;
    std::optional<bool> Bool;
};
struct ExpectFile {
    std::string File;
    bool Exists = true;
};
struct ExpectLog {
    std::string Text;
    bool Logged = true;
};
struct ExpectText {
    std::string Object;
    std::string Text;
};
struct ExpectTransform {
    std::string Object;
    std::optional<glm::vec3> Position, LocalPosition, Rotation, LocalRotation, Scale;
    float Tolerance = 0.001f;
};
struct ExpectJournal {
    std::string Entry;
    bool Recorded = true;
};
struct ExpectRecord {
    std::string File;
    nlohmann::json Values;
};

} // namespace Steps

// Actions first, expectations from ExpectState on (IsExpectation relies on the order).
using StepAction =
    std::variant<Steps::Handover, Steps::Touch, Steps::Tap, Steps::Drag, Steps::Pinch, Steps::Click, Steps::Focus, Steps::Quit,
                 Steps::Wait, Steps::WaitForState, Steps::Camera, Steps::Snapshot, Steps::MainApp, Steps::ReturnToMainApp,
                 Steps::ExpectState, Steps::ExpectScreen, Steps::ExpectActive, Steps::ExpectEvent, Steps::ExpectFile,
                 Steps::ExpectLog, Steps::ExpectText, Steps::ExpectTransform, Steps::ExpectJournal, Steps::ExpectRecord>;

struct ScenarioStep {
    std::string KindName; // as written in the file
    std::optional<double> Time;
    StepAction Action;

    bool IsExpectation() const { return Action.index() >= k_FirstExpectation; }
    template <class T>
    const T* As() const {
        return std::get_if<T>(&Action);
    }

private:
    static constexpr std::size_t k_FirstExpectation = 14;
    static_assert(std::is_same_v<std::variant_alternative_t<k_FirstExpectation, StepAction>, Steps::ExpectState>);
};

// A set of callables for std::visit: a kind of step without its case does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

struct Scenario {
    std::string Source; // the file, for messages
    std::string Folder; // where relative package files are looked up; empty: none
    std::string Description;
    // The platforms it is meant for ("android", "ios", "editor"); empty: all three.
    std::vector<std::string> Platforms;
    // Its AR environment file (resolved against Folder by LoadScenario); empty: the run's own.
    std::string Environment;
    std::vector<ScenarioStep> Steps;
};

// Throws ScenarioError.
Scenario ParseScenario(const nlohmann::json& json, std::string_view source);
Scenario ParseScenarioText(std::string_view text, std::string_view source);
Scenario LoadScenario(const std::string& file);

} // namespace OrvantoApp
