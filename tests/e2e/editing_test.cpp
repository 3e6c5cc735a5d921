// Touch editing end to end on the simulator, once per tracker: the main scene with its menu and
// edit overlays, the build's example package, and a still camera (editing.environment.json),
// driven by editing.scenario.json.
#include "app/simulator/simulator.h"

#include "platform/app/resources.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace OrvantoApp;

const fs::path k_Here = fs::path(ORVANTO_SOURCE_DIR) / "tests" / "e2e";

struct Platform_ {
    const char* Name;
    Platform::RuntimePlatform Platform;
};

class EditingRun : public ::testing::TestWithParam<Platform_> {};

TEST_P(EditingRun, MovesCancelsScalesTurnsAndApplies) {
    SimulatorOptions options;
    options.Platform = GetParam().Platform;
    options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
    options.EnvironmentFile = (k_Here / "editing.environment.json").string();
    Simulator simulator(options);
    const RunResult result = simulator.Run(LoadScenario((k_Here / "editing.scenario.json").string()));
    std::string log;
    for (const auto& line : result.Log) log += "  " + line + "\n";
    EXPECT_TRUE(result.Passed) << result.Failure << "\n" << result.SummaryText() << log;
    EXPECT_EQ(result.States.back(), "Presentation");
}

// Each run quits the viewer, which leaves process-wide single-instance state behind: CTest runs
// each platform in a process of its own (see CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(Trackers, EditingRun,
                         ::testing::Values(Platform_{"Android", Platform::RuntimePlatform::Android},
                                           Platform_{"IOS", Platform::RuntimePlatform::IPhonePlayer}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
