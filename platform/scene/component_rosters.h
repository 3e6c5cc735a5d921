#pragma once

// The scene's lists of components for its frame steps: every component, those whose class
// overrides Update, those whose class overrides OnGUI, each in the order the components were
// added. A component taken off is nulled in place and the lists are compacted only while no walk
// runs, so a walk by index never skips or repeats one and never sees a component added after it
// began. Main thread only.
//
// The frame steps walk these contiguous lists rather than the objects, and fetch each
// component's memory a few turns ahead of its call, so that a frame over many components scattered
// in memory runs near the cache's speed.

#include "platform/scene/ref.h"
#include "platform/scene/scope_count.h"

#include <array>
#include <cstddef>
#include <typeinfo>
#include <vector>

namespace Platform {

class Component;
class SceneObject;

// Where a component stands in the rosters; kept by the component, read and written only here.
class RosterSlots {
    friend class ComponentRosters;
    std::array<std::size_t, 3> m_Index{};
    std::array<bool, 3> m_Listed{};
};

class ComponentRosters {
public:
    enum class Kind { All = 0, Update = 1, Gui = 2 };

    // Lists the component in every roster its class belongs to.
    void Add(Component& component);
    // Takes the component off every roster it is in; nothing when it is in none.
    void Remove(Component& component);
    // Moves the component from these rosters into the same rosters of `target`.
    void MoveTo(Component& component, ComponentRosters& target);

    // Calls fn(component) for each component of the roster that was listed when the walk began
    // and is still listed when its turn comes. Walks may nest; fn may add and remove components.
    template <class F>
    void Walk(Kind kind, F&& fn) {
        ScopeCount walking(m_WalkDepth);
        std::vector<Component*>& items = m_Lists[Index(kind)].Items;
        const std::size_t count = items.size();
        for (std::size_t i = 0; i < count; ++i)
            if (Component* c = items[i]) fn(*c);
    }

    // What a failing step is reported with, noted when the component was listed: the step may
    // have destroyed the component or its object before it threw.
    struct Listing {
        const std::type_info* Type = nullptr;
        Ref<SceneObject> Owner;
    };

    // A walk for a frame step: step(component) for each component as Walk gives them; when it
    // throws, fail(listing) is called inside the catch block, and the walk goes on.
    template <class Step, class Fail>
    void WalkSteps(Kind kind, Step&& step, Fail&& fail) {
        ScopeCount walking(m_WalkDepth);
        List& list = m_Lists[Index(kind)];
        const std::size_t count = list.Items.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Items may grow (and move) during a step: read through the vector each turn.
            if (i + k_FetchAhead < count) FetchAhead(list.Items[i + k_FetchAhead]);
            Component* c = list.Items[i];
            if (!c) continue;
            try {
                step(*c);
            } catch (...) {
                fail(list.Listings[i]);
            }
        }
    }

    // Drops the nulled places (only while no walk runs).
    void Compact();

private:
    static constexpr std::size_t k_FetchAhead = 24;
    // A component's first two cache lines: its virtual table pointer, its flags and the start of
    // its own fields.
    // A removed component leaves a null place, which gets no prefetch (an offset on null is undefined).
    static void FetchAhead(const Component* c) {
        if (!c) return;
        __builtin_prefetch(c);
        __builtin_prefetch(reinterpret_cast<const char*>(c) + 64);
    }

    struct List {
        std::vector<Component*> Items;
        std::vector<Listing> Listings; // beside Items, place for place; kept after removal
        std::size_t Nulls = 0;
    };
    static std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }
    void Enlist(Component& component, Kind kind);

    std::array<List, 3> m_Lists;
    int m_WalkDepth = 0;
};

} // namespace Platform
