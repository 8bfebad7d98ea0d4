// chunk_quadtree_test.cpp - the chunk quadtree against brute force: every chunk's error and
// box over maps of 8 and 16 bits, of sides that are no chunk multiple and smaller than one
// chunk, and wide enough for levels whose errors are bounded; the same tree on one thread and
// on many; and the chunks a frame chooses against a choice made by testing every chunk of
// every level, in their order nearest first.
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chunk_quadtree_check.h"
#include "height_grids.h"
#include "terrain/chunk_quadtree.h"
#include "terrain/lod_terrain.h"
#include "test_support.h"
#include "visibility/frustum.h"

namespace {

using heightgrids::fractalGrid;
using heightgrids::makeGrid;

struct GridCase {
    const char* name;
    HeightGrid (*make)();
};

const GridCase gridCases[] = {
    {"8-bit hills, sides no chunk multiple", [] { return fractalGrid(300, 203, 8, 7, 255); }},
    {"16-bit rough ground, steps up to the largest",
     [] { return fractalGrid(161, 97, 16, 11, 65535, 0.85); }},
    {"smaller than one chunk", [] { return fractalGrid(20, 13, 8, 3, 200, 0.9); }},
    {"two by two",
     [] {
         return makeGrid(2, 2, 16,
                         [](int32_t x, int32_t z) { return 1000u * (1 + x + 2 * z); });
     }},
    // Nine levels over a strip of rough ground: errors exact from level 5 up are gathered
    // from the tiles below.
    {"strip of nine levels",
     [] {
         return makeGrid(4161, 130, 8, [](int32_t x, int32_t z) {
             return (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u) %
                    256u;
         });
     }},
    // Eleven levels: level 10's error is bounded from level 9's vertices and level 9's
    // errors. Level-9 vertex 1536 stands 100 above level 10's surface, and the sample beside
    // it 200: the bound must add the children's error to the vertices' distance.
    {"wider than 16385: a spike beside a level-9 vertex",
     [] {
         return makeGrid(16400, 40, 8, [](int32_t x, int32_t z) {
             return z != 0 ? 0u : x == 1536 ? 100u : x == 1537 ? 200u : 0u;
         });
     }},
    {"flat", [] { return makeGrid(100, 70, 8, [](int32_t, int32_t) { return 77u; }); }},
    {"one spike",
     [] {
         return makeGrid(129, 129, 16, [](int32_t x, int32_t z) {
             return x == 65 && z == 63 ? 60000u : 100u;
         });
     }},
};

TEST(ChunkQuadtreeTest, EveryChunkKeepsTheRulesOnOneThreadAndOnMany) {
    for (const GridCase& c : gridCases) {
        SCOPED_TRACE(c.name);
        const HeightGrid grid = c.make();
        ChunkQuadtree one;
        one.build(grid, 1);
        EXPECT_EQ(chunkcheck::brokenRule(one, grid), "");
        ChunkQuadtree many;
        many.build(grid, 7);
        ASSERT_EQ(many.chunks.size(), one.chunks.size());
        for (size_t i = 0; i < one.chunks.size(); ++i) {
            const Chunk& a = one.chunks[i];
            const Chunk& b = many.chunks[i];
            ASSERT_TRUE(a.error == b.error && a.low == b.low && a.high == b.high)
                << "chunk " << i;
        }
    }
}

TEST(ChunkQuadtreeTest, LevelsAndErrorsOfKnownMaps) {
    // A map of 20 x 13 samples is one chunk of level 0, its vertices past the last column and
    // row standing on them.
    ChunkQuadtree small;
    small.build(makeGrid(20, 13, 8, [](int32_t x, int32_t z) { return x + z; }), 2);
    ASSERT_EQ(small.levelCount(), 1);
    EXPECT_EQ(small.columnOf(0, 0, 19), 19);
    EXPECT_EQ(small.columnOf(0, 0, 32), 19);
    EXPECT_EQ(small.rowOf(0, 0, 12), 12);
    EXPECT_EQ(small.rowOf(0, 0, 13), 12);

    // A plane of slope one is drawn exactly at every level; a single raised sample stands off
    // every coarser level by its height.
    ChunkQuadtree plane;
    plane.build(makeGrid(257, 257, 16, [](int32_t x, int32_t z) { return 3 * x + z; }), 4);
    ASSERT_EQ(plane.levelCount(), 4);
    for (const Chunk& k : plane.chunks) EXPECT_EQ(k.error, 0.0f);
    ChunkQuadtree spike;
    spike.build(makeGrid(257, 257, 16, [](int32_t x, int32_t z) {
                    return x == 101 && z == 37 ? 5000u : 0u;
                }),
                4);
    EXPECT_EQ(spike.chunk(ChunkRef{3, 0, 0}).error, 5000.0f);
    EXPECT_EQ(spike.chunk(ChunkRef{1, 1, 0}).error, 5000.0f);
    EXPECT_EQ(spike.chunk(ChunkRef{1, 0, 0}).error, 0.0f);
    EXPECT_EQ(spike.chunk(ChunkRef{0, 3, 1}).error, 0.0f);
}

// A perspective camera as the viewer sets it up, on a current context.
struct View {
    double eye[3];
    double target[3];
    int width;
    int height;
};

void placeCamera(const View& v) {
    glViewport(0, 0, v.width, v.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(v.width) / v.height, 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(v.eye[0], v.eye[1], v.eye[2], v.target[0], v.target[1], v.target[2], 0, 1, 0);
}

using ChunkSet = std::set<std::tuple<int32_t, int32_t, int32_t>>;

ChunkSet asSet(const std::vector<ChunkRef>& list, int64_t count) {
    ChunkSet set;
    for (int64_t i = 0; i < count; ++i) {
        const ChunkRef& c = list[static_cast<size_t>(i)];
        EXPECT_TRUE(set.insert({c.level, c.cx, c.cz}).second) << "chosen twice";
    }
    return set;
}

// Every chunk of every level tested on its own: chosen when its box touches the frustum, its
// error is small enough (or it is of level 0), and no chunk above it would do instead.
ChunkSet referenceChoice(const ChunkQuadtree& t, const Frustum& f, const LodView& view,
                         float vertical, float pixels) {
    ChunkSet chosen;
    for (int32_t level = 0; level < t.levelCount(); ++level) {
        const ChunkLevel& l = t.levels[static_cast<size_t>(level)];
        for (int32_t cz = 0; cz < l.countZ; ++cz) {
            for (int32_t cx = 0; cx < l.countX; ++cx) {
                bool take = true;
                for (int32_t up = level; up < t.levelCount() && take; ++up) {
                    const ChunkRef a{up, cx >> (up - level), cz >> (up - level)};
                    float low[3];
                    float high[3];
                    t.boxOf(a, vertical, low, high);
                    const bool fine = up == 0 || t.screenError(a, view, vertical) <= pixels;
                    take = f.touchesBox(low, high) && (up == level ? fine : !fine);
                }
                if (take) chosen.insert({level, cx, cz});
            }
        }
    }
    return chosen;
}

class ChunkChoiceTest : public GlTest {};

TEST_F(ChunkChoiceTest, ChoiceIsTheErrorRuleOverEveryChunkAndCullsAsTestingEachOne) {
    const HeightGrid grid = fractalGrid(700, 450, 8, 21, 255, 0.7);
    ChunkQuadtree t;
    t.build(grid, 4);
    const View views[] = {
        {{350, 400, 900}, {350, 0, 225}, 800, 600},    // the whole map, from afar
        {{100, 60, 100}, {400, 20, 300}, 800, 600},    // low over it, looking across
        {{350, 20, 225}, {351, 0, 200}, 640, 480},     // close to the ground, looking down
        {{-300, 150, -300}, {0, 0, 0}, 320, 240},      // from outside a corner
        {{350, 100, 225}, {350, 100, -900}, 800, 600}, // over it, looking off its edge
        {{350, 100, 2000}, {350, 100, 3000}, 800, 600},// looking away: nothing
    };
    const float pixelsList[] = {0.5f, 1.0f, 4.0f, 40.0f};
    const float verticals[] = {1.0f, 0.125f};
    Frustum everything;
    for (int p = 0; p < 6; ++p) {
        everything.planes[p][0] = everything.planes[p][1] = everything.planes[p][2] = 0.0f;
        everything.planes[p][3] = 1.0f;
    }
    std::vector<ChunkRef> out(t.chunks.size());
    int64_t culledSome = 0;
    for (const View& v : views) {
        placeCamera(v);
        Frustum f;
        f.extract();
        const LodView view = currentLodView();
        for (const float vertical : verticals) {
            for (const float pixels : pixelsList) {
                SCOPED_TRACE(testing::Message() << "eye " << v.eye[0] << "," << v.eye[1] << ","
                                                << v.eye[2] << " P " << pixels << " vertical "
                                                << vertical);
                const int64_t n = t.select(f, view, vertical, pixels, out.data(),
                                           static_cast<int64_t>(out.size()));
                const ChunkSet chosen = asSet(out, n);
                EXPECT_EQ(chosen, referenceChoice(t, f, view, vertical, pixels));
                // Without the frustum the same rule, less what lies outside it.
                const int64_t all = t.select(everything, view, vertical, pixels, out.data(),
                                             static_cast<int64_t>(out.size()));
                ChunkSet inside;
                for (const auto& c : asSet(out, all)) {
                    float low[3];
                    float high[3];
                    t.boxOf(ChunkRef{std::get<0>(c), std::get<1>(c), std::get<2>(c)}, vertical,
                            low, high);
                    if (f.touchesBox(low, high)) inside.insert(c);
                }
                EXPECT_EQ(chosen, inside);
                culledSome += all - n;
            }
        }
    }
    EXPECT_GT(culledSome, 0);
}

TEST_F(ChunkChoiceTest, ChosenChunksComeNearestFirst) {
    // Depth first, the nearer children first: the frame is drawn roughly front to back, so
    // of two chosen chunks the earlier is mostly the nearer. Far first turns that round.
    const HeightGrid grid = fractalGrid(700, 450, 8, 21, 255, 0.7);
    ChunkQuadtree t;
    t.build(grid, 4);
    const View views[] = {
        {{350, 400, 900}, {350, 0, 225}, 800, 600},
        {{100, 60, 100}, {400, 20, 300}, 800, 600},
        {{-300, 150, -300}, {0, 0, 0}, 320, 240},
        {{690, 80, 440}, {300, 0, 100}, 640, 480},
    };
    std::vector<ChunkRef> out(t.chunks.size());
    for (const View& v : views) {
        placeCamera(v);
        Frustum f;
        f.extract();
        double direction[3];
        double length = 0.0;
        for (int a = 0; a < 3; ++a) {
            direction[a] = v.target[a] - v.eye[a];
            length += direction[a] * direction[a];
        }
        const int64_t n = t.select(f, currentLodView(), 1.0f, 1.0f, out.data(),
                                   static_cast<int64_t>(out.size()));
        std::vector<double> depths;
        for (int64_t k = 0; k < n; ++k) {
            float low[3];
            float high[3];
            t.boxOf(out[static_cast<size_t>(k)], 1.0f, low, high);
            double d = 0.0;
            for (int a = 0; a < 3; ++a) d += ((low[a] + high[a]) / 2 - v.eye[a]) * direction[a];
            depths.push_back(d / std::sqrt(length));
        }
        int64_t nearerFirst = 0;
        int64_t pairs = 0;
        for (size_t i = 0; i < depths.size(); ++i) {
            for (size_t j = i + 1; j < depths.size(); ++j) {
                nearerFirst += depths[i] <= depths[j] ? 1 : 0;
                ++pairs;
            }
        }
        SCOPED_TRACE(testing::Message() << "eye " << v.eye[0] << "," << v.eye[1] << ","
                                        << v.eye[2] << ": " << n << " chunks");
        ASSERT_GE(n, 8);
        // Measured: 72 % to 94 % of the pairs near first, 6 % to 28 % far first.
        EXPECT_GT(3 * nearerFirst, 2 * pairs) << nearerFirst << " of " << pairs;
    }
}

TEST_F(ChunkChoiceTest, ScreenErrorBoundsHowFarTheVerticalErrorMovesThePicture) {
    const HeightGrid grid = fractalGrid(300, 300, 8, 4, 255, 0.7);
    ChunkQuadtree t;
    t.build(grid, 2);
    const View v{{-50, 120, 340}, {150, 30, 100}, 800, 600};
    placeCamera(v);
    const LodView view = currentLodView();
    double direction[3];
    double length = 0.0;
    for (int a = 0; a < 3; ++a) {
        direction[a] = v.target[a] - v.eye[a];
        length += direction[a] * direction[a];
    }
    for (double& d : direction) d /= std::sqrt(length);
    // The eye's axes: side = direction x up, then up' = side x direction. The world's up axis
    // as the eye sees it is (side.y, up'.y, -direction.y); at the view's edges (tangents
    // tanX, tanY off the axis) a vertical step moves the picture most.
    const double side[3] = {-direction[2], 0.0, direction[0]};
    const double sideLength = std::hypot(side[0], side[2]);
    const double upY = (side[2] * direction[0] - side[0] * direction[2]) / sideLength;
    const double tanY = std::tan(22.5 * 3.14159265358979323846 / 180.0);
    const double tanX = tanY * 800.0 / 600.0;
    const double fy = std::fabs(direction[1]);
    const double stretch = 300.0 / tanY * std::hypot(tanX * fy, std::fabs(upY) + tanY * fy);
    EXPECT_NEAR(view.pixelsPerUnit, stretch, 1e-4 * stretch);

    // Measured: a small vertical step at points all over the view volume moves the picture by
    // at most pixelsPerUnit / depth a unit, and near the view's edges by nearly that.
    double modelView[16];
    double projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double most = 0.0;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            for (const double windowDepth : {0.2, 0.9, 0.999}) {
                // Just inside the view's edges, where the bound holds.
                double p[3];
                gluUnProject(0.5 + 799.0 * i / 40, 0.5 + 599.0 * j / 40, windowDepth, modelView,
                             projection, viewport, &p[0], &p[1], &p[2]);
                double a[3];
                double b[3];
                gluProject(p[0], p[1], p[2], modelView, projection, viewport, &a[0], &a[1], &a[2]);
                gluProject(p[0], p[1] + 1e-3, p[2], modelView, projection, viewport, &b[0], &b[1],
                           &b[2]);
                double depth = 0.0;
                for (int k = 0; k < 3; ++k) depth += (p[k] - v.eye[k]) * direction[k];
                const double perUnit = std::hypot(b[0] - a[0], b[1] - a[1]) / 1e-3 * depth;
                EXPECT_LE(perUnit, view.pixelsPerUnit * 1.0001);
                most = std::max(most, perUnit);
            }
        }
    }
    EXPECT_GT(most, 0.97 * view.pixelsPerUnit);
    // Each chunk's: its error at its box's least depth, the stretch taken over the box's
    // corners as the eye sees them (each clamped to the view).
    const double sideY = 0.0;  // the look-at keeps the eye's x axis level
    int checked = 0;
    for (int32_t level = 1; level < t.levelCount(); ++level) {
        const ChunkLevel& l = t.levels[static_cast<size_t>(level)];
        for (int32_t cz = 0; cz < l.countZ; ++cz) {
            for (int32_t cx = 0; cx < l.countX; ++cx) {
                const ChunkRef c{level, cx, cz};
                float low[3];
                float high[3];
                t.boxOf(c, 0.5f, low, high);
                double nearest = 1e30;
                double most[2] = {0.0, 0.0};
                bool near = false;
                for (int k = 0; k < 8; ++k) {
                    double p[3];
                    for (int a = 0; a < 3; ++a) p[a] = ((k >> a & 1) ? high[a] : low[a]) - v.eye[a];
                    double z = 0.0;
                    for (int a = 0; a < 3; ++a) z += p[a] * direction[a];
                    nearest = std::min(nearest, z);
                    near = near || z <= 1.0;
                    if (z <= 1.0) continue;
                    // Eye x along the side, eye y along up' = side x direction.
                    const double x = (side[0] * p[0] + side[2] * p[2]) / sideLength / z;
                    const double upAxis[3] = {
                        (side[1] * direction[2] - side[2] * direction[1]) / sideLength, upY,
                        (side[0] * direction[1] - side[1] * direction[0]) / sideLength};
                    const double y = (upAxis[0] * p[0] + upAxis[1] * p[1] + upAxis[2] * p[2]) / z;
                    const double cx2 = std::min(std::max(x, -tanX), tanX);
                    const double cy2 = std::min(std::max(y, -tanY), tanY);
                    most[0] = std::max(most[0], std::fabs(sideY - cx2 * direction[1]));
                    most[1] = std::max(most[1], std::fabs(upY - cy2 * direction[1]));
                }
                if (near) {
                    most[0] = std::fabs(sideY) + tanX * fy;
                    most[1] = std::fabs(upY) + tanY * fy;
                }
                const double expected = t.chunk(c).error * 0.5 * 300.0 / tanY *
                                        std::hypot(most[0], most[1]) / std::max(nearest, 1.0);
                EXPECT_NEAR(t.screenError(c, view, 0.5f), expected, 1e-4 * expected + 1e-6);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

}  // namespace
