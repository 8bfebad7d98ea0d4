// octree.cpp - the one-time sort of the terrain's patches into nested cubes.
#include "terrain/octree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "base/load_progress.h"
#include "terrain/patch_layout.h"
#include "terrain/terrain.h"

namespace {

const int32_t depthLimit = 10;
const int32_t patchLimit = 100;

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

// The sides of centre c a box from low to high reaches on one axis: bit 0 the + side, bit 1
// the - side, both for a box that touches or crosses the plane, neither for a NaN box.
inline unsigned sidesOf(float low, float high, float c) {
    return static_cast<unsigned>(high >= c) | static_cast<unsigned>(low <= c) << 1;
}

// Marks a box that does not tell its patch's octants.
const unsigned noAnswer = 0x100;

// For the sides a box reaches on x, y and z (two bits each, x lowest): the octants its
// patch's vertices lie in, when the box alone tells them. It does when, on two axes or more,
// it lies on one side only: the vertices then share their sides on those axes, and the
// octants are those of the box's two ends on the third. Otherwise noAnswer.
struct BoxAnswers {
    unsigned short answer[64];
};
constexpr BoxAnswers boxAnswersTable() {
    BoxAnswers table{};
    const unsigned plus[3] = {plusX, plusY, plusZ};
    const unsigned minus[3] = {minusX, minusY, minusZ};
    for (unsigned code = 0; code < 64; ++code) {
        unsigned mask = 0xFFu;
        int oneSided = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const unsigned sides = (code >> (2 * axis)) & 3u;
            mask &= ((sides & 1u) != 0 ? plus[axis] : 0u) | ((sides & 2u) != 0 ? minus[axis] : 0u);
            oneSided += sides == 1u || sides == 2u;
        }
        table.answer[code] = static_cast<unsigned short>(oneSided >= 2 ? mask : noAnswer);
    }
    return table;
}
constexpr BoxAnswers boxAnswers = boxAnswersTable();

// The octants that hold at least one of patch f's vertices (f its first vertex index): from
// the box when it tells them, else vertex by vertex. A patch with a NaN has an all-NaN box,
// which tells nothing, and so does a box lying in a dividing plane or crossing two of them.
inline unsigned octantsOfPatch(const float* vertices, int32_t f, const PatchBox& box,
                               const float* c) {
    const unsigned code = sidesOf(box.low[0], box.high[0], c[0]) |
                          sidesOf(box.low[1], box.high[1], c[1]) << 2 |
                          sidesOf(box.low[2], box.high[2], c[2]) << 4;
    const unsigned answer = boxAnswers.answer[code];
    if (answer != noAnswer) return answer;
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

// A stretch of consecutive members of a node that go to the same octants. Neighbouring
// patches mostly do, so the children's lists are filled a stretch at a time.
struct Run {
    size_t end;  // one past the stretch's last member
    unsigned mask;
};

}  // namespace

struct OctreeBuild {
    const float* vertices;
    // One per whole patch of the terrain, each written before it is read.
    std::vector<PatchBox, UninitialisedAllocator<PatchBox>> boxes;
    // Patch numbers p, each list ascending: the root's list, then the eight lists of each
    // split node on the way down to the node being built. A split pushes its children's lists
    // and pops them once their subtrees are built. Grown without clearing, as every entry is
    // written before it is read.
    std::vector<int32_t, UninitialisedAllocator<int32_t>> stack;
    // The stretches of the node being split; reused by every split.
    std::vector<Run> runs;
    // Patches in the leaves made so far (one on an octant's edge counts in each), and of the
    // root: the build's progress.
    int64_t placed = 0;
    int64_t total = 0;
};

namespace {

// A member patch goes to every octant around `centre` that holds at least one of its
// vertices. The members, at least one, are entries begin to end of the stack; the eight
// lists are pushed on top of it, list k at ranges[k] to ranges[k + 1], each ascending as the
// members are.
void sortIntoOctants(OctreeBuild& work, size_t begin, size_t end, const Vector3& vCtr,
                     size_t (&ranges)[9]) {
    const float centre[3] = {vCtr.x, vCtr.y, vCtr.z};
    const size_t count = end - begin;
    const int32_t* members = work.stack.data() + begin;
    const auto octantsOf = [&](int32_t p) {
        return octantsOfPatch(work.vertices, verticesPerPatch * p,
                              work.boxes[static_cast<size_t>(p)], centre);
    };
    std::vector<Run>& runs = work.runs;
    runs.clear();
    unsigned current = octantsOf(members[0]);
    for (size_t i = 1; i < count; ++i) {
        const unsigned mask = octantsOf(members[i]);
        if (mask == current) continue;
        runs.push_back({i, current});
        current = mask;
    }
    runs.push_back({count, current});

    size_t counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t start = 0;
    for (const Run& run : runs) {
        for (int j = 0; j < maskOctants.count[run.mask]; ++j) {
            counts[maskOctants.octant[run.mask][j]] += run.end - start;
        }
        start = run.end;
    }
    ranges[0] = work.stack.size();
    for (int k = 0; k < 8; ++k) ranges[k + 1] = ranges[k] + counts[k];
    work.stack.resize(ranges[8]);
    // Taken after the resize, which may move the stack. The lists lie above the members.
    int32_t* stack = work.stack.data();
    const int32_t* from = stack + begin;
    size_t next[8];
    for (int k = 0; k < 8; ++k) next[k] = ranges[k];
    start = 0;
    for (const Run& run : runs) {
        for (int j = 0; j < maskOctants.count[run.mask]; ++j) {
            const int k = maskOctants.octant[run.mask][j];
            std::copy(from + start, from + run.end, stack + next[k]);
            next[k] += run.end - start;
        }
        start = run.end;
    }
}

}  // namespace

OctreeNode::OctreeNode(const Terrain* terrain) : OctreeNode(terrain, 0) {}

OctreeNode::OctreeNode(const Terrain* terrain, int32_t depth)
    : maxDepth(depthLimit),
      depth(depth),
      maxPatches(patchLimit),
      subdivided(false),
      size(0.0f),
      center(0.0f, 0.0f, 0.0f),
      terrain(terrain),
      patchCount(0),
      drawCallback(callbackFor(terrain)) {}

bool OctreeNode::build() {
    subdivided = false;
    size = 0.0f;
    center.set(0.0f, 0.0f, 0.0f);
    patchList.clear();
    for (std::unique_ptr<OctreeNode>& child : children) child.reset();

    const int32_t n = patchesOf(terrain);
    patchCount = n;
    // Made once for the whole build, and let go with it.
    OctreeBuild work;
    work.vertices = terrain->vertices.data();
    work.total = n;
    computeBounds(work);
    // Room for the root's list and its children's without moving; deeper lists are shorter.
    work.stack.reserve(3 * static_cast<size_t>(n));
    work.stack.resize(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) work.stack[static_cast<size_t>(p)] = p;
    subdivide(work, 0, work.stack.size());
    drawCallback = callbackFor(terrain);
    return true;
}

void OctreeNode::computeBounds(OctreeBuild& work) {
    // Only whole patches are sorted; vertices past the last one play no part.
    const size_t n = static_cast<size_t>(patchCount);
    work.boxes.resize(n);
    if (n == 0) return;
    const float* v = work.vertices;
    const float infinity = std::numeric_limits<float>::infinity();
    // One pass over the vertices: the sum, per axis in vertex order and rounded to float after
    // every addition, and each patch's box, its ends ignoring NaNs for the reach below.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (size_t p = 0; p < n; ++p) {
        const float* patch = v + floatsPerPatch * p;
        PatchBox& box = work.boxes[p];
        for (int axis = 0; axis < 3; ++axis) {
            float total = sum[axis];
            float low = infinity;
            float high = -infinity;
            for (int j = 0; j < verticesPerPatch; ++j) {
                const float value = patch[3 * j + axis];
                total += value;
                low = value < low ? value : low;
                high = value > high ? value : high;
            }
            sum[axis] = total;
            box.low[axis] = low;
            box.high[axis] = high;
        }
    }
    const double divisor = static_cast<double>(n * verticesPerPatch);
    center.set(static_cast<float>(sum[0] / divisor), static_cast<float>(sum[1] / divisor),
               static_cast<float>(sum[2] / divisor));

    // Whole units rounded up, so that the cube holds every vertex: a vertex outside it would
    // be culled with it whenever the view sees only that vertex's part of the terrain. Kept
    // as floats, so that no coordinate can overflow an integer conversion; rounding the
    // farthest reach up is rounding every reach up and taking the farthest. A difference
    // rounded to float grows with the vertex, so a patch's farthest reach on an axis is that
    // of one end of its box; an axis of NaNs only has no ends (low above high). A NaN reach,
    // as from a mean that is NaN, counts for nothing.
    float reach[3] = {0.0f, 0.0f, 0.0f};
    const float mean[3] = {center.x, center.y, center.z};
    for (const PatchBox& box : work.boxes) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(box.low[axis] <= box.high[axis])) continue;
            const float toLow = std::fabs(box.low[axis] - mean[axis]);
            const float toHigh = std::fabs(box.high[axis] - mean[axis]);
            if (toLow > reach[axis]) reach[axis] = toLow;
            if (toHigh > reach[axis]) reach[axis] = toHigh;
        }
    }
    const float extent[3] = {std::ceil(reach[0]), std::ceil(reach[1]), std::ceil(reach[2])};
    size = 2.0f * extent[0];
    if (2.0f * extent[1] > size) size = 2.0f * extent[1];
    if (2.0f * extent[2] > size) size = 2.0f * extent[2];

    // A box that ignored a NaN would answer for the vertex it left out: all NaN, it answers
    // no side test, which sends its patch vertex by vertex. A NaN anywhere makes its axis's
    // sum NaN, so only then are the patches looked through.
    if (!std::isnan(sum[0]) && !std::isnan(sum[1]) && !std::isnan(sum[2])) return;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t p = 0; p < n; ++p) {
        const float* patch = v + floatsPerPatch * p;
        bool unordered = false;
        for (int i = 0; i < floatsPerPatch; ++i) {
            unordered = unordered || patch[i] != patch[i];
        }
        if (!unordered) continue;
        for (int axis = 0; axis < 3; ++axis) {
            work.boxes[p].low[axis] = nan;
            work.boxes[p].high[axis] = nan;
        }
    }
}

void OctreeNode::subdivide(OctreeBuild& work, size_t begin, size_t end) {
    patchCount = static_cast<int32_t>(end - begin);
    if (patchCount <= maxPatches || depth >= maxDepth) {
        subdivided = false;
        patchList.resize(static_cast<size_t>(patchCount));
        for (size_t i = 0; i < patchList.size(); ++i) {
            patchList[i] = verticesPerPatch * work.stack[begin + i];
        }
        work.placed += patchCount;
        if (work.placed <= work.total) {
            reportLoadProgress(static_cast<double>(work.placed) / static_cast<double>(work.total));
        }
        return;
    }
    subdivided = true;
    size_t ranges[9];
    sortIntoOctants(work, begin, end, center, ranges);
    // Depth first: each child's subtree is complete before the next child is made.
    for (int k = 0; k < 8; ++k) createChild(work, ranges[k], ranges[k + 1], k);
    // The children's lists come off the stack: it is as it was before the split.
    work.stack.resize(ranges[0]);
}

void OctreeNode::createChild(OctreeBuild& work, size_t begin, size_t end, int k) {
    children[k].reset(new OctreeNode(terrain, depth + 1));
    children[k]->placeChild(center, size, k);
    children[k]->subdivide(work, begin, end);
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
