#pragma once

// The scene's lists of components for its frame steps: every component, those whose class
// overrides Update, those whose class overrides OnGUI, each in the order the components were
// added. A component taken off is nulled in place and the lists are compacted only while no walk
// runs, so a walk by index never skips or repeats one and never sees a component added after it
// began. Main thread only.

#include "platform/scene/scope_count.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Platform {

class Component;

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

    // Drops the nulled places (only while no walk runs).
    void Compact();

private:
    struct List {
        std::vector<Component*> Items;
        std::size_t Nulls = 0;
    };
    static std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }
    void Enlist(Component& component, Kind kind);

    std::array<List, 3> m_Lists;
    int m_WalkDepth = 0;
};

} // namespace Platform
