// octree.h - the terrain's patches sorted into nested cubes, and the culled walk over them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/vector3.h"

class Terrain;

// A node stands for the cube of edge `size` centred on `center`. A patch belongs to a node
// through a byte flag; a patch with vertices in several octants belongs to each of them.
// A node holding more than maxPatches patches and lying less than maxDepth levels below the
// root is split into all eight children, empty ones included; a leaf lists its patches.
class OctreeNode {
public:
    // How a leaf sends its patches inside the terrain's open triangle batch.
    using DrawCallback = void (*)(const Terrain* terrain, const OctreeNode* leaf);

    explicit OctreeNode(const Terrain* terrain);
    // A child; takes the flag array over.
    OctreeNode(const Terrain* terrain, int32_t depth, std::vector<uint8_t> flags, int32_t count);

    OctreeNode(const OctreeNode&) = delete;
    OctreeNode& operator=(const OctreeNode&) = delete;

    // Builds the whole tree below the root over the terrain's vertices; always true.
    bool build();
    // The root's cube: centred on the mean vertex, reaching the farthest vertex along the
    // farthest axis, in whole units rounded up.
    void computeBounds();
    // Splits the node into its eight children, or makes it a leaf; recursive.
    void subdivide(int32_t n);
    void createChild(std::vector<uint8_t> flags, int32_t count, int k);
    // On a child: one octant k of its parent's cube.
    void placeChild(Vector3 parentCenter, float parentSize, int k);
    // Lists, in ascending order, the first vertex index 9p of each member patch p of the
    // terrain's n patches.
    void makeLeaf(int32_t n);
    // Every node of the subtree draws textured when the terrain is, else plain.
    void selectDrawCallbacks();
    // Sends the patches of the leaves whose cubes touch the global frustum.
    void drawVisible() const;

    int32_t maxDepth;
    int32_t depth;
    int32_t maxPatches;
    bool subdivided;
    float size;
    Vector3 center;
    std::vector<uint8_t> patchFlags;  // one byte per patch of the whole terrain
    std::unique_ptr<OctreeNode> children[8];
    const Terrain* terrain;
    int32_t patchCount;
    std::vector<int32_t> patchList;  // leaf only
    DrawCallback drawCallback;
};

// Eight triangles, 24 vertices, per listed patch; the textured one precedes every vertex with
// its texture coordinate.
void drawPatchesPlain(const Terrain* terrain, const OctreeNode* leaf);
void drawPatchesTextured(const Terrain* terrain, const OctreeNode* leaf);
