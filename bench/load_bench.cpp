// load_bench.cpp - the heightmap load as the viewer makes it (Terrain::loadHeightmap, its
// first call in a fresh process), and the floor beside it: the file mapped and the vertex list
// written straight into fresh memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench.h"
#include "terrain/octree.h"
#include "terrain/patch_layout.h"
#include "terrain/terrain.h"

namespace {

const int32_t patchSize = 8;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void countNodes(const OctreeNode& node, LoadResult& result) {
    ++result.nodes;
    if (!node.subdivided) {
        ++result.leaves;
        result.leafEntries += node.patchCount;
        return;
    }
    for (const std::unique_ptr<OctreeNode>& child : node.children) countNodes(*child, result);
}

// Read after the clock has stopped, so that the compiler must write the whole list.
volatile float floorChecksum = 0.0f;

}  // namespace

int64_t peakResidentBytes() {
    // VmHWM belongs to this process image alone; the rusage maximum would carry over the
    // parent's from before the exec.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1) break;
    }
    std::fclose(status);
    return static_cast<int64_t>(kilobytes) * 1024;
}

bool measureLoad(const char* path, int32_t size, LoadResult& result) {
    result = LoadResult();
    result.size = size;
    Terrain terrain;
    const Clock::time_point start = Clock::now();
    const bool loaded = terrain.loadHeightmap(path, size, size, patchSize);
    result.seconds = secondsSince(start);
    if (!loaded || !terrain.root) return false;
    result.patches = terrain.vertexCount / verticesPerPatch;
    countNodes(*terrain.root, result);
    result.peakMegabytes = static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0);
    return true;
}

bool measureLoadFloor(const char* path, int32_t size, LoadFloorResult& result) {
    result = LoadFloorResult();
    const int32_t h = patchSize / 2;
    const int32_t patches = (size / patchSize - 1) / 2;  // on either axis
    const size_t numbers = static_cast<size_t>(patches) * patches * floatsPerPatch;
    if (patches <= 0) return false;

    const Clock::time_point start = Clock::now();
    const int file = open(path, O_RDONLY);
    if (file < 0) return false;
    struct stat about;
    if (fstat(file, &about) != 0 || about.st_size <= 0) {
        close(file);
        return false;
    }
    const size_t length = static_cast<size_t>(about.st_size);
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file, 0);
    close(file);
    if (mapped == MAP_FAILED) return false;
    const unsigned char* heights = static_cast<const unsigned char*>(mapped);
    // Default-initialised: fresh pages, each touched once, by the write that fills it.
    float* list = new float[numbers];
    size_t next = 0;
    for (int32_t pz = 0; pz < patches; ++pz) {
        for (int32_t px = 0; px < patches; ++px) {
            for (int32_t row = 0; row < patchSide; ++row) {
                const int32_t z = pz * patchSize + row * h;
                const size_t rowStart = static_cast<size_t>(z) * static_cast<size_t>(size);
                for (int32_t col = 0; col < patchSide; ++col) {
                    const int32_t x = px * patchSize + col * h;
                    const size_t offset = rowStart + static_cast<size_t>(x);
                    list[next++] = static_cast<float>(x);
                    list[next++] = static_cast<float>(offset < length ? heights[offset] : 0);
                    list[next++] = static_cast<float>(z);
                }
            }
        }
    }
    munmap(mapped, length);
    result.seconds = secondsSince(start);

    float sum = 0.0f;
    for (size_t i = 1; i < numbers; i += 4099) sum += list[i];
    floorChecksum = sum;
    delete[] list;
    return true;
}
