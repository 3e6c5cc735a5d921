// The application event bus: a raise against its baseline, a loop of indirect calls doing the
// same work per listener (copying the payload into a by-value handler), with 1, 10 and 1,000
// listeners on the name; and building a list of many subscribers one by one.
#include "core/event_manager.h"

#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <benchmark/benchmark.h>

#include <memory>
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
BENCHMARK(BM_TriggerEvent)->Arg(1)->Arg(10)->Arg(1000);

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
BENCHMARK(BM_IndirectCallLoop)->Arg(1)->Arg(10)->Arg(1000);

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

} // namespace

BENCHMARK_MAIN();
