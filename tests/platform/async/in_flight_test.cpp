#include "platform/async/in_flight.h"

#include "platform/async/owned_resume.h"
#include "platform/async/run_on_worker.h"
#include "platform/async/run_until_complete.h"
#include "platform/async/run_until_idle.h"
#include "platform/async/task.h"
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace Platform;

TEST(InFlight, TokensCountAndNameTheirWorkUntilReleased) {
    EXPECT_EQ(InFlight::Count(), 0u);
    EXPECT_EQ(InFlight::Describe(), "");
    {
        auto a = InFlight::Begin("worker job");
        auto b = InFlight::Begin("worker job");
        auto c = InFlight::Begin("url request file:///p/a.glb");
        EXPECT_EQ(InFlight::Count(), 3u);
        EXPECT_EQ(InFlight::Describe(), "url request file:///p/a.glb, worker job (2)");
        InFlight::Token moved = std::move(b);
        EXPECT_FALSE(b.Held());
        moved.Release();
        moved.Release(); // once only
        EXPECT_EQ(InFlight::Count(), 2u);
    }
    EXPECT_EQ(InFlight::Count(), 0u);
}

TEST(InFlight, RunUntilIdleWaitsForAWorkerJobAndItsContinuationAndNamesItWhenTheBoundPasses) {
    EXPECT_TRUE(RunUntilIdle(std::chrono::milliseconds(0))); // nothing to wait for

    std::atomic<bool> release{false};
    bool continued = false;
    Task<void> task = [](std::atomic<bool>& go, bool& after) -> Task<void> {
        co_await RunOnWorker([&go] {
            while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        after = true;
    }(release, continued);
    {
        ScopedLogCapture capture;
        EXPECT_FALSE(RunUntilIdle(std::chrono::milliseconds(30)));
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_NE(capture.Lines()[0].find("worker job"), std::string::npos) << capture.Lines()[0];
    }
    release = true;
    EXPECT_TRUE(RunUntilIdle());
    // Idle means the continuation has run too, not only the worker step.
    EXPECT_TRUE(continued);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_TRUE(IsIdle());
}

namespace {
// Suspends and hands the coroutine to whoever holds `slot`, as a queue item would.
struct Park {
    std::optional<OwnedResume>& Slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { Slot.emplace(h); }
    void await_resume() const noexcept {}
};
} // namespace

TEST(InFlight, AQueuedResumptionNeverRunDestroysItsFrameAndTheFramesAwaitingIt) {
    std::optional<OwnedResume> slot;
    auto local = std::make_shared<int>(1);
    Task<int> inner = [](std::optional<OwnedResume>& s, std::shared_ptr<int> keep) -> Task<int> {
        co_await Park{s};
        co_return *keep;
    }(slot, local);
    Task<int> outer = [](Task<int> t, std::shared_ptr<int> keep) -> Task<int> { co_return co_await t + *keep; }(inner, local);
    EXPECT_EQ(local.use_count(), 3);

    slot.reset(); // the queue goes away with the resumption in it (process exit)
    // Both frames are gone, with what they held, and the tasks say so instead of pending for ever.
    EXPECT_EQ(local.use_count(), 1);
    EXPECT_TRUE(inner.IsFaulted());
    EXPECT_TRUE(outer.IsFaulted());
    EXPECT_THROW(inner.Result(), std::runtime_error);
}
