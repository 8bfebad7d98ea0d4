// lod_fidelity_test.cpp - what the level-of-detail terrain looks like against the patches at
// full resolution, drawn on real Mesa from a table of cameras and errors P: no crack between
// chunks of different levels, every drawn sample within P pixels of where the full-resolution
// surface has it, and the picture and its silhouette within P pixels of the patches' picture
// of the same map and texture; at no error, the patches' very depth buffer.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "app/application.h"
#include "chunk_quadtree_check.h"
#include "height_grids.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "tga_fixtures.h"
#include "visibility/frustum.h"

namespace {

const int width = 320;
const int height = 240;

struct Camera {
    double eye[3];
    double target[3];
};

struct Picture {
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const {
        return &rgb[3 * static_cast<size_t>(y * width + x)];
    }
};

class LodFidelityTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(width, height));
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        application.texturing = true;
    }

    void TearDown() override {
        glClearColor(0, 0, 0, 0);
        ScratchDirTest::TearDown();
    }

    static void place(const Camera& c) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 3000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.target[0], c.target[1], c.target[2], 0, 1, 0);
        frustum.extract();
    }

    template <typename Draw>
    static Picture picture(const Camera& c, Draw draw) {
        place(c);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        Picture p;
        p.rgb.resize(3 * static_cast<size_t>(width * height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
        return p;
    }

    // The depth buffer after `draw`, one float a pixel.
    template <typename Draw>
    static std::vector<float> depthsOf(const Camera& c, Draw draw) {
        place(c);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        std::vector<float> depths(static_cast<size_t>(width * height));
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        return depths;
    }
};

// Pixels of the clear colour that no path of such pixels joins to the picture's border:
// holes in the terrain's outline.
std::vector<char> holes(const Picture& p, const unsigned char clear[3]) {
    const auto isClear = [&](int i) {
        return std::equal(clear, clear + 3, &p.rgb[3 * static_cast<size_t>(i)]);
    };
    std::vector<char> reached(static_cast<size_t>(width * height), 0);
    std::vector<int> stack;
    for (int x = 0; x < width; ++x) {
        stack.push_back(x);
        stack.push_back((height - 1) * width + x);
    }
    for (int y = 0; y < height; ++y) {
        stack.push_back(y * width);
        stack.push_back(y * width + width - 1);
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (reached[static_cast<size_t>(i)] || !isClear(i)) continue;
        reached[static_cast<size_t>(i)] = 1;
        const int x = i % width;
        const int y = i / width;
        if (x > 0) stack.push_back(i - 1);
        if (x + 1 < width) stack.push_back(i + 1);
        if (y > 0) stack.push_back(i - width);
        if (y + 1 < height) stack.push_back(i + width);
    }
    std::vector<char> hole(reached.size(), 0);
    for (size_t i = 0; i < hole.size(); ++i) {
        hole[i] = isClear(static_cast<int>(i)) && !reached[i] ? 1 : 0;
    }
    return hole;
}

// Holes of the picture that the full-resolution picture has no hole or background pixel
// within `reach` of. Between rough peaks a heightmap's outline can close round a pocket of
// background, seen at full resolution as much as at any level; a crack cannot be seen there.
int cracks(const Picture& p, const Picture& full, const unsigned char clear[3], int reach) {
    const std::vector<char> hole = holes(p, clear);
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!hole[static_cast<size_t>(y * width + x)]) continue;
            bool explained = false;
            for (int dy = -reach; dy <= reach && !explained; ++dy) {
                for (int dx = -reach; dx <= reach && !explained; ++dx) {
                    const int u = x + dx;
                    const int v = y + dy;
                    explained = u >= 0 && v >= 0 && u < width && v < height &&
                                std::equal(clear, clear + 3, full.at(u, v));
                }
            }
            count += explained ? 0 : 1;
        }
    }
    return count;
}

int levelsDrawn(const LodTerrain& t) {
    int levels = 0;
    for (const int64_t n : t.counts.chunksAtLevel) levels += n > 0 ? 1 : 0;
    return levels;
}

TEST_F(LodFidelityTest, NoCrackShowsTheClearColourThroughTheTerrain) {
    // Steep, rough ground: neighbouring chunks of different levels, far from flat.
    const HeightGrid grid = heightgrids::fractalGrid(513, 513, 16, 17, 65535, 0.45);
    writeFile("rough.raw", heightgrids::fileBytes(grid));
    LodTerrain t;
    ASSERT_TRUE(t.load("rough.raw", 513, 513, HeightFormat{16, 0.004f}, 1.0f));
    const unsigned char magenta[3] = {255, 0, 255};
    glClearColor(1, 0, 1, 1);
    const Camera cameras[] = {
        {{-60, 220, -60}, {300, 40, 300}},   // from a corner, across it
        {{256, 300, 256}, {300, 20, 320}},   // steeply down into it
        {{100, 140, 480}, {300, 100, 100}},  // low, towards the far ridges
        {{400, 300, 40}, {200, 0, 400}},
    };
    for (const Camera& c : cameras) {
        t.pixels = 1e-6f;
        const Picture full = picture(c, [&] { t.draw(application.texturing); });
        ASSERT_EQ(levelsDrawn(t), 1);
        for (const float pixels : {1.0f, 4.0f, 16.0f}) {
            SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << "," << c.eye[1] << ","
                                            << c.eye[2] << " P " << pixels);
            t.pixels = pixels;
            const Picture p = picture(c, [&] { t.draw(application.texturing); });
            ASSERT_GE(levelsDrawn(t), 2) << "a single level shows no seam between levels";
            EXPECT_EQ(cracks(p, full, magenta, static_cast<int>(std::ceil(pixels)) + 1), 0);
        }
    }
}

// The height of chunk c's skirt bottom under edge `edge` at `at` along it, from the vertices
// fillChunk left in `positions`: straight between the skirt's vertices, as it is drawn.
double wallBottom(const LodTerrain& t, const std::vector<float>& positions, const ChunkRef& c,
                  int32_t edge, int64_t at) {
    const bool alongZ = edge == edgeX0 || edge == edgeX1;
    const chunkcheck::Stretch s = chunkcheck::stretchOf(t.tree, c, !alongZ, at);
    const auto bottom = [&](int64_t k) {
        const size_t v = static_cast<size_t>(chunkSkirtFirst + edge * chunkSide + k);
        return double(positions[3 * v + 1]);
    };
    const double f = static_cast<double>(at - s.from) / static_cast<double>(s.to - s.from);
    return bottom(s.index) + f * (bottom(s.index + 1) - bottom(s.index));
}

using ChunkSet = std::set<std::tuple<int32_t, int32_t, int32_t>>;

// The chunks of the last draw's choice, at any level, whose first column (for edge X1) or
// first row (Z1) lies on chunk a's last one and overlaps it.
std::vector<ChunkRef> chosenAcross(const LodTerrain& t, const ChunkSet& chosen, const ChunkRef& a,
                                   int32_t edge) {
    int64_t r[4];
    chunkcheck::regionOf(t.tree, a, r);
    const bool alongZ = edge == edgeX1;
    const int64_t line = alongZ ? r[2] : r[3];
    std::vector<ChunkRef> across;
    for (int32_t level = 0; level < t.tree.levelCount(); ++level) {
        const ChunkLevel& l = t.tree.levels[static_cast<size_t>(level)];
        if (line % l.span != 0 || line / l.span >= (alongZ ? l.countX : l.countZ)) continue;
        const int32_t k = static_cast<int32_t>(line / l.span);
        for (int64_t p = (alongZ ? r[1] : r[0]) / l.span * l.span; p < (alongZ ? r[3] : r[2]);
             p += l.span) {
            const int32_t m = static_cast<int32_t>(p / l.span);
            const ChunkRef b = alongZ ? ChunkRef{level, k, m} : ChunkRef{level, m, k};
            if (chosen.count({b.level, b.cx, b.cz}) != 0) across.push_back(b);
        }
    }
    return across;
}

struct Seams {
    int64_t checked = 0;
    int64_t acrossLevels = 0;
    int64_t shortWalls = 0;  // samples where the higher edge's wall stops above the lower edge
};

// Every sample of the line chunks a and b share, where it is in view: the higher of their
// edges must hang a skirt that reaches the lower.
void checkSeam(LodTerrain& t, const LodView& view, const ChunkRef& a, const ChunkRef& b,
               int32_t edge, Seams& seams) {
    const int32_t opposite = edge == edgeX1 ? edgeX0 : edgeZ0;
    if (a.level != b.level) {
        EXPECT_NE(t.skirtEdges(a) & (1u << edge), 0u);
        EXPECT_NE(t.skirtEdges(b) & (1u << opposite), 0u);
    }
    t.fillChunk(a, view);
    const std::vector<float> wallsA = t.positions;
    t.fillChunk(b, view);
    int64_t ra[4];
    int64_t rb[4];
    chunkcheck::regionOf(t.tree, a, ra);
    chunkcheck::regionOf(t.tree, b, rb);
    const bool alongZ = edge == edgeX1;
    const int64_t line = alongZ ? ra[2] : ra[3];
    const int64_t first = std::max(alongZ ? ra[1] : ra[0], alongZ ? rb[1] : rb[0]);
    const int64_t last = std::min(alongZ ? ra[3] : ra[2], alongZ ? rb[3] : rb[2]);
    const double vertical = t.format.vertical;
    for (int64_t at = first; at <= last; ++at) {
        const double ha = chunkcheck::edgeAt(t.grid, t.tree, a, edge, at) * vertical;
        const double hb = chunkcheck::edgeAt(t.grid, t.tree, b, opposite, at) * vertical;
        const float x = static_cast<float>(alongZ ? line : at);
        const float z = static_cast<float>(alongZ ? at : line);
        if (!frustum.containsPoint(x, static_cast<float>(std::max(ha, hb)), z)) continue;
        if (ha > hb) seams.shortWalls += wallBottom(t, wallsA, a, edge, at) > hb + 1e-3;
        if (hb > ha) seams.shortWalls += wallBottom(t, t.positions, b, opposite, at) > ha + 1e-3;
        ++seams.checked;
        seams.acrossLevels += a.level != b.level ? 1 : 0;
    }
}

TEST_F(LodFidelityTest, EverySkirtReachesTheNeighbourChosenBesideIt) {
    const HeightGrid grid = heightgrids::fractalGrid(513, 513, 16, 17, 65535, 0.45);
    writeFile("rough.raw", heightgrids::fileBytes(grid));
    LodTerrain t;
    ASSERT_TRUE(t.load("rough.raw", 513, 513, HeightFormat{16, 0.004f}, 1.0f));
    const Camera cameras[] = {
        {{-60, 220, -60}, {300, 40, 300}},
        {{100, 140, 480}, {300, 100, 100}},
        {{400, 300, 40}, {200, 0, 400}},
    };
    Seams all;
    for (const Camera& c : cameras) {
        for (const float pixels : {1.0f, 4.0f, 16.0f}) {
            SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << "," << c.eye[1] << ","
                                            << c.eye[2] << " P " << pixels);
            t.pixels = pixels;
            place(c);
            t.draw(application.texturing);
            const LodView view = currentLodView();
            ChunkSet chosen;
            for (int64_t n = 0; n < t.counts.chunks; ++n) {
                const ChunkRef& r = t.selection[static_cast<size_t>(n)];
                chosen.insert({r.level, r.cx, r.cz});
            }
            Seams seams;
            for (int64_t n = 0; n < t.counts.chunks; ++n) {
                const ChunkRef a = t.selection[static_cast<size_t>(n)];
                for (const int32_t edge : {int32_t{edgeX1}, int32_t{edgeZ1}}) {
                    for (const ChunkRef& b : chosenAcross(t, chosen, a, edge)) {
                        checkSeam(t, view, a, b, edge, seams);
                    }
                }
            }
            EXPECT_EQ(seams.shortWalls, 0);
            all.checked += seams.checked;
            all.acrossLevels += seams.acrossLevels;
        }
    }
    EXPECT_GT(all.checked, 10000);
    EXPECT_GT(all.acrossLevels, 1000);
}

// A 64 x 64 texture of smooth colour ramps, no texel black.
std::string rampTexture() {
    std::string pixels;
    for (int row = 0; row < 64; ++row) {
        for (int col = 0; col < 64; ++col) {
            pixels.push_back(static_cast<char>(60 + 2 * row));        // blue
            pixels.push_back(static_cast<char>(90 + row + col));      // green
            pixels.push_back(static_cast<char>(40 + 3 * col));        // red
        }
    }
    return tgafixtures::header(2, 64, 64, 24) + pixels;
}

TEST_F(LodFidelityTest, GridsFromDisplayListsDrawTheClientArraysOwnPixels) {
    // Rough, textured ground at errors that put chunks of several levels side by side: each
    // frame drawn from the lists as they are first compiled, again from the lists kept, and
    // from a cache of three lists that evicts every frame, against every chunk drawn from the
    // client arrays alone, colour and depth.
    const HeightGrid grid = heightgrids::fractalGrid(513, 513, 16, 17, 65535, 0.45);
    writeFile("rough.raw", heightgrids::fileBytes(grid));
    writeFile("ramp.tga", rampTexture());
    const int64_t room = 1024 * ChunkLists::listBytes;
    LodTerrain cached;
    cached.listBudget = room;
    LodTerrain tiny;
    tiny.listBudget = 3 * ChunkLists::listBytes;
    for (LodTerrain* t : {&cached, &tiny}) {
        ASSERT_TRUE(t->load("rough.raw", 513, 513, HeightFormat{16, 0.004f}, 1.0f));
        ASSERT_TRUE(t->setUpTexture("ramp.tga"));
    }
    const Camera cameras[] = {
        {{-60, 220, -60}, {300, 40, 300}},
        {{256, 300, 256}, {300, 20, 320}},
        {{100, 140, 480}, {300, 100, 100}},
    };
    const auto draw = [](LodTerrain& t) { return [&t] { t.draw(application.texturing); }; };
    for (const Camera& c : cameras) {
        for (const float pixels : {1.0f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << "," << c.eye[1] << ","
                                            << c.eye[2] << " P " << pixels);
            cached.pixels = tiny.pixels = pixels;
            cached.listBudget = 0;
            const Picture arrays = picture(c, draw(cached));
            const std::vector<float> arrayDepths = depthsOf(c, draw(cached));
            ASSERT_GE(levelsDrawn(cached), 2);
            cached.listBudget = room;
            for (int pass = 0; pass < 2; ++pass) {
                const int64_t compiled = cached.lists.compiled;
                EXPECT_TRUE(picture(c, draw(cached)).rgb == arrays.rgb) << "pass " << pass;
                EXPECT_TRUE(depthsOf(c, draw(cached)) == arrayDepths) << "pass " << pass;
                // The lists of a frame drawn before are all kept: none is compiled again.
                if (pass == 1) {
                    EXPECT_EQ(cached.lists.compiled, compiled);
                }
            }
            const int64_t before = tiny.lists.compiled;
            EXPECT_TRUE(picture(c, draw(tiny)).rgb == arrays.rgb);
            // Three lists held: all but the three last drawn before were compiled again.
            EXPECT_EQ(tiny.lists.size(), 3);
            EXPECT_GE(tiny.lists.compiled - before, tiny.counts.chunks - 3);
        }
    }
}

// Pixels of `a` that have no pixel of `b` within `reach` (in x and in y) that matches them:
// as drawn (both terrain or both background), and with `colour`, within `tolerance` on every
// channel.
int unmatched(const Picture& a, const Picture& b, int reach, bool colour, int tolerance) {
    const auto drawn = [](const unsigned char* p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; };
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = a.at(x, y);
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy) {
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int u = x + dx;
                    const int v = y + dy;
                    if (u < 0 || v < 0 || u >= width || v >= height) continue;
                    const unsigned char* q = b.at(u, v);
                    found = drawn(p) == drawn(q);
                    for (int k = 0; k < 3 && found && colour; ++k) {
                        found = std::abs(p[k] - q[k]) <= tolerance;
                    }
                }
            }
            count += found ? 0 : 1;
        }
    }
    return count;
}

class LodAgainstPatchesTest : public LodFidelityTest {
protected:
    void SetUp() override {
        LodFidelityTest::SetUp();
        // The patches at s = 2 cover samples 0 to 510 of a 1025-sample map, one vertex a
        // sample; the level-of-detail terrain is given that corner of it as its whole map, so
        // that both draw the same ground with the texture stretched over the same extent.
        const HeightGrid big = heightgrids::fractalGrid(1025, 1025, 8, 23, 220, 0.5);
        writeFile("big.raw", heightgrids::fileBytes(big));
        corner = heightgrids::makeGrid(511, 511, 8,
                                       [&](int32_t x, int32_t z) { return big.at(x, z); });
        writeFile("corner.raw", heightgrids::fileBytes(corner));
        writeFile("ramp.tga", rampTexture());
        ASSERT_TRUE(patches.loadHeightmap("big.raw", 1025, 1025, 2));
        ASSERT_EQ(patches.patchesX * 2, 510);
        ASSERT_TRUE(patches.setUpTexture("ramp.tga", patches.patchesX, patches.patchesZ, 2, true));
        ASSERT_TRUE(lod.load("corner.raw", 511, 511, HeightFormat{8, 1.0f}, 1.0f));
        ASSERT_TRUE(lod.setUpTexture("ramp.tga"));
    }

    HeightGrid corner;
    Terrain patches;
    LodTerrain lod;
};

const Camera views[] = {
    {{255, 420, 800}, {255, 40, 255}},   // the whole map
    {{-40, 160, -40}, {260, 40, 260}},   // from a corner, across it
    {{255, 330, 200}, {300, 30, 330}},   // steeply down
    {{60, 90, 480}, {300, 60, 120}},     // low, towards the far side
};

TEST_F(LodAgainstPatchesTest, AtNoErrorTheDepthsAreThePatchesOwnToTheLastBit) {
    // Level 0 is the full-resolution surface cut as the patches cut it: the same triangles
    // give the same depth at every pixel. A quad cut along its other diagonal moves the
    // surface, and so the depth, wherever its four corners are not in one plane.
    for (const Camera& c : views) {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << "," << c.eye[1] << ","
                                        << c.eye[2]);
        const std::vector<float> full =
            depthsOf(c, [&] { patches.draw(application.texturing); });
        lod.pixels = 1e-6f;
        const std::vector<float> drawn = depthsOf(c, [&] { lod.draw(application.texturing); });
        ASSERT_EQ(levelsDrawn(lod), 1);
        ASSERT_GT(lod.counts.chunksAtLevel[0], 0);
        int differ = 0;
        int covered = 0;
        for (size_t i = 0; i < full.size(); ++i) {
            differ += bitsOf(full[i]) != bitsOf(drawn[i]) ? 1 : 0;
            covered += full[i] < 1.0f ? 1 : 0;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(covered, width * height / 8);
    }
}

TEST_F(LodAgainstPatchesTest, EverySampleIsDrawnWithinPPixelsOfItsFullResolutionPlace) {
    int64_t checked = 0;
    int seams = 0;
    for (const Camera& c : views) {
        for (const float pixels : {1.0f, 2.0f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << "," << c.eye[1] << ","
                                            << c.eye[2] << " P " << pixels);
            lod.pixels = pixels;
            place(c);
            lod.draw(application.texturing);
            seams += levelsDrawn(lod) >= 2 ? 1 : 0;
            double modelView[16];
            double projection[16];
            GLint viewport[4];
            glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
            glGetDoublev(GL_PROJECTION_MATRIX, projection);
            glGetIntegerv(GL_VIEWPORT, viewport);
            double most = 0.0;
            for (int64_t n = 0; n < lod.counts.chunks; ++n) {
                const ChunkRef& ref = lod.selection[static_cast<size_t>(n)];
                if (ref.level == 0) continue;
                int64_t r[4];
                chunkcheck::regionOf(lod.tree, ref, r);
                for (int64_t z = r[1]; z <= r[3]; ++z) {
                    for (int64_t x = r[0]; x <= r[2]; ++x) {
                        const double truth = chunkcheck::heightAt(corner, x, z);
                        if (!frustum.containsPoint(static_cast<float>(x),
                                                   static_cast<float>(truth),
                                                   static_cast<float>(z))) {
                            continue;
                        }
                        const double drawn = chunkcheck::surfaceAt(corner, lod.tree, ref, x, z);
                        double a[3];
                        double b[3];
                        gluProject(double(x), truth, double(z), modelView, projection, viewport,
                                   &a[0], &a[1], &a[2]);
                        gluProject(double(x), drawn, double(z), modelView, projection, viewport,
                                   &b[0], &b[1], &b[2]);
                        most = std::max(most, std::hypot(a[0] - b[0], a[1] - b[1]));
                        ++checked;
                    }
                }
            }
            EXPECT_LE(most, pixels * 1.0001);
        }
    }
    EXPECT_GT(checked, 100000);
    EXPECT_GE(seams, 10) << "too few views draw more than one level";
}

TEST_F(LodAgainstPatchesTest, PictureAndSilhouetteDifferOnlyWithinPPixels) {
    int seams = 0;
    for (const Camera& c : views) {
        const Picture full = picture(c, [&] { patches.draw(application.texturing); });
        for (const float pixels : {1.0f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << "," << c.eye[1] << ","
                                            << c.eye[2] << " P " << pixels);
            lod.pixels = pixels;
            const Picture lodPicture = picture(c, [&] { lod.draw(application.texturing); });
            seams += levelsDrawn(lod) >= 2 ? 1 : 0;
            // A pixel is covered where its centre falls inside a triangle: an edge within P
            // pixels of the other's may take one pixel more on either side. Where the map's
            // border is the outline, an interior skirt's end shows below it, one pixel wide
            // and up to 2 P + 1 tall: a few pixels of a picture, bounded here at 0.1 %.
            const int reach = static_cast<int>(std::ceil(pixels)) + 1;
            EXPECT_LE(unmatched(full, lodPicture, reach, false, 0), width * height / 1000);
            EXPECT_LE(unmatched(lodPicture, full, reach, false, 0), width * height / 1000);
            // The texture's ramps change by at most 3 a texel, so a pixel shifted within reach
            // keeps within 12 of one nearby; what does not is where a ridge within P pixels
            // of its full-resolution place hides other ground, bounded at 0.5 %.
            EXPECT_LE(unmatched(full, lodPicture, reach, true, 12), width * height / 200);
            EXPECT_LE(unmatched(lodPicture, full, reach, true, 12), width * height / 200);
        }
    }
    EXPECT_GE(seams, 6) << "too few views draw more than one level";
}

}  // namespace
