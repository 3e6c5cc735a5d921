#pragma once

// The ordered list of a scene's roots or of an object's children, owning them. Taking one out is
// O(1) in any position: its place is emptied and the empty places are dropped once they are
// half the list (or when a position is asked for), so destroying many objects one by one stays
// linear. Walks skip the empty places. As with a vector, a walk must not outlive a change made
// during it (callers that change the hierarchy walk a snapshot). Main thread only.

#include <cstddef>
#include <memory>
#include <vector>

namespace Platform {

class SceneObject;

class ObjectList {
public:
    ObjectList();
    ~ObjectList();
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // Appends `object` at the end.
    void Add(std::unique_ptr<SceneObject> object);
    // Takes `object` (which must be in the list) out, keeping the order of the others.
    std::unique_ptr<SceneObject> Take(SceneObject& object);
    void Clear();

    std::size_t Size() const { return m_Places.size() - m_Empty; }
    bool Empty() const { return Size() == 0; }
    // The first object; the list must not be empty.
    SceneObject& Front() const;
    // The object at `index` in order, or null past the end.
    SceneObject* At(std::size_t index) const;
    // The position of `object` (which must be in the list).
    std::size_t IndexOf(const SceneObject& object) const;
    // Moves `object` to `index` (clamped to the last position).
    void MoveTo(SceneObject& object, std::size_t index);

    class Iterator {
    public:
        Iterator(const std::unique_ptr<SceneObject>* at, const std::unique_ptr<SceneObject>* end) : m_At(at), m_End(end) {
            Skip();
        }
        SceneObject* operator*() const { return m_At->get(); }
        Iterator& operator++() {
            ++m_At;
            Skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_At == other.m_At; }

    private:
        void Skip() {
            while (m_At != m_End && !*m_At) ++m_At;
        }
        const std::unique_ptr<SceneObject>* m_At;
        const std::unique_ptr<SceneObject>* m_End;
    };
    Iterator begin() const { return {m_Places.data() + m_Head, m_Places.data() + m_Places.size()}; }
    Iterator end() const { return {m_Places.data() + m_Places.size(), m_Places.data() + m_Places.size()}; }

private:
    void Compact() const;

    // Mutable so that reading a position can drop the empty places first.
    mutable std::vector<std::unique_ptr<SceneObject>> m_Places;
    mutable std::size_t m_Empty = 0;
    // No object stands before this place (the emptied front of a list destroyed in order).
    mutable std::size_t m_Head = 0;
};

} // namespace Platform
