// Pictures are encoded and written on the recorder's workers while the run goes on: a picture
// that cannot be written still ends the run with its error, and the pictures before it are kept;
// moments that show the same screen share one drawing, and no others do.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "app/simulator/snapshots.h"
#include "platform/app/resources.h"
#include "platform/graphics/frame_renderer.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/scene_capture.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace OrvantoApp;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST(SnapshotRecorder, APictureThatCannotBeWrittenEndsTheRunAndThoseBeforeItAreKept) {
    TestSupport::TempFolder folder;
    const std::string shots = folder.File("shots");
    SnapshotRecorder recorder(shots, 0.125f, true);
    SimulatorOptions options;
    options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
    options.SnapshotEveryFrame = true;
    int taken = 0;
    options.Snapshot = [&](const SnapshotMoment& moment) {
        if (taken++ == 3) {
            // The first three are on disk; then the folder becomes a file.
            recorder.Finish();
            EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 3);
            fs::remove_all(shots);
            std::ofstream(shots) << "not a folder";
        }
        recorder.Take(moment);
    };
    Simulator simulator(options);
    recorder.UseEnvironment(simulator.Environment());
    ScenarioStep wait;
    wait.KindName = "wait";
    wait.Action = Steps::Wait{2.0};
    Scenario scenario;
    scenario.Source = "(test)";
    scenario.Steps.push_back(wait);
    std::string error;
    try {
        simulator.Run(scenario);
        recorder.Finish();
    } catch (const SnapshotError& e) {
        error = e.what();
    }
    EXPECT_THAT(error, HasSubstr("cannot be written"));
    EXPECT_THAT(error, HasSubstr(shots));
    // Reported once; what was written before it is kept, in order.
    const auto& records = recorder.Records();
    ASSERT_GE(records.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].Frame, static_cast<int>(i) + records[0].Frame);
        ASSERT_GE(records[i].Png.size(), 8u);
        EXPECT_EQ(records[i].Png[1], 'P');
    }
}

// The default journey as `run --snapshots` takes it: a screen change at a step's last frame and
// the picture after that step are one drawing written twice; a step that acts at the same frame
// (a click opening the menu) gets a drawing of its own.
TEST(SnapshotRecorder, MomentsWithNothingBetweenThemShareOneDrawing) {
    TestSupport::TempFolder folder;
    const std::string shots = folder.File("shots");
    SnapshotRecorder recorder(shots, 0.125f, true);
    SimulatorOptions options;
    options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
    options.SnapshotAfterSteps = true;
    std::vector<std::uint64_t> changes;
    // Each moment drawn on its own as well, by a renderer of its own: what the recorder wrote
    // must be what the screen showed then.
    Platform::Graphics::GlContext context;
    Platform::Graphics::FrameRenderer renderer(context);
    std::unique_ptr<Platform::Graphics::SceneCapture> capture;
    std::vector<Platform::Graphics::Image> shown;
    options.Snapshot = [&](const SnapshotMoment& moment) {
        changes.push_back(moment.Changes);
        shown.push_back(renderer.Render(capture->Capture(*moment.Scene, 0.125f)));
        recorder.Take(moment);
    };
    Simulator simulator(options);
    capture = std::make_unique<Platform::Graphics::SceneCapture>(simulator.Environment());
    recorder.UseEnvironment(simulator.Environment());
    const RunResult result =
        simulator.Run(LoadScenario((fs::path(Platform::Resources::RootFolder()) / "scenarios/default.scenario.json").string()));
    ASSERT_TRUE(result.Passed) << result.Failure;
    const auto& records = recorder.Records();
    ASSERT_EQ(records.size(), changes.size());
    std::size_t distinct = 0, shared = 0, sameFrameOwnDrawing = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].File);
        ASSERT_GE(records[i].Png.size(), 8u);
        EXPECT_TRUE(fs::exists(fs::path(shots) / records[i].File));
        EXPECT_EQ(Platform::Graphics::DecodePng(records[i].Png, records[i].File).Pixels, shown[i].Pixels);
        if (i == 0 || changes[i] != changes[i - 1]) {
            ++distinct;
            if (i > 0 && records[i].Frame == records[i - 1].Frame && records[i].Png != records[i - 1].Png) ++sameFrameOwnDrawing;
            continue;
        }
        ++shared;
        EXPECT_EQ(records[i].Frame, records[i - 1].Frame);
        EXPECT_EQ(records[i].Png, records[i - 1].Png);
    }
    EXPECT_EQ(recorder.DrawnPictures(), distinct);
    EXPECT_GE(shared, 2u) << "the journey has screen changes that end a wait step, and the end after the last step";
    EXPECT_GE(sameFrameOwnDrawing, 1u) << "clicks act without a frame between them";
}

} // namespace
