#pragma once

// `orvanto-viewer view`: the simulator's fixed-step frames shown in a window in real time. The
// window adds only real time (it paces the frames), real input (turned into scenario steps that
// the simulator applies before a frame, the same steps a recording writes) and presentation (the
// renderer's picture of each shown frame). Main thread.

#include "app/simulator/simulator.h"
#include "app/view/input_script.h"
#include "app/view/session_recording.h"

#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OrvantoApp {

struct ViewOptions {
    SimulatorOptions Simulator;
    // Handed over before the first frame when given.
    std::string StartPackage;
    // A .glb or .gltf handed over before the first frame, handed over again (and placed where it
    // stood) whenever its file changes on disk; a model file dropped onto the window replaces it.
    std::string Model;
    // What the hand-over key hands over: a package file, or the example in the streaming assets.
    std::string KeyPackage = "orvantoexample";
    std::string RecordFile;
    std::vector<ScriptEvent> Script;
    glm::ivec2 WindowSize{460, 1000};
    // The picture's size against the device's screen; nothing: the size the window shows it at.
    std::optional<float> RenderScale;
    // Frames as fast as they go instead of at real time (scripted runs).
    bool Unpaced = false;
    // Keeps the window's last image (tests).
    bool KeepWindowImage = false;
    // Each message of the session ("view: ..."), besides the viewer's log.
    std::function<void(const std::string&)> Message;
    // The one line of a session that the window cannot go on with ("the display was lost; ..."),
    // given just before the process ends with status 2; for standard error.
    std::function<void(const std::string&)> FatalMessage;
    // Asked before each batch of frames; true ends the session there as at a normal end (the
    // recording written, the simulator and a temporary device root gone). May be empty.
    std::function<bool()> Interrupted;
};

struct ViewTimings {
    int Shown = 0;        // pictures presented
    double Seconds = 0.0; // wall time of the loop
    double SimulateSeconds = 0.0, CaptureSeconds = 0.0, RenderSeconds = 0.0, PresentSeconds = 0.0;
    double IdleSeconds = 0.0; // waiting for the next frame to be due
    // The screen shown before the first frame, before the loop's clock starts (not in Seconds
    // nor in Shown): the renderer's first picture, which compiles its shaders.
    double FirstPictureSeconds = 0.0;
    double FramesPerSecond() const { return Seconds > 0.0 ? Shown / Seconds : 0.0; }
};

struct ViewResult {
    RunResult Run;
    bool Interrupted = false; // ended because Interrupted said so
    std::optional<PresentationPose> Presentation;
    ViewTimings Timings;
    glm::ivec2 PictureSize{0};
    std::string Renderer;
    std::vector<std::uint8_t> WindowPng; // when kept
};

// Throws SimulatorError, Platform::Window::WindowError, Platform::Graphics::GraphicsError.
// A display lost mid-session ends the session as at a normal end (the recording written, the
// simulator and a temporary device root gone), then FatalMessage, then the process (status 2).
ViewResult RunView(const ViewOptions& options);

} // namespace OrvantoApp
