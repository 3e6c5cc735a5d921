/*
 * Checks that coroutines asking for one key run one at a time in the order they asked, while other
 * keys go ahead. The lease from Acquire is the hold on the key: once it is destroyed, by return or
 * by exception, the next waiter gets its turn. Operation() writes its start and end into a trace
 * shared by the test, and the order of those entries proves the serialisation.
 */
#include "platform/async/keyed_serial_queue.h"

#include "platform/async/run_on_worker.h"
#include "platform/async/run_until_complete.h"
#include "platform/async/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Platform;

namespace {

// An operation that holds the key across two worker steps and records when it starts and ends.
Task<void> Operation(KeyedSerialQueue& queue, std::string key, std::string name, std::vector<std::string>& trace) {
    // Kept in a local so that the key stays taken across both suspensions. Key and name are taken
    // by value because the frame outlives the call.
    SerialLease lease = co_await queue.Acquire(key);
    trace.push_back(name + " start");
    co_await RunOnWorker([] {});
    co_await RunOnWorker([] {});
    trace.push_back(name + " end");
}

} // namespace

TEST(KeyedSerialQueue, FreeKeyIsTakenInsideTheCall) {
    KeyedSerialQueue queue;
    bool inside = false;
    Task<void> task = [](KeyedSerialQueue& q, bool& flag) -> Task<void> {
        SerialLease lease = co_await q.Acquire("a");
        flag = true;
    }(queue, inside);
    EXPECT_TRUE(inside);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_FALSE(queue.IsHeld("a")); // released when the body ended
}

TEST(KeyedSerialQueue, OperationsOnOneKeyRunOneAfterTheOtherInCallOrder) {
    KeyedSerialQueue queue;
    std::vector<std::string> trace;
    Task<void> a = Operation(queue, "save.dat", "A", trace);
    Task<void> b = Operation(queue, "save.dat", "B", trace);
    Task<void> c = Operation(queue, "save.dat", "C", trace);
    // A took the key inside its call, so B and C are the two in line.
    EXPECT_EQ(queue.Waiting("save.dat"), 2u);
    // C is last in line, so its end implies that A and B have ended too.
    RunUntilComplete(c);
    EXPECT_TRUE(a.IsCompleted());
    EXPECT_TRUE(b.IsCompleted());
    EXPECT_EQ(trace, (std::vector<std::string>{"A start", "A end", "B start", "B end", "C start", "C end"}));
    EXPECT_FALSE(queue.IsHeld("save.dat"));
}

TEST(KeyedSerialQueue, DifferentKeysDoNotWaitForEachOther) {
    KeyedSerialQueue queue;
    std::vector<std::string> trace;
    Task<void> a = Operation(queue, "one", "A", trace);
    Task<void> b = Operation(queue, "two", "B", trace);
    // Both started inside their calls.
    EXPECT_EQ(trace, (std::vector<std::string>{"A start", "B start"}));
    RunUntilComplete(a);
    RunUntilComplete(b);
}

TEST(KeyedSerialQueue, FailingHolderStillHandsTheKeyOn) {
    KeyedSerialQueue queue;
    std::vector<std::string> trace;
    // The queue is a parameter, not a capture: the lambda object dies with this statement, while
    // the suspended frame lives on.
    Task<void> failing = [](KeyedSerialQueue& q) -> Task<void> {
        SerialLease lease = co_await q.Acquire("k");
        co_await RunOnWorker([] { throw std::runtime_error("write failed"); });
    }(queue);
    Task<void> next = Operation(queue, "k", "next", trace);
    EXPECT_THROW(RunUntilComplete(failing), std::runtime_error);
    RunUntilComplete(next);
    EXPECT_EQ(trace, (std::vector<std::string>{"next start", "next end"}));
}
