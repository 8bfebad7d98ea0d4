// lod_terrain_test.cpp - the level-of-detail terrain as the viewer uses it: the map read from
// its file at 8 and 16 bits (short files, refusals and their lines) while the chunk errors are
// built, each tile once its rows are in; every chunk vertex, skirt and texture coordinate
// against a plain reading of the file; the GL state around its draw against the patch
// terrain's, and the skirts it hangs; and the start-up that loads it for a scene with lod=.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/start_up.h"
#include "base/parallel_work.h"
#include "chunk_quadtree_check.h"
#include "height_grids.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "texture/texture.h"
#include "tga_fixtures.h"
#include "visibility/frustum.h"

namespace {

class LodTerrainTest : public StartUpTest {};

// Sample (x, z) of a width-wide map read from the whole file, bytes past its end as 0.
uint32_t plainSample(const std::string& bytes, int32_t width, int32_t bits, int32_t x,
                     int32_t z) {
    const size_t size = bits == 16 ? 2 : 1;
    const size_t at = (static_cast<size_t>(z) * width + x) * size;
    const auto byte = [&](size_t i) -> uint32_t {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    return size == 2 ? byte(at) | byte(at + 1) << 8 : byte(at);
}

TEST_F(LodTerrainTest, EveryChunkVertexStandsOnItsSampleWithItsSkirtAndTextureCoordinate) {
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    ASSERT_TRUE(testplatform::makeOffscreenContext(64, 64));
    struct Case {
        const char* name;
        int32_t width, depth;
        HeightFormat format;
        int64_t fileBytes;  // -1: the whole map
    };
    const Case cases[] = {
        {"bytes, half a unit a step", 45, 70, {8, 0.5f}, -1},
        {"16 bits, three units a step", 70, 45, {16, 3.0f}, -1},
        {"16 bits, the file ends mid-sample", 97, 40, {16, 1.0f}, 2 * 97 * 23 + 5},
        {"bytes, empty file", 33, 33, {8, 1.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t whole = int64_t{c.width} * c.depth * (c.format.bits / 8);
        std::string bytes(static_cast<size_t>(c.fileBytes < 0 ? whole : c.fileBytes), '\0');
        uint32_t state = 99;
        for (char& b : bytes) {
            state = state * 1103515245u + 12345u;
            b = static_cast<char>(state >> 23);
        }
        writeFile("map.raw", bytes);
        LodTerrain t;
        ASSERT_TRUE(t.load("map.raw", c.width, c.depth, c.format, 1.0f, 3));
        ASSERT_TRUE(t.setUpTexture("quad.tga"));
        const auto height = [&](int32_t x, int32_t z) {
            return static_cast<float>(plainSample(bytes, c.width, c.format.bits, x, z)) *
                   c.format.vertical;
        };
        for (int32_t x = 0; x < c.width; ++x) {
            for (int32_t z = 0; z < c.depth; ++z) {
                ASSERT_EQ(t.grid.at(x, z), plainSample(bytes, c.width, c.format.bits, x, z));
            }
        }
        // Depth grows along x from 10.
        LodView view;
        view.depthRow[0] = 0.5f;
        view.depthRow[3] = 10.0f;
        view.pixelsPerUnit = 400.0f;
        for (int32_t level = 0; level < t.tree.levelCount(); ++level) {
            const ChunkLevel& l = t.tree.levels[static_cast<size_t>(level)];
            for (int32_t cz = 0; cz < l.countZ; ++cz) {
                for (int32_t cx = 0; cx < l.countX; ++cx) {
                    const ChunkRef ref{level, cx, cz};
                    t.fillChunk(ref, view);
                    const Chunk& k = t.tree.chunk(ref);
                    for (int32_t j = 0; j < chunkSide; ++j) {
                        for (int32_t i = 0; i < chunkSide; ++i) {
                            const int32_t x = std::min(cx * l.span + i * l.step,
                                                       int64_t{c.width} - 1);
                            const int32_t z = std::min(cz * l.span + j * l.step,
                                                       int64_t{c.depth} - 1);
                            const size_t v = static_cast<size_t>(j * chunkSide + i);
                            const float* p = &t.positions[3 * v];
                            const float* st = &t.texCoords[2 * v];
                            ASSERT_EQ(p[0], static_cast<float>(x));
                            ASSERT_EQ(p[1], height(x, z));
                            ASSERT_EQ(p[2], static_cast<float>(z));
                            ASSERT_EQ(st[0], static_cast<float>(double(x) / (c.width - 1)));
                            ASSERT_EQ(st[1], static_cast<float>(1.0 - double(z) / (c.depth - 1)));
                        }
                    }
                    for (int32_t e = 0; e < chunkEdges; ++e) {
                        for (int32_t m = 0; m < chunkSide; ++m) {
                            const int32_t i = e == edgeX0 ? 0 : e == edgeX1 ? chunkQuads : m;
                            const int32_t j = e == edgeZ0 ? 0 : e == edgeZ1 ? chunkQuads : m;
                            const size_t top = static_cast<size_t>(j * chunkSide + i);
                            const size_t under =
                                static_cast<size_t>(chunkSkirtFirst + e * chunkSide + m);
                            ASSERT_EQ(t.positions[3 * under], t.positions[3 * top]);
                            ASSERT_EQ(t.positions[3 * under + 2], t.positions[3 * top + 2]);
                            // With no chunk drawn beside it, a wall hangs the chunk's own error
                            // and a pixel at its vertex's depth: within two roundings of its y.
                            const float drop =
                                t.positions[3 * top + 1] - t.positions[3 * under + 1];
                            const float depth = view.depthRow[0] * t.positions[3 * top] +
                                                view.depthRow[3];
                            const float expected = k.error * c.format.vertical +
                                                   depth / view.pixelsPerUnit;
                            ASSERT_NEAR(drop, expected,
                                        4e-7f * std::fabs(t.positions[3 * top + 1]) + 1e-6f);
                            ASSERT_EQ(t.texCoords[2 * under], t.texCoords[2 * top]);
                            ASSERT_EQ(t.texCoords[2 * under + 1], t.texCoords[2 * top + 1]);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(chunkcheck::brokenRule(t.tree, t.grid), "");
    }
}

// Hashed heights of every size: no two neighbouring rows alike.
HeightGrid hashedGrid(int32_t width, int32_t depth, int32_t bits) {
    return heightgrids::makeGrid(width, depth, bits, [bits](int32_t x, int32_t z) {
        return (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u) &
               (bits == 16 ? 0xFFFFu : 0xFFu);
    });
}

void expectSameChunks(const ChunkQuadtree& a, const ChunkQuadtree& b) {
    ASSERT_EQ(a.chunks.size(), b.chunks.size());
    for (size_t i = 0; i < a.chunks.size(); ++i) {
        const Chunk& p = a.chunks[i];
        const Chunk& q = b.chunks[i];
        ASSERT_TRUE(p.error == q.error && p.low == q.low && p.high == q.high) << "chunk " << i;
    }
}

TEST_F(LodTerrainTest, QuadtreeBuiltWhileTheMapIsReadIsTheOneBuiltAfter) {
    // Read in pieces of 8 MiB while the tiles wait for their rows: 17 MB of 16-bit samples,
    // the same map cut short in the middle of a row, and two maps whose first piece ends on
    // row 1023, one short of the last row of the second row of tiles (512 samples a side).
    struct Case {
        int32_t width, depth, bits;
        bool whole;  // else cut a third of the way in
    };
    const Case cases[] = {
        {2900, 2900, 16, true},
        {2900, 2900, 16, false},
        {8192, 1100, 8, true},
        {4096, 1100, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.depth << " x " << c.bits
                                        << (c.whole ? "" : ", cut short"));
        const HeightGrid grid = hashedGrid(c.width, c.depth, c.bits);
        const std::string bytes = heightgrids::fileBytes(grid);
        const size_t length = c.whole ? bytes.size() : bytes.size() / 3 + 1;
        writeFile("big.raw", bytes.substr(0, length));
        LodTerrain t;
        ASSERT_TRUE(t.load("big.raw", c.width, c.depth, HeightFormat{c.bits, 1.0f}, 1.0f, 4));
        ChunkQuadtree after;
        after.build(t.grid, 3);
        expectSameChunks(after, t.tree);
        EXPECT_EQ(t.grid.at(c.width - 1, c.depth - 1),
                  c.whole ? grid.at(c.width - 1, c.depth - 1) : 0u);
    }
}

TEST_F(LodTerrainTest, ATileWaitsForItsLastRow) {
    // One row of tiles, rows 0 to 512: the count raised by hand to 512 rows holds back the
    // last, which meanwhile holds heights it never has. No tile may be measured, nor the
    // build end, before it comes in.
    const HeightGrid truth = hashedGrid(600, 513, 16);
    HeightGrid grid = hashedGrid(600, 513, 16);
    uint16_t* lastRow = reinterpret_cast<uint16_t*>(grid.storage.get()) + 512 * 600;
    std::fill(lastRow, lastRow + 600, uint16_t{65535});
    RaisedCount rowsIn;
    ChunkQuadtree t;
    std::atomic<bool> built(false);
    std::thread builder([&] {
        t.build(grid, 2, &rowsIn);
        built = true;
    });
    rowsIn.raise(512);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(built) << "built before its last row came in";
    std::copy(truth.words() + 512 * 600, truth.words() + 513 * 600, lastRow);
    rowsIn.raise(513);
    builder.join();
    ChunkQuadtree after;
    after.build(truth, 1);
    expectSameChunks(after, t);
}

TEST_F(LodTerrainTest, UnusableMapsAreRefusedWithOneLineAndLeaveNoTerrain) {
    writeFile("good.raw", std::string(40 * 40, '\x20'));
    struct Case {
        const char* name;
        const char* contents;  // the file, or one of makeInput's marks; null: no path at all
        int32_t width, depth, bits;
        const char* says;
    };
    const Case cases[] = {
        {"no path", nullptr, 40, 40, 8, "no heightmap path"},
        {"one column", "", 1, 40, 8, "not a usable size"},
        {"no rows", "", 40, 0, 8, "not a usable size"},
        {"negative", "", -40, 40, 8, "not a usable size"},
        {"12 bits", "", 40, 40, 12, "is not 8 or 16"},
        {"more samples than taken", "", 70000, 70000, 8, "more than the"},
        {"missing", "<missing>", 40, 40, 8, "cannot be opened"},
        {"a directory", directoryInput, 40, 40, 8, "cannot be opened"},
        {"a FIFO", fifoInput, 40, 40, 16, "cannot be opened"},
        {"a device", deviceInput, 40, 40, 8, "cannot be opened"},
        {"a read error", readErrorInput, 40, 40, 8, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("map.raw");
        if (c.contents != nullptr && std::string(c.contents) != "<missing>") {
            makeInput("map.raw", c.contents);
        }
        LodTerrain t;
        ASSERT_TRUE(t.load("good.raw", 40, 40, HeightFormat{8, 1.0f}, 1.0f));
        testing::internal::CaptureStderr();
        const bool loaded = withinTenSeconds([&] {
            return t.load(c.contents == nullptr ? nullptr : "map.raw", c.width, c.depth,
                          HeightFormat{c.bits, 1.0f}, 1.0f);
        });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(t.loaded());
        EXPECT_TRUE(t.tree.chunks.empty());
        EXPECT_EQ(said.find("Tarvok: "), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("no terrain\n"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

// What the frame's next draw finds of the state a terrain's draw leaves.
struct DrawState {
    bool texture2d;
    GLint binding;
    float colour[4];
    bool vertexArray;
    bool texCoordArray;
    GLint matrixMode;
    GLint attribDepth;
    GLint clientAttribDepth;
    bool lighting;
};

void expectSameState(const DrawState& a, const DrawState& b) {
    EXPECT_EQ(a.texture2d, b.texture2d);
    EXPECT_EQ(a.binding != 0, b.binding != 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.colour[k], b.colour[k]) << k;
    EXPECT_EQ(a.vertexArray, b.vertexArray);
    EXPECT_EQ(a.texCoordArray, b.texCoordArray);
    EXPECT_EQ(a.matrixMode, b.matrixMode);
    EXPECT_EQ(a.attribDepth, b.attribDepth);
    EXPECT_EQ(a.clientAttribDepth, b.clientAttribDepth);
    EXPECT_EQ(a.lighting, b.lighting);
}

// The edges of chosen chunk a that the last draw's choice puts a chunk of another level
// beside, found from the chunks' sample regions alone: those hang a skirt, and no other.
uint32_t edgesBesideOtherLevels(const LodTerrain& t, const ChunkRef& a) {
    int64_t ra[4];
    chunkcheck::regionOf(t.tree, a, ra);
    uint32_t edges = 0;
    for (int64_t n = 0; n < t.counts.chunks; ++n) {
        const ChunkRef& b = t.selection[static_cast<size_t>(n)];
        if (b.level == a.level) continue;
        int64_t rb[4];
        chunkcheck::regionOf(t.tree, b, rb);
        const bool sharesRows = std::max(ra[1], rb[1]) < std::min(ra[3], rb[3]);
        const bool sharesColumns = std::max(ra[0], rb[0]) < std::min(ra[2], rb[2]);
        if (sharesRows && rb[2] == ra[0]) edges |= 1u << edgeX0;
        if (sharesRows && rb[0] == ra[2]) edges |= 1u << edgeX1;
        if (sharesColumns && rb[3] == ra[1]) edges |= 1u << edgeZ0;
        if (sharesColumns && rb[1] == ra[3]) edges |= 1u << edgeZ1;
    }
    return edges;
}

DrawState drawState() {
    DrawState s{};
    s.texture2d = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    s.binding = integer(GL_TEXTURE_BINDING_2D);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY) == GL_TRUE;
    s.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE;
    s.matrixMode = integer(GL_MATRIX_MODE);
    s.attribDepth = integer(GL_ATTRIB_STACK_DEPTH);
    s.clientAttribDepth = integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
    s.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    return s;
}

TEST_F(LodTerrainTest, DrawLeavesTheStateThePatchTerrainLeavesAndSendsEveryChosenChunk) {
    ASSERT_TRUE(testplatform::makeOffscreenContext(64, 64));
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    // Four levels, the near ground finer than the far: chunks of other levels side by side.
    const HeightGrid grid = heightgrids::fractalGrid(257, 257, 8, 2, 100);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    struct Case {
        bool textured;
        bool texturing;
        bool textureEnabledBefore;
        bool lighting;
    };
    const Case cases[] = {{true, true, true, false},   {true, false, true, true},
                          {false, true, true, false},  {false, false, false, true},
                          {true, true, false, false}};
    int64_t skirtsHung = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textured << c.texturing << c.textureEnabledBefore);
        Terrain patches;
        ASSERT_TRUE(patches.loadHeightmap("map.raw", 257, 257, 2));
        LodTerrain lod;
        ASSERT_TRUE(lod.load("map.raw", 257, 257, HeightFormat{8, 1.0f}, 1.0f));
        if (c.textured) {
            ASSERT_TRUE(patches.setUpTexture("quad.tga", patches.patchesX, patches.patchesZ, 2,
                                             true));
            ASSERT_TRUE(lod.setUpTexture("quad.tga"));
        }
        application.texturing = c.texturing;
        DrawState after[2];
        for (int k = 0; k < 2; ++k) {
            glColor3f(0.25f, 0.5f, 0.75f);
            c.textureEnabledBefore ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
            c.lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
            glBindTexture(GL_TEXTURE_2D, 0);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluPerspective(45.0, 1.0, 1.0, 2000.0);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            gluLookAt(128, 150, 700, 128, 0, 128, 0, 1, 0);
            frustum.extract();
            if (k == 0) {
                patches.draw(application.texturing);
            } else {
                const std::vector<float> feedback =
                    feedbackOf(GL_3D_COLOR, [&] { lod.draw(application.texturing); }, 1 << 23);
                ASSERT_GT(lod.counts.chunks, 0);
                int64_t triangles = 0;
                for (int64_t n = 0; n < lod.counts.chunks; ++n) {
                    const uint32_t skirts =
                        edgesBesideOtherLevels(lod, lod.selection[static_cast<size_t>(n)]);
                    triangles += chunkGridTriangles;
                    for (int32_t e = 0; e < chunkEdges; ++e) {
                        triangles += (skirts >> e & 1) != 0 ? 2 * chunkQuads : 0;
                        skirtsHung += skirts >> e & 1;
                    }
                }
                EXPECT_EQ(lod.counts.triangles, triangles);
                // The whole map is in view: every triangle of every chosen chunk and of the
                // skirts it hangs, those of no area included, as plain green where the terrain
                // is untextured.
                ASSERT_EQ(feedback.size(),
                          static_cast<size_t>(lod.counts.triangles) * (2 + 3 * 7));
                if (!c.textured && !c.lighting) {
                    EXPECT_EQ(feedback[2 + 3 + 1], 1.0f);
                }
            }
            after[k] = drawState();
        }
        expectSameState(after[0], after[1]);
        EXPECT_FALSE(after[1].vertexArray || after[1].texCoordArray);
        EXPECT_EQ(after[1].binding,
                  c.textured ? static_cast<GLint>(lod.texture->textureId) : 0);
    }
    EXPECT_GT(skirtsHung, 0) << "no chunks of two levels side by side";
    application.texturing = true;
    glDisable(GL_LIGHTING);
}

TEST_F(LodTerrainTest, ATriangleBudgetRaisesTheFramesErrorJustEnoughAndNoneLeavesItAsIs) {
    ASSERT_TRUE(testplatform::makeOffscreenContext(320, 240));
    // Rough ground seen whole and from low over it, at one pixel: thousands of chunks.
    const HeightGrid grid = heightgrids::fractalGrid(1025, 1025, 16, 3, 65535, 0.6);
    writeFile("rough.raw", heightgrids::fileBytes(grid));
    LodTerrain t;
    ASSERT_TRUE(t.load("rough.raw", 1025, 1025, HeightFormat{16, 0.01f}, 1.0f));
    const double views[][6] = {{512, 900, 1700, 512, 0, 512}, {100, 200, 100, 600, 100, 600}};
    for (const auto& v : views) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 320.0 / 240.0, 1.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], 0, 1, 0);
        frustum.extract();
        const LodView view = currentLodView();
        const auto chunksAt = [&](float pixels) {
            return t.tree.select(frustum, view, t.format.vertical, pixels, t.selection.data(),
                                 static_cast<int64_t>(t.selection.size()));
        };
        const int64_t atP = chunksAt(1.0f);
        ASSERT_GT(atP, 100);
        const int64_t triangles = atP * chunkGridTriangles;
        // None, one the choice fits already, a third of the choice's, and less than a chunk.
        const int64_t budgets[] = {0, triangles, triangles / 3, 1000};
        for (const int64_t budget : budgets) {
            SCOPED_TRACE(testing::Message() << "eye " << v[0] << "," << v[1] << "," << v[2]
                                            << " budget " << budget);
            t.triangleBudget = budget;
            t.draw(true);
            if (budget == 0 || budget >= triangles) {
                EXPECT_EQ(t.counts.pixels, 1.0f);
                EXPECT_EQ(t.counts.chunks, atP);
                continue;
            }
            ASSERT_TRUE(std::isfinite(t.counts.pixels));
            EXPECT_GT(t.counts.pixels, 1.0f);
            EXPECT_EQ(t.counts.chunks, chunksAt(t.counts.pixels));
            if (budget >= chunkGridTriangles) {
                EXPECT_LE(t.counts.chunks * chunkGridTriangles, budget);
                // Just enough: an error 2 % smaller would not fit.
                EXPECT_GT(chunksAt(t.counts.pixels * 0.98f) * chunkGridTriangles, budget);
            } else {
                // No choice fits: the coarsest the view allows, the top chunk.
                EXPECT_EQ(t.counts.chunks, 1);
            }
        }
    }
}

TEST_F(LodTerrainTest, SceneWithLodLoadsTheWholeMapAndTheFrameDrawsIt) {
    writeFile("options.txt", "640 480 500 24 0");
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    const HeightGrid grid = heightgrids::fractalGrid(81, 57, 16, 6, 40000);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    // The patch size is not used: 1 would refuse the patch terrain.
    writeFile("scene.txt", "map.raw 81 57 1 quad.tga heights=16 vertical=0.002 lod=2 "
                           "start=40,150,140,40,0,28");
    int64_t chunksDrawn = 0;
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 1) return;
        chunksDrawn = lodTerrain.counts.chunks;
        testplatform::queueClose();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(lodTerrain.loaded());
    EXPECT_EQ(lodTerrain.grid.width, 81);
    EXPECT_EQ(lodTerrain.grid.depth, 57);
    EXPECT_EQ(lodTerrain.grid.at(80, 56), grid.at(80, 56));
    EXPECT_EQ(lodTerrain.format.vertical, 0.002f);
    EXPECT_EQ(lodTerrain.pixels, 2.0f);
    EXPECT_TRUE(lodTerrain.textured);
    EXPECT_GT(chunksDrawn, 0);
    EXPECT_TRUE(testplatform::messageBoxes().empty());

    // A map that cannot be had: its line, and the frames draw the grid alone.
    writeFile("scene.txt", "missing.raw 81 57 2 quad.tga lod=1");
    testplatform::reset();
    testplatform::queueClose();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("heightmap missing.raw cannot be opened"), std::string::npos) << said;
    EXPECT_FALSE(lodTerrain.loaded());
    lodTerrain.clear();
}

}  // namespace
