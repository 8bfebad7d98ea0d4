// chunk_lists.h - chunk grids kept as GL display lists across frames: compiled the first time a
// chunk is drawn, called on every later frame that draws it, the least recently drawn deleted
// when the cache is full. Shared by the terrain held in memory and the one paged from a tile
// pyramid; a chunk's skirts, which depend on its neighbours, are never in a list.
#pragma once

#include <cstdint>
#include <vector>

#include "base/opengl.h"

class ChunkLists {
public:
    // What one list is taken to hold in the driver, an upper estimate: the grid's 2,048
    // triangles as 6,144 vertices of position and texture coordinates (20 bytes each), as a
    // driver that expands the indices at compile time stores them, rounded up; one that keeps
    // the 1,089 vertices and their indices holds a third of it.
    static constexpr int64_t listBytes = 128 * 1024;
    // The viewer's bound: none. On Mesa's software renderer a list saves next to nothing of
    // the vertex work a chunk costs, and compiling the chunks a flight brings into view costs
    // more than the lists save: the 16385² flight took 78 ms a frame with 64 MiB of lists
    // against 65 ms without (docs/level-of-detail.md). A driver that keeps lists in video
    // memory is where a bound such as 64 MiB (512 lists) may pay.
    static constexpr int64_t defaultBudget = 0;

    ChunkLists() = default;
    ChunkLists(const ChunkLists&) = delete;
    ChunkLists& operator=(const ChunkLists&) = delete;

    // Deletes the lists held (their context current) and makes room for budget / listBytes
    // of them; none at 0, when every chunk is drawn from client arrays alone.
    void reserve(int64_t budget);
    // Deletes every list, keeping the room.
    void clear();
    int64_t capacity() const { return static_cast<int64_t>(entries.size()); }
    int64_t size() const { return used; }

    // The list of chunk `key` drawn as `variant` (what else its vertices depend on), now the
    // most recently drawn; 0 when there is none.
    GLuint find(uint64_t key, uint32_t variant);
    // A new list name for it, to be compiled now, the least recently drawn list deleted first
    // when the cache is full; `owner` is what its vertices come from (a tile), so that they can
    // be dropped together. 0 when there is no room at all or GL gives no name.
    GLuint add(uint64_t key, uint32_t variant, uint64_t owner);
    // Deletes every list of `owner`.
    void dropOwner(uint64_t owner);

    // Lists compiled since reserve: the cache's misses.
    int64_t compiled = 0;

private:
    struct Entry {
        uint64_t key = 0;
        uint64_t owner = 0;
        uint32_t variant = 0;
        GLuint list = 0;
        int32_t older = -1;  // towards the least recently drawn; -1 past it
        int32_t newer = -1;
    };
    int32_t slotOf(uint64_t key, uint32_t variant) const;
    void unlink(int32_t e);
    void pushNewest(int32_t e);
    void remove(int32_t e);

    std::vector<Entry> entries;
    std::vector<int32_t> freeEntries;
    // Open addressing, linear probing: an entry's number, or -1; at most half full.
    std::vector<int32_t> table;
    int32_t oldest = -1;
    int32_t newest = -1;
    int64_t used = 0;
};
