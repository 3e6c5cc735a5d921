/*
 * Runs callback lists, loaded from JSON or filled by code, and compares what their targets record.
 * Build parses a template, instantiates it in the fixture's scene and leaves a Panel whose OnOpen
 * list the test then invokes. The Door operations write to the Calls() transcript, which outlives
 * one invocation, so it is cleared before each run that is compared. Load problems are read both
 * from the errors vector and from the captured log.
 */
#include "platform/scene/callback_list.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "test_components.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Platform {
namespace {

using Testing::Calls;
using Testing::Door;

class CallbackLists : public ::testing::Test {
protected:
    CallbackLists() { Testing::RegisterTestComponents(m_Registry); }

    // A root "Panel" with a Door whose OnOpen holds `calls`, and a child "Lamp" with a Door.
    SceneObject& Build(const char* calls, std::vector<LoadError>* errors = nullptr) {
        // Kept apart from the caller's `errors`, which receives only what Instantiate reports. An
        // unknown operation name therefore has to pass parsing and surface at instantiation.
        std::vector<LoadError> parseErrors;
        Template t;
        t.Source = "panel.template";
        t.Root = ParseTemplateNode(nlohmann::json::parse(std::string(R"({"name": "Panel", "components": [
            {"type": "Door", "OnOpen": )") + calls + R"(}],
            "children": [{"name": "Lamp", "components": [{"type": "Door"}]}]})"),
                                   t.Source, parseErrors);
        EXPECT_TRUE(parseErrors.empty());
        // Drops what an earlier Build in the same test recorded; without it the later comparisons
        // would also see the older calls.
        Calls().clear();
        return m_Scene.Instantiate(t, nullptr, errors);
    }

    // Declaration order matters for these three members: the scene is given the registry's
    // address, so the registry is built before it and destroyed after it, while the log capture
    // spans both.
    ScopedLogCapture m_Log;
    ComponentRegistry m_Registry;
    Scene m_Scene{"test", &m_Registry};
};

TEST_F(CallbackLists, RunsCallsInOrderWithEveryArgumentKindAndOverload) {
    // Targets are relative to Panel: "Lamp" is its child and "" is Panel itself. The JSON value
    // picks the overload, so Play takes "Wave" as a string and the object form as a Door, and the
    // integer 2 reaches SetSpeed as 2.000000.
    SceneObject& panel = Build(R"([
        {"target": "Lamp", "component": "Door", "operation": "Ping"},
        {"target": "Lamp", "component": "Door", "operation": "Say", "argument": "hello"},
        {"target": "Lamp", "component": "Door", "operation": "SetCount", "argument": -3},
        {"target": "Lamp", "component": "Door", "operation": "SetSpeed", "argument": 0.5},
        {"target": "Lamp", "component": "Door", "operation": "SetSpeed", "argument": 2},
        {"target": "Lamp", "component": "Door", "operation": "SetOpen", "argument": true},
        {"target": "Lamp", "component": "Door", "operation": "Link", "argument": {"object": ""}},
        {"target": "Lamp", "component": "Door", "operation": "Play", "argument": "Wave"},
        {"target": "Lamp", "component": "Door", "operation": "Play", "argument": {"object": "", "component": "Door"}},
        {"target": "Lamp", "operation": "SetActive", "argument": false},
        {"target": "", "component": "Door", "operation": "Ping"}
    ])");
    EXPECT_TRUE(m_Log.Lines().empty());
    panel.GetComponent<Door>()->OnOpen.Invoke();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Lamp.Ping()", "Lamp.Say(hello)", "Lamp.SetCount(-3)", "Lamp.SetSpeed(0.500000)",
                                                 "Lamp.SetSpeed(2.000000)", "Lamp.SetOpen(true)", "Lamp.Link(Panel)",
                                                 "Lamp.Play(string Wave)", "Lamp.Play(Door on Panel)", "Panel.Ping()"}));
    // SetActive acts on the object and records nothing, so eleven entries give ten transcript
    // lines and its effect is read here instead.
    EXPECT_FALSE(panel.FindChild("Lamp")->ActiveSelf());
}

TEST_F(CallbackLists, UnknownOperationIsALoadErrorAndTheOtherEntriesStillRun) {
    std::vector<LoadError> errors;
    SceneObject& panel = Build(R"([
        {"target": "Lamp", "component": "Door", "operation": "Ping"},
        {"target": "Lamp", "component": "Door", "operation": "Explode"},
        {"target": "Lamp", "operation": "SetActive", "argument": "yes"},
        {"target": "Lamp", "component": "Door", "operation": "Say", "argument": 3, "kind": "string"},
        {"target": "Lamp", "component": "Door", "operation": "Say", "argument": "after"}
    ])",
                               &errors);
    // The three bad entries are joined into one error for the field. Calls are numbered from 0, so
    // calls 1, 2 and 3 are refused while 0 and 4 stay in the list and run.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ToString(),
              "panel.template: node \"Panel\": field \"OnOpen\": call 1: unknown operation \"Explode\" of \"Door\"; "
              "call 2: operation \"SetActive\" of \"SceneObject\" takes a bool argument, not a string argument; "
              "call 3: the argument is int, not string");
    EXPECT_TRUE(m_Log.Contains(errors[0].ToString()));
    panel.GetComponent<Door>()->OnOpen.Invoke();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Lamp.Ping()", "Lamp.Say(after)"}));
}

TEST_F(CallbackLists, SkipsDestroyedTargetsAndSurvivesItsOwnerBeingDestroyed) {
    SceneObject& panel = Build(R"([
        {"target": "Lamp", "component": "Door", "operation": "Ping"},
        {"target": "", "component": "Door", "operation": "Ping"}
    ])");
    Door& owner = *panel.GetComponent<Door>();
    Ref<Door> ownerRef = owner.GetRef<Door>();
    // Lives on the stack, outside the scene, so it is still there after its third listener
    // destroys Panel. From then on `owner` refers to a destroyed Door, which is why the last
    // listener asks ownerRef.
    CallbackList outer;
    outer.AddListener([&] { Calls().push_back("first"); });
    outer.AddListener([&] { owner.OnOpen.Invoke(); });
    outer.AddListener([&] { m_Scene.DestroyImmediate(panel); }); // takes the list's owner with it
    // The exception ends this listener only: it is logged under the name "listener" and the next
    // one still runs.
    outer.AddListener([&] { throw std::runtime_error("bad"); });
    outer.AddListener([&] { Calls().push_back(ownerRef ? "owner alive" : "owner gone"); });
    outer.Invoke();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "Lamp.Ping()", "Panel.Ping()", "owner gone"}));
    EXPECT_TRUE(m_Log.Contains("Callback \"listener\" failed: bad"));

    // A list whose run destroys the list itself finishes that run.
    SceneObject& host = Build("[]");
    Door& hostDoor = *host.GetComponent<Door>();
    hostDoor.OnOpen.AddListener([&] { m_Scene.DestroyImmediate(host); });
    // Captures nothing, because host and its Door are already destroyed when this runs.
    hostDoor.OnOpen.AddListener([] { Calls().push_back("ran after its list was destroyed"); });
    hostDoor.OnOpen.Invoke();
    EXPECT_EQ(Calls(), std::vector<std::string>{"ran after its list was destroyed"});

    // Calls whose target is gone do nothing.
    SceneObject& again = Build(R"([{"target": "Lamp", "component": "Door", "operation": "Ping"},
                                   {"target": "", "component": "Door", "operation": "Ping"}])");
    // Only Lamp goes. Panel still owns the list, so the first call is skipped and the second runs.
    m_Scene.DestroyImmediate(*again.FindChild("Lamp"));
    again.GetComponent<Door>()->OnOpen.Invoke();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Panel.Ping()"});
}

TEST_F(CallbackLists, CodeAddedCallsAreCheckedAgainstThePublishedOperations) {
    SceneObject& lamp = m_Scene.CreateObject("Lamp");
    Door& door = lamp.AddComponent<Door>();
    CallbackList list;
    EXPECT_TRUE(list.Add(door, "SetSpeed", 4, &m_Registry)); // an integer fits a float operation
    EXPECT_TRUE(list.Add(door, "Play", Ref<SceneEntity>(door.GetRef()), &m_Registry));
    EXPECT_TRUE(list.Add(lamp, "SetActive", false, &m_Registry));
    // A refused Add returns false, logs one message and adds nothing: the Invoke below shows the
    // three accepted calls alone.
    EXPECT_FALSE(list.Add(door, "Missing", {}, &m_Registry));
    EXPECT_FALSE(list.Add(lamp, "SetActive", std::string("no"), &m_Registry));
    EXPECT_FALSE(list.Add(door, "Play", 3, &m_Registry));
    EXPECT_EQ(m_Log.Texts(),
              (std::vector<std::string>{
                  "unknown operation \"Missing\" of \"Door\"",
                  "operation \"SetActive\" of \"SceneObject\" takes a bool argument, not a string argument",
                  "operation \"Play\" of \"Door\" takes a string argument or an object argument, not an int argument",
              }));
    Calls().clear();
    list.Invoke();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Lamp.SetSpeed(4.000000)", "Lamp.Play(Door on Lamp)"}));
    EXPECT_FALSE(lamp.ActiveSelf());
}

} // namespace
} // namespace Platform
