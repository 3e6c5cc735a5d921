#include "core/place_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

using Orvanto::PlaceIndex;

// Keys are numbers, stored at place = key + 1000; their hashes are drawn from few values, so that
// probe runs are long, wrap around the table, and removals have to shift keys back across them.
TEST(PlaceIndex, FindsEveryKeyLeftAfterInsertsAndRemovalsWithCollidingHashes) {
    for (std::uint64_t distinct : {1u, 3u, 17u, 1000u}) {
        PlaceIndex index;
        std::map<std::uint32_t, std::uint32_t> model; // key -> place
        auto hashOf = [&](std::uint32_t key) { return static_cast<std::uint64_t>(key % distinct) * 0x9e3779b97f4a7c15ULL; };
        auto find = [&](std::uint32_t key) {
            return index.Find(hashOf(key), [&](std::uint32_t place) { return place == key + 1000; });
        };
        std::uint32_t seed = 5;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int step = 0; step < 3000; ++step) {
            const std::uint32_t key = next() % 300;
            if (std::uint32_t* found = find(key)) {
                ASSERT_TRUE(model.count(key)) << "key " << key << " found after its removal";
                index.Erase(found);
                model.erase(key);
            } else {
                ASSERT_FALSE(model.count(key)) << "key " << key << " lost, hashes from " << distinct;
                index.Insert(hashOf(key), key + 1000);
                model[key] = key + 1000;
            }
        }
        ASSERT_EQ(index.Size(), model.size());
        for (std::uint32_t key = 0; key < 300; ++key) EXPECT_EQ(find(key) != nullptr, model.count(key) == 1) << key;
        // Renumbering changes what is stored, and lookups then see the new places.
        index.ForEachPlace([](std::uint32_t& place) { place += 1; });
        for (const auto& [key, place] : model) {
            std::uint32_t* found = index.Find(hashOf(key), [&, k = key](std::uint32_t p) { return p == k + 1001; });
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, place + 1);
        }
    }
}

} // namespace
