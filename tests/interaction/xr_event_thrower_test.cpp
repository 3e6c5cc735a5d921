/*
 * Loads small scenes from JSON, makes throwers, sequences, handlers and DoAction components act,
 * and checks which events come out, in what order and with which log lines. A throw passes through
 * XrEventManager, made on demand, to a handler list shared by the whole process. Results are read
 * from three places: m_Bus records events as text such as "Open layer=0 bool=0 from=Door",
 * Transcript collects what handler callbacks note, and m_Log holds messages. Handlers join the
 * list when enabled, without waiting for a frame, whereas Start and Update need a call to Frame.
 * Because the list is shared, subscription order decides several expected results.
 */
#include "interaction/xr_event_thrower.h"

#include "interaction/actions/do_action.h"
#include "interaction/xr_event_handler.h"
#include "interaction/xr_event_thrower_sequence.h"
#include "platform/input/box_collider.h"
#include "platform/ui/button.h"
#include "tests/interaction/interaction_fixture.h"

#include <gmock/gmock.h>

#include <utility>

#include <stdexcept>

namespace Orvanto::XR::EventSystem {
namespace {

using Orvanto::Testing::InteractionTest;
using Orvanto::Testing::Note;
using Orvanto::Testing::Transcript;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class Throwers : public InteractionTest {
protected:
    // Runs every moment once, in this order, writing the moment's name before it: start (first
    // frame), one more update, pointer down, pointer up, a collider tagged `tag` entering.
    std::vector<std::string> Moments(const std::string& objectName, const std::string& tag) {
        std::vector<std::string> out;
        auto mark = [&](const std::string& moment) {
            // Remembering the old size lets the loop below copy just the events of this moment.
            // m_Bus.events is not cleared, so Moments can be called several times in one test.
            const std::size_t before = m_Bus.events.size();
            if (moment == "start") Frame();
            if (moment == "update") Frame();
            if (moment == "down") Object(objectName).SendMouseDown();
            if (moment == "up") Object(objectName).SendMouseUp();
            if (moment == "enter") {
                // A new visitor is made on each call and is tagged before the enter message goes
                // out, since the thrower compares the tag at that point.
                auto& other = GetScene().CreateObject("Visitor");
                other.SetTag(tag);
                Object(objectName).SendTriggerEnter(other.AddComponent<Platform::BoxCollider>());
            }
            // A moment that throws nothing adds no line, and one that throws twice adds two with
            // the same prefix, so a surplus throw shows up as well as a missing one.
            for (std::size_t i = before; i < m_Bus.events.size(); ++i) out.push_back(moment + ": " + m_Bus.events[i]);
        };
        for (const char* m : {"start", "update", "down", "up", "enter"}) mark(m);
        return out;
    }
};

struct TriggerCase {
    const char* trigger;
    // Lines in the form Moments returns, for example "down: Open layer=0 bool=0 from=Door". An
    // empty list means that none of the five moments may throw.
    std::vector<std::string> expected;
};

class ThrowerMoments : public Throwers, public ::testing::WithParamInterface<TriggerCase> {};

// "start" is the first frame, so an ON_UPDATE thrower throws there as well (its first Update).
TEST_P(ThrowerMoments, ThrowsOnlyAtItsMoment) {
    // m_ColliderTag is set in all cases though it matters just to ON_TRIGGER_ENTER. The visitor in
    // the check below carries the same tag, so for the other triggers silence on "enter" comes
    // from the trigger and not from a tag mismatch.
    Load(nlohmann::json::array({{{"name", "Door"},
                                 {"components",
                                  {{{"type", "XrEventThrower"},
                                    {"m_Trigger", GetParam().trigger},
                                    {"m_EventID", "Open"},
                                    {"m_ColliderTag", "Player"}}}}}}));
    EXPECT_THAT(Moments("Door", "Player"), ElementsAreArray(GetParam().expected));
}

// ON_UPDATE is the one row with two lines, as Moments runs two frames. The last argument names
// each case after its trigger, so the trigger strings must stay unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(
    XrEventThrower, ThrowerMoments,
    ::testing::Values(TriggerCase{"ON_START", {"start: Open layer=0 bool=0 from=Door"}},
                      TriggerCase{"ON_UPDATE", {"start: Open layer=0 bool=0 from=Door", "update: Open layer=0 bool=0 from=Door"}},
                      TriggerCase{"ON_MOUSE_DOWN", {"down: Open layer=0 bool=0 from=Door"}},
                      TriggerCase{"ON_MOUSE_UP", {"up: Open layer=0 bool=0 from=Door"}},
                      TriggerCase{"ON_TRIGGER_ENTER", {"enter: Open layer=0 bool=0 from=Door"}}, TriggerCase{"NONE", {}}),
    [](const auto& info) { return std::string(info.param.trigger); });

// An ON_UPDATE thrower throws only in frames where it runs: not while its component is disabled,
// nor while its object is inactive, and again once switched back on.
TEST_F(Throwers, AnOnUpdateThrowerIsSilentWhileDisabledOrInactive) {
    for (const std::string off : {"disabled", "inactive"}) {
        SCOPED_TRACE(off);
        // The name differs per round, so Object and Get find the ticker of the current round.
        const std::string name = "Ticker-" + off;
        Load(nlohmann::json::array(
            {{{"name", name},
              {"components", {{{"type", "XrEventThrower"}, {"m_Trigger", "ON_UPDATE"}, {"m_EventID", "Tick"}}}}}}));
        // Drops the two events left by the previous round, so that the counts below start from
        // zero.
        m_Bus.events.clear();
        Frame();
        ASSERT_EQ(m_Bus.events.size(), 1u);
        Platform::SceneObject& ticker = Object(name);
        auto& thrower = Get<XrEventThrower>(name);
        // Both ways of switching off sit behind one call, so the same steps and counts apply to
        // the component's flag and to the object's.
        const auto setOn = [&](bool on) { off == "disabled" ? thrower.SetEnabled(on) : ticker.SetActive(on); };
        setOn(false);
        Frame();
        Frame();
        // The count stays at 1 over two silent frames. It then rises to 2 and not 4 after
        // switching on, so missed frames are not made up for.
        EXPECT_EQ(m_Bus.events.size(), 1u);
        setOn(true);
        Frame();
        EXPECT_EQ(m_Bus.events.size(), 2u);
        // The ticker is switched on again by now. Left alive, it would throw in the next round's
        // frame too, and the count there would be 2 instead of 1.
        GetScene().DestroyImmediate(ticker);
    }
}

TEST_F(Throwers, TriggerEnterNeedsTheExactTag) {
    Load(nlohmann::json::array({{{"name", "Gate"},
                                 {"components",
                                  {{{"type", "XrEventThrower"},
                                    {"m_Trigger", "ON_TRIGGER_ENTER"},
                                    {"m_EventID", "Pass"},
                                    {"m_ColliderTag", "Player"}}}}}}));
    // The tag differs from "Player" just in the case of its first letter, which is enough to keep
    // the thrower silent. The third call uses the same gate, so the two earlier refusals leave it
    // working.
    EXPECT_THAT(Moments("Gate", "player"), IsEmpty());
    EXPECT_THAT(Moments("Gate", "Untagged"), IsEmpty());
    EXPECT_THAT(Moments("Gate", "Player"), ElementsAre("enter: Pass layer=0 bool=0 from=Gate"));
}

TEST_F(Throwers, RealTriggerVolumeThrowsWhenATaggedColliderEnters) {
    // Here the enter message comes from the overlap of two colliders during a frame, not from
    // SendTriggerEnter as in Moments. Gate is the trigger volume and holds the thrower; Cart
    // carries the tag.
    Load(nlohmann::json::array({{{"name", "Gate"},
                                 {"components",
                                  {{{"type", "BoxCollider"}, {"IsTrigger", true}, {"Size", {1, 1, 1}}},
                                   {{"type", "XrEventThrower"},
                                    {"m_Trigger", "ON_TRIGGER_ENTER"},
                                    {"m_EventID", "Pass"},
                                    {"m_ColliderTag", "Player"}}}}},
                                {{"name", "Cart"},
                                 {"tag", "Player"},
                                 {"position", {5, 0, 0}},
                                 {"components", {{{"type", "BoxCollider"}, {"Size", {1, 1, 1}}}}}}}));
    // With the cart 5 units away the unit boxes are apart, so this frame sets a starting state
    // without contact. The move to 0.2 then makes a real entry.
    Frame();
    EXPECT_THAT(m_Bus.events, IsEmpty());
    Object("Cart").GetTransform().SetPosition({0.2f, 0, 0});
    Frame();
    Frame(); // still inside: no second entry
    EXPECT_THAT(m_Bus.events, ElementsAre("Pass layer=0 bool=0 from=Gate"));
}

TEST_F(Throwers, ThrowEventIsACallbackOperationAndEveryHandlerGetsOneArgsObject) {
    Load(nlohmann::json::array({{{"name", "Remote"}, {"components", {{{"type", "XrEventThrower"}, {"m_Trigger", "NONE"}}}}},
                                {{"name", "Button"},
                                 {"components",
                                  {{{"type", "Button"},
                                    {"OnClick",
                                     {{{"target", "Remote"},
                                       {"component", "XrEventThrower"},
                                       {"operation", "ThrowEvent"},
                                       {"argument", "Lights"}}}}}}}}}));
    // Holds addresses that are compared and never dereferenced, because nothing here keeps the
    // args objects alive after the dispatch.
    std::vector<const XrEventArgs*> seen;
    struct Second {
        std::vector<const XrEventArgs*>* seen;
        void Handle(IEventThrower*, const XrEventArgs& a) { seen->push_back(&a); }
    } second{&seen};
    // The delegate refers to the local object second, so it has to leave the process-wide list
    // before this test returns. Binding the same method and object again gives a delegate that
    // Unsubscribe can match.
    XrEventManager::OnXrEventThrowed().Subscribe(XrEventDel::Bind<&Second::Handle>(second));
    Frame();
    Get<Platform::Button>("Button").Click();
    XrEventManager::OnXrEventThrowed().Unsubscribe(XrEventDel::Bind<&Second::Handle>(second));
    EXPECT_THAT(m_Bus.events, ElementsAre("Lights layer=0 bool=0 from=Remote"));
    ASSERT_EQ(seen.size(), 1u);
    // Equal addresses show that both handlers were given the same object and not a copy each.
    EXPECT_EQ(seen[0], m_Bus.args[0]);
}

TEST_F(Throwers, FirstThrowCreatesOneManagerAndLaterThrowsReuseIt) {
    auto& remote = GetScene().CreateObject("Remote").AddComponent<XrEventThrower>();
    remote.m_Trigger = XrEventTriggers::NONE;
    // Without this check the test could pass with a manager left in the scene before the first
    // throw.
    ASSERT_EQ(GetScene().Find("XrEventManager"), nullptr);
    remote.ThrowEvent("A");
    remote.ThrowEvent("B");
    EXPECT_THAT(m_Bus.events, ElementsAre("A layer=0 bool=0 from=Remote", "B layer=0 bool=0 from=Remote"));
    auto managers = GetScene().FindObjectsOfType<XrEventManager>();
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->GameObject().Name(), "XrEventManager");
}

TEST_F(Throwers, HandlersStaySubscribedWhenTheManagerGoes) {
    // The trigger keeps its default here. No frame runs in this test, so the two direct calls are
    // the sole source of events.
    auto& remote = GetScene().CreateObject("Remote").AddComponent<XrEventThrower>();
    remote.ThrowEvent("A");
    GetScene().DestroyImmediate(*GetScene().Find("XrEventManager"));
    remote.ThrowEvent("B"); // a new manager; the list is the same
    EXPECT_THAT(m_Bus.events, ElementsAre("A layer=0 bool=0 from=Remote", "B layer=0 bool=0 from=Remote"));
}

// The handler list belongs to the process: a handler kept by a scene load stays subscribed in the
// new scene, one destroyed with the old scene leaves the list, and the new scene's manager and
// handlers join it.
TEST_F(Throwers, HandlersAreKeptAcrossASceneLoadWhileTheirComponentsAreKept) {
    // Builds an object whose handler notes the object's own name, so the transcript tells who
    // reacted. The Mark component is there for the Note callback.
    auto handler = [](const std::string& name, const std::string& id) {
        return nlohmann::json{
            {"name", name},
            {"components",
             {{{"type", "Mark"}}, {{"type", "XrEventHandler"}, {"m_EventID", id}, {"m_OnEventThrowed", {Note(name, name)}}}}}};
    };
    // Index 1, used by LoadScene below, is "room". Its loader captures handler by reference, so
    // the load must happen while this test's locals are alive.
    GetRuntime().SetSceneList(std::vector<Platform::SceneSource>{
        {"menu", "", {}}, {"room", "", [&](Platform::Scene&) { Load(nlohmann::json::array({handler("Newcomer", "Go")})); }}});
    Load(nlohmann::json::array({handler("Kept", "Go"),
                                handler("Left", "Go"),
                                {{"name", "Remote"}, {"components", {{{"type", "XrEventThrower"}, {"m_Trigger", "NONE"}}}}}}));
    Get<XrEventThrower>("Remote").ThrowEvent("Go"); // makes the manager of this scene
    // Marks just Kept to survive. Left, Remote and the manager go with the old scene, which is why
    // a new Remote is made after the load.
    GetScene().DontDestroyOnLoad(Object("Kept"));
    // Comparing with a count taken beforehand keeps the test independent of how many subscribers
    // the fixture adds. Left goes and Newcomer comes, so the number must be the same.
    const std::size_t before = XrEventManager::OnXrEventThrowed().Count();
    // The first throw already made Kept and Left write their names. Clearing them leaves just the
    // reactions from the new scene for the last check.
    Transcript().clear();

    EXPECT_TRUE(GetRuntime().LoadScene(1).empty());
    ASSERT_EQ(GetScene().Name(), "room");
    EXPECT_EQ(GetScene().Find("Left"), nullptr);
    EXPECT_EQ(GetScene().Find("XrEventManager"), nullptr) << "the manager went with the old scene";
    EXPECT_EQ(XrEventManager::OnXrEventThrowed().Count(), before) << "one left, one came";

    auto& remote = GetScene().CreateObject("Remote").AddComponent<XrEventThrower>();
    remote.ThrowEvent("Go");
    // The order matters: Kept never left the list, so it stands before Newcomer, which joined
    // during the load.
    EXPECT_THAT(Transcript(), ElementsAre("Kept", "Newcomer"));
    EXPECT_NE(GetScene().Find("XrEventManager"), nullptr);
}

// --- sequences ---

struct SequenceCase {
    const char* name;
    std::vector<std::string> ids;
    // May lie outside the list on purpose, below zero or past the end.
    int startIndex;
    std::string steps; // 'n' next, 'p' previous
    std::vector<std::string> thrown;
    // Counts the error from the start as well as those from steps. An empty list with steps "np"
    // gives 1 + 2 = 3.
    int errors;
};

class Sequences : public Throwers, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequences, StepsWrapAroundFromStartIndex) {
    const auto& c = GetParam();
    Load(nlohmann::json::array({{{"name", "Steps"},
                                 {"components",
                                  {{{"type", "XrEventThrowerSequence"},
                                    {"m_EventID", "Single"},
                                    {"EventIds", c.ids},
                                    {"StartIndex", c.startIndex}}}}}}));
    Frame(); // start: m_Trigger is left at ON_START, yet nothing is thrown
    auto& sequence = Get<XrEventThrowerSequence>("Steps");
    for (char step : c.steps) {
        if (step == 'n') sequence.ThrowNextEvent();
        if (step == 'p') sequence.ThrowPreviousEvent();
    }
    std::vector<std::string> ids;
    // Cuts the recorded text at its first space, so "s1 layer=0 bool=0 from=Steps" becomes "s1".
    // The ids in the table must therefore contain no space.
    for (const auto& e : m_Bus.events) ids.push_back(e.substr(0, e.find(' ')));
    EXPECT_THAT(ids, ElementsAreArray(c.thrown));
    int errors = 0;
    for (const auto& line : m_Log.Lines()) {
        // Searching backwards from position 0 can match just at the beginning, which makes this a
        // prefix test.
        if (line.rfind("E: XrEventThrowerSequence on \"Steps\"", 0) == 0) ++errors;
    }
    EXPECT_EQ(errors, c.errors) << ::testing::PrintToString(m_Log.Lines());
    // Together with the prefix count this rules out log lines of any other kind.
    EXPECT_EQ(m_Log.Lines().size(), static_cast<std::size_t>(c.errors));
}

// Next goes to the first id when the index is at or past the end, otherwise one up; previous goes
// to the last id when the index is zero or below, otherwise one down. From -3 with two ids, "nnn"
// visits -2, -1 and 0: two errors, then s0, and the start error makes three. From 5, "p" lands on
// 4, still outside. The smallest int is written as a subtraction because 2147483648 does not fit a
// 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    XrEventThrowerSequence, Sequences,
    ::testing::Values(SequenceCase{"NeverThrowsAtStart", {"s0", "s1", "s2"}, 0, "", {}, 0},
                      SequenceCase{"NextWrapsToFirst", {"s0", "s1", "s2"}, 0, "nnn", {"s1", "s2", "s0"}, 0},
                      SequenceCase{"PreviousFromStartWrapsToLast", {"s0", "s1", "s2"}, 0, "p", {"s2"}, 0},
                      SequenceCase{"NextFromLastStartIndex", {"s0", "s1", "s2"}, 2, "n", {"s0"}, 0},
                      SequenceCase{"BackAndForth", {"s0", "s1", "s2"}, 1, "pppnn", {"s0", "s2", "s1", "s2", "s0"}, 0},
                      // Outside the list: an error at start and at each step that lands outside; no element
                      // outside the list is read.
                      SequenceCase{"EmptyListThrowsNothing", {}, 0, "np", {}, 3},
                      SequenceCase{"StartIndexPastTheEndWrapsOnNext", {"s0", "s1"}, 5, "n", {"s0"}, 1},
                      SequenceCase{"StartIndexPastTheEndPreviousStaysOutside", {"s0", "s1"}, 5, "p", {}, 2},
                      SequenceCase{"NegativeStartIndexPreviousWraps", {"s0", "s1"}, -3, "p", {"s1"}, 1},
                      SequenceCase{"NegativeStartIndexNextStaysOutsideUntilInside", {"s0", "s1"}, -3, "nnn", {"s0"}, 3},
                      SequenceCase{"LargestStartIndexWrapsWithoutOverflow", {"s0", "s1"}, 2147483647, "n", {"s0"}, 1},
                      SequenceCase{"SmallestStartIndexWrapsWithoutOverflow", {"s0", "s1"}, -2147483647 - 1, "p", {"s1"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Throwers, SequenceMomentsThrowItsSingleIdAndItsIndexSurvivesDisabling) {
    Load(nlohmann::json::array({{{"name", "Steps"},
                                 {"components",
                                  {{{"type", "XrEventThrowerSequence"},
                                    {"m_Trigger", "ON_MOUSE_DOWN"},
                                    {"m_EventID", "Clicked"},
                                    {"EventIds", {"s0", "s1", "s2"}}}}}}}));
    Frame();
    auto& sequence = Get<XrEventThrowerSequence>("Steps");
    auto& steps = Object("Steps");
    steps.SendMouseDown();
    sequence.ThrowNextEvent();
    // Switching the object off and on must not reset the index. The steps go from 0 to 1 before
    // and from 1 to 2 after, so s2 is expected; a reset would give s1 again.
    steps.SetActive(false);
    steps.SetActive(true);
    Frame();
    sequence.ThrowNextEvent();
    EXPECT_THAT(m_Bus.events,
                ElementsAre("Clicked layer=0 bool=0 from=Steps", "s1 layer=0 bool=0 from=Steps", "s2 layer=0 bool=0 from=Steps"));
}

// --- handlers ---

struct HandlerCase {
    const char* name;
    const char* handlerId;
    const char* thrownId;
    bool reacts;
};

class HandlerIds : public Throwers, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerIds, ExactCaseSensitiveMatch) {
    Load(nlohmann::json::array(
        {{{"name", "Lamp"},
          {"components",
           {{{"type", "Mark"}},
            {{"type", "XrEventHandler"}, {"m_EventID", GetParam().handlerId}, {"m_OnEventThrowed", {Note("Lamp", "reacted")}}}}}},
         {{"name", "Remote"}, {"components", {{{"type", "XrEventThrower"}, {"m_Trigger", "NONE"}}}}}}));
    // No frame has run since Load, so this also relies on the handler being subscribed and the
    // thrower being usable before any Start.
    Get<XrEventThrower>("Remote").ThrowEvent(GetParam().thrownId);
    EXPECT_EQ(Transcript().size(), GetParam().reacts ? 1u : 0u);
}

// The Prefix row guards against a match on part of the id, and OtherCase against one that ignores
// case.
INSTANTIATE_TEST_SUITE_P(XrEventHandler, HandlerIds,
                         ::testing::Values(HandlerCase{"Same", "LightOn", "LightOn", true},
                                           HandlerCase{"OtherCase", "LightOn", "lighton", false},
                                           HandlerCase{"Prefix", "LightOn", "Light", false},
                                           HandlerCase{"BothEmpty", "", "", true},
                                           HandlerCase{"EmptyHandler", "", "LightOn", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Throwers, HandlersReactInSubscriptionOrderAndOnlyWhileEnabled) {
    Load(nlohmann::json::array(
        {{{"name", "A"},
          {"components",
           {{{"type", "Mark"}},
            {{"type", "XrEventHandler"},
             {"m_EventID", "Go"},
             {"m_OnEventThrowed", {Note("A", "A"), {{"target", "B"}, {"operation", "SetActive"}, {"argument", false}}}}}}}},
         {{"name", "B"},
          {"components",
           {{{"type", "Mark"}}, {{"type", "XrEventHandler"}, {"m_EventID", "Go"}, {"m_OnEventThrowed", {Note("B", "B")}}}}}},
         {{"name", "Remote"}, {"components", {{{"type", "XrEventThrower"}, {"m_Trigger", "NONE"}}}}}}));
    auto& remote = Get<XrEventThrower>("Remote");
    auto& b = Object("B");
    remote.ThrowEvent("Go"); // A deactivates B during the dispatch: B still gets this one
    remote.ThrowEvent("Go"); // ... and misses this one
    b.SetActive(true);
    remote.ThrowEvent("Go"); // B subscribes again, now after A
    // By throw, the entries are A B, then A, then A B. A switches B off again during the third
    // dispatch, yet B has rejoined by then and still gets that event.
    EXPECT_THAT(Transcript(), ElementsAre("A", "B", "A", "A", "B"));
}

// The middle callback throws Pong while Ping is still being dispatched. The nested dispatch must
// finish before the relay's next callback runs; if it were put off until later, "pong" would come
// after "after".
TEST_F(Throwers, HandlerCallbacksMayThrowNestedEvents) {
    Load(nlohmann::json::array(
        {{{"name", "Relay"},
          {"components",
           {{{"type", "Mark"}},
            {{"type", "XrEventThrower"}, {"m_Trigger", "NONE"}},
            {{"type", "XrEventHandler"},
             {"m_EventID", "Ping"},
             {"m_OnEventThrowed",
              {Note("Relay", "before"),
               {{"target", "Relay"}, {"component", "XrEventThrower"}, {"operation", "ThrowEvent"}, {"argument", "Pong"}},
               Note("Relay", "after")}}}}}},
         {{"name", "Listener"},
          {"components",
           {{{"type", "Mark"}},
            {{"type", "XrEventHandler"}, {"m_EventID", "Pong"}, {"m_OnEventThrowed", {Note("Listener", "pong")}}}}}}}));
    Get<XrEventThrower>("Relay").ThrowEvent("Ping");
    EXPECT_THAT(Transcript(), ElementsAre("before", "pong", "after"));
}

// Destroys an object at once when any event arrives, then fails if told to.
class Wrecker : public Platform::Component {
public:
    Platform::Ref<Platform::SceneObject> Victim;
    bool Fail = false;
    // The subscription lasts from enable to disable, so a wrecker that is switched off or
    // destroyed no longer stays in the shared list with a reference to itself.
    void OnEnable() override { m_Subscription = XrEventManager::Subscribe(XrEventDel::Bind<&Wrecker::Handle>(*this)); }
    void OnDisable() override { m_Subscription.Reset(); }
    // Reacts whatever the event's id. The note comes first and the failure last, so one event
    // leaves a trace, destroys the victim and then throws.
    void Handle(IEventThrower*, const XrEventArgs&) {
        Transcript().push_back("wrecker");
        if (auto* victim = Victim.Get()) GetScene().DestroyImmediate(*victim);
        if (Fail) throw std::runtime_error("wrecked");
    }

private:
    Orvanto::EventSubscription m_Subscription;
};

TEST_F(Throwers, AHandlerDestroyedAtOnceDuringADispatchIsSkippedAndAThrowingOneIsLogged) {
    Load(nlohmann::json::array(
        {{{"name", "Victim"},
          {"components",
           {{{"type", "Mark"}},
            {{"type", "XrEventHandler"}, {"m_EventID", "Go"}, {"m_OnEventThrowed", {Note("Victim", "victim")}}}}}},
         {{"name", "After"},
          {"components",
           {{{"type", "Mark"}},
            {{"type", "XrEventHandler"}, {"m_EventID", "Go"}, {"m_OnEventThrowed", {Note("After", "after")}}}}}},
         {{"name", "Remote"}, {"components", {{{"type", "XrEventThrower"}, {"m_Trigger", "NONE"}}}}}}));
    // Subscribed before the victim, so that the victim still stands in the dispatch's snapshot.
    XrEventManager::OnXrEventThrowed().Unsubscribe(m_Bus.Del());
    // Joins the list at once, behind Victim and After, which were subscribed by Load. The loop
    // below moves those two behind the wrecker.
    auto& wrecker = GetScene().CreateObject("Wrecker").AddComponent<Wrecker>();
    wrecker.Fail = true;
    for (const char* name : {"Victim", "After"}) {
        Platform::SceneObject& o = Object(name);
        // The victim is set before the throw, and the component holds it as a Ref, not a plain
        // pointer, since the object is destroyed during the test.
        if (std::string(name) == "Victim") wrecker.Victim = o.GetRef();
        // Disabling takes the handler off the list and enabling adds it at the end. After both
        // rounds the order is wrecker, Victim, After.
        o.SetActive(false);
        o.SetActive(true);
    }
    // Now the bus is last, so the one event it records shows that the dispatch went on to the end
    // despite the destroyed handler and the exception.
    XrEventManager::OnXrEventThrowed().Subscribe(m_Bus.Del());

    Get<XrEventThrower>("Remote").ThrowEvent("Go");
    // "victim" is absent although its handler was in the list when the dispatch began: the wrecker
    // runs before it and destroys it.
    EXPECT_THAT(Transcript(), ElementsAre("wrecker", "after"));
    EXPECT_THAT(m_Log.Lines(), ElementsAre("E: XrEventManager: a handler of event \"Go\" failed: wrecked"));
    EXPECT_EQ(m_Bus.events.size(), 1u);
}

// A step taken in the sequence's first frame (a press) counts from StartIndex, its Start having run.
TEST_F(Throwers, ASequenceSteppedInItsFirstFrameStepsFromStartIndex) {
    Load(nlohmann::json::array({{{"name", "Steps"},
                                 {"components",
                                  {{{"type", "XrEventThrowerSequence"},
                                    {"m_EventID", "Single"},
                                    {"EventIds", {"s0", "s1", "s2"}},
                                    {"StartIndex", 1}}}}}}));
    // The hook runs in the input phase of each frame. The captured flag is false the first time
    // and true afterwards, so just one step is taken however many frames run.
    GetRuntime().AddFrameHook(Platform::FramePhase::Input, [this, pressed = false]() mutable {
        if (!std::exchange(pressed, true)) Get<XrEventThrowerSequence>("Steps").ThrowNextEvent();
    });
    Frame();
    ASSERT_EQ(m_Bus.events.size(), 1u);
    // StartIndex 1 plus one step gives index 2. The size check above also shows that the start
    // itself threw nothing.
    EXPECT_EQ(m_Bus.events[0].substr(0, 2), "s2");
}

// --- DoAction ---

TEST_F(Throwers, DoActionRunsAtItsMomentAndLogsOnlyWithDebug) {
    Load(nlohmann::json::array(
        {{{"name", "Quiet"},
          {"components",
           {{{"type", "Mark"}}, {{"type", "DoAction"}, {"Trigger", "ON_MOUSE_DOWN"}, {"Action", {Note("Quiet", "quiet")}}}}}},
         {{"name", "Loud"}, {"components", {{{"type", "DoAction"}, {"DEBUG", true}, {"Trigger", "ON_MOUSE_UP"}}}}},
         {{"name", "Ticker"},
          {"components",
           {{{"type", "Mark"}},
            {{"type", "DoAction"}, {"DEBUG", true}, {"Trigger", "ON_UPDATE"}, {"Action", {Note("Ticker", "tick")}}}}}},
         {{"name", "Opener"},
          {"components", {{{"type", "Mark"}}, {{"type", "DoAction"}, {"Action", {Note("Opener", "start")}}}}}}}));
    // Opener sets no Trigger and acts at the start. It is loaded after Ticker, yet its "start"
    // must come before the first "tick".
    Frame();
    Frame();
    Object("Quiet").SendMouseDown();
    Object("Quiet").SendMouseUp(); // not its moment
    Object("Loud").SendMouseDown();
    Object("Loud").SendMouseUp(); // no callbacks, still logs
    Object("Loud").SendMouseUp();
    EXPECT_THAT(Transcript(), ElementsAre("start", "tick", "tick", "quiet")); // all Starts run before the Updates
    // Quiet and Opener leave DEBUG unset and so are missing here although they acted. Loud has no
    // callbacks but logs for each of its two mouse-ups; its mouse-down adds nothing.
    EXPECT_THAT(m_Log.Lines(), ElementsAre("I: [Ticker]: Action performed.", "I: [Ticker]: Action performed.",
                                           "I: [Loud]: Action performed.", "I: [Loud]: Action performed."));
}

TEST_F(Throwers, DoActionPerformActionWithAnotherMomentDoesNothing) {
    auto& action = GetScene().CreateObject("A").AddComponent<AR_Tarsel::Actions::DoAction>();
    int runs = 0;
    // With DEBUG on, an action performed at the wrong moment would show in the log as well as in
    // the counter.
    action.DEBUG = true;
    action.Trigger = AR_Tarsel::Actions::Triggers::ON_MOUSE_UP;
    action.Action.AddListener([&] { ++runs; });
    action.PerformAction(AR_Tarsel::Actions::Triggers::ON_START);
    EXPECT_EQ(runs, 0);
    // Has to be checked before the matching call below, which performs the action and logs with
    // DEBUG on.
    EXPECT_THAT(m_Log.Lines(), IsEmpty());
    action.PerformAction(AR_Tarsel::Actions::Triggers::ON_MOUSE_UP);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace Orvanto::XR::EventSystem
