#pragma once

// An ordered list of live components of one kind (colliders, animators), for the systems that
// walk them each frame. Adding and taking out are O(1) in any order: each component keeps its
// place (`LiveList<T>::Place`), taking out empties the place, and the empty places are dropped
// once they are half the list or when the list is read. A component destroyed without being
// taken out reads as an empty place too. Main thread only.

#include "platform/scene/ref.h"

#include <cstddef>
#include <vector>

namespace Platform {

template <class T>
class LiveList {
public:
    // Where a component stands in the list; kept by the component.
    struct Place {
        std::size_t Index = 0;
        bool Listed = false;
    };

    // Appends `item` unless it is listed already.
    void Add(T& item, Place& place) {
        if (place.Listed) return;
        place = {m_Items.size(), true};
        m_Items.push_back(RefTo(item));
        m_Places.push_back(&place);
    }

    // Takes `item` out; nothing when it is not listed.
    void Remove(Place& place) {
        if (!place.Listed) return;
        m_Items[place.Index].Reset();
        place.Listed = false;
        if (++m_Empty * 2 > m_Items.size()) Compact();
    }

    // Calls fn(item) for each listed item, in the order they were added. fn must not change the
    // list.
    template <class F>
    void ForEach(F&& fn) {
        if (m_Empty > 0) Compact();
        for (const Ref<T>& ref : m_Items)
            if (T* item = ref.Get()) fn(*item);
    }

private:
    void Compact() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_Items.size(); ++i) {
            // A destroyed item's place went with it: only the living are renumbered.
            if (!m_Items[i].Get()) continue;
            m_Places[i]->Index = kept;
            if (kept != i) {
                m_Items[kept] = std::move(m_Items[i]);
                m_Places[kept] = m_Places[i];
            }
            ++kept;
        }
        m_Items.resize(kept);
        m_Places.resize(kept);
        m_Empty = 0;
    }

    std::vector<Ref<T>> m_Items;
    std::vector<Place*> m_Places; // beside m_Items, place for place
    std::size_t m_Empty = 0;
};

} // namespace Platform
