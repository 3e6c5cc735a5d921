/*
 * Turns single JSON steps into typed actions through the real scenario parser and runs the two
 * kinds that need more than a parse. An expectTransform step is checked against an object built in
 * a small scene, and a pinch is played frame by frame by a callback that stands in for the
 * simulator's loop. Both report through an optional text that is empty on success. Input and
 * screen are process-wide, so the pinch tests reset them before and after each test.
 */
#include "app/simulator/touch_steps.h"

#include "platform/app/screen.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace OrvantoApp;
using ::testing::HasSubstr;

// A scenario is a list, so the step is wrapped in brackets, and that is why the errors below begin
// with /0.
ScenarioStep Step(const std::string& json) { return ParseScenarioText("[" + json + "]", "s.json").Steps.at(0); }

// T must match the kind named in the JSON: std::get throws std::bad_variant_access otherwise, and
// the test fails there.
template <class T>
T StepOf(const std::string& json) {
    return std::get<T>(Step(json).Action);
}

TEST(TouchSteps, BadStepsAreRefusedWithTheirPlace) {
    // Pairs of a step and a part of its error. The rows cover a missing key, a number below its
    // range, a step that expects nothing, a list of the wrong length and an unknown key.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"do": "pinch", "from": 200, "to": 300})", "s.json: /0/at: missing"},
        {R"({"do": "pinch", "at": {"screen": [1, 2]}, "from": -5, "to": 300})",
         "s.json: /0/from: expected a number from 0 to 100000, got -5"},
        {R"({"do": "expectTransform", "object": "A"})", "s.json: /0: expected at least one of"},
        {R"({"do": "expectTransform", "object": "A", "scale": [1, 2]})", "s.json: /0/scale: expected a list of 3 numbers"},
        {R"({"do": "expectTransform", "object": "A", "size": [1, 2, 3]})",
         "s.json: /0/size: not a key of a \"expectTransform\" step"},
    };
    for (const auto& [json, message] : cases) {
        try {
            Step(json);
            ADD_FAILURE() << json << " was accepted";
        } catch (const ScenarioError& e) {
            EXPECT_THAT(e.what(), HasSubstr(message)) << json;
        }
    }
}

struct TransformCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must
    // differ from the other rows.
    const char* Name;
    const char* Keys;  // the expectations, as a step writes them
    const char* Error; // a part of the failure; empty: it holds
};

class ExpectTransform : public ::testing::TestWithParam<TransformCase> {};

// The object: at (1, 2, 3) under a parent at (10, 0, 0), turned 324 degrees about y, scale 1.2.
TEST_P(ExpectTransform, ComparesRotationsAsRotations) {
    Platform::Runtime runtime;
    Platform::SceneObject& parent = runtime.ActiveScene().CreateObject("Parent");
    parent.GetTransform().SetPosition({10.0f, 0.0f, 0.0f});
    Platform::SceneObject& object = runtime.ActiveScene().CreateObject("Object");
    object.SetParent(&parent, false);
    // The parent is neither turned nor scaled, so the world position is (10, 0, 0) + (1, 2, 3) =
    // (11, 2, 3), while the world and local rotations are equal.
    object.GetTransform().SetLocalPosition({1.0f, 2.0f, 3.0f});
    object.GetTransform().SetLocalRotation(Platform::Transform::Euler({0.0f, 324.0f, 0.0f}));
    object.GetTransform().SetLocalScale(glm::vec3(1.2f));

    // The row's keys are spliced in after the object's path. That path is also the name the
    // failure text uses.
    const auto step = StepOf<Steps::ExpectTransform>(std::string(R"({"do": "expectTransform", "object": "Parent/Object", )") +
                                                     GetParam().Keys + "}");
    const auto failure = CheckTransform(step, object);
    if (std::string(GetParam().Error).empty())
        EXPECT_FALSE(failure) << *failure;
    else {
        // Must stop the test when there is no failure, since the next line dereferences it.
        ASSERT_TRUE(failure);
        EXPECT_THAT(*failure, HasSubstr(GetParam().Error));
    }
}

// The turn is 324 degrees, and -36 = 324 - 360 and 684 = 324 + 360 are the same turn, so comparing
// the angles as numbers would fail both rows. 330 is 6 degrees off, which fails at the default
// tolerance and holds at 7. For positions the text gives the distance: 11 against 1 is 10 apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpectTransform,
    ::testing::Values(TransformCase{"NegativeAngleIsTheSameTurn", R"("rotation": [0, -36, 0], "localRotation": [0, 324, 0])", ""},
                      TransformCase{"FullTurnsAboutOtherAxesAddUp", R"("rotation": [360, 684, 0])", ""},
                      TransformCase{"WorldAndLocalPositions",
                                    R"("position": [11, 2, 3], "localPosition": [1, 2, 3], "scale": [1.2, 1.2, 1.2])", ""},
                      TransformCase{
                          "RotationOffBySixDegrees", R"("rotation": [0, 330, 0])",
                          "Parent/Object rotation is (0, 324, 0), expected (0, 330, 0): 6 degrees apart (tolerance 0.001)"},
                      TransformCase{"WithinAWiderTolerance", R"("rotation": [0, 330, 0], "tolerance": 7)", ""},
                      TransformCase{"LocalPositionIsNotWorld", R"("localPosition": [11, 2, 3])",
                                    "localPosition is (1, 2, 3), expected (11, 2, 3): 10 apart"},
                      TransformCase{"ScaleIsLocal", R"("scale": [1, 1, 1])", "scale is (1.2, 1.2, 1.2), expected (1, 1, 1)"}),
    [](const auto& info) { return std::string(info.param.Name); });

class Pinch : public ::testing::Test {
protected:
    Pinch() {
        // A fixed size makes the off-screen check predictable: x = 540 is the middle, with 540
        // pixels to either side.
        Platform::Screen::SetResolution(1080, 1920);
        Platform::Input::Reset();
    }
    ~Pinch() override {
        Platform::Input::Reset();
        Platform::Screen::Reset();
    }
    // Each frame's touches as "finger phase x".
    std::vector<std::vector<std::string>> Run(const std::string& json, int stopAfter = 1000) {
        // One entry for each call of the callback, so an empty result means that the pinch was
        // refused before its first frame.
        std::vector<std::vector<std::string>> frames;
        // RunPinch takes the centre already worked out in pixels, so the "at" of each step below
        // repeats 540, 400 by hand. The callback must advance the input itself, before reading it,
        // or the touches just queued would not show up in that frame.
        const auto failure = RunPinch(StepOf<Steps::Pinch>(json), {540.0f, 400.0f}, 1.0f / 30.0f, [&] {
            Platform::Input::AdvanceFrame();
            std::vector<std::string> touches;
            for (const auto& t : Platform::Input::Touches())
                touches.push_back(std::to_string(t.FingerId) + " " + Platform::ToString(t.Phase) + " " +
                                  std::to_string(static_cast<int>(t.Position.x)));
            frames.push_back(touches);
            // Returning false tells the pinch that the viewer has quit.
            return static_cast<int>(frames.size()) < stopAfter;
        });
        if (failure) m_Failure = *failure;
        return frames;
    }
    // Set only by a refused pinch. A later Run that succeeds leaves the old text in place.
    std::string m_Failure;
};

TEST_F(Pinch, FingersGoDownTogetherMoveSymmetricallyAndLiftLast) {
    // Distances are halved around the centre: 200 puts the fingers at 540 - 100 and 540 + 100, and
    // 400 at 340 and 740. The time is about two frames at 1/30 s, so the first move is half way,
    // 300 apart, at 390 and 690. Lifting takes a frame of its own at the final place.
    const auto frames = Run(R"({"do": "pinch", "at": {"screen": [540, 400]}, "from": 200, "to": 400, "seconds": 0.0667})");
    EXPECT_EQ(m_Failure, "");
    const std::vector<std::vector<std::string>> expected = {
        {"0 Began 440", "1 Began 640"},
        {"0 Moved 390", "1 Moved 690"},
        {"0 Moved 340", "1 Moved 740"},
        {"0 Ended 340", "1 Ended 740"},
    };
    EXPECT_EQ(frames, expected);
}

TEST_F(Pinch, RefusesFingersOffTheScreenOrAlreadyDown) {
    // The start fits, but at 1200 apart the left finger would end at 540 - 600 = -60. The whole
    // path is judged first, so no finger goes down.
    EXPECT_TRUE(Run(R"({"do": "pinch", "at": {"screen": [540, 400]}, "from": 200, "to": 1200})").empty());
    EXPECT_THAT(m_Failure, HasSubstr("off the screen at x -60.0"));
    Platform::ScopedLogCapture log;
    // Finger 0 is still free, but a pinch needs both, so it is refused without a single frame.
    Platform::Input::TouchDown(1, {10.0f, 10.0f});
    EXPECT_TRUE(Run(R"({"do": "pinch", "at": {"screen": [540, 400]}, "from": 200, "to": 300})").empty());
    EXPECT_EQ(m_Failure, "finger 1 is already down");
}

TEST_F(Pinch, AViewerThatQuitsEndsThePinch) {
    // The callback returns false on its second frame. The pinch stops at once and does not count
    // that as a failure.
    EXPECT_EQ(Run(R"({"do": "pinch", "at": {"screen": [540, 400]}, "from": 200, "to": 300})", 2).size(), 2u);
    EXPECT_EQ(m_Failure, "");
}

} // namespace
