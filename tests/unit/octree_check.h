// octree_check.h - what every octree must keep true, checked in one walk, and the octant table
// and node walk the octree tests share. It stays free of GoogleTest so that the heightmap fuzz
// target runs the very same check: a test expects brokenRule to be empty, the fuzz target
// aborts when it is not.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terrain/octree.h"
#include "terrain/terrain.h"

// The fuzz target runs this check on every input: its own comparisons, traced for coverage,
// would cost more than the load under test and steer the fuzzer towards the checker's branches
// instead of the loader's.
#if defined(__clang__)
#define OCTREE_CHECK_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define OCTREE_CHECK_UNTRACED
#endif

namespace octreecheck {

// The sign of each child's offset from its parent's centre, per axis, in child order.
inline const int octantSigns[8][3] = {{-1, 1, 1},  {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},
                                      {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}};

// Visits node and then its subtree, children in octant order.
inline void forEachNode(const OctreeNode& node,
                        const std::function<void(const OctreeNode&)>& visit) {
    visit(node);
    if (!node.subdivided) return;
    for (const auto& child : node.children) forEachNode(*child, visit);
}

// The octants patch p's vertices reach about centre, bit k for octant k (on octant k's side
// of centre on every axis, both sides inclusive), found in one pass over the nine vertices: a
// vertex on a dividing plane reaches both sides of it.
OCTREE_CHECK_UNTRACED inline unsigned octantsReached(const Terrain& t, int p,
                                                    const Vector3& centre) {
    // For each set of axes a vertex may lie on the positive side of (bit a) and the set it may
    // lie on the negative side of, the octants it is in.
    static const auto table = [] {
        std::array<uint8_t, 64> octants{};
        for (unsigned positive = 0; positive < 8; ++positive) {
            for (unsigned negative = 0; negative < 8; ++negative) {
                for (int k = 0; k < 8; ++k) {
                    bool inside = true;
                    for (int axis = 0; axis < 3; ++axis) {
                        const unsigned bit = 1u << axis;
                        inside = inside && ((octantSigns[k][axis] > 0 ? positive : negative) & bit);
                    }
                    if (inside) octants[8 * positive + negative] |= static_cast<uint8_t>(1u << k);
                }
            }
        }
        return octants;
    }();
    const float c[3] = {centre.x, centre.y, centre.z};
    unsigned reached = 0;
    for (int i = 9 * p; i < 9 * p + 9; ++i) {
        const float* v = &t.vertices[3 * static_cast<size_t>(i)];
        const unsigned positive = (v[0] >= c[0] ? 1u : 0u) | (v[1] >= c[1] ? 2u : 0u) |
                                  (v[2] >= c[2] ? 4u : 0u);
        const unsigned negative = (v[0] <= c[0] ? 1u : 0u) | (v[1] <= c[1] ? 2u : 0u) |
                                  (v[2] <= c[2] ? 4u : 0u);
        reached |= table[8 * positive + negative];
    }
    return reached;
}

// A node's members are read from the tree: a leaf lists them, and every member of an inner
// node goes to at least one child, so an inner node's members are those its leaves list. The
// leaves are gathered in walk order, so a subtree's leaves are one run of that list; each set
// of members is marked with a stamp of its own in one array of n kept for the whole tree. That
// costs the leaf entries once per level, where a fresh n-entry flag array per node would cost
// n per node, too slow for the fuzz target.
class TreeCheck {
public:
    explicit TreeCheck(const Terrain& t)
        : t_(t), n_(t.vertexCount / 9), stamps_(static_cast<size_t>(n_), 0) {}

    // Empty when the tree keeps every rule, else the first rule broken and the node's path.
    OCTREE_CHECK_UNTRACED std::string run() {
        if (!t_.root) return "no root";
        const OctreeNode& root = *t_.root;
        if (!rule(root.patchCount == n_, "the root holds every patch")) return problem_;
        // The root's cube holds every vertex.
        for (int i = 0; i < 9 * n_; ++i) {
            const float* v = &t_.vertices[3 * static_cast<size_t>(i)];
            if (!rule(std::fabs(v[0] - root.center.x) <= root.size / 2 &&
                          std::fabs(v[1] - root.center.y) <= root.size / 2 &&
                          std::fabs(v[2] - root.center.z) <= root.size / 2,
                      [&] { return "the root's cube holds vertex " + std::to_string(i); })) {
                return problem_;
            }
        }
        const int entries = node(root);
        if (!problem_.empty()) return problem_;
        rule(entries >= n_, "the leaves list at least n entries") &&
            rule(distinctPatches(0, leaves_.size(), nullptr) == n_,
                 "every patch reaches a leaf");
        return problem_;
    }

private:
    // Checks the node and its subtree; returns the number of leaf entries below it, or -1 once
    // a rule is broken.
    OCTREE_CHECK_UNTRACED int node(const OctreeNode& node) {
        if (!rule(node.depth <= 10, "depth at most 10")) return -1;
        if (!node.subdivided) return leaf(node);
        if (!rule(node.patchList.empty(), "an inner node lists nothing") ||
            // Nothing of the split outlives it: an inner node keeps no list at all.
            !rule(node.patchList.capacity() == 0, "an inner node keeps no list") ||
            !rule(node.patchCount > 100, "only more than 100 patches split")) {
            return -1;
        }
        const size_t firstLeaf = leaves_.size();
        size_t childLeaves[9];
        int entries = 0;
        const float q = node.size / 4;
        for (int k = 0; k < 8; ++k) {
            const OctreeNode* child = node.children[k].get();
            if (!rule(child != nullptr, [&] { return "child " + std::to_string(k) + " exists"; }) ||
                !rule(child->depth == node.depth + 1, "child depth one more") ||
                !rule(child->size == node.size / 2, "child cube half the size") ||
                !rule(child->center.x == node.center.x + octantSigns[k][0] * q &&
                          child->center.y == node.center.y + octantSigns[k][1] * q &&
                          child->center.z == node.center.z + octantSigns[k][2] * q,
                      [&] { return "child " + std::to_string(k) + " centred in its octant"; })) {
                return -1;
            }
            childLeaves[k] = leaves_.size();
            trail_.push_back(k);
            const int below = this->node(*child);
            trail_.pop_back();
            if (below < 0) return -1;
            entries += below;
        }
        childLeaves[8] = leaves_.size();
        std::vector<int32_t> members;
        if (!rule(node.patchCount == distinctPatches(firstLeaf, leaves_.size(), &members),
                  "the count is the number of members")) {
            return -1;
        }
        // The octants each member reaches, found once for all eight children.
        std::vector<uint8_t> reached(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            reached[i] = static_cast<uint8_t>(octantsReached(t_, members[i], node.center));
        }
        for (int k = 0; k < 8; ++k) {
            // Marking the child's members gives each of them the new stamp; the node's members
            // without it are those the child lacks.
            const int childCount = distinctPatches(childLeaves[k], childLeaves[k + 1], nullptr);
            int membersInChild = 0;
            for (size_t i = 0; i < members.size(); ++i) {
                const int32_t p = members[i];
                const bool inChild = stamps_[static_cast<size_t>(p)] == stamp_;
                membersInChild += inChild;
                // A member goes to exactly the octants that hold one of its vertices.
                if (!rule(inChild == (((reached[i] >> k) & 1u) != 0), [&] {
                        return "patch " + std::to_string(p) + " in child " + std::to_string(k) +
                               " exactly when one of its vertices is in that octant";
                    })) {
                    return -1;
                }
            }
            if (!rule(membersInChild == childCount, [&] {
                    return "child " + std::to_string(k) + " holds only the node's members";
                })) {
                return -1;
            }
        }
        return entries;
    }

    OCTREE_CHECK_UNTRACED int leaf(const OctreeNode& node) {
        if (!rule(node.patchCount <= 100 || node.depth == 10,
                  "a leaf of more than 100 only at depth 10") ||
            !rule(node.patchList.size() == static_cast<size_t>(node.patchCount),
                  "a leaf lists its count") ||
            !rule(node.patchList.capacity() == node.patchList.size(),
                  "a leaf's list is no longer than needed")) {
            return -1;
        }
        int32_t previous = -1;
        for (const int32_t first : node.patchList) {
            if (!rule(first > previous, "the list ascends without repeats") ||
                !rule(first % 9 == 0 && first / 9 < n_,
                      [&] {
                          return "entry " + std::to_string(first) +
                                 " is the first vertex of a patch";
                      })) {
                return -1;
            }
            previous = first;
        }
        leaves_.push_back(&node);
        return node.patchCount;
    }

    // The number of distinct patches the leaves [begin, end) list between them, each marked
    // with a new stamp; they are added to `members` when it is given.
    OCTREE_CHECK_UNTRACED int distinctPatches(size_t begin, size_t end,
                                              std::vector<int32_t>* members) {
        ++stamp_;
        int count = 0;
        for (size_t i = begin; i < end; ++i) {
            for (const int32_t first : leaves_[i]->patchList) {
                uint32_t& mark = stamps_[static_cast<size_t>(first / 9)];
                if (mark != stamp_) {
                    mark = stamp_;
                    ++count;
                    if (members != nullptr) members->push_back(first / 9);
                }
            }
        }
        return count;
    }

    // The message is only made for a broken rule: the fuzz target checks every tree it builds.
    template <typename Describe>
    bool rule(bool kept, Describe describe) {
        if (!kept && problem_.empty()) {
            // The node's path, the octant taken at each level, is spelled out only now.
            std::string path = "root/";
            for (const int k : trail_) path += std::to_string(k);
            problem_ = describe() + " (node " + path + ")";
        }
        return kept;
    }
    bool rule(bool kept, const char* what) {
        return rule(kept, [what] { return std::string(what); });
    }

    const Terrain& t_;
    int n_;
    // Per patch, the last stamp that marked it; stamps are numbered from 1, so 0 is none.
    std::vector<uint32_t> stamps_;
    uint32_t stamp_ = 0;
    std::vector<const OctreeNode*> leaves_;
    std::vector<int> trail_;  // the octants from the root to the node being checked
    std::string problem_;
};

// Empty when t's octree keeps every rule, else the first rule it breaks.
inline std::string brokenRule(const Terrain& t) { return TreeCheck(t).run(); }

}  // namespace octreecheck
