// `orvanto-viewer run` and `orvanto-viewer handover` as a user runs them: the packaged default
// scenario on both phones, a failing expectation, input the command cannot use, and a hand-over
// by the command that a later run picks up.
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

using Outcome = TestSupport::ViewerOutcome;
using TestSupport::RunViewer;
using TestSupport::Streams;
using TestSupport::TempFolder;

// The tests here start the viewer with a command line through RunViewer, keep its two output
// streams apart, and judge it by exit status, Output and Error alone. They expect status 0 for a
// run that passes, 1 for a step that fails and 2 for input that cannot be used. JSON output goes
// through Json, which records a failure and returns null when the text does not parse. Reading a
// key of a const null value then throws, so such a test still ends as failed. Tests that need
// state to outlast one command name a device root inside their own TempFolder.
nlohmann::json Json(const Outcome& outcome) {
    try {
        return nlohmann::json::parse(outcome.Output);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << outcome.Output << outcome.Error;
        return {};
    }
}

// The parameter is the phone's name as the command line takes it. It is passed on as the
// --platform value and later picks which journal entry the run must have left.
class DefaultRun : public ::testing::TestWithParam<const char*> {};

TEST_P(DefaultRun, PlacesAndUsesTheExamplePresentation) {
    const Outcome run = RunViewer(std::string("run --output json --platform ") + GetParam(), Streams::Apart);
    ASSERT_EQ(run.Status, 0) << run.Error << run.Output;
    const auto summary = Json(run);
    EXPECT_EQ(summary["passed"], true);
    // A superset check ignores order and lets further states through, such as Initializing, which
    // the text summary also lists. The check of the last element is what pins where the run ends.
    EXPECT_THAT(summary["states"].get<std::vector<std::string>>(),
                IsSupersetOf({"LoadingContent", "SurfaceSearching", "ObjectPlacing", "Presentation"}));
    EXPECT_EQ(summary["states"].back(), "Presentation");
    std::vector<std::string> screens;
    for (const auto& s : summary["screens"]) screens.push_back(s["name"]);
    // Screens and states are separate sets of names matched letter by letter: the screen is
    // SurfraceSearching while the state is SurfaceSearching, so an entry cannot be copied from one
    // list to the other.
    EXPECT_THAT(screens, IsSupersetOf({"OpenedFromOrvantoApp", "SurfraceSearching", "ObjectPlacing", "Presentation"}));
    std::vector<std::string> files;
    for (const auto& f : summary["files"]) files.push_back(f["name"]);
    // Comparing whole vectors fixes the order as well as the content: a leftover or extra file
    // fails, and so does listing the same two files the other way round.
    EXPECT_EQ(files, (std::vector<std::string>{"meeting.info", "orvantoexample"})) << "save.dat is consumed";
    // The fixed default clock (2026-01-05 10:00 at UTC+1) moves with simulated time: the second
    // hand-over starts the meeting the file holds at the end, and the quit records its end.
    const auto& record = summary["meetingRecord"];
    // The last digit of the seconds is left open because the clock has moved on by the time the
    // meeting starts: 10:00:00 to 10:00:09 all match, 10:00:10 does not.
    EXPECT_THAT(record["StartTime"]["local"].get<std::string>(), StartsWith("2026-01-05T10:00:0"));
    // The comparison is strict, so a record whose end equals its start, as if no simulated time
    // had passed, fails too.
    EXPECT_GT(record["EndTime"]["ticks"].get<std::int64_t>(), record["StartTime"]["ticks"].get<std::int64_t>());
    // This has to stop the test: indexing a const null value throws, and a record without a
    // location would then end in an exception about JSON types instead of a clear message.
    ASSERT_TRUE(record["LocationInfo"].is_object());
    // The JSON number is read as a double and narrowed to float, so it is compared with a float
    // literal and within float rounding, not for exact equality with a double.
    EXPECT_FLOAT_EQ(record["LocationInfo"]["Latitude"].get<float>(), 50.0755f);
    EXPECT_FLOAT_EQ(record["LocationInfo"]["Longitude"].get<float>(), 14.4378f);
    EXPECT_EQ(summary["quitRequested"], true);
    const auto journal = summary["deviceJournal"].get<std::vector<std::string>>();
    // The two phones start the companion app in different ways. Android opens it by its package
    // name, which can be matched whole; iOS opens a URL that carries a path, so only its fixed
    // beginning is compared.
    if (std::string(GetParam()) == "android") {
        EXPECT_THAT(journal, Contains("app opened: com.orvanto.presenter"));
    } else {
        EXPECT_THAT(journal, Contains(StartsWith("URL opened: orvantopresenter:?path=/")));
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, DefaultRun, ::testing::Values("android", "ios"));

TEST(RunCommand, WithoutOptionsPrintsTheLogAndTheSummary) {
    const Outcome run = RunViewer("run", Streams::Apart);
    ASSERT_EQ(run.Status, 0) << run.Error << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("I: Loading asset bundle from path: "));
    // Unlike the superset check on the JSON, this substring pins the sequence: a state inserted
    // anywhere between Initializing and Presentation breaks the match.
    EXPECT_THAT(run.Output,
                HasSubstr("states: Initializing -> LoadingContent -> SurfaceSearching -> ObjectPlacing -> Presentation"));
    EXPECT_THAT(run.Output, HasSubstr("ChangeInfoText 'orvantoexample - ver. 3'"));
    EXPECT_THAT(run.Output, HasSubstr("meeting record: StartTime 2026-01-05T10:00:"));
    EXPECT_THAT(run.Output, HasSubstr("result: passed"));
    // The log belongs to the normal output, as the "I: " line above shows, so a passing run leaves
    // the error stream empty.
    EXPECT_EQ(run.Error, "");
}

// The run's summary and the records tool describe the meeting record the run left in the same
// words, in text and in JSON.
TEST(RunCommand, SummaryAndRecordsShowAgreeOnTheMeetingRecord) {
    TempFolder folder;
    const std::string device = folder.File("device");
    // The device root is named so that the folder is still there after this process ends; the
    // records commands below read meeting.info from it.
    const auto summary = Json(RunViewer("run --output json --device-root " + device, Streams::Apart));
    ASSERT_TRUE(summary["meetingRecord"].is_object()) << summary.dump();
    const std::string file = summary["workingFolder"].get<std::string>() + "/meeting.info";
    // Json returns a temporary, so the "record" element must be copied out of it with plain auto;
    // a reference would dangle after this statement. The copy is also what allows the erase below.
    auto shown = Json(RunViewer("records show --json " + file, Streams::Apart))["record"];
    ASSERT_EQ(shown["class"], "Orvanto.XR.MeetingInfo");
    // Only the records tool writes the class name, so it is checked and then taken out; what
    // remains must equal the run's record key for key.
    shown.erase("class");
    EXPECT_EQ(summary["meetingRecord"], shown);
    // The shortest number that reads back as the stored float, not the float widened to double.
    EXPECT_EQ(summary["meetingRecord"]["LocationInfo"]["Longitude"].dump(), "14.4378");

    const Outcome text = RunViewer("records show " + file, Streams::Apart);
    const auto& record = summary["meetingRecord"];
    // The expected line is built from the run's own JSON, so the two commands are checked against
    // each other and not against a fixed time. The 60 minutes are the UTC+1 of the default clock.
    EXPECT_THAT(text.Output, HasSubstr("  StartTime: " + record["StartTime"]["local"].get<std::string>() + " (UTC ticks " +
                                       std::to_string(record["StartTime"]["ticks"].get<std::int64_t>()) + ", offset 60 min)\n"));
    EXPECT_THAT(text.Output,
                HasSubstr("  LocationInfo: Longitude 14.4378, Latitude 50.0755, HorizontalAccuracy 8, VerticalAccuracy 12\n"));
}

// The screens of the default run with the texts a user saw, in English and in Czech; nothing
// raised goes unreceived and nothing fails.
TEST(RunCommand, DefaultRunShowsEachScreenWithTheDeviceLanguagesTexts) {
    struct Case {
        const char* Language;
        // Each list is compared whole and in order, so a text that is added, dropped or moved on a
        // screen fails the case. Screens that are not named here are not checked.
        std::map<std::string, std::vector<std::string>> Texts; // first showing of each screen
    };
    const Case cases[] = {
        {"English",
         {{"LoadingScreen", {"Loading…", "Preparing the presentation"}},
          {"SurfraceSearching", {"Move your device slowly to scan the floor"}},
          {"ObjectPlacing", {"Tap the floor to place the presentation"}},
          {"Presentation", {"orvantoexample - ver. 3", "Menu"}}}},
        {"Czech",
         {{"LoadingScreen", {"Načítání…", "Připravujeme prezentaci"}},
          {"SurfraceSearching", {"Pomalu pohybujte zařízením a naskenujte podlahu"}},
          {"ObjectPlacing", {"Klepnutím na podlahu umístíte prezentaci"}},
          {"Presentation", {"orvantoexample - ver. 3", "Nabídka"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Language);
        const Outcome run = RunViewer(std::string("run --output json --language ") + c.Language, Streams::Apart);
        ASSERT_EQ(run.Status, 0) << run.Error << run.Output;
        const auto summary = Json(run);
        std::map<std::string, std::vector<std::string>> first;
        for (const auto& screen : summary["screens"])
            first.emplace(screen["name"].get<std::string>(), screen["texts"].get<std::vector<std::string>>());
        // A screen that was never shown gets an empty list from operator[], which differs from the
        // expected texts and is reported under its name.
        for (const auto& [name, texts] : c.Texts) EXPECT_EQ(first[name], texts) << name;
        for (const auto& line : summary["log"]) {
            const std::string text = line;
            EXPECT_EQ(text.find("has no receiver"), std::string::npos) << text;
            // rfind with position 0 only matches at the start of the line: "E: x" gives 0 and
            // fails, while a message with "E: " further along gives npos and passes.
            EXPECT_NE(text.rfind("E: ", 0), 0u) << text;
        }
    }
}

TEST(RunCommand, ScenarioChecksLabelsAndClicksButtonsByLabel) {
    TempFolder folder;
    // The script walks from placing through the menu into editing and back. The check that
    // MoveScreen is inactive comes before the second click on Menu, and the closing Exit must end
    // in a quit that still counts as a pass.
    const std::string scenario = folder.Write("menu.json", R"([
        {"time": 0, "do": "handover", "package": "orvantoexample", "name": "orvantoexample", "version": 3},
        {"do": "wait", "state": "ObjectPlacing", "timeout": 10},
        {"do": "wait", "seconds": 0.5},
        {"do": "tap", "world": [0, 0, 0.5]},
        {"do": "expectText", "object": "Canvas/MainScreen/TxtInfo", "text": "orvantoexample - ver. 3"},
        {"do": "click", "label": "Menu"},
        {"do": "expectActive", "object": "Canvas/MainScreen/Menu"},
        {"do": "click", "label": "Move"},
        {"do": "expectState", "state": "PresentationEditing"},
        {"do": "expectActive", "object": "Canvas/MoveScreen/EditingHandler"},
        {"do": "click", "label": "Done"},
        {"do": "expectState", "state": "Presentation"},
        {"do": "expectActive", "object": "Canvas/MoveScreen", "active": false},
        {"do": "click", "label": "Menu"},
        {"do": "click", "label": "Exit"}
    ])");
    const Outcome run = RunViewer("run --scenario " + scenario, Streams::Apart);
    EXPECT_EQ(run.Status, 0) << run.Error << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("quit requested"));

    // Steps count from 0: the wait is 0, the matching text is 1 and the title is 2. Texts are
    // compared whole, so "Orvanto" does not match "Orvanto AR" although it begins it.
    const std::string wrong = folder.Write("wrong.json", R"([
        {"do": "wait", "seconds": 0.2},
        {"do": "expectText", "object": "Canvas/RunOvtOrTryScreen/TxtText", "text": "Open a presentation in the Orvanto app, or try the example."},
        {"do": "expectText", "object": "Canvas/RunOvtOrTryScreen/TxtTitle", "text": "Orvanto"}
    ])");
    const Outcome failed = RunViewer("run --scenario " + wrong, Streams::Apart);
    EXPECT_EQ(failed.Status, 1);
    EXPECT_THAT(failed.Error,
                HasSubstr("step 2 (expectText): Canvas/RunOvtOrTryScreen/TxtTitle shows \"Orvanto AR\", expected \"Orvanto\""));
    const std::string missing = folder.Write("missing.json", R"([{"do": "click", "label": "Fly"}])");
    EXPECT_THAT(RunViewer("run --scenario " + missing, Streams::Apart).Error, HasSubstr("no clickable button shows \"Fly\""));
}

TEST(RunCommand, TheSameRunEveryTime) {
    const auto first = Json(RunViewer("run --output json", Streams::Apart));
    const auto second = Json(RunViewer("run --output json", Streams::Apart));
    // Only these parts are compared, since the working folder's path may differ from run to run. A
    // key added here must exist in the summary, because operator[] on a const object needs a key
    // that is present.
    for (const char* key : {"frames", "states", "screens", "events", "files", "meetingRecord"})
        EXPECT_EQ(first[key], second[key]) << key;
}

TEST(RunCommand, AFailingExpectationExitsNonZeroNamingTheStep) {
    TempFolder folder;
    // No step taps the floor, so the run gets as far as ObjectPlacing and stays there; the last
    // expectation fails for certain and not because of timing.
    const std::string scenario = folder.Write("s.json", R"([
        {"time": 0, "do": "handover", "package": "orvantoexample"},
        {"do": "wait", "seconds": 2},
        {"do": "expectState", "state": "Presentation"}
    ])");
    const Outcome run = RunViewer("run --scenario " + scenario, Streams::Apart);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Error,
              "orvanto-viewer run: " + scenario + ": step 2 (expectState): state is ObjectPlacing, expected Presentation\n");
    // A failed expectation still prints the summary on the normal output, in contrast to unusable
    // input, where that stream stays empty.
    EXPECT_THAT(run.Output, HasSubstr("result: FAILED: step 2 (expectState)"));
}

TEST(RunCommand, InputItCannotUseGetsOneLineAndExitStatusTwo) {
    TempFolder folder;
    const std::string scenario = folder.Write("bad.json", R"([{"do": "jump"}])");
    const std::string environment = folder.Write("bad.environment.json", R"({"camera": []})");
    struct Case {
        std::string Arguments;
        std::string Error;
    };
    // Faults inside a JSON file are located by a JSON pointer after the file name, as in /0/do for
    // the "do" key of the first step. The /camera entry stops after the pointer, which leaves the
    // rest of that message free.
    const Case cases[] = {
        {"run --scenario " + scenario, scenario + ": /0/do: unknown step \"jump\""},
        {"run --scenario " + folder.File("missing.json"), folder.File("missing.json") + ": no such file"},
        {"run --environment " + environment, environment + ": /camera: "},
        {"run --clock yesterday", "--clock yesterday: expected a date and time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const Outcome run = RunViewer(c.Arguments, Streams::Apart);
        EXPECT_EQ(run.Status, 2);
        EXPECT_THAT(run.Error, ::testing::StartsWith("orvanto-viewer run: " + c.Error));
        // The prefix check alone would accept further lines after the message; exactly one newline
        // holds the error to a single line.
        EXPECT_EQ(std::count(run.Error.begin(), run.Error.end(), '\n'), 1) << run.Error;
        EXPECT_EQ(run.Output, "") << "nothing ran";
    }
}

// Without --name the asset is the file's name without its extension, as in every other entry point.
TEST(HandoverCommand, AHandOverIntoAKeptDeviceIsReadByTheNextRun) {
    TempFolder folder;
    const std::string device = folder.File("device");
    const std::string package = folder.File("orvantoexample.glb");
    fs::copy_file(std::string(ORVANTO_BINARY_DIR) + "/streaming-assets/ios/orvantoexample", package);
    const Outcome handover =
        RunViewer("handover --device-root " + device + " --platform ios " + package + " --version 12", Streams::Apart);
    ASSERT_EQ(handover.Status, 0) << handover.Error;
    EXPECT_THAT(handover.Output, HasSubstr("handed over "));
    EXPECT_THAT(handover.Output, HasSubstr("(asset orvantoexample, version 12)"));

    // There is no handover step here, so the OpenedFromOrvantoApp event can only come from what
    // the earlier command left in the device root. The text "ver. 12" shows that the version given
    // there came through, and save.dat must be gone once it has been read.
    const std::string scenario = folder.Write("s.json", R"([
        {"do": "wait", "state": "SurfaceSearching", "timeout": 3},
        {"do": "expectEvent", "event": "OpenedFromOrvantoApp"},
        {"do": "expectFile", "file": "save.dat", "exists": false},
        {"do": "wait", "state": "ObjectPlacing", "timeout": 10},
        {"do": "tap", "viewport": [0.5, 0.4]},
        {"do": "expectEvent", "event": "ChangeInfoText", "string": "orvantoexample - ver. 12"}
    ])");
    const Outcome run = RunViewer("run --platform ios --device-root " + device + " --scenario " + scenario, Streams::Apart);
    EXPECT_EQ(run.Status, 0) << run.Error << run.Output;
    EXPECT_TRUE(fs::exists(device)) << "a given device root is kept";

    const Outcome missing = RunViewer("handover --device-root " + device + " " + folder.File("nothing"), Streams::Apart);
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Error, "orvanto-viewer handover: " + folder.File("nothing") + ": no such package file\n");
}

// What the viewer could not load is refused when it is handed over, with the load's reason, and
// nothing reaches the device.
TEST(HandoverCommand, AFileThatIsNoContentPackageIsRefusedWithTheReason) {
    TempFolder folder;
    const std::string device = folder.File("device");
    // The name ends in .glb but the content is plain text, so the refusal has to come from reading
    // the file and not from its extension.
    const std::string model = folder.Write("Crate.glb", "solid crate\nendsolid crate\n").string();
    const Outcome handover = RunViewer("handover --device-root " + device + " " + model, Streams::Apart);
    EXPECT_EQ(handover.Status, 2);
    EXPECT_EQ(handover.Error,
              "orvanto-viewer handover: " + model + ": not a content package: not a glTF binary package: Invalid magic.\n");
    EXPECT_EQ(handover.Output, "");
    // The walk covers the whole temporary folder, the device root included, and allows the model
    // as the only regular file. Directories may have been made; files may not.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        EXPECT_FALSE(entry.is_regular_file() && entry.path() != model) << entry.path() << " was written";
}

} // namespace
