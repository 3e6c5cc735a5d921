// The application event bus: a raise against its baseline, a loop of indirect calls doing the
// same work per listener (copying the payload into a by-value handler), with 1, 10 and 1,000
// listeners on the name; building a list of many subscribers one by one; and removing them in
// several orders.
#include "core/event_manager.h"

#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Orvanto::AR::EventListener;
using Orvanto::AR::EventManager;
using Orvanto::AR::EventParam;

// As the names of EventDefinition are: one string object, fixed at start.
const std::string k_Name = "ArApp_Benchmark";

struct Counter {
    long Calls = 0;
    void On(EventParam param) {
        ++Calls;
        benchmark::DoNotOptimize(param);
    }
};

void PerListener(benchmark::State& state, std::size_t listeners) {
    state.SetItemsProcessed(state.iterations() * static_cast<long>(listeners));
    state.counters["ns_per_listener"] = benchmark::Counter(static_cast<double>(state.iterations() * static_cast<long>(listeners)),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TriggerEvent(benchmark::State& state) {
    Platform::Log::SetConsoleEnabled(false);
    Platform::Runtime runtime;
    runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
    const auto listeners = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Counter>> owners;
    for (std::size_t i = 0; i < listeners; ++i) {
        owners.push_back(std::make_unique<Counter>());
        EventManager::StartListening(k_Name, EventListener::Bind(owners.back().get(), &Counter::On));
    }
    const EventParam param{._string = "payload"};
    for (auto _ : state) EventManager::TriggerEvent(k_Name, param);
    PerListener(state, listeners);
}
BENCHMARK(BM_TriggerEvent)->Arg(1)->Arg(10)->Arg(1000)->Repetitions(5);

// The baseline: the listeners' own work, called through std::function without a bus.
void BM_IndirectCallLoop(benchmark::State& state) {
    const auto listeners = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Counter>> owners;
    std::vector<std::function<void(const EventParam&)>> calls;
    for (std::size_t i = 0; i < listeners; ++i) {
        owners.push_back(std::make_unique<Counter>());
        Counter* owner = owners.back().get();
        calls.emplace_back([owner](const EventParam& p) { owner->On(p); });
    }
    const EventParam param{._string = "payload"};
    for (auto _ : state) {
        for (const auto& call : calls) call(param);
        benchmark::ClobberMemory();
    }
    PerListener(state, listeners);
}
BENCHMARK(BM_IndirectCallLoop)->Arg(1)->Arg(10)->Arg(1000)->Repetitions(5);

// N listeners subscribed one by one on one name, then removed in the reverse order, as
// components do when a scene goes.
void BM_SubscribeMany(benchmark::State& state) {
    Platform::Log::SetConsoleEnabled(false);
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> owners(n);
    for (auto _ : state) {
        Platform::Runtime runtime;
        runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
        for (auto& owner : owners) EventManager::StartListening(k_Name, EventListener::Bind(&owner, &Counter::On));
        for (auto it = owners.rbegin(); it != owners.rend(); ++it)
            EventManager::StopListening(k_Name, EventListener::Bind(&*it, &Counter::On));
    }
}
BENCHMARK(BM_SubscribeMany)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// N listeners on one name removed one by one (only the removals timed), in the order of
// state.range(1): 0 newest first, 1 oldest first, 2 a shuffled order.
void BM_Unsubscribe(benchmark::State& state) {
    Platform::Log::SetConsoleEnabled(false);
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> owners(n);
    std::vector<Counter*> order;
    for (auto& owner : owners) order.push_back(&owner);
    if (state.range(1) == 0) std::reverse(order.begin(), order.end());
    if (state.range(1) == 2) std::shuffle(order.begin(), order.end(), std::mt19937(42));
    for (auto _ : state) {
        state.PauseTiming();
        {
            Platform::Runtime runtime;
            runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
            for (auto& owner : owners) EventManager::StartListening(k_Name, EventListener::Bind(&owner, &Counter::On));
            state.ResumeTiming();
            for (Counter* owner : order) EventManager::StopListening(k_Name, EventListener::Bind(owner, &Counter::On));
            state.PauseTiming();
            if (EventManager::instance()->ListenerCount(k_Name) != 0) state.SkipWithError("a listener was left");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Unsubscribe)
    ->ArgNames({"n", "order"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
