// `orvanto-viewer handover`: what the companion app does to hand a presentation to the viewer on a
// simulated device: copy the package into the viewer's working folder and write "save.dat" for it.
#include "app/arguments.h"
#include "app/command.h"

#include "app/simulator/hand_over.h"
#include "platform/app/application.h"
#include "platform/log/log.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace OrvantoApp {
namespace {

// The parser writes straight into these members while it reads the command line. An empty Name
// means that no name was chosen, and HandOver then falls back to the package's file name.
struct HandoverOptions {
    std::string DeviceRoot;
    std::string Platform = "android";
    std::string Package;
    std::string Name;
    int Version = 1;
};

// Configures the simulated device first and asks for the working folder afterwards:
// ViewerWorkingFolder takes no argument, so nothing at this call would tell it the device root.
// Failures leave as exceptions, which the callback turns into a message and an exit status.
int HandOver(const HandoverOptions& options) {
    // Being required makes the parser insist on the option, but an empty value still counts as
    // given.
    if (options.DeviceRoot.empty()) throw std::runtime_error("--device-root '': an empty folder name");
    Platform::DeviceProfile profile;
    profile.Platform = *Platform::ParseRuntimePlatform(options.Platform); // checked by the parser
    profile.DeviceRoot = options.DeviceRoot;
    Platform::Application::Configure(profile);
    const std::string folder = ViewerWorkingFolder();
    // Without --name, a package given as demo/show.glb is handed over as show.glb, extension
    // included.
    const std::string name = options.Name.empty() ? std::filesystem::path(options.Package).filename().string() : options.Name;
    const std::string copy = HandOverPackage(folder, options.Package, name, options.Version);
    std::printf("handed over %s (asset %s, version %d) in %s\n", copy.c_str(), name.c_str(), options.Version, folder.c_str());
    return 0;
}

const Registrar k_Handover{
    "handover", [](CLI::App& app, CommandContext& context) {
        // Shared, because the parser keeps references into it and the callback reads it after this
        // setup function has returned.
        auto options = std::make_shared<HandoverOptions>();
        CLI::App* handover = app.add_subcommand("handover", "Hand a package to the viewer as the companion app does");
        handover->add_option("--device-root", options->DeviceRoot, "Folder standing for the device's file system")->required();
        handover->add_option("--platform", options->Platform, "Device the viewer runs on")
            ->check(CLI::IsMember({"android", "ios", "editor"}, CLI::ignore_case))
            ->capture_default_str();
        handover->add_option("PACKAGE", options->Package, "The content package file")->required();
        handover->add_option("--name", options->Name, "Name of the presentation asset in the package (default: the file's name)");
        handover->add_option("--version", options->Version, "Version of the presentation")->capture_default_str();
        handover->callback([options, &context] {
            // The tool's own messages go to standard error; its result to standard output.
            Platform::Log::SetConsoleEnabled(false);
            try {
                context.ExitCode = HandOver(*options);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "orvanto-viewer handover: %s\n", e.what());
                context.ExitCode = k_ExitUsage;
            }
            // Reached after success and after a caught std::exception alike, so the console log
            // comes back on in both cases.
            Platform::Log::SetConsoleEnabled(true);
        });
    }};

} // namespace
} // namespace OrvantoApp
