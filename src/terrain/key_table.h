// key_table.h - a map from 64-bit keys to floats that keeps its storage when cleared, for the
// records a frame makes and drops: open addressing with linear probing in one array, so that
// once it has grown to a frame's size the frames that follow allocate nothing (a node map
// allocates a node for every key and frees them all when cleared).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class KeyTable {
public:
    // The one key the table cannot hold: chunk and tile keys never make it, their level
    // (below 63) standing in the top bits.
    static constexpr uint64_t none = ~uint64_t{0};

    // Empties the table, keeping its storage.
    void clear() {
        if (used != 0) std::fill(slots.begin(), slots.end(), Slot());
        used = 0;
    }
    // Sets key's value; true when the key was not there.
    bool set(uint64_t key, float value) {
        if (2 * (used + 1) > slots.size()) grow();
        Slot& slot = slots[place(key)];
        slot.value = value;
        if (slot.key == key) return false;
        slot.key = key;
        ++used;
        return true;
    }
    // The key's value, or null when it is not there.
    const float* find(uint64_t key) const {
        if (used == 0) return nullptr;
        const Slot& slot = slots[place(key)];
        return slot.key == key ? &slot.value : nullptr;
    }
    size_t size() const { return used; }

private:
    struct Slot {
        uint64_t key = none;
        float value = 0.0f;
    };
    // The key's slot, or the empty one where it would go. The keys' low bits are places
    // along a row of chunks, so they are mixed before they pick a slot.
    size_t place(uint64_t key) const {
        uint64_t h = key;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        const size_t mask = slots.size() - 1;
        size_t i = static_cast<size_t>(h) & mask;
        while (slots[i].key != key && slots[i].key != none) i = (i + 1) & mask;
        return i;
    }
    // Doubles the slots (a power of two, at most half full) and places the keys again.
    void grow() {
        std::vector<Slot> old(std::max<size_t>(2 * slots.size(), 64));
        old.swap(slots);
        used = 0;
        for (const Slot& s : old) {
            if (s.key != none) set(s.key, s.value);
        }
    }

    std::vector<Slot> slots;
    size_t used = 0;
};
