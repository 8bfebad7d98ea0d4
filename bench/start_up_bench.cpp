// start_up_bench.cpp - the viewer's start-up on one heightmap: reading it into the vertex list,
// the octree build, the tree's size and the peak memory of it all.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"

namespace {

const int32_t patchSize = 8;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void countNodes(const OctreeNode& node, StartUpResult& result) {
    ++result.nodes;
    if (!node.subdivided) {
        ++result.leaves;
        result.leafEntries += node.patchCount;
        return;
    }
    for (const std::unique_ptr<OctreeNode>& child : node.children) countNodes(*child, result);
}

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

bool measureStartUp(const char* path, int32_t size, int rounds, StartUpResult& result) {
    result = StartUpResult();
    result.size = size;
    std::vector<double> reads;
    std::vector<double> builds;
    for (int round = 0; round < rounds; ++round) {
        // As Terrain::loadHeightmap goes: the heights into the grid's vertex list; then, as
        // setVertices goes, its copy and the tree over it; then the list goes. The two steps
        // of setVertices are taken one by one here, so that the build is timed on its own.
        Terrain terrain;
        {
            PatchGrid grid;
            const auto readStart = std::chrono::steady_clock::now();
            if (!readPatchGrid(path, size, size, patchSize, grid)) return false;
            reads.push_back(secondsSince(readStart));
            if (grid.vertices.size() < 27) return false;
            terrain.patchesX = grid.patchesX;
            terrain.patchesZ = grid.patchesZ;
            terrain.vertices = grid.vertices;
            terrain.vertexCount = static_cast<int32_t>(grid.vertices.size() / 3);
            terrain.root.reset(new OctreeNode(&terrain));
            const auto buildStart = std::chrono::steady_clock::now();
            terrain.root->build();
            builds.push_back(secondsSince(buildStart));
        }
        if (round == 0) {
            result.patches = terrain.vertexCount / 9;
            countNodes(*terrain.root, result);
        }
    }
    result.readSeconds = median(reads);
    result.buildSeconds = median(builds);
    result.peakMegabytes = static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0);
    return true;
}
