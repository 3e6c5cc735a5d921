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
};

struct ViewTimings {
    int Shown = 0;        // pictures presented
    double Seconds = 0.0; // wall time of the loop
    double SimulateSeconds = 0.0, CaptureSeconds = 0.0, RenderSeconds = 0.0, PresentSeconds = 0.0;
    double IdleSeconds = 0.0; // waiting for the next frame to be due
    double FramesPerSecond() const { return Seconds > 0.0 ? Shown / Seconds : 0.0; }
};

struct ViewResult {
    RunResult Run;
    std::optional<PresentationPose> Presentation;
    ViewTimings Timings;
    glm::ivec2 PictureSize{0};
    std::string Renderer;
    std::vector<std::uint8_t> WindowPng; // when kept
};

// Throws SimulatorError, Platform::Window::WindowError, Platform::Graphics::GraphicsError.
ViewResult RunView(const ViewOptions& options);

} // namespace OrvantoApp
