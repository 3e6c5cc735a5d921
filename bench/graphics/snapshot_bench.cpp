// One picture of a phone's screen (1080 x 2340) on the software rasteriser, drawn and read back,
// and also encoded as PNG; the default run with and without a picture after every frame (what a
// run costs per frame when it renders); and the default run as `run --snapshots DIR` makes it.
#include "app/simulator/simulator.h"
#include "app/simulator/snapshots.h"
#include "platform/app/resources.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/scene_capture.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <filesystem>

namespace {

using namespace Platform::Graphics;

// A phone's whole screen behind the camera's picture.
FrameScene PhoneScreen() {
    FrameScene frame;
    frame.Width = 1080;
    frame.Height = 2340;
    frame.HasCamera = true;
    return frame;
}

// The phone's screen with a placed presentation and a label.
FrameScene PhoneScreenWithContent() {
    FrameScene frame = PhoneScreen();
    const auto box = MakeUnitBox();
    for (int i = 0; i < 20; ++i)
        frame.Meshes.push_back(
            {box, glm::translate(glm::mat4(1.0f), {i % 5 - 2.0f, i / 5 - 2.0f, 6.0f}), {0.8f, 0.4f, 0.2f, 1}, Shading::Lit});
    frame.Meshes.push_back({MakeUnitQuad(),
                            glm::scale(glm::translate(glm::mat4(1.0f), {0, -1.5f, 4}), glm::vec3(6, 1, 6)),
                            {0.1f, 0.7f, 1, 1},
                            Shading::PlaneVisual});
    FrameScene::UiItem label;
    label.IsText = true;
    label.Label = {{40, 2100}, {1040, 2300}, "Klepněte na podlahu a umístěte prezentaci", 56.0f, {1, 1, 1, 1}};
    frame.Ui.push_back(label);
    return frame;
}

// Drawn, read back and encoded as PNG. The counters split each picture's wall time into drawing
// with reading back ("drawn", seconds) and the whole ("snapshot", seconds), timed within the same
// iterations, so that a machine busy with other work weighs on both alike.
void PhoneScreenSnapshot(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
    const FrameScene frame = PhoneScreenWithContent();
    using Clock = std::chrono::steady_clock;
    double drawn = 0, whole = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Image picture = renderer.Render(frame);
        const auto read = Clock::now();
        benchmark::DoNotOptimize(EncodePng(picture));
        drawn += std::chrono::duration<double>(read - start).count();
        whole += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["drawn"] = drawn / n;
    state.counters["snapshot"] = whole / n;
}
BENCHMARK(PhoneScreenSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(3);

void RenderOnly(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
    FrameScene frame = PhoneScreen();
    frame.Meshes.push_back({MakeUnitBox(), glm::translate(glm::mat4(1.0f), {0, 0, 4}), {0.8f, 0.4f, 0.2f, 1}, Shading::Lit});
    for (auto _ : state) benchmark::DoNotOptimize(renderer.Render(frame));
}
BENCHMARK(RenderOnly)->Unit(benchmark::kMillisecond);

// The default journey (state.range(0): 1 with a picture after every frame at a quarter of the
// screen, 0 without pictures). Reported per frame.
void DefaultRun(benchmark::State& state) {
    const bool pictures = state.range(0) != 0;
    const auto scenario = OrvantoApp::LoadScenario(
        (std::filesystem::path(Platform::Resources::RootFolder()) / "scenarios/default.scenario.json").string());
    std::int64_t frames = 0;
    for (auto _ : state) {
        OrvantoApp::SimulatorOptions options;
        options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
        std::unique_ptr<OrvantoApp::SnapshotRecorder> recorder;
        if (pictures) {
            recorder = std::make_unique<OrvantoApp::SnapshotRecorder>("", 0.25f, false);
            options.Snapshot = recorder->Hook();
            options.SnapshotEveryFrame = true;
        }
        OrvantoApp::Simulator simulator(options);
        if (recorder) recorder->UseEnvironment(simulator.Environment());
        frames += simulator.Run(scenario).Frames;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DefaultRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The default journey as `run --snapshots DIR` runs it: a full-size picture written at every
// screen change, the last ones waited for. Wall time per simulated second.
void DefaultRunWithSnapshots(benchmark::State& state) {
    const auto scenario = OrvantoApp::LoadScenario(
        (std::filesystem::path(Platform::Resources::RootFolder()) / "scenarios/default.scenario.json").string());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvanto-bench-snapshots";
    double simulated = 0;
    std::size_t pictures = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        OrvantoApp::SimulatorOptions options;
        options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
        OrvantoApp::SnapshotRecorder recorder(folder.string(), 1.0f, false);
        options.Snapshot = recorder.Hook();
        OrvantoApp::Simulator simulator(options);
        recorder.UseEnvironment(simulator.Environment());
        const auto result = simulator.Run(scenario);
        recorder.Finish();
        if (!result.Passed) state.SkipWithError(("the run failed: " + result.Failure).c_str());
        simulated += result.Time;
        pictures += recorder.Records().size();
    }
    std::filesystem::remove_all(folder);
    state.counters["pictures"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kAvgIterations);
    state.counters["per_simulated_second"] =
        benchmark::Counter(simulated, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DefaultRunWithSnapshots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
