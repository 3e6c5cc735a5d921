// Values a scenario cannot mean: each is refused with one line naming the file, the pointer and
// the value, before anything runs.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace OrvantoApp;

// Checks the limits on scenario values in two stages. ParseScenarioText must refuse a value out of
// range with a ScenarioError before a Simulator exists, and must keep the largest permitted values
// unchanged. The last test then runs accepted but very long steps and expects MaxFrames to stop
// them. Steps are given as JSON text and wrapped in an array where needed, so every pointer in a
// message starts with the step's index, and s.json is just the name the messages carry.
TEST(ScenarioBounds, OutOfRangeAndNonFiniteValuesAreRefusedNamingTheValue) {
    struct Case {
        const char* Step;
        const char* Message;
    };
    // Each value breaks a different limit. -2147483649 is one below the 32-bit minimum, and finger
    // 4294967296 is 2 to the 32nd, which would turn into 0 if cut to 32 bits. 1e308 fits a double
    // but not a float coordinate, while 1e999 overflows even a double, so the JSON parser refuses
    // it before any range check and no pointer is given.
    const Case cases[] = {
        {R"({"do": "handover", "package": "p", "version": 18446744073709551615})",
         "s.json: /0/version: expected a whole number from -2147483648 to 2147483647, got 18446744073709551615"},
        {R"({"do": "handover", "package": "p", "version": -2147483649})",
         "s.json: /0/version: expected a whole number from -2147483648 to 2147483647, got -2147483649"},
        {R"({"do": "handover", "package": "p", "version": 1.5})",
         "s.json: /0/version: expected a whole number from -2147483648 to 2147483647, got 1.5"},
        {R"({"do": "drag", "from": {"screen": [1, 2]}, "to": {"screen": [3, 4]}, "seconds": 1e308})",
         "s.json: /0/seconds: expected a number from 0 to 86400, got 1e+308"},
        {R"({"do": "drag", "from": {"screen": [1, 2]}, "to": {"screen": [3, 4]}, "seconds": 100000})",
         "s.json: /0/seconds: expected a number from 0 to 86400, got 100000"},
        {R"({"do": "pinch", "at": {"screen": [1, 2]}, "from": 100, "to": 200, "seconds": 1e999})",
         "s.json: not valid JSON (number overflow parsing '1e999')"},
        {R"({"do": "wait", "state": "Presentation", "timeout": 1e300})",
         "s.json: /0/timeout: expected a number from 0 to 86400, got 1e+300"},
        {R"({"do": "wait", "seconds": 5, "time": 1e20})", "s.json: /0/time: expected a number from 0 to 1000000000, got 1e+20"},
        {R"({"do": "tap", "screen": [1e308, 2]})",
         "s.json: /0/screen/0: expected a number of at most 3.4e+38 in size, got 1e+308"},
        {R"({"do": "touch", "phase": "down", "finger": 4294967296, "screen": [1, 2]})",
         "s.json: /0/finger: expected a whole number from 0 to 9, got 4294967296"},
        {R"({"do": "expectRecord", "file": "meeting.info", "values": {"LocationInfo": {"Latitude": 1e39}}})",
         "s.json: /0/values/LocationInfo/Latitude: expected a number of at most 3.4e+38 in size, got 1e+39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        try {
            ParseScenarioText(std::string("[") + c.Step + "]", "s.json");
            // Reached only when parsing did not throw; an exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}

TEST(ScenarioBounds, TheLargestValuesThatMeanSomethingAreKept) {
    const Scenario scenario = ParseScenarioText(R"([
        {"do": "handover", "package": "p", "version": 2147483647},
        {"do": "drag", "from": {"screen": [1, 2]}, "to": {"screen": [3, 4]}, "seconds": 86400}
    ])",
                                                "s.json");
    // Fatal, because the steps are indexed next.
    ASSERT_EQ(scenario.Steps.size(), 2u);
    // As gives a null pointer when the step is of another kind, so both are tested before they are
    // dereferenced.
    ASSERT_TRUE(scenario.Steps[0].As<Steps::Handover>() && scenario.Steps[1].As<Steps::Drag>());
    EXPECT_EQ(scenario.Steps[0].As<Steps::Handover>()->Version, 2147483647);
    // Exact comparison works because a double holds 86400 without rounding.
    EXPECT_EQ(scenario.Steps[1].As<Steps::Drag>()->Seconds, 86400.0);
}

// Each step that spends frames stops at the run's frame limit, however long it was asked to take.
TEST(ScenarioBounds, EveryStepThatSpendsFramesObeysTheFrameLimit) {
    struct Case {
        const char* Step;
        const char* Failure;
    };
    // Each step asks for far more than 20 frames in its own way: a long gesture, a plain wait, a
    // wait for a state that does not come, and a quit whose time lies far ahead.
    const Case cases[] = {
        {R"({"do": "drag", "from": {"screen": [10, 10]}, "to": {"screen": [20, 20]}, "seconds": 86400})",
         "step 0 (drag): the run reached its limit of 20 frames"},
        {R"({"do": "pinch", "at": {"screen": [100, 100]}, "from": 50, "to": 200, "seconds": 86400})",
         "step 0 (pinch): the run reached its limit of 20 frames"},
        {R"({"do": "wait", "seconds": 86400})", "step 0 (wait): the run reached its limit of 20 frames"},
        {R"({"do": "wait", "state": "PresentationEditing", "timeout": 86400})",
         "step 0 (wait): the run reached its limit of 20 frames"},
        {R"({"do": "quit", "time": 1000000})", "step 0 (quit): the run reached its limit of 20 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        SimulatorOptions options;
        options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
        options.MaxFrames = 20;
        // A new simulator for each row, so no frames carry over from the row before.
        Simulator simulator(options);
        const RunResult result = simulator.Run(ParseScenarioText(std::string("[") + c.Step + "]", "s.json"));
        EXPECT_FALSE(result.Passed);
        EXPECT_EQ(result.Failure, c.Failure);
        // The limit is reached exactly: the step neither gives up early nor runs one frame too
        // many.
        EXPECT_EQ(result.Frames, 20);
    }
}

} // namespace
