// key_table_test.cpp - the paged frame's key table against a node map, over frames that
// clear it, so that growing, probing past taken slots and clearing in place are all crossed.
#include "terrain/key_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

TEST(KeyTableTest, AgreesWithAMapAcrossClearsAndGrowth) {
    KeyTable table;
    std::mt19937_64 random(7);
    // Frames of a few keys to many, then few again: the storage grows and is kept.
    for (const int keys : {0, 3, 40, 700, 5, 2000, 1}) {
        table.clear();
        std::unordered_map<uint64_t, float> reference;
        for (int k = 0; k < keys; ++k) {
            // Keys of chunk-key shape (level high, places low), drawn from a narrow range so
            // that some repeat and are overwritten.
            const uint64_t key = (random() % 4) << 58 | (random() % 64) << 29 | random() % 64;
            const float value = static_cast<float>(k);
            EXPECT_EQ(table.set(key, value), reference.count(key) == 0);
            reference[key] = value;
        }
        ASSERT_EQ(table.size(), reference.size());
        for (const auto& entry : reference) {
            const float* found = table.find(entry.first);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, entry.second);
        }
        // Keys not set in this frame, among them ones set in an earlier one.
        for (int k = 0; k < 200; ++k) {
            const uint64_t key = (random() % 4) << 58 | (random() % 64) << 29 | random() % 64;
            EXPECT_EQ(table.find(key) != nullptr, reference.count(key) != 0);
        }
    }
}
