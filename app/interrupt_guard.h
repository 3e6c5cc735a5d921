#pragma once

// Ctrl-C and SIGTERM for the commands that run the viewer (run, view): while a guard lives, the
// first SIGINT or SIGTERM is only noted, so that the command ends its session between two frames
// as at a normal end (its files written, a temporary device root removed) and exits 128 + the
// signal; a second one of either ends the program at once, as without the guard. Main thread;
// one guard at a time.

namespace OrvantoApp {

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The signal noted since the guard was made (SIGINT or SIGTERM), or 0. Safe to ask anywhere.
    static int Signal();
    // "SIGINT" or "SIGTERM".
    static const char* SignalName(int signal);
};

} // namespace OrvantoApp
