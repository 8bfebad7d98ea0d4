// tiled_terrain_test.cpp - the tile pyramid as the viewer reads and pages it: the index's
// refusals, a pyramid drawn fully resident against the in-memory level-of-detail path, its
// texture from finer tiles at each place's own colour, a flight under a tiny cache budget,
// missing and corrupt tiles, and a pyramid the scene cannot use drawn as its overview.
// Pyramids are written by the tools' own PyramidWriter.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "ground_flight.h"
#include "height_grids.h"
#include "pyramid_writer.h"
#include "terrain/chunk_errors.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "terrain/tile_pyramid.h"
#include "terrain/tiled_terrain.h"
#include "test_support.h"
#include "tga_fixtures.h"
#include "top_down.h"
#include "visibility/frustum.h"

namespace {

const int width = 320;
const int height = 240;

int linesIn(const std::string& text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

using Colour = std::function<void(int32_t x, int32_t z, uint8_t* rgb)>;

// A colour of each sample's height and place.
Colour heightColours(const HeightGrid& grid) {
    return [&grid](int32_t x, int32_t z, uint8_t* rgb) {
        const uint32_t h = grid.at(x, z);
        rgb[0] = static_cast<uint8_t>(60 + (h >> 9));
        rgb[1] = static_cast<uint8_t>(90 + (x & 63));
        rgb[2] = static_cast<uint8_t>(40 + (z & 63));
    };
}

// Writes the pyramid of a 16-bit grid into `folder`, its texture `colour`'s (the heights' own
// when not given).
void writePyramid(const std::string& folder, const HeightGrid& grid, bool textured,
                  Colour colour = nullptr) {
    if (!colour) colour = heightColours(grid);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    PyramidWriter writer;
    PyramidOptions options;
    options.texture = textured;
    options.threads = 2;
    std::string error;
    ASSERT_TRUE(writer.open(folder, grid.width, grid.depth, options, error)) << error;
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(grid.width));
    for (int32_t z = 0; z < grid.depth; ++z) {
        for (int32_t x = 0; x < grid.width; ++x) colour(x, z, &rgb[3 * static_cast<size_t>(x)]);
        ASSERT_TRUE(writer.addRow(grid.words() + static_cast<size_t>(z) * grid.width,
                                  textured ? rgb.data() : nullptr, error))
            << error;
    }
    ASSERT_TRUE(writer.finish(error)) << error;
}

std::string readWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (f == nullptr) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

TEST(TileIndexTest, TheReaderTakesTheLayoutsIndexAndRefusesEachFaultWithOnePhrase) {
    const std::string good =
        "tarvok-tiles 1\nwidth=1025\ndepth=700\nlevels=6\ntile=256\nheights=png16\n"
        "texture=jpg\ntexels=0.99609375\nlow=3\nhigh=40000\n";
    TileIndex index;
    std::string error;
    ASSERT_TRUE(parseTileIndex(good.data(), good.size(), index, error)) << error;
    EXPECT_EQ(index.width, 1025);
    EXPECT_EQ(index.depth, 700);
    EXPECT_EQ(index.levels, 6);
    EXPECT_TRUE(index.textured);
    EXPECT_EQ(index.texels, 0.99609375);
    EXPECT_EQ(index.low, 3);
    EXPECT_EQ(index.high, 40000);
    // Names a later version adds are passed over, in any place after the first line.
    const std::string later = "tarvok-tiles 1\nsource=x=y\n" + good.substr(15) + "crs=EPSG:25832\n";
    EXPECT_TRUE(parseTileIndex(later.data(), later.size(), index, error)) << error;

    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        const char* said;
    };
    const Case refused[] = {
        {"", "does not end"},
        {good.substr(0, good.size() - 9), "does not end"},
        {replaced("tarvok-tiles 1", "tarvok-tiles 2"), "first line"},
        {replaced("width=1025\n", "width=1025\r\n"), "line 2"},
        {replaced("width=1025", "width 1025"), "line 2"},
        {replaced("width=1025", "width=1"), "width="},
        {replaced("width=1025", "width=-1025"), "width="},
        {replaced("width=1025", "width=17179869186"), "width="},
        {replaced("depth=700", "depth=7e2"), "depth="},
        {replaced("levels=6", "levels=7"), "levels=7"},
        {replaced("tile=256", "tile=512"), "tile="},
        {replaced("heights=png16", "heights=raw16"), "heights="},
        {replaced("texture=jpg", "texture=png"), "texture="},
        {replaced("texels=0.99609375", "texels=0"), "texels="},
        {replaced("texels=0.99609375", "texels=nan"), "texels="},
        {replaced("low=3", "low=65536"), "low="},
        {replaced("high=40000", "high=2"), "low= is above high="},
        {replaced("low=3\n", ""), "no low="},
        {good + "width=1025\n", "given again"},
        {good + "note=" + std::string(251, 'x') + "\n", "longer than 255"},
        {good + std::string(largestTileIndexBytes, '\n'), "longer than"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text.substr(0, 80));
        error.clear();
        EXPECT_FALSE(parseTileIndex(c.text.data(), c.text.size(), index, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

struct View {
    double eye[3];
    double target[3];
};

class TiledTerrainTest : public StartUpTest {
protected:
    void SetUp() override {
        StartUpTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(width, height));
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        application.texturing = true;
    }

    void TearDown() override {
        tiledTerrain.clear();
        glClearColor(0, 0, 0, 0);
        StartUpTest::TearDown();
    }

    static void place(const View& v) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(v.eye[0], v.eye[1], v.eye[2], v.target[0], v.target[1], v.target[2], 0, 1, 0);
        frustum.extract();
    }

    // One frame of `draw` from v: the colour buffer, or the depth buffer, read back.
    template <typename Draw>
    static std::vector<unsigned char> colours(const View& v, Draw draw) {
        place(v);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        std::vector<unsigned char> rgb(3 * static_cast<size_t>(width * height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }
    template <typename Draw>
    static std::vector<float> depths(const View& v, Draw draw) {
        place(v);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        std::vector<float> d(static_cast<size_t>(width * height));
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        return d;
    }

    // Draws frames from v until `done` holds after one, giving the loader a millisecond
    // between frames; fails after ten thousand.
    template <typename Done>
    static void drawUntil(TiledTerrain& t, const View& v, Done done) {
        for (int frame = 0; frame < 10000; ++frame) {
            place(v);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            t.draw(true);
            if (done()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the loader never brought what the view wanted";
    }
};

TEST_F(TiledTerrainTest, AFullyResidentPyramidDrawsTheInMemoryPathsChunksAndPicture) {
    const HeightGrid grid = heightgrids::fractalGrid(1025, 769, 16, 11, 50000);
    writePyramid("p", grid, true);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    const float vertical = 0.004f;
    LodTerrain lod;
    ASSERT_TRUE(lod.load("map.raw", grid.width, grid.depth, HeightFormat{16, vertical}, 1.5f, 2));
    TiledTerrain tiled;
    tiled.texelPixels = 0.0f;  // the in-memory path has no texture rule
    ASSERT_TRUE(tiled.open("p", grid.width, grid.depth, vertical, 1.5f, int64_t{512} << 20));
    const View views[] = {
        {{512, 400, -500}, {512, 0, 384}},     // the whole map from beyond its edge
        {{100, 60, 100}, {600, 0, 500}},       // low over a corner
        {{900, 30, 700}, {300, 40, 100}},      // low, looking back across the map
        {{512, 250, 384}, {513, 0, 390}},      // straight down over the middle
    };
    for (const View& v : views) {
        SCOPED_TRACE(testing::Message() << v.eye[0] << "," << v.eye[1] << "," << v.eye[2]);
        drawUntil(tiled, v, [&] { return tiled.coarserThanWanted == 0; });
        const std::vector<float> inMemory = depths(v, [&] { lod.draw(true); });
        const std::vector<float> paged = depths(v, [&] { tiled.draw(true); });
        ASSERT_EQ(tiled.selection.size(), static_cast<size_t>(lod.counts.chunks));
        for (size_t k = 0; k < tiled.selection.size(); ++k) {
            const ChunkRef& a = tiled.selection[k];
            const ChunkRef& b = lod.selection[k];
            ASSERT_TRUE(a.level == b.level && a.cx == b.cx && a.cz == b.cz) << "chunk " << k;
        }
        EXPECT_EQ(tiled.counts.triangles, lod.counts.triangles);
        EXPECT_GT(tiled.counts.chunks, 1);
        size_t differing = 0;
        for (size_t i = 0; i < paged.size(); ++i) differing += paged[i] != inMemory[i];
        EXPECT_EQ(differing, 0u);
        // Textured from the tiles: nothing of the plain green the untextured path draws.
        const std::vector<unsigned char> rgb = colours(v, [&] { tiled.draw(true); });
        size_t green = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            green += rgb[i] == 0 && rgb[i + 1] == 255 && rgb[i + 2] == 0;
        }
        EXPECT_EQ(green, 0u);
    }
}

TEST_F(TiledTerrainTest, TextureFromFinerTilesShowsEachPlacesOwnColour) {
    // Colours that say where they are: red along x, green along z, over a map whose relief
    // is small beside the camera's height.
    const HeightGrid grid = heightgrids::fractalGrid(1025, 1025, 16, 9, 2000);
    writePyramid("p", grid, true, [](int32_t x, int32_t z, uint8_t* rgb) {
        rgb[0] = static_cast<uint8_t>(x * 255 / 1024);
        rgb[1] = static_cast<uint8_t>(z * 255 / 1024);
        rgb[2] = 128;
    });
    TiledTerrain tiled;
    // Drawn over an overview of half the pyramid's side: world x is half the sample's.
    ASSERT_TRUE(tiled.open("p", 513, 513, 0.01f, 2.0f, int64_t{256} << 20));
    const View v{{60.0, 40.0, 60.0}, {300.0, 0.0, 300.0}};
    drawUntil(tiled, v, [&] { return tiled.coarserThanWanted == 0; });
    const std::vector<unsigned char> rgb = colours(v, [&] { tiled.draw(true); });
    int finer = 0;
    for (size_t n = 0; n < tiled.selection.size(); ++n) {
        finer += tiled.textures[n]->ref.level < tiled.selection[n].level;
    }
    EXPECT_GT(finer, 0) << "no chunk textured from a finer tile";
    std::vector<float> depth(static_cast<size_t>(width * height));
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    GLdouble model[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    int checked = 0;
    int off = 0;
    for (int y = 4; y < height; y += 8) {
        for (int x = 4; x < width; x += 8) {
            const float d = depth[static_cast<size_t>(y * width + x)];
            if (d >= 1.0f) continue;
            GLdouble wx = 0;
            GLdouble wy = 0;
            GLdouble wz = 0;
            gluUnProject(x + 0.5, y + 0.5, d, model, projection, viewport, &wx, &wy, &wz);
            const unsigned char* p = &rgb[3 * static_cast<size_t>(y * width + x)];
            const double red = wx * 2.0 * 255.0 / 1024.0;
            const double green = wz * 2.0 * 255.0 / 1024.0;
            ++checked;
            off += std::abs(p[0] - red) > 6.0 || std::abs(p[1] - green) > 6.0;
        }
    }
    EXPECT_GT(checked, 600);
    EXPECT_EQ(off, 0);
}

TEST_F(TiledTerrainTest, UnderATinyBudgetAFlightNeverShowsAHoleAndTheCacheStaysWithinIt) {
    const HeightGrid grid = heightgrids::fractalGrid(2049, 2049, 16, 5, 60000);
    writePyramid("p", grid, true);
    TiledTerrain tiled;
    // 2049 samples: levels 0 to 6, levels 2 to 6 (8 tiles) read at opening and kept; room
    // for five more of the 80 below.
    const int64_t budget = 13 * TileCache::tileBytes(true);
    ASSERT_TRUE(tiled.open("p", grid.width, grid.depth, 0.004f, 2.0f, budget));
    const size_t top = tiled.cache.tiles.size();
    ASSERT_EQ(top, 8u);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    // Looking steeply down from 300 above the highest sample: the ground fills the view.
    int64_t paged = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const double z = 300.0 + frame * 12.0;
        const double x = 700.0 + frame * 8.0;
        const View v{{x, 540.0, z}, {x + 60.0, 0.0, z + 300.0}};
        const std::vector<unsigned char> rgb = colours(v, [&] { tiled.draw(true); });
        size_t clear = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            clear += rgb[i] == 255 && rgb[i + 1] == 0 && rgb[i + 2] == 255;
        }
        ASSERT_EQ(clear, 0u) << "frame " << frame;
        ASSERT_LE(tiled.cache.bytes, budget) << "frame " << frame;
        paged = std::max<int64_t>(paged, static_cast<int64_t>(tiled.cache.tiles.size() - top));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Where the flight ended, the loader brings what the view wants or fills the cache, and
    // never more than full.
    const View last{{1180.0, 540.0, 1014.0}, {1240.0, 0.0, 1314.0}};
    drawUntil(tiled, last, [&] {
        return tiled.coarserThanWanted == 0 || tiled.cache.tiles.size() == top + 5;
    });
    EXPECT_LE(tiled.cache.bytes, budget);
    paged = std::max<int64_t>(paged, static_cast<int64_t>(tiled.cache.tiles.size() - top));
    // The flight wanted more than the budget holds: the cache was full, and evicted.
    EXPECT_EQ(paged, 5);
    EXPECT_GT(tiled.cache.evicted, 0);
}

TEST_F(TiledTerrainTest, GridsFromDisplayListsDrawTheClientArraysOwnPixelsAsTilesComeAndGo) {
    // The tiny budget's flight: tiles evicted and taken in again, chunks textured from finer
    // tiles. Each frame drawn twice more with nothing taken in between, from the lists kept
    // and from the client arrays alone: the same colours.
    const HeightGrid grid = heightgrids::fractalGrid(2049, 2049, 16, 5, 60000);
    writePyramid("p", grid, true);
    const int64_t room = 1024 * ChunkLists::listBytes;
    TiledTerrain tiled;
    tiled.listBudget = room;
    ASSERT_TRUE(tiled.open("p", grid.width, grid.depth, 0.004f, 2.0f,
                           13 * TileCache::tileBytes(true)));
    int64_t differing = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const double z = 300.0 + frame * 18.0;
        const double x = 700.0 + frame * 12.0;
        const View v{{x, 300.0, z}, {x + 60.0, 0.0, z + 300.0}};
        tiled.uploadsPerFrame = 4;
        colours(v, [&] { tiled.draw(true); });
        tiled.uploadsPerFrame = 0;
        tiled.listBudget = room;
        const std::vector<unsigned char> listed = colours(v, [&] { tiled.draw(true); });
        tiled.listBudget = 0;
        const std::vector<unsigned char> arrays = colours(v, [&] { tiled.draw(true); });
        differing += listed != arrays;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(tiled.cache.evicted, 0);
    // Lists were kept across frames and dropped with their tiles: fewer compiled than drawn,
    // and never more held than the resident tiles' chunks in their texture levels.
    EXPECT_GT(tiled.cache.lists.compiled, 0);
    EXPECT_LE(tiled.cache.lists.size(),
              static_cast<int64_t>(tiled.cache.tiles.size()) * tileChunkCount * 4);
}

TEST_F(TiledTerrainTest, AMissingOrCorruptTileLeavesItsAncestorDrawnAndIsNamedOnce) {
    const HeightGrid grid = heightgrids::fractalGrid(1025, 1025, 16, 3, 60000);
    writePyramid("p", grid, true);
    ASSERT_EQ(std::remove("p/heights/0/1/1.png"), 0);
    const std::string texture = readWhole("p/texture/0/1/2.jpg");
    ASSERT_GT(texture.size(), 600u);
    writeFile("p/texture/0/1/2.jpg", texture.substr(0, 600));
    TiledTerrain tiled;
    ASSERT_TRUE(tiled.open("p", grid.width, grid.depth, 0.01f, 1.0f, int64_t{256} << 20));
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    // Low over the two tiles (samples 256 to 768 along x, 256 to 512 along z), looking along
    // them: level 0 is wanted all over them.
    const View v{{300.0, 700.0, 380.0}, {700.0, 0.0, 385.0}};
    testing::internal::CaptureStderr();
    drawUntil(tiled, v, [&] { return tiled.cache.failed.size() == 2; });
    std::vector<unsigned char> rgb;
    for (int frame = 0; frame < 20; ++frame) rgb = colours(v, [&] { tiled.draw(true); });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesIn(said), 2) << said;
    EXPECT_NE(said.find("heights/0/1/1.png: missing"), std::string::npos) << said;
    EXPECT_NE(said.find("texture/0/1/2.jpg"), std::string::npos) << said;
    EXPECT_NE(said.find("tile pyramid p"), std::string::npos) << said;
    int ancestors = 0;
    int finest = 0;
    for (const ChunkRef& c : tiled.selection) {
        const bool inFailed = c.level == 0 && c.cz / tileChunks == 1 &&
                              (c.cx / tileChunks == 1 || c.cx / tileChunks == 2);
        EXPECT_FALSE(inFailed) << c.cx << ", " << c.cz;
        // Their level-1 parents, chunks 4 to 11 along x and 4 to 7 along z.
        ancestors += c.level == 1 && c.cx >= 4 && c.cx < 12 && c.cz >= 4 && c.cz < 8;
        finest += c.level == 0;
    }
    EXPECT_GT(ancestors, 0);
    EXPECT_GT(finest, 0);
    size_t clear = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        clear += rgb[i] == 255 && rgb[i + 1] == 0 && rgb[i + 2] == 255;
    }
    EXPECT_EQ(clear, 0u);
}

TEST_F(TiledTerrainTest, APyramidTheSceneCannotUseIsOneLineAndTheOverviewIsDrawn) {
    writeFile("options.txt", "320 240 3000 24 0");
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    const HeightGrid overview = heightgrids::fractalGrid(65, 49, 8, 2, 255);
    writeFile("over.raw", heightgrids::fileBytes(overview));
    const HeightGrid grid = heightgrids::fractalGrid(300, 200, 16, 7, 60000);
    writePyramid("p", grid, false);
    const std::string index = readWhole("p/tiles.txt");
    const std::string records = readWhole("p/chunks/0.bin");
    const std::string topTile = readWhole("p/heights/4/0/0.png");
    ASSERT_FALSE(index.empty());
    ASSERT_FALSE(topTile.empty());
    const auto levelsTo = [&](const char* levels) {
        std::string text = index;
        const size_t at = text.find("levels=");
        text.replace(at, text.find('\n', at) - at, levels);
        return text;
    };
    struct Case {
        const char* name;
        const char* words;
        std::string file;  // written over `name` in p/, unless empty
        const char* said;  // empty: the pyramid is drawn, no line
    };
    const Case cases[] = {
        {"tiles.txt", "tiles=p", "", ""},
        {"tiles.txt", "tiles=p cache=64", "", ""},
        {"tiles.txt", "tiles=p", index.substr(0, index.find('\n', index.size() / 2) - 1),
         "truncated"},
        {"tiles.txt", "tiles=p", "tarvok-tiles 9\n" + index.substr(15), "first line"},
        {"tiles.txt", "tiles=p", levelsTo("levels=4"), "levels=4"},
        {"chunks/0.bin", "tiles=p", records.substr(0, records.size() - 1), "chunks/0.bin"},
        {"heights/4/0/0.png", "tiles=p", topTile.substr(0, topTile.size() / 2),
         "heights/4/0/0.png"},
        {"tiles.txt", "tiles=elsewhere", "", "tiles.txt missing"},
        // Refused before any request, and the password never shown.
        {"tiles.txt", "tiles=http://user:secret@127.0.0.1:9/p", "",
         "http://...@127.0.0.1:9/p: the address holds a user name or password"},
        {"tiles.txt", "tiles=https://127.0.0.1:9/p?sig=1", "", "a query or a fragment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.words << " " << c.said);
        const std::string original = readWhole(std::string("p/") + c.name);
        if (!c.file.empty()) writeFile(std::string("p/") + c.name, c.file);
        writeFile("scene.txt", std::string("over.raw 65 49 4 quad.tga ") + c.words +
                                   " vertical=0.002 start=32,200,-150,32,0,24");
        testplatform::reset();
        resetCoreGlobals();
        bool pyramid = false;
        bool overviewDrawn = false;
        int64_t budget = 0;
        int64_t chunks = 0;
        testplatform::setOnEmptyLook([&](int look) {
            if (look == 1) return;
            pyramid = tiledTerrain.loaded();
            budget = tiledTerrain.cache.budget;
            chunks = tiledTerrain.counts.chunks;
            overviewDrawn = terrain.root != nullptr;
            testplatform::queueClose();
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        testplatform::setOnEmptyLook(nullptr);
        if (c.said[0] == '\0') {
            EXPECT_EQ(said, "");
            EXPECT_TRUE(pyramid);
            EXPECT_FALSE(overviewDrawn);
            EXPECT_GT(chunks, 0);
            const bool cached = std::string(c.words).find("cache=") != std::string::npos;
            EXPECT_EQ(budget, cached ? int64_t{64} << 20 : defaultTileCacheBytes());
        } else {
            EXPECT_EQ(linesIn(said), 1) << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_NE(said.find("overview"), std::string::npos) << said;
            EXPECT_FALSE(pyramid);
            EXPECT_TRUE(overviewDrawn);
        }
        // The loader is joined on the way out.
        EXPECT_FALSE(tiledTerrain.loaded());
        if (!c.file.empty()) writeFile(std::string("p/") + c.name, original);
    }
    EXPECT_GT(defaultTileCacheBytes(), 0);
    EXPECT_LE(defaultTileCacheBytes(), int64_t{2048} << 20);
}

}  // namespace

TEST_F(TiledTerrainTest, TheGroundIsTheFinestResidentSurfaceOrTheCoarserChunkDrawnAboveIt) {
    // Four tiles at level 0: every level is a top one, resident from the opening. The
    // overview's 129 samples stand over the pyramid's 513: a sample every quarter unit.
    const HeightGrid grid = heightgrids::fractalGrid(513, 513, 16, 13, 50000);
    writePyramid("p", grid, false);
    ASSERT_TRUE(tiledTerrain.open("p", 129, 129, 0.002f, 1.0f, int64_t{64} << 20));
    // The step as the exaggeration keys change it, after the opening: the ground follows.
    tiledTerrain.vertical = 0.004f;
    const double span = 130.0;
    const auto frameAndCompare = [&](float pixels, const View* above) {
        tiledTerrain.pixels = pixels;
        if (above == nullptr) {
            topdown::look(span, span);
        } else {
            topdown::lookFromAbove(above->eye[0], above->eye[1], above->eye[2], 2.0,
                                   double(width) / height);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        tiledTerrain.draw(false);
        std::vector<float> d(static_cast<size_t>(width * height));
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        std::vector<topdown::Place> drawn;
        for (int py = 0; py < height; py += 2) {
            for (int px = 0; px < width; px += 2) {
                const float depth = d[static_cast<size_t>(py) * width + px];
                if (depth < 1.0f) drawn.push_back(topdown::unproject(px, py, depth));
            }
        }
        return drawn;
    };
    // Straight down, orthographic: every chunk at full resolution, the ground the picture.
    const std::vector<topdown::Place> fine = frameAndCompare(1.0f, nullptr);
    ASSERT_EQ(tiledTerrain.counts.chunksAtLevel[0], tiledTerrain.counts.chunks);
    ASSERT_GT(fine.size(), static_cast<size_t>(width * height / 8));
    for (const topdown::Place& p : fine) {
        float h = 0.0f;
        ASSERT_TRUE(tiledTerrain.heightAt(float(p.x), float(p.z), h)) << p.x << ", " << p.z;
        ASSERT_NEAR(h, p.y, 2e-3 * (1.0 + std::abs(p.y))) << p.x << ", " << p.z;
    }
    // From high above at an error no chunk exceeds, the top chunk: the ground is the higher
    // of it and the finest resident tiles' surface.
    const View high{{64, 4000, 64}, {64, 0, 64}};
    const std::vector<topdown::Place> coarse = frameAndCompare(1e30f, &high);
    ASSERT_EQ(tiledTerrain.counts.chunks, 1);
    std::vector<float> answered;
    for (const topdown::Place& p : coarse) {
        float h = 0.0f;
        ASSERT_TRUE(tiledTerrain.heightAt(float(p.x), float(p.z), h));
        answered.push_back(h);
    }
    ASSERT_GT(coarse.size(), static_cast<size_t>(width * height / 16));
    frameAndCompare(1.0f, nullptr);
    int bridged = 0;
    for (size_t k = 0; k < coarse.size(); ++k) {
        const topdown::Place& p = coarse[k];
        float full = 0.0f;
        ASSERT_TRUE(tiledTerrain.heightAt(float(p.x), float(p.z), full));
        const double want = std::max(p.y, double(full));
        ASSERT_NEAR(answered[k], want, 2e-3 * (1.0 + std::abs(want))) << p.x << ", " << p.z;
        bridged += p.y > full + 0.01;
    }
    EXPECT_GT(bridged, 100);
    float h = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(tiledTerrain.heightAt(nan, 10.0f, h));
    EXPECT_FALSE(tiledTerrain.heightAt(10.0f, nan, h));
    EXPECT_FALSE(tiledTerrain.heightAt(-0.1f, 10.0f, h));
    EXPECT_FALSE(tiledTerrain.heightAt(10.0f, 128.1f, h));
}

TEST_F(TiledTerrainTest, FlyingIntoAHillSlidesOverItAndOffThePyramidFliesFree) {
    const HeightGrid grid = heightgrids::makeGrid(513, 513, 16, [](int32_t x, int32_t z) {
        const double r2 = ((x - 256.0) * (x - 256.0) + (z - 256.0) * (z - 256.0)) / 10000.0;
        return static_cast<uint32_t>(1000.0 + 30000.0 * std::exp(-r2));
    });
    writePyramid("p", grid, false);
    ASSERT_TRUE(tiledTerrain.open("p", 129, 129, 0.002f, 1.0f, int64_t{64} << 20));
    const groundflight::Flight over =
        groundflight::fly(64.0f, 1.0f, 120.0f, 0.0f, -1.0f, 150, groundUnder, 3.0f);
    EXPECT_GT(over.ticksOverGround, 100);
    EXPECT_GT(over.highestGround, 60.0f);
    EXPECT_GT(over.ticksLifted, 100);
    const groundflight::Flight off =
        groundflight::fly(-20.0f, 5.0f, 58.0f, 0.0f, -1.0f, 40, groundUnder, 3.0f);
    EXPECT_EQ(off.ticksOverGround, 0);
    EXPECT_EQ(off.ticksLifted, 0);
}
namespace {

// The exaggeration on the paged path: a step set with tiles resident, and more tiles loaded
// after it, gives the choice and the picture of a pyramid opened at that step; and the height
// query answers, at that step, the surface of the finest tile resident over each point.
TEST_F(TiledTerrainTest, ANewStepChoosesAndDrawsAsAPyramidOpenedAtItAndHeightsFollow) {
    const HeightGrid grid = heightgrids::fractalGrid(1025, 769, 16, 13, 50000);
    writePyramid("p", grid, false);
    const float vertical = 0.004f;
    const float taller = vertical * 3.0f;
    TiledTerrain stepped;
    ASSERT_TRUE(stepped.open("p", grid.width, grid.depth, vertical, 1.5f, int64_t{512} << 20));
    TiledTerrain opened;
    ASSERT_TRUE(opened.open("p", grid.width, grid.depth, taller, 1.5f, int64_t{512} << 20));
    const View far{{512, 400, -500}, {512, 0, 384}};
    const View low{{100, 40, 100}, {600, 0, 500}};
    drawUntil(stepped, far, [&] { return stepped.coarserThanWanted == 0; });
    ASSERT_TRUE(stepped.setVertical(taller));
    EXPECT_FALSE(stepped.setVertical(-1.0f));
    for (const View& v : {far, low}) {
        SCOPED_TRACE(testing::Message() << v.eye[0] << "," << v.eye[1] << "," << v.eye[2]);
        drawUntil(stepped, v, [&] { return stepped.coarserThanWanted == 0; });
        drawUntil(opened, v, [&] { return opened.coarserThanWanted == 0; });
        const std::vector<float> a = depths(v, [&] { stepped.draw(true); });
        const std::vector<float> b = depths(v, [&] { opened.draw(true); });
        ASSERT_EQ(stepped.selection.size(), opened.selection.size());
        for (size_t k = 0; k < stepped.selection.size(); ++k) {
            const ChunkRef& x = stepped.selection[k];
            const ChunkRef& y = opened.selection[k];
            ASSERT_TRUE(x.level == y.level && x.cx == y.cx && x.cz == y.cz) << "chunk " << k;
        }
        EXPECT_TRUE(a == b);
    }
    // The height query: the surface of the finest resident tile over each point, measured
    // here from the map's samples at that tile's level.
    int compared = 0;
    for (float x = 90.5f; x < 1000.0f; x += 37.3f) {
        for (float z = 95.25f; z < 760.0f; z += 41.1f) {
            int32_t level = 0;
            while (stepped.cache.find(level, static_cast<int64_t>(x) / (tileQuads << level),
                                      static_cast<int64_t>(z) / (tileQuads << level)) ==
                   nullptr) {
                ++level;
            }
            const int64_t step = int64_t{1} << level;
            const int64_t qx = static_cast<int64_t>(x) / step;
            const int64_t qz = static_cast<int64_t>(z) / step;
            const int64_t xa = qx * step;
            const int64_t za = qz * step;
            const int64_t xb = std::min<int64_t>(xa + step, grid.width - 1);
            const int64_t zb = std::min<int64_t>(za + step, grid.depth - 1);
            const auto at = [&](int64_t i, int64_t j) {
                return double(grid.at(static_cast<int32_t>(i), static_cast<int32_t>(j)));
            };
            const double expected =
                chunkerrors::quadSurface(at(xa, za), at(xb, za), at(xa, zb), at(xb, zb),
                                         quadCutAlongMainDiagonal(qx, qz),
                                         (x - double(xa)) / double(xb - xa),
                                         (z - double(za)) / double(zb - za)) *
                taller;
            float paged = 0.0f;
            ASSERT_TRUE(stepped.heightAt(x, z, paged));
            EXPECT_NEAR(paged, expected, 1e-3) << x << "," << z << " level " << level;
            ++compared;
        }
    }
    EXPECT_GT(compared, 300);
    float y = 0.0f;
    EXPECT_FALSE(stepped.heightAt(-1.0f, 10.0f, y));
    EXPECT_FALSE(stepped.heightAt(10.0f, 768.5f, y));
    EXPECT_TRUE(stepped.heightAt(1024.0f, 768.0f, y));
    EXPECT_NEAR(y, float(grid.at(1024, 768)) * taller, 1e-3f);
}

}  // namespace
