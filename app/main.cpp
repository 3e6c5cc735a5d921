#include "app/command.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#ifndef ORVANTO_VERSION
#define ORVANTO_VERSION "0.0.0"
#endif

namespace OrvantoApp {
std::vector<CommandEntry>& Commands() {
    static std::vector<CommandEntry> commands;
    return commands;
}
} // namespace OrvantoApp

int main(int argc, char** argv) {
    CLI::App app{"orvanto-viewer: the Orvanto AR presentation viewer on a simulated device"};
    app.set_version_flag("--version", std::string("orvanto-viewer ") + ORVANTO_VERSION);
    app.require_subcommand(1);

    OrvantoApp::CommandContext context;
    auto& commands = OrvantoApp::Commands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    for (auto& command : commands) command.Setup(app, context);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvanto-viewer: %s\n", e.what());
        return 1;
    }
    return context.ExitCode;
}
