#pragma once

// The end of a test host: the work it started (worker jobs, their continuations, file and URL
// operations) finishes while the host's scene still exists, instead of being cut off at exit.

#include "platform/async/in_flight.h"
#include "platform/async/run_until_idle.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TestSupport {

inline void RunUntilIdle(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    if (!Platform::RunUntilIdle(bound))
        ADD_FAILURE() << "work still in flight at the end of the test: " << Platform::InFlight::Describe();
}

} // namespace TestSupport
