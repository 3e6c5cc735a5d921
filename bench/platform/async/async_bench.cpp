// Costs of the task model: a worker round trip (post to the pool, resume on the main thread) and
// the main-thread queue's post and drain.
#include "platform/async/main_thread_queue.h"
#include "platform/async/run_on_worker.h"
#include "platform/async/run_until_complete.h"
#include "platform/async/task.h"

#include <benchmark/benchmark.h>

using namespace Platform;

namespace {

Task<int> RoundTrip(int n) {
    co_return co_await RunOnWorker([n] { return n + 1; });
}

void BM_WorkerRoundTrip(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        Task<int> task = RoundTrip(n);
        n = RunUntilComplete(task);
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkerRoundTrip)->UseRealTime();

// Many round trips in flight at once, as when several files load together.
void BM_WorkerRoundTripBatch(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    std::vector<Task<int>> tasks;
    tasks.reserve(batch);
    for (auto _ : state) {
        tasks.clear();
        for (int i = 0; i < batch; ++i) tasks.push_back(RoundTrip(i));
        for (auto& t : tasks) benchmark::DoNotOptimize(RunUntilComplete(t));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_WorkerRoundTripBatch)->Arg(16)->Arg(256)->UseRealTime();

void BM_MainThreadQueuePostDrain(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    MainThreadQueue queue;
    int count = 0;
    for (auto _ : state) {
        for (int i = 0; i < items; ++i) queue.Post([&count] { ++count; });
        queue.Drain();
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_MainThreadQueuePostDrain)->Arg(1)->Arg(64)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
