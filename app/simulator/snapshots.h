#pragma once

// Pictures of the simulated phone's screen during a run: `run --snapshots DIR` writes one PNG per
// snapshot moment ("frame-00042-screen-ObjectPlacing.png"), `--report` keeps them in memory for
// the run report. Rendering starts (EGL) only when a recorder is made. Main thread; a picture is
// captured and handed to the rasteriser there, which draws it while the run goes on; it is read
// back at the next picture (or at Finish), then encoded and written by the recorder's own worker
// threads.

#include "app/simulator/simulator.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform {
class WorkerPool;
} // namespace Platform

namespace Platform::Graphics {
struct Image;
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
    // Starts drawing one picture; the one taken before is read back now and handed to a worker,
    // which encodes it and writes (or keeps) it. Waits while several pictures are still being
    // encoded. Throws SnapshotError, also for a picture taken before that could not be drawn or
    // written.
    void Take(const SnapshotMoment& moment);
    // Waits until every picture taken is written (or kept). Throws SnapshotError for the first
    // that could not be, once.
    void Finish();
    // The hook for SimulatorOptions::Snapshot.
    std::function<void(const SnapshotMoment&)> Hook();

    // Every picture taken, once written (Finish first; throws SnapshotError as it does).
    const std::vector<SnapshotRecord>& Records();
    const std::string& RendererDescription() const;
    // Pictures drawn: fewer than records when moments showed the same screen.
    std::size_t DrawnPictures() const { return m_DrawnPictures; }

    static std::string FileName(int frame, const std::string& reason);

private:
    struct Encoded {
        std::size_t Record = 0;
        std::vector<std::uint8_t> Png;
    };
    // One drawn picture and the records it is the picture of: more than one when moments
    // showed the same screen (SnapshotMoment::Changes).
    struct Drawn {
        std::uint64_t Changes = 0;
        std::vector<std::size_t> Records;
        std::vector<std::string> Files; // by record: the path to write; empty when only kept
    };
    void ReadBackDrawn();
    // Gives the picture's buffer back to m_Spare.
    void Encode(const Drawn& drawn, Platform::Graphics::Image& image);
    void ThrowFailure();

    std::string m_Folder;
    float m_Scale = 1.0f;
    bool m_KeepPng = false;
    std::unique_ptr<Platform::Graphics::GlContext> m_Context;
    std::unique_ptr<Platform::Graphics::FrameRenderer> m_Renderer;
    std::unique_ptr<Platform::Graphics::SceneCapture> m_Capture;
    std::vector<SnapshotRecord> m_Records;
    std::optional<Drawn> m_Drawn; // handed to the rasteriser, not read back yet
    std::size_t m_DrawnPictures = 0;

    // Shared with the workers, under m_Mutex.
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    std::size_t m_InFlight = 0;
    std::vector<Encoded> m_Encoded;                 // kept PNGs, not yet moved into their records
    std::string m_Failure;                          // the first picture that could not be written
    std::vector<Platform::Graphics::Image> m_Spare; // written pictures, their buffers to reuse

    std::unique_ptr<Platform::WorkerPool> m_Workers; // last: it joins its threads first
};

} // namespace OrvantoApp
