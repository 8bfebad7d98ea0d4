// chunk_lists.cpp - the display-list cache's table, its order of use and its deletions. Its
// storage is made by reserve alone: finding, adding and dropping lists allocate nothing.
#include "terrain/chunk_lists.h"

#include <cstddef>

namespace {

// Keeps GL display lists in a fixed array of entries reached two ways: a hash table of entry
// numbers finds one by key and variant, and the older/newer links order them by last use. Adding
// takes a free entry, removing the oldest first if there is none, and files it in both; a hit in
// find moves to the newest end. Removal undoes both and returns the entry to the free stack.
// Nothing can be held until reserve has made the storage.
size_t hashOf(uint64_t key, uint32_t variant) {
    uint64_t h = key ^ (uint64_t{variant} << 61 | uint64_t{variant} >> 3);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
}

}  // namespace

// The lists go first, while the entries still hold their names. A budget of 64 MiB gives 512
// entries and 1,024 slots; one below listBytes gives no entries and an empty table, which find and
// add return before probing.
void ChunkLists::reserve(int64_t budget) {
    clear();
    const int64_t count = budget > 0 ? budget / listBytes : 0;
    entries = std::vector<Entry>(static_cast<size_t>(count));
    freeEntries = std::vector<int32_t>();
    freeEntries.reserve(entries.size());
    // Pushed in descending order so that add, which pops from the back, starts with entry 0.
    for (int64_t e = count - 1; e >= 0; --e) freeEntries.push_back(static_cast<int32_t>(e));
    size_t slots = 1;
    while (slots < 2 * entries.size()) slots *= 2;
    table = std::vector<int32_t>(count > 0 ? slots : 0, -1);
    compiled = 0;
}

void ChunkLists::clear() {
    while (oldest >= 0) remove(oldest);
}

// Returns the slot holding the key and variant, or the empty slot where they would go. The probe
// ends because at least half the slots are -1. The table must not be empty, or the mask would
// wrap.
int32_t ChunkLists::slotOf(uint64_t key, uint32_t variant) const {
    const size_t mask = table.size() - 1;
    size_t i = hashOf(key, variant) & mask;
    while (table[i] >= 0) {
        const Entry& e = entries[static_cast<size_t>(table[i])];
        if (e.key == key && e.variant == variant) break;
        i = (i + 1) & mask;
    }
    return static_cast<int32_t>(i);
}

void ChunkLists::unlink(int32_t e) {
    Entry& entry = entries[static_cast<size_t>(e)];
    if (entry.older >= 0) entries[static_cast<size_t>(entry.older)].newer = entry.newer;
    if (entry.newer >= 0) entries[static_cast<size_t>(entry.newer)].older = entry.older;
    if (oldest == e) oldest = entry.newer;
    if (newest == e) newest = entry.older;
    entry.older = entry.newer = -1;
}

void ChunkLists::pushNewest(int32_t e) {
    Entry& entry = entries[static_cast<size_t>(e)];
    entry.older = newest;
    entry.newer = -1;
    if (newest >= 0) entries[static_cast<size_t>(newest)].newer = e;
    newest = e;
    if (oldest < 0) oldest = e;
}

void ChunkLists::remove(int32_t e) {
    Entry& entry = entries[static_cast<size_t>(e)];
    glDeleteLists(entry.list, 1);
    unlink(e);
    // Backward-shift deletion keeps every later key of the probe run reachable.
    const size_t mask = table.size() - 1;
    // The lookup needs the entry's key, so the entry is reset only at the end. With eight slots
    // and homes 2, 2, 4 in slots 2, 3, 4, removing the first moves the second to slot 2 and leaves
    // the third, which is already at home.
    size_t hole = static_cast<size_t>(slotOf(entry.key, entry.variant));
    table[hole] = -1;
    for (size_t i = (hole + 1) & mask; table[i] >= 0; i = (i + 1) & mask) {
        const Entry& moved = entries[static_cast<size_t>(table[i])];
        const size_t home = hashOf(moved.key, moved.variant) & mask;
        // The entry may fill the hole unless its home lies cyclically in (hole, i].
        const bool homeAfterHole =
            hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (homeAfterHole) continue;
        table[hole] = table[i];
        table[i] = -1;
        hole = i;
    }
    entry = Entry();
    freeEntries.push_back(e);
    --used;
}

GLuint ChunkLists::find(uint64_t key, uint32_t variant) {
    if (used == 0) return 0;
    const int32_t e = table[static_cast<size_t>(slotOf(key, variant))];
    if (e < 0) return 0;
    unlink(e);
    pushNewest(e);
    return entries[static_cast<size_t>(e)].list;
}

// Meant for a key and variant that find has just missed, so that slotOf gives an empty slot.
GLuint ChunkLists::add(uint64_t key, uint32_t variant, uint64_t owner) {
    if (entries.empty()) return 0;
    if (freeEntries.empty()) remove(oldest);
    const GLuint list = glGenLists(1);
    // No entry has been popped yet, so a failure here leaves the free stack and the table
    // consistent; a list evicted just above stays deleted.
    if (list == 0) return 0;
    const int32_t e = freeEntries.back();
    freeEntries.pop_back();
    Entry& entry = entries[static_cast<size_t>(e)];
    entry.key = key;
    entry.variant = variant;
    entry.owner = owner;
    entry.list = list;
    table[static_cast<size_t>(slotOf(key, variant))] = e;
    pushNewest(e);
    ++used;
    ++compiled;
    return list;
}

void ChunkLists::dropOwner(uint64_t owner) {
    for (int32_t e = oldest; e >= 0;) {
        // Read before the removal, which resets the entry's links.
        const int32_t next = entries[static_cast<size_t>(e)].newer;
        if (entries[static_cast<size_t>(e)].owner == owner) remove(e);
        e = next;
    }
}
