// `orvanto-viewer handover`: what the companion app does to hand a presentation to the viewer on a
// simulated device: copy the package into the viewer's working folder and write "save.dat" for it.
#include "app/arguments.h"
#include "app/command.h"

#include "app/simulator/hand_over.h"
#include "platform/app/application.h"
#include "platform/log/log.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace OrvantoApp {
namespace {

struct HandoverOptions {
    std::string DeviceRoot;
    std::string Platform = "android";
    std::string Package;
    std::string Name;
    // Read as text: the parser would take "0x10" as 16.
    std::string Version = "1";
};

int HandOver(const HandoverOptions& options) {
    if (options.DeviceRoot.empty()) throw std::runtime_error("--device-root '': an empty folder name");
    const auto version = ParseWholeNumber("--version", options.Version, INT32_MIN, INT32_MAX);
    if (!version.Value) throw std::runtime_error(version.Error);
    Platform::DeviceProfile profile;
    profile.Platform = *Platform::ParseRuntimePlatform(options.Platform); // checked by the parser
    profile.DeviceRoot = options.DeviceRoot;
    Platform::Application::Configure(profile);
    const std::string folder = ViewerWorkingFolder();
    const std::string name = options.Name.empty() ? DefaultAssetName(options.Package) : options.Name;
    const int number = static_cast<int>(*version.Value);
    const std::string copy = HandOverPackage(folder, options.Package, name, number);
    std::printf("handed over %s (asset %s, version %d) in %s\n", copy.c_str(), name.c_str(), number, folder.c_str());
    return 0;
}

const Registrar k_Handover{
    "handover", [](CLI::App& app, CommandContext& context) {
        auto options = std::make_shared<HandoverOptions>();
        CLI::App* handover = app.add_subcommand("handover", "Hand a package to the viewer as the companion app does");
        handover->add_option("--device-root", options->DeviceRoot, "Folder standing for the device's file system")->required();
        AddPlatformOption(*handover, options->Platform, "Device the viewer runs on");
        handover->add_option("PACKAGE", options->Package, "The content package file")->required();
        handover->add_option("--name", options->Name,
                             "Name of the presentation asset in the package (default: the file's name without its extension)");
        handover->add_option("--version", options->Version, "Version of the presentation, a whole decimal number")
            ->capture_default_str();
        handover->callback([options, &context] {
            // The tool's own messages go to standard error; its result to standard output.
            Platform::Log::SetConsoleEnabled(false);
            try {
                context.ExitCode = HandOver(*options);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "orvanto-viewer handover: %s\n", e.what());
                context.ExitCode = k_ExitUsage;
            }
            Platform::Log::SetConsoleEnabled(true);
        });
    }};

} // namespace
} // namespace OrvantoApp
