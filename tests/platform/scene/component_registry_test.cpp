/*
 * Covers the way from JSON to live objects: ParseTemplateNode and ParseSceneText turn JSON into
 * template nodes, and Scene::Instantiate makes objects from them by means of the types, fields and
 * operations in a ComponentRegistry. Paths to other nodes are resolved inside the new hierarchy,
 * counted from its root. Faults are collected as LoadErrors with source and node path while the
 * sound rest still loads, so the tests check error texts as well as surviving values. Cloning,
 * inheritance between component types and recovery after an exception use the same fixture.
 */
#include "platform/scene/component_registry.h"

#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "test_components.h"

#include <glm/gtc/epsilon.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

namespace Platform {
namespace {

using nlohmann::json;
using Testing::Door;
using Testing::Knob;
using Testing::Mode;

class Templates : public ::testing::Test {
protected:
    Templates() { Testing::RegisterTestComponents(m_Registry); }

    // Fails the test on a structural error, so errors seen later come from Instantiate. Unknown
    // component types and fields are not structural: parsing lets them through.
    Template Parse(const json& root, std::string source = "door.template") {
        std::vector<LoadError> errors;
        Template t;
        t.Source = std::move(source);
        t.Root = ParseTemplateNode(root, t.Source, errors);
        EXPECT_TRUE(errors.empty()) << errors.front().ToString();
        return t;
    }

    // The scene is given the registry's address, so the registry is declared before it, and the
    // log capture before both to outlast them.
    ScopedLogCapture m_Log;
    ComponentRegistry m_Registry;
    Scene m_Scene{"test", &m_Registry};
};

// Several tests rely on this layout: Items mixes the root (""), a child and null, Hinge starts
// inactive, and Back carries a Door that is disabled.
const json k_DoorTemplate = json::parse(R"({
  "name": "House", "tag": "Building", "position": [1, 2, 3], "rotation": [0, 90, 0],
  "components": [{"type": "Door", "Label": "front", "Count": 3, "Speed": 1.5, "Open": true, "Mode": "HIDE",
                  "Offset": [1, 2, 3], "Tint": "#FF000080", "Ids": [4, 5], "Target": "Frame/Hinge",
                  "Partner": "Back", "Items": ["", "Back", null],
                  "OnOpen": [{"target": "Back", "component": "Door", "operation": "Say", "argument": "hi"},
                             {"target": "Frame", "operation": "SetActive", "argument": false}]}],
  "children": [{"name": "Frame", "children": [{"name": "Hinge", "active": false}]},
               {"name": "Back", "components": [{"type": "Door", "Label": "back", "enabled": false}]}]
})");

TEST_F(Templates, ReadsEveryFieldKindAndResolvesPathsInsideTheNewHierarchy) {
    Template t = Parse(k_DoorTemplate);
    std::vector<LoadError> errors;
    SceneObject& house = m_Scene.Instantiate(t, nullptr, &errors);
    EXPECT_TRUE(errors.empty()) << errors.front().ToString();

    EXPECT_EQ(house.Tag(), "Building");
    auto* door = house.GetComponent<Door>();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->Label, "front");
    EXPECT_EQ(door->Count, 3);
    EXPECT_FLOAT_EQ(door->Speed, 1.5f);
    EXPECT_TRUE(door->Open);
    EXPECT_EQ(door->DoorMode, Mode::HIDE);
    EXPECT_EQ(door->Offset, glm::vec3(1, 2, 3));
    // The hex pair 80 is 128, so alpha is 128/255, about 0.502. That has no exact float value,
    // hence the comparison with a tolerance.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(door->Tint, glm::vec4(1, 0, 0, 128.0f / 255.0f), 1e-6f)));
    EXPECT_EQ(door->Ids, (std::vector<int>{4, 5}));
    EXPECT_EQ(door->Target.Get(), house.FindChild("Frame/Hinge"));
    SceneObject* back = house.FindChild("Back");
    // Partner refers to a component, so its path names the node and the field's type picks the
    // Door on it, while Items refer to objects. The null entry is kept as an empty third item and
    // not skipped.
    EXPECT_EQ(door->Partner.Get(), back->GetComponent<Door>());
    ASSERT_EQ(door->Items.size(), 3u);
    EXPECT_EQ(door->Items[0].Get(), &house);
    EXPECT_EQ(door->Items[1].Get(), back);
    EXPECT_FALSE(door->Items[2]);
    EXPECT_FALSE(back->GetComponent<Door>()->Enabled());
    EXPECT_FALSE(house.FindChild("Frame/Hinge")->ActiveSelf());

    Testing::Calls().clear();
    door->OnOpen.Invoke();
    // Back's Door is disabled, yet the call reaches it: being disabled does not stop its
    // operations.
    EXPECT_EQ(Testing::Calls(), std::vector<std::string>{"Back.Say(hi)"});
    EXPECT_FALSE(house.FindChild("Frame")->ActiveSelf());
}

TEST_F(Templates, TwoInstancesAreIndependentAndPointInsideThemselves) {
    Template t = Parse(k_DoorTemplate);
    SceneObject& a = m_Scene.Instantiate(t);
    SceneObject& b = m_Scene.Instantiate(t);
    auto* da = a.GetComponent<Door>();
    auto* db = b.GetComponent<Door>();
    EXPECT_NE(da, db);
    EXPECT_EQ(da->Target.Get(), a.FindChild("Frame/Hinge"));
    EXPECT_EQ(db->Target.Get(), b.FindChild("Frame/Hinge"));
    EXPECT_EQ(db->Partner.Get(), b.FindChild("Back")->GetComponent<Door>());

    da->Count = 99;
    EXPECT_EQ(db->Count, 3);
    Testing::Calls().clear();
    db->OnOpen.Invoke();
    EXPECT_TRUE(a.FindChild("Frame")->ActiveSelf());
    EXPECT_FALSE(b.FindChild("Frame")->ActiveSelf());

    // Had b pointed into a, destroying a would have emptied db->Partner.
    m_Scene.DestroyImmediate(a);
    EXPECT_TRUE(db->Partner);
    EXPECT_EQ(m_Scene.RootObjects(), std::vector<SceneObject*>{&b});
}

TEST_F(Templates, CloneOfLiveObjectRemapsInternalReferencesAndKeepsExternalOnes) {
    SceneObject& outside = m_Scene.CreateObject("Outside");
    SceneObject& original = m_Scene.Instantiate(Parse(k_DoorTemplate));
    auto* door = original.GetComponent<Door>();
    // These changes are made after loading, so the clone can be told from a fresh instance of the
    // template: Count is 42 instead of 3, and there are a fourth item, a third call and a moved
    // root.
    door->Count = 42;
    door->Items.push_back(outside.GetRef());
    door->OnOpen.Add(outside, "SetActive", false, &m_Registry);
    original.GetTransform().SetPosition({5, 0, 0});

    SceneObject& clone = m_Scene.Instantiate(original);
    auto* copy = clone.GetComponent<Door>();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, door);
    EXPECT_EQ(copy->Count, 42);
    EXPECT_EQ(copy->Label, "front");
    EXPECT_EQ(copy->DoorMode, Mode::HIDE);
    EXPECT_EQ(copy->Target.Get(), clone.FindChild("Frame/Hinge"));
    EXPECT_EQ(copy->Partner.Get(), clone.FindChild("Back")->GetComponent<Door>());
    EXPECT_EQ(copy->Items[0].Get(), &clone);
    // Outside is not part of the cloned hierarchy, so item 3 and call 2 still point to it, while
    // references within House now point to their counterparts in the clone.
    EXPECT_EQ(copy->Items[3].Get(), &outside);
    EXPECT_FALSE(clone.FindChild("Back")->GetComponent<Door>()->Enabled());
    EXPECT_FALSE(clone.FindChild("Frame/Hinge")->ActiveSelf());
    EXPECT_EQ(clone.GetTransform().Position(), glm::vec3(5, 0, 0));
    ASSERT_EQ(copy->OnOpen.Count(), 3u);
    EXPECT_EQ(copy->OnOpen.Calls()[0].Target.Get(), clone.FindChild("Back")->GetComponent<Door>());
    EXPECT_EQ(copy->OnOpen.Calls()[2].Target.Get(), &outside);

    // Cloning an object under one of its own children does not walk into the clone.
    SceneObject& nested = m_Scene.Instantiate(original, original.FindChild("Frame"));
    EXPECT_EQ(nested.Parent(), original.FindChild("Frame"));
    // The copy was placed under the very Frame that was being copied. Its own Frame must have
    // Hinge as its one child; a copy that took in the growing original would have a second.
    EXPECT_EQ(nested.FindChild("Frame")->ChildCount(), 1u);
}

TEST_F(Templates, ProblemsAreReportedWithFileAndNodePathAndTheRestLoads) {
    json root = json::parse(R"({
      "name": "Root",
      "components": [{"type": "Nope"}, {"type": "Knob", "Turns": 2, "Twists": 1}],
      "children": [{"name": "Panel", "components": [
          {"type": "Door", "Count": "three", "Mode": "OPEN", "Target": "Missing", "Speed": 2,
           "OnOpen": [{"target": "", "component": "Knob", "operation": "Spin"},
                      {"target": "Panel", "component": "Door", "operation": "SetCount", "argument": 7},
                      {"target": "Gone", "component": "Door", "operation": "Ping"},
                      {"target": "", "component": "Door", "operation": "Ping", "argument": true}]}]}]
    })");
    Template t = Parse(root, "pack/room.template");
    // A dry check finds the same problems and leaves nothing behind.
    std::vector<LoadError> checked = m_Scene.Check(t);
    EXPECT_EQ(m_Scene.ObjectCount(), 0u);
    // The log has to be checked before Instantiate, which writes its errors there; Check just
    // returns them.
    EXPECT_TRUE(m_Log.Lines().empty());

    std::vector<LoadError> errors;
    SceneObject& made = m_Scene.Instantiate(t, nullptr, &errors);

    std::vector<std::string> texts;
    for (const auto& e : errors) texts.push_back(e.ToString());
    // The order is part of what is tested. Targets that cannot be found come after the wrong
    // values, because paths are resolved in a later step, so OnOpen appears twice: first with
    // calls 0 and 3 joined into one error, then with the target of call 2.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "pack/room.template: node \"Root\": unknown component type \"Nope\"",
                         "pack/room.template: node \"Root\": unknown field \"Twists\" of component type \"Knob\"",
                         "pack/room.template: node \"Root/Panel\": field \"Count\": expected an integer, got a string",
                         "pack/room.template: node \"Root/Panel\": field \"Mode\": unknown value \"OPEN\" (expected "
                         "one of SHOW, HIDE, TOGGLE)",
                         "pack/room.template: node \"Root/Panel\": field \"OnOpen\": call 0: unknown operation "
                         "\"Spin\" of \"Knob\"; call 3: operation \"Ping\" of \"Door\" takes no argument, not a bool argument",
                         "pack/room.template: node \"Root/Panel\": field \"OnOpen\": unknown target \"Gone\"",
                         "pack/room.template: node \"Root/Panel\": field \"Target\": unknown target \"Missing\"",
                     }));
    for (const auto& line : texts) EXPECT_TRUE(m_Log.Contains(line)) << line;
    ASSERT_EQ(checked.size(), errors.size());
    for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(checked[i].ToString(), texts[i]);

    // Everything else loaded.
    EXPECT_EQ(made.GetComponent<Knob>()->Turns, 2);
    auto* door = made.FindChild("Panel")->GetComponent<Door>();
    ASSERT_NE(door, nullptr);
    EXPECT_FLOAT_EQ(door->Speed, 2.0f);
    // Calls 0 and 3 were dropped. Call 2 stays although its target Gone was not found, and does
    // nothing when invoked, so a single record is left.
    ASSERT_EQ(door->OnOpen.Count(), 2u);
    Testing::Calls().clear();
    door->OnOpen.Invoke();
    EXPECT_EQ(Testing::Calls(), std::vector<std::string>{"Panel.SetCount(7)"});
}

class Base : public Component {
public:
    int Level = 0;
    void Raise(int by) { Level += by; }
};
class Derived : public Base {
public:
    Ref<Knob> Handle;
};

TEST_F(Templates, SubclassesInheritFieldsAndOperationsAndAnswerToTheBaseName) {
    m_Registry.Register<Base>("Base").Field("Level", &Base::Level).Operation("Raise", &Base::Raise);
    // Inherit<Base> gives Derived the field Level and the operation Raise, and lets a callback
    // that asks for a "Base" component find a Derived one.
    m_Registry.Register<Derived>("Derived").Inherit<Base>().Field("Handle", &Derived::Handle);
    Template t = Parse(json::parse(R"({"name": "Root",
        "components": [{"type": "Derived", "Level": 2, "Handle": "Knob",
                        "enabled": true}],
        "children": [{"name": "Knob", "components": [{"type": "Knob"}]},
                     {"name": "Bare", "components": [{"type": "Door",
                         "Partner": "Knob",
                         "OnOpen": [{"target": "", "component": "Base", "operation": "Raise", "argument": 5}]}]}]})"));
    std::vector<LoadError> errors;
    SceneObject& root = m_Scene.Instantiate(t, nullptr, &errors);
    auto* derived = root.GetComponent<Derived>();
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->Level, 2);
    EXPECT_EQ(derived->Handle.Get(), root.FindChild("Knob")->GetComponent<Knob>());
    ASSERT_EQ(errors.size(), 1u);
    // Partner wants a Door and the node named Knob has just a Knob, so the reference is refused.
    // The same path is fine for Handle, whose type is Ref<Knob>.
    EXPECT_EQ(errors[0].Message, "field \"Partner\": target \"Knob\" has no component of the field's type");
    // The empty target is the root of the template and not Bare, which holds the list. Raise(5)
    // therefore reaches the Derived on Root and takes Level from 2 to 7.
    root.FindChild("Bare")->GetComponent<Door>()->OnOpen.Invoke();
    EXPECT_EQ(derived->Level, 7);
}

TEST_F(Templates, ValueFormsOfVectorsColoursAndNumbers) {
    struct Row {
        const char* Component; // one Door component object
        glm::vec3 Offset;
        glm::vec4 Tint;
        const char* Error; // "" when none
    };
    // Where a value is refused, the expected Offset and Tint are the Door's defaults, zero and
    // opaque white, because a bad value leaves the field untouched. A colour given without alpha
    // gets 1. The Count of 3000000000 is refused because a 32-bit int ends at 2147483647.
    const Row rows[] = {
        {R"({"type": "Door", "Offset": {"x": 1, "y": 2, "z": 3}, "Tint": [0.5, 0.5, 0.5]})",
         {1, 2, 3},
         {0.5f, 0.5f, 0.5f, 1},
         ""},
        {R"({"type": "Door", "Tint": {"r": 1, "g": 0, "b": 0}})", {0, 0, 0}, {1, 0, 0, 1}, ""},
        {R"({"type": "Door", "Tint": "#00FF00"})", {0, 0, 0}, {0, 1, 0, 1}, ""},
        {R"({"type": "Door", "Tint": "#00FF0"})",
         {0, 0, 0},
         {1, 1, 1, 1},
         "field \"Tint\": \"#00FF0\" is not a colour (\"#RRGGBB\" or \"#RRGGBBAA\")"},
        {R"({"type": "Door", "Offset": [1, "2", 3]})",
         {0, 0, 0},
         {1, 1, 1, 1},
         "field \"Offset\": item 1 is a string, not a number"},
        {R"({"type": "Door", "Offset": {"x": 1, "y": 2, "q": 3}})", {0, 0, 0}, {1, 1, 1, 1}, "field \"Offset\": missing \"z\""},
        {R"({"type": "Door", "Count": 3000000000})", {0, 0, 0}, {1, 1, 1, 1}, "field \"Count\": 3000000000 is out of range"},
        {R"({"type": "Door", "Speed": "fast"})", {0, 0, 0}, {1, 1, 1, 1}, "field \"Speed\": expected a number, got a string"},
        {R"({"type": "Door", "Ids": [1, 2.5, true]})",
         {0, 0, 0},
         {1, 1, 1, 1},
         "field \"Ids\": item 1: expected an integer, got a number; item 2: expected an integer, got a boolean"},
    };
    for (const Row& row : rows) {
        Template t = Parse(json::parse(std::string(R"({"name": "N", "components": [)") + row.Component + "]}"));
        std::vector<LoadError> errors;
        SceneObject& o = m_Scene.Instantiate(t, nullptr, &errors);
        auto* door = o.GetComponent<Door>();
        ASSERT_NE(door, nullptr) << row.Component;
        EXPECT_EQ(door->Offset, row.Offset) << row.Component;
        EXPECT_TRUE(glm::all(glm::epsilonEqual(door->Tint, row.Tint, 1e-6f))) << row.Component;
        // An empty error list is mapped to the empty string, so rows with and without an error go
        // through one comparison.
        EXPECT_EQ(errors.empty() ? std::string() : errors[0].Message, row.Error) << row.Component;
    }
}

TEST(SceneFile, NodeSchemaKeysAndRotationForms) {
    std::vector<LoadError> errors;
    auto nodes = ParseSceneText(R"([
        {"name": "A", "rotation": [0, 90, 0], "scale": [2, 2, 2], "active": false, "mesh": 1, "materials": [0, 2]},
        {"name": "B", "rotation": [0, 0.70710678, 0, 0.70710678], "colour": "red", "position": [1, 2],
         "children": [{"name": "C", "tag": 5}]}
    ])",
                                "scenes/main.scene.json", errors);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_FALSE(nodes[0].Active);
    EXPECT_EQ(nodes[0].Scale, glm::vec3(2.0f));
    EXPECT_EQ(nodes[0].MeshIndex, 1);
    EXPECT_EQ(nodes[0].MaterialIndices, (std::vector<int>{0, 2}));
    // Both forms name the same turn: +z towards +x.
    for (const auto& n : nodes) {
        // Three numbers are angles in degrees, four are a quaternion with w last: 0.7071 is both
        // sine and cosine of 45 degrees, half of the 90 degree turn about y. Turning +z compares
        // the effect, since equal rotations may have quaternions that differ in rounding or sign.
        glm::vec3 forward = n.Rotation * glm::vec3(0, 0, 1);
        EXPECT_TRUE(glm::all(glm::epsilonEqual(forward, glm::vec3(1, 0, 0), 1e-5f))) << n.Name;
    }
    ASSERT_EQ(nodes[1].Children.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& e : errors) texts.push_back(e.ToString());
    // None of these faults drops a node: B and its child C are still there, and C is named by its
    // path from the top, B/C.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "scenes/main.scene.json: node \"B\": unknown key \"colour\"",
                         "scenes/main.scene.json: node \"B\": \"position\": expected a list of 3 numbers, got 2 items",
                         "scenes/main.scene.json: node \"B/C\": \"tag\" is not a string",
                     }));

    errors.clear();
    EXPECT_TRUE(ParseSceneText("{not json", "x.scene.json", errors).empty());
    ASSERT_EQ(errors.size(), 1u);
    // Broken JSON has no node to blame, so the node path in the message is empty.
    EXPECT_EQ(errors[0].ToString(), "x.scene.json: node \"\": not valid JSON");
    errors.clear();
    // A file that cannot be read gives an empty list and one error, not an exception.
    EXPECT_TRUE(LoadSceneFile("/nonexistent/none.scene.json", errors).empty());
    EXPECT_EQ(errors.size(), 1u);
}

// Counts the Awakes of the components made after a failed build.
class Waker : public Component {
public:
    // Static, so it counts across instances and has to be set to 0 before use; the values expected
    // in the test are running totals.
    static inline int Awoken = 0;
    void Awake() override { ++Awoken; }
};

TEST_F(Templates, AFailedBuildLeavesTheLifecycleWorking) {
    m_Registry.Register<Waker>("Waker");
    // A second name for the same C++ type, with a factory that throws in place of the default
    // construction.
    m_Registry.Register<Waker>("Exploding",
                               []() -> std::unique_ptr<Component> { throw std::runtime_error("no memory for the widget"); });
    Waker::Awoken = 0;

    // A constructor that throws is a load error of its node; the rest of the template loads.
    std::vector<LoadError> errors;
    SceneObject& made = m_Scene.Instantiate(
        Parse(json::parse(R"({"name": "Box", "components": [{"type": "Exploding"}, {"type": "Waker"}]})")), nullptr, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].ToString().find("component type \"Exploding\" could not be made: no memory for the widget"),
              std::string::npos)
        << errors[0].ToString();
    // The failed component leaves no entry behind, and the Waker listed after it is still made and
    // woken.
    EXPECT_EQ(made.GetComponents<Waker>().size(), 1u);
    EXPECT_EQ(Waker::Awoken, 1);

    // A failure that leaves Instantiate altogether (here a node builder) still gives the
    // suspension back: later components wake as usual.
    m_Registry.AddNodeBuilder([](SceneObject&, const TemplateNode& node, LoadContext&) {
        // Throws for the name Bad alone, because the builder stays registered and the node Good
        // below must get past it.
        if (node.Name == "Bad") throw std::runtime_error("builder failed");
    });
    EXPECT_THROW(m_Scene.Instantiate(Parse(json::parse(R"({"name": "Bad", "components": [{"type": "Waker"}]})"))),
                 std::runtime_error);
    m_Scene.CreateObject("Later").AddComponent<Waker>();
    // Going from 1 to 2 shows two things: the component on Later was woken, and the Waker of the
    // abandoned Bad object was not.
    EXPECT_EQ(Waker::Awoken, 2);
    m_Scene.Instantiate(Parse(json::parse(R"({"name": "Good", "components": [{"type": "Waker"}]})")));
    EXPECT_EQ(Waker::Awoken, 3);
}

} // namespace
} // namespace Platform
