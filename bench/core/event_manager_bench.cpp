// Cost of raising an application event, per listener, with 1, 10 and 1,000 listeners on the name.
#include "core/event_manager.h"

#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using Orvanto::AR::EventListener;
using Orvanto::AR::EventManager;
using Orvanto::AR::EventParam;

struct Counter {
    long Calls = 0;
    void On(EventParam param) {
        ++Calls;
        benchmark::DoNotOptimize(param);
    }
};

void BM_TriggerEvent(benchmark::State& state) {
    Platform::Log::SetConsoleEnabled(false);
    Platform::Runtime runtime;
    runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
    const auto listeners = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Counter>> owners;
    for (std::size_t i = 0; i < listeners; ++i) {
        owners.push_back(std::make_unique<Counter>());
        EventManager::StartListening("ArApp_Benchmark", EventListener::Bind(owners.back().get(), &Counter::On));
    }
    const EventParam param{._string = "payload"};
    for (auto _ : state) EventManager::TriggerEvent("ArApp_Benchmark", param);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(listeners));
    state.counters["time_per_listener"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<long>(listeners)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerEvent)->Arg(1)->Arg(10)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
