/*
 * Pins down how Task coroutines start, suspend, resume, fail and keep their results. A coroutine
 * runs inside the call up to its first real suspension; after a worker step the rest is queued in
 * the MainThreadQueue singleton and runs when the main thread pumps it, which RunUntilComplete
 * does for the tests. Small helper coroutines write to a trace or to ThreadIds, so that order and
 * thread can be checked afterwards. Since the queue is shared by the whole process, a test should
 * finish its tasks before it ends.
 */
#include "platform/async/task.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/run_on_worker.h"
#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "platform/thread/main_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

Task<int> Immediate(std::vector<std::string>& trace) {
    trace.push_back("body");
    co_return 7;
}

// Awaits a task that is already finished, so this never suspends; 7 + 1 gives the 8 the test
// expects.
Task<int> AwaitsFinished(std::vector<std::string>& trace) {
    int value = co_await Immediate(trace);
    trace.push_back("after");
    co_return value + 1;
}

// A default-constructed id belongs to no thread, so a field still equal to it shows that its step
// never ran.
struct ThreadIds {
    std::thread::id BeforeAwait;
    std::thread::id InWorker;
    std::thread::id AfterAwait;
};

// Both parameters are references used again after the suspension, so the caller has to keep them
// alive until the task is complete.
Task<std::string> WorkerRoundTrip(ThreadIds& ids, std::vector<std::string>& trace) {
    ids.BeforeAwait = std::this_thread::get_id();
    trace.push_back("first step");
    std::string text = co_await RunOnWorker([&ids] {
        ids.InWorker = std::this_thread::get_id();
        return std::string("from worker");
    });
    ids.AfterAwait = std::this_thread::get_id();
    trace.push_back("continuation");
    co_return text;
}

// The exception is thrown on the worker, carried back to the co_await and, as nothing catches it
// here, ends up in the returned task.
Task<void> FailsInWorker() {
    co_await RunOnWorker([] { throw std::runtime_error("disk on fire"); });
}

Task<std::string> CatchesFailure() {
    try {
        co_await FailsInWorker();
    } catch (const std::runtime_error& e) {
        co_return std::string("caught: ") + e.what();
    }
    co_return "not caught";
}

// The unreachable co_return is what makes this a coroutine. Without it the exception would leave
// the call itself instead of being stored in the task.
Task<void> FailsAtOnce() {
    throw std::logic_error("bad argument");
    co_return;
}

// Fails after a suspension, so the caller already holds the task when the exception is thrown.
Task<void> FailsLater() {
    co_await RunOnWorker([] {});
    throw std::runtime_error("late failure");
}

} // namespace

TEST(Task, WithoutRealSuspensionIsCompleteWhenTheCallReturns) {
    std::vector<std::string> trace;
    Task<int> task = AwaitsFinished(trace);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 8);
    // The inner task finished before it was awaited: the awaiter went on inline.
    EXPECT_EQ(trace, (std::vector<std::string>{"body", "after"}));
    // An empty queue shows that the continuation was not posted but ran directly.
    EXPECT_EQ(MainThreadQueue::Instance().Pending(), 0u);
}

TEST(Task, FirstStepsRunInsideTheCallAndTheRestOnTheMainThread) {
    ThreadIds ids;
    std::vector<std::string> trace;
    Task<std::string> task = WorkerRoundTrip(ids, trace);

    EXPECT_EQ(trace, (std::vector<std::string>{"first step"}));
    EXPECT_EQ(ids.BeforeAwait, std::this_thread::get_id());

    EXPECT_EQ(RunUntilComplete(task), "from worker");
    EXPECT_EQ(trace, (std::vector<std::string>{"first step", "continuation"}));
    EXPECT_NE(ids.InWorker, std::thread::id());
    EXPECT_NE(ids.InWorker, MainThread::Id());
    EXPECT_EQ(ids.AfterAwait, MainThread::Id());
}

TEST(Task, ContinuationWaitsForTheMainThreadQueue) {
    ThreadIds ids;
    std::vector<std::string> trace;
    Task<std::string> task = WorkerRoundTrip(ids, trace);
    // However long the worker takes, nothing continues until the main thread drains the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(task.IsCompleted());
    EXPECT_EQ(trace.size(), 1u);
    // Finishes the coroutine before ids and trace, which it refers to, go out of scope.
    RunUntilComplete(task);
}

TEST(Task, FailureReachesTheAwaiter) {
    Task<std::string> task = CatchesFailure();
    EXPECT_EQ(RunUntilComplete(task), "caught: disk on fire");

    Task<void> direct = FailsInWorker();
    // The same failure without a catching coroutine in between: waiting rethrows it to the caller.
    EXPECT_THROW(RunUntilComplete(direct), std::runtime_error);
    EXPECT_TRUE(direct.IsFaulted());
}

TEST(Task, UnawaitedFailureIsLoggedOnceAsAnError) {
    // One row for each moment of failure: before the task is returned, and after it has been
    // handed over. Reason and Type are both expected in the logged stack text.
    struct Case {
        const char* Name;
        Task<void> (*Make)();
        const char* Reason;
        const char* Type;
    };
    for (const Case& c : {Case{"immediate", &FailsAtOnce, "bad argument", "std::logic_error"},
                          Case{"after a worker step", &FailsLater, "late failure", "std::runtime_error"}}) {
        SCOPED_TRACE(c.Name);
        ScopedLogCapture capture;
        FireAndForget(c.Make(), "the test operation");
        // Let every continuation run, and a little more, so that a second report would show.
        for (int i = 0; i < 20; ++i) {
            // An empty queue costs at most 5 ms a turn, so the loop lasts about 100 ms when
            // nothing arrives.
            MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(5));
        }
        const auto messages = capture.Sink().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Level, LogLevel::Error);
        EXPECT_NE(messages[0].Text.find("the test operation"), std::string::npos);
        EXPECT_NE(messages[0].Text.find(c.Reason), std::string::npos);
        // For the first row this is "std::logic_error: bad argument", then a line naming the
        // operation given to FireAndForget.
        EXPECT_EQ(messages[0].StackTrace, std::string(c.Type) + ": " + c.Reason + "\n  at FireAndForget of the test operation");
    }
}

TEST(Task, SuccessfulUnawaitedTaskLogsNothing) {
    ScopedLogCapture capture;
    bool ran = false;
    // The flag is passed as a parameter because the lambda object is gone by the time the
    // coroutine resumes.
    FireAndForget([](bool& flag) -> Task<void> {
        co_await RunOnWorker([] {});
        flag = true;
    }(ran));
    // Stops as soon as the flag is set; 50 turns of 10 ms bound the wait if it never is.
    for (int i = 0; i < 50 && !ran; ++i) {
        MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(capture.Lines().empty());
}

// Each task makes two trips to a worker, so many steps are in flight at once. The results are tied
// to their tasks and not to the order of finishing: task 5 gives 5 * 2 + 1 = 11.
TEST(Task, ManyWorkerStepsInterleaveAndAllComeBack) {
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 32; ++i) {
        tasks.push_back([](int n) -> Task<int> {
            int doubled = co_await RunOnWorker([n] { return n * 2; });
            int plusOne = co_await RunOnWorker([doubled] { return doubled + 1; });
            co_return plusOne;
        }(i));
    }
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(RunUntilComplete(tasks[i]), i * 2 + 1);
    }
}

// Ownership passes from the coroutine's parameter to the closure and then into the worker step.
// The count falls back to 1 only if all of these have been destroyed, even though the task object
// is still alive.
TEST(Task, WorkerStepOwnsItsCapturesAndReleasesThemWhenDone) {
    auto shared = std::make_shared<std::string>("payload");
    Task<std::size_t> task = [](std::shared_ptr<std::string> text) -> Task<std::size_t> {
        auto work = [text] { return text->size(); }; // named: see run_on_worker.h
        co_return co_await RunOnWorker(std::move(work));
    }(shared);
    EXPECT_EQ(RunUntilComplete(task), 7u);
    // Nothing of the step keeps the capture alive, and nothing released it twice.
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(RunUntilComplete, GivesUpOnATaskThatCannotFinish) {
    // A task awaiting another that nobody completes.
    auto state = std::make_shared<Detail::TaskState<void>>();
    Task<void> never(state);
    Task<void> waiter = [](Task<void> t) -> Task<void> { co_await t; }(never);
    EXPECT_THROW(RunUntilComplete(waiter, std::chrono::milliseconds(50)), std::runtime_error);
    // Giving up only ends the wait: the waiter is neither completed nor cancelled.
    EXPECT_FALSE(waiter.IsCompleted());

    // Finish the inner task after all, so that the waiting coroutine ends and frees its frame.
    state->Done = true;
    // Done is set first, so the waiter finds a finished task when it is resumed.
    state->ReleaseContinuations().resume();
    EXPECT_TRUE(waiter.IsCompleted());
}

namespace {

// A task that finishes on a worker step, so that awaiters find it unfinished.
Task<std::string> Slow(std::string text) {
    co_await RunOnWorker([] {});
    co_return text;
}

// The second await finds the task finished even if the first had to suspend, so one call covers
// both paths.
Task<std::string> AwaitsTwice(Task<std::string> task) {
    std::string first = co_await task;
    std::string second = co_await task;
    co_return first + "|" + second;
}

Task<void> AwaitsInto(Task<std::string> task, std::vector<std::string>& order, std::string who) {
    std::string value = co_await task;
    order.push_back(who + ":" + value);
}

} // namespace

// Guards against an await that moves the result out: the second await, or the later Result(),
// would then see an empty value.
TEST(Task, KeepsItsResultForEveryAwaitAndForResult) {
    for (bool finishedFirst : {true, false}) {
        SCOPED_TRACE(finishedFirst ? "finished before the awaits" : "pending at the first await");
        Task<std::string> inner = finishedFirst ? Task<std::string>::FromResult("value") : Slow("value");
        Task<std::string> outer = AwaitsTwice(inner);
        EXPECT_EQ(RunUntilComplete(outer), "value|value");
        EXPECT_EQ(inner.Result(), "value");
    }
    // A pointer result too: awaiting hands out a copy and leaves the task's own.
    auto bundle = std::make_shared<int>(5);
    Task<std::shared_ptr<int>> holder = [](std::shared_ptr<int> p) -> Task<std::shared_ptr<int>> {
        co_await RunOnWorker([] {});
        co_return p;
    }(bundle);
    Task<int> reader = [](Task<std::shared_ptr<int>> t) -> Task<int> {
        std::shared_ptr<int> p = co_await t;
        // A null pointer becomes -1, so a lost result shows up as a wrong number instead of a
        // crash.
        co_return p ? *p : -1;
    }(holder);
    EXPECT_EQ(RunUntilComplete(reader), 5);
    ASSERT_NE(holder.Result(), nullptr);
    EXPECT_EQ(*holder.Result(), 5);
}

TEST(Task, SeveralAwaitersOfOnePendingTaskAllResumeInAwaitOrder) {
    std::vector<std::string> order;
    Task<std::string> shared = Slow("done");
    Task<void> a = AwaitsInto(shared, order, "a");
    Task<void> b = AwaitsInto(shared, order, "b");
    Task<void> c = AwaitsInto(shared, order, "c");
    EXPECT_TRUE(order.empty());
    // Waiting for the last awaiter is enough, because a and b are resumed before it.
    RunUntilComplete(c);
    EXPECT_TRUE(a.IsCompleted());
    EXPECT_TRUE(b.IsCompleted());
    EXPECT_EQ(order, (std::vector<std::string>{"a:done", "b:done", "c:done"}));
    // Nothing is left over, so no awaiter was queued for a second resumption.
    EXPECT_EQ(MainThreadQueue::Instance().Pending(), 0u);
}

// The stored exception is not used up by the first awaiter: the second gets it as well, and
// Result() throws it once more.
TEST(Task, AFailureReachesEveryAwaiter) {
    Task<std::string> failing = []() -> Task<std::string> {
        co_await RunOnWorker([] {});
        throw std::runtime_error("gone");
    }();
    auto catches = [](Task<std::string> t) -> Task<std::string> {
        try {
            co_await t;
        } catch (const std::runtime_error& e) {
            co_return std::string(e.what());
        }
        co_return "no failure";
    };
    Task<std::string> first = catches(failing);
    Task<std::string> second = catches(failing);
    EXPECT_EQ(RunUntilComplete(first), "gone");
    EXPECT_EQ(RunUntilComplete(second), "gone");
    EXPECT_THROW(failing.Result(), std::runtime_error);
}
