// `orvanto-viewer run`: the viewer on a simulated device, driven by a scenario (by default the
// packaged journey: a phone in the default room, a hand-over, placement, editing, the content,
// the return to the main app and back), printing the viewer's log as it goes and a summary at the
// end. `--scenario none` runs the viewer with nothing handed over for `--frames` frames.
#include "app/arguments.h"
#include "app/command.h"

#include "app/report/run_report.h"
#include "app/simulator/snapshots.h"

#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "platform/app/application.h"
#include "platform/app/resources.h"
#include "storage/date_time_offset.h"

#include <csignal>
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
    float FrameSeconds = 1.0f / 30.0f;
    std::string Language = "English";
    std::string Snapshots;
    float SnapshotScale = 1.0f;
    std::string Report;
};

// The signal that asked the run to end; the simulator looks at it between frames.
volatile std::sig_atomic_t g_Signal = 0;

extern "C" void OnSignal(int signal) { g_Signal = signal; }

// SIGINT and SIGTERM end the run between two frames while it is installed; a second one of
// either ends the program at once, as without it.
class InterruptGuard {
public:
    InterruptGuard() {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &action, &m_OldInt);
        sigaction(SIGTERM, &action, &m_OldTerm);
    }
    ~InterruptGuard() {
        sigaction(SIGINT, &m_OldInt, nullptr);
        sigaction(SIGTERM, &m_OldTerm, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction m_OldInt {};
    struct sigaction m_OldTerm {};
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

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The clock of the device, or why it cannot be one: a date that does not exist, or a time the
// meeting record cannot hold at the start or at the latest end of the run.
std::optional<Platform::LocalDateTime> ReadClock(const std::string& text, double longestRunSeconds, std::string& error) {
    const std::string expected = "--clock " + text + ": expected a date and time such as 2026-01-05T10:00:00+01:00, or now";
    int year = 0, month = 0, day = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day) == 3 && month >= 1 && month <= 12 && day >= 1) {
        static constexpr int k_Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int days = k_Days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
        if (day > days) {
            error = "--clock " + text + ": there is no day " + std::to_string(day) + " in " + std::to_string(year) + "-" +
                    (month < 10 ? "0" : "") + std::to_string(month);
            return std::nullopt;
        }
    }
    auto clock = ParseClock(text);
    if (!clock) {
        error = expected;
        return std::nullopt;
    }
    const auto longest = static_cast<std::int64_t>(longestRunSeconds * 1e7);
    for (std::int64_t elapsed : {std::int64_t{0}, longest}) {
        const Orvanto::XR::DateTimeOffset at{clock->utcTicks + elapsed, static_cast<std::int16_t>(clock->offsetMinutes)};
        if (at.UtcTicks < 0 || at.UtcTicks > Orvanto::XR::DateTimeOffset::k_MaxTicks ||
            !Orvanto::XR::DateTimeOffset::RangeError(at).empty()) {
            error = "--clock " + text + ": outside what a meeting record can hold (0001-01-01T00:00 to 9999-12-31T23:59, " +
                    "in UTC and in local time, for the whole run)";
            return std::nullopt;
        }
    }
    return clock;
}

int Run(const RunOptions& options) {
    const bool json = options.Json || options.Output == "json";
    const bool plain = options.Scenario == "none";
    SimulatorOptions settings;
    settings.Platform = *Platform::ParseRuntimePlatform(options.Platform); // checked by the parser
    settings.EnvironmentFile = options.Environment;
    settings.FrameSeconds = options.FrameSeconds;
    settings.Language = *Platform::ParseSystemLanguage(options.Language); // checked by the parser
    settings.StreamingAssetsRoot = StreamingAssetsRoot();

    if (options.DeviceRoot) {
        // An empty name would become a temporary folder, removed at the end, behind the user's back.
        if (options.DeviceRoot->empty())
            return Fail(json, "--device-root '': an empty folder name (leave the option out for a temporary one)");
        settings.DeviceRoot = *options.DeviceRoot;
    }
    int frames = plain ? k_PlainRunFrames : settings.MaxFrames;
    if (options.Frames) {
        const auto parsed = ParseWholeNumber("--frames", *options.Frames, plain ? 0 : 1, k_FrameLimit);
        if (!parsed.Value) return Fail(json, parsed.Error);
        frames = static_cast<int>(*parsed.Value);
    }
    if (!options.Clock.empty()) {
        if (options.Clock == "now") {
            settings.Clock.reset();
        } else {
            std::string error;
            settings.Clock = ReadClock(options.Clock, static_cast<double>(frames + 1) * options.FrameSeconds, error);
            if (!settings.Clock) return Fail(json, error);
        }
    }
    for (const std::string* file : {&options.Environment, plain ? nullptr : &options.Scenario}) {
        if (!file || file->empty()) continue;
        if (auto problem = InputFileProblem(*file)) return Fail(json, *file + ": " + *problem);
    }

    // The scenario is read before the device is made, so a bad one changes nothing.
    Scenario scenario;
    try {
        if (plain) {
            ScenarioStep wait;
            wait.KindName = "wait";
            wait.Action = Steps::Wait{frames * static_cast<double>(options.FrameSeconds)};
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

    if (!json) settings.LogLine = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    g_Signal = 0;
    settings.Interrupted = [] { return g_Signal != 0; };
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
        return Fail(json, e.what());
    }
    {
        InterruptGuard guard;
        try {
            Simulator simulator(settings);
            deviceRoot = simulator.DeviceRoot();
            if (pictures) pictures->UseEnvironment(simulator.Environment());
            if (!json && plain) std::printf("No scenario: nothing handed over, %d frames.\n", frames);
            if (!json && !scenario.Description.empty()) std::printf("Scenario: %s\n", scenario.Description.c_str());
            result = simulator.Run(scenario);
            if (pictures) pictures->Finish(); // the last pictures are still being written
        } catch (const SimulatorError& e) {
            return Fail(json, e.what());
        } catch (const SnapshotError& e) {
            return Fail(json, e.what());
        }
        // The simulator, and with it a temporary device root, is gone before the signal is honoured.
    }
    if (!options.Report.empty()) {
        try {
            WriteRunReport(options.Report, RunReportHtml(result, pictures->Records(),
                                                         {options.Platform, scenario.Source, scenario.Description,
                                                          pictures->RendererDescription()}));
        } catch (const std::exception& e) {
            return Fail(json, e.what());
        }
    }
    const int signal = g_Signal;
    const bool checked = !plain && !signal;

    if (json) {
        auto out = JsonResult("run", result.Passed && !signal, signal ? "interrupted" : result.Failure);
        out["platform"] = options.Platform;
        out["scenario"] = plain ? nlohmann::ordered_json("none") : nlohmann::ordered_json(scenario.Source);
        out["deviceRoot"] = settings.DeviceRoot.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(deviceRoot);
        const auto summary = result.SummaryJson();
        for (const auto& [key, value] : summary.items()) out[key] = value;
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
        std::printf("  device root: %s\n",
                    settings.DeviceRoot.empty() ? "temporary, removed (keep one with --device-root)" : deviceRoot.c_str());
    }
    std::fflush(stdout);
    if (signal) {
        std::fprintf(stderr, "orvanto-viewer run: interrupted by %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + signal;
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
        run->add_option("--platform", options->Platform, "Device to simulate")
            ->check(CLI::IsMember({"android", "ios", "editor"}, CLI::ignore_case))
            ->capture_default_str();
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
                context.ExitCode = Fail(options->Json || options->Output == "json", e.what());
            }
        });
    }};

} // namespace
} // namespace OrvantoApp
