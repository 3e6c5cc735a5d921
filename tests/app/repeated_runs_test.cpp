// Several simulations in one process: the host returns the process to its starting state, so a
// second run of the default journey is the same as the first.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"

#include "platform/app/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace OrvantoApp;

std::string RunDefaultJourney(Platform::RuntimePlatform platform) {
    const Scenario scenario =
        LoadScenario((std::filesystem::path(Platform::Resources::RootFolder()) / "scenarios/default.scenario.json").string());
    SimulatorOptions options;
    options.Platform = platform;
    options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
    Simulator simulator(options);
    const RunResult result = simulator.Run(scenario);
    EXPECT_TRUE(result.Passed) << result.Failure;
    // The device root is a fresh temporary folder per run; everything else must repeat.
    std::string text = result.SummaryText();
    for (std::size_t at; (at = text.find(simulator.DeviceRoot())) != std::string::npos;)
        text.replace(at, simulator.DeviceRoot().size(), "<root>");
    return text;
}

TEST(RepeatedRuns, TheDefaultJourneyTwiceInOneProcessGivesTheSameSummary) {
    for (auto platform : {Platform::RuntimePlatform::Android, Platform::RuntimePlatform::IPhonePlayer}) {
        SCOPED_TRACE(Platform::ToString(platform));
        const std::string first = RunDefaultJourney(platform);
        const std::string second = RunDefaultJourney(platform);
        EXPECT_NE(first.find("Presentation"), std::string::npos) << first;
        EXPECT_EQ(first, second);
    }
}

} // namespace
