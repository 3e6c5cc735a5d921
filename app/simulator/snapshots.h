#pragma once

// Pictures of the simulated phone's screen during a run: `run --snapshots DIR` writes one PNG per
// snapshot moment ("frame-00042-screen-ObjectPlacing.png"), `--report` keeps them in memory for
// the run report. Rendering starts (EGL) only when a recorder is made. Main thread.

#include "app/simulator/simulator.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform::Graphics {
class GlContext;
class FrameRenderer;
class SceneCapture;
} // namespace Platform::Graphics

namespace OrvantoApp {

// Pictures cannot be taken: EGL does not start, the folder cannot be written, a picture file of
// the environment is missing. The message is one line.
class SnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SnapshotRecord {
    int Frame = 0;
    double Time = 0.0;
    std::string Reason;
    std::string File;              // written file name (empty when only kept)
    std::vector<std::uint8_t> Png; // kept when asked
};

class SnapshotRecorder {
public:
    // `folder` empty: nothing is written. Makes the folder and checks that it can be written,
    // then starts rendering. Throws SnapshotError.
    SnapshotRecorder(std::string folder, float scale, bool keepPng);
    ~SnapshotRecorder();

    // Reads the environment's pictures; call before the run. Throws SnapshotError.
    void UseEnvironment(std::shared_ptr<const Platform::Ar::Environment> environment);
    // Renders and writes (or keeps) one picture. Throws SnapshotError.
    void Take(const SnapshotMoment& moment);
    // The hook for SimulatorOptions::Snapshot.
    std::function<void(const SnapshotMoment&)> Hook();

    const std::vector<SnapshotRecord>& Records() const { return m_Records; }
    const std::string& RendererDescription() const;

    static std::string FileName(int frame, const std::string& reason);

private:
    std::string m_Folder;
    float m_Scale = 1.0f;
    bool m_KeepPng = false;
    std::unique_ptr<Platform::Graphics::GlContext> m_Context;
    std::unique_ptr<Platform::Graphics::FrameRenderer> m_Renderer;
    std::unique_ptr<Platform::Graphics::SceneCapture> m_Capture;
    std::vector<SnapshotRecord> m_Records;
};

} // namespace OrvantoApp
