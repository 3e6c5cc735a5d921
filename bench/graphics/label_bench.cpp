// One frame of a phone's screen (1080 x 1920) that shows the on-screen log, with a new entry each
// frame (so nothing is reused from the frame before), for logs of 1,000 and 100,000 entries:
// what a label costs follows its rectangle, not the length of its text.
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Platform::Graphics;

void LogLabelFrame(benchmark::State& state) {
    GlContext context;
    FrameRenderer renderer(context);
    FrameScene frame;
    frame.Width = 1080;
    frame.Height = 1920;
    FrameScene::UiItem label;
    label.IsText = true;
    label.Label = {{20, 200}, {1060, 1720}, "", 24.0f, {1, 1, 1, 1}};
    label.Label.VerticalAlign = Platform::VerticalAlignment::Bottom;
    std::string log;
    const auto entry = [&](std::int64_t i) {
        log += " \n 1/5/2026 10:00:00 AM - Loading file (/tmp/orvanto/save.dat) " + std::to_string(i);
    };
    for (std::int64_t i = 0; i < state.range(0); ++i) entry(i);
    frame.Ui.push_back(label);
    std::int64_t next = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        entry(next++);
        frame.Ui[0].Label.Text = log;
        state.ResumeTiming();
        benchmark::DoNotOptimize(renderer.Render(frame));
    }
}
BENCHMARK(LogLabelFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
