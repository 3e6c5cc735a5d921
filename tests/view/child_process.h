#pragma once

// A child process of a window test: its process id while it runs, and its wait status once it
// has ended, as the display server and the viewer both keep them.

#include <sys/types.h>
#include <sys/wait.h>

#include <string>

namespace ViewTests {

struct ChildProcess {
    pid_t Pid = 0;
    int Status = -1; // the wait status once ended, -1 before

    // Reaps the child when it has ended; false once it has.
    bool Running() {
        if (Pid <= 0) return false;
        int status = 0;
        if (::waitpid(Pid, &status, WNOHANG) != Pid) return true;
        Status = status;
        Pid = 0;
        return false;
    }
    // " with status 1" or " by signal 9" once ended; empty before.
    std::string Ended() const {
        if (Status < 0) return "";
        return WIFEXITED(Status) ? " with status " + std::to_string(WEXITSTATUS(Status))
                                 : " by signal " + std::to_string(WTERMSIG(Status));
    }
};

} // namespace ViewTests
