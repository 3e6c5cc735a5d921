// Frame cost of the scene runtime: one Tick over N components with a trivial Update (reported
// per component per frame), and one CallbackList call.

#include "platform/scene/callback_list.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"

#include <benchmark/benchmark.h>

namespace {

class Counter : public Platform::Component {
public:
    int Value = 0;
    void Update() override { benchmark::DoNotOptimize(++Value); }
    void Add(int n) { benchmark::DoNotOptimize(Value += n); }
};

void BM_FramePerComponent(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    Platform::Runtime runtime;
    Platform::Scene& scene = runtime.ActiveScene();
    // Ten components per object, as behaviours usually share objects.
    for (int i = 0; i < count / 10; ++i) {
        Platform::SceneObject& o = scene.CreateObject("o");
        for (int j = 0; j < 10; ++j) o.AddComponent<Counter>();
    }
    runtime.Tick(0.016f); // starts
    for (auto _ : state) runtime.Tick(0.016f);
    // Seconds per component per frame ("6.1n" reads as 6.1 ns).
    state.counters["per_component"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FramePerComponent)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_CallbackListCall(benchmark::State& state) {
    Platform::ComponentRegistry registry;
    registry.Register<Counter>("Counter").Operation("Add", &Counter::Add);
    Platform::Scene scene("bench", &registry);
    Counter& c = scene.CreateObject("o").AddComponent<Counter>();
    Platform::CallbackList list;
    list.Add(c, "Add", 1, &registry);
    for (auto _ : state) list.Invoke();
}
BENCHMARK(BM_CallbackListCall);

} // namespace

BENCHMARK_MAIN();
