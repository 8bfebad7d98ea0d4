// height_format_test.cpp - 16-bit samples and the vertical scale in the patch loader: every
// vertex against a plain reading of the whole file, and the octree over the scaled heights.
#include <algorithm>
#include <cstdint>
#include <string>

#include "octree_check.h"
#include "terrain/patch_layout.h"
#include "terrain/terrain.h"
#include "test_support.h"

namespace {

class HeightFormatTest : public ScratchDirTest {};

// Sample (x, z) of a width-wide map read from the whole file, bytes past its end as 0.
float plainHeight(const std::string& bytes, int32_t width, int32_t x, int32_t z,
                  const HeightFormat& format) {
    const size_t size = format.bits == 16 ? 2 : 1;
    const size_t at = (static_cast<size_t>(z) * width + x) * size;
    const auto byte = [&](size_t i) -> unsigned {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    const unsigned sample = size == 2 ? byte(at) | byte(at + 1) << 8 : byte(at);
    return static_cast<float>(sample) * format.vertical;
}

TEST_F(HeightFormatTest, EveryVertexIsItsSampleTimesTheStep) {
    struct Case {
        const char* name;
        int32_t width, depth, s;
        HeightFormat format;
        int64_t fileBytes;  // -1: the whole map
    };
    const Case cases[] = {
        {"bytes, one unit a step", 33, 21, 2, {8, 1.0f}, -1},
        {"bytes, a quarter unit a step", 33, 21, 4, {8, 0.25f}, -1},
        {"16 bits, odd width", 37, 19, 3, {16, 1.0f}, -1},
        {"16 bits, scaled", 64, 64, 8, {16, 0.0078125f}, -1},
        {"16 bits, file ends mid-sample", 37, 19, 2, {16, 3.0f}, 2 * 37 * 11 + 7},
        {"16 bits, half the file", 40, 40, 2, {16, 1.0f}, 40 * 40},
        {"16 bits, empty file", 16, 16, 2, {16, 1.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t whole = int64_t{c.width} * c.depth * (c.format.bits == 16 ? 2 : 1);
        std::string bytes(static_cast<size_t>(c.fileBytes < 0 ? whole : c.fileBytes), '\0');
        // Both bytes of a sample vary, and high bytes differ from low ones, so a swapped
        // order or a sample read one byte off shows.
        uint32_t state = 12345;
        for (char& b : bytes) {
            state = state * 1103515245u + 12345u;
            b = static_cast<char>(state >> 23);
        }
        writeFile("map.raw", bytes);
        Terrain t;
        ASSERT_TRUE(t.loadHeightmap("map.raw", c.width, c.depth, c.s, c.format));
        ASSERT_GT(t.vertexCount, 0);
        float highest = 0.0f;
        for (int32_t i = 0; i < t.vertexCount; ++i) {
            const float* v = &t.vertices[3 * static_cast<size_t>(i)];
            const float expected = plainHeight(bytes, c.width, static_cast<int32_t>(v[0]),
                                               static_cast<int32_t>(v[2]), c.format);
            ASSERT_EQ(bitsOf(v[1]), bitsOf(expected)) << "vertex " << i;
            highest = std::max(highest, v[1]);
        }
        // The octree's cubes hold the scaled heights, however tall.
        EXPECT_EQ(octreecheck::brokenRule(t), "");
        if (c.format.bits == 16 && c.fileBytes < 0 && c.format.vertical == 1.0f) {
            EXPECT_GT(highest, 255.0f);
        }
    }
}

TEST_F(HeightFormatTest, SixteenBitMapsCountTheirBytesAgainstThe32BitLimit) {
    // 32768 x 32768 samples: 1 GiB as bytes, which loads as far as the counts go, but 2 GiB
    // as 16-bit samples, which does not fit. Neither opens the file: nothing is read.
    EXPECT_TRUE(withinLoaderCounts(32768, 32768, 64, 1));
    EXPECT_FALSE(withinLoaderCounts(32768, 32768, 64, 2));
    Terrain t;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.loadHeightmap("missing.raw", 32768, 32768, 64, HeightFormat{16, 1.0f}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too large for 32-bit counts"),
              std::string::npos);
}

}  // namespace
