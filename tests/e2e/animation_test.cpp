// A model's own animation driven by the content: a layer button in the package switches a layer
// whose list sets an animator flag; the state the animator enters plays the package's clip, and
// the scenario sees the clip's pose a second later. Package and scenario are written here.
#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "tests/platform/render/animation_fixtures.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace AnimationFixtures;
using namespace OrvantoApp;

// "showcase": a door (node 1) that the clip "DoorOpen" turns by 90 degrees about y in half a
// second, and a switch (node 2) that is a layer button of layer 1. Layer 1's on-list sets the
// animator's "Open", whose state "Opening" plays the clip once.
GltfFile ShowcaseFile() {
    GltfFile file;
    const json animator = {
        {"type", "Animator"},
        {"Controller",
         {{"Parameters", json::array({{{"Name", "Open"}, {"Type", "Bool"}}})},
          {"Layers",
           json::array(
               {{{"Name", "Open"},
                 {"States", json::array({{{"Name", "Closed"}, {"Tag", "Waiting"}}, {{"Name", "Opening"}, {"Clip", "DoorOpen"}}})},
                 {"Transitions", json::array({{{"From", "Closed"},
                                               {"To", "Opening"},
                                               {"Conditions", json::array({{{"Parameter", "Open"}, {"Mode", "If"}}})}}})}}})}}}};
    const json root = {{"name", "showcase"},
                       {"children", {1, 2}},
                       {"extras",
                        {{"components", json::array({animator,
                                                     {{"type", "XrAnimatorHelper"}},
                                                     {{"type", "Layer"},
                                                      {"LayerId", 1},
                                                      {"TurnedOnAtStart", false},
                                                      {"OnEvents", json::array({{{"target", ""},
                                                                                 {"component", "XrAnimatorHelper"},
                                                                                 {"operation", "SetAnimatorBoolToTrue"},
                                                                                 {"argument", "Open"}}})}}})}}}};
    const json button = {
        {"name", "Switch"},
        {"translation", {0.3, 0.05, 0}},
        {"extras",
         {{"components",
           json::array(
               {{{"type", "Button"}},
                {{"type", "LayerButton"}, {"LayerId", 1}},
                {{"type", "BoxCollider"}, {"Size", {0.1, 0.1, 0.1}}},
                {{"type", "DoAction"},
                 {"Trigger", "ON_MOUSE_UP"},
                 {"Action", json::array({{{"target", "Switch"}, {"component", "Button"}, {"operation", "Click"}}})}}})}}}};
    file.Json["nodes"] = json::array({root, {{"name", "Door"}}, button});
    file.Json["scenes"] = json::array({{{"name", "showcase"}, {"nodes", {0}}}});
    const float s = std::sqrt(0.5f);
    AddClip(file, "DoorOpen", 1, "rotation", "LINEAR", {0, 0.5f}, {0, 0, 0, 1, 0, s, 0, s}, "VEC4", 2);
    return file;
}

TEST(AnimationJourney, ALayerButtonSetsTheFlagWhoseStatePlaysTheClip) {
    TestSupport::TempFolder folder("orvanto-e2e-animation");
    const std::vector<std::uint8_t> package = ShowcaseFile().Glb();
    folder.Write("showcase.glb", std::string(package.begin(), package.end()));
    const json steps = json::array({
        {{"time", 0}, {"do", "handover"}, {"package", "showcase.glb"}, {"name", "showcase"}, {"version", 1}},
        {{"do", "wait"}, {"state", "ObjectPlacing"}, {"timeout", 10}},
        {{"do", "wait"}, {"seconds", 0.5}},
        {{"do", "tap"}, {"world", {0, 0, 0.5}}},
        {{"do", "expectState"}, {"state", "Presentation"}},
        {{"do", "wait"}, {"seconds", 1}},
        {{"do", "expectTransform"}, {"object", "**/showcase/Door"}, {"localRotation", {0, 0, 0}}, {"tolerance", 0.01}},
        {{"do", "tap"}, {"object", "**/showcase/Switch"}},
        {{"do", "wait"}, {"seconds", 1}},
        {{"do", "expectTransform"}, {"object", "**/showcase/Door"}, {"localRotation", {0, 90, 0}}, {"tolerance", 0.01}},
    });
    const auto scenarioFile = folder.Write("animation.scenario.json", json{{"steps", steps}}.dump());

    SimulatorOptions options;
    options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
    Simulator simulator(options);
    const RunResult result = simulator.Run(LoadScenario(scenarioFile.string()));
    EXPECT_TRUE(result.Passed) << result.Failure << "\n" << result.SummaryText();
    EXPECT_EQ(result.ClipsPlayed, std::vector<std::string>{"DoorOpen"});
    EXPECT_NE(result.SummaryText().find("  clips played: DoorOpen\n"), std::string::npos);
}

} // namespace
