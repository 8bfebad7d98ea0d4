// ground_test.cpp - the ground the camera keeps clear of, on the patch and the lod= paths: the
// height each answers against the surface a real frame draws, seen straight down, and a
// flight into a hill; and the camera's lift itself, against grounds that answer badly. The
// pyramid's are in tiled_terrain_test.cpp.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "ground_flight.h"
#include "height_grids.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "top_down.h"

namespace {

const int side = 128;  // the frames' pixels a side

class GroundTest : public StartUpTest {
protected:
    void SetUp() override {
        StartUpTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(side, side));
        glViewport(0, 0, side, side);
        glEnable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        testplatform::reset();
        StartUpTest::TearDown();
    }

    // Every pixel of `drawn` (a top-down frame over span x span) with something drawn: the
    // ground answers `expected(pixel)` there. Returns the pixels compared.
    template <typename Ground, typename Expected>
    static int expectGroundIsDrawn(const std::vector<float>& drawn, double span,
                                   const Ground& ground, const Expected& expected) {
        int compared = 0;
        for (int py = 0; py < side; ++py) {
            for (int px = 0; px < side; ++px) {
                const size_t i = static_cast<size_t>(py) * side + px;
                if (drawn[i] >= 1.0f) continue;
                const float x = static_cast<float>(topdown::worldX(px, side, span));
                const float z = static_cast<float>(topdown::worldZ(py, side, span));
                float height = 0.0f;
                EXPECT_TRUE(ground(x, z, height)) << x << ", " << z;
                const double want = expected(i);
                EXPECT_NEAR(height, want, 2e-3 * (1.0 + std::abs(want))) << x << ", " << z;
                if (std::abs(height - want) > 2e-3 * (1.0 + std::abs(want))) return compared;
                ++compared;
            }
        }
        return compared;
    }
};

// A hill of `top` height steps around (cx, cz), on a plain of 10.
heightgrids::Height hill(double cx, double cz, double radius, double top) {
    return [=](int32_t x, int32_t z) {
        const double r2 = ((x - cx) * (x - cx) + (z - cz) * (z - cz)) / (radius * radius);
        return static_cast<uint32_t>(10.0 + top * std::exp(-r2));
    };
}

TEST_F(GroundTest, ThePatchesGroundIsTheirDrawnSurfaceAndTheHigherEdgeBetweenThem) {
    const HeightGrid grid = heightgrids::fractalGrid(129, 129, 16, 5, 50000);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    for (const int s : {6, 7}) {  // patches that abut, and patches a strip apart
        SCOPED_TRACE(testing::Message() << "patch size " << s);
        renew(terrain);
        ASSERT_TRUE(terrain.loadHeightmap("map.raw", 129, 129, s, HeightFormat{16, 0.004f}));
        const double end = double(terrain.patchesX - 1) * s + 2 * (s / 2);
        const double span = end + 4.0;
        const std::vector<float> drawn =
            topdown::depths(side, side, span, span, [] { terrain.draw(false); });
        const auto ground = [](float x, float z, float& h) { return terrain.heightAt(x, z, h); };
        const int compared = expectGroundIsDrawn(
            drawn, span, ground, [&](size_t i) { return topdown::heightOfDepth(drawn[i]); });
        EXPECT_GT(compared, side * side / 2);
        // Nothing drawn: beyond the patches no ground; in a strip between two, the higher of
        // the edges facing it.
        int strips = 0;
        for (int px = 0; px < side; ++px) {
            const size_t i = static_cast<size_t>(side / 2) * side + px;
            if (drawn[i] < 1.0f) continue;
            const float x = static_cast<float>(topdown::worldX(px, side, span));
            const float z = static_cast<float>(topdown::worldZ(side / 2, side, span));
            float h = 0.0f;
            if (x > end) {
                EXPECT_FALSE(terrain.heightAt(x, z, h)) << x;
                continue;
            }
            ++strips;
            const float across = static_cast<float>(std::floor(x / s) * s);
            float before = 0.0f;
            float after = 0.0f;
            ASSERT_TRUE(terrain.heightAt(across + float(s - 1), z, before));
            ASSERT_TRUE(terrain.heightAt(across + float(s), z, after));
            ASSERT_TRUE(terrain.heightAt(x, z, h));
            EXPECT_FLOAT_EQ(h, std::max(before, after)) << x;
        }
        EXPECT_EQ(strips > 0, s % 2 == 1);
    }
}

TEST_F(GroundTest, TheLodGroundIsTheFullSurfaceOrTheCoarserChunkDrawnAboveIt) {
    const HeightGrid grid = heightgrids::fractalGrid(65, 65, 16, 7, 50000);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    ASSERT_TRUE(lodTerrain.load("map.raw", 65, 65, HeightFormat{16, 0.002f}, 1.0f, 2));
    // The step as the exaggeration keys change it, after the load: the ground follows.
    lodTerrain.format.vertical = 0.004f;
    const double span = 68.0;
    const auto ground = [](float x, float z, float& h) { return lodTerrain.heightAt(x, z, h); };
    // Seen straight down in an orthographic view, every chunk is drawn at full resolution.
    const std::vector<float> fine =
        topdown::depths(side, side, span, span, [] { lodTerrain.draw(false); });
    ASSERT_EQ(lodTerrain.counts.chunksAtLevel[0], lodTerrain.counts.chunks);
    EXPECT_GT(expectGroundIsDrawn(fine, span, ground,
                                  [&](size_t i) { return topdown::heightOfDepth(fine[i]); }),
              side * side / 2);
    // From high above at an error no chunk exceeds, the one top chunk is drawn: the ground is
    // then the higher of it and the full surface.
    lodTerrain.pixels = 1e30f;
    topdown::lookFromAbove(32.0, 2000.0, 32.0, 2.0, 1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    lodTerrain.draw(false);
    ASSERT_EQ(lodTerrain.counts.chunks, 1);
    ASSERT_GT(lodTerrain.selection[0].level, 0);
    std::vector<float> coarse(static_cast<size_t>(side) * side);
    glReadPixels(0, 0, side, side, GL_DEPTH_COMPONENT, GL_FLOAT, coarse.data());
    std::vector<topdown::Place> drawn;
    std::vector<float> answered;
    for (int py = 0; py < side; ++py) {
        for (int px = 0; px < side; ++px) {
            const float depth = coarse[static_cast<size_t>(py) * side + px];
            if (depth >= 1.0f) continue;
            drawn.push_back(topdown::unproject(px, py, depth));
            float h = 0.0f;
            ASSERT_TRUE(lodTerrain.heightAt(static_cast<float>(drawn.back().x),
                                            static_cast<float>(drawn.back().z), h));
            answered.push_back(h);
        }
    }
    ASSERT_GT(drawn.size(), static_cast<size_t>(side * side / 2));
    topdown::depths(side, side, span, span, [] { lodTerrain.draw(false); });
    int bridged = 0;
    for (size_t k = 0; k < drawn.size(); ++k) {
        const topdown::Place& p = drawn[k];
        float full = 0.0f;
        ASSERT_TRUE(lodTerrain.heightAt(static_cast<float>(p.x), static_cast<float>(p.z), full));
        const double want = std::max(p.y, double(full));
        ASSERT_NEAR(answered[k], want, 2e-3 * (1.0 + std::abs(want))) << p.x << ", " << p.z;
        bridged += p.y > full + 0.01;
    }
    EXPECT_GT(bridged, 100);  // the coarse chunk bridges valleys: there it is the ground
    float h = 0.0f;
    EXPECT_FALSE(lodTerrain.heightAt(-0.5f, 10.0f, h));
    EXPECT_FALSE(lodTerrain.heightAt(10.0f, 64.5f, h));
}

TEST_F(GroundTest, FlyingIntoAHillSlidesOverItAndOffTheMapFliesFree) {
    // A hill 60 units high in the middle of each terrain's extent; the flight starts 5 units
    // up, level, towards it, with a clearance of 3, and flies on past the map's edge.
    const HeightGrid grid = heightgrids::makeGrid(129, 129, 8, hill(30, 30, 12, 60));
    writeFile("map.raw", heightgrids::fileBytes(grid));
    struct Case {
        const char* path;
        bool lod;
        float startZ;
    };
    const Case cases[] = {{"patches", false, 58.0f}, {"lod", true, 58.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        renew(terrain);
        lodTerrain.clear();
        if (c.lod) {
            ASSERT_TRUE(lodTerrain.load("map.raw", 129, 129, HeightFormat{}, 1.0f, 2));
        } else {
            ASSERT_TRUE(terrain.loadHeightmap("map.raw", 129, 129, 4, HeightFormat{}));
        }
        const groundflight::Flight over =
            groundflight::fly(30.0f, 5.0f, c.startZ, 0.0f, -1.0f, 80, groundUnder, 3.0f);
        EXPECT_GT(over.ticksOverGround, 50);
        EXPECT_GT(over.highestGround, 65.0f);
        EXPECT_GT(over.ticksLifted, 50);
        // Off the map from the start: the flight is the free one's, to the bit.
        const groundflight::Flight off =
            groundflight::fly(-20.0f, 5.0f, 58.0f, 0.0f, -1.0f, 40, groundUnder, 3.0f);
        EXPECT_EQ(off.ticksOverGround, 0);
        EXPECT_EQ(off.ticksLifted, 0);
    }
}

// Grounds that answer what no terrain should: the camera takes none of it.
bool notANumber(float, float, float& h) {
    h = std::numeric_limits<float>::quiet_NaN();
    return true;
}
bool infinite(float, float, float& h) {
    h = std::numeric_limits<float>::infinity();
    return true;
}
bool largest(float, float, float& h) {
    h = std::numeric_limits<float>::max();
    return true;
}
bool below(float, float, float& h) {
    h = -100.0f;
    return true;
}

TEST_F(GroundTest, TheLiftTakesNoNaNNorInfinityAndNeverMovesDown) {
    struct Case {
        const char* name;
        GroundHeight ground;
        float clearance;
    };
    const Case cases[] = {
        {"NaN", notANumber, 3.0f},
        {"infinite", infinite, 3.0f},
        {"so high the lift overflows", largest, 3.0e38f},
        {"far below", below, 3.0f},
        {"no clearance", largest, 0.0f},
        {"a NaN clearance", largest, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.place(1, 2, 3, 4, 5, 6, 0, 1, 0);
        camera.ground = c.ground;
        camera.clearance = c.clearance;
        camera.keepAboveGround();
        EXPECT_EQ(bitsOf(camera.position.y), bitsOf(2.0f));
        EXPECT_EQ(bitsOf(camera.view.y), bitsOf(5.0f));
    }
    // And a terrain asked about a NaN place has no ground there, on every path.
    const HeightGrid grid = heightgrids::makeGrid(65, 65, 8, hill(16, 16, 8, 50));
    writeFile("map.raw", heightgrids::fileBytes(grid));
    ASSERT_TRUE(terrain.loadHeightmap("map.raw", 65, 65, 4, HeightFormat{}));
    ASSERT_TRUE(lodTerrain.load("map.raw", 65, 65, HeightFormat{}, 1.0f, 2));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float h = 0.0f;
    EXPECT_FALSE(terrain.heightAt(nan, 10.0f, h));
    EXPECT_FALSE(terrain.heightAt(10.0f, nan, h));
    EXPECT_FALSE(lodTerrain.heightAt(nan, 10.0f, h));
    EXPECT_FALSE(lodTerrain.heightAt(10.0f, nan, h));
}

}  // namespace
