/*
 * Drives the event bus with small listeners that append to a shared transcript, then compares the
 * transcript, and often the captured log, with the expected lines. Rules that need one ordinary
 * bus are rows of a table, each run in a fresh runtime with its own EventManager. Separate tests
 * cover a missing or destroyed bus, subscribers destroyed during a raise, and subscription handles
 * that leave when reset, moved or destroyed. The last test checks scattered removals against a
 * plain list. The static calls look up the bus in the active scene, so it must exist before the
 * first subscription.
 */
#include "core/event_manager.h"

#include "core/event_definition.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Orvanto::EventSubscription;
using Orvanto::AR::EventListener;
using Orvanto::AR::EventManager;
using Orvanto::AR::EventParam;
using ::testing::ElementsAreArray;

// A listener owner; its handler appends "<name>" to the transcript and runs an optional action.
struct Probe {
    std::string Name;
    // Not owned; the string list has to outlive the probe.
    std::vector<std::string>* Transcript = nullptr;
    std::function<void(EventParam&)> Action;

    // The name goes in before the action runs, so whatever the action raises appears after it. A
    // payload "inner" sent to C gives "C:inner"; an empty one gives just "C".
    void On(EventParam param) {
        Transcript->push_back(Name + (param._string.empty() ? "" : ":" + param._string));
        if (Action) Action(param);
    }
    // Same owner and signature as On but another method, to show that the method counts when
    // listeners are compared.
    void Other(EventParam) { Transcript->push_back(Name + ".Other"); }
    // Makes a new listener object on each call. Removal therefore works by equality of owner and
    // method, not by keeping the object that was subscribed.
    EventListener L() { return EventListener::Bind(this, &Probe::On); }
};

// The probes hold the address of Transcript, which is declared first so that it exists before
// them. Scripts take the Bus by reference, since a copy's probes would still write to the first
// transcript.
struct Bus {
    std::vector<std::string> Transcript;
    Probe A{"A", &Transcript}, B{"B", &Transcript}, C{"C", &Transcript};
    void Raise(const std::string& name, EventParam param = {}) {
        // Written before the raise, so a nested raise shows up between the listeners of the outer
        // one.
        Transcript.push_back("raise " + name);
        EventManager::TriggerEvent(name, param);
    }
};

struct BusCase {
    // Becomes part of the gtest name, so it must be unique and made of letters, digits or
    // underscores.
    std::string Name;
    std::function<void(Bus&)> Script;
    std::vector<std::string> Transcript;
    // The complete log of the row; an empty list means that nothing may be logged.
    std::vector<std::string> Log;
};

const std::string N = "ArApp_Test";
const std::string M = "ArApp_Nested";
std::string NoReceiver(const std::string& name) { return "E: Event " + name + " has no receiver! Missing StartListening maybe?"; }

std::vector<BusCase> Cases() {
    return {
        {"DoubleSubscriptionCallsTwiceAndRemovalLeavesOne",
         [](Bus& b) {
             EventManager::StartListening(N, b.A.L());
             // Equal listeners are not merged: the list is A, A, and the one removal below leaves
             // a single A.
             EventManager::StartListening(N, b.A.L());
             b.Raise(N);
             EventManager::StopListening(N, b.A.L());
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "A", "raise ArApp_Test", "A"},
         {}},
        {"RemovalTakesTheLastEqualListener",
         [](Bus& b) {
             EventManager::StartListening(N, b.A.L());
             EventManager::StartListening(N, b.B.L());
             EventManager::StartListening(N, b.A.L());
             // The list is A, B, A. Taking the last A leaves A, B; taking the first would give B,
             // A.
             EventManager::StopListening(N, b.A.L());
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "B"},
         {}},
        {"RaiseAfterTheOnlyListenerWasRemovedHasNoReceiver",
         [](Bus& b) {
             EventManager::StartListening(N, b.A.L());
             EventManager::StopListening(N, b.A.L());
             // A name whose listeners have all gone is reported just like a name that never had
             // one.
             b.Raise(N);
         },
         {"raise ArApp_Test"},
         {NoReceiver(N)}},
        {"RemovalDuringDispatchTakesEffectFromTheNextRaise",
         [](Bus& b) {
             // B is still called by the raise that removes it. The second raise runs this action
             // again, and removing the absent B then changes and logs nothing.
             b.A.Action = [&b](EventParam&) { EventManager::StopListening(N, b.B.L()); };
             EventManager::StartListening(N, b.A.L());
             EventManager::StartListening(N, b.B.L());
             b.Raise(N);
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "B", "raise ArApp_Test", "A"},
         {}},
        {"SubscriptionDuringDispatchTakesEffectFromTheNextRaise",
         [](Bus& b) {
             b.A.Action = [&b](EventParam&) {
                 EventManager::StartListening(N, b.C.L());
                 b.A.Action = nullptr;
             };
             EventManager::StartListening(N, b.A.L());
             b.Raise(N);
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "raise ArApp_Test", "A", "C"},
         {}},
        {"NestedRaiseCompletesBeforeTheOuterGoesOn",
         [](Bus& b) {
             // The raise of M runs to its end inside A's handler, so "C:inner" comes before B.
             b.A.Action = [&b](EventParam&) { b.Raise(M, EventParam{._string = "inner"}); };
             EventManager::StartListening(N, b.A.L());
             EventManager::StartListening(N, b.B.L());
             EventManager::StartListening(M, b.C.L());
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "raise ArApp_Nested", "C:inner", "B"},
         {}},
        {"ANestedRaiseOfTheSameNameSeesChangesMadeBeforeIt",
         [](Bus& b) {
             // A adds C, removes B, then raises N again: the nested raise calls A and C; the outer
             // one goes on with B (removed after it began) and not C (added after it began).
             b.A.Action = [&b](EventParam&) {
                 b.A.Action = nullptr;
                 EventManager::StartListening(N, b.C.L());
                 EventManager::StopListening(N, b.B.L());
                 b.Raise(N);
             };
             EventManager::StartListening(N, b.A.L());
             EventManager::StartListening(N, b.B.L());
             b.Raise(N);
             // The list is now A, C, so this raise calls the same listeners as the nested one did.
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "raise ArApp_Test", "A", "C", "B", "raise ArApp_Test", "A", "C"},
         {}},
        {"AListenerAddedAndRemovedDuringARaiseIsNeverCalled",
         [](Bus& b) {
             b.A.Action = [&b](EventParam&) {
                 b.A.Action = nullptr;
                 EventManager::StartListening(N, b.C.L());
                 EventManager::StopListening(N, b.C.L());
             };
             EventManager::StartListening(N, b.A.L());
             b.Raise(N);
             // A second raise, because C could also turn up late: additions made during a raise
             // count from the next one.
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "raise ArApp_Test", "A"},
         {}},
        {"AThrowingListenerIsLoggedAndTheRaiseGoesOn",
         [](Bus& b) {
             // The bus catches the exception, logs its text with the event name and goes on to B.
             b.A.Action = [](EventParam&) { throw std::runtime_error("boom"); };
             EventManager::StartListening(N, b.A.L());
             EventManager::StartListening(N, b.B.L());
             b.Raise(N);
         },
         {"raise ArApp_Test", "A", "B"},
         {"E: EventManager: a listener of event ArApp_Test failed: boom"}},
        {"SameHandlerOfAnotherOwnerIsAnotherListener",
         [](Bus& b) {
             Probe second{"A2", &b.Transcript};
             EventManager::StartListening(N, b.A.L());
             EventManager::StartListening(N, second.L());
             // Leaves A subscribed, though both use the same method. It also takes away the
             // listener bound to a local that ends with this script.
             EventManager::StopListening(N, second.L());
             b.Raise(N);
         },
         {"raise ArApp_Test", "A"},
         {}},
        {"AnotherHandlerOfTheSameOwnerIsAnotherListener",
         [](Bus& b) {
             EventManager::StartListening(N, b.A.L());
             // The owner matches but the method does not, so A's subscription to On stays.
             EventManager::StopListening(N, EventListener::Bind(&b.A, &Probe::Other));
             b.Raise(N);
         },
         {"raise ArApp_Test", "A"},
         {}},
        {"EachListenerGetsItsOwnCopyOfThePayload",
         [](Bus& b) {
             // Changes A's own parameter only; B, called afterwards, still receives "sent".
             b.A.Action = [](EventParam& p) { p._string = "changed"; };
             EventManager::StartListening(N, b.A.L());
             EventManager::StartListening(N, b.B.L());
             b.Raise(N, EventParam{._string = "sent"});
         },
         {"raise ArApp_Test", "A:sent", "B:sent"},
         {}},
        {"NamesAreCaseSensitive",
         [](Bus& b) {
             EventManager::StartListening(N, b.A.L());
             // The name differs from N only in case. A is not called, and the log repeats the
             // spelling that was raised.
             b.Raise("arapp_test");
         },
         {"raise arapp_test"},
         {NoReceiver("arapp_test")}},
        {"RemovingAListenerThatIsNotSubscribedChangesNothing",
         [](Bus& b) {
             // Two kinds of miss: here the name has no entry at all, and further down the entry
             // exists but holds only A. Neither logs anything.
             EventManager::StopListening("ArApp_Unknown", b.A.L());
             EventManager::StartListening(N, b.A.L());
             EventManager::StopListening(N, b.B.L());
             b.Raise(N);
         },
         {"raise ArApp_Test", "A"},
         {}},
    };
}

class EventBusRules : public ::testing::TestWithParam<BusCase> {};

TEST_P(EventBusRules, Transcript) {
    // Made before the runtime, so lines logged while the scene and the bus are set up count as
    // well.
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
    Bus bus;
    GetParam().Script(bus);
    EXPECT_THAT(bus.Transcript, ElementsAreArray(GetParam().Transcript));
    EXPECT_THAT(log.Lines(), ElementsAreArray(GetParam().Log));
}

INSTANTIATE_TEST_SUITE_P(Cases, EventBusRules, ::testing::ValuesIn(Cases()), [](const auto& info) { return info.param.Name; });

TEST(EventManager, EntriesAreMadeBySubscriptionOnlyAndKeptWhenEmptied) {
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    auto& bus = runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
    std::vector<std::string> transcript;
    Probe a{"A", &transcript};
    // Raising an unknown name must not create an entry as a side effect of the lookup.
    EventManager::TriggerEvent(N, {});
    EXPECT_FALSE(bus.HasEntry(N));
    EventManager::StartListening(N, a.L());
    EventManager::StopListening(N, a.L());
    // The entry outlives its last listener, so HasEntry stays true while the count is zero.
    EXPECT_TRUE(bus.HasEntry(N));
    EXPECT_EQ(bus.ListenerCount(N), 0u);
}

// The name raised last is remembered; a name of the same length that differs in any one byte
// must still reach its own listeners only, at every length the comparison treats apart.
TEST(EventManager, NamesOfEqualLengthDifferingInOneByteReachTheirOwnListeners) {
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
    std::vector<std::string> transcript;
    Probe a{"A", &transcript}, b{"B", &transcript};
    // The lengths lie at and around multiples of eight: 7, 8, 9, then 15, 16, 17.
    for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 33u}) {
        const std::string first(length, 'x');
        EventManager::StartListening(first, a.L());
        // Puts the differing byte at each position in turn. For length 8 and position 7 the pair
        // is "xxxxxxxx" and "xxxxxxxy".
        for (std::size_t at = 0; at < length; ++at) {
            std::string second = first;
            second[at] = 'y';
            EventManager::StartListening(second, b.L());
            transcript.clear();
            // Each name is raised right after the other one, so a comparison with the remembered
            // name that overlooked the byte would call the wrong listener.
            EventManager::TriggerEvent(first, {});
            EventManager::TriggerEvent(second, {});
            EventManager::TriggerEvent(first, {});
            EXPECT_THAT(transcript, ElementsAreArray({"A", "B", "A"})) << "length " << length << ", byte " << at;
            EventManager::StopListening(second, b.L());
        }
        EventManager::StopListening(first, a.L());
    }
}

TEST(EventManager, WithoutABusEveryLookupReportsAndRemovalIsSilent) {
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    std::vector<std::string> transcript;
    Probe a{"A", &transcript};
    // Must match the logged text letter for letter, including its spelling.
    const std::string missing = "E: There needs to be one active EventManger script on a GameObject in your scene.";
    EventManager::StartListening(N, a.L());
    EventManager::TriggerEvent(N, {});
    EventManager::StopListening(N, a.L());
    EXPECT_EQ(EventManager::instance(), nullptr);
    // Four calls but three lines: subscribing, raising and instance() each report the missing bus,
    // and StopListening does not.
    EXPECT_THAT(log.Lines(), ElementsAreArray({missing, missing, missing}));
    EXPECT_TRUE(transcript.empty());
}

TEST(EventManager, ADestroyedBusIsReplacedByTheNextOneFoundWithAFreshTable) {
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    auto& scene = runtime.ActiveScene();
    auto& first = scene.CreateObject("First");
    first.AddComponent<EventManager>();
    std::vector<std::string> transcript;
    Probe a{"A", &transcript};
    EventManager::StartListening(N, a.L());
    // A's subscription goes with the first bus; it is not carried over to the second.
    scene.DestroyImmediate(first);
    auto& second = scene.CreateObject("Second").AddComponent<EventManager>();
    EventManager::TriggerEvent(N, {});
    EXPECT_EQ(EventManager::instance(), &second);
    EXPECT_TRUE(transcript.empty());
    // Just the missing receiver is logged: moving on to the second bus does not count as having no
    // bus.
    EXPECT_THAT(log.Lines(), ElementsAreArray({NoReceiver(N)}));
}

TEST(EventManager, ARaiseSurvivesAListenerThatDestroysTheBus) {
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    auto& object = runtime.ActiveScene().CreateObject("EventSystem");
    object.AddComponent<EventManager>();
    std::vector<std::string> transcript;
    Probe a{"A", &transcript}, b{"B", &transcript};
    // Destroys the bus while it is calling its listeners. B must still be reached, so the rest of
    // the raise cannot depend on the destroyed component.
    a.Action = [&](EventParam&) { runtime.ActiveScene().DestroyImmediate(object); };
    EventManager::StartListening(N, a.L());
    EventManager::StartListening(N, b.L());
    EventManager::TriggerEvent(N, {});
    EXPECT_THAT(transcript, ElementsAreArray({"A", "B"}));
}

// A component that listens to N exactly while it is enabled.
class Subscriber : public Platform::Component {
public:
    std::string Name;
    std::vector<std::string>* Transcript = nullptr;
    std::function<void()> Action;

    // Runs within AddComponent, before the test has set Name and Transcript. No raise may come in
    // between, since On writes through Transcript.
    void OnEnable() override { m_Subscription = EventManager::Subscribe(N, EventListener::Bind(this, &Subscriber::On)); }
    // Destroying the object ends the subscription too, as the test below shows by the listener
    // count.
    void OnDisable() override { m_Subscription.Reset(); }
    void On(EventParam) {
        Transcript->push_back(Name);
        if (Action) Action();
    }

private:
    EventSubscription m_Subscription;
};

TEST(EventManager, AListenerThatDestroysAnotherSubscriberAtOnceSkipsIt) {
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    auto& scene = runtime.ActiveScene();
    scene.CreateObject("EventSystem").AddComponent<EventManager>();
    std::vector<std::string> transcript;
    auto make = [&](const char* name) -> Subscriber& {
        auto& s = scene.CreateObject(name).AddComponent<Subscriber>();
        s.Name = name;
        s.Transcript = &transcript;
        return s;
    };
    // The order of creation is the order of subscription, so the killer is called before its
    // victim.
    Subscriber& killer = make("killer");
    Subscriber& victim = make("victim");
    make("after");
    // Get gives null once the object is gone. The action runs in both raises and must destroy the
    // victim only in the first.
    Platform::Ref<Platform::SceneObject> victimObject = victim.GameObject().GetRef();
    killer.Action = [&] {
        if (auto* o = victimObject.Get()) scene.DestroyImmediate(*o);
    };
    EventManager::TriggerEvent(N, {});
    EventManager::TriggerEvent(N, {});
    // A destroyed subscriber is skipped at once, unlike one removed by StopListening, which the
    // running raise still calls.
    EXPECT_THAT(transcript, ElementsAreArray({"killer", "after", "killer", "after"}));
    EXPECT_EQ(EventManager::instance()->ListenerCount(N), 2u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(EventManager, ASubscriptionLeavesTheBusItJoinedOnResetMoveAndDestruction) {
    Platform::ScopedLogCapture log;
    Platform::Runtime runtime;
    auto& scene = runtime.ActiveScene();
    auto& first = scene.CreateObject("First");
    auto& bus = first.AddComponent<EventManager>();
    std::vector<std::string> transcript;
    Probe a{"A", &transcript}, b{"B", &transcript};
    {
        EventSubscription sa = EventManager::Subscribe(N, a.L());
        EventSubscription sb = EventManager::Subscribe(N, b.L());
        EXPECT_EQ(bus.ListenerCount(N), 2u);
        // Moving hands over the subscription without leaving and joining again, so the count stays
        // at two.
        EventSubscription moved = std::move(sa);
        EXPECT_FALSE(sa.Active());
        sa.Reset(); // nothing left to leave
        EXPECT_EQ(bus.ListenerCount(N), 2u);
        moved = std::move(sb); // leaves A's subscription, takes B's
        EXPECT_EQ(bus.ListenerCount(N), 1u);
        EventManager::TriggerEvent(N, {});
        EXPECT_THAT(transcript, ElementsAreArray({"B"}));
    }
    // Only moved still held a subscription at the end of the block; destroying the two emptied
    // handles takes nothing more away.
    EXPECT_EQ(bus.ListenerCount(N), 0u);

    // A subscription to a bus that is gone leaves nothing on the bus found after it.
    EventSubscription old = EventManager::Subscribe(N, a.L());
    scene.DestroyImmediate(first);
    auto& second = scene.CreateObject("Second").AddComponent<EventManager>();
    EventManager::StartListening(N, a.L());
    // The new bus holds an equal listener for the same name. A handle that looked up the current
    // bus on reset would remove it and bring the count to zero.
    old.Reset();
    EXPECT_EQ(second.ListenerCount(N), 1u);
}

} // namespace

// Many listeners, some subscribed twice, removed in a scattered order with raises in between
// (some from inside a listener): every raise calls what a plain list with "remove the last equal
// one" holds, in its order. Removals outside a raise only mark places, swept in bulk later, so
// this reaches the sweeps both outside and at the end of a raise.
TEST(EventManager, RemovalInAnyOrderKeepsTheOrderOfWhatIsLeft) {
    Platform::Runtime runtime;
    runtime.ActiveScene().CreateObject("EventSystem").AddComponent<EventManager>();
    std::vector<std::string> transcript;
    // Held by pointer because listeners are bound to a probe's address, which must not change when
    // the vector grows.
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < 40; ++i) probes.push_back(std::make_unique<Probe>(Probe{std::to_string(i), &transcript}));
    std::vector<int> model; // probe numbers in subscription order
    for (int i = 0; i < 40; ++i) {
        EventManager::StartListening(N, probes[i]->L());
        model.push_back(i);
        // Multiples of three are subscribed twice in a row, so the list begins 0, 0, 1, 2, 3, 3
        // and has 54 places for 40 probes.
        if (i % 3 == 0) {
            EventManager::StartListening(N, probes[i]->L());
            model.push_back(i);
        }
    }
    // Does the same removal on the bus and in the model. If the probe has no place left, both must
    // stay as they are.
    auto removeLast = [&](int i) {
        EventManager::StopListening(N, probes[i]->L());
        auto it = std::find(model.rbegin(), model.rend(), i);
        // The base of a reverse iterator is one past its element, hence the step back. With 0, 0,
        // 1 and i = 0 the second 0 goes, leaving 0, 1.
        if (it != model.rend()) model.erase(std::prev(it.base()));
    };
    auto expectOrder = [&](const std::string& when) {
        transcript.clear();
        EventManager::TriggerEvent(N, {});
        std::vector<std::string> expected;
        for (int i : model) expected.push_back(std::to_string(i));
        EXPECT_THAT(transcript, ElementsAreArray(expected)) << when;
    };
    auto expectCount = [&](const std::string& when) {
        // Places that are only marked as removed must not be counted.
        EXPECT_EQ(EventManager::instance()->ListenerCount(N), model.size()) << when;
    };
    // A fixed seed repeats the same removals on each run. The first value drawn is 52332, which
    // picks probe 12.
    std::uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    // Some probes may be drawn more often than they are subscribed, which covers removals that
    // find nothing.
    for (int step = 0; step < 30; ++step) removeLast(static_cast<int>(next() % 40));
    expectOrder("after removals outside a raise");
    expectCount("after removals outside a raise");
    // Probe 39 removes others while the raise runs: they are still called by it.
    probes[39]->Action = [&](EventParam&) {
        probes[39]->Action = nullptr;
        for (int i : {1, 3, 5, 3, 20}) EventManager::StopListening(N, probes[i]->L());
    };
    // The draws may have removed probe 39 altogether. It must be in the list, or its action would
    // not run.
    if (std::find(model.begin(), model.end(), 39) == model.end()) {
        EventManager::StartListening(N, probes[39]->L());
        model.push_back(39);
    }
    // Compared with the model from before the removals, because the running raise still calls the
    // listeners it began with.
    expectOrder("the raise that removes");
    // The model catches up only after that raise, with the same numbers in the same order.
    for (int i : {1, 3, 5, 3, 20}) {
        auto it = std::find(model.rbegin(), model.rend(), i);
        if (it != model.rend()) model.erase(std::prev(it.base()));
    }
    expectCount("after the raise that removed");
    expectOrder("after the raise that removed");
    // Adds one more place for each probe behind the places that are left.
    for (int i = 0; i < 40; ++i) EventManager::StartListening(N, probes[i]->L()), model.push_back(i);
    // The first removal takes the place just added, the second an older one if there is any. Probe
    // 20 has lost its single old place by now, so its second removal finds nothing.
    for (int i = 0; i < 40; i += 2) removeLast(i), removeLast(i);
    expectOrder("after subscribing all again and removing the even ones twice");
    expectCount("after subscribing all again and removing the even ones twice");
}
