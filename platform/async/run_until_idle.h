#pragma once

#include <chrono>

namespace Platform {

// Runs the main-thread queue until no work is in flight (see in_flight.h) and the queue is empty:
// what a host calls before it ends, and between simulated frames. Returns at once when there is
// nothing to wait for. Main thread only.
//
// Returns false when `bound` passed first, after logging an error that names what is still running.
bool RunUntilIdle(std::chrono::milliseconds bound = std::chrono::seconds(20));

// Whether nothing is in flight and nothing is queued for the main thread.
bool IsIdle();

} // namespace Platform
