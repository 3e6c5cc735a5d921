// Pictures are encoded and written on the recorder's workers while the run goes on: a picture
// that cannot be written still ends the run with its error, and the pictures before it are kept.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "app/simulator/snapshots.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
