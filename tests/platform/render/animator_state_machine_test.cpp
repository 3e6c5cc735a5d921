/*
 * Drives AnimatorStateMachine and the JSON reader of AnimatorController without a scene or a frame
 * loop. A description goes through FromJson into a shared, read-only controller; a machine built
 * on it keeps its own parameter values and, per layer, the current state and its clock. Setters
 * just store a value. Transitions are taken when Evaluate is called with the frame's seconds, so a
 * test sets parameters, evaluates and then reads CurrentState. The controller tests at the end
 * feed faulty descriptions and compare the error texts word for word.
 */
#include "platform/render/animator_state_machine.h"

#include <gtest/gtest.h>

#include <memory>

namespace Platform {
namespace {

using json = nlohmann::json;

// FromJson returns a controller even when it has dropped faulty entries, so the error list has to
// be checked here. The call to errors.front() is reached on failure alone, because GoogleTest
// evaluates the streamed message just then; on an empty list it would be undefined.
std::shared_ptr<const AnimatorController> Load(const json& description) {
    std::vector<std::string> errors;
    auto controller = std::make_shared<AnimatorController>(AnimatorController::FromJson(description, errors));
    EXPECT_TRUE(errors.empty()) << errors.front();
    return controller;
}

// A door: it opens while "Door" is true (after an "Opening" second), closes when it goes false,
// and any layer state falls back to "Closed" when Step is set to -1.
const json k_Door = json::parse(R"({
  "Parameters": [{"Name": "Door", "Type": "Bool"}, {"Name": "Step", "Type": "Int", "Default": 2}],
  "Layers": [
    {"Name": "Door", "DefaultState": "Closed",
     "States": [{"Name": "Open", "Tag": "Waiting"}, {"Name": "Closed", "Tag": "Waiting"}, {"Name": "Opening"}],
     "Transitions": [
       {"From": "Closed", "To": "Opening", "Conditions": [{"Parameter": "Door", "Mode": "If"}]},
       {"From": "Opening", "To": "Open", "ExitTime": 1.0},
       {"From": "Open", "To": "Closed", "Conditions": [{"Parameter": "Door", "Mode": "IfNot"}]},
       {"From": "*", "To": "Closed", "Conditions": [{"Parameter": "Step", "Mode": "Less", "Threshold": 0}]}]},
    {"Name": "Light",
     "States": [{"Name": "Off"}, {"Name": "Dim"}, {"Name": "Bright"}],
     "Transitions": [
       {"From": "Off", "To": "Dim", "Conditions": [{"Parameter": "Step", "Mode": "Greater", "Threshold": 0},
                                                  {"Parameter": "Step", "Mode": "Less", "Threshold": 3}]},
       {"From": "Dim", "To": "Bright", "Conditions": [{"Parameter": "Step", "Mode": "Equals", "Threshold": 3}]},
       {"From": "Bright", "To": "Off", "Conditions": [{"Parameter": "Step", "Mode": "NotEqual", "Threshold": 3}]}]}]
})");

TEST(AnimatorStateMachine, TransitionsFollowConditionsOneStepPerFrame) {
    // With the defaults Step is 2, so the Light layer could leave Off from the start, yet it stays
    // there until the first Evaluate.
    AnimatorStateMachine machine(Load(k_Door));
    EXPECT_TRUE(machine.CurrentState(0).IsName("Closed"));
    EXPECT_TRUE(machine.CurrentState(0).IsName("Door.Closed"));
    EXPECT_TRUE(machine.CurrentState(0).IsTag("Waiting"));
    EXPECT_TRUE(machine.CurrentState(1).IsName("Off")) << "first state when no default is named";

    ASSERT_TRUE(machine.SetBool("Door", true));
    EXPECT_TRUE(machine.CurrentState(0).IsName("Closed")) << "nothing moves before the frame's evaluation";
    machine.Evaluate(0.1f);
    EXPECT_TRUE(machine.CurrentState(0).IsName("Opening"));
    EXPECT_FALSE(machine.CurrentState(0).IsTag("Waiting"));
    EXPECT_TRUE(machine.CurrentState(1).IsName("Dim")) << "Step 2 satisfies both conditions";

    // 0.6 s is short of the ExitTime of 1.0, and the next 0.5 s takes the total past it. The clock
    // of Open then starts at 0, so the overshoot is not carried over.
    machine.Evaluate(0.6f);
    EXPECT_TRUE(machine.CurrentState(0).IsName("Opening")) << "exit time of one second not reached";
    machine.Evaluate(0.5f);
    EXPECT_TRUE(machine.CurrentState(0).IsName("Open"));
    EXPECT_FLOAT_EQ(machine.CurrentState(0).Time(), 0.0f);

    machine.SetBool("Door", false);
    machine.SetInteger("Step", 3);
    machine.Evaluate(0.1f);
    EXPECT_TRUE(machine.CurrentState(0).IsName("Closed"));
    EXPECT_TRUE(machine.CurrentState(1).IsName("Bright"));
    machine.Evaluate(0.1f);
    EXPECT_TRUE(machine.CurrentState(1).IsName("Bright")) << "one transition per frame, no chaining";
}

TEST(AnimatorStateMachine, AnyStateTransitionWinsButDoesNotRestartItsTarget) {
    AnimatorStateMachine machine(Load(k_Door));
    machine.SetBool("Door", true);
    machine.Evaluate(0.1f); // Opening
    // Step -1 meets the condition of the "*" transition, which takes the layer from Opening to
    // Closed long before the ExitTime of Opening has run.
    machine.SetInteger("Step", -1);
    machine.Evaluate(0.1f);
    EXPECT_TRUE(machine.CurrentState(0).IsName("Closed")) << "any-state beats the own transitions";
    // Door goes false so that Closed has no transition of its own to take. The "*" condition still
    // holds in both evaluations, but its target is already the current state, so the clock adds up
    // 0.25 + 0.25 = 0.5 where a re-entry would have put it back to 0.
    machine.SetBool("Door", false);
    machine.Evaluate(0.25f);
    machine.Evaluate(0.25f);
    EXPECT_TRUE(machine.CurrentState(0).IsName("Closed"));
    EXPECT_FLOAT_EQ(machine.CurrentState(0).Time(), 0.5f) << "time runs on: the state was not re-entered";
}

TEST(AnimatorStateMachine, ParametersAreTypedAndResetToDefaults) {
    AnimatorStateMachine machine(Load(k_Door));
    EXPECT_EQ(machine.GetInteger("Step"), 2);
    EXPECT_EQ(machine.GetBool("Door"), false);
    EXPECT_FALSE(machine.SetBool("Step", true)) << "wrong type";
    EXPECT_FALSE(machine.SetInteger("Door", 1)) << "wrong type";
    EXPECT_FALSE(machine.SetBool("Missing", true));
    // A getter of the wrong type gives nullopt, which a caller can tell from a stored false or 0.
    EXPECT_EQ(machine.GetBool("Step"), std::nullopt);
    EXPECT_EQ(machine.GetInteger("Step"), 2) << "failed sets change nothing";

    machine.SetBool("Door", true);
    machine.Evaluate(0.1f);
    machine.Reset();
    EXPECT_EQ(machine.GetBool("Door"), false);
    EXPECT_TRUE(machine.CurrentState(0).IsName("Closed"));
}

TEST(AnimatorStateMachine, LayersAreFoundByNameAndBadIndicesGiveAnEmptyState) {
    AnimatorStateMachine machine(Load(k_Door));
    EXPECT_EQ(machine.GetLayerIndex("Light"), 1);
    EXPECT_EQ(machine.GetLayerIndex("light"), -1) << "case-sensitive";
    // The controller has layers 0 and 1, so 2 is the first index past the end, and -1 is what
    // GetLayerIndex returns for an unknown name.
    for (int index : {-1, 2}) {
        const AnimatorStateInfo info = machine.CurrentState(index);
        EXPECT_FALSE(info.Valid());
        EXPECT_FALSE(info.IsTag("")) << "an empty tag does not match a missing state";
        EXPECT_FALSE(info.IsName(""));
    }
    EXPECT_TRUE(machine.CurrentState(1).IsTag("")) << "a state without a tag has the empty tag";
}

TEST(AnimatorController, ReportsEachFaultAndKeepsTheRest) {
    const json description = json::parse(R"({
      "Parameters": [{"Name": "A", "Type": "Bool"}, {"Name": "A", "Type": "Bool"},
                     {"Name": "N", "Type": "Float"}, {"Name": "I", "Type": "Int", "Default": "x"}],
      "Layers": [
        {"Name": "Base", "DefaultState": "Nowhere",
         "States": [{"Name": "S"}, {"Name": "T", "Tag": 3}, {"Name": "S"}],
         "Transitions": [
           {"From": "S", "To": "T", "Conditions": [{"Parameter": "A", "Mode": "If"}]},
           {"From": "S", "To": "Q"},
           {"From": "S", "To": "T", "Conditions": [{"Parameter": "A", "Mode": "Greater", "Threshold": 1}]},
           {"From": "T", "To": "S", "Conditions": [{"Parameter": "Z", "Mode": "If"}]},
           {"From": "T", "To": "S", "ExitTime": -1}]},
        {"Name": "Base", "States": [{"Name": "X"}]},
        {"Name": "Empty", "States": []}]
    })");
    std::vector<std::string> errors;
    const AnimatorController controller = AnimatorController::FromJson(description, errors);
    // Numbers in the messages are positions in the description, not among the entries kept: the
    // third layer is still layer 2 though layer 1 was refused. The order counts too, since whole
    // vectors are compared; the default state is reported after the faults of the states and
    // before those of the transitions.
    const std::vector<std::string> expected = {
        "animator parameter 1: duplicate parameter \"A\"",
        "animator parameter 2 \"N\": unknown type \"Float\" (Bool or Int)",
        "animator parameter 3 \"I\": \"Default\" must be an integer",
        "animator layer 0 \"Base\" state 1: \"Tag\" must be a string",
        "animator layer 0 \"Base\" state 2: duplicate state \"S\"",
        "animator layer 0 \"Base\": unknown default state \"Nowhere\"; the first state is used",
        "animator layer 0 \"Base\" transition 1: unknown state \"Q\"",
        "animator layer 0 \"Base\" transition 2 condition 0: mode \"Greater\" does not fit the Boolean parameter \"A\"",
        "animator layer 0 \"Base\" transition 3 condition 0: unknown parameter \"Z\"",
        "animator layer 0 \"Base\" transition 4: \"ExitTime\" must be a number of seconds, zero or more",
        "animator layer 1 \"Base\": duplicate layer name",
        "animator layer 2 \"Empty\": has no states",
    };
    EXPECT_EQ(errors, expected);
    // What is left is parameter A and layer Base with S, T and transition 0. A transition with a
    // bad condition or ExitTime is dropped as a whole; without its condition it would fire
    // unasked.
    ASSERT_EQ(controller.Parameters.size(), 1u);
    ASSERT_EQ(controller.Layers.size(), 1u);
    EXPECT_EQ(controller.Layers[0].States.size(), 2u) << "T is kept, without its tag";
    EXPECT_EQ(controller.Layers[0].Transitions.size(), 1u);

    AnimatorStateMachine machine(std::make_shared<AnimatorController>(controller));
    machine.SetBool("A", true);
    // A frame of zero length is enough, because S to T rests on a condition and has no ExitTime.
    machine.Evaluate(0.0f);
    EXPECT_TRUE(machine.CurrentState(0).IsName("T")) << "the sound transition still works";
}

TEST(AnimatorController, NonObjectDescriptionsAreReported) {
    std::vector<std::string> errors;
    // A null value counts as having no controller. The array and the wrongly typed Layers each add
    // an error to the same list, so two are expected at the end.
    EXPECT_TRUE(AnimatorController::FromJson(json(), errors).Layers.empty());
    EXPECT_TRUE(errors.empty()) << "no controller is not an error";
    AnimatorController::FromJson(json::array(), errors);
    AnimatorController::FromJson(json::parse(R"({"Layers": 4})"), errors);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"animator: the controller must be an object", "animator: \"Layers\" must be a list"}));
}

} // namespace
} // namespace Platform
