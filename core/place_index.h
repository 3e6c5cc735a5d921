#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvanto {

// A hash index from keys to places (positions in a list the caller keeps), for the buses' "find
// the last equal listener" without a search. It stores only each key's hash and place: the caller
// compares the key stored at a place. Open addressing with linear probing, at most half full, and
// removal by shifting back, so lookups touch one or two cache lines and nothing is allocated per
// key. Not thread-safe.
class PlaceIndex {
public:
    static constexpr std::uint32_t k_None = 0xffffffffu;

    // The place stored for the key whose hash is `hash` and for which same(place) holds, or null.
    template <class Same>
    std::uint32_t* Find(std::uint64_t hash, Same&& same) {
        if (m_Count == 0) return nullptr;
        const std::uint32_t tag = Tag(hash);
        for (std::size_t i = tag & m_Mask;; i = (i + 1) & m_Mask) {
            Bucket& b = m_Buckets[i];
            if (b.Place == k_None) return nullptr;
            if (b.Tag == tag && same(b.Place)) return &b.Place;
        }
    }

    // Adds a key that is not in the index yet.
    void Insert(std::uint64_t hash, std::uint32_t place) {
        if ((m_Count + 1) * 2 > m_Buckets.size()) Grow();
        Put({place, Tag(hash)});
        ++m_Count;
    }

    // Removes the key whose place `found` (from Find) points at.
    void Erase(std::uint32_t* found) {
        std::size_t hole = static_cast<std::size_t>(reinterpret_cast<Bucket*>(found) - m_Buckets.data());
        m_Buckets[hole].Place = k_None;
        --m_Count;
        // Moves back the keys after the hole that would no longer be found past it.
        for (std::size_t i = (hole + 1) & m_Mask; m_Buckets[i].Place != k_None; i = (i + 1) & m_Mask) {
            const std::size_t home = m_Buckets[i].Tag & m_Mask;
            const bool reachable = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
            if (reachable) continue;
            m_Buckets[hole] = m_Buckets[i];
            m_Buckets[i].Place = k_None;
            hole = i;
        }
    }

    // Calls renumber(place) for every stored place, to change it in place.
    template <class F>
    void ForEachPlace(F&& renumber) {
        for (Bucket& b : m_Buckets)
            if (b.Place != k_None) renumber(b.Place);
    }

    void Clear() {
        m_Buckets = {};
        m_Mask = 0;
        m_Count = 0;
    }
    std::size_t Size() const { return m_Count; }

private:
    struct Bucket {
        std::uint32_t Place = k_None;
        std::uint32_t Tag = 0; // the key's hash, folded; also where its probe starts
    };

    static std::uint32_t Tag(std::uint64_t hash) {
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdULL;
        hash ^= hash >> 33;
        return static_cast<std::uint32_t>(hash);
    }

    void Put(Bucket bucket) {
        std::size_t i = bucket.Tag & m_Mask;
        while (m_Buckets[i].Place != k_None) i = (i + 1) & m_Mask;
        m_Buckets[i] = bucket;
    }

    void Grow() {
        std::vector<Bucket> old(m_Buckets.empty() ? 16 : m_Buckets.size() * 2);
        old.swap(m_Buckets);
        m_Mask = m_Buckets.size() - 1;
        for (const Bucket& b : old)
            if (b.Place != k_None) Put(b);
    }

    std::vector<Bucket> m_Buckets;
    std::size_t m_Mask = 0;
    std::size_t m_Count = 0;
};

} // namespace Orvanto
