// math_quaternion_test.cpp - Quaternion and its interpolation: the edge cases as tables, then a
// cross-check against glm in double precision on seeded random rotations, where a transposed
// index or a swapped operand shows as a large error rather than a rounding one.
#include "math/quaternion.h"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

#include "test_support.h"

namespace {

const double kPi = 3.14159265358979323846;
const float kHalfRoot = 0.70710678f;  // sqrt(1/2), the components of a 90-degree rotation

// A few float ulps of a unit-sized value: what one rounding per stored value adds up to.
const double kUlps = 4.0;

// The same in degrees, for angles read back from a matrix of unit-sized floats.
const double kDegreeTolerance = kUlps * FLT_EPSILON * 180.0 / kPi;

// The four-float constructor takes an axis and angle, so components are set one by one.
Quaternion quat(float w, float x, float y, float z) {
    Quaternion q;
    q.w = w;
    q.x = x;
    q.y = y;
    q.z = z;
    return q;
}

// A quaternion and its negative describe the same rotation. The tests use this to put a key on the
// far side or to choose the sign to expect.
Quaternion negated(const Quaternion& q) { return quat(-q.w, -q.x, -q.y, -q.z); }

bool near(double got, double want) {
    // The bound is relative above 1 and absolute below it, so a wanted 0 still allows about
    // 4.8e-7. A NaN fails, since its comparison is false.
    return std::fabs(got - want) <= kUlps * FLT_EPSILON * std::max(1.0, std::fabs(want));
}

::testing::AssertionResult sameQuaternion(const Quaternion& got, const Quaternion& want,
                                          bool exact) {
    // Component 0 in the failure text is w. The sign counts: q and -q are reported as different,
    // so a test that accepts either must choose the matching one first.
    const float g[4] = {got.w, got.x, got.y, got.z};
    const float e[4] = {want.w, want.x, want.y, want.z};
    for (int k = 0; k < 4; ++k) {
        // An exact row also tells -0 from +0, which near cannot do.
        const bool ok = exact ? bitsOf(g[k]) == bitsOf(e[k]) : near(g[k], e[k]);
        if (!ok) {
            return ::testing::AssertionFailure()
                   << "(" << got.w << ", " << got.x << ", " << got.y << ", " << got.z
                   << ") differs from (" << want.w << ", " << want.x << ", " << want.y << ", "
                   << want.z << ") in component " << k;
        }
    }
    return ::testing::AssertionSuccess();
}

// One table row. The operation has already run when the row is built, so the loop over the table
// only compares.
struct Case {
    const char* what;
    Quaternion got;
    Quaternion want;
    bool exact;
};

// Angle first, then axis: w and z both come out near kHalfRoot.
Quaternion aboutZ90() { return Quaternion(float(kPi / 2), 0, 0, 1); }

// ---- Edge cases ------------------------------------------------------------------------------

TEST(Quaternion, ConstructionAndProductTable) {
    const Quaternion xQ(float(kPi / 2), 1, 0, 0);
    const Quaternion zQ(float(kPi / 2), 0, 0, 1);
    // A copy, because *= overwrites its left side and xQ is still needed for setProduct.
    Quaternion timesZ = xQ;
    timesZ *= zQ;
    Quaternion product;
    // setProduct(a, b) forms b (x) a, the same order as a *= b. With these two quarter turns only
    // the sign of y tells the orders apart: z (x) x has y = 0.5 and x (x) z has y = -0.5.
    product.setProduct(zQ, xQ);
    // The zero axis row must not become NaN from dividing by a zero length. Its vector part stays
    // 0 while w is still cos(0.5), about 0.878, so that result is not of unit length.
    const Case cases[] = {
        {"default", Quaternion(), quat(1, 0, 0, 0), true},
        {"axis is normalised", Quaternion(float(kPi / 2), 0, 0, 5),
         quat(kHalfRoot, 0, 0, kHalfRoot), false},
        {"zero axis", Quaternion(1, 0, 0, 0), quat(float(std::cos(0.5)), 0, 0, 0), false},
        {"x *= z is z (x) x", timesZ, quat(0.5f, 0.5f, 0.5f, 0.5f), false},
        {"setProduct(z, x) is x (x) z", product, quat(0.5f, 0.5f, -0.5f, 0.5f), false},
        {"conjugate", quat(0.5f, 0.5f, 0.5f, 0.5f).conjugate(), quat(0.5f, -0.5f, -0.5f, -0.5f),
         true},
        {"set copies each component", [] { Quaternion q; q.set(quat(1, 2, 3, 4)); return q; }(),
         quat(1, 2, 3, 4), true},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameQuaternion(c.got, c.want, c.exact)) << c.what;
    EXPECT_EQ(Quaternion().lengthSquared(), 1.0f);
}

TEST(Quaternion, ScalarsSumInOrder) {
    const Quaternion q = quat(4, 1, 2, 3);
    // The squares 16 + 1 + 4 + 9 give 30 and the products 32 + 5 + 12 + 21 give 70. Small whole
    // numbers make both sums exact in float.
    EXPECT_EQ(q.lengthSquared(), 30.0f);
    EXPECT_EQ(q.length(), float(std::sqrt(30.0)));
    EXPECT_EQ(q.dot(quat(8, 5, 6, 7)), 70.0f);
}

// toMatrix, zAxis and toEulerDegrees work on a unit quaternion and leave it stored.
TEST(Quaternion, ConversionsNormaliseInPlace) {
    Quaternion q = quat(2, 0, 0, 0);
    Matrix4 m;
    // Zeroed first so that toMatrix has to write the fourth row and column itself. Without that,
    // m[3][3] would stay 0 and the identity check would fail.
    m.setZero();
    q.toMatrix(m);
    EXPECT_TRUE(sameQuaternion(q, Quaternion(), true));
    const Matrix4 identity;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(bitsOf(m.m[i][j]), bitsOf(identity.m[i][j])) << i << ", " << j;
        }
    }

    // A half turn about z leaves the z axis in place, so v.z must be exactly 1 after the length of
    // 3 is divided out.
    q = quat(0, 0, 0, 3);
    Vector3 v;
    q.zAxis(v);
    EXPECT_TRUE(sameQuaternion(q, quat(0, 0, 0, 1), true));
    EXPECT_EQ(v.z, 1.0f);

    // Normalising divides by the length, 4, and keeps the sign: x becomes -1, not +1.
    q = quat(0, -4, 0, 0);
    float ax, ay, az;
    q.toEulerDegrees(ax, ay, az);
    EXPECT_TRUE(sameQuaternion(q, quat(0, -1, 0, 0), true));
}

TEST(Quaternion, EulerDegreesMatrixAndRoundTrips) {
    Quaternion q;
    q.setEulerDegrees(90, 0, 0);
    Matrix4 m;
    q.toMatrix(m);
    // For column vectors a turn of +90 about x has -sin at [1][2] and +sin at [2][1]. Exchanged
    // signs would mean a transposed matrix.
    EXPECT_NEAR(m.m[1][2], -1.0f, 1e-6);
    EXPECT_NEAR(m.m[2][1], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[1][1], 0.0f, 1e-6);
    EXPECT_NEAR(m.m[2][2], 0.0f, 1e-6);

    // +-90 rounds m[2][2] to about 6e-8, not 0, so these take the ordinary branch.
    const float angles[][3] = {{10, 20, 30},  {-120, 60, 170}, {45, -30, -100},
                               {0, -90, 0},   {0, 90, 0}};
    for (const auto& e : angles) {
        q.setEulerDegrees(e[0], e[1], e[2]);
        float ax, ay, az;
        q.toEulerDegrees(ax, ay, az);
        // The tolerance is about 2.7e-5 degrees, which the conversion to a quaternion, its matrix
        // and the angles must share.
        EXPECT_NEAR(ax, e[0], kDegreeTolerance) << e[0] << ", " << e[1] << ", " << e[2];
        EXPECT_NEAR(ay, e[1], kDegreeTolerance) << e[0] << ", " << e[1] << ", " << e[2];
        EXPECT_NEAR(az, e[2], kDegreeTolerance) << e[0] << ", " << e[1] << ", " << e[2];
    }
}

TEST(Quaternion, FromMatrixEdgeCases) {
    Quaternion tilted;
    // This rotation has w near -0.39, so its trace, 4 * w * w - 1, is about -0.38. Its largest
    // component is y, near -0.73; the extraction makes that one positive, so the table expects the
    // negated quaternion.
    tilted.setEulerDegrees(-120, 60, 170);
    // In the x and y tie, choosing y would give (0, -r, r, 0): the same rotation, but with signs
    // that sameQuaternion rejects.
    const float pi = float(kPi), r = kHalfRoot;
    // Half turns have trace -1; each axis makes a different diagonal element the largest. The
    // diagonal half turns tie two elements, and the lower index, whose component comes out
    // positive, must win.
    struct {
        const char* what;
        Quaternion source;
        Quaternion want;
    } const cases[] = {
        {"half turn about x", Quaternion(pi, 1, 0, 0), quat(0, 1, 0, 0)},
        {"half turn about y", Quaternion(pi, 0, 1, 0), quat(0, 0, 1, 0)},
        {"half turn about z", Quaternion(pi, 0, 0, 1), quat(0, 0, 0, 1)},
        {"trace below 0", tilted, negated(tilted)},
        {"x and y tie", Quaternion(pi, 1, -1, 0), quat(0, r, -r, 0)},
        {"x and z tie", Quaternion(pi, 1, 0, -1), quat(0, r, 0, -r)},
    };
    for (const auto& c : cases) {
        // toMatrix normalises its quaternion in place, so it needs a copy that is not const.
        Quaternion source = c.source;
        Matrix4 m;
        source.toMatrix(m);
        Quaternion back;
        back.setFromMatrix(m);
        EXPECT_TRUE(sameQuaternion(back, c.want, false)) << c.what;
    }
}

TEST(Quaternion, AxisAngle) {
    float x, y, z, angle;
    aboutZ90().toAxisAngle(x, y, z, angle);
    EXPECT_NEAR(x, 0.0f, 1e-7);
    EXPECT_NEAR(y, 0.0f, 1e-7);
    EXPECT_NEAR(z, 1.0f, 1e-7);
    // The angle comes back in radians and is the full turn, not the half angle stored in w.
    EXPECT_FLOAT_EQ(angle, float(kPi / 2));

    // The identity has a zero vector part and so no axis of its own. The x axis with angle 0 is
    // returned, which keeps the axis at unit length.
    Quaternion().toAxisAngle(x, y, z, angle);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(angle, 0.0f);
}

// normalize does not catch a zero length, so each component turns into NaN. invert does catch it
// and returns the identity for the same input, as the interpolation table shows.
TEST(Quaternion, ZeroQuaternionNormalisesToNaN) {
    Quaternion q = quat(0, 0, 0, 0);
    q.normalize();
    EXPECT_TRUE(std::isnan(q.w) && std::isnan(q.x) && std::isnan(q.y) && std::isnan(q.z));
}

TEST(QuaternionInterpolation, EdgeCaseTable) {
    Quaternion from, to;
    from.setEulerDegrees(10, 20, 30);
    to.setEulerDegrees(-40, 5, 60);
    const Quaternion z90 = aboutZ90();
    const Quaternion diagonal = quat(0.5f, 0.5f, 0.5f, 0.5f);

    // Each row is the operation on a fresh quaternion; the operands are values, not this.
    auto slerp = [](Quaternion a, Quaternion b, float t) {
        Quaternion r;
        r.slerp(a, b, t);
        return r;
    };
    // The arguments run start key, start control, end control, end key. At t = 0 and t = 1 the
    // controls must drop out, so the table can pass unrelated rotations for them.
    auto squad = [](Quaternion a, Quaternion p, Quaternion q, Quaternion b, float t) {
        Quaternion r;
        r.squad(a, p, q, b, t);
        return r;
    };
    // invert, log and exp change their own object, so these helpers take the argument by value and
    // hand the changed copy back.
    auto inverted = [](Quaternion q) {
        q.invert();
        return q;
    };
    auto logOf = [](Quaternion q) {
        q.log();
        return q;
    };
    auto expOf = [](Quaternion q) {
        q.exp();
        return q;
    };
    // The result is the log of the turn that leads from a to b. From the identity to z90 that is
    // simply the log of z90.
    auto lnDif = [](Quaternion a, Quaternion b) {
        Quaternion r;
        r.setLnDif(a, b);
        return r;
    };
    auto control = [](Quaternion prev, Quaternion cur, Quaternion next) {
        Quaternion r;
        r.setSplineControl(prev, cur, next);
        return r;
    };
    // A log stores the half angle along the axis, so the 90-degree turn about z gives pi / 4 in z.
    const float quarterPi = float(kPi / 4);
    // Orthogonal keys (their dot product is exactly 0) with every component different: the far
    // key keeps its sign, and halfway is their sum over sqrt(2).
    const Quaternion ortho0 = quat(0.125f, 0.25f, 0.375f, 0.5f);
    // The products 0.03125, -0.03125, 0.1875 and -0.1875 cancel without rounding. Were a dot
    // product of 0 treated as the far side, halfway would be (-0.125, 0.375, -0.125, 0.875) *
    // kHalfRoot instead.
    const Quaternion ortho1 = quat(0.25f, -0.125f, 0.5f, -0.375f);
    // w = -1/2 with a vector part of length sqrt(3)/2 along (2, 3, 6) / 7: a turn of 240
    // degrees, whose half angle 2 pi / 3 is past a quarter turn.
    const double half = std::sqrt(3.0) / 2;
    // (2, 3, 6) / 7 is a unit vector, as 4 + 9 + 36 = 49, so the components square to 1/4 + 3/4 =
    // 1.
    const Quaternion obtuse = quat(-0.5f, float(half * 2 / 7), float(half * 3 / 7),
                                   float(half * 6 / 7));
    // The arc sine of the vector length alone would give pi / 3. The sign of w is needed to reach
    // 2 pi / 3.
    const double third = 2 * kPi / 3;
    // The far side rows give a negative dot product, and it is the second key that flips: t = 0
    // still returns from with its own sign. In the small rotation row w is exactly 1, so its arc
    // cosine would be 0 and the angle has to come from the vector part. invert also normalises,
    // which is why (2, 0, 0, 0) gives w = 1 and not 0.5.
    const Case cases[] = {
        {"slerp t = 0", slerp(from, to, 0), from, false},
        {"slerp t = 1", slerp(from, to, 1), to, false},
        {"slerp t = 0, far side", slerp(from, negated(to), 0), from, false},
        {"slerp t = 1, far side", slerp(from, negated(to), 1), to, false},
        {"slerp halfway", slerp(Quaternion(), z90, 0.5f),
         quat(float(std::cos(kPi / 8)), 0, 0, float(std::sin(kPi / 8))), false},
        {"slerp to the negative", slerp(Quaternion(), negated(z90), 1), z90, false},
        {"slerp with itself", slerp(diagonal, diagonal, 0.3f), diagonal, false},
        {"slerp between orthogonal keys", slerp(ortho0, ortho1, 0.5f),
         quat(0.375f * kHalfRoot, 0.125f * kHalfRoot, 0.875f * kHalfRoot, 0.125f * kHalfRoot),
         false},
        {"squad t = 0", squad(from, z90, diagonal, to, 0), from, false},
        {"squad t = 1", squad(from, z90, diagonal, to, 1), to, false},
        {"invert", inverted(quat(2, 0, 0, 0)), quat(1, -0.0f, -0.0f, -0.0f), true},
        {"invert zero", inverted(quat(0, 0, 0, 0)), Quaternion(), true},
        // Short, but far longer than the nearly-zero length that counts as none.
        {"invert a short quaternion", inverted(quat(4e-4f, 1e-4f, 2e-4f, 3e-4f)),
         quat(float(4 / std::sqrt(30.0)), float(-1 / std::sqrt(30.0)),
              float(-2 / std::sqrt(30.0)), float(-3 / std::sqrt(30.0))),
         false},
        {"log", logOf(z90), quat(0, 0, 0, quarterPi), false},
        {"log with w below 0", logOf(obtuse),
         quat(0, float(third * 2 / 7), float(third * 3 / 7), float(third * 6 / 7)), false},
        {"log of a small rotation", logOf(quat(1, 1e-4f, 2e-4f, 3e-4f)),
         quat(0, 1e-4f, 2e-4f, 3e-4f), false},
        {"exp", expOf(quat(0, 0, 0, quarterPi)), z90, false},
        {"log of identity", logOf(Quaternion()), quat(0, 0, 0, 0), true},
        {"exp ignores w", expOf(quat(5, 0, 0, 0)), Quaternion(), true},
        {"setLnDif", lnDif(Quaternion(), z90), quat(0, 0, 0, quarterPi), false},
        {"control of a still key", control(from, from, from), from, false},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameQuaternion(c.got, c.want, c.exact)) << c.what;
}

TEST(QuaternionInterpolation, OperandMayBeThis) {
    Quaternion q, r;
    q.setEulerDegrees(10, 20, 30);
    r.setEulerDegrees(-40, 5, 60);
    Quaternion separate;
    // multiply(q, r) forms q (x) r, the reverse of setProduct(q, r).
    separate.multiply(q, r);
    Quaternion left = q;
    // The destination is also the left operand, so a component written before the last read of the
    // old ones would spoil the rest. Equal bits with the separate result rule that out; the next
    // case does the same for the right operand.
    left.multiply(left, r);
    Quaternion right = r;
    right.multiply(q, right);
    EXPECT_TRUE(sameQuaternion(left, separate, true));
    EXPECT_TRUE(sameQuaternion(right, separate, true));

    Quaternion between;
    between.slerp(q, r, 0.25f);
    Quaternion self = q;
    // slerp has the same duty when its start key is the object being written.
    self.slerp(self, r, 0.25f);
    EXPECT_TRUE(sameQuaternion(self, between, true));
}

// ---- Cross-check against glm -----------------------------------------------------------------

const int kSamples = 300;

// The constructor takes w first. Widening float to double is exact, so glm works on the very
// values under test.
glm::dquat toGlm(const Quaternion& q) { return glm::dquat(q.w, q.x, q.y, q.z); }

Quaternion fromGlm(const glm::dquat& q) {
    return quat(float(q.w), float(q.x), float(q.y), float(q.z));
}

// Its own uniform draw, because the standard distributions differ between libraries and a
// failing seed must fail everywhere.
class Random {
public:
    explicit Random(unsigned seed) : engine(seed) {}
    // The shift keeps 24 of the 32 random bits and 16777216 is 2 to the 24th, so the fraction runs
    // from 0 up to but not including 1: lo can be drawn, hi cannot.
    double uniform(double lo, double hi) { return lo + (hi - lo) * (engine() >> 8) / 16777216.0; }
    // Uniformly distributed over rotations, as a float quaternion.
    Quaternion rotation() {
        // u1 divides the unit length between two pairs of components, and u2 and u3 are the angles
        // inside the pairs. With u1 = 0.36, a = 0.8 and b = 0.6, whose squares add up to 1.
        // Without the square roots the rotations would not be evenly spread.
        const double u1 = uniform(0, 1), u2 = uniform(0, 2 * kPi), u3 = uniform(0, 2 * kPi);
        const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
        return quat(float(a * std::sin(u2)), float(a * std::cos(u2)), float(b * std::sin(u3)),
                    float(b * std::cos(u3)));
    }

private:
    std::mt19937 engine;
};

::testing::AssertionResult sameAsOracle(const Quaternion& got, const glm::dquat& want) {
    // glm's answer is rounded to float once before the comparison. The sign must agree as well.
    return sameQuaternion(got, fromGlm(want), false);
}

// m[i][j] is R(i, j), row i and column j, where glm's column-major g[j][i] is the same element.
TEST(QuaternionOracle, RotationMatrixLayout) {
    Random random(1);
    for (int n = 0; n < kSamples; ++n) {
        Quaternion q = random.rotation();
        // Rounding to float leaves the length slightly off 1. toMatrix divides that out, so the
        // reference must do so too.
        const glm::dmat3 g = glm::mat3_cast(glm::normalize(toGlm(q)));
        // toMatrix normalises its object, so it works on a copy, and q stays as drawn for zAxis
        // below.
        Quaternion copy = q;
        Matrix4 m;
        copy.toMatrix(m);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                // Outside the 3x3 block the wanted matrix is the identity.
                const double want = (i < 3 && j < 3) ? g[j][i] : (i == j ? 1.0 : 0.0);
                EXPECT_TRUE(near(m.m[i][j], want)) << "sample " << n << ", m[" << i << "][" << j
                                                   << "] = " << m.m[i][j] << ", want " << want;
            }
        }
        // Both the row-vector product and zAxis read the block as its transpose.
        const Vector3 v(float(random.uniform(-1, 1)), float(random.uniform(-1, 1)),
                        float(random.uniform(-1, 1)));
        const Vector3 moved = v * m;
        const glm::dvec3 wantMoved = glm::transpose(g) * glm::dvec3(v.x, v.y, v.z);
        copy = q;
        Vector3 axis;
        copy.zAxis(axis);
        for (int k = 0; k < 3; ++k) {
            // Indexing from &moved.x needs Vector3 to hold x, y and z as consecutive floats.
            EXPECT_TRUE(near((&moved.x)[k], wantMoved[k])) << "sample " << n << ", v * m";
            // g[k][2] is R(2, k), so zAxis returns the third row of the rotation, not its third
            // column.
            EXPECT_TRUE(near((&axis.x)[k], g[k][2])) << "sample " << n << ", zAxis";
        }
    }
}

TEST(QuaternionOracle, ProductsAndConstruction) {
    Random random(2);
    for (int n = 0; n < kSamples; ++n) {
        const Quaternion a = random.rotation(), b = random.rotation();
        const glm::dquat ga = toGlm(a), gb = toGlm(b);
        Quaternion r;
        r.setProduct(a, b);
        // In gb * ga the turn a acts first and b second, for column vectors.
        EXPECT_TRUE(sameAsOracle(r, gb * ga)) << "setProduct, sample " << n;
        r.multiply(a, b);
        EXPECT_TRUE(sameAsOracle(r, ga * gb)) << "multiply, sample " << n;
        r = a;
        r *= b;
        EXPECT_TRUE(sameAsOracle(r, gb * ga)) << "*=, sample " << n;

        // Matrix products compose in the same order as setProduct: R(b) * R(a).
        Quaternion ca = a, cb = b;
        Matrix4 ma, mb;
        ca.toMatrix(ma);
        cb.toMatrix(mb);
        const Matrix4 mab = ma * mb;
        const glm::dmat3 g =
            glm::mat3_cast(glm::normalize(gb)) * glm::mat3_cast(glm::normalize(ga));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // mab is read by row and glm by column, hence the exchanged indices.
                EXPECT_TRUE(near(mab.m[i][j], g[j][i])) << "matrix product, sample " << n;
            }
        }

        const double angle = random.uniform(-kPi, kPi);
        // The axis is deliberately not of unit length, so setAxisAngle has to normalise it.
        const glm::dvec3 axis(random.uniform(-3, 3), random.uniform(-3, 3), random.uniform(-3, 3));
        r.setAxisAngle(float(angle), float(axis.x), float(axis.y), float(axis.z));
        const glm::dvec3 unitAxis = glm::normalize(glm::dvec3(float(axis.x), float(axis.y),
                                                              float(axis.z)));
        // The angle and axis are narrowed to float before glm sees them. Both sides then start
        // from equal numbers, and only the error of setAxisAngle is measured.
        EXPECT_TRUE(sameAsOracle(r, glm::angleAxis(double(float(angle)), unitAxis)))
            << "setAxisAngle, sample " << n;

        const float ex = float(random.uniform(-kPi, kPi)), ey = float(random.uniform(-kPi, kPi)),
                    ez = float(random.uniform(-kPi, kPi));
        // The x turn is the rightmost factor and so acts first, then y, then z. The three-float
        // constructor takes its angles in radians.
        const glm::dquat euler = glm::angleAxis(double(ez), glm::dvec3(0, 0, 1)) *
                                 glm::angleAxis(double(ey), glm::dvec3(0, 1, 0)) *
                                 glm::angleAxis(double(ex), glm::dvec3(1, 0, 0));
        EXPECT_TRUE(sameAsOracle(Quaternion(ex, ey, ez), euler)) << "setEuler, sample " << n;
        const double toDegrees = 180.0 / kPi;
        // The same three angles go through degrees here; the extra rounding has to fit within the
        // same tolerance.
        r.setEulerDegrees(float(ex * toDegrees), float(ey * toDegrees), float(ez * toDegrees));
        EXPECT_TRUE(sameAsOracle(r, euler)) << "setEulerDegrees, sample " << n;
    }
}

// The result is the quaternion or its negative; all four ways through are taken and counted.
TEST(QuaternionOracle, FromMatrixRecoversTheRotation) {
    Random random(3);
    // Slots 0 to 2 count samples by their largest diagonal element, and slot 3 counts those with a
    // positive trace.
    int branches[4] = {0, 0, 0, 0};
    for (int n = 0; n < kSamples; ++n) {
        Quaternion q = random.rotation();
        Matrix4 m;
        q.toMatrix(m);
        Quaternion back;
        back.setFromMatrix(m);
        // A negative dot product means that back came out as the other of the two signs. q has
        // been normalised by toMatrix at this point.
        const Quaternion want = back.dot(q) < 0 ? negated(q) : q;
        EXPECT_TRUE(sameQuaternion(back, want, false)) << "sample " << n;

        const float d[3] = {m.m[0][0], m.m[1][1], m.m[2][2]};
        // The strict comparisons give a tie to the lower index, matching the rule in
        // FromMatrixEdgeCases: the diagonal (0, 0, -1) selects 0.
        const int largest = d[1] > d[0] ? (d[2] > d[1] ? 2 : 1) : (d[2] > d[0] ? 2 : 0);
        ++branches[m.m[0][0] + m.m[1][1] + m.m[2][2] > 0 ? 3 : largest];
    }
    // A changed seed or a smaller kSamples could leave one way almost unused, and this check would
    // then fail instead of hiding it.
    for (int k = 0; k < 4; ++k) EXPECT_GT(branches[k], 10) << "branch " << k;
}

// y is kept off +-90: near the lock x and z lose precision as 1 / cos(y).
TEST(QuaternionOracle, EulerDegreeRoundTrips) {
    Random random(4);
    for (int n = 0; n < kSamples; ++n) {
        // x and z stop at 179 because a turn near 180 may come back near -180, the same rotation
        // but far off as a number.
        const float ax = float(random.uniform(-179, 179)), ay = float(random.uniform(-80, 80)),
                    az = float(random.uniform(-179, 179));
        Quaternion q;
        q.setEulerDegrees(ax, ay, az);
        float bx, by, bz;
        q.toEulerDegrees(bx, by, bz);
        // At y = 80 the factor 1 / cos(y) is about 5.8, which widens the bound from 2.7e-5 to
        // about 1.6e-4 degrees. y itself keeps the plain bound.
        const double tolerance = kDegreeTolerance / std::cos(ay * kPi / 180.0);
        EXPECT_NEAR(bx, ax, tolerance) << ax << ", " << ay << ", " << az;
        EXPECT_NEAR(by, ay, kDegreeTolerance) << ax << ", " << ay << ", " << az;
        EXPECT_NEAR(bz, az, tolerance) << ax << ", " << ay << ", " << az;
    }
}

TEST(QuaternionOracle, SlerpTakesTheShorterArc) {
    Random random(5);
    int farSide = 0;
    for (int n = 0; n < kSamples; ++n) {
        const Quaternion a = random.rotation(), b = random.rotation();
        const float t = float(random.uniform(0, 1));
        Quaternion r;
        r.slerp(a, b, t);
        // glm's slerp also negates the second key when the dot product is below 0, so the results
        // can be compared with their signs.
        EXPECT_TRUE(sameAsOracle(r, glm::slerp(toGlm(a), toGlm(b), double(t))))
            << "sample " << n << ", t = " << t;
        // The comparison adds 1 for each pair whose keys lie on opposite sides.
        farSide += a.dot(b) < 0;
    }
    // About half of all random pairs should need the flip. Requiring more than 75 of 300 makes
    // sure that the shorter arc was really tested.
    EXPECT_GT(farSide, kSamples / 4);
}

// Keys a modest turn apart keep every dot product positive, where glm's squad, which does not
// flip signs, describes the same curve.
TEST(QuaternionOracle, SquadThroughSplineControls) {
    Random random(6);
    Quaternion keys[5];
    for (int n = 0; n < kSamples / 10; ++n) {
        keys[0] = random.rotation();
        for (int k = 1; k < 5; ++k) {
            // A turn of at most 1 radian has a half angle of at most 0.5, so neighbouring keys
            // have a dot product of at least cos(0.5), about 0.88.
            Quaternion step(float(random.uniform(0.1, 1.0)), float(random.uniform(-1, 1)),
                            float(random.uniform(-1, 1)), float(random.uniform(-1, 1)));
            keys[k].multiply(keys[k - 1], step);
        }
        Quaternion controls[5];
        glm::dquat wantControls[5];
        // A control needs a key on both sides, so the first and last of the five keys get none.
        for (int k = 1; k < 4; ++k) {
            controls[k].setSplineControl(keys[k - 1], keys[k], keys[k + 1]);
            wantControls[k] =
                glm::intermediate(toGlm(keys[k - 1]), toGlm(keys[k]), toGlm(keys[k + 1]));
            EXPECT_TRUE(sameAsOracle(controls[k], wantControls[k])) << "sample " << n;
        }
        for (float t : {0.2f, 0.5f, 0.9f}) {
            Quaternion r;
            // This is the segment from keys[1] to keys[2], each with its own control.
            r.squad(keys[1], controls[1], controls[2], keys[2], t);
            // glm takes both keys first and then both controls, while squad puts the controls
            // between the keys. Both sides get the same float controls, so an error in those
            // cannot show up here as one in squad.
            const glm::dquat want = glm::squad(toGlm(keys[1]), toGlm(keys[2]),
                                               toGlm(controls[1]), toGlm(controls[2]), double(t));
            EXPECT_TRUE(sameAsOracle(r, want)) << "sample " << n << ", t = " << t;
        }
    }
}

}  // namespace
