#pragma once

// Runs the built orvanto-viewer program, or any command, through the shell, for tests of the
// command line and of the interplay with other programs.

#include "tests/support/temp_folder.h"

#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>

namespace TestSupport {

// The program the build makes.
inline std::string ViewerProgram() { return std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer"; }

// `text` as one word of the shell, whatever it holds.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

enum class Streams {
    Together, // standard error goes where standard output goes, interleaved as written
    Apart,    // each stream on its own
};

struct CommandOutcome {
    int Status = -1;    // the exit status; -1 when the program did not exit normally
    std::string Output; // standard output; with Streams::Together standard error too
    std::string Error;  // standard error with Streams::Apart; empty with Streams::Together
};
using ViewerOutcome = CommandOutcome;

// `command` is given to the shell as it is (quote where needed).
inline CommandOutcome RunCommand(const std::string& command, Streams streams = Streams::Together) {
    std::optional<TempFolder> folder;
    if (streams == Streams::Apart) folder.emplace("orvanto-run");
    const std::string errors = folder ? " 2>" + ShellQuote(folder->File("err")) : std::string(" 2>&1");
    CommandOutcome outcome;
    std::FILE* pipe = ::popen((command + errors).c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) outcome.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (folder) outcome.Error = folder->Read("err");
    return outcome;
}

// `arguments` are given to the shell as they are (quote where needed).
inline ViewerOutcome RunViewer(const std::string& arguments, Streams streams = Streams::Together) {
    return RunCommand(ShellQuote(ViewerProgram()) + " " + arguments, streams);
}

} // namespace TestSupport
