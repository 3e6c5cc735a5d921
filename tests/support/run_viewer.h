#pragma once

// Runs the built orvanto-viewer program through the shell, for tests of the command line.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace TestSupport {

struct ViewerOutcome {
    int Status = -1;    // the exit status; -1 when the program did not exit normally
    std::string Output; // standard output and error, interleaved as written
};

// `arguments` are given to the shell as they are (quote where needed).
inline ViewerOutcome RunViewer(const std::string& arguments) {
    const std::string command = std::string(ORVANTO_BINARY_DIR) + "/app/orvanto-viewer " + arguments + " 2>&1";
    ViewerOutcome outcome;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) outcome.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace TestSupport
