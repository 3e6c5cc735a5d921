// The simulator host on the packaged main scene, the build's example package and the default
// room: failing expectations, hand-overs, and scenarios and environments it cannot use.
#include "app/simulator/simulator.h"

#include "app/simulator/hand_over.h"
#include "platform/app/resources.h"
#include "platform/bundle/package_builder.h"
#include "tests/support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace OrvantoApp;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// These tests run the simulator inside the test process: ParseScenarioText turns JSON into a
// Scenario, a Simulator is built from SimulatorOptions, and Run gives back a RunResult. Faults
// surface at three points. A malformed scenario throws ScenarioError while it is parsed, an
// unusable environment or device root throws SimulatorError from the constructor, and a step that
// fails ends the run and is described in Failure without a throw. The HandOverPackage tests call
// that function directly, with no simulator around it.
const std::string k_StreamingAssets = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";

// Options returns a fresh copy each time, so a test can set EnvironmentFile or DeviceRoot on its
// own copy without touching another test; fields not set here keep their defaults.
SimulatorOptions Options(Platform::RuntimePlatform platform) {
    SimulatorOptions options;
    options.Platform = platform;
    options.StreamingAssetsRoot = k_StreamingAssets;
    return options;
}

// Dump puts the log after the summary for use in failure messages. It is streamed into
// expectations, and googletest evaluates such operands only when the expectation fails, so passing
// tests do not pay for it.
std::string Dump(const RunResult& result) {
    std::string text = result.SummaryText() + "log:\n";
    for (const auto& line : result.Log) text += "  " + line + "\n";
    return text;
}

// The default scenario end to end is run through the command (tests/app/run_command_test.cpp):
// a run that quits leaves process-wide single-instance state behind, so each full run gets a
// process of its own.

TEST(Simulator, AFailingExpectationEndsTheRunNamingTheStep) {
    // Without a hand-over the viewer stays in LoadingContent, so step 1 passes and step 2 fails.
    // The tap is there only to show that nothing after a failed step is carried out.
    const Scenario scenario = ParseScenarioText(R"([
        {"do": "wait", "seconds": 0.5},
        {"do": "expectState", "state": "LoadingContent"},
        {"do": "expectState", "state": "Presentation"},
        {"do": "tap", "screen": [10, 10]}
    ])",
                                                "fails.json");
    Simulator simulator(Options(Platform::RuntimePlatform::Android));
    const RunResult result = simulator.Run(scenario);
    EXPECT_FALSE(result.Passed);
    EXPECT_EQ(result.Failure, "step 2 (expectState): state is LoadingContent, expected Presentation");
    // The half second of waiting makes 15 frames, 30 to a simulated second, and the expectations
    // add none. A higher count would mean that the run went on after the failure.
    EXPECT_EQ(result.Frames, 15) << "the tap after the failure never ran";
    EXPECT_THAT(result.SummaryText(), HasSubstr("FAILED: step 2 (expectState)"));
}

TEST(Simulator, ExpectationsReportWhatDiffered) {
    // Step is the JSON of a single step, and Failure is the part of the message that follows the
    // step's number and kind.
    struct Case {
        const char* Step;
        const char* Failure;
    };
    // The rows describe the viewer 0.2 s after a start without a hand-over: still LoadingContent,
    // with OpenedFromOrvantoApp as the last screen. An event raised with another value is told
    // apart from one not raised at all, as in the LoadingScreen row, which lists what was raised.
    const Case cases[] = {
        {R"({"do": "expectScreen", "screen": "Presentation"})",
         "the screen shown last is OpenedFromOrvantoApp, expected Presentation"},
        {R"({"do": "expectActive", "object": "GameManager", "active": false})", "GameManager is active, expected not active"},
        {R"({"do": "expectActive", "object": "Main Camera"})", "Main Camera is not active (or does not exist), expected active"},
        {R"({"do": "expectEvent", "event": "AssetBundlePlaced"})", "no AssetBundlePlaced since the previous expectations"},
        {R"({"do": "expectEvent", "event": "LoadingScreen", "bool": false})",
         "no LoadingScreen false since the previous expectations (raised as: LoadingScreen true)"},
        {R"({"do": "expectFile", "file": "save.dat"})", "save.dat is not in the working folder "},
        {R"({"do": "expectLog", "text": "Not opened from OVT App", "logged": false})",
         "a message contains \"Not opened from OVT App\""},
        {R"({"do": "tap", "object": "Nowhere"})", "no active object Nowhere"},
        {R"({"do": "tap", "screen": [-5, 10]})", "screen (-5, 10) is off the screen at (-5.0, 10.0)"},
        {R"({"do": "click", "object": "GameManager"})", "the button GameManager took no click"},
        {R"({"do": "handover", "package": "no-such-package"})",
         "no package no-such-package beside the scenario or in the device's streaming assets"},
        {R"({"do": "wait", "state": "Presentation", "timeout": 0.5})",
         "state is still LoadingContent after 0.5 s, expected Presentation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        // The leading wait gives the viewer time to start and makes the tested step number 1 in
        // each case, which is why the expected message can begin with "step 1" and take the kind
        // from Steps[1].
        const Scenario scenario =
            ParseScenarioText(std::string(R"([{"do": "wait", "seconds": 0.2}, )") + c.Step + "]", "case.json");
        // A run ends at its first failing step, so each case needs a run of its own. A new
        // simulator also keeps the events and log of one case out of the next.
        Simulator simulator(Options(Platform::RuntimePlatform::Android));
        const RunResult result = simulator.Run(scenario);
        EXPECT_FALSE(result.Passed);
        // The match is on a substring because some messages go on after the listed part; the one
        // for save.dat, for example, breaks off just before the working folder is named.
        EXPECT_THAT(result.Failure, HasSubstr(std::string("step 1 (") + scenario.Steps[1].KindName + "): " + c.Failure));
    }
}

TEST(Simulator, ExpectEventSeesOnlyEventsSinceThePreviousGroupOfExpectations) {
    // OpenedFromOrvantoApp is raised once, before the first group: the second group no longer sees it.
    const Scenario scenario = ParseScenarioText(R"([
        {"time": 0, "do": "handover", "package": "orvantoexample"},
        {"do": "wait", "state": "SurfaceSearching"},
        {"do": "expectEvent", "event": "OpenedFromOrvantoApp"},
        {"do": "expectEvent", "event": "SurfraceSearching"},
        {"do": "wait", "seconds": 0.1},
        {"do": "expectEvent", "event": "OpenedFromOrvantoApp"}
    ])",
                                                "window.json");
    Simulator simulator(Options(Platform::RuntimePlatform::Android));
    const RunResult result = simulator.Run(scenario);
    EXPECT_EQ(result.Failure, "step 5 (expectEvent): no OpenedFromOrvantoApp since the previous expectations");
}

TEST(Simulator, AHandOverWhileRunningGoesThroughTheBackground) {
    // The raw string needs the js delimiter: the text contains OnApplicationFocus(true) followed
    // by a quote, and that pair of characters would end a literal opened with a plain parenthesis.
    const Scenario scenario = ParseScenarioText(R"js([
        {"do": "wait", "seconds": 0.5},
        {"do": "expectState", "state": "LoadingContent"},
        {"do": "handover", "package": "orvantoexample", "version": 9},
        {"do": "wait", "state": "SurfaceSearching", "timeout": 2},
        {"do": "expectLog", "text": "OnApplicationFocus(true)"},
        {"do": "expectFile", "file": "orvantoexample"}
    ])js",
                                                "later.json");
    Simulator simulator(Options(Platform::RuntimePlatform::Android));
    const RunResult result = simulator.Run(scenario);
    // The log line about regained focus is the evidence that the viewer went to the background and
    // came back, and reaching SurfaceSearching shows that it picked up the new package on its
    // return.
    EXPECT_TRUE(result.Passed) << result.Failure << "\n" << Dump(result);
}

// The companion app names the asset after the file without its extension, and what is no content
// package fails the step with the load's reason before the user leaves the viewer; "unchecked"
// hands it over all the same.
TEST(Simulator, AHandOverNamesTheAssetAfterTheFileAndRefusesWhatIsNoPackage) {
    // Parsing alone settles the name and does not need the file to exist. The folder and only the
    // last extension are dropped, so models/Crate.v2.glb gives Crate.v2 and not Crate.
    const auto named = ParseScenarioText(R"([{"do": "handover", "package": "models/Crate.v2.glb"}])", "named.json");
    // As gives a null pointer when the step is of another kind, so the test must stop here before
    // the next line dereferences it.
    ASSERT_NE(named.Steps[0].As<Steps::Handover>(), nullptr);
    EXPECT_EQ(named.Steps[0].As<Steps::Handover>()->Name, "Crate.v2");

    const std::string broken = std::string(ORVANTO_SOURCE_DIR) + "/tests/e2e/broken.package";
    // The same broken file is handed over twice, with only the flag changed, so any difference
    // between the two results comes from the content check.
    for (const bool unchecked : {false, true}) {
        SCOPED_TRACE(unchecked);
        const Scenario scenario = ParseScenarioText(std::string(R"([{"do": "wait", "seconds": 0.2},
            {"do": "handover", "package": ")") + broken +
                                                        "\", \"unchecked\": " + (unchecked ? "true" : "false") + "}]",
                                                    "broken.json");
        Simulator simulator(Options(Platform::RuntimePlatform::Android));
        const RunResult result = simulator.Run(scenario);
        std::vector<std::string> files;
        for (const auto& file : result.Files) files.push_back(file.Name);
        if (unchecked) {
            EXPECT_TRUE(result.Passed) << result.Failure;
            // The copy in the working folder keeps the full file name with its extension; only the
            // asset's name is shortened.
            EXPECT_THAT(files, ::testing::Contains("broken.package"));
        } else {
            // The refusal is an ordinary step failure, so the run returns a result with the load's
            // reason instead of throwing.
            EXPECT_EQ(result.Failure,
                      "step 1 (handover): " + broken + ": not a content package: not a glTF binary package: " + "Invalid magic.");
            EXPECT_THAT(files, ::testing::Not(::testing::Contains("broken.package")));
            EXPECT_THAT(result.Log, ::testing::Not(::testing::Contains(HasSubstr("OnApplicationFocus(true)"))))
                << "the user never left the viewer";
        }
    }
}

TEST(Simulator, RawTouchesPlaceAndADragOrAStrayFingerIsReported) {
    // The first touch goes down on the floor, and the matching "up" gives no position. The drag
    // then starts in Presentation and must leave that state alone. In the last step finger 1 is
    // lifted without ever having gone down.
    const Scenario scenario = ParseScenarioText(R"js([
        {"time": 0, "do": "handover", "package": "orvantoexample"},
        {"do": "wait", "state": "ObjectPlacing", "timeout": 5},
        {"do": "touch", "phase": "down", "world": [0, 0, 0.5]},
        {"do": "wait", "seconds": 0.1},
        {"do": "touch", "phase": "up"},
        {"do": "wait", "seconds": 0.1},
        {"do": "expectState", "state": "Presentation"},
        {"do": "drag", "from": {"viewport": [0.3, 0.5]}, "to": {"viewport": [0.7, 0.5]}, "seconds": 0.2},
        {"do": "expectState", "state": "Presentation"},
        {"do": "touch", "phase": "up", "finger": 1}
    ])js",
                                                "touch.json");
    Simulator simulator(Options(Platform::RuntimePlatform::Android));
    const RunResult result = simulator.Run(scenario);
    EXPECT_EQ(result.Failure, "step 9 (touch): finger 1 cannot go up now");
    // The stray finger fails its step but does not disturb the application: the last state is
    // still the one reached by placing.
    EXPECT_EQ(result.States.back(), "Presentation");
}

TEST(Scenario, MalformedScenariosGetOneLineNamingTheFileAndTheFault) {
    struct Case {
        const char* Text;
        const char* Message;
    };
    // Each message is the file name, a JSON pointer to the fault and the reason. A scenario may be
    // a bare list or an object with "steps", so a step's pointer starts at /0 in the list form.
    // Times may not decrease: 2 followed by 1 is reported at the second step, /1/time.
    const Case cases[] = {
        {"[", "s.json: not valid JSON (parse error at line 1, column 2: "},
        {R"({"steps": [], "extra": 1})", "s.json: /extra: not a key of a scenario"},
        {R"({"description": "no steps"})", "s.json: /steps: missing"},
        {R"([{"do": "jump"}])", "s.json: /0/do: unknown step \"jump\""},
        {R"([{"time": 1}])", "s.json: /0/do: missing"},
        {R"([{"do": "tap"}])", "s.json: /0: expected exactly one of \"screen\", \"viewport\", \"world\", \"object\""},
        {R"([{"do": "tap", "screen": [1]}])", "s.json: /0/screen: expected a list of 2 numbers"},
        {R"([{"do": "tap", "screen": [1, 2], "colour": "red"}])", "s.json: /0/colour: not a key of a \"tap\" step"},
        {R"([{"time": 2, "do": "quit"}, {"time": 1, "do": "quit"}])", "s.json: /1/time: goes back in time"},
        {R"([{"do": "wait", "seconds": -1}])", "s.json: /0/seconds: expected a number from 0 to 86400, got -1"},
        {R"([{"do": "wait"}])", "s.json: /0: expected either \"seconds\" or \"state\""},
        {R"([{"do": "expectState", "state": "Dancing"}])", "s.json: /0/state: unknown state \"Dancing\""},
        {R"([{"do": "expectEvent", "event": "Nothing"}])", "s.json: /0/event: unknown application event \"Nothing\""},
        {R"([{"do": "expectScreen", "screen": "SurfaceFound"}])", "s.json: /0/screen: unknown screen \"SurfaceFound\""},
        {R"([{"do": "expectFile", "file": "../../etc/passwd"}])",
         "s.json: /0/file: expected a file name inside the working folder"},
        {R"([{"do": "expectFile", "file": "/etc/passwd"}])", "s.json: /0/file: expected a file name inside the working folder"},
        {R"([{"do": "drag", "from": {"screen": [1, 2]}, "to": 3}])", "s.json: /0/to: expected a point"},
        {R"([{"do": "focus", "focus": "maybe"}])", "s.json: /0/focus: expected \"lost\" or \"gained\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The call is wrapped by hand and not in EXPECT_THROW because the message has to be
        // inspected. The failure after the call is reached only if nothing was thrown, and an
        // exception of another type leaves the test and fails it.
        try {
            ParseScenarioText(c.Text, "s.json");
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            const std::string message = e.what();
            // Only the beginning is compared: for invalid JSON the parser's own explanation
            // follows the position, and its wording is not fixed here.
            EXPECT_THAT(message, ::testing::StartsWith(c.Message));
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST(Scenario, AMissingFileIsNamed) {
    EXPECT_THROW(
        {
            try {
                LoadScenario("/nonexistent/x.scenario.json");
            } catch (const ScenarioError& e) {
                EXPECT_STREQ(e.what(), "/nonexistent/x.scenario.json: cannot be read (no such file)");
                // Throwing again hands the exception on to EXPECT_THROW, which would otherwise see
                // a block that ends normally and report that nothing was thrown.
                throw;
            }
        },
        ScenarioError);
}

TEST(Simulator, AMalformedEnvironmentIsRefusedBeforeTheDeviceIsMade) {
    const fs::path file = fs::temp_directory_path() / "orvanto-sim-bad.environment.json";
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the simulator opens the file.
    std::ofstream(file) << R"({"camera": [], "planets": 1})";
    SimulatorOptions options = Options(Platform::RuntimePlatform::Android);
    options.EnvironmentFile = file.string();
    try {
        // Construction alone must throw; Run is never called, so the environment has to be read
        // and checked in the constructor.
        Simulator simulator(options);
        ADD_FAILURE() << "accepted";
    } catch (const SimulatorError& e) {
        // The file has two faults, a camera of the wrong type and an unknown key. The text stops
        // after the pointer's first slash, so the test does not depend on which of them is
        // reported first.
        EXPECT_THAT(e.what(), HasSubstr(file.string() + ": /"));
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
    fs::remove(file);
}

// The package keeps its file name in the working folder, where the hand-over's records live: a
// package named as one of them is refused before anything is copied or made.
TEST(HandOverPackage, APackageNamedAsARecordIsRefusedBeforeAnythingIsCopied) {
    TestSupport::TempFolder folder;
    // This only names a folder that does not exist yet, which is what lets the test tell
    // afterwards whether the hand-over made anything.
    const std::string working = folder.File("working");
    for (const char* name : {"save.dat", "meeting.info"}) {
        SCOPED_TRACE(name);
        // The package lies outside the working folder, so no existing record is in its way: the
        // refusal rests on the name alone. Its bytes are no package either, yet the error is about
        // the name, so the name is checked first.
        const std::string package = folder.Write(name, "package bytes").string();
        try {
            HandOverPackage(working, package, "asset", 1);
            ADD_FAILURE() << "handed over";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), package + ": a package cannot be named " + name +
                                                 ": the working folder keeps the hand-over's records under that name");
        }
        EXPECT_FALSE(fs::exists(working)) << "nothing was made";
        // The source must be unchanged as well, since a refused hand-over may neither move nor
        // overwrite the user's file.
        EXPECT_EQ(folder.Read(name), "package bytes");
    }
}

// The copy's temporary name fits beside a file name of the longest allowed length.
TEST(HandOverPackage, AFileNameOfTheLongestAllowedLengthIsHandedOver) {
    TestSupport::TempFolder folder;
    const std::string working = folder.File("working");
    // 255 bytes is the usual limit for one file name on Linux. A temporary name made by adding a
    // suffix to this one would be too long, and the copy would fail.
    const std::string name(255, 'n');
    // Only the name is under test here: the bytes are not a package, so the content check is off.
    const std::string copy =
        HandOverPackage(working, folder.Write(name, "package bytes").string(), "asset", 1, /*checkPackage=*/false);
    EXPECT_EQ(copy, (fs::path(working) / name).string());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(working)) names.push_back(entry.path().filename().string());
    // The folder must hold just the package and save.dat: a temporary file left behind would show
    // up as a third entry, and meeting.info is not written by the hand-over itself.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre(name, "save.dat"));
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "package bytes");
}

// Content may load the scene again: the new scene brings a new event bus, and the run keeps
// recording the events and screens raised on it.
TEST(Simulator, EventsAndScreensAreRecordedAfterContentLoadsTheScene) {
    TestSupport::TempFolder folder;
    // The package holds one box that reacts to touch: its collider takes the tap, ON_MOUSE_DOWN
    // fires DoAction, and that calls LoadScene with argument 0 on the helper component of the same
    // node.
    const auto bytes = Platform::BuildPackage(nlohmann::json::parse(R"({"name": "reloader",
        "meshes": [{"name": "box", "type": "box", "size": [0.3, 0.3, 0.3]}],
        "nodes": [{"name": "reloader", "children": [{"name": "Button", "mesh": "box", "position": [0, 0.15, 0],
            "components": [{"type": "BoxCollider", "Size": [0.3, 0.3, 0.3]}, {"type": "XrSpecialFunctionsHelper"},
                {"type": "DoAction", "Trigger": "ON_MOUSE_DOWN", "Action": [
                    {"target": "Button", "component": "XrSpecialFunctionsHelper", "operation": "LoadScene", "argument": 0}]}]}]}]})"));
    // The string is built from an iterator pair, so zero bytes in the binary package are kept;
    // building it from a plain character pointer would stop at the first one.
    const fs::path package = folder.Write("reloader", std::string(bytes.begin(), bytes.end()));
    // The expectState before the tap on the button closes the first window of events.
    // LoadingScreen and OpenedFromOrvantoApp, already raised at the start, therefore count only if
    // the reloaded scene raises them again.
    const Scenario scenario = ParseScenarioText(R"([
        {"time": 0, "do": "handover", "package": ")" +
                                                    package.string() + R"(", "name": "reloader"},
        {"do": "wait", "state": "ObjectPlacing", "timeout": 10},
        {"do": "wait", "seconds": 0.5},
        {"do": "tap", "world": [0, 0, 0.5]},
        {"do": "expectState", "state": "Presentation"},
        {"do": "tap", "object": "**/reloader/Button"},
        {"do": "wait", "seconds": 0.5},
        {"do": "expectEvent", "event": "LoadingScreen"},
        {"do": "expectEvent", "event": "OpenedFromOrvantoApp"},
        {"do": "expectScreen", "screen": "OpenedFromOrvantoApp"}
    ])",
                                                "reload.json");
    Simulator simulator(Options(Platform::RuntimePlatform::Android));
    const RunResult result = simulator.Run(scenario);
    EXPECT_TRUE(result.Passed) << result.Failure << "\n" << Dump(result);
    EXPECT_EQ(result.States.back(), "LoadingContent") << "the new scene's controller started over";
}

// A device root is used by one run at a time: a second is refused at once, naming the root and
// the run that holds it, and the root is free again when the first ends.
TEST(Simulator, ASecondRunOnADeviceRootInUseIsRefused) {
    TestSupport::TempFolder folder;
    SimulatorOptions options = Options(Platform::RuntimePlatform::Android);
    // Both simulators get the same options, so they compete for one root. Without an explicit root
    // there would be nothing to share, as each run gets a temporary folder of its own.
    options.DeviceRoot = folder.File("device");
    {
        Simulator first(options);
        try {
            // The first simulator has not run yet, so the root is held from construction on. The
            // claim also works within one process, which is why the message must carry this test's
            // own process id.
            Simulator second(options);
            ADD_FAILURE() << "a second run started";
        } catch (const SimulatorError& e) {
            EXPECT_THAT(e.what(), HasSubstr("the device root " + options.DeviceRoot + " is in use by another run: process " +
                                            std::to_string(::getpid())));
        }
        // The refused attempt must not harm the holder: the first simulator can still run to the
        // end, and an empty Failure means that no step failed.
        EXPECT_EQ(first.Run(ParseScenarioText(R"([{"do": "wait", "seconds": 0.2}])", "short.json")).Failure, "");
    }
    // The inner block has ended, so the first simulator is destroyed and its claim on the root
    // released; constructing another one on the same root must now succeed.
    EXPECT_NO_THROW(Simulator again(options));
}

} // namespace
