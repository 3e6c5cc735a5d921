// One picture of a phone's screen (1080 x 2340) on the software rasteriser, drawn and read back,
// and also encoded as PNG (as a snapshot's worker encodes it); dense models as they stand and posed
// (skinned, morphing); the default run with and without a picture after every frame (what a run
// costs per frame when it renders); and the default run with full-size snapshots, at screen
// changes alone and as `run --snapshots DIR` takes them.
#include "app/simulator/simulator.h"
#include "app/simulator/snapshots.h"
#include "platform/app/resources.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/scene_capture.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using namespace Platform::Graphics;

// A phone's whole screen behind the camera's picture.
FrameScene PhoneScreen() {
    // About 2.5 million pixels a picture, the size both single-picture benchmarks share.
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

// One box and no text or encoding.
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

// A texture of `size` x `size` texels from a function of the texel.
std::shared_ptr<Platform::Texture> Generated(int size, const std::function<glm::u8vec4(int, int)>& texel) {
    auto texture = std::make_shared<Platform::Texture>();
    texture->Width = texture->Height = size;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const glm::u8vec4 c = texel(x, y);
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    texture->Pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
    return texture;
}

// A sphere of 320 segments and 158 rings: 101,120 triangles, with texture coordinates.
std::shared_ptr<Platform::Mesh> DenseSphere() {
    auto mesh = std::make_shared<Platform::Mesh>();
    const int segments = 320, rings = 158;
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            const float theta = glm::pi<float>() * i / rings, phi = 2.0f * glm::pi<float>() * j / segments;
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            positions.push_back(n * 0.4f);
            normals.push_back(n);
            uvs.push_back({static_cast<float>(j) / segments * 4.0f, static_cast<float>(i) / rings * 2.0f});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const auto a = static_cast<std::uint32_t>(i * (segments + 1) + j), b = a + segments + 1;
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    mesh->Positions = positions;
    mesh->Normals = normals;
    mesh->TexCoords = uvs;
    mesh->Indices = indices;
    mesh->BoundsMin = glm::vec3(-0.4f);
    mesh->BoundsMax = glm::vec3(0.4f);
    return mesh;
}

// One 1080 x 2340 frame of a 100,000-triangle model with every material feature (base colour,
// metallic-roughness, normal (tangents made once), occlusion and emissive textures), a
// see-through pane in front, standing on the floor with its contact shadow.
void FullFeaturedModelFrame(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
    FrameScene frame = PhoneScreen();
    frame.CameraPosition = {0, 1.2f, -1.5f};
    frame.CameraRotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    frame.Meshes.push_back(
        {MakeUnitQuad(), glm::scale(glm::mat4(1.0f), glm::vec3(6, 1, 6)), {0.6f, 0.5f, 0.4f, 1}, Shading::Room});
    const auto mesh = DenseSphere();
    auto material = std::make_shared<Platform::Material>();
    const auto checker = [](int x, int y) { return ((x / 32 + y / 32) % 2) != 0; };
    material->BaseColorTexture = Generated(
        256, [&](int x, int y) { return checker(x, y) ? glm::u8vec4(200, 120, 60, 255) : glm::u8vec4(90, 90, 200, 255); });
    material->MetallicRoughnessTexture =
        Generated(256, [&](int x, int y) { return glm::u8vec4(0, checker(x, y) ? 60 : 200, checker(x, y) ? 255 : 0, 255); });
    material->NormalTexture = Generated(256, [](int x, int) { return glm::u8vec4(x % 16 < 8 ? 100 : 156, 128, 230, 255); });
    material->OcclusionTexture = Generated(256, [](int x, int y) { return glm::u8vec4((x ^ y) & 255, 0, 0, 255); });
    material->EmissiveTexture = Generated(
        256, [](int x, int y) { return x % 64 < 4 || y % 64 < 4 ? glm::u8vec4(255, 200, 80, 255) : glm::u8vec4(0, 0, 0, 255); });
    material->Emissive = glm::vec3(0.8f);
    frame.Meshes.push_back({mesh, glm::translate(glm::mat4(1.0f), {0, 0.4f, 1.0f}), material->Color, Shading::Lit,
                            material->BaseColorTexture, material});
    auto pane = std::make_shared<Platform::Material>();
    pane->Color = {0.8f, 0.9f, 1.0f, 0.3f};
    pane->Alpha = Platform::AlphaMode::Blend;
    pane->DoubleSided = true;
    frame.Meshes.push_back({MakeUnitBox(),
                            glm::scale(glm::translate(glm::mat4(1.0f), {0.3f, 0.5f, 0.4f}), glm::vec3(0.5f, 1.0f, 0.02f)),
                            pane->Color, Shading::Lit, nullptr, pane});
    frame.Shadows.push_back({0.0f, {{{-0.4f, 0.6f}, {0.4f, 1.4f}, 0.0f}}});
    for (auto _ : state) benchmark::DoNotOptimize(renderer.Render(frame));
    state.counters["triangles"] = static_cast<double>(mesh->Indices.size() / 3);
}
BENCHMARK(FullFeaturedModelFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight 100,000-triangle models in a quarter of the phone's screen (270 x 585, the size of the
// pictures a run takes after every frame), where their vertices weigh more than their pixels:
// state.range(0) 0 as they stand, 1 skinned over 64 joints (each vertex on four), 2 skinned and
// blending eight morph targets as well.
void PosedModelsFrame(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
    FrameScene frame = PhoneScreen();
    frame.Width = 270;
    frame.Height = 585;
    auto mesh = DenseSphere();
    const std::size_t n = mesh->Positions.size();
    if (state.range(0) >= 1) {
        std::vector<glm::u16vec4> joints(n);
        std::vector<glm::vec4> weights(n, glm::vec4(0.4f, 0.3f, 0.2f, 0.1f));
        for (std::size_t v = 0; v < n; ++v) {
            const auto j = static_cast<std::uint16_t>(v % 61);
            joints[v] = {j, j + 1, j + 2, j + 3};
        }
        mesh->Joints = joints;
        mesh->Weights = weights;
    }
    if (state.range(0) >= 2)
        for (int t = 0; t < 8; ++t) {
            Platform::Mesh::MorphTarget target;
            std::vector<glm::vec3> deltas(n, glm::vec3(0.0f, 0.005f * static_cast<float>(t + 1), 0.0f));
            target.Positions = deltas;
            target.Normals = std::vector<glm::vec3>(n, glm::vec3(0.01f, 0.0f, 0.0f));
            mesh->Targets.push_back(std::move(target));
        }
    for (int i = 0; i < 8; ++i) {
        MeshDraw draw{mesh,
                      glm::translate(glm::mat4(1.0f), {(i % 2) - 0.5f, (i / 2) * 0.9f - 1.35f, 4.0f}),
                      {0.8f, 0.5f, 0.3f, 1},
                      Shading::Lit};
        if (state.range(0) >= 1)
            for (int j = 0; j < 64; ++j)
                draw.JointMatrices.push_back(glm::rotate(glm::mat4(1.0f), 0.002f * static_cast<float>(j), glm::vec3(0, 1, 0)));
        if (state.range(0) >= 2) draw.MorphWeights.assign(8, 0.5f);
        frame.Meshes.push_back(std::move(draw));
    }
    for (auto _ : state) benchmark::DoNotOptimize(renderer.Render(frame));
    state.counters["triangles"] = static_cast<double>(frame.Meshes.size() * mesh->Indices.size() / 3);
}
BENCHMARK(PosedModelsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The default journey (state.range(0): 1 with a picture after every frame at a quarter of the
// screen, 0 without pictures). Reported per frame.
void DefaultRun(benchmark::State& state) {
    const bool pictures = state.range(0) != 0;
    const auto scenario = OrvantoApp::LoadScenario(
        (std::filesystem::path(Platform::Resources::RootFolder()) / "scenarios/default.scenario.json").string());
    std::int64_t frames = 0;
    // Recorder and simulator are made anew inside the timed loop, so the figures include their
    // set-up; only loading the scenario stays outside.
    for (auto _ : state) {
        OrvantoApp::SimulatorOptions options;
        options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
        std::unique_ptr<OrvantoApp::SnapshotRecorder> recorder;
        if (pictures) {
            // The recorder comes before the simulator because the options need its hook, and being
            // declared first it is also destroyed last. Its environment can be set only once the
            // simulator exists, and is set before Run starts taking pictures.
            recorder = std::make_unique<OrvantoApp::SnapshotRecorder>("", 0.25f, false);
            options.Snapshot = recorder->Hook();
            options.SnapshotEveryFrame = true;
        }
        OrvantoApp::Simulator simulator(options);
        if (recorder) recorder->UseEnvironment(simulator.Environment());
        frames += simulator.Run(scenario).Frames;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    // An inverted rate is seconds per frame: 300 frames in 1.5 s give 0.005.
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// One iteration is one whole journey, so the frames counter is the length of a single run.
BENCHMARK(DefaultRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The default journey with a full-size picture written at every screen change and at the end
// (13), and with `afterSteps` also after every acting step (37 in all, as `run --snapshots DIR`
// takes them); the last ones waited for. Wall time per simulated second.
void RunWithSnapshots(benchmark::State& state, bool afterSteps) {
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
        options.SnapshotAfterSteps = afterSteps;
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
void DefaultRunWithSnapshots(benchmark::State& state) { RunWithSnapshots(state, false); }
BENCHMARK(DefaultRunWithSnapshots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void DefaultRunWithStepSnapshots(benchmark::State& state) { RunWithSnapshots(state, true); }
BENCHMARK(DefaultRunWithStepSnapshots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
