// One picture of a phone's screen (1080 x 2340) on the software rasteriser, and the default run
// with and without a picture after every frame (what a run costs per frame when it renders).
#include "app/simulator/simulator.h"
#include "app/simulator/snapshots.h"
#include "platform/app/resources.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/scene_capture.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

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

void PhoneScreenSnapshot(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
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
    for (auto _ : state) benchmark::DoNotOptimize(EncodePng(renderer.Render(frame)));
}
BENCHMARK(PhoneScreenSnapshot)->Unit(benchmark::kMillisecond);

void RenderOnly(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
    FrameScene frame = PhoneScreen();
    frame.Meshes.push_back({MakeUnitBox(), glm::translate(glm::mat4(1.0f), {0, 0, 4}), {0.8f, 0.4f, 0.2f, 1}, Shading::Lit});
    for (auto _ : state) benchmark::DoNotOptimize(renderer.Render(frame));
}
BENCHMARK(RenderOnly)->Unit(benchmark::kMillisecond);

// One 1080 x 2340 frame of the default journey: the screen as it is once the presentation stands
// in the room (the first "screen-Presentation" picture), captured at full size, drawn again and
// again.
void DefaultJourneyFrame(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
    FrameScene frame;
    {
        OrvantoApp::SimulatorOptions options;
        options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
        options.ScreenWidth = 1080;
        options.ScreenHeight = 2340;
        std::unique_ptr<SceneCapture> capture;
        OrvantoApp::Simulator* running = nullptr;
        options.Snapshot = [&](const OrvantoApp::SnapshotMoment& moment) {
            if (moment.Reason != "screen-Presentation" || frame.Width > 0) return;
            if (!capture) capture = std::make_unique<SceneCapture>(running->Environment());
            frame = capture->Capture(*moment.Scene, 1.0f);
        };
        OrvantoApp::Simulator simulator(options);
        running = &simulator;
        simulator.Run(OrvantoApp::LoadScenario(
            (std::filesystem::path(Platform::Resources::RootFolder()) / "scenarios/default.scenario.json").string()));
    }
    if (frame.Width != 1080 || frame.Height != 2340) {
        state.SkipWithError("the default journey showed no presentation screen");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(renderer.Render(frame));
    state.counters["meshes"] = static_cast<double>(frame.Meshes.size());
}
BENCHMARK(DefaultJourneyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace

BENCHMARK_MAIN();
