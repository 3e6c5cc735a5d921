#pragma once

// Runs a program as a child process, without a shell, and gives its exit status, what it wrote
// (standard output and standard error together) and its peak resident memory, for tests that
// bound what a command may take.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace TestSupport {

struct MeasuredRun {
    int Status = -1; // the exit status; -1 when the program did not exit normally
    std::string Output;
    long PeakKiB = 0; // the child's peak resident set size
};

inline MeasuredRun RunMeasured(const std::vector<std::string>& arguments) {
    int fds[2];
    if (arguments.empty() || ::pipe(fds) != 0) throw std::runtime_error("cannot start a measured run");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    MeasuredRun run;
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    char buffer[4096];
    for (;;) {
        const auto n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.Output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.PeakKiB = usage.ru_maxrss;
    return run;
}

} // namespace TestSupport
