// The summary's screens with the on-screen log shown: the log's text is cut at every screen
// change, saying how much was left out, instead of being copied whole each time.
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>

namespace {

using TestSupport::RunViewer;
using TestSupport::ShellQuote;
using TestSupport::TempFolder;

TEST(SummaryScreens, ALongOnScreenTextIsCutSayingHowMuchWasLeftOut) {
    TempFolder folder;
    // Ten clicks on the diagnostics switch show the on-screen log; the hand-over then logs a lot.
    nlohmann::json steps = nlohmann::json::array({{{"do", "wait"}, {"seconds", 0.1}}}); // the scene's first frames
    for (int i = 0; i < 10; ++i) steps.push_back({{"do", "click"}, {"object", "Canvas/Diagnostics/TapWindow"}});
    steps.push_back({{"do", "handover"}, {"package", "orvantoexample"}, {"name", "orvantoexample"}, {"version", 3}});
    steps.push_back({{"do", "wait"}, {"state", "ObjectPlacing"}, {"timeout", 10}});
    const std::string scenario = folder.Write("log.scenario.json", steps.dump()).string();
    const auto run = RunViewer("run --json --scenario " + ShellQuote(scenario), TestSupport::Streams::Apart);
    ASSERT_EQ(run.Status, 0) << run.Error;
    const auto out = nlohmann::json::parse(run.Output);
    const std::regex cut(R"(\.\.\. \(([0-9]+) more characters\)$)");
    int cutTexts = 0;
    for (const auto& screen : out["screens"])
        for (const auto& text : screen["texts"]) {
            const std::string t = text.get<std::string>();
            std::smatch m;
            if (!std::regex_search(t, m, cut)) {
                EXPECT_LE(t.size(), 160u) << t;
                continue;
            }
            ++cutTexts;
            EXPECT_LE(m.position(0), 160) << t;
            EXPECT_GT(std::stoi(m[1]), 100) << t;
        }
    // The log is on screen from the hand-over's first screen on.
    EXPECT_GE(cutTexts, 3) << out["screens"].dump();
}

} // namespace
