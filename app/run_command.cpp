// `orvanto-viewer run`: starts the runtime on a simulated device and runs a number of frames,
// printing the log as it goes and a short summary at the end.
#include "app/command.h"

#include "platform/app/application.h"
#include "platform/app/device_journal.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/async/main_thread_queue.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>

namespace OrvantoApp {
namespace {

struct RunOptions {
    std::string Platform = "android";
    int Frames = 300;
    float FrameSeconds = 1.0f / 30.0f;
    std::string DeviceRoot;
    std::string Language = "English";
};

// The packaged assets of the build (the example packages), when they are there.
std::string StreamingAssetsSource()
{
    const std::filesystem::path source = std::filesystem::path(Platform::Resources::RootFolder()) / "streaming-assets";
    std::error_code ec;
    return std::filesystem::is_directory(source, ec) ? source.string() : std::string();
}

int Run(const RunOptions& options)
{
    Platform::DeviceProfile profile;
    profile.Platform = *Platform::ParseRuntimePlatform(options.Platform); // checked by the parser
    profile.Language = *Platform::ParseSystemLanguage(options.Language);
    profile.DeviceRoot = options.DeviceRoot;
    profile.StreamingAssetsSource = StreamingAssetsSource();
    Platform::Application::Configure(profile);

    auto& clock = Platform::FrameClock::Instance();
    clock.Reset();
    clock.SetFixedStep(options.FrameSeconds);
    Platform::Runtime runtime;

    Platform::Log::Info(fmt::format("Device {} at {}", Platform::ToString(profile.Platform),
                                    Platform::Application::DeviceRoot()));

    // The host loop. The application asks to end with Application::Quit, honoured after the
    // frame that asked; either way the run ends as the application quitting does.
    int frames = 0;
    while (frames < options.Frames && !Platform::Application::IsQuitRequested()) {
        runtime.Tick(options.FrameSeconds);
        ++frames;
    }
    runtime.BroadcastQuit();
    // Work the quit started (the meeting record) finishes on the main thread; give it a moment,
    // but no more, in case something keeps re-posting itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline &&
           Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(200))) {
    }

    std::printf("platform: %s\n", std::string(Platform::ToString(Platform::Application::GetPlatform())).c_str());
    std::printf("device root: %s\n", Platform::Application::DeviceRoot().c_str());
    std::printf("persistent data: %s\n", Platform::Application::PersistentDataPath().c_str());
    std::printf("streaming assets: %s\n", Platform::Application::StreamingAssetsPath().c_str());
    std::printf("frames: %d (%.3f s)%s\n", frames, clock.Time(),
                Platform::Application::IsQuitRequested() ? ", quit requested" : "");
    const auto journal = Platform::DeviceJournal::Instance().Lines();
    std::printf("device journal: %zu entries\n", journal.size());
    for (const auto& line : journal) std::printf("  %s\n", line.c_str());

    // A device root made for this run goes with it; one given with --device-root is kept.
    if (options.DeviceRoot.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(Platform::Application::DeviceRoot(), ec);
        std::printf("(temporary device root removed; keep one with --device-root)\n");
    }
    return 0;
}

const Registrar k_Run{"run", [](CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "Run the viewer on a simulated device");
    run->add_option("--platform", options->Platform, "Device to simulate")
        ->check(CLI::IsMember({"android", "ios", "editor", "windows", "other"}, CLI::ignore_case))
        ->capture_default_str();
    run->add_option("--frames", options->Frames, "Number of frames to run")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    run->add_option("--frame-time", options->FrameSeconds, "Seconds per frame (a fixed step)")
        ->check(CLI::Range(1e-4f, 10.0f))
        ->capture_default_str();
    run->add_option("--device-root", options->DeviceRoot,
                    "Folder standing for the device's file system (kept after the run; default: a new temporary folder)");
    run->add_option("--language", options->Language, "System language of the device")
        ->check(CLI::IsMember({"English", "Czech", "Slovak", "German", "French", "Spanish", "Italian", "Polish", "Unknown"},
                              CLI::ignore_case))
        ->capture_default_str();
    run->callback([options, &context] {
        try {
            context.ExitCode = Run(*options);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvanto-viewer run: %s\n", e.what());
            context.ExitCode = 1;
        }
    });
}};

} // namespace
} // namespace OrvantoApp
