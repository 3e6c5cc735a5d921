// The run report as a browser shows it: the page the program writes, opened in headless Chromium,
// loads without a console message (its content policy would report anything it tried to fetch),
// and its DOM has the summary table and a step table with every step in order, a picture after
// each acting step, and the failed step marked with its picture.
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using TestSupport::RunCommand;
using TestSupport::RunViewer;
using TestSupport::ShellQuote;
using TestSupport::Streams;
using TestSupport::TempFolder;

// The page as headless Chromium renders it: its DOM, and what the browser logged.
TestSupport::CommandOutcome DumpDom(const TempFolder& folder, const std::string& page) {
    std::string command = "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                          "--disable-component-update --disable-sync --enable-logging=stderr --v=0 --user-data-dir=" +
                          ShellQuote(folder.File("browser"));
    // Chromium's sandbox refuses to run as root.
    if (::geteuid() == 0) command += " --no-sandbox";
    return RunCommand("timeout 120 " + command + " --dump-dom " + ShellQuote("file://" + page), Streams::Apart);
}

std::size_t Count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(RunReportPage, ChromiumShowsEveryStepWithItsPictureAndTheFailureMarked) {
    TempFolder folder;
    // Steps 0 to 3 act, step 4 passes, step 5 fails.
    const std::string scenario = folder
                                     .Write("place.scenario.json", R"({"steps": [
        {"time": 0, "do": "handover", "package": "orvantoexample", "name": "orvantoexample", "version": 3},
        {"do": "wait", "state": "ObjectPlacing", "timeout": 10},
        {"do": "wait", "seconds": 0.5},
        {"do": "tap", "world": [0, 0, 0.5]},
        {"do": "expectState", "state": "Presentation"},
        {"do": "expectText", "object": "Canvas/MainScreen/TxtInfo", "text": "<b>not this</b>"}]})")
                                     .string();
    const std::string page = folder.File("report.html");
    const auto run = RunViewer("run --scenario " + ShellQuote(scenario) + " --snapshot-scale 0.2 --report " + ShellQuote(page));
    ASSERT_EQ(run.Status, 1) << run.Output;

    const auto browser = DumpDom(folder, page);
    ASSERT_EQ(browser.Status, 0) << browser.Error;
    EXPECT_THAT(browser.Error, Not(HasSubstr(":CONSOLE"))) << "the page logged a console message";
    const std::string& dom = browser.Output;
    ASSERT_THAT(dom, HasSubstr("<table class=\"summary\" id=\"summary\">"));
    EXPECT_THAT(dom, testing::ContainsRegex("<th>result</th><td><span class=\"failed\">FAILED: step 5 \\(expectText\\)"));

    // The step table, as the browser built it: a header row and one row per step, in order.
    const auto begin = dom.find("<table id=\"steps\">");
    ASSERT_NE(begin, std::string::npos) << dom.substr(0, 2000);
    const std::string steps = dom.substr(begin, dom.find("</table>", begin) - begin);
    EXPECT_EQ(Count(steps, "<tr class=\"step"), 6u);
    EXPECT_THAT(steps, testing::ContainsRegex("<td class=\"frame\">3</td><td class=\"frame\">[0-9]+</td><td>tap</td>"));
    // A picture after each of the four acting steps and one marking the failure; none for the
    // expectation that passed.
    EXPECT_EQ(Count(steps, "<img alt=\"[^\"]*\" src=\"data:image/png;base64,iVBOR"), 5u);
    EXPECT_EQ(Count(steps, "<span class=\"passed\">passed</span>"), 1u);
    EXPECT_EQ(Count(steps, "<span class=\"done\">done</span>"), 4u);
    // The failed step: its row marked, the difference given, its picture marked; the expected
    // text shown as text, not markup.
    EXPECT_THAT(steps,
                testing::ContainsRegex("<tr class=\"step failed-step\"><td class=\"frame\">5</td>.*FAILED: step 5 "
                                       "\\(expectText\\): .*&lt;b&gt;not this&lt;/b&gt;.*<figure class=\"failed-picture\">"));
    EXPECT_THAT(dom, Not(HasSubstr("<b>not this</b>")));
}

} // namespace
