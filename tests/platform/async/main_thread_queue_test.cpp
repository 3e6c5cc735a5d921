/*
 * Covers a queue that accepts callbacks from several threads and runs them on the thread that
 * calls Drain or RunOne. Drain handles the batch present when it starts, RunOne waits a bounded
 * time for a single item, and both log an exception from an item instead of passing it on.
 */
#include "platform/async/main_thread_queue.h"

#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace Platform;

TEST(MainThreadQueue, DrainRunsWhatWasQueuedInOrderAndLeavesLaterPostsForTheNextDrain) {
    MainThreadQueue queue;
    std::vector<int> ran;
    queue.Post([&] {
        ran.push_back(1);
        // Posted while the first Drain is running, so it stays pending. This keeps a callback that
        // posts again from holding Drain in an endless loop.
        queue.Post([&] { ran.push_back(3); });
    });
    queue.Post([&] { ran.push_back(2); });
    EXPECT_EQ(queue.Drain(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(MainThreadQueue, PostsFromOtherThreadsAllArrive) {
    MainThreadQueue queue;
    // A plain int is enough: the threads only post, and the increments all run in Drain on this
    // thread.
    int count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) queue.Post([&] { ++count; });
        });
    }
    for (auto& t : threads) t.join();
    queue.Drain();
    EXPECT_EQ(count, 1000);
}

TEST(MainThreadQueue, AFailingItemIsLoggedAndTheOthersStillRun) {
    ScopedLogCapture capture;
    MainThreadQueue queue;
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post([] { throw std::runtime_error("broken continuation"); });
    queue.Post([&] { ran.push_back(3); });
    // The item that threw counts as run, hence 3 and not 2.
    EXPECT_EQ(queue.Drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    ASSERT_EQ(capture.Sink().Messages().size(), 1u);
    EXPECT_EQ(capture.Sink().Messages()[0].Level, LogLevel::Error);
    EXPECT_TRUE(capture.Contains("broken continuation"));

    queue.Post([] { throw std::runtime_error("again"); });
    EXPECT_TRUE(queue.RunOne(std::chrono::milliseconds(10)));
    EXPECT_TRUE(capture.Contains("again"));
}

TEST(MainThreadQueue, RunOneWaitsForAnItemFromAnotherThread) {
    MainThreadQueue queue;
    EXPECT_FALSE(queue.RunOne(std::chrono::milliseconds(1)));
    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        queue.Post([&] { ran = true; });
    });
    // The five seconds are an upper bound; the call returns once the posted item has run.
    EXPECT_TRUE(queue.RunOne(std::chrono::seconds(5)));
    poster.join();
    EXPECT_TRUE(ran);
}
