#include "app/arguments.h"
#include "app/command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#ifndef ORVANTO_VERSION
#define ORVANTO_VERSION "0.0.0"
#endif

namespace OrvantoApp {
std::vector<CommandEntry>& Commands() {
    static std::vector<CommandEntry> commands;
    return commands;
}

namespace {

// The first word that should name a subcommand and names none, and the commands it could have
// named. CLI11 would report it as "A subcommand is required" or as an unexpected argument.
struct UnknownCommand {
    std::string Word;
    std::string Known;
};

std::optional<UnknownCommand> FindUnknownCommand(CLI::App& app, int argc, char** argv) {
    CLI::App* current = &app;
    for (int i = 1; i < argc && current->get_require_subcommand_min() > 0; ++i) {
        const std::string word = argv[i];
        if (word.empty() || word[0] == '-') return std::nullopt; // an option: CLI11 reads the rest
        CLI::App* next = nullptr;
        std::string known;
        for (CLI::App* sub : current->get_subcommands([](CLI::App*) { return true; })) {
            if (sub->check_name(word)) next = sub;
            known += (known.empty() ? "" : ", ") + sub->get_name();
        }
        if (!next) return UnknownCommand{word, known};
        current = next;
    }
    return std::nullopt;
}

void AddFooterEverywhere(CLI::App& app) {
    app.footer(k_ExitStatusHelp);
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) AddFooterEverywhere(*sub);
}

} // namespace
} // namespace OrvantoApp

int main(int argc, char** argv) {
    // Line by line even into a file or a pipe, so that what was printed is there if the run ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    CLI::App app{"orvanto-viewer: the Orvanto AR presentation viewer on a simulated device"};
    app.set_version_flag("--version", std::string("orvanto-viewer ") + ORVANTO_VERSION);
    app.require_subcommand(1);

    OrvantoApp::CommandContext context;
    auto& commands = OrvantoApp::Commands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    for (auto& command : commands) command.Setup(app, context);
    OrvantoApp::AddFooterEverywhere(app);

    if (auto unknown = OrvantoApp::FindUnknownCommand(app, argc, argv)) {
        std::fprintf(stderr, "orvanto-viewer: unknown command '%s' (commands: %s)\n", unknown->Word.c_str(),
                     unknown->Known.c_str());
        return OrvantoApp::k_ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse too; they are successes.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        std::fprintf(stderr, "orvanto-viewer: %s\nRun with --help for more information.\n", e.what());
        // A command asked for JSON gets its one object for a bad argument too.
        if (auto command = OrvantoApp::JsonCommandOfFailedParse(app))
            OrvantoApp::PrintJson(OrvantoApp::JsonResult(*command, false, e.what()));
        return OrvantoApp::k_ExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvanto-viewer: %s\n", e.what());
        return OrvantoApp::k_ExitUsage;
    }
    return context.ExitCode;
}
