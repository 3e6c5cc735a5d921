/*
 * Checks how layers react to show events on the shared bus, and how two kinds of button send those
 * events. A test builds its nodes as JSON, loads them and runs one frame so that their start work
 * is done; then it throws events itself or clicks a button. Results show up as transcript lines
 * written by the on and off lists, as each layer's own state, and as entries in the bus recorder.
 * The bus outlives a single test, so a handler added by a test has to be taken off again before it
 * ends.
 */
#include "interaction/layers/layer.h"

#include "interaction/layers/layer_button.h"
#include "interaction/layers/layer_group_button.h"
#include "interaction/xr_event_id_definition.h"
#include "platform/ui/button.h"
#include "tests/interaction/interaction_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <utility>

namespace Orvanto::XR::EventSystem::Layers {
namespace {

using Orvanto::Testing::InteractionTest;
using Orvanto::Testing::Note;
using Orvanto::Testing::Transcript;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Both lists hold one Note call aimed at the node's own Mark, so each run of a list adds exactly
// one transcript line, such as "L on". The name serves as the call's target too, so the node has
// to be loaded as a root.
nlohmann::json LayerNode(const std::string& name, int id, bool onAtStart) {
    return {{"name", name},
            {"components",
             {{{"type", "Mark"}},
              {{"type", "Layer"},
               {"LayerId", id},
               {"TurnedOnAtStart", onAtStart},
               {"OnEvents", {Note(name, name + " on")}},
               {"OffEvents", {Note(name, name + " off")}}}}}};
}

// Sends with no sender, as the layer buttons do. A toggle ignores the value, so it can be left
// out; for a forced event the default means off.
void Throw(const std::string& id, int layer, bool value = false) {
    XrEventManager::Instance()->ThrownEvent(nullptr, XrEventArgs(id, layer, value));
}

struct Event {
    std::string id;
    int layer;
    bool value;
};

struct LayerCase {
    const char* name;
    bool onAtStart;
    std::vector<Event> events;
    std::vector<std::string> lists; // what ran, start included
    bool onAfter;
};

// The fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LayerEvents : public InteractionTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerEvents, RunsItsListsAndKeepsItsState) {
    Load(nlohmann::json::array({LayerNode("L", 1, GetParam().onAtStart)}));
    // The frame runs the layer's start, which writes the first transcript line of every case. The
    // layer id is 1 in all cases, so an event for layer 2 is one that must be ignored.
    Frame();
    for (const auto& e : GetParam().events) Throw(e.id, e.layer, e.value);
    EXPECT_THAT(Transcript(), ElementsAreArray(GetParam().lists));
    EXPECT_EQ(Get<Layer>("L").IsLayerOn(), GetParam().onAfter);
}

// A toggle flips the state, while a forced event sets it and runs the matching list even when
// nothing changes: a layer already on gives "L on" twice. The "showlayer" event shows that ids are
// matched with regard to case.
INSTANTIATE_TEST_SUITE_P(
    Layer, LayerEvents,
    ::testing::Values(
        LayerCase{"OffAtStartRunsOffEventsOnce", false, {}, {"L off"}, false},
        LayerCase{"OnAtStartRunsOnEventsOnce", true, {}, {"L on"}, true},
        LayerCase{
            "TwoTogglesComeBack", true, {{"ShowLayer", 1, false}, {"ShowLayer", 1, false}}, {"L on", "L off", "L on"}, true},
        LayerCase{
            "ToggleIgnoresBool", false, {{"ShowLayer", 1, true}, {"ShowLayer", 1, true}}, {"L off", "L on", "L off"}, false},
        LayerCase{"OtherLayerIdChangesNothing", true, {{"ShowLayer", 2, false}, {"ShowLayerForced", 2, false}}, {"L on"}, true},
        LayerCase{"ForcedOnWhenOnRunsOnEventsAgain", true, {{"ShowLayerForced", 1, true}}, {"L on", "L on"}, true},
        LayerCase{
            "ForcedOff", true, {{"ShowLayerForced", 1, false}, {"ShowLayerForced", 1, false}}, {"L on", "L off", "L off"}, false},
        LayerCase{"OtherIdsAreIgnored", true, {{"Open", 1, false}, {"showlayer", 1, false}, {"", 1, true}}, {"L on"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A toggle in the layer's first frame (a press) comes after its Start, so Start does not undo it.
TEST_F(InteractionTest, ALayerToggledInItsFirstFrameKeepsTheToggle) {
    Load(nlohmann::json::array({LayerNode("L", 1, false)}));
    GetRuntime().AddFrameHook(Platform::FramePhase::Input, [pressed = false]() mutable {
        // std::exchange returns the old flag, false on the first call and true later, so the hook
        // throws a single toggle however many frames run.
        if (!std::exchange(pressed, true)) Throw(XrEventIdDefinition::ShowLayer, 1);
    });
    Frame();
    EXPECT_THAT(Transcript(), ElementsAre("L off", "L on"));
    EXPECT_TRUE(Get<Layer>("L").IsLayerOn());
}

TEST_F(InteractionTest, TwoLayersOfOneIdSwitchEachOnItsOwn) {
    Load(nlohmann::json::array({LayerNode("A", 3, true), LayerNode("B", 3, false)}));
    Frame();
    Throw("ShowLayer", 3);
    EXPECT_FALSE(Get<Layer>("A").IsLayerOn());
    EXPECT_TRUE(Get<Layer>("B").IsLayerOn());
    // After the toggle A is off and B is on. Forcing on changes A alone, yet B runs its on list as
    // well, hence the final "B on" in the transcript.
    Throw("ShowLayerForced", 3, true);
    EXPECT_TRUE(Get<Layer>("A").IsLayerOn());
    EXPECT_TRUE(Get<Layer>("B").IsLayerOn());
    EXPECT_THAT(Transcript(), ElementsAre("A on", "B off", "A off", "B on", "A on", "B on"));
}

TEST_F(InteractionTest, LayerOnAnInactiveObjectMissesEventsAndKeepsItsState) {
    Load(nlohmann::json::array({LayerNode("L", 1, true)}));
    Frame();
    auto& object = Object("L");
    object.SetActive(false);
    Throw("ShowLayer", 1);
    object.SetActive(true);
    // Switching the object back on neither replays the missed toggle nor runs a list. The next
    // toggle therefore goes from on to off, leaving just two transcript lines.
    EXPECT_TRUE(object.GetComponent<Layer>()->IsLayerOn());
    Throw("ShowLayer", 1);
    EXPECT_THAT(Transcript(), ElementsAre("L on", "L off"));
}

nlohmann::json ButtonNode(const std::string& name, const std::string& type, int id, bool onAtStart = false) {
    nlohmann::json button = {{"type", type}, {"LayerId", id}};
    // TurnedOnAtStart is written for the group button only; for any other type the onAtStart
    // argument has no effect.
    if (type == "LayerGroupButton") button["TurnedOnAtStart"] = onAtStart;
    return {{"name", name}, {"components", {{{"type", "Button"}}, button}}};
}

TEST_F(InteractionTest, LayerButtonTogglesItsLayerWithNoSender) {
    // A and B share the button's id but start in opposite states, so one click must swap them. C
    // has another id and must stay on.
    Load(nlohmann::json::array(
        {LayerNode("A", 1, true), LayerNode("B", 1, false), LayerNode("C", 2, true), ButtonNode("Toggle", "LayerButton", 1)}));
    Frame();
    auto& button = Get<Platform::Button>("Toggle");
    EXPECT_EQ(button.ListenerCount(), 1u);
    button.Click();
    EXPECT_THAT(m_Bus.events, ElementsAre("ShowLayer layer=1 bool=0 from=-"));
    EXPECT_FALSE(Get<Layer>("A").IsLayerOn());
    EXPECT_TRUE(Get<Layer>("B").IsLayerOn());
    EXPECT_TRUE(Get<Layer>("C").IsLayerOn());
}

// The group button sends the opposite of its own flag and then flips it, without looking at the
// layers. Starting from true, its three clicks send 0, 1 and 0, with the plain button's toggle
// falling between the last two.
TEST_F(InteractionTest, GroupButtonAlternatesStartingOppositeToTurnedOnAtStart) {
    Load(nlohmann::json::array({LayerNode("A", 1, true), LayerNode("B", 1, false),
                                ButtonNode("Group", "LayerGroupButton", 1, true), ButtonNode("Toggle", "LayerButton", 1)}));
    Frame();
    auto& group = Get<Platform::Button>("Group");
    // Only the group listener: the plain button's start is replaced, not extended.
    EXPECT_EQ(group.ListenerCount(), 1u);
    group.Click(); // forces off
    EXPECT_FALSE(Get<Layer>("A").IsLayerOn());
    EXPECT_FALSE(Get<Layer>("B").IsLayerOn());
    group.Click(); // forces on
    EXPECT_TRUE(Get<Layer>("A").IsLayerOn());
    EXPECT_TRUE(Get<Layer>("B").IsLayerOn());
    // Another button switches the layers off; the group's next tap still forces off, running the
    // off lists again.
    Get<Platform::Button>("Toggle").Click();
    // Only the transcript is emptied, so it shows the last click alone while the recorder still
    // holds all four events.
    Transcript().clear();
    group.Click();
    EXPECT_THAT(Transcript(), ElementsAre("A off", "B off"));
    EXPECT_THAT(m_Bus.events, ElementsAre("ShowLayerForced layer=1 bool=0 from=-", "ShowLayerForced layer=1 bool=1 from=-",
                                          "ShowLayer layer=1 bool=0 from=-", "ShowLayerForced layer=1 bool=0 from=-"));
}

// Runs `action` on every event; subscribed before the layers, so that it runs first in a dispatch.
struct FirstHandler {
    std::function<void()> action;
    void Handle(IEventThrower*, const XrEventArgs&) {
        if (action) action();
    }
    XrEventDel Del() { return XrEventDel::Bind<&FirstHandler::Handle>(*this); }
};

// The button's flag flips after the dispatch: a button gone by then must not be touched, and the
// layers later in the dispatch still get the event.
TEST_F(InteractionTest, GroupButtonDestroyedDuringItsOwnDispatch) {
    struct Row {
        const char* name;
        bool wholeObject;
    };
    for (const Row& row : {Row{"the group button only", false}, Row{"its whole object", true}}) {
        SCOPED_TRACE(row.name);
        FirstHandler first;
        // Handlers run in subscription order. The fixture's recorder joined in the constructor and
        // notes the event before this handler destroys anything; the layers join later, on
        // loading.
        XrEventManager::OnXrEventThrowed().Subscribe(first.Del());
        Load(nlohmann::json::array(
            {LayerNode("A", 1, true), LayerNode("B", 1, true), ButtonNode("Group", "LayerGroupButton", 1, true)}));
        Frame();
        // Drops the "A on" and "B on" lines written at start, and the event recorded in the
        // previous row.
        Transcript().clear();
        m_Bus.events.clear();
        // These Refs turn false once their target is destroyed, so they can still be tested after
        // the click, when a plain reference might dangle.
        Platform::Ref<Platform::SceneObject> object = Object("Group").GetRef();
        Platform::Ref<LayerGroupButton> group = Get<LayerGroupButton>("Group").GetRef<LayerGroupButton>();
        first.action = [&] {
            if (row.wholeObject)
                GetScene().DestroyImmediate(*object);
            else
                GetScene().DestroyImmediate(*group);
            // Clears the action so that it destroys only once per row. This has to remain the last
            // statement, because the assignment destroys the running closure along with its
            // captures.
            first.action = nullptr;
        };
        EXPECT_TRUE(Get<Platform::Button>("Group").Click());
        EXPECT_THAT(Transcript(), ElementsAre("A off", "B off"));
        EXPECT_THAT(m_Bus.events, ElementsAre("ShowLayerForced layer=1 bool=0 from=-"));
        EXPECT_FALSE(group);
        EXPECT_EQ(static_cast<bool>(object), !row.wholeObject);
        if (object) {
            // The UI button stays and its clicks now go nowhere.
            EXPECT_EQ(object->GetComponent<Platform::Button>()->ListenerCount(), 0u);
            EXPECT_TRUE(object->GetComponent<Platform::Button>()->Click());
            // The count is still 1, the event of the first click, so the second click threw
            // nothing.
            EXPECT_EQ(m_Bus.events.size(), 1u);
            GetScene().DestroyImmediate(*object);
        }
        // The bus entry points at a local of this loop pass, so it must go before the local does.
        // The fixture also expects an empty bus at the end.
        XrEventManager::OnXrEventThrowed().Unsubscribe(first.Del());
        // Layers left over from this row would answer the next row's event too and add extra "A
        // off" and "B off" lines.
        for (const char* name : {"A", "B"}) GetScene().DestroyImmediate(Object(name));
    }
}

// The mirror case: a flag of false makes the first click send on and the second off. The leading
// "A off" comes from the layer's own start.
TEST_F(InteractionTest, GroupButtonWithTurnedOnAtStartFalseForcesOnFirst) {
    Load(nlohmann::json::array({LayerNode("A", 1, false), ButtonNode("Group", "LayerGroupButton", 1, false)}));
    Frame();
    Get<Platform::Button>("Group").Click();
    Get<Platform::Button>("Group").Click();
    EXPECT_THAT(Transcript(), ElementsAre("A off", "A on", "A off"));
}

TEST_F(InteractionTest, LayerButtonWithoutAUiButtonIsAContentError) {
    // The node sits under a parent so that the expected message shows the whole path,
    // "Menu/Lonely", and not just the object's name.
    Load(nlohmann::json::array(
        {{{"name", "Menu"},
          {"children", {{{"name", "Lonely"}, {"components", {{{"type", "LayerGroupButton"}, {"LayerId", 1}}}}}}}}}));
    Frame();
    EXPECT_THAT(m_Log.Lines(),
                ElementsAre("E: LayerGroupButton on \"Menu/Lonely\" needs a Button on the same object; its clicks go nowhere."));
}

TEST_F(InteractionTest, DestroyedLayerButtonLeavesTheUiButtonWorking) {
    Load(nlohmann::json::array({ButtonNode("Toggle", "LayerButton", 1)}));
    Frame();
    auto& button = Get<Platform::Button>("Toggle");
    // Only the LayerButton component goes, so the reference to the UI button beside it stays
    // valid. Its listener is removed at once, with no further frame needed.
    GetScene().DestroyImmediate(Get<LayerButton>("Toggle"));
    EXPECT_EQ(button.ListenerCount(), 0u);
    EXPECT_TRUE(button.Click());
    EXPECT_TRUE(m_Bus.events.empty());
}

} // namespace
} // namespace Orvanto::XR::EventSystem::Layers
