/*
 * Installs a handler that only stores the signal number, for Signal() to report, and restores the
 * saved actions on destruction.
 */
#include "app/interrupt_guard.h"

#include <csignal>

namespace OrvantoApp {
namespace {

volatile std::sig_atomic_t g_Signal = 0;

extern "C" void OnSignal(int signal) { g_Signal = signal; }

struct sigaction g_OldInt {};
struct sigaction g_OldTerm {};

} // namespace

InterruptGuard::InterruptGuard() {
    // Cleared before the handlers go in, so that a signal arriving right after installation is not
    // wiped out.
    g_Signal = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &g_OldInt);
    sigaction(SIGTERM, &action, &g_OldTerm);
}

InterruptGuard::~InterruptGuard() {
    sigaction(SIGINT, &g_OldInt, nullptr);
    sigaction(SIGTERM, &g_OldTerm, nullptr);
}

int InterruptGuard::Signal() { return g_Signal; }

const char* InterruptGuard::SignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

} // namespace OrvantoApp
