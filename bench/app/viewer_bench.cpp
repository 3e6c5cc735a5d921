// The whole viewer. Allocations per steady frame: the real main scene with the example presentation
// placed and the room fully discovered, on Android and on iOS, counted over whole frames on every
// thread by a replaced global operator new family. The simulator's default journey: wall time per simulated second, headless.
//
// ORVANTO_ALLOC_TRACE=N prints the call stacks of the first N allocations of steady frames, to
// find where they come from.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "controller/game_manager.h"
#include "platform/app/resources.h"
#include "platform/ar/environment.h"
#include "platform/log/log.h"
#include "tests/support/main_scene_host.h"

#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

namespace {

std::atomic<long long> g_Allocations{0};
std::atomic<bool> g_Tracing{false};
std::atomic<long> g_TraceLeft{0};
thread_local bool t_InTrace = false;

void Count() {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (!g_Tracing.load(std::memory_order_relaxed) || t_InTrace) return;
    if (g_TraceLeft.fetch_sub(1, std::memory_order_relaxed) <= 0) return;
    t_InTrace = true;
    void* frames[24];
    int n = backtrace(frames, 24);
    const char line[] = "-- allocation in a steady frame:\n";
    (void)!write(2, line, sizeof line - 1);
    backtrace_symbols_fd(frames, n, 2);
    t_InTrace = false;
}

void* Allocate(std::size_t size) {
    Count();
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    Count();
    const auto a = static_cast<std::size_t>(align);
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}

} // namespace

// The replacements pair malloc with free; GCC cannot see that through the replaced operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

std::string StreamingAssets() { return std::string(ORVANTO_BINARY_DIR) + "/streaming-assets"; }

// The hand-over of the build's example package, the scan, and a tap on the floor. Returns why
// the presentation was not placed, or nothing.
std::optional<std::string> Place(TestSupport::MainSceneHost& host) {
    if (!host.LoadMainScene().empty()) return "the main scene did not load";
    auto* manager = host.Manager();
    if (!manager) return "the main scene has no GameManager";
    if (!fs::exists(TestSupport::BuiltExamplePackage())) return "the build has no example package";
    if (auto failure = host.HandOver(TestSupport::BuiltExamplePackage())) return failure;
    if (!host.FramesUntil([&] { return manager->State() == Orvanto::AR::AppState::ObjectPlacing; }))
        return "the floor was not found";
    return host.TapToPlace(glm::vec3(0.0f, 0.0f, 0.6f));
}

// Frames until the room has shown everything it ever will: after the last plane, refinement,
// feature point or image of its timeline, each new one builds scene objects by design. A
// second more lets the handlers of the last one finish.
void FramesUntilDiscoverySettled(TestSupport::MainSceneHost& host) {
    const Platform::Ar::Environment& room = *host.Room();
    double last = 0.0;
    for (const auto& plane : room.Planes) {
        last = std::max(last, plane.AppearTime);
        for (const auto& refinement : plane.Refinements) last = std::max(last, refinement.Time);
    }
    for (const auto& point : room.FeaturePoints) last = std::max(last, point.AppearTime);
    for (const auto& image : room.Images) last = std::max({last, image.AddedTime, image.RemovedTime.value_or(0.0)});
    while (host.SessionTime() < last + 1.0) host.Frame();
}

// Frames after the placement and the room's last discovery that are not counted: the
// presentation's start-up, the first screen texts and the tracker's first plane updates settle in
// them.
constexpr int k_WarmUpFrames = 90;
constexpr int k_CountedFrames = 300;

void SteadyFrameAllocations(benchmark::State& state, Platform::RuntimePlatform platform) {
    const long trace = std::getenv("ORVANTO_ALLOC_TRACE") ? std::atol(std::getenv("ORVANTO_ALLOC_TRACE")) : 0;
    long long allocations = 0, frames = 0;
    for (auto _ : state) {
        // The main scene as the simulator hosts it, with nothing of its own between frames: the
        // frames counted are the viewer's alone.
        Platform::Log::SetConsoleEnabled(false);
        TestSupport::MainSceneHost host(platform, TestSupport::DefaultRoom(), "orvanto-bench");
        if (auto failure = Place(host)) {
            state.SkipWithError(failure->c_str());
            return;
        }
        FramesUntilDiscoverySettled(host);
        for (int i = 0; i < k_WarmUpFrames; ++i) host.Frame();
        g_TraceLeft = trace;
        g_Tracing = trace > 0;
        const long long before = g_Allocations.load();
        for (int i = 0; i < k_CountedFrames; ++i) host.Frame();
        allocations += g_Allocations.load() - before;
        g_Tracing = false;
        frames += k_CountedFrames;
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK_CAPTURE(SteadyFrameAllocations, android, Platform::RuntimePlatform::Android)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SteadyFrameAllocations, ios, Platform::RuntimePlatform::IPhonePlayer)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The default journey headless: wall time per simulated second (the simulator's speed is its
// inverse).
void DefaultJourney(benchmark::State& state) {
    const auto scenario = OrvantoApp::LoadScenario(
        (std::filesystem::path(Platform::Resources::RootFolder()) / "scenarios/default.scenario.json").string());
    double simulated = 0;
    for (auto _ : state) {
        OrvantoApp::SimulatorOptions options;
        options.StreamingAssetsRoot = StreamingAssets();
        OrvantoApp::Simulator simulator(options);
        const auto result = simulator.Run(scenario);
        if (!result.Passed) state.SkipWithError(("the run failed: " + result.Failure).c_str());
        simulated += result.Time;
    }
    state.counters["simulated_seconds"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
    state.counters["per_simulated_second"] =
        benchmark::Counter(simulated, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DefaultJourney)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
