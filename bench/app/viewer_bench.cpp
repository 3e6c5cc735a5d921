// The whole viewer. Allocations per steady frame: the real main scene with the example presentation
// placed and the room fully discovered, on Android and on iOS, counted over whole frames on every
// thread by a replaced global operator new family. The simulator's default journey: wall time per simulated second, headless.
//
// ORVANTO_ALLOC_TRACE=N prints the call stacks of the first N allocations of steady frames, to
// find where they come from.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "content/asset_bundle_info_reader.h"
#include "controller/components.h"
#include "controller/game_manager.h"
#include "editing/components.h"
#include "interaction/components.h"
#include "platform/app/application.h"
#include "platform/app/frame_clock.h"
#include "platform/app/resources.h"
#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/simulated_service.h"
#include "platform/ar/arkit/simulated_session.h"
#include "platform/ar/environment.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/run_until_complete.h"
#include "platform/device/android_permissions.h"
#include "platform/device/ios_app_group.h"
#include "platform/device/location_service.h"
#include "platform/input/camera.h"
#include "platform/input/input.h"
#include "platform/input/input_module.h"
#include "platform/log/log.h"
#include "platform/render/render_module.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/runtime.h"
#include "platform/ui/ui_module.h"
#include "ui/components.h"

#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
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

// A host of the main scene, as the simulator wires it but with nothing of its own between frames:
// the frames counted are the viewer's alone.
class Host {
public:
    explicit Host(Platform::RuntimePlatform platform) {
        static const bool registered = [] {
            auto& registry = Platform::ComponentRegistry::Instance();
            Orvanto::RegisterControllerComponents(registry);
            Orvanto::RegisterEditingComponents(registry);
            Orvanto::RegisterInteractionComponents(registry);
            Orvanto::RegisterUiComponents(registry);
            Platform::InputModule::RegisterComponents(registry);
            Platform::RenderModule::RegisterComponents(registry);
            Platform::UiModule::RegisterComponents(registry);
            return true;
        }();
        (void)registered;
        Platform::Log::SetConsoleEnabled(false);
        std::string pattern = (fs::temp_directory_path() / "orvanto-bench-XXXXXX").string();
        m_Root = mkdtemp(pattern.data());
        Platform::DeviceProfile profile;
        profile.Platform = platform;
        profile.DeviceRoot = (fs::path(m_Root) / "device").string();
        Platform::Application::Configure(profile);
        Platform::FrameClock::Instance().Reset();
        Platform::Input::Reset();
        Platform::Android::Permission::ResetSimulation();
        Platform::Android::Permission::SetDefaultPolicy(Platform::Android::PermissionPolicy::Granted());
        Platform::IOs::AppGroup::ResetSimulation();
        Platform::LocationService::Instance().ResetSimulation();
        m_Environment = std::make_shared<const Platform::Ar::Environment>(
            Platform::Ar::LoadEnvironment(fs::path(Platform::Resources::RootFolder()) / "ar" / "room.environment.json"));
        m_ArCore = std::make_unique<Platform::ArCore::SimulatedService>(m_Environment);
        m_ArKit = std::make_unique<Platform::ArKit::SimulatedSession>(m_Environment);
        Platform::ArCore::Service::SetCurrent(m_ArCore.get());
        Platform::ArKit::Session::SetCurrent(m_ArKit.get());
        m_ArKit->Attach(m_Runtime);
        Platform::InputModule::Install(m_Runtime);
        Platform::RenderModule::Install(m_Runtime);
    }
    ~Host() {
        m_ArKit->Detach();
        Platform::ArCore::Service::SetCurrent(nullptr);
        Platform::ArKit::Session::SetCurrent(nullptr);
        Platform::Application::Reset();
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }

    // The hand-over of the build's example package, the scan, and a tap on the floor. Returns why
    // the presentation was not placed, or nothing.
    std::optional<std::string> Place() {
        m_Runtime.SetSceneList(std::vector<std::string>{"scenes/main.scene.json"});
        if (!m_Runtime.LoadScene(0).empty()) return "the main scene did not load";
        auto* manager = m_Runtime.ActiveScene().FindObjectOfType<Orvanto::AR::GameManager>();
        if (!manager) return "the main scene has no GameManager";
        const std::string working = manager->GetWorkingPath();
        fs::create_directories(working);
        const fs::path package = fs::path(working) / "orvantoexample";
        std::error_code ec;
        fs::copy_file(fs::path(StreamingAssets()) / "windows" / "orvantoexample", package, ec);
        if (ec) return "the build has no example package (" + ec.message() + ")";
        Platform::RunUntilComplete(Orvanto::AR::AssetBundleInfoReader::WriteInfoFile(
            Orvanto::XR::AssetBundleInfo(package.string(), "orvantoexample", 3), working, "save.dat"));
        if (!FramesUntil([&] { return manager->State() == Orvanto::AR::AppState::ObjectPlacing; }))
            return "the floor was not found";
        while (Platform::FrameClock::Instance().Time() < 1.5) Frame();
        Platform::Camera* camera = Platform::Camera::Main();
        if (!camera) return "no main camera";
        const glm::vec3 screen = camera->WorldToScreenPoint(glm::vec3(0.0f, 0.0f, 0.6f));
        Platform::Input::TouchDown(0, {screen.x, screen.y});
        const bool placed = FramesUntil([&] { return manager->State() == Orvanto::AR::AppState::Presentation; });
        Platform::Input::TouchUp(0);
        if (!placed) return "the tap did not place the presentation";
        return std::nullopt;
    }

    void Frame() { m_Runtime.Tick(1.0f / 30.0f); }

    // Frames until the room has shown everything it ever will: after the last plane, refinement,
    // feature point or image of its timeline, each new one builds scene objects by design. A
    // second more lets the handlers of the last one finish.
    void FramesUntilDiscoverySettled(Platform::RuntimePlatform platform) {
        double last = 0.0;
        for (const auto& plane : m_Environment->Planes) {
            last = std::max(last, plane.AppearTime);
            for (const auto& refinement : plane.Refinements) last = std::max(last, refinement.Time);
        }
        for (const auto& point : m_Environment->FeaturePoints) last = std::max(last, point.AppearTime);
        for (const auto& image : m_Environment->Images) last = std::max({last, image.AddedTime, image.RemovedTime.value_or(0.0)});
        const auto sessionTime = [&] {
            return platform == Platform::RuntimePlatform::IPhonePlayer ? m_ArKit->SessionTime() : m_ArCore->SessionTime();
        };
        while (sessionTime() < last + 1.0) Frame();
    }

private:
    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(1));
            Frame();
        }
        return true;
    }

    std::string m_Root;
    std::shared_ptr<const Platform::Ar::Environment> m_Environment;
    std::unique_ptr<Platform::ArCore::SimulatedService> m_ArCore;
    std::unique_ptr<Platform::ArKit::SimulatedSession> m_ArKit;
    Platform::Runtime m_Runtime;
};

// Frames after the placement and the room's last discovery that are not counted: the
// presentation's start-up, the first screen texts and the tracker's first plane updates settle in
// them.
constexpr int k_WarmUpFrames = 90;
constexpr int k_CountedFrames = 300;

void SteadyFrameAllocations(benchmark::State& state, Platform::RuntimePlatform platform) {
    const long trace = std::getenv("ORVANTO_ALLOC_TRACE") ? std::atol(std::getenv("ORVANTO_ALLOC_TRACE")) : 0;
    long long allocations = 0, frames = 0;
    for (auto _ : state) {
        Host host(platform);
        if (auto failure = host.Place()) {
            state.SkipWithError(failure->c_str());
            return;
        }
        host.FramesUntilDiscoverySettled(platform);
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
