#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace OrvantoApp {

// Each subcommand lives in its own file and registers itself with a static Registrar, so that
// adding one touches no shared file. `setup` adds the subcommand to the parsed app and sets the
// callback that runs it; the callback stores its exit status in `ExitCode`.
struct CommandContext {
    int ExitCode = 0;
};

using CommandSetup = std::function<void(CLI::App& app, CommandContext& context)>;

struct CommandEntry {
    std::string Name;
    CommandSetup Setup;
};

std::vector<CommandEntry>& Commands();

struct Registrar {
    Registrar(std::string name, CommandSetup setup) { Commands().push_back({std::move(name), std::move(setup)}); }
};

} // namespace OrvantoApp
