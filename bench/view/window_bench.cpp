// The window's frames a second with a phone's screen (1080 x 2340) scaled to the window, on the
// software rasteriser, with the example presentation placed: per shown picture, the time spent
// simulating, capturing the scene, rendering, presenting and waiting for the next frame, and the
// first picture (shown before real time starts) on its own. Needs a display (run it under
// xvfb-run); without one it says so and measures nothing.
#include "app/view/view_session.h"
#include "platform/window/window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using OrvantoApp::ScriptEvent;

// state.range(0): the window's height; range(1): 0 at real time with a 60 Hz simulation step
// (a picture per step: 60 a second when pacing holds; `view` itself steps at 30 Hz, as `run`
// does, and so shows 30), 1 unpaced (as fast as it goes: the headroom). The script hands the example
// over, taps the floor once it is found and closes the window after ten seconds of it presented.
void WindowFrames(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    OrvantoApp::ViewOptions options;
    options.Simulator.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
    options.Simulator.ScreenWidth = 1080;
    options.Simulator.ScreenHeight = 2340;
    options.WindowSize = {460, static_cast<int>(state.range(0))};
    options.Unpaced = state.range(1) != 0;
    if (!options.Unpaced) options.Simulator.FrameSeconds = 1.0f / 60.0f;
    ScriptEvent handOver{0.2, "key"};
    handOver.Key = "H";
    ScriptEvent tap{3.0, "click"};
    tap.PointForm = "world";
    tap.Point = {0.0f, 0.0f, 0.5f};
    options.Script = {handOver, tap, ScriptEvent{13.0, "close"}};
    OrvantoApp::ViewTimings t;
    for (auto _ : state) {
        try {
            t = OrvantoApp::RunView(options).Timings;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    const double shown = t.Shown > 0 ? t.Shown : 1;
    state.counters["fps"] = t.FramesPerSecond();
    // Seconds per shown picture, for the goal table.
    state.counters["per_picture"] = benchmark::Counter(t.Seconds / shown);
    state.counters["simulate_ms"] = 1e3 * t.SimulateSeconds / shown;
    state.counters["capture_ms"] = 1e3 * t.CaptureSeconds / shown;
    state.counters["render_ms"] = 1e3 * t.RenderSeconds / shown;
    state.counters["present_ms"] = 1e3 * t.PresentSeconds / shown;
    state.counters["idle_ms"] = 1e3 * t.IdleSeconds / shown;
    state.counters["frame_ms"] = 1e3 * t.Seconds / shown;
    // Shown before the loop's clock starts, so in none of the above.
    state.counters["first_picture_ms"] = 1e3 * t.FirstPictureSeconds;
    // The rest of a picture's time: the window's events and the loop itself.
    state.counters["other_ms"] =
        1e3 * (t.Seconds - t.SimulateSeconds - t.CaptureSeconds - t.RenderSeconds - t.PresentSeconds - t.IdleSeconds) / shown;
}
// The default window, paced and unpaced. (A third window in one xvfb-run can meet the server
// resetting after the second closed, so each run measures these two.)
BENCHMARK(WindowFrames)->Args({1000, 0})->Args({1000, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
