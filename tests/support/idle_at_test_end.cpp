// Linked into every test program: a test ends only when the work it started has finished. Hosts
// with a scene wait in their own teardown (tests/support/idle.h), while the scene still exists;
// this catches the tests without one, and fails a test whose work never finishes.

#include "platform/async/in_flight.h"
#include "platform/async/run_until_idle.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class IdleAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!Platform::RunUntilIdle(std::chrono::seconds(20)))
            ADD_FAILURE() << "work still in flight after the test: " << Platform::InFlight::Describe();
    }
};

const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new IdleAtTestEnd());
    return true;
}();

} // namespace
