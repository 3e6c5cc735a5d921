#include "app/simulator/snapshots.h"

#include "platform/ar/environment.h"
#include "platform/async/worker_pool.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/image.h"
#include "platform/graphics/scene_capture.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

namespace OrvantoApp {

namespace fs = std::filesystem;
using namespace Platform::Graphics;

namespace {
// Encoding takes several times as long as drawing and reading back: a few workers keep up with
// the main thread without taking the whole machine.
std::size_t WorkerCount() { return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 3); }
// Pictures waiting for a worker beyond this make Take wait: each holds a whole screen.
constexpr std::size_t k_InFlightPerWorker = 2;
// Buffers of written pictures kept for the next read-backs.
constexpr std::size_t k_SparePictures = 2;
} // namespace

SnapshotRecorder::SnapshotRecorder(std::string folder, float scale, bool keepPng)
    : m_Folder(std::move(folder)), m_Scale(scale), m_KeepPng(keepPng) {
    if (!(scale > 0.0f && scale <= 1.0f)) throw SnapshotError(fmt::format("the snapshot scale {} is not between 0 and 1", scale));
    if (!m_Folder.empty()) {
        std::error_code ec;
        fs::create_directories(m_Folder, ec);
        if (ec || !fs::is_directory(m_Folder, ec))
            throw SnapshotError(m_Folder + ": the snapshot folder cannot be made" +
                                (ec ? " (" + ec.message() + ")" : std::string()));
        // Permissions alone do not tell (root, read-only mounts): try.
        const fs::path probe = fs::path(m_Folder) / ".orvanto-write-test";
        bool writable = false;
        {
            std::ofstream out(probe, std::ios::binary | std::ios::trunc);
            writable = out && (out << "x") && (out.close(), !out.fail());
        }
        fs::remove(probe, ec);
        if (!writable) throw SnapshotError(m_Folder + ": the snapshot folder cannot be written");
    }
    try {
        m_Context = std::make_unique<GlContext>();
        m_Renderer = std::make_unique<FrameRenderer>(*m_Context);
    } catch (const GraphicsError& e) {
        throw SnapshotError(e.what());
    }
    m_Workers = std::make_unique<Platform::WorkerPool>(WorkerCount());
}

SnapshotRecorder::~SnapshotRecorder() {
    {
        std::unique_lock lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_InFlight == 0; });
    }
    m_Workers.reset();
    m_Capture.reset();
    m_Renderer.reset();
    m_Context.reset();
}

const std::string& SnapshotRecorder::RendererDescription() const { return m_Context->Description(); }

void SnapshotRecorder::UseEnvironment(std::shared_ptr<const Platform::Ar::Environment> environment) {
    try {
        m_Capture = std::make_unique<SceneCapture>(std::move(environment));
    } catch (const GraphicsError& e) {
        throw SnapshotError(e.what());
    }
}

std::string SnapshotRecorder::FileName(int frame, const std::string& reason) {
    // Frame 7 with reason "end" gives "frame-00007-end.png"; the padding keeps names in frame
    // order up to 99999.
    return fmt::format("frame-{:05}-{}.png", frame, reason);
}

void SnapshotRecorder::Take(const SnapshotMoment& moment) {
    if (!m_Capture) UseEnvironment(nullptr);
    ThrowFailure();
    SnapshotRecord record{moment.Frame, moment.Time, moment.Reason, {}, {}};
    std::string file;
    if (!m_Folder.empty()) {
        record.File = FileName(moment.Frame, moment.Reason);
        file = (fs::path(m_Folder) / record.File).string();
    }
    // Nothing ran since the picture before (a screen change at a step's last frame, then the
    // picture after that step): the same picture, drawn once.
    if (m_Drawn && m_Drawn->Changes == moment.Changes) {
        m_Drawn->Records.push_back(m_Records.size());
        m_Drawn->Files.push_back(std::move(file));
        m_Records.push_back(std::move(record));
        return;
    }
    FrameScene frame;
    try {
        frame = m_Capture->Capture(*moment.Scene, m_Scale);
    } catch (const GraphicsError& e) {
        throw SnapshotError(e.what());
    }
    // The picture before this one has been drawing since its Take; it is read back only now,
    // so that the run went on meanwhile.
    ReadBackDrawn();
    try {
        m_Renderer->Draw(frame);
    } catch (const GraphicsError& e) {
        throw SnapshotError(e.what());
    }
    ++m_DrawnPictures;
    m_Drawn = Drawn{moment.Changes, {m_Records.size()}, {std::move(file)}};
    m_Records.push_back(std::move(record));
}

void SnapshotRecorder::ReadBackDrawn() {
    if (!m_Drawn) return;
    auto drawn = std::make_shared<Drawn>(std::move(*m_Drawn));
    m_Drawn.reset();
    // Into the buffer of a picture already written: a screen is several megabytes, whose pages
    // would otherwise be new (and cleared by the system) for every picture.
    Image image;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Spare.empty()) {
            image = std::move(m_Spare.back());
            m_Spare.pop_back();
        }
    }
    try {
        m_Renderer->ReadBack(image);
    } catch (const GraphicsError& e) {
        throw SnapshotError(e.what());
    }
    {
        std::unique_lock lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_InFlight < k_InFlightPerWorker * m_Workers->ThreadCount(); });
        ++m_InFlight;
    }
    m_Workers->Post([this, drawn, picture = std::make_shared<Image>(std::move(image))] { Encode(*drawn, *picture); });
}

// On a worker: one encoding, written to each file (or kept for each record).
void SnapshotRecorder::Encode(const Drawn& drawn, Image& image) {
    std::string failure;
    std::vector<std::uint8_t> png;
    try {
        png = EncodePng(image);
        for (const std::string& file : drawn.Files) {
            if (file.empty()) continue;
            const fs::path part = file + ".part";
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            out.close();
            std::error_code ec;
            if (!out) {
                fs::remove(part, ec);
                failure = file + ": cannot be written";
            } else if (fs::rename(part, file, ec); ec) {
                fs::remove(part, ec);
                failure = file + ": cannot be written (" + ec.message() + ")";
            }
            if (!failure.empty()) break;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::lock_guard lock(m_Mutex);
    if (!failure.empty() && m_Failure.empty()) m_Failure = failure;
    if (failure.empty() && m_KeepPng)
        for (std::size_t record : drawn.Records) m_Encoded.push_back({record, png});
    if (m_Spare.size() < k_SparePictures) m_Spare.push_back(std::move(image));
    --m_InFlight;
    m_Done.notify_all();
}

void SnapshotRecorder::ThrowFailure() {
    std::string failure;
    {
        std::lock_guard lock(m_Mutex);
        failure = std::exchange(m_Failure, {});
    }
    if (!failure.empty()) throw SnapshotError(failure);
}

void SnapshotRecorder::Finish() {
    ReadBackDrawn();
    std::vector<Encoded> encoded;
    {
        std::unique_lock lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_InFlight == 0; });
        encoded.swap(m_Encoded);
    }
    for (Encoded& e : encoded) m_Records[e.Record].Png = std::move(e.Png);
    ThrowFailure();
}

const std::vector<SnapshotRecord>& SnapshotRecorder::Records() {
    Finish();
    return m_Records;
}

std::function<void(const SnapshotMoment&)> SnapshotRecorder::Hook() {
    return [this](const SnapshotMoment& moment) { Take(moment); };
}

} // namespace OrvantoApp
