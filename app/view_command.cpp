// `orvanto-viewer view`: the viewer on a simulated device in a window, in real time. The mouse is
// a finger, keys do what a user does outside the viewer, `--record` writes the session as a
// scenario that `run --scenario` replays to the same end.
#include "app/arguments.h"
#include "app/command.h"
#include "app/interrupt_guard.h"

#include "app/view/view_session.h"
#include "platform/app/application.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/image.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#ifndef ORVANTO_BINARY_DIR
#define ORVANTO_BINARY_DIR ""
#endif

namespace OrvantoApp {
namespace {

// Holds the raw option text as the parser fills it in; View turns it into ViewOptions and does the
// checking. An empty string means that the option was not given.
struct ViewCommandOptions {
    std::string Platform = "android";
    std::string Environment;
    // Optional, so that an option left out can be told apart from one given with an empty name,
    // which View refuses.
    std::optional<std::string> DeviceRoot;
    std::string Language = "English";
    std::string Package;
    std::string Model;
    std::string KeyPackage;
    std::string Record;
    std::string Script;
    std::string Size = "460x1000";
    std::string Screen;
    // Read as text by the shared reader: the parser would take "nan" as a number in range.
    std::optional<std::string> RenderScale;
    std::string Screenshot;
    bool Unpaced = false;
    bool Quiet = false;
};

// The environment variable wins when it is set and not empty; otherwise the folder lies under the
// build directory compiled in.
std::string ViewerStreamingAssetsRoot() {
    if (const char* given = std::getenv("ORVANTO_STREAMING_ASSETS"); given && *given) return given;
    return std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
}

// Flushes stdout first, so that log lines already printed come before the error when both streams
// go to the same place. Returns the code it was given, so that a caller can report and leave in
// one statement.
int Fail(const std::string& message, int code) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvanto-viewer view: %s\n", message.c_str());
    return code;
}

// The summary's result line says what ended the session.
std::string SummaryText(const ViewResult& result) {
    std::string summary = result.Run.SummaryText();
    // Searches from the end, because the result is taken to be the summary's last line: everything
    // from there on is cut. A summary ending in "  result: passed" then ends in "  result:
    // interrupted"; without such a line the text stays as it is.
    if (const auto at = summary.rfind("  result: "); result.Interrupted && at != std::string::npos) {
        summary.resize(at);
        summary += "  result: interrupted\n";
    }
    return summary;
}

// Turns the option text into ViewOptions, runs the session and gives the process's exit code.
// Whatever can be checked beforehand is checked before RunView, so that a bad option ends the
// command before a session starts.
int View(const ViewCommandOptions& o) {
    ViewOptions options;
    // The parsed value is used without a test, so the text must already be a platform name that
    // the parser knows; the same holds for the language below.
    options.Simulator.Platform = *Platform::ParseRuntimePlatform(o.Platform);
    options.Simulator.EnvironmentFile = o.Environment;
    if (o.DeviceRoot) {
        // An empty name would become a temporary folder, removed at the end, behind the user's back.
        if (o.DeviceRoot->empty())
            return Fail("--device-root '': an empty folder name (leave the option out for a temporary one)", k_ExitUsage);
        options.Simulator.DeviceRoot = *o.DeviceRoot;
    }
    options.Simulator.Language = *Platform::ParseSystemLanguage(o.Language);
    options.Simulator.StreamingAssetsRoot = ViewerStreamingAssetsRoot();
    // A session by hand has no frame limit but the replay's.
    options.Simulator.MaxFrames = SimulatorOptions{}.MaxFrames;
    // Only names that were given are checked, so the built-in key package passes unseen. The
    // positional model is left out because it has its own check below.
    for (const std::string* file : {&o.Package, &o.KeyPackage, &o.Environment, &o.Script}) {
        if (file->empty()) continue;
        if (auto problem = InputFileProblem(*file)) return Fail(*file + ": " + *problem, k_ExitUsage);
    }
    // A .glb or .gltf, given either way, is the model the window watches and reloads.
    auto isModel = [](const std::string& file) {
        std::string extension = std::filesystem::path(file).extension().string();
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold. Lower case makes "Room.GLB" count as a model.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return extension == ".glb" || extension == ".gltf";
    };
    if (!o.Model.empty() && !o.Package.empty()) return Fail("give the model once: as " + o.Model + " or as --package", 2);
    // The positional model comes first, then a --package with a model's extension. With `--package
    // room.glb` this is "room.glb"; with any other package it is empty.
    const std::string modelFile = !o.Model.empty() ? o.Model : isModel(o.Package) ? o.Package : std::string();
    if (!o.Model.empty() && !isModel(o.Model)) return Fail(o.Model + ": expected a .glb or .gltf model", 2);
    if (!modelFile.empty()) {
        // With an error code the check gives false instead of throwing, which matters because no
        // try block surrounds it.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(modelFile, ec)) return Fail(modelFile + ": no such model file", 2);
    }
    options.Model = modelFile;
    // At most one of Model and StartPackage is filled, so that the same file is not handed over
    // twice at the start.
    options.StartPackage = modelFile.empty() ? o.Package : std::string();
    // An explicit --key-package wins. When no branch applies, for example with only a positional
    // model, the default of ViewOptions stays.
    if (!o.KeyPackage.empty())
        options.KeyPackage = o.KeyPackage;
    else if (!o.Package.empty() && !std::filesystem::path(o.Package).extension().string().ends_with("gltf"))
        options.KeyPackage = o.Package;
    options.RecordFile = o.Record;
    options.Unpaced = o.Unpaced;
    // Left out, the scale stays unset and the picture takes the size at which the window shows it.
    if (o.RenderScale) {
        const auto scale = ParseDecimal("--render-scale", *o.RenderScale, 0.05, 1.0);
        if (!scale.Value) return Fail(scale.Error, k_ExitUsage);
        options.RenderScale = static_cast<float>(*scale.Value);
    }
    options.KeepWindowImage = !o.Screenshot.empty();
    const auto size = ParseSize("--size", o.Size, 100, 8192, "460x1000");
    if (!size.Value) return Fail(size.Error, k_ExitUsage);
    options.WindowSize = {size.Value->Width, size.Value->Height};
    // Without --screen the simulator's own screen size stays untouched.
    if (!o.Screen.empty()) {
        const auto screen = ParseSize("--screen", o.Screen, 64, 8192, "1080x2340");
        if (!screen.Value) return Fail(screen.Error, k_ExitUsage);
        options.Simulator.ScreenWidth = screen.Value->Width;
        options.Simulator.ScreenHeight = screen.Value->Height;
    }
    try {
        if (!o.Script.empty()) options.Script = LoadInputScript(o.Script);
    } catch (const ScriptError& e) {
        return Fail(e.what(), 2);
    }
    // Checked now, so that a session is not lost to a file that cannot take what it writes.
    for (const auto& [option, file] : {std::pair{"--record", &o.Record}, std::pair{"--screenshot", &o.Screenshot}}) {
        if (file->empty()) continue;
        if (auto problem = OutputFileProblem(*file)) return Fail(std::string(option) + " " + *problem, k_ExitUsage);
    }
    // Quiet drops the viewer's log but not the session's messages: they move to stderr, which
    // leaves stdout to the closing summary.
    if (!o.Quiet) {
        options.Simulator.LogLine = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
        options.Message = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    } else {
        options.Message = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
    // The code that Fail returns is dropped here, since RunView itself ends the process after this
    // call.
    options.FatalMessage = [](const std::string& line) { Fail(line, k_ExitUsage); };

    ViewResult result;
    // Made before the session and kept until View returns, so that a signal during the run ends
    // the loop through Interrupted and can still be read for the exit code.
    InterruptGuard guard;
    options.Interrupted = [] { return InterruptGuard::Signal() != 0; };
    try {
        result = RunView(options);
    } catch (const Platform::Window::WindowError& e) {
        return Fail(e.what(), 2);
    } catch (const Platform::Graphics::GraphicsError& e) {
        return Fail(e.what(), 2);
    } catch (const SimulatorError& e) {
        return Fail(e.what(), 2);
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
    if (!o.Screenshot.empty() && !result.WindowPng.empty()) {
        // Binary mode keeps the PNG bytes from being changed by newline translation.
        std::ofstream out(o.Screenshot, std::ios::binary);
        out.write(reinterpret_cast<const char*>(result.WindowPng.data()), static_cast<std::streamsize>(result.WindowPng.size()));
        if (!out) return Fail(o.Screenshot + ": cannot be written", 1);
    }
    std::printf("\n%s", SummaryText(result).c_str());
    std::printf("  presentation: %s\n", result.Presentation ? result.Presentation->Describe().c_str() : "not placed");
    const ViewTimings& t = result.Timings;
    // Turns total seconds into milliseconds per picture: 2 s of rendering over 400 pictures gives
    // 2 * 1000 / 400 = 5 ms. Zero pictures give 0 instead of a division by zero.
    const double perShown = t.Shown ? 1e3 / t.Shown : 0.0;
    std::printf("  window: %d pictures of %dx%d in %.2f s (%.1f a second), the first shown after %.0f ms; per picture "
                "simulate %.1f ms, capture %.1f ms, render %.1f ms, present %.1f ms, idle %.1f ms\n",
                t.Shown, result.PictureSize.x, result.PictureSize.y, t.Seconds, t.FramesPerSecond(), 1e3 * t.FirstPictureSeconds,
                perShown * t.SimulateSeconds, perShown * t.CaptureSeconds, perShown * t.RenderSeconds,
                perShown * t.PresentSeconds, perShown * t.IdleSeconds);
    std::printf("  renderer: %s\n", result.Renderer.c_str());
    // A signal outranks the run's own result. The code follows the shell convention of 128 plus
    // the signal number, so SIGINT (2) gives 130.
    if (const int signal = InterruptGuard::Signal())
        return Fail(std::string("interrupted by ") + InterruptGuard::SignalName(signal), 128 + signal);
    return result.Run.Passed ? k_ExitSuccess : k_ExitFailed;
}

const Registrar k_View{
    "view", [](CLI::App& app, CommandContext& context) {
        // Shared, because the parser writes into these fields and the callback reads them after
        // this function has returned; the callback's copy of the pointer keeps them alive.
        auto options = std::make_shared<ViewCommandOptions>();
        CLI::App* view = app.add_subcommand(
            "view", "Run the viewer in a window: the mouse is a finger, keys hand over, change focus and quit");
        AddPlatformOption(*view, options->Platform, "Device to simulate");
        view->add_option("--environment", options->Environment, "AR environment file (default: the packaged room)");
        view->add_option("--device-root", options->DeviceRoot,
                         "Folder standing for the device's file system, kept after the run");
        AddLanguageOption(*view, options->Language);
        view->add_option("--package", options->Package, "A package the companion app hands over at the start (and on the H key)");
        // The name has no dashes, which makes it a positional argument.
        view->add_option("model", options->Model,
                         "A .glb or .gltf handed over at the start and again whenever its file changes (also as --package)");
        view->add_option("--key-package", options->KeyPackage,
                         "The package the H key hands over (default: --package, or the example)");
        view->add_option("--record", options->Record, "Write the session as a scenario file that `run --scenario` replays");
        view->add_option("--script", options->Script, "Play timed window input from this file");
        view->add_option("--size", options->Size, "Window size")->capture_default_str();
        view->add_option(
            "--screen", options->Screen,
            "The phone's screen in pixels, e.g. 1080x2340 (default: the device's; a recording replays on the default)");
        view->add_option("--render-scale", options->RenderScale,
                         "Picture size against the device's screen, from 0.05 to 1 (default: as shown)");
        view->add_option("--screenshot", options->Screenshot, "Write the window's last picture as PNG at the end");
        view->add_flag("--unpaced", options->Unpaced, "Frames as fast as they go, not at real time");
        view->add_flag("--quiet", options->Quiet, "Do not print the viewer's log");
        // Runs once the subcommand has been parsed. The exit code travels through the context,
        // which is captured by reference and so must outlive the parsing.
        view->callback([options, &context] { context.ExitCode = View(*options); });
    }};

} // namespace
} // namespace OrvantoApp
