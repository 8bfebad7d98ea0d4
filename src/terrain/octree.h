// octree.h - the terrain's patches sorted into nested cubes, and the culled walk over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/vector3.h"

class Terrain;

// The smallest and largest coordinate of a patch's nine vertices on each axis: what a split
// needs of most patches. All NaN when any coordinate of the patch is NaN.
struct PatchBox {
    float low[3];
    float high[3];
};

// What one build works with and lets go when it is done: each patch's box and the member
// lists of the nodes on the way down (octree.cpp).
struct OctreeBuild;

// A node stands for the cube of edge `size` centred on `center`. A patch with vertices in
// several octants of a node belongs to each of those children. A node holding more than
// maxPatches patches and lying less than maxDepth levels below the root is split into all
// eight children, empty ones included; a leaf lists its patches.
//
// Membership travels down the build as ranges of one stack of patch numbers: a node sorts
// only its own patches among its children, whose lists go on top of the stack and come off
// once their subtrees are built. The tree thus costs time in proportion to the patches its
// nodes hold, not to nodes times the terrain's size, and only the leaves' lists stay.
class OctreeNode {
public:
    // How a leaf sends its patches inside the terrain's open triangle batch.
    using DrawCallback = void (*)(const Terrain* terrain, const OctreeNode* leaf);

    explicit OctreeNode(const Terrain* terrain);
    // A child `depth` levels below the root; its members come with subdivide.
    OctreeNode(const Terrain* terrain, int32_t depth);

    OctreeNode(const OctreeNode&) = delete;
    OctreeNode& operator=(const OctreeNode&) = delete;

    // Builds the whole tree below the root over the terrain's vertices; always true.
    bool build();
    // The root's cube: centred on the mean vertex, reaching the farthest vertex along the
    // farthest axis, in whole units rounded up. Makes the build's patch boxes on the way.
    void computeBounds(OctreeBuild& work);
    // Shares the members, entries begin to end of the build's stack, out among eight
    // children, or keeps them as the leaf's list; recursive.
    void subdivide(OctreeBuild& work, size_t begin, size_t end);
    void createChild(OctreeBuild& work, size_t begin, size_t end, int k);
    // On a child: one octant k of its parent's cube.
    void placeChild(Vector3 parentCenter, float parentSize, int k);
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
    std::unique_ptr<OctreeNode> children[8];
    const Terrain* terrain;
    int32_t patchCount;
    // Leaf only: the first vertex index 9p of each member patch p, ascending; empty in an
    // inner node.
    std::vector<int32_t> patchList;
    DrawCallback drawCallback;
};

// The fan of patch_layout.h for each listed patch; the textured one precedes every vertex
// with its texture coordinate.
void drawPatchesPlain(const Terrain* terrain, const OctreeNode* leaf);
void drawPatchesTextured(const Terrain* terrain, const OctreeNode* leaf);
