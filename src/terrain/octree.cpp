// octree.cpp - the one-time sort of the terrain's patches into nested cubes.
#include "terrain/octree.h"

#include <cmath>
#include <cstddef>
#include <limits>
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
constexpr Octant octants[8] = {
    {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1},
    {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},
};

// One bit per octant (bit k for octant k) on the + and on the - side of each axis, so that
// the octants holding a point come out of two comparisons per axis and a few bit operations.
constexpr unsigned sideMask(int axis, int side) {
    unsigned mask = 0;
    for (int k = 0; k < 8; ++k) {
        const int sign = axis == 0 ? octants[k].x : (axis == 1 ? octants[k].y : octants[k].z);
        if (sign == side) mask |= 1u << k;
    }
    return mask;
}
constexpr unsigned plusX = sideMask(0, 1), minusX = sideMask(0, -1);
constexpr unsigned plusY = sideMask(1, 1), minusY = sideMask(1, -1);
constexpr unsigned plusZ = sideMask(2, 1), minusZ = sideMask(2, -1);

// All ones when the condition holds, else zero: no branch on the data.
inline unsigned when(bool condition) { return 0u - static_cast<unsigned>(condition); }

// The octants around centre c that hold point p. Inclusive: a coordinate equal to the
// centre's lies on both sides; a NaN on neither.
inline unsigned octantsHolding(const float* p, const float* c) {
    const unsigned x = (when(p[0] >= c[0]) & plusX) | (when(p[0] <= c[0]) & minusX);
    const unsigned y = (when(p[1] >= c[1]) & plusY) | (when(p[1] <= c[1]) & minusY);
    const unsigned z = (when(p[2] >= c[2]) & plusZ) | (when(p[2] <= c[2]) & minusZ);
    return x & y & z;
}

// The octants that hold at least one of patch f's vertices (f its first vertex index). The
// box answers alone when, on two axes or more, all nine vertices lie on the same side or
// sides of the centre: the octants are then those of the box's two ends on the third axis.
// Otherwise, and always for a patch with a NaN (whose box is all NaN), vertex by vertex.
inline unsigned octantsOfPatch(const float* vertices, int32_t f, const PatchBox& box,
                               const float* c) {
    const float* low = box.low;
    const float* high = box.high;
    const unsigned x = (when(high[0] >= c[0]) & plusX) | (when(low[0] <= c[0]) & minusX);
    const unsigned y = (when(high[1] >= c[1]) & plusY) | (when(low[1] <= c[1]) & minusY);
    const unsigned z = (when(high[2] >= c[2]) & plusZ) | (when(low[2] <= c[2]) & minusZ);
    int sameSides = 0;
    for (int axis = 0; axis < 3; ++axis) {
        sameSides += low[axis] > c[axis] || high[axis] < c[axis] ||
                     (low[axis] == c[axis] && high[axis] == c[axis]);
    }
    if (sameSides >= 2) return x & y & z;
    const float* p = vertices + 3 * static_cast<size_t>(f);
    unsigned mask = 0;
    for (int j = 0; j < verticesPerPatch; ++j) mask |= octantsHolding(p + 3 * j, c);
    return mask;
}

int32_t patchesOf(const Terrain* terrain) {
    return terrain->vertexCount / verticesPerPatch;
}

OctreeNode::DrawCallback callbackFor(const Terrain* terrain) {
    return terrain->textured ? drawPatchesTextured : drawPatchesPlain;
}

// The box of each of the terrain's n whole patches, in one pass over their vertices.
std::vector<PatchBox> boxesOf(const float* vertices, int32_t n) {
    std::vector<PatchBox> boxes(static_cast<size_t>(n));
    for (size_t p = 0; p < boxes.size(); ++p) {
        const float* v = vertices + 27 * p;
        PatchBox& box = boxes[p];
        bool unordered = false;
        for (int axis = 0; axis < 3; ++axis) {
            float low = v[axis];
            float high = v[axis];
            for (int j = 0; j < verticesPerPatch; ++j) {
                const float value = v[3 * j + axis];
                unordered = unordered || value != value;
                low = value < low ? value : low;
                high = value > high ? value : high;
            }
            box.low[axis] = low;
            box.high[axis] = high;
        }
        if (unordered) {
            for (int axis = 0; axis < 3; ++axis) {
                box.low[axis] = std::numeric_limits<float>::quiet_NaN();
                box.high[axis] = std::numeric_limits<float>::quiet_NaN();
            }
        }
    }
    return boxes;
}

// For each mask of octants, how many it holds and which, in ascending order.
struct MaskOctants {
    unsigned char count[256];
    unsigned char octant[256][8];
};
constexpr MaskOctants maskOctantsTable() {
    MaskOctants table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        for (int k = 0; k < 8; ++k) {
            if ((mask >> k) & 1u) {
                table.octant[mask][table.count[mask]++] = static_cast<unsigned char>(k);
            }
        }
    }
    return table;
}
constexpr MaskOctants maskOctants = maskOctantsTable();

// A member patch goes to every octant around `vCtr` that holds at least one of its vertices.
// Only the members are looked at; each list comes out ascending, as the members are, and is
// allocated once at its final length.
void sortIntoOctants(const std::vector<int32_t>& members, const Vector3& vCtr,
                     const float* vertices, const std::vector<PatchBox>& boxes,
                     std::vector<int32_t> (&lists)[8]) {
    const float centre[3] = {vCtr.x, vCtr.y, vCtr.z};
    std::vector<unsigned char> masks(members.size());
    size_t perMask[256] = {};
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t f = members[i];
        const PatchBox& box = boxes[static_cast<size_t>(f / verticesPerPatch)];
        const unsigned mask = octantsOfPatch(vertices, f, box, centre);
        masks[i] = static_cast<unsigned char>(mask);
        ++perMask[mask];
    }
    size_t counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned mask = 0; mask < 256; ++mask) {
        for (int j = 0; j < maskOctants.count[mask]; ++j) {
            counts[maskOctants.octant[mask][j]] += perMask[mask];
        }
    }
    for (int k = 0; k < 8; ++k) lists[k].reserve(counts[k]);
    for (size_t i = 0; i < members.size(); ++i) {
        const unsigned mask = masks[i];
        for (int j = 0; j < maskOctants.count[mask]; ++j) {
            lists[maskOctants.octant[mask][j]].push_back(members[i]);
        }
    }
}

}  // namespace

OctreeNode::OctreeNode(const Terrain* terrain)
    : OctreeNode(terrain, 0, std::vector<int32_t>()) {}

OctreeNode::OctreeNode(const Terrain* terrain, int32_t depth, std::vector<int32_t> members)
    : maxDepth(depthLimit),
      depth(depth),
      maxPatches(patchLimit),
      subdivided(false),
      size(0.0f),
      center(0.0f, 0.0f, 0.0f),
      terrain(terrain),
      patchCount(static_cast<int32_t>(members.size())),
      patchList(std::move(members)),
      drawCallback(callbackFor(terrain)) {}

bool OctreeNode::build() {
    subdivided = false;
    size = 0.0f;
    center.set(0.0f, 0.0f, 0.0f);
    for (std::unique_ptr<OctreeNode>& child : children) child.reset();

    const int32_t n = patchesOf(terrain);
    patchCount = n;
    std::vector<int32_t> everyPatch;
    everyPatch.reserve(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) everyPatch.push_back(verticesPerPatch * p);
    patchList = std::move(everyPatch);
    computeBounds();
    // Made once for the whole build, and let go with it.
    const std::vector<PatchBox> boxes = boxesOf(terrain->vertices.data(), n);
    subdivide(boxes);
    drawCallback = callbackFor(terrain);
    return true;
}

void OctreeNode::computeBounds() {
    // Only whole patches are sorted; vertices past the last one play no part.
    const size_t count = static_cast<size_t>(patchCount) * verticesPerPatch;
    if (count == 0) return;
    const float* v = terrain->vertices.data();
    // Summed in vertex order, rounded to float after every addition.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < count; ++i) {
        sum[0] += v[3 * i];
        sum[1] += v[3 * i + 1];
        sum[2] += v[3 * i + 2];
    }
    const double divisor = static_cast<double>(count);
    center.set(static_cast<float>(sum[0] / divisor), static_cast<float>(sum[1] / divisor),
               static_cast<float>(sum[2] / divisor));

    // Whole units rounded up, so that the cube holds every vertex: a vertex outside it would
    // be culled with it whenever the view sees only that vertex's part of the terrain. Kept
    // as floats, so that no coordinate can overflow an integer conversion; rounding the
    // farthest reach up is rounding every reach up and taking the farthest.
    float reach[3] = {0.0f, 0.0f, 0.0f};
    const float mean[3] = {center.x, center.y, center.z};
    for (size_t i = 0; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float d = std::fabs(v[3 * i + axis] - mean[axis]);
            if (d > reach[axis]) reach[axis] = d;
        }
    }
    const float extent[3] = {std::ceil(reach[0]), std::ceil(reach[1]), std::ceil(reach[2])};
    size = 2.0f * extent[0];
    if (2.0f * extent[1] > size) size = 2.0f * extent[1];
    if (2.0f * extent[2] > size) size = 2.0f * extent[2];
}

void OctreeNode::subdivide(const std::vector<PatchBox>& boxes) {
    patchCount = static_cast<int32_t>(patchList.size());
    if (patchCount <= maxPatches || depth >= maxDepth) {
        subdivided = false;
        return;
    }
    subdivided = true;
    std::vector<int32_t> lists[8];
    sortIntoOctants(patchList, center, terrain->vertices.data(), boxes, lists);
    // An inner node draws nothing: its list goes before the children are built.
    std::vector<int32_t>().swap(patchList);
    // Depth first: each child's subtree is complete before the next child is made.
    for (int k = 0; k < 8; ++k) createChild(boxes, std::move(lists[k]), k);
}

void OctreeNode::createChild(const std::vector<PatchBox>& boxes, std::vector<int32_t> members,
                             int k) {
    children[k].reset(new OctreeNode(terrain, depth + 1, std::move(members)));
    children[k]->placeChild(center, size, k);
    children[k]->subdivide(boxes);
}

void OctreeNode::placeChild(Vector3 parentCenter, float parentSize, int k) {
    size = parentSize / 2.0f;
    const float q = parentSize / 4.0f;
    center.set(parentCenter.x + static_cast<float>(octants[k].x) * q,
               parentCenter.y + static_cast<float>(octants[k].y) * q,
               parentCenter.z + static_cast<float>(octants[k].z) * q);
}

void OctreeNode::selectDrawCallbacks() {
    drawCallback = callbackFor(terrain);
    if (!subdivided) return;
    for (std::unique_ptr<OctreeNode>& child : children) child->selectDrawCallbacks();
}
