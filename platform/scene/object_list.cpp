/*
 * Keeps owned objects in a vector with gaps, each object storing its own index so that Take needs
 * no search. Compact closes the gaps and renumbers the survivors. At, IndexOf and MoveTo compact
 * first, because a stored index equals the position only without gaps.
 */
#include "platform/scene/object_list.h"

#include "platform/scene/scene_object.h"

#include <algorithm>

namespace Platform {

ObjectList::ObjectList() = default;
ObjectList::~ObjectList() = default;

void ObjectList::Add(std::unique_ptr<SceneObject> object) {
    object->m_Place = m_Places.size();
    m_Places.push_back(std::move(object));
}

std::unique_ptr<SceneObject> ObjectList::Take(SceneObject& object) {
    std::unique_ptr<SceneObject> taken = std::move(m_Places[object.m_Place]);
    ++m_Empty;
    // With 4 places, the second Take leaves the gaps (2 * 2 is not above 4); the third compacts to
    // one place.
    if (m_Empty == m_Places.size())
        Clear();
    else if (m_Empty * 2 > m_Places.size())
        Compact();
    return taken;
}

void ObjectList::Clear() {
    m_Places.clear();
    m_Empty = 0;
    m_Head = 0;
}

void ObjectList::Compact() const {
    if (m_Empty == 0) return;
    std::size_t kept = 0;
    for (auto& place : m_Places)
        if (place) {
            place->m_Place = kept;
            if (&m_Places[kept] != &place) m_Places[kept] = std::move(place);
            ++kept;
        }
    m_Places.resize(kept);
    m_Empty = 0;
    m_Head = 0;
}

// The scan resumes at m_Head: Take only makes gaps and Add appends, so no object appears before
// it.
SceneObject& ObjectList::Front() const {
    while (!m_Places[m_Head]) ++m_Head;
    return *m_Places[m_Head];
}

SceneObject* ObjectList::At(std::size_t index) const {
    Compact();
    return index < m_Places.size() ? m_Places[index].get() : nullptr;
}

std::size_t ObjectList::IndexOf(const SceneObject& object) const {
    Compact();
    return object.m_Place;
}

void ObjectList::MoveTo(SceneObject& object, std::size_t index) {
    Compact();
    const std::size_t from = object.m_Place;
    index = std::min(index, m_Places.size() - 1);
    auto self = std::move(m_Places[from]);
    m_Places.erase(m_Places.begin() + static_cast<std::ptrdiff_t>(from));
    m_Places.insert(m_Places.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
    // Only the span between both positions shifted: moving 1 to 3 renumbers 1, 2 and 3.
    for (std::size_t i = std::min(from, index); i <= std::max(from, index); ++i) m_Places[i]->m_Place = i;
}

} // namespace Platform
