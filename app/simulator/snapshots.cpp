#include "app/simulator/snapshots.h"

#include "platform/ar/environment.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/image.h"
#include "platform/graphics/scene_capture.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

namespace OrvantoApp {

namespace fs = std::filesystem;
using namespace Platform::Graphics;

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
}

SnapshotRecorder::~SnapshotRecorder() {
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
    return fmt::format("frame-{:05}-{}.png", frame, reason);
}

void SnapshotRecorder::Take(const SnapshotMoment& moment) {
    if (!m_Capture) UseEnvironment(nullptr);
    SnapshotRecord record{moment.Frame, moment.Time, moment.Reason, {}, {}};
    try {
        const Image image = m_Renderer->Render(m_Capture->Capture(*moment.Scene, m_Scale));
        std::vector<std::uint8_t> png = EncodePng(image);
        if (!m_Folder.empty()) {
            record.File = FileName(moment.Frame, moment.Reason);
            const fs::path file = fs::path(m_Folder) / record.File;
            const fs::path part = file.string() + ".part";
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            out.close();
            std::error_code ec;
            if (!out) {
                fs::remove(part, ec);
                throw SnapshotError(file.string() + ": cannot be written");
            }
            fs::rename(part, file, ec);
            if (ec) {
                const std::string reason = ec.message();
                fs::remove(part, ec);
                throw SnapshotError(file.string() + ": cannot be written (" + reason + ")");
            }
        }
        if (m_KeepPng) record.Png = std::move(png);
    } catch (const GraphicsError& e) {
        throw SnapshotError(e.what());
    }
    m_Records.push_back(std::move(record));
}

std::function<void(const SnapshotMoment&)> SnapshotRecorder::Hook() {
    return [this](const SnapshotMoment& moment) { Take(moment); };
}

} // namespace OrvantoApp
