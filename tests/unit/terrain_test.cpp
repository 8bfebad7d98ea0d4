// terrain_test.cpp - heightmap loading, patch numbering, texture coordinates and the draw state.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "octree_check.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "texture/texture.h"
#include "tga_fixtures.h"
#include "visibility/frustum.h"

namespace {

using testplatform::messageBoxes;

// Distinct along x and z, so that a swapped axis or a wrong row length shows.
unsigned char heightAt(int x, int z) {
    return static_cast<unsigned char>((5 * x + 11 * z) % 256);
}

std::string heightmap(int width, int depth, int rows = -1) {
    std::string bytes;
    for (int z = 0; z < (rows < 0 ? depth : rows); ++z) {
        for (int x = 0; x < width; ++x) bytes.push_back(static_cast<char>(heightAt(x, z)));
    }
    return bytes;
}

struct Position {
    float x, y, z;
};

Position vertexOf(const Terrain& t, int i) {
    const float* v = &t.vertices[3 * static_cast<size_t>(i)];
    return {v[0], v[1], v[2]};
}

void expectVertex(const Terrain& t, int i, int x, int z, int y) {
    SCOPED_TRACE(testing::Message() << "vertex " << i);
    const Position p = vertexOf(t, i);
    EXPECT_EQ(p.x, static_cast<float>(x));
    EXPECT_EQ(p.y, static_cast<float>(y));
    EXPECT_EQ(p.z, static_cast<float>(z));
}

// The one line each refused heightmap writes to standard error.
std::string sizeLine(const char* path, int width, int depth, int s, const char* why) {
    return "Tarvok: heightmap " + std::string(path) + ": " + std::to_string(width) + " x " +
           std::to_string(depth) + " samples with patch size " + std::to_string(s) + " " + why +
           "; no terrain\n";
}

std::string openLine(const char* path) {
    return "Tarvok: heightmap " + std::string(path) +
           " cannot be opened (missing, or not a regular file); no terrain\n";
}

class TerrainTest : public ScratchDirTest {};

TEST_F(TerrainTest, GridOf256SamplesCutIntoPatchesOf8) {
    writeFile("map.raw", heightmap(256, 256));
    Terrain t;
    ASSERT_TRUE(t.loadHeightmap("map.raw", 256, 256, 8));
    EXPECT_EQ(t.patchesX, 15);
    EXPECT_EQ(t.patchesZ, 15);
    ASSERT_EQ(t.vertexCount, 9 * 225);
    ASSERT_EQ(t.vertices.size(), 3u * 9 * 225);
    ASSERT_NE(t.root, nullptr);
    EXPECT_FALSE(t.textured);

    expectVertex(t, 0, 0, 0, heightAt(0, 0));
    expectVertex(t, 4, 4, 4, heightAt(4, 4));
    expectVertex(t, 8, 8, 8, heightAt(8, 8));
    expectVertex(t, 9, 8, 0, heightAt(8, 0));  // patch 1, vertex 0
    expectVertex(t, 9 * 15, 0, 8, heightAt(0, 8));  // patch 15 = (px 0, pz 1)
    expectVertex(t, 9 * 225 - 1, 120, 120, heightAt(120, 120));

    // Every vertex follows p = pz * 15 + px, k = 3 * row + col, with h = 4.
    for (int i = 0; i < t.vertexCount; ++i) {
        const int p = i / 9, k = i % 9;
        const int x = (p % 15) * 8 + (k % 3) * 4;
        const int z = (p / 15) * 8 + (k / 3) * 4;
        const Position v = vertexOf(t, i);
        ASSERT_EQ(v.x, static_cast<float>(x)) << i;
        ASSERT_EQ(v.z, static_cast<float>(z)) << i;
        ASSERT_EQ(v.y, static_cast<float>(heightAt(x, z))) << i;
    }
}

TEST_F(TerrainTest, OddPatchSizeLeavesAStripWithoutTriangles) {
    // 64 / 5 = 12 vertices, (12 - 1) / 2 = 5 patches; h = 5 / 2 = 2.
    writeFile("map.raw", heightmap(64, 64));
    Terrain t;
    ASSERT_TRUE(t.loadHeightmap("map.raw", 64, 64, 5));
    ASSERT_EQ(t.patchesX, 5);
    ASSERT_EQ(t.vertexCount, 9 * 25);
    const int columns[6] = {0, 2, 4, 5, 7, 9};
    for (int c = 0; c < 6; ++c) {
        const int i = (c / 3) * 9 + c % 3;  // patches 0 and 1, row 0
        EXPECT_EQ(vertexOf(t, i).x, static_cast<float>(columns[c])) << c;
    }
    // The rows of the second row of patches start at 5 too.
    expectVertex(t, 9 * 5 + 8, 4, 9, heightAt(4, 9));
}

TEST_F(TerrainTest, ShortFileLeavesTheMissingHeightsAtZero) {
    writeFile("map.raw", heightmap(256, 256, 10));  // rows 0 to 9 only
    Terrain t;
    ASSERT_TRUE(t.loadHeightmap("map.raw", 256, 256, 8));
    ASSERT_EQ(t.vertexCount, 9 * 225);
    expectVertex(t, 4, 4, 4, heightAt(4, 4));
    expectVertex(t, 9 * 15 + 4, 4, 12, 0);
    expectVertex(t, 9 * 225 - 1, 120, 120, 0);

    Terrain empty;
    writeFile("empty.raw", "");
    ASSERT_TRUE(empty.loadHeightmap("empty.raw", 256, 256, 8));
    for (int i = 0; i < empty.vertexCount; ++i) ASSERT_EQ(vertexOf(empty, i).y, 0.0f);
}

// The load reads only the rows and columns the vertices stand on. Each case is checked vertex
// by vertex against the plain reading of the whole file: every byte from where it lies, 0
// past the end. The bytes are non-zero wherever the file holds them, so that a height read
// from an unused row or column, or a zero where the file has a byte, shows.
TEST_F(TerrainTest, VerticesTakeTheirHeightsFromTheWholeFileAsItIs) {
    struct Case {
        const char* name;
        int width, depth, s;
        size_t length;  // bytes in the file; width x depth and more when it holds them all
    };
    const Case cases[] = {
        {"ends mid-row among the used rows", 64, 64, 8, 20 * 64 + 37},
        {"ends inside the first row", 64, 64, 8, 10},
        {"ends mid-row, odd s", 61, 53, 5, 17 * 61 + 3},
        {"odd s, whole file", 61, 53, 5, 61 * 53},
        {"s of 3", 40, 31, 3, 40 * 31},
        {"width not a multiple of s", 70, 45, 6, 70 * 45},
        {"bytes past the map", 64, 40, 8, 64 * 40 + 500},
        {"rows longer than a stream buffer", 5000, 24, 8, 5000 * 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes(c.length, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(1 + (7 * i + i / 13) % 255);
        }
        writeFile("map.raw", bytes);
        Terrain t;
        ASSERT_TRUE(t.loadHeightmap("map.raw", c.width, c.depth, c.s));
        const int nx = (c.width / c.s - 1) / 2;
        const int nz = (c.depth / c.s - 1) / 2;
        ASSERT_EQ(t.patchesX, nx);
        ASSERT_EQ(t.patchesZ, nz);
        ASSERT_EQ(t.vertexCount, 9 * nx * nz);
        ASSERT_EQ(t.vertices.size(), 27u * nx * nz);
        const int h = c.s / 2;
        for (int i = 0; i < t.vertexCount; ++i) {
            const int p = i / 9, k = i % 9;
            const int x = (p % nx) * c.s + (k % 3) * h;
            const int z = (p / nx) * c.s + (k / 3) * h;
            const size_t offset = static_cast<size_t>(z) * c.width + x;
            const int y = offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0;
            const Position v = vertexOf(t, i);
            ASSERT_EQ(v.x, static_cast<float>(x)) << i;
            ASSERT_EQ(v.z, static_cast<float>(z)) << i;
            ASSERT_EQ(v.y, static_cast<float>(y)) << i << " at " << x << ", " << z;
        }
    }
}

TEST_F(TerrainTest, GridOfNoPatchLoadsWithoutAnOctree) {
    const int widths[] = {16, 8, 23};  // width / s of 2, 1 and 2
    for (const int width : widths) {
        SCOPED_TRACE(width);
        writeFile("map.raw", heightmap(width, 64));
        Terrain t;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(t.loadHeightmap("map.raw", width, 64, 8));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  sizeLine("map.raw", width, 64, 8, "gives no patch"));
        EXPECT_EQ(t.patchesX, 0);
        EXPECT_EQ(t.patchesZ, 3);
        EXPECT_EQ(t.vertexCount, 0);
        EXPECT_TRUE(t.vertices.empty());
        EXPECT_EQ(t.root, nullptr);
    }
}

// Runs `body` in a child process and returns its exit code; what the child does to the
// process (dropped privileges, a blocked call) stays there.
template <typename Body>
int exitCodeOf(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const int loadBlocked = 128 + SIGALRM;

// Loads in a child under an alarm, so that a load that blocks (opening a FIFO that no one
// writes to waits for a writer) ends the child instead of the test run. The exit code: 0 when
// the load gave `loaded` and wrote exactly `line` to standard error, 1 for the other result,
// 2 for another line, loadBlocked when it blocked.
int loadInChild(Terrain& t, const char* path, int32_t width, int32_t depth, int32_t s,
                bool loaded, const std::string& line) {
    return exitCodeOf([&] {
        alarm(5);
        testing::internal::CaptureStderr();
        const bool result = t.loadHeightmap(path, width, depth, s);
        const std::string written = testing::internal::GetCapturedStderr();
        if (result != loaded) return 1;
        return written == line ? 0 : 2;
    });
}

TEST_F(TerrainTest, RefusedSizesChangeNothingAndOpenNoFile) {
    writeFile("good.raw", heightmap(256, 256));
    Terrain t;
    ASSERT_TRUE(t.loadHeightmap("good.raw", 256, 256, 8));
    const FloatList before = t.vertices;
    const OctreeNode* rootBefore = t.root.get();

    // The path names a FIFO: a refusal that went on to open it would say so on standard
    // error (or, opened as a file, block until the alarm).
    ASSERT_EQ(mkfifo("fifo.raw", 0600), 0);
    const char* const unusable = "is not a usable size";
    const char* const tooLarge = "is too large for 32-bit counts";
    struct Case {
        const char* name;
        int32_t width, depth, s;
        const char* why;
    };
    const Case cases[] = {
        {"zero width", 0, 256, 8, unusable},
        {"negative depth", 256, -1, 8, unusable},
        {"zero s", 256, 256, 0, unusable},
        {"negative s", 256, 256, -8, unusable},
        // h = s / 2 = 0 would put all nine vertices of a patch on one point.
        {"s of 1", 64, 64, 1, unusable},
        {"s beyond width", 7, 256, 8, unusable},
        {"s beyond depth", 256, 7, 8, unusable},
        {"width x depth past 32 bits", 65536, 32768, 8, tooLarge},
        {"vertex bytes past 32 bits", 46340, 46340, 2, tooLarge},
        // 4460 x 4460 patches: 2148292800 bytes of vertices.
        {"vertex bytes just past 32 bits", 17842, 17842, 2, tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadInChild(t, "fifo.raw", c.width, c.depth, c.s, false,
                              sizeLine("fifo.raw", c.width, c.depth, c.s, c.why)),
                  0)
            << "1: loaded, 2: another line, " << loadBlocked << ": blocked opening the file";
        EXPECT_FALSE(t.loadHeightmap("missing.raw", c.width, c.depth, c.s));
        EXPECT_EQ(t.patchesX, 15);
        EXPECT_EQ(t.patchesZ, 15);
        EXPECT_EQ(t.vertices, before);
        EXPECT_EQ(t.root.get(), rootBefore);
    }
    EXPECT_EQ(loadInChild(t, nullptr, 256, 256, 8, false, "Tarvok: no heightmap path; no terrain\n"),
              0);
    EXPECT_FALSE(t.loadHeightmap(nullptr, 256, 256, 8));
    // 4459 x 4459 patches, 2147329548 bytes, is the largest grid that fits: its load goes on
    // to open the file, and refuses it there.
    EXPECT_EQ(loadInChild(t, "fifo.raw", 17841, 17841, 2, false, openLine("fifo.raw")), 0);
}

// What is not a plain file on disk is a file that cannot be opened, on every system alike;
// and a file that fails part-way is not a short one. Each says why on standard error, and the
// terrain keeps what it had.
TEST_F(TerrainTest, PathsThatAreNotRegularFilesOrCannotBeReadLoadNothing) {
    writeFile("good.raw", heightmap(64, 64));
    Terrain t;
    ASSERT_TRUE(t.loadHeightmap("good.raw", 64, 64, 8));
    const FloatList before = t.vertices;

    ASSERT_EQ(mkfifo("fifo.raw", 0600), 0);
    ASSERT_EQ(mkdir("dir.raw", 0755), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "socket.raw");
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* path;
        std::string line;
    };
    const Case cases[] = {
        {"missing.raw", openLine("missing.raw")},
        {"fifo.raw", openLine("fifo.raw")},
        {"dir.raw", openLine("dir.raw")},
        {"/dev/null", openLine("/dev/null")},
        {"socket.raw", openLine("socket.raw")},
        // A regular file whose first byte the kernel refuses to read (EIO at address 0).
        {"/proc/self/mem", "Tarvok: heightmap /proc/self/mem cannot be read; no terrain\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(loadInChild(t, c.path, 64, 64, 8, false, c.line), 0)
            << "1: loaded, 2: another line, " << loadBlocked << ": blocked";
    }
    close(listener);
    // A good load says nothing; each refusal above left the terrain as it was.
    EXPECT_EQ(loadInChild(t, "good.raw", 64, 64, 8, true, ""), 0);
    EXPECT_EQ(t.vertices, before);
}

TEST_F(TerrainTest, ReadOnlyHeightmapLoads) {
    writeFile("map.raw", heightmap(64, 64));
    ASSERT_EQ(chmod("map.raw", 0444), 0);
    // Root may write anything; as nobody the file is truly read-only.
    ASSERT_EQ(chmod(".", 0755), 0);
    const int code = exitCodeOf([] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        if (std::FILE* writable = std::fopen("map.raw", "rb+")) {
            std::fclose(writable);
            return 2;
        }
        Terrain t;
        return t.loadHeightmap("map.raw", 64, 64, 8) && t.vertexCount == 9 * 9 ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "1: not loaded, 2: the file was writable, 3: no privilege drop";
}

TEST_F(TerrainTest, MissingFileAndUnusualVertexListsAreRefused) {
    Terrain t;
    EXPECT_FALSE(t.loadHeightmap("missing.raw", 256, 256, 8));
    EXPECT_EQ(t.patchesX, 0);

    const std::vector<float> eight(8 * 3, 1.0f);
    EXPECT_FALSE(t.setVertices(9, nullptr));
    EXPECT_FALSE(t.setVertices(0, eight.data()));
    EXPECT_FALSE(t.setVertices(-9, eight.data()));
    // Fewer vertices than one patch: there is nothing to sort, and no mean to take.
    EXPECT_FALSE(t.setVertices(8, eight.data()));
    EXPECT_EQ(t.vertexCount, 0);
    EXPECT_EQ(t.root, nullptr);

    // Vertices past the last whole patch are kept and left out of the tree.
    std::vector<float> patchAndTwo(11 * 3, 2.0f);
    for (size_t i = 9 * 3; i < patchAndTwo.size(); ++i) patchAndTwo[i] = 100.0f;
    ASSERT_TRUE(t.setVertices(11, patchAndTwo.data()));
    EXPECT_EQ(t.vertexCount, 11);
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(t.root->patchCount, 1);
    EXPECT_EQ(t.root->patchList, std::vector<int32_t>{0});
    EXPECT_EQ(t.root->center.x, 2.0f);
}

// --- texture ---------------------------------------------------------------------------

class TerrainGlTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(64, 64));
        application.texturing = true;
        writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    }

    void loadGrid(Terrain& t, int width = 256) {
        writeFile("map.raw", heightmap(width, width));
        ASSERT_TRUE(t.loadHeightmap("map.raw", width, width, 8));
    }
};

using octreecheck::forEachNode;

TEST_F(TerrainGlTest, TableStretchesTheTextureOnceOverTheGrid) {
    Terrain t;
    loadGrid(t);
    ASSERT_TRUE(t.setUpTexture("quad.tga", t.patchesX, t.patchesZ, 8, true));
    EXPECT_TRUE(t.textured);
    EXPECT_TRUE(t.texCoordsBuilt);
    ASSERT_EQ(t.texCoords.size(), 2u * t.vertexCount);
    ASSERT_NE(t.texture, nullptr);
    EXPECT_TRUE(t.texture->loaded);
    EXPECT_NE(t.texture->textureId, 0u);

    struct Case {
        int vertex;
        float s, t;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0f},
        {4, 1.0f / 30, 1.0f - 1.0f / 30},
        {8, 1.0f / 15, 1.0f - 1.0f / 15},
        {9 * 15, 0.0f, 1.0f - 1.0f / 15},
        {9 * 225 - 1, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertex);
        float out[2] = {-1.0f, -1.0f};
        t.texCoordOf(out, c.vertex);
        EXPECT_NEAR(out[0], c.s, 1e-6f);
        EXPECT_NEAR(out[1], c.t, 1e-6f);
    }

    // Computed on demand, the coordinates agree with the table up to float rounding.
    Terrain onDemand;
    loadGrid(onDemand);
    ASSERT_TRUE(onDemand.setUpTexture("quad.tga", 15, 15, 8, false));
    EXPECT_FALSE(onDemand.texCoordsBuilt);
    EXPECT_TRUE(onDemand.texCoords.empty());
    for (int i = 0; i < t.vertexCount; ++i) {
        float table[2], computed[2];
        t.texCoordOf(table, i);
        onDemand.texCoordOf(computed, i);
        ASSERT_NEAR(table[0], computed[0], 1e-6f) << i;
        ASSERT_NEAR(table[1], computed[1], 1e-6f) << i;
    }

    // Every node of the tree now draws textured.
    int nodes = 0;
    forEachNode(*t.root, [&](const OctreeNode& node) {
        ++nodes;
        EXPECT_EQ(node.drawCallback, &drawPatchesTextured);
    });
    EXPECT_GT(nodes, 1);
    EXPECT_TRUE(messageBoxes().empty());
}

TEST_F(TerrainGlTest, NonSquareGridStretchesTheTextureAlongEachAxisByItsOwnCount) {
    // 31 x 15 patches: an axis or a count taken for the other shows in every coordinate
    // past the first patch.
    writeFile("map.raw", heightmap(512, 256));
    for (const bool buildTable : {true, false}) {
        SCOPED_TRACE(buildTable ? "table" : "on demand");
        Terrain t;
        ASSERT_TRUE(t.loadHeightmap("map.raw", 512, 256, 8));
        ASSERT_EQ(t.patchesX, 31);
        ASSERT_EQ(t.patchesZ, 15);
        ASSERT_TRUE(t.setUpTexture("quad.tga", t.patchesX, t.patchesZ, 8, buildTable));
        ASSERT_EQ(t.texCoordsBuilt, buildTable);
        for (int pz = 0; pz < 15; ++pz) {
            for (int px = 0; px < 31; ++px) {
                for (int k = 0; k < 9; ++k) {
                    const int i = 9 * (pz * 31 + px) + k;
                    const double s = (px + (k % 3) / 2.0) / 31;
                    const double tc = 1 - (pz + (k / 3) / 2.0) / 15;
                    float out[2] = {-1.0f, -1.0f};
                    t.texCoordOf(out, i);
                    ASSERT_NEAR(out[0], s, 1e-5) << "vertex " << i;
                    ASSERT_NEAR(out[1], tc, 1e-5) << "vertex " << i;
                }
            }
        }
    }
}

TEST_F(TerrainGlTest, TextureThatCannotBeReadKeepsTheTerrainGreen) {
    Terrain t;
    loadGrid(t);
    EXPECT_FALSE(t.setUpTexture("missing.tga", t.patchesX, t.patchesZ, 8, true));
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[0].text, "Could not open texture file");
    EXPECT_EQ(messageBoxes()[1].text, "missing.tga");
    EXPECT_EQ(messageBoxes()[1].caption, "ERROR");
    EXPECT_FALSE(t.textured);
    EXPECT_FALSE(t.texCoordsBuilt);
    ASSERT_NE(t.texture, nullptr);  // kept, though it holds no image
    EXPECT_FALSE(t.texture->loaded);
    forEachNode(*t.root, [](const OctreeNode& node) {
        EXPECT_EQ(node.drawCallback, &drawPatchesPlain);
    });

    // Untextured, texCoordOf leaves its output alone; so it does for an index out of range.
    float out[2] = {7.0f, 8.0f};
    t.texCoordOf(out, 0);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
    ASSERT_TRUE(t.setUpTexture("quad.tga", t.patchesX, t.patchesZ, 8, false));
    for (const int i : {-1, t.vertexCount}) {
        t.texCoordOf(out, i);
        EXPECT_EQ(out[0], 7.0f);
        EXPECT_EQ(out[1], 8.0f);
    }
}

// A terrain that was textured goes back to green when a later texture fails: no flag, table
// or draw callback of the texture before may outlive it.
TEST_F(TerrainGlTest, TextureThatFailsAfterOneThatLoadedMakesTheTerrainGreenAgain) {
    Terrain t;
    loadGrid(t);
    ASSERT_TRUE(t.setUpTexture("quad.tga", t.patchesX, t.patchesZ, 8, true));
    EXPECT_FALSE(t.setUpTexture("missing.tga", t.patchesX, t.patchesZ, 8, true));
    EXPECT_FALSE(t.textured);
    EXPECT_FALSE(t.texCoordsBuilt);
    forEachNode(*t.root, [](const OctreeNode& node) {
        EXPECT_EQ(node.drawCallback, &drawPatchesPlain);
    });
    float out[2] = {7.0f, 8.0f};
    t.texCoordOf(out, 0);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
}

TEST_F(TerrainGlTest, TableSizedForMorePatchesThanTheTerrainHasStaysInside) {
    Terrain t;
    loadGrid(t, 64);  // 3 x 3 patches
    ASSERT_TRUE(t.setUpTexture("quad.tga", 15, 15, 8, true));
    ASSERT_EQ(t.texCoords.size(), 2u * t.vertexCount);
    float out[2];
    t.texCoordOf(out, 9);  // patch 1 of a 15-patch row
    EXPECT_NEAR(out[0], 1.0f / 15, 1e-6f);
}

TEST_F(TerrainGlTest, NoOctreeMeansNothingDrawnAndNothingSelected) {
    Terrain t;
    writeFile("map.raw", heightmap(16, 16));
    ASSERT_TRUE(t.loadHeightmap("map.raw", 16, 16, 8));
    ASSERT_TRUE(t.setUpTexture("quad.tga", t.patchesX, t.patchesZ, 8, true));
    EXPECT_TRUE(t.textured);
    EXPECT_TRUE(t.texCoords.empty());
    float out[2] = {3.0f, 4.0f};
    t.texCoordOf(out, 0);
    EXPECT_EQ(out[0], 3.0f);

    Terrain never;  // not even a heightmap
    frustum.extract();
    EXPECT_TRUE(feedbackOf(GL_3D, [&] {
                    t.draw(application.texturing);
                    never.draw(application.texturing);
                }).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TerrainGlTest, DrawSetsTextureOrGreenAndRestoresTheColour) {
    struct Case {
        bool textured;
        bool texturing;
        bool textureEnabledBefore;
        bool textureEnabledAfter;
    };
    // The last row comes in with GL_TEXTURE_2D off: a textured terrain turns it on itself
    // rather than count on its caller.
    const Case cases[] = {{true, true, true, true},   {true, false, true, false},
                          {false, true, true, false}, {false, false, true, false},
                          {true, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textured << c.texturing << c.textureEnabledBefore);
        Terrain t;
        loadGrid(t, 64);
        if (c.textured) {
            ASSERT_TRUE(t.setUpTexture("quad.tga", t.patchesX, t.patchesZ, 8, true));
        }
        application.texturing = c.texturing;
        glColor3f(0.25f, 0.5f, 0.75f);
        if (c.textureEnabledBefore) {
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 40, -10, 40, -300, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        frustum.extract();

        const std::vector<float> feedback =
            feedbackOf(GL_3D_COLOR, [&] { t.draw(application.texturing); });
        ASSERT_FALSE(feedback.empty());
        const float* firstVertex = &feedback[2];  // after the polygon token and its count
        if (!c.textured) {
            EXPECT_EQ(firstVertex[3], 0.0f);
            EXPECT_EQ(firstVertex[4], 1.0f);
            EXPECT_EQ(firstVertex[5], 0.0f);
        }
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, c.textured ? static_cast<GLint>(t.texture->textureId) : 0);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.textureEnabledAfter);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0], 0.25f);
        EXPECT_EQ(colour[1], 0.5f);
        EXPECT_EQ(colour[2], 0.75f);
    }
    application.texturing = true;
}

}  // namespace
