// Hit-test cost against the number of planes and the vertices of their polygons, for the shared
// geometry and through the ARCore-like service's screen-point hit test; and the allocations of a
// per-frame trackables query into a list that already has room (counted by a replaced global
// operator new).

#include "platform/app/screen.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/sim_world.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/constants.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {
std::atomic<long long> g_allocations{0};
}

// The replacements pair malloc with free; GCC cannot see that through the replaced operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Platform;

// `planes` horizontal planes on a square grid one metre apart, each a regular polygon of
// `vertices` corners and 0.45 m radius, at heights that differ so that hits are sorted; the
// camera looks straight down at the first plane from above all of them.
std::shared_ptr<const Ar::Environment> Grid(int planes, int vertices) {
    auto env = std::make_shared<Ar::Environment>();
    env->Source = "bench";
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(planes))));
    Ar::CameraKeyframe key;
    key.Position = {0.5f, 50.0f, 0.5f};
    key.Rotation = Ar::LookRotation({0.0f, -1.0f, 0.0f});
    key.FieldOfView = 60.0f;
    env->Camera.push_back(key);
    env->ArCoreStatus.Add(0.0, 100);
    for (int i = 0; i < planes; ++i) {
        Ar::PlaneDesc plane;
        plane.Id = "p" + std::to_string(i);
        plane.Pose.Position = {static_cast<float>(i % side) + 0.5f, 0.001f * static_cast<float>(i % 97),
                               static_cast<float>(i / side) + 0.5f};
        for (int v = 0; v < vertices; ++v) {
            const float a = glm::two_pi<float>() * static_cast<float>(v) / static_cast<float>(vertices);
            plane.Polygon.emplace_back(0.45f * std::cos(a), 0.45f * std::sin(a));
        }
        plane.Extent = {0.9f, 0.9f};
        env->Planes.push_back(std::move(plane));
    }
    return env;
}

void Args(benchmark::internal::Benchmark* b) {
    for (int planes : {10, 100, 1000, 10000}) {
        for (int vertices : {4, 16, 64}) {
            b->Args({planes, vertices});
        }
    }
}

// A ray straight down through one plane; polygon and infinity filters, so every plane is
// intersected and the one below the ray is tested against its polygon.
void BM_SimWorldRaycast(benchmark::State& state) {
    const Ar::SimWorld world(Grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    std::vector<Ar::WorldHit> hits;
    const Ar::Ray ray{{0.5f, 10.0f, 0.5f}, {0.0f, -1.0f, 0.0f}};
    for (auto _ : state) {
        world.Raycast(ray, 1.0, Ar::k_HitPlaneWithinPolygon | Ar::k_HitFeaturePointWithNormal, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SimWorldRaycast)->Apply(Args);

// Every plane within infinity: the cost of sorting a hit per plane.
void BM_SimWorldRaycastInfinity(benchmark::State& state) {
    const Ar::SimWorld world(Grid(static_cast<int>(state.range(0)), 16));
    std::vector<Ar::WorldHit> hits;
    const Ar::Ray ray{{0.5f, 10.0f, 0.5f}, {0.0f, -1.0f, 0.0f}};
    for (auto _ : state) {
        world.Raycast(ray, 1.0, Ar::k_HitPlaneWithinInfinity, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_SimWorldRaycastInfinity)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// The controller's tap: a screen-point hit test with filter 17, through the service.
void BM_ArCoreFrameRaycast(benchmark::State& state) {
    ArCore::SimulatedService service(Grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    service.SetManualTime(0.0);
    service.StartSession(nullptr);
    service.SetManualTime(1.0);
    ArCore::Service::SetCurrent(&service);
    ArCore::TrackableHit hit;
    const auto filter = ArCore::TrackableHitFlags::PlaneWithinPolygon | ArCore::TrackableHitFlags::FeaturePointWithSurfaceNormal;
    const float x = Screen::Width() * 0.5f, y = Screen::Height() * 0.5f;
    bool found = false;
    for (auto _ : state) {
        found = ArCore::Frame::Raycast(x, y, filter, hit);
        benchmark::DoNotOptimize(found);
    }
    state.counters["hit"] = found ? 1.0 : 0.0;
    ArCore::Service::SetCurrent(nullptr);
}
BENCHMARK(BM_ArCoreFrameRaycast)->Apply(Args);

// One frame's trackables query for planes into a list that has room: time, and allocations per
// query (expected 0).
void BM_ArCoreGetTrackablesInPlace(benchmark::State& state) {
    ArCore::SimulatedService service(Grid(static_cast<int>(state.range(0)), 8));
    service.SetManualTime(0.0);
    service.StartSession(nullptr);
    ArCore::Service::SetCurrent(&service);
    std::vector<ArCore::DetectedPlane> planes;
    double t = 1.0;
    service.SetManualTime(t);
    ArCore::Session::GetTrackables(planes); // first fill: the list gets its room
    long long allocations = 0;
    for (auto _ : state) {
        service.SetManualTime(t += 0.016); // a new frame each time
        const long long before = g_allocations.load(std::memory_order_relaxed);
        ArCore::Session::GetTrackables(planes);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(planes.data());
    }
    state.counters["allocs_per_query"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["planes"] = static_cast<double>(planes.size());
    ArCore::Service::SetCurrent(nullptr);
}
BENCHMARK(BM_ArCoreGetTrackablesInPlace)->Arg(10)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
