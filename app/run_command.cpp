// `orvanto-viewer run`: the viewer on a simulated device, driven by a scenario (by default the
// packaged one: a phone in the default room, a hand-over, placement and a tap on the content),
// printing the viewer's log as it goes and a summary at the end.
#include "app/command.h"

#include "app/report/run_report.h"
#include "app/simulator/snapshots.h"

#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "platform/app/application.h"
#include "platform/app/resources.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#ifndef ORVANTO_BINARY_DIR
#define ORVANTO_BINARY_DIR ""
#endif

namespace OrvantoApp {
namespace {

constexpr const char* k_DefaultScenario = "scenarios/default.scenario.json";

struct RunOptions {
    std::string Platform = "android";
    std::string Environment;
    std::string Scenario;
    std::string DeviceRoot;
    std::string Clock;
    std::string Output = "text";
    std::optional<int> Frames;
    float FrameSeconds = 1.0f / 30.0f;
    std::string Language = "English";
    std::string Snapshots;
    float SnapshotScale = 1.0f;
    std::string Report;
};

// The example packages the build made; ORVANTO_STREAMING_ASSETS points elsewhere.
std::string StreamingAssetsRoot() {
    if (const char* given = std::getenv("ORVANTO_STREAMING_ASSETS"); given && *given) return given;
    return std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "orvanto-viewer run: %s\n", message.c_str());
    return 1;
}

int Run(const RunOptions& options) {
    SimulatorOptions settings;
    settings.Platform = *Platform::ParseRuntimePlatform(options.Platform); // checked by the parser
    settings.EnvironmentFile = options.Environment;
    settings.DeviceRoot = options.DeviceRoot;
    settings.FrameSeconds = options.FrameSeconds;
    settings.Language = *Platform::ParseSystemLanguage(options.Language); // checked by the parser
    settings.StreamingAssetsRoot = StreamingAssetsRoot();
    if (!options.Clock.empty()) {
        if (options.Clock == "now") {
            settings.Clock.reset();
        } else {
            settings.Clock = ParseClock(options.Clock);
            if (!settings.Clock)
                return Fail("--clock " + options.Clock + ": expected a date and time such as 2026-01-05T10:00:00+01:00, or now");
        }
    }
    const bool json = options.Output == "json";

    // The scenario is read before the device is made, so a bad one changes nothing.
    Scenario scenario;
    try {
        if (options.Frames) {
            if (!options.Scenario.empty()) return Fail("--frames and --scenario exclude each other");
            ScenarioStep wait;
            wait.Type = ScenarioStep::Kind::Wait;
            wait.KindName = "wait";
            wait.Seconds = *options.Frames * static_cast<double>(options.FrameSeconds);
            scenario.Source = "(plain run)";
            scenario.Steps.push_back(wait);
            settings.MaxFrames = *options.Frames + 1;
        } else if (!options.Scenario.empty()) {
            scenario = LoadScenario(options.Scenario);
        } else {
            scenario = LoadScenario((std::filesystem::path(Platform::Resources::RootFolder()) / k_DefaultScenario).string());
        }
    } catch (const ScenarioError& e) {
        return Fail(e.what());
    }

    if (!json) settings.LogLine = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    RunResult result;
    std::string deviceRoot;
    // Pictures only when asked: without them nothing starts EGL.
    std::unique_ptr<SnapshotRecorder> pictures;
    try {
        if (!options.Snapshots.empty() || !options.Report.empty()) {
            pictures = std::make_unique<SnapshotRecorder>(options.Snapshots, options.SnapshotScale, !options.Report.empty());
            settings.Snapshot = pictures->Hook();
        }
    } catch (const SnapshotError& e) {
        return Fail(e.what());
    }
    try {
        Simulator simulator(settings);
        deviceRoot = simulator.DeviceRoot();
        if (pictures) pictures->UseEnvironment(simulator.Environment());
        if (!json && !scenario.Description.empty()) std::printf("Scenario: %s\n", scenario.Description.c_str());
        result = simulator.Run(scenario);
    } catch (const SimulatorError& e) {
        return Fail(e.what());
    } catch (const SnapshotError& e) {
        return Fail(e.what());
    }
    if (!options.Report.empty()) {
        try {
            WriteRunReport(options.Report, RunReportHtml(result, pictures->Records(),
                                                         {options.Platform, scenario.Source, scenario.Description, pictures->RendererDescription()}));
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }

    if (json) {
        auto out = result.SummaryJson();
        out["platform"] = options.Platform;
        out["scenario"] = scenario.Source;
        out["deviceRoot"] = options.DeviceRoot.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(deviceRoot);
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        std::printf("\n%s", result.SummaryText().c_str());
        std::printf("  device root: %s\n", options.DeviceRoot.empty() ? "temporary, removed (keep one with --device-root)"
                                                                       : deviceRoot.c_str());
    }
    if (!result.Passed) {
        std::fprintf(stderr, "orvanto-viewer run: %s: %s\n", scenario.Source.c_str(), result.Failure.c_str());
        return 2;
    }
    return 0;
}

const Registrar k_Run{"run", [](CLI::App& app, CommandContext& context) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "Run the viewer on a simulated device (by default the packaged scenario)");
    run->add_option("--platform", options->Platform, "Device to simulate")
        ->check(CLI::IsMember({"android", "ios", "editor"}, CLI::ignore_case))
        ->capture_default_str();
    run->add_option("--environment", options->Environment, "AR environment file (default: the packaged room)");
    run->add_option("--scenario", options->Scenario, "Scenario file (default: the packaged one)");
    run->add_option("--device-root", options->DeviceRoot,
                    "Folder standing for the device's file system, kept after the run (default: a new temporary folder)");
    run->add_option("--clock", options->Clock,
                    "The device's date and time at the start, e.g. 2026-01-05T10:00:00+01:00 (the default), or now");
    run->add_option("--output", options->Output, "Form of the summary")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    run->add_option("--frames", options->Frames, "A plain run of this many frames, without a scenario")
        ->check(CLI::NonNegativeNumber);
    run->add_option("--frame-time", options->FrameSeconds, "Seconds per frame (a fixed step)")
        ->check(CLI::Range(1e-3f, 1.0f))
        ->capture_default_str();
    run->add_option("--language", options->Language, "System language of the device")
        ->check(CLI::IsMember({"English", "Czech", "Slovak", "German", "French", "Spanish", "Italian", "Polish", "Unknown"},
                              CLI::ignore_case))
        ->capture_default_str();
    run->add_option("--snapshots", options->Snapshots,
                    "Folder for pictures of the screen: at every screen change, every snapshot step and the end");
    run->add_option("--snapshot-scale", options->SnapshotScale, "Size of the pictures against the device's screen")
        ->check(CLI::Range(0.05f, 1.0f))
        ->capture_default_str();
    run->add_option("--report", options->Report, "Write a self-contained HTML report of the run (with its pictures)");
    run->callback([options, &context] {
        try {
            context.ExitCode = Run(*options);
        } catch (const std::exception& e) {
            context.ExitCode = Fail(e.what());
        }
    });
}};

} // namespace
} // namespace OrvantoApp
