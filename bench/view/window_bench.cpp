// The window's frames a second with a phone's screen (1080 x 2340) scaled to the window, on the
// software rasteriser, with the example presentation placed: per shown picture, the time spent
// simulating, capturing the scene, rendering and presenting. Needs a display (run it under
// xvfb-run); without one it says so and measures nothing.
#include "app/view/view_session.h"
#include "platform/window/window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using OrvantoApp::ScriptEvent;

// state.range(0): the window's height; range(1): 0 at real time (what a user sees, at most 60
// pictures a second), 1 unpaced (as fast as it goes: the headroom). The script hands the example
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
    state.counters["simulate_ms"] = 1e3 * t.SimulateSeconds / shown;
    state.counters["capture_ms"] = 1e3 * t.CaptureSeconds / shown;
    state.counters["render_ms"] = 1e3 * t.RenderSeconds / shown;
    state.counters["present_ms"] = 1e3 * t.PresentSeconds / shown;
    state.counters["frame_ms"] = 1e3 * t.Seconds / shown;
    // The rest of a picture's time: waiting for the next frame to be due, and the window's events.
    state.counters["other_ms"] =
        1e3 * (t.Seconds - t.SimulateSeconds - t.CaptureSeconds - t.RenderSeconds - t.PresentSeconds) / shown;
}
// The default window, paced and unpaced. (A third window in one xvfb-run can meet the server
// resetting after the second closed, so each run measures these two.)
BENCHMARK(WindowFrames)->Args({1000, 0})->Args({1000, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
