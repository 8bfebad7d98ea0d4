// octree.cpp - the one-time sort of the terrain's patches into nested cubes.
#include "terrain/octree.h"

#include <cmath>
#include <utility>

#include "terrain/terrain.h"

namespace {

const int32_t depthLimit = 10;
const int32_t patchLimit = 100;
const int32_t verticesPerPatch = 9;

// The side of the parent's centre each child lies on: +1 the larger coordinate. Serves both
// for sorting patches and for placing the children's cubes.
struct Octant {
    int x;
    int y;
    int z;
};
const Octant octants[8] = {
    {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1},
    {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},
};

// Inclusive: a coordinate equal to the centre's lies on both sides.
bool onSide(float value, float centre, int side) {
    return side > 0 ? value >= centre : value <= centre;
}

int32_t patchesOf(const Terrain* terrain) {
    return terrain->vertexCount / verticesPerPatch;
}

OctreeNode::DrawCallback callbackFor(const Terrain* terrain) {
    return terrain->textured ? drawPatchesTextured : drawPatchesPlain;
}

// A member patch goes to every octant around the node's centre that holds at least one of its
// vertices; flags and counts per octant, in the order of the table.
void sortIntoOctants(const OctreeNode& node, int32_t numPatches, std::vector<uint8_t> (&flags)[8],
                     int32_t (&counts)[8]) {
    for (std::vector<uint8_t>& f : flags) f.assign(static_cast<size_t>(numPatches), 0);
    const Vector3 vCtr = node.center;
    const float* v = node.terrain->vertices.data();
    const size_t numVertices = static_cast<size_t>(numPatches) * verticesPerPatch;
    for (size_t i = 0; i < numVertices; ++i) {
        const size_t p = i / verticesPerPatch;
        if (node.patchFlags[p] == 0) continue;
        const Vector3 vPoint(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
        for (int k = 0; k < 8; ++k) {
            if (onSide(vPoint.x, vCtr.x, octants[k].x) && onSide(vPoint.y, vCtr.y, octants[k].y) &&
                onSide(vPoint.z, vCtr.z, octants[k].z)) {
                flags[k][p] = 1;
            }
        }
    }
    for (int k = 0; k < 8; ++k) {
        counts[k] = 0;
        for (const uint8_t f : flags[k]) counts[k] += f != 0;
    }
}

}  // namespace

OctreeNode::OctreeNode(const Terrain* terrain)
    : OctreeNode(terrain, 0, std::vector<uint8_t>(), 0) {}

OctreeNode::OctreeNode(const Terrain* terrain, int32_t depth, std::vector<uint8_t> flags,
                       int32_t count)
    : maxDepth(depthLimit),
      depth(depth),
      maxPatches(patchLimit),
      subdivided(false),
      size(0.0f),
      center(0.0f, 0.0f, 0.0f),
      patchFlags(std::move(flags)),
      terrain(terrain),
      patchCount(count),
      drawCallback(callbackFor(terrain)) {}

bool OctreeNode::build() {
    subdivided = false;
    size = 0.0f;
    center.set(0.0f, 0.0f, 0.0f);
    patchList.clear();
    for (std::unique_ptr<OctreeNode>& child : children) child.reset();

    const int32_t n = patchesOf(terrain);
    patchCount = n;
    patchFlags.assign(static_cast<size_t>(n), 1);
    computeBounds();
    subdivide(n);
    drawCallback = callbackFor(terrain);
    return true;
}

void OctreeNode::computeBounds() {
    // Only whole patches are sorted; vertices past the last one play no part.
    const size_t count = static_cast<size_t>(patchCount) * verticesPerPatch;
    if (count == 0) return;
    const float* v = terrain->vertices.data();
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        sum.x += v[3 * i];
        sum.y += v[3 * i + 1];
        sum.z += v[3 * i + 2];
    }
    const double divisor = static_cast<double>(count);
    center.set(static_cast<float>(sum.x / divisor), static_cast<float>(sum.y / divisor),
               static_cast<float>(sum.z / divisor));

    // Whole units rounded up, so that the cube holds every vertex: a vertex outside it would
    // be culled with it whenever the view sees only that vertex's part of the terrain. Kept
    // as floats, so that no coordinate can overflow an integer conversion.
    float extent[3] = {0.0f, 0.0f, 0.0f};
    const float mean[3] = {center.x, center.y, center.z};
    for (size_t i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float reach = std::ceil(std::fabs(v[3 * i + axis] - mean[axis]));
            if (reach > extent[axis]) extent[axis] = reach;
        }
    }
    size = 2.0f * extent[0];
    if (2.0f * extent[1] > size) size = 2.0f * extent[1];
    if (2.0f * extent[2] > size) size = 2.0f * extent[2];
}

void OctreeNode::subdivide(int32_t n) {
    const int32_t numPatches = patchesOf(terrain);
    patchCount = n;
    if (patchCount <= maxPatches || depth >= maxDepth) {
        makeLeaf(numPatches);
        return;
    }
    subdivided = true;
    std::vector<uint8_t> flags[8];
    int32_t counts[8];
    sortIntoOctants(*this, numPatches, flags, counts);
    // Depth first: each child's subtree is complete before the next child is made.
    for (int k = 0; k < 8; ++k) {
        createChild(std::move(flags[k]), counts[k], k);
    }
}

void OctreeNode::createChild(std::vector<uint8_t> flags, int32_t count, int k) {
    children[k].reset(new OctreeNode(terrain, depth + 1, std::move(flags), count));
    children[k]->placeChild(center, size, k);
    children[k]->subdivide(count);
}

void OctreeNode::placeChild(Vector3 parentCenter, float parentSize, int k) {
    size = parentSize / 2.0f;
    const float q = parentSize / 4.0f;
    center.set(parentCenter.x + static_cast<float>(octants[k].x) * q,
               parentCenter.y + static_cast<float>(octants[k].y) * q,
               parentCenter.z + static_cast<float>(octants[k].z) * q);
}

void OctreeNode::makeLeaf(int32_t n) {
    subdivided = false;
    patchList.clear();
    patchList.reserve(static_cast<size_t>(patchCount));
    for (int32_t p = 0; p < n; ++p) {
        if (patchFlags[static_cast<size_t>(p)] != 0) patchList.push_back(verticesPerPatch * p);
    }
}

void OctreeNode::selectDrawCallbacks() {
    drawCallback = callbackFor(terrain);
    if (!subdivided) return;
    for (std::unique_ptr<OctreeNode>& child : children) child->selectDrawCallbacks();
}
