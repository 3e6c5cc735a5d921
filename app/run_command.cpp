// `orvanto-viewer run`: the viewer on a simulated device, driven by a scenario (by default the
// packaged journey: a phone in the default room, a hand-over, placement, editing, the content,
// the return to the main app and back), printing the viewer's log as it goes and a summary at the
// end. `--scenario none` runs the viewer with nothing handed over for `--frames` frames.
#include "app/arguments.h"
#include "app/command.h"
#include "app/interrupt_guard.h"

#include "app/report/run_report.h"
#include "app/simulator/snapshots.h"

#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "app/try_model/try_model.h"
#include "platform/app/application.h"
#include "platform/app/resources.h"
#include "storage/date_time_offset.h"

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
// The most frames one run may take (about nine hours at 30 frames a second), and the length of
// a run with no scenario.
constexpr std::int64_t k_FrameLimit = 1'000'000;
constexpr int k_PlainRunFrames = 300;

struct RunOptions {
    std::string Platform = "android";
    std::string Environment;
    std::string Scenario;
    std::optional<std::string> DeviceRoot;
    std::string Clock;
    std::string Output = "text";
    bool Json = false;
    std::optional<std::string> Frames;
    // Read as text by the shared readers: the parser would take "nan" as a number in range.
    std::optional<std::string> FrameTime;
    std::string Language = "English";
    std::string Snapshots;
    std::optional<std::string> SnapshotScale;
    std::string Report;
    // A .glb or .gltf to try (the positional model, or --package): the built-in journey for it.
    std::string Model;
    std::string Package;
};

// The example packages the build made; ORVANTO_STREAMING_ASSETS points elsewhere.
std::string StreamingAssetsRoot() {
    if (const char* given = std::getenv("ORVANTO_STREAMING_ASSETS"); given && *given) return given;
    return std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
}

// A set-up failure: one line, as JSON too when asked.
int Fail(bool json, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvanto-viewer run: %s\n", message.c_str());
    if (json) PrintJson(JsonResult("run", false, message));
    return k_ExitUsage;
}

// The device's clock, or why it cannot be one: a malformed or impossible date, or a time the
// meeting record cannot hold at the start or at the latest end of the run.
Argument<ClockSetting> ReadClock(const std::string& text, double longestRunSeconds) {
    auto parsed = ParseClock("--clock", text);
    if (!parsed.Value || !parsed.Value->Fixed) return parsed;
    const Platform::LocalDateTime clock = *parsed.Value->Fixed;
    const auto longest = static_cast<std::int64_t>(longestRunSeconds * 1e7);
    for (std::int64_t elapsed : {std::int64_t{0}, longest}) {
        const Orvanto::XR::DateTimeOffset at{clock.utcTicks + elapsed, static_cast<std::int16_t>(clock.offsetMinutes)};
        if (at.UtcTicks < 0 || at.UtcTicks > Orvanto::XR::DateTimeOffset::k_MaxTicks ||
            !Orvanto::XR::DateTimeOffset::RangeError(at).empty())
            return {std::nullopt, "--clock " + text + ": outside what a meeting record can hold (0001-01-01T00:00 to " +
                                      "9999-12-31T23:59, in UTC and in local time, for the whole run)"};
    }
    return parsed;
}

int Run(const RunOptions& options) {
    const bool json = options.Json || options.Output == "json";
    const bool plain = options.Scenario == "none";
    if (!options.Model.empty() && !options.Package.empty())
        return Fail(json, "give the model once: as " + options.Model + " or as --package " + options.Package);
    const std::string modelFile = !options.Model.empty() ? options.Model : options.Package;
    if (!modelFile.empty() && !options.Scenario.empty())
        return Fail(json,
                    "a model runs its own journey: give " + modelFile + " or --scenario " + options.Scenario + ", not both");
    SimulatorOptions settings;
    settings.Platform = *Platform::ParseRuntimePlatform(options.Platform); // checked by the parser
    settings.EnvironmentFile = options.Environment;
    settings.Language = *Platform::ParseSystemLanguage(options.Language); // checked by the parser
    settings.StreamingAssetsRoot = StreamingAssetsRoot();

    if (options.DeviceRoot) {
        // An empty name would become a temporary folder, removed at the end, behind the user's back.
        if (options.DeviceRoot->empty())
            return Fail(json, "--device-root '': an empty folder name (leave the option out for a temporary one)");
        settings.DeviceRoot = *options.DeviceRoot;
    }
    if (options.FrameTime) {
        const auto parsed = ParseDecimal("--frame-time", *options.FrameTime, 1e-3, 1.0);
        if (!parsed.Value) return Fail(json, parsed.Error);
        settings.FrameSeconds = static_cast<float>(*parsed.Value);
    }
    float snapshotScale = 1.0f;
    if (options.SnapshotScale) {
        const auto parsed = ParseDecimal("--snapshot-scale", *options.SnapshotScale, 0.05, 1.0);
        if (!parsed.Value) return Fail(json, parsed.Error);
        snapshotScale = static_cast<float>(*parsed.Value);
    }
    int frames = plain ? k_PlainRunFrames : settings.MaxFrames;
    if (options.Frames) {
        const auto parsed = ParseWholeNumber("--frames", *options.Frames, plain ? 0 : 1, k_FrameLimit);
        if (!parsed.Value) return Fail(json, parsed.Error);
        frames = static_cast<int>(*parsed.Value);
    }
    if (!options.Clock.empty()) {
        // The longest run is known by now: the frame step and the frames are read first.
        const auto clock = ReadClock(options.Clock, static_cast<double>(frames + 1) * settings.FrameSeconds);
        if (!clock.Value) return Fail(json, clock.Error);
        settings.Clock = clock.Value->Fixed;
    }
    for (const std::string* file : {&options.Environment, plain ? nullptr : &options.Scenario}) {
        if (!file || file->empty()) continue;
        if (auto problem = InputFileProblem(*file)) return Fail(json, *file + ": " + *problem);
    }
    // Asked now, so that a journey is not run for a report that cannot be written.
    if (!options.Report.empty())
        if (auto problem = OutputFileProblem(options.Report)) return Fail(json, "--report " + *problem);

    // The model is loaded before the device is made too: one that cannot be shown fails at once.
    std::unique_ptr<TryModel> model;
    if (!modelFile.empty()) {
        try {
            model = std::make_unique<TryModel>(modelFile);
        } catch (const ModelError& e) {
            return Fail(json, e.what());
        }
    }

    // The scenario is read before the device is made, so a bad one changes nothing.
    Scenario scenario;
    try {
        if (model) {
            settings.MaxFrames = frames; // the journey is made for the room, below
        } else if (plain) {
            ScenarioStep wait;
            wait.KindName = "wait";
            wait.Action = Steps::Wait{frames * static_cast<double>(settings.FrameSeconds)};
            scenario.Source = "(no scenario)";
            scenario.Steps.push_back(wait);
            settings.MaxFrames = frames + 1;
        } else {
            settings.MaxFrames = frames;
            scenario =
                LoadScenario(!options.Scenario.empty()
                                 ? options.Scenario
                                 : (std::filesystem::path(Platform::Resources::RootFolder()) / k_DefaultScenario).string());
        }
    } catch (const ScenarioError& e) {
        return Fail(json, e.what());
    }
    // The room the scenario names, unless --environment chose another.
    if (options.Environment.empty() && !scenario.Environment.empty()) {
        if (auto problem = InputFileProblem(scenario.Environment)) return Fail(json, scenario.Environment + ": " + *problem);
        settings.EnvironmentFile = scenario.Environment;
    }

    if (!json) settings.LogLine = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    RunResult result;
    std::string deviceRoot;
    // Pictures only when asked: without them nothing starts EGL.
    std::unique_ptr<SnapshotRecorder> pictures;
    try {
        if (!options.Snapshots.empty() || !options.Report.empty()) {
            pictures = std::make_unique<SnapshotRecorder>(options.Snapshots, snapshotScale, !options.Report.empty());
            settings.Snapshot = pictures->Hook();
            settings.SnapshotAfterSteps = true;
        }
    } catch (const SnapshotError& e) {
        return Fail(json, e.what());
    }
    {
        InterruptGuard guard;
        settings.Interrupted = [] { return InterruptGuard::Signal() != 0; };
        try {
            Simulator simulator(settings);
            deviceRoot = simulator.DeviceRoot();
            if (pictures) pictures->UseEnvironment(simulator.Environment());
            if (model) scenario = model->Journey(*simulator.Environment());
            if (!json && plain) std::printf("No scenario: nothing handed over, %d frames.\n", frames);
            if (!json && !scenario.Description.empty()) std::printf("Scenario: %s\n", scenario.Description.c_str());
            result = simulator.Run(scenario);
            if (pictures) pictures->Finish(); // the last pictures are still being written
        } catch (const SimulatorError& e) {
            return Fail(json, e.what());
        } catch (const SnapshotError& e) {
            return Fail(json, e.what());
        } catch (const ModelError& e) {
            return Fail(json, e.what());
        }
        // The simulator, and with it a temporary device root, is gone before the signal is honoured.
    }
    const int signal = InterruptGuard::Signal();
    // The report was found writable before the run; should it fail now all the same (a full
    // disk), the summary is still shown, and the reason after it.
    std::string reportError;
    if (!options.Report.empty()) {
        try {
            RunReportInfo info{options.Platform, scenario.Source, scenario.Description, pictures->RendererDescription(), {}};
            if (model) info.Facts = {{"model", modelFile}, {"loaded", model->Facts().Describe()}};
            WriteRunReport(options.Report, RunReportHtml(result, pictures->Records(), info));
        } catch (const std::exception& e) {
            reportError = e.what();
        }
    }
    const bool checked = !plain && !signal;

    if (json) {
        const std::string error = signal ? "interrupted" : !reportError.empty() ? reportError : result.Failure;
        auto out = JsonResult("run", result.Passed && !signal && reportError.empty(), error);
        out["platform"] = options.Platform;
        out["scenario"] = plain ? nlohmann::ordered_json("none") : nlohmann::ordered_json(scenario.Source);
        out["deviceRoot"] = settings.DeviceRoot.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(deviceRoot);
        const auto summary = result.SummaryJson();
        for (const auto& [key, value] : summary.items()) out[key] = value;
        if (model) {
            const ModelFacts& f = model->Facts();
            out["model"] = {{"file", modelFile},
                            {"packagedInMemory", f.PackagedInMemory},
                            {"packageBytes", f.PackageBytes},
                            {"nodes", f.Nodes},
                            {"triangles", f.Triangles},
                            {"textures", f.Textures},
                            {"extensions", f.Extensions},
                            {"ignoredExtensions", f.Ignored},
                            {"loadSeconds", f.LoadSeconds}};
        }
        if (!checked) out["passed"] = nullptr; // nothing was checked
        PrintJson(out);
    } else {
        std::string summary = result.SummaryText();
        // The result line says what was checked: nothing in a run without a scenario.
        if (const auto at = summary.rfind("  result: "); !checked && at != std::string::npos) {
            summary.resize(at);
            summary += signal ? std::string("  result: interrupted\n")
                              : "  result: ran " + std::to_string(result.Frames) +
                                    " frames with nothing handed over (no scenario, nothing checked)\n";
        }
        std::printf("\n%s", summary.c_str());
        if (model) std::printf("  model: %s: %s\n", modelFile.c_str(), model->Facts().Describe().c_str());
        std::printf("  device root: %s\n",
                    settings.DeviceRoot.empty() ? "temporary, removed (keep one with --device-root)" : deviceRoot.c_str());
    }
    std::fflush(stdout);
    if (signal) {
        std::fprintf(stderr, "orvanto-viewer run: interrupted by %s\n", InterruptGuard::SignalName(signal));
        return 128 + signal;
    }
    if (!reportError.empty()) {
        std::fprintf(stderr, "orvanto-viewer run: %s\n", reportError.c_str());
        return k_ExitUsage;
    }
    if (!result.Passed) {
        std::fprintf(stderr, "orvanto-viewer run: %s: %s\n", scenario.Source.c_str(), result.Failure.c_str());
        return k_ExitFailed;
    }
    return k_ExitSuccess;
}

const Registrar k_Run{
    "run", [](CLI::App& app, CommandContext& context) {
        auto options = std::make_shared<RunOptions>();
        CLI::App* run = app.add_subcommand("run", "Run the viewer on a simulated device (by default the packaged journey)");
        AddPlatformOption(*run, options->Platform, "Device to simulate");
        run->add_option("--environment", options->Environment, "AR environment file (default: the packaged room)");
        run->add_option("--scenario", options->Scenario,
                        "Scenario file (default: the packaged journey), or none: the viewer with nothing handed over");
        run->add_option("--device-root", options->DeviceRoot,
                        "Folder standing for the device's file system, kept after the run (default: a new temporary folder)");
        run->add_option("--clock", options->Clock,
                        "The device's date and time at the start, e.g. 2026-01-05T10:00:00+01:00 (the default), or now");
        run->add_option("--output", options->Output, "Form of the summary (json: the same as --json)")
            ->check(CLI::IsMember({"text", "json"}))
            ->capture_default_str();
        run->add_flag("--json", options->Json, "The summary as one JSON object on one line, instead of the log and the text");
        run->add_option("--frames", options->Frames,
                        "With --scenario none the length of the run (default 300); with a scenario the most frames it may take");
        run->add_option("--frame-time", options->FrameTime, "Seconds per frame, a fixed step from 0.001 to 1 (default 1/30)");
        AddLanguageOption(*run, options->Language);
        run->add_option("--snapshots", options->Snapshots,
                        "Folder for pictures of the screen: at every screen change, every snapshot step and the end");
        run->add_option("--snapshot-scale", options->SnapshotScale,
                        "Size of the pictures against the device's screen, from 0.05 to 1 (default 1)");
        run->add_option("--report", options->Report, "Write a self-contained HTML report of the run (with its pictures)");
        run->add_option("model", options->Model,
                        "A .glb or .gltf to try: handed over, placed on the floor, walked round (instead of a scenario)");
        run->add_option("--package", options->Package, "The same as the model argument");
        run->callback([options, &context] {
            try {
                context.ExitCode = Run(*options);
            } catch (const std::exception& e) {
                context.ExitCode = Fail(options->Json || options->Output == "json", e.what());
            }
        });
    }};

} // namespace
} // namespace OrvantoApp
