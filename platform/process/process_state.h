#pragma once

// Returning the process to the state it started in, so that a host (a test, a tool) can run
// several simulations one after another in one process.

#include <functional>

namespace Platform {

// Adds a function that puts some process-wide state of a layer above the platform back to its
// start (single-instance caches, event bus lists). Layers add theirs when that state is first
// used; each is run by every later ResetProcessState, in the order they were added. Any thread.
void AddProcessResetHook(std::function<void()> reset);

// Runs every reset hook, then puts the platform services back to their start: the application
// facts, the frame and wall clocks, the screen, input, render settings, the simulated device
// services and journal, and the current AR services. Main thread, between runs: no Runtime alive
// and no asynchronous work pending.
void ResetProcessState();

} // namespace Platform
