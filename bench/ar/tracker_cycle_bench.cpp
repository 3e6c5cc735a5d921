// The per-frame tracker cycle with many planes and reference images: the Android controller's
// session check and surface search on their own (with the service refreshed every frame, and
// without), whole runtime frames with the Android and the iOS tracker template, and the heap
// allocations of each per frame, counted on the main thread by a replaced global operator new.

#include "ar/arcore_ar_controller.h"
#include "ar/arkit_ar_controller.h"
#include "ar/components.h"
#include "content/asset_bundle_handler.h"
#include "core/app_state.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/ar/arcore/arcore_session.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene_file.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {
// Main-thread allocations only: worker threads (logging, file work) do not count.
thread_local long long t_allocations = 0;
} // namespace

// The replacements pair malloc with free; GCC cannot see that through the replaced operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Orvanto::AR;
using nlohmann::json;

struct BenchApp : IApplicationController {
    AppState m_State = AppState::SurfaceSearching;
    AppState State() const override { return m_State; }
    bool TrackerInitialized() const override { return true; }
};
BenchApp g_App;

// `planes` square planes on a grid, all paused but the last (so the search walks the whole list),
// and `images` reference images, all known to the session.
json Room(int planes, int images) {
    json env = {{"camera", json::array({{{"time", 0}, {"position", {0, 1.5, -1.5}}, {"lookAt", {0, 0, 0.5}}}})},
                {"session",
                 {{"arcoreStatus", json::array({{{"time", 0}, {"status", "tracking"}}})},
                  {"arkitTrackingState", json::array({{{"time", 0}, {"state", "normal"}}})}}},
                {"planes", json::array()},
                {"images", json::array()}};
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(planes))));
    for (int i = 0; i < planes; ++i) {
        json plane = {{"id", "p" + std::to_string(i)},
                      {"type", "horizontalUpward"},
                      {"pose", {{"position", {i % side, 0.01 * (i % 7), i / side}}}},
                      {"polygon", {{-0.4, -0.4}, {0.4, -0.4}, {0.4, 0.4}, {-0.4, 0.4}}},
                      {"appear", 0.01}};
        if (i + 1 < planes) plane["tracking"] = json::array({{{"time", 0}, {"state", "paused"}}});
        env["planes"].push_back(plane);
    }
    for (int i = 0; i < images; ++i)
        env["images"].push_back({{"name", "image " + std::to_string(i)},
                                 {"pose", {{"position", {i, 1.4, 3}}, {"rotation", {-90, 0, 0}}}},
                                 {"size", {0.3, 0.4}},
                                 {"added", 0.01}});
    return env;
}

std::shared_ptr<const Platform::Template> PackagedTemplate(const std::string& path) {
    std::vector<Platform::LoadError> errors;
    auto result = std::make_shared<Platform::Template>();
    result->Source = path;
    result->Root = Platform::ParseTemplateNode(json::parse(*Platform::Resources::LoadText(path)), path, errors);
    return result;
}

// A runtime with the event bus (SurfaceFound has a listener, as GameManager is one) and a tracker.
struct Host {
    explicit Host(const json& room) {
        static bool registered = false;
        if (!registered) {
            Orvanto::RegisterArComponents(Platform::ComponentRegistry::Instance());
            Platform::InputModule::RegisterComponents(Platform::ComponentRegistry::Instance());
            IApplicationController::SetLookup([]() -> IApplicationController* { return &g_App; });
            registered = true;
        }
        Platform::Log::SetConsoleEnabled(false);
        Platform::FrameClock::Instance().Reset();
        Environment = std::make_shared<const Platform::Ar::Environment>(Platform::Ar::ParseEnvironment(room, "bench"));
        Platform::InputModule::Install(Runtime);
        Runtime.ActiveScene().CreateObject("EventManager").AddComponent<EventManager>();
        Runtime.ActiveScene().CreateObject("AssetBundleRoot").AddComponent<AssetBundleHandler>();
        EventManager::StartListening(EventDefinition::SurfaceFound,
                                     EventListener::Make(this, nullptr, [this](EventParam) { ++Found; }));
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Runtime.Tick(1.0f / 30.0f);
    }
    std::shared_ptr<const Platform::Ar::Environment> Environment;
    Platform::Runtime Runtime;
    long long Found = 0;
};

// Whole runtime frames of `host`, one an iteration, and the allocations of each.
void FramesCounted(benchmark::State& state, Host& host) {
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = t_allocations;
        host.Runtime.Tick(1.0f / 30.0f);
        allocations += t_allocations - before;
    }
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}

struct AndroidHost : Host {
    AndroidHost(int planes, int images) : Host(Room(planes, images)), Service(Environment) {
        Platform::ArCore::Service::SetCurrent(&Service);
        Platform::SceneObject& tracker = Runtime.ActiveScene().Instantiate(*PackagedTemplate("templates/android_tracker"));
        Controller = tracker.GetComponent<ArCoreArController>();
        auto* session = tracker.GetComponentInChildren<Platform::ArCore::ArCoreSession>();
        auto config = session->SessionConfig();
        for (int i = 0; i < images; ++i) config->ImageDatabase->Entries.push_back({"image " + std::to_string(i), 0.3f});
        session->SetSessionConfig(config);
        Frames(3);
    }
    ~AndroidHost() { Platform::ArCore::Service::SetCurrent(nullptr); }
    Platform::ArCore::SimulatedService Service;
    ArCoreArController* Controller = nullptr;
};

// The session check and the surface search alone. Range 2: 1 refreshes the service every frame
// (a new manual time), 0 keeps it (the controller's own cost).
void BM_ArCoreSessionCheckAndSurfaceSearch(benchmark::State& state) {
    g_App.m_State = AppState::SurfaceSearching;
    const int images = static_cast<int>(state.range(1));
    AndroidHost host(static_cast<int>(state.range(0)), images);
    const bool refresh = state.range(2) != 0;
    double time = 1.0;
    host.Service.SetManualTime(time);
    // Images known make the search log its notice each frame; the allocation figure is for the
    // search over planes, as in the state where images are not yet known.
    host.Controller->_UpdateApplicationLifecycle();
    host.Controller->SurfaceSearchingCycle();
    long long allocations = 0;
    for (auto _ : state) {
        if (refresh) host.Service.SetManualTime(time += 1.0 / 30.0);
        const long long before = t_allocations;
        host.Controller->_UpdateApplicationLifecycle();
        if (images == 0) host.Controller->SurfaceSearchingCycle();
        allocations += t_allocations - before;
    }
    if (host.Controller->AllPlanes().size() != static_cast<std::size_t>(state.range(0)) ||
        host.Controller->AugmentedImages().size() != static_cast<std::size_t>(images))
        state.SkipWithError("the session did not report every trackable");
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_ArCoreSessionCheckAndSurfaceSearch)
    ->ArgNames({"planes", "images", "refresh"})
    ->ArgsProduct({{10, 100, 1000, 10000}, {0}, {0, 1}})
    ->ArgsProduct({{100}, {1, 8, 64}, {0, 1}});

// Whole runtime frames with the Android template searching: the service, the plane visuals, the
// point cloud, the tracked camera and the controller.
void BM_ArCoreFrame(benchmark::State& state) {
    g_App.m_State = AppState::SurfaceSearching;
    AndroidHost host(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    host.Frames(3);
    FramesCounted(state, host);
}
BENCHMARK(BM_ArCoreFrame)->ArgNames({"planes", "images"})->ArgsProduct({{10, 100, 1000}, {0, 8}})->Unit(benchmark::kMicrosecond);

struct IosHost : Host {
    explicit IosHost(int planes, int images) : Host(Room(planes, images)), Session(Environment) {
        Platform::ArKit::Session::SetCurrent(&Session);
        Session.Attach(Runtime);
        Runtime.ActiveScene().Instantiate(*PackagedTemplate("templates/ios_tracker"));
        Frames(3);
    }
    ~IosHost() {
        Session.Detach();
        Platform::ArKit::Session::SetCurrent(nullptr);
    }
    Platform::ArKit::SimulatedSession Session;
};

// Whole runtime frames with the iOS template searching (every plane an anchor with its visual).
void BM_ArKitFrame(benchmark::State& state) {
    g_App.m_State = AppState::SurfaceSearching;
    IosHost host(static_cast<int>(state.range(0)), 0);
    FramesCounted(state, host);
}
BENCHMARK(BM_ArKitFrame)->ArgName("planes")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
