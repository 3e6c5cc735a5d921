// Cost of the interaction bus: dispatch per handler, one subscribe plus unsubscribe while many
// handlers are subscribed, and building a list of N handlers one by one as components do when
// they are enabled, then taking them back in several orders, and destroying one root whose many
// children hold subscriptions. The mutable vector rows are the floor of an in-place change.
#include "interaction/xr_event_handler_list.h"
#include "interaction/xr_event_manager.h"
#include "platform/scene/runtime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace Orvanto::XR::EventSystem;

// Handlers are scene entities, as the bus's real subscribers (XrEventHandler, Layer) are, so each
// entry carries its weak guard and a list copy pays for it.
struct Counter : Platform::SceneEntity {
    std::uint64_t calls = 0;
    void Handle(IEventThrower*, const XrEventArgs&) { ++calls; }
};

std::vector<XrEventDel> Bound(std::vector<Counter>& counters, std::size_t n) {
    std::vector<XrEventDel> dels;
    dels.reserve(n);
    for (std::size_t i = 0; i < n; ++i) dels.push_back(XrEventDel::Bind<&Counter::Handle>(counters[i]));
    return dels;
}

void BM_DispatchPerHandler(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> counters(n);
    XrEventHandlerList list;
    list.Subscribe(Bound(counters, n));
    XrEventArgs args("Step");
    for (auto _ : state) {
        list.Dispatch(nullptr, args);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
    state.counters["ns_per_handler"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(n),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DispatchPerHandler)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// The baseline of dispatch: a loop of indirect calls over the same handlers, as a plain list of
// object and function pointers.
void CallHandle(void* target, IEventThrower* thrower, const XrEventArgs& args) {
    static_cast<Counter*>(target)->Handle(thrower, args);
}
void BM_IndirectCallLoop(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> counters(n);
    struct Call {
        void* Target;
        void (*Function)(void*, IEventThrower*, const XrEventArgs&);
    };
    std::vector<Call> calls;
    for (auto& c : counters) calls.push_back({&c, &CallHandle});
    benchmark::DoNotOptimize(calls.data());
    XrEventArgs args("Step");
    for (auto _ : state) {
        for (const auto& call : calls) call.Function(call.Target, nullptr, args);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_handler"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(n),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IndirectCallLoop)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void BM_SubscribeUnsubscribe(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> counters(n + 1);
    XrEventHandlerList list;
    list.Subscribe(Bound(counters, n));
    const XrEventDel extra = XrEventDel::Bind<&Counter::Handle>(counters[n]);
    for (auto _ : state) {
        list.Subscribe(extra);
        list.Unsubscribe(extra);
    }
    state.counters["list_bytes"] = static_cast<double>(n * sizeof(XrEventDel));
}
BENCHMARK(BM_SubscribeUnsubscribe)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Same change on a mutable vector, in place: no copy, but no snapshot for a running dispatch.
void BM_SubscribeUnsubscribeInPlace(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> counters(n + 1);
    std::vector<XrEventDel> list = Bound(counters, n);
    const XrEventDel extra = XrEventDel::Bind<&Counter::Handle>(counters[n]);
    for (auto _ : state) {
        list.push_back(extra);
        // Unsubscribe looks for the last equal entry, as the bus does.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (*it == extra) {
                list.erase(std::prev(it.base()));
                break;
            }
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_SubscribeUnsubscribeInPlace)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// N handlers subscribed one by one through the manager (each holding its subscription, as
// XrEventHandler and Layer do), then the subscriptions dropped newest first, as a scene going
// destroys its components.
void BM_SubscribeMany(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> counters(n);
    std::vector<Orvanto::EventSubscription> subscriptions;
    subscriptions.reserve(n);
    for (auto _ : state) {
        for (auto& c : counters) subscriptions.push_back(XrEventManager::Subscribe(XrEventDel::Bind<&Counter::Handle>(c)));
        if (XrEventManager::OnXrEventThrowed().Count() != n) state.SkipWithError("a subscription was lost");
        while (!subscriptions.empty()) subscriptions.pop_back();
    }
}
BENCHMARK(BM_SubscribeMany)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// N subscriptions dropped one by one (only the drops timed), in the order of state.range(1):
// 0 newest first, 1 oldest first, 2 a shuffled order.
void BM_Unsubscribe(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Counter> counters(n);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    if (state.range(1) == 0) std::reverse(order.begin(), order.end());
    if (state.range(1) == 2) std::shuffle(order.begin(), order.end(), std::mt19937(42));
    std::vector<Orvanto::EventSubscription> subscriptions(n);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < n; ++i)
            subscriptions[i] = XrEventManager::Subscribe(XrEventDel::Bind<&Counter::Handle>(counters[i]));
        state.ResumeTiming();
        for (std::size_t i : order) subscriptions[i].Reset();
        state.PauseTiming();
        if (XrEventManager::OnXrEventThrowed().Count() != 0) state.SkipWithError("a subscription was left");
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

// A child that holds a subscription while enabled, as XrEventHandler does.
class Subscriber : public Platform::Component {
public:
    void OnEnable() override { m_Subscription = XrEventManager::Subscribe(XrEventDel::Bind<&Subscriber::Handle>(*this)); }
    void OnDisable() override { m_Subscription.Reset(); }
    void Handle(IEventThrower*, const XrEventArgs&) {}

private:
    Orvanto::EventSubscription m_Subscription;
};

// One root with N subscribed children, destroyed at once (only the destruction timed): every child
// gets OnDisable, leaving the bus oldest first, then OnDestroy.
void BM_DestroyRootWithSubscribedChildren(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            Platform::Runtime runtime;
            Platform::Scene& scene = runtime.ActiveScene();
            Platform::SceneObject& root = scene.CreateObject("root");
            for (std::size_t i = 0; i < n; ++i) scene.CreateObject("child", &root).AddComponent<Subscriber>();
            state.ResumeTiming();
            scene.DestroyImmediate(root);
            state.PauseTiming();
            if (XrEventManager::OnXrEventThrowed().Count() != 0) state.SkipWithError("a subscription was left");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DestroyRootWithSubscribedChildren)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
