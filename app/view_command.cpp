// `orvanto-viewer view`: the viewer on a simulated device in a window, in real time. The mouse is
// a finger, keys do what a user does outside the viewer, `--record` writes the session as a
// scenario that `run --scenario` replays to the same end.
#include "app/command.h"

#include "app/view/view_session.h"
#include "platform/app/application.h"
#include "platform/graphics/graphics_error.h"
#include "platform/graphics/image.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#ifndef ORVANTO_BINARY_DIR
#define ORVANTO_BINARY_DIR ""
#endif

namespace OrvantoApp {
namespace {

struct ViewCommandOptions {
    std::string Platform = "android";
    std::string Environment;
    std::string DeviceRoot;
    std::string Language = "English";
    std::string Package;
    std::string KeyPackage;
    std::string Record;
    std::string Script;
    std::string Size = "460x1000";
    std::string Screen;
    std::optional<float> RenderScale;
    std::string Screenshot;
    bool Unpaced = false;
    bool Quiet = false;
};

std::string ViewerStreamingAssetsRoot() {
    if (const char* given = std::getenv("ORVANTO_STREAMING_ASSETS"); given && *given) return given;
    return std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
}

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "orvanto-viewer view: %s\n", message.c_str());
    return code;
}

int View(const ViewCommandOptions& o) {
    ViewOptions options;
    options.Simulator.Platform = *Platform::ParseRuntimePlatform(o.Platform);
    options.Simulator.EnvironmentFile = o.Environment;
    options.Simulator.DeviceRoot = o.DeviceRoot;
    options.Simulator.Language = *Platform::ParseSystemLanguage(o.Language);
    options.Simulator.StreamingAssetsRoot = ViewerStreamingAssetsRoot();
    // A session by hand has no frame limit but the replay's.
    options.Simulator.MaxFrames = SimulatorOptions{}.MaxFrames;
    for (const std::string* package : {&o.Package, &o.KeyPackage}) {
        std::error_code ec;
        if (!package->empty() && !std::filesystem::is_regular_file(*package, ec))
            return Fail(*package + ": no such package file", 2);
    }
    options.StartPackage = o.Package;
    if (!o.KeyPackage.empty())
        options.KeyPackage = o.KeyPackage;
    else if (!o.Package.empty())
        options.KeyPackage = o.Package;
    options.RecordFile = o.Record;
    options.Unpaced = o.Unpaced;
    options.RenderScale = o.RenderScale;
    options.KeepWindowImage = !o.Screenshot.empty();
    int w = 0, h = 0;
    if (std::sscanf(o.Size.c_str(), "%dx%d", &w, &h) != 2 || w < 100 || h < 100 || w > 8192 || h > 8192)
        return Fail("--size " + o.Size + ": expected WIDTHxHEIGHT, e.g. 460x1000", 2);
    options.WindowSize = {w, h};
    if (!o.Screen.empty()) {
        int sw = 0, sh = 0;
        if (std::sscanf(o.Screen.c_str(), "%dx%d", &sw, &sh) != 2 || sw < 64 || sh < 64 || sw > 8192 || sh > 8192)
            return Fail("--screen " + o.Screen + ": expected WIDTHxHEIGHT, e.g. 1080x2340", 2);
        options.Simulator.ScreenWidth = sw;
        options.Simulator.ScreenHeight = sh;
    }
    try {
        if (!o.Script.empty()) options.Script = LoadInputScript(o.Script);
    } catch (const ScriptError& e) {
        return Fail(e.what(), 2);
    }
    if (!o.Record.empty()) {
        // Checked now, so that a session is not lost to a folder that cannot take its recording.
        const auto folder = std::filesystem::absolute(o.Record).parent_path();
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            return Fail(o.Record + ": no folder " + folder.string() + " to record into", 2);
    }
    if (!o.Quiet) {
        options.Simulator.LogLine = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
        options.Message = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    } else {
        options.Message = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }

    ViewResult result;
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
        std::ofstream out(o.Screenshot, std::ios::binary);
        out.write(reinterpret_cast<const char*>(result.WindowPng.data()), static_cast<std::streamsize>(result.WindowPng.size()));
        if (!out) return Fail(o.Screenshot + ": cannot be written", 1);
    }
    std::printf("\n%s", result.Run.SummaryText().c_str());
    std::printf("  presentation: %s\n", result.Presentation ? result.Presentation->Describe().c_str() : "not placed");
    const ViewTimings& t = result.Timings;
    std::printf("  window: %d pictures of %dx%d in %.2f s (%.1f a second); per picture simulate %.1f ms, capture %.1f ms, "
                "render %.1f ms, present %.1f ms\n",
                t.Shown, result.PictureSize.x, result.PictureSize.y, t.Seconds, t.FramesPerSecond(),
                t.Shown ? 1e3 * t.SimulateSeconds / t.Shown : 0.0, t.Shown ? 1e3 * t.CaptureSeconds / t.Shown : 0.0,
                t.Shown ? 1e3 * t.RenderSeconds / t.Shown : 0.0, t.Shown ? 1e3 * t.PresentSeconds / t.Shown : 0.0);
    std::printf("  renderer: %s\n", result.Renderer.c_str());
    return result.Run.Passed ? 0 : 1;
}

const Registrar k_View{
    "view", [](CLI::App& app, CommandContext& context) {
        auto options = std::make_shared<ViewCommandOptions>();
        CLI::App* view = app.add_subcommand(
            "view", "Run the viewer in a window: the mouse is a finger, keys hand over, change focus and quit");
        view->add_option("--platform", options->Platform, "Device to simulate")
            ->check(CLI::IsMember({"android", "ios", "editor"}, CLI::ignore_case))
            ->capture_default_str();
        view->add_option("--environment", options->Environment, "AR environment file (default: the packaged room)");
        view->add_option("--device-root", options->DeviceRoot,
                         "Folder standing for the device's file system, kept after the run");
        view->add_option("--language", options->Language, "System language of the device")
            ->check(CLI::IsMember({"English", "Czech", "Slovak", "German", "French", "Spanish", "Italian", "Polish", "Unknown"},
                                  CLI::ignore_case))
            ->capture_default_str();
        view->add_option("--package", options->Package, "A package the companion app hands over at the start (and on the H key)");
        view->add_option("--key-package", options->KeyPackage,
                         "The package the H key hands over (default: --package, or the example)");
        view->add_option("--record", options->Record, "Write the session as a scenario file that `run --scenario` replays");
        view->add_option("--script", options->Script, "Play timed window input from this file");
        view->add_option("--size", options->Size, "Window size")->capture_default_str();
        view->add_option(
            "--screen", options->Screen,
            "The phone's screen in pixels, e.g. 1080x2340 (default: the device's; a recording replays on the default)");
        view->add_option("--render-scale", options->RenderScale, "Picture size against the device's screen (default: as shown)")
            ->check(CLI::Range(0.05f, 1.0f));
        view->add_option("--screenshot", options->Screenshot, "Write the window's last picture as PNG at the end");
        view->add_flag("--unpaced", options->Unpaced, "Frames as fast as they go, not at real time");
        view->add_flag("--quiet", options->Quiet, "Do not print the viewer's log");
        view->callback([options, &context] { context.ExitCode = View(*options); });
    }};

} // namespace
} // namespace OrvantoApp
