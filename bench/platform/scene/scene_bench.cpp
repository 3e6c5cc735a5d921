// Frame cost of the scene runtime: one Tick over N components with a trivial Update (reported
// per component per frame), ten to an object and one to an object; one CallbackList call; and
// destroying many roots one by one.

#include "platform/scene/callback_list.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class Counter : public Platform::Component {
public:
    int Value = 0;
    void Update() override { benchmark::DoNotOptimize(++Value); }
    void Add(int n) { benchmark::DoNotOptimize(Value += n); }
};

void FrameOver(benchmark::State& state, int perObject) {
    const auto count = static_cast<int>(state.range(0));
    Platform::Runtime runtime;
    Platform::Scene& scene = runtime.ActiveScene();
    for (int i = 0; i < count / perObject; ++i) {
        Platform::SceneObject& o = scene.CreateObject("o");
        for (int j = 0; j < perObject; ++j) o.AddComponent<Counter>();
    }
    runtime.Tick(0.016f); // starts
    for (auto _ : state) runtime.Tick(0.016f);
    // Seconds per component per frame ("6.1n" reads as 6.1 ns).
    state.counters["per_component"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Ten components per object, as behaviours usually share objects.
void BM_FramePerComponent(benchmark::State& state) { FrameOver(state, 10); }
BENCHMARK(BM_FramePerComponent)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// One component per object: the components lie apart in memory, each beside its own object.
void BM_FrameOneComponentPerObject(benchmark::State& state) { FrameOver(state, 1); }
BENCHMARK(BM_FrameOneComponentPerObject)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// N roots with a component each, destroyed at once one by one, first made first (each leaves the
// front of the roots), or last made first; the whole scene's teardown with them.
void DestroyRoots(benchmark::State& state, bool oldestFirst) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Platform::Runtime runtime;
        Platform::Scene& scene = runtime.ActiveScene();
        std::vector<Platform::SceneObject*> roots;
        roots.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            roots.push_back(&scene.CreateObject("r"));
            roots.back()->AddComponent<Counter>();
        }
        state.ResumeTiming();
        if (oldestFirst)
            for (Platform::SceneObject* r : roots) scene.DestroyImmediate(*r);
        else
            for (auto it = roots.rbegin(); it != roots.rend(); ++it) scene.DestroyImmediate(**it);
    }
}
void BM_DestroyRootsOldestFirst(benchmark::State& state) { DestroyRoots(state, true); }
void BM_DestroyRootsNewestFirst(benchmark::State& state) { DestroyRoots(state, false); }
BENCHMARK(BM_DestroyRootsOldestFirst)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DestroyRootsNewestFirst)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
