#include "interaction/xr_event_handler_list.h"

#include "platform/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// libstdc++ 12's std::atomic<std::shared_ptr> releases its internal lock bit with relaxed order in
// load() and in a failed compare-exchange, which ThreadSanitizer reports as a race on the stored
// pointer inside the library. Only that frame is silenced; a race in our own code still shows.
extern "C" const char* __tsan_default_suppressions() { return "race:std::_Sp_atomic\n"; }

namespace Orvanto::XR::EventSystem {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Writes "<name>:<event id>/<args label>" for every call; the label tells which XrEventArgs object
// the call got, so a transcript shows whether handlers of one dispatch shared it.
struct World;

struct Probe {
    World* world = nullptr;
    std::string name;
    std::function<void(const XrEventArgs&)> action;
    void Handle(IEventThrower* sender, const XrEventArgs& args);
    XrEventDel Del() { return XrEventDel::Bind<&Probe::Handle>(*this); }
};

struct World {
    XrEventHandlerList list;
    std::vector<std::string> transcript;
    std::map<const XrEventArgs*, std::string> labels;
    std::vector<std::unique_ptr<XrEventArgs>> args; // kept alive so every event has its own address
    std::map<std::string, Probe> probes;

    Probe& P(const std::string& name) {
        Probe& p = probes[name];
        p.world = this;
        p.name = name;
        return p;
    }
    void Throw(const std::string& id) {
        args.push_back(std::make_unique<XrEventArgs>(id));
        labels[args.back().get()] = "a" + std::to_string(args.size());
        transcript.push_back("throw " + id);
        list.Dispatch(nullptr, *args.back());
        transcript.push_back("end " + id);
    }
};

void Probe::Handle(IEventThrower*, const XrEventArgs& args) {
    world->transcript.push_back(name + ":" + args.EventID() + "/" + world->labels[&args]);
    if (action) action(args);
}

struct DispatchCase {
    const char* name;
    std::function<void(World&)> run;
    std::vector<std::string> expected;
    std::size_t countAfter;
};

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTable, Transcript) {
    Platform::ScopedLogCapture log;
    World world;
    GetParam().run(world);
    EXPECT_THAT(world.transcript, ElementsAreArray(GetParam().expected));
    EXPECT_EQ(world.list.Count(), GetParam().countAfter);
    if (std::string(GetParam().name) != "FailingHandlerIsLoggedAndTheRestRun") {
        EXPECT_TRUE(log.Lines().empty());
    }
}

const DispatchCase k_Cases[] = {
    {"NoSubscriberDoesNothing", [](World& w) { w.Throw("x"); }, {"throw x", "end x"}, 0},
    {"CalledInSubscriptionOrderWithOneArgsObject",
     [](World& w) {
         w.list.Subscribe(w.P("A").Del());
         w.list.Subscribe(w.P("B").Del());
         w.list.Subscribe(w.P("C").Del());
         w.Throw("x");
         w.Throw("y");
     },
     {"throw x", "A:x/a1", "B:x/a1", "C:x/a1", "end x", "throw y", "A:y/a2", "B:y/a2", "C:y/a2", "end y"},
     3},
    {"DoubleSubscriptionIsCalledTwiceAndOneUnsubscribeLeavesOne",
     [](World& w) {
         w.list.Subscribe(w.P("A").Del());
         w.list.Subscribe(w.P("B").Del());
         w.list.Subscribe(w.P("A").Del());
         w.Throw("x");
         w.list.Unsubscribe(w.P("A").Del());
         w.Throw("y");
     },
     {"throw x", "A:x/a1", "B:x/a1", "A:x/a1", "end x", "throw y", "A:y/a2", "B:y/a2", "end y"},
     2},
    {"UnsubscribingAPairNeverSubscribedChangesNothing",
     [](World& w) {
         w.list.Subscribe(w.P("A").Del());
         w.list.Unsubscribe(w.P("B").Del());
         w.Throw("x");
     },
     {"throw x", "A:x/a1", "end x"},
     1},
    {"RemovedDuringDispatchStillGetsThisEventButNoFurther",
     [](World& w) {
         w.P("A").action = [&w](const XrEventArgs&) { w.list.Unsubscribe(w.P("B").Del()); };
         w.list.Subscribe(w.P("A").Del());
         w.list.Subscribe(w.P("B").Del());
         w.Throw("x");
         w.Throw("y");
     },
     {"throw x", "A:x/a1", "B:x/a1", "end x", "throw y", "A:y/a2", "end y"},
     1},
    {"AddedDuringDispatchIsCalledFromTheNextEventOn",
     [](World& w) {
         w.P("A").action = [&w](const XrEventArgs& a) {
             if (a.EventID() == "x") w.list.Subscribe(w.P("B").Del());
         };
         w.list.Subscribe(w.P("A").Del());
         w.Throw("x");
         w.Throw("y");
     },
     {"throw x", "A:x/a1", "end x", "throw y", "A:y/a2", "B:y/a2", "end y"},
     2},
    {"NestedThrowFinishesBeforeTheOuterGoesOnAndSeesTheListOfItsMoment",
     [](World& w) {
         w.P("A").action = [&w](const XrEventArgs& a) {
             if (a.EventID() != "outer") return;
             w.list.Subscribe(w.P("C").Del());
             w.Throw("inner");
         };
         w.list.Subscribe(w.P("A").Del());
         w.list.Subscribe(w.P("B").Del());
         w.Throw("outer");
     },
     {"throw outer", "A:outer/a1", "throw inner", "A:inner/a2", "B:inner/a2", "C:inner/a2", "end inner", "B:outer/a1",
      "end outer"},
     3},
    {"FailingHandlerIsLoggedAndTheRestRun",
     [](World& w) {
         w.P("A").action = [](const XrEventArgs&) { throw std::runtime_error("boom"); };
         w.list.Subscribe(w.P("A").Del());
         w.list.Subscribe(w.P("B").Del());
         w.Throw("x");
     },
     {"throw x", "A:x/a1", "B:x/a1", "end x"},
     2},
};

INSTANTIATE_TEST_SUITE_P(XrEventHandlerList, DispatchTable, ::testing::ValuesIn(k_Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XrEventHandlerList, FailingHandlerNamesTheEvent) {
    Platform::ScopedLogCapture log;
    World world;
    world.P("A").action = [](const XrEventArgs&) { throw std::runtime_error("boom"); };
    world.list.Subscribe(world.P("A").Del());
    world.Throw("Open");
    EXPECT_THAT(log.Lines(), ElementsAre("E: XrEventManager: a handler of event \"Open\" failed: boom"));
}

TEST(XrEventHandlerList, UnsubscribeRemovesTheLastEqualEntry) {
    // A B A: removing A takes the third entry, so the order left is A B (not B A).
    World world;
    world.list.Subscribe(world.P("A").Del());
    world.list.Subscribe(world.P("B").Del());
    world.list.Subscribe(world.P("A").Del());
    world.list.Unsubscribe(world.P("A").Del());
    auto snapshot = world.list.Snapshot();
    ASSERT_EQ(snapshot->size(), 2u);
    EXPECT_EQ((*snapshot)[0], world.P("A").Del());
    EXPECT_EQ((*snapshot)[1], world.P("B").Del());
}

// Many handlers, some subscribed twice, removed in a scattered order, also from inside a
// dispatch: every dispatch calls what a plain list with "remove the last equal one" holds, in its
// order. Removals only mark places, swept in bulk, so this goes through the sweeps too.
TEST(XrEventHandlerList, RemovalInAnyOrderKeepsTheOrderOfWhatIsLeft) {
    World world;
    std::vector<std::string> model;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "p" + std::to_string(i);
        for (int times = i % 3 == 0 ? 2 : 1; times > 0; --times) {
            world.list.Subscribe(world.P(name).Del());
            model.push_back(name);
        }
    }
    auto modelRemove = [&](const std::string& name) {
        auto it = std::find(model.rbegin(), model.rend(), name);
        if (it != model.rend()) model.erase(std::prev(it.base()));
    };
    auto expectOrder = [&](const char* when) {
        world.transcript.clear();
        world.Throw("E");
        std::vector<std::string> expected{"throw E"};
        for (const std::string& name : model) expected.push_back(name + ":E/a" + std::to_string(world.args.size()));
        expected.push_back("end E");
        EXPECT_THAT(world.transcript, ElementsAreArray(expected)) << when;
    };
    std::uint32_t seed = 11;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < 30; ++step) {
        const std::string name = "p" + std::to_string(next() % 40);
        world.list.Unsubscribe(world.P(name).Del());
        modelRemove(name);
    }
    expectOrder("after removals outside a dispatch");
    EXPECT_EQ(world.list.Count(), model.size());
    // The first handler left removes others during a dispatch: it still calls them.
    const std::string first = model.front();
    world.P(first).action = [&](const XrEventArgs&) {
        world.P(first).action = nullptr;
        for (int i : {2, 4, 4, 31, 39}) world.list.Unsubscribe(world.P("p" + std::to_string(i)).Del());
    };
    expectOrder("the dispatch that removes");
    for (int i : {2, 4, 4, 31, 39}) modelRemove("p" + std::to_string(i));
    EXPECT_EQ(world.list.Count(), model.size());
    expectOrder("after the dispatch that removed");
}

struct Other {
    void Handle(IEventThrower*, const XrEventArgs&) {}
    void Second(IEventThrower*, const XrEventArgs&) {}
};

TEST(XrEventHandlerList, EntriesAreNamedByTargetAndMethod) {
    Other a, b;
    EXPECT_EQ((XrEventDel::Bind<&Other::Handle>(a)), (XrEventDel::Bind<&Other::Handle>(a)));
    EXPECT_FALSE((XrEventDel::Bind<&Other::Handle>(a)) == (XrEventDel::Bind<&Other::Handle>(b)));
    EXPECT_FALSE((XrEventDel::Bind<&Other::Handle>(a)) == (XrEventDel::Bind<&Other::Second>(a)));
}

// Changes from several threads at once: the compare-and-swap must lose none of them, and a
// reader on another thread must always see a whole list.
TEST(XrEventHandlerList, ConcurrentChangesAreNotLost) {
    XrEventHandlerList list;
    constexpr int k_Threads = 8;
    constexpr int k_PerThread = 300;
    std::vector<Other> targets(k_Threads * k_PerThread);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            auto snapshot = list.Snapshot();
            if (snapshot) {
                for (const auto& entry : *snapshot) ASSERT_NE(entry.Target(), nullptr);
            }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < k_Threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < k_PerThread; ++i) list.Subscribe(XrEventDel::Bind<&Other::Handle>(targets[t * k_PerThread + i]));
            // Take back every other one.
            for (int i = 0; i < k_PerThread; i += 2)
                list.Unsubscribe(XrEventDel::Bind<&Other::Handle>(targets[t * k_PerThread + i]));
        });
    }
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    ASSERT_EQ(list.Count(), std::size_t(k_Threads * k_PerThread / 2));
    auto snapshot = list.Snapshot();
    for (int t = 0; t < k_Threads; ++t) {
        for (int i = 1; i < k_PerThread; i += 2) {
            auto want = XrEventDel::Bind<&Other::Handle>(targets[t * k_PerThread + i]);
            EXPECT_EQ(std::count(snapshot->begin(), snapshot->end(), want), 1);
        }
    }
}

// Changes kept during a dispatch: a nested throw sees them all in order (a removal included),
// the outer throw sees none, and the list after the outer one ends has them applied.
TEST(XrEventHandlerList, ChangesKeptDuringADispatchApplyInOrderWhenItEnds) {
    World world;
    world.P("A").action = [&world](const XrEventArgs& a) {
        if (a.EventID() != "outer") return;
        world.list.Unsubscribe(world.P("B").Del());
        world.list.Subscribe(world.P("C").Del());
        world.list.Subscribe(world.P("B").Del());
        world.list.Unsubscribe(world.P("C").Del());
        EXPECT_EQ(world.list.Count(), 2u);
        world.Throw("inner");
    };
    world.list.Subscribe(world.P("A").Del());
    world.list.Subscribe(world.P("B").Del());
    world.Throw("outer");
    world.Throw("after");
    EXPECT_THAT(world.transcript, ElementsAre("throw outer", "A:outer/a1", "throw inner", "A:inner/a2", "B:inner/a2", "end inner",
                                              "B:outer/a1", "end outer", "throw after", "A:after/a3", "B:after/a3", "end after"));
}

TEST(XrEventHandlerList, ClearDuringADispatchEmptiesTheListWhenItEnds) {
    World world;
    world.P("A").action = [&world](const XrEventArgs& a) {
        if (a.EventID() == "x") world.list.Clear();
    };
    world.list.Subscribe(world.P("A").Del());
    world.list.Subscribe(world.P("B").Del());
    world.Throw("x");
    EXPECT_EQ(world.list.Snapshot(), nullptr);
    world.Throw("y");
    EXPECT_THAT(world.transcript, ElementsAre("throw x", "A:x/a1", "B:x/a1", "end x", "throw y", "end y"));
}

// A worker thread subscribing while a handler on this thread is being called: the dispatch under
// way goes on over its own list, and the worker's entry is there for the next one.
TEST(XrEventHandlerList, ChangeFromAnotherThreadDuringADispatchWaitsForItsEnd) {
    World world;
    world.P("A").action = [&world](const XrEventArgs& a) {
        if (a.EventID() != "x") return;
        std::thread worker([&world] { world.list.Subscribe(world.P("W").Del()); });
        worker.join();
    };
    world.list.Subscribe(world.P("A").Del());
    world.Throw("x");
    world.Throw("y");
    EXPECT_THAT(world.transcript, ElementsAre("throw x", "A:x/a1", "end x", "throw y", "A:y/a2", "W:y/a2", "end y"));
}

// A scene entity destroyed by an earlier handler of the same dispatch is skipped, not called
// through a dangling pointer; the entries after it still run.
struct EntityProbe : Platform::SceneEntity {
    std::vector<std::string>* log = nullptr;
    std::string name;
    void Handle(IEventThrower*, const XrEventArgs&) { log->push_back(name); }
};

TEST(XrEventHandlerList, TargetDestroyedDuringDispatchIsSkipped) {
    XrEventHandlerList list;
    std::vector<std::string> log;
    auto doomed = std::make_unique<EntityProbe>();
    doomed->log = &log;
    doomed->name = "doomed";
    EntityProbe after;
    after.log = &log;
    after.name = "after";
    World world;
    world.P("killer").action = [&](const XrEventArgs&) {
        log.push_back("killer");
        doomed.reset(); // destroyed without unsubscribing: the snapshot still holds it
    };
    list.Subscribe(world.P("killer").Del());
    list.Subscribe(XrEventDel::Bind<&EntityProbe::Handle>(*doomed));
    list.Subscribe(XrEventDel::Bind<&EntityProbe::Handle>(after));
    world.list.Subscribe(world.P("unused").Del());
    list.Dispatch(nullptr, XrEventArgs("x"));
    EXPECT_THAT(log, ElementsAre("killer", "after"));
}

} // namespace
} // namespace Orvanto::XR::EventSystem
