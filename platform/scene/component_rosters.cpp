/*
 * Keeps each component's position in every list, so taking one off nulls its place without a
 * search. Compact later closes the gaps and rewrites those positions. Items and Listings must keep
 * the same length and order, since a failing step finds its listing by its item's index.
 */
#include "platform/scene/component_rosters.h"

#include "platform/scene/component.h"

namespace Platform {

void ComponentRosters::Enlist(Component& c, Kind kind) {
    const std::size_t k = Index(kind);
    List& list = m_Lists[k];
    c.m_Rosters.m_Index[k] = list.Items.size();
    c.m_Rosters.m_Listed[k] = true;
    list.Items.push_back(&c);
    list.Listings.push_back({&typeid(c), Ref<SceneObject>(c.m_Object)});
}

void ComponentRosters::Add(Component& c) {
    Enlist(c, Kind::All);
    if (c.OverridesUpdate()) Enlist(c, Kind::Update);
    if (c.OverridesGui()) Enlist(c, Kind::Gui);
}

void ComponentRosters::Remove(Component& c) {
    bool crowded = false;
    for (std::size_t k = 0; k < m_Lists.size(); ++k) {
        List& list = m_Lists[k];
        if (c.m_Rosters.m_Listed[k]) {
            list.Items[c.m_Rosters.m_Index[k]] = nullptr;
            c.m_Rosters.m_Listed[k] = false;
            ++list.Nulls;
        }
        // With 65 nulls, a list of 129 places is compacted (130 > 129) but one of 130 is not.
        crowded = crowded || (list.Nulls > 64 && list.Nulls * 2 > list.Items.size());
    }
    if (crowded) Compact();
}

void ComponentRosters::MoveTo(Component& c, ComponentRosters& target) {
    // Copied first because Remove clears these flags.
    const std::array<bool, 3> listed = c.m_Rosters.m_Listed;
    Remove(c);
    for (std::size_t k = 0; k < listed.size(); ++k)
        if (listed[k]) target.Enlist(c, static_cast<Kind>(k));
}

void ComponentRosters::Compact() {
    // A running walk holds an index and a fixed count, so shifting items now would make it skip
    // some or read past the end.
    if (m_WalkDepth > 0) return;
    for (std::size_t k = 0; k < m_Lists.size(); ++k) {
        List& list = m_Lists[k];
        if (list.Nulls == 0) continue;
        std::size_t out = 0;
        for (std::size_t i = 0; i < list.Items.size(); ++i)
            if (Component* c = list.Items[i]) {
                c->m_Rosters.m_Index[k] = out;
                list.Items[out] = c;
                if (out != i) list.Listings[out] = std::move(list.Listings[i]);
                ++out;
            }
        list.Items.resize(out);
        list.Listings.resize(out);
        list.Nulls = 0;
    }
}

} // namespace Platform
