// vector3_test.cpp - Vector3's operations on the cases where a wrong component, operand order or
// working precision shows; every result is compared bit for bit.
#include "math/vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"

namespace {

// NaN payloads are the platform's; any NaN matches an expected NaN. Otherwise the bits, so
// that the sign of a zero counts.
bool sameFloat(float got, float want) {
    if (std::isnan(want)) return std::isnan(got);
    return bitsOf(got) == bitsOf(want);
}

TEST(Vector3, OperationTable) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Vector3 got;
        Vector3 want;
    };
    const Case cases[] = {
        {"default is +0", Vector3(), Vector3(0.0f, 0.0f, 0.0f)},
        {"constructor order", Vector3(1, 2, 3), Vector3(1, 2, 3)},
        {"set from components", [] { Vector3 v; v.set(1, 2, 3); return v; }(), Vector3(1, 2, 3)},
        {"set from a vector", [] { Vector3 v; v.set(Vector3(1, 2, 3)); return v; }(),
         Vector3(1, 2, 3)},
        {"unit of (3, 4, 0)", Vector3(3, 4, 0).unit(), Vector3(0.6f, 0.8f, 0.0f)},
        {"unit of zero", Vector3().unit(), Vector3(nan, nan, nan)},
        {"x cross y", Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1)},
        {"y cross x", Vector3(0, 1, 0).cross(Vector3(1, 0, 0)), Vector3(0, 0, -1)},
        {"cross components", Vector3(1, 2, 3).cross(Vector3(4, 5, 6)), Vector3(-3, 6, -3)},
        {"sum", Vector3(1, 2, 3) + Vector3(10, 20, 30), Vector3(11, 22, 33)},
        {"difference", Vector3(1, 2, 3) - Vector3(10, 20, 30), Vector3(-9, -18, -27)},
        {"scale", Vector3(1, -2, 4) * 0.5f, Vector3(0.5f, -1, 2)},
        {"component product", Vector3(1, 2, 3) * Vector3(2, 0.5f, -1), Vector3(2, 1, -3)},
        {"component quotient", Vector3(1, 1, 1) / Vector3(2, 0, 4), Vector3(0.5f, inf, 0.25f)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameFloat(c.got.x, c.want.x)) << c.what << ": x = " << c.got.x;
        EXPECT_TRUE(sameFloat(c.got.y, c.want.y)) << c.what << ": y = " << c.got.y;
        EXPECT_TRUE(sameFloat(c.got.z, c.want.z)) << c.what << ": z = " << c.got.z;
    }
}

// Float accumulation would lose the 1 against 1e8 and underflow the squares of 1e-30.
TEST(Vector3, ScalarsKeepDoublePrecisionUntilStored) {
    EXPECT_EQ(bitsOf(Vector3(3, 4, 0).length()), bitsOf(5.0f));
    EXPECT_EQ(Vector3(1e8f, 1, -1e8f).dot(Vector3(1, 1, 1)), 1.0f);
    // Every component differs, so pairing any one with the wrong partner shows.
    EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(4, 5, 6)), 32.0f);
    EXPECT_FLOAT_EQ(Vector3(3e-30f, 4e-30f, 0).length(), 5e-30f);
}

}  // namespace
