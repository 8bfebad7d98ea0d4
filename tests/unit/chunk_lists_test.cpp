// chunk_lists_test.cpp - the display-list cache against a plain model of it: a run of finds,
// adds and drops over more chunks than it holds, on a real GL context.
#include <algorithm>
#include <cstdint>
#include <list>
#include <random>

#include "terrain/chunk_lists.h"
#include "test_support.h"

namespace {

struct Held {
    uint64_t key;
    uint32_t variant;
    uint64_t owner;
    GLuint list;
};

TEST(ChunkListsTest, HoldsTheMostRecentlyDrawnAndDropsWhatItIsTold) {
    ASSERT_TRUE(testplatform::makeOffscreenContext(16, 16));
    ChunkLists lists;
    lists.reserve(8 * ChunkLists::listBytes + ChunkLists::listBytes / 2);
    ASSERT_EQ(lists.capacity(), 8);
    // Most recently drawn first.
    std::list<Held> model;
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        // Keys that share the low bits and the probe runs, two variants of each.
        const uint64_t key = uint64_t{random() % 24} << 40 | (random() % 2);
        const uint32_t variant = random() % 2;
        const uint64_t owner = key % 5;
        const auto held = std::find_if(model.begin(), model.end(), [&](const Held& h) {
            return h.key == key && h.variant == variant;
        });
        if (random() % 16 == 0) {
            lists.dropOwner(owner);
            for (const Held& h : model) {
                if (h.owner == owner) {
                    ASSERT_FALSE(glIsList(h.list));
                }
            }
            model.remove_if([&](const Held& h) { return h.owner == owner; });
        } else if (held != model.end()) {
            ASSERT_EQ(lists.find(key, variant), held->list) << "step " << step;
            model.splice(model.begin(), model, held);
        } else {
            ASSERT_EQ(lists.find(key, variant), 0u) << "step " << step;
            const bool full = model.size() == 8;
            const Held oldest = full ? model.back() : Held{};
            if (full) model.pop_back();
            const GLuint list = lists.add(key, variant, owner);
            ASSERT_NE(list, 0u);
            // The least recently drawn made room (a missing key's find changes nothing).
            if (full) {
                ASSERT_EQ(lists.find(oldest.key, oldest.variant), 0u) << "step " << step;
            }
            // A name is a list once it is compiled.
            glNewList(list, GL_COMPILE);
            glEndList();
            model.push_front(Held{key, variant, owner, list});
        }
        ASSERT_EQ(lists.size(), static_cast<int64_t>(model.size())) << "step " << step;
    }
    // Every list the model holds is there, and the ones it dropped were deleted.
    for (const Held& h : model) EXPECT_TRUE(glIsList(h.list));
    lists.clear();
    EXPECT_EQ(lists.size(), 0);
    for (const Held& h : model) EXPECT_FALSE(glIsList(h.list));
    // No room: every chunk is drawn from the client arrays.
    lists.reserve(0);
    EXPECT_EQ(lists.add(1, 0, 0), 0u);
}

}  // namespace
