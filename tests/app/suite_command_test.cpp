// `orvanto-viewer test` through the program: a folder with one passing and one failing scenario
// gives exit 1, a JUnit file an XML parser reads with both cases and the one failure, an index
// page linking each run's report, and two shards that together run each case exactly once.
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using TestSupport::RunCommand;
using TestSupport::RunViewer;
using TestSupport::ShellQuote;
using TestSupport::TempFolder;

// Two scenarios for one platform each; "failing" expects a file the viewer never has, and
// "<odd> & 'name'" shows that what goes into the XML is escaped.
void WriteSuite(const TempFolder& folder) {
    fs::create_directories(folder.Path() / "suite" / "nested");
    folder.Write("suite/passing.scenario.json",
                 R"({"platforms": ["android"], "steps": [{"do": "wait", "seconds": 0.2},
                     {"do": "expectFile", "file": "save.dat", "exists": false}]})");
    folder.Write("suite/nested/failing.scenario.json",
                 R"({"platforms": ["ios"], "steps": [{"do": "wait", "seconds": 0.2},
                     {"do": "expectLog", "text": "<odd> & 'name'"}]})");
    folder.Write("suite/notes.json", "not a scenario, not searched");
}

// Counts of <testcase> and <failure>, and the cases' names, as Python's XML parser reads them.
std::string ParseJUnit(const std::string& file) {
    const std::string script = "import sys, xml.dom.minidom as m\n"
                               "d = m.parse(sys.argv[1])\n"
                               "cases = d.getElementsByTagName('testcase')\n"
                               "print(len(cases), len(d.getElementsByTagName('failure')),"
                               " ' '.join(sorted(c.getAttribute('classname') + '/' + c.getAttribute('name') for c in cases)))\n"
                               "for f in d.getElementsByTagName('failure'): print(f.getAttribute('message'))\n";
    const auto parsed = RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(file));
    EXPECT_EQ(parsed.Status, 0) << parsed.Output;
    return parsed.Output;
}

TEST(SuiteCommand, OnePassingOneFailingGivesExitOneJUnitAndReports) {
    TempFolder folder;
    WriteSuite(folder);
    const std::string junit = folder.File("out/junit.xml");
    const std::string reports = folder.File("reports");
    const auto run = RunViewer("test " + ShellQuote(folder.File("suite")) + " --jobs 2 --junit " + ShellQuote(junit) +
                               " --report " + ShellQuote(reports));
    EXPECT_EQ(run.Status, 1) << run.Output;
    // The table names each case with its result and the failing step.
    EXPECT_THAT(run.Output, HasSubstr("1 of 2 passed"));
    EXPECT_THAT(run.Output, testing::ContainsRegex("passed +android .*passing.scenario.json"));
    EXPECT_THAT(run.Output, testing::ContainsRegex("FAILED +ios .*failing.scenario.json +step 1 \\(expectLog\\)"));

    const std::string parsed = ParseJUnit(junit);
    EXPECT_THAT(parsed, testing::StartsWith("2 1 "));
    EXPECT_THAT(parsed, HasSubstr("nested.failing/failing on ios"));
    EXPECT_THAT(parsed, HasSubstr("passing/passing on android"));
    EXPECT_THAT(parsed, HasSubstr("step 1 (expectLog): nothing logged contains \"<odd> & 'name'\""));

    // The index links both runs' reports, and each report is there.
    std::string index = TestSupport::RunCommand("cat " + ShellQuote(reports + "/index.html")).Output;
    for (const char* report : {"000-failing-ios.html", "001-passing-android.html"}) {
        EXPECT_THAT(index, HasSubstr(std::string("href=\"") + report + "\"")) << report;
        EXPECT_TRUE(fs::is_regular_file(fs::path(reports) / report)) << report;
    }
}

TEST(SuiteCommand, ShardsTogetherRunEachCaseOnce) {
    TempFolder folder;
    WriteSuite(folder);
    std::multiset<std::string> seen;
    for (const char* shard : {"1/2", "2/2"}) {
        const std::string junit = folder.File(std::string("junit-") + shard[0] + ".xml");
        const auto run =
            RunViewer("test " + ShellQuote(folder.File("suite")) + " --shard " + shard + " --json --junit " + ShellQuote(junit));
        const auto out = nlohmann::json::parse(run.Output.substr(run.Output.find('{')), nullptr, false);
        ASSERT_TRUE(out.is_object()) << run.Output;
        ASSERT_EQ(out["cases"].size(), 1u) << shard;
        for (const auto& c : out["cases"]) seen.insert(c["scenario"].get<std::string>() + " " + c["platform"].get<std::string>());
        // The shard with the failing case fails, the other passes.
        EXPECT_EQ(run.Status, out["failed"].get<int>() ? 1 : 0) << run.Output;
        EXPECT_THAT(ParseJUnit(junit), testing::StartsWith("1 "));
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 2u);
}

TEST(SuiteCommand, BadInputIsAUsageErrorAndABadScenarioIsAnErrorCase) {
    TempFolder folder;
    struct Case {
        std::string Arguments;
        int Exit;
        std::string Message;
    };
    fs::create_directories(folder.Path() / "empty");
    folder.Write("empty/readme.txt", "");
    const Case cases[] = {
        {"test " + folder.File("nowhere"), 2, "nowhere: no such file or folder"},
        {"test " + folder.File("empty"), 2, "no *.scenario.json files under"},
        {"test " + folder.File("empty") + " --shard 3/2", 2, "--shard 3/2: K must be from 1 to N"},
        {"test " + folder.File("empty") + " --shard 1/x", 2, "--shard 1/x: expected K/N"},
    };
    for (const Case& c : cases) {
        const auto run = RunViewer(c.Arguments);
        EXPECT_EQ(run.Status, c.Exit) << c.Arguments << "\n" << run.Output;
        EXPECT_THAT(run.Output, HasSubstr(c.Message)) << c.Arguments;
    }
    // A malformed scenario fails its case with the reader's message; the others still run.
    fs::create_directories(folder.Path() / "mixed");
    folder.Write("mixed/good.scenario.json", R"({"platforms": ["editor"], "steps": [{"do": "wait", "seconds": 0.1}]})");
    folder.Write("mixed/bad.scenario.json", R"({"steps": [{"do": "jump"}]})");
    const auto run = RunViewer("test " + ShellQuote(folder.File("mixed")) + " --junit " + ShellQuote(folder.File("j.xml")));
    EXPECT_EQ(run.Status, 1);
    EXPECT_THAT(run.Output, HasSubstr("unknown step \"jump\""));
    EXPECT_THAT(run.Output, HasSubstr("1 of 2 passed"));
    const auto parsed = RunCommand("python3 -c " +
                                   ShellQuote("import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); "
                                              "print(len(d.getElementsByTagName('error')))") +
                                   " " + ShellQuote(folder.File("j.xml")));
    EXPECT_EQ(parsed.Output, "1\n");
}

} // namespace
