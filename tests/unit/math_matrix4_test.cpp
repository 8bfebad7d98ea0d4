// math_matrix4_test.cpp - Matrix4's element indices and operand order, its Euler-angle
// extraction with the signs of its zeros, the Vector3 product, and Float3.
#include "math/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"

namespace {

// Element k sits at row k / 4, column k % 4, so k = 7 is m[1][3]. Failure messages report this
// flat index.
float& element(Matrix4& m, int k) { return m.m[k / 4][k % 4]; }
float element(const Matrix4& m, int k) { return m.m[k / 4][k % 4]; }

// Element k holds k + 1: every index is told apart and none is zero.
Matrix4 numbered() {
    Matrix4 m;
    for (int k = 0; k < 16; ++k) element(m, k) = float(k + 1);
    return m;
}

// Equal bits are stricter than equal values: +0 and -0 differ here, so this suits only results
// that must come out exactly.
void expectBits(const Matrix4& got, const Matrix4& want, const char* what) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(bitsOf(element(got, k)), bitsOf(element(want, k)))
            << what << ": element " << k << " = " << element(got, k);
    }
}

// The exact rotation block of Rz(g) * Ry(b) * Rx(a) for column vectors, rounded once.
Matrix4 eulerMatrix(double a, double b, double g, double cosB) {
    // cosB comes from the caller because std::cos of 90 degrees in double is about 6e-17. The
    // locked cases pass 0.0, so the terms scaled by it are exact zeros.
    const double ca = std::cos(a), sa = std::sin(a), sb = std::sin(b);
    const double cg = std::cos(g), sg = std::sin(g), cb = cosB;
    const double r[3][3] = {
        {cg * cb, cg * sb * sa - sg * ca, cg * sb * ca + sg * sa},
        {sg * cb, sg * sb * sa + cg * ca, sg * sb * ca - cg * sa},
        {-sb, cb * sa, cb * ca},
    };
    // A default Matrix4 is the identity, so writing the 3x3 block leaves a proper fourth row and
    // column.
    Matrix4 m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m.m[i][j] = float(r[i][j]);
    }
    return m;
}

// Kept in double so that eulerMatrix rounds only its finished elements to float.
const double kRadian = 3.14159265358979323846 / 180.0;

TEST(Matrix4, IdentityZeroAndTranspose) {
    Matrix4 want;
    // The multiples of 5 are the diagonal: 0, 5, 10 and 15.
    for (int k = 0; k < 16; ++k) element(want, k) = (k % 5 == 0) ? 1.0f : 0.0f;
    expectBits(Matrix4(), want, "default");

    Matrix4 m;
    m.setZero();
    for (int k = 0; k < 16; ++k) EXPECT_EQ(bitsOf(element(m, k)), 0u) << "element " << k;

    m = numbered();
    m.transpose();
    Matrix4 swapped;
    for (int i = 0; i < 4; ++i) {
        // numbered() holds 4 * i + j + 1 at [i][j], so swapping the indices gives this value:
        // [0][1] goes from 2 to 5.
        for (int j = 0; j < 4; ++j) swapped.m[i][j] = float(4 * j + i + 1);
    }
    expectBits(m, swapped, "transposed");
    m.transpose();
    expectBits(m, numbered(), "transposed twice");
}

TEST(Matrix4, ElementwiseOperatorsFillAllSixteen) {
    const Matrix4 a = numbered();
    Matrix4 b;
    // b is 100 times a, so each index has its own sum and difference. The last element gives 16 +
    // 1600 = 1616 and 16 - 1600 = -1584, whole numbers that float holds exactly.
    for (int k = 0; k < 16; ++k) element(b, k) = float(100 * (k + 1));
    const Matrix4 sum = a + b, difference = a - b, doubled = a * 2.0f;
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(element(sum, k), float(101 * (k + 1))) << "sum, element " << k;
        EXPECT_EQ(element(difference, k), float(-99 * (k + 1))) << "difference, element " << k;
        EXPECT_EQ(element(doubled, k), float(2 * (k + 1))) << "scaled, element " << k;
    }
}

TEST(Matrix4, ProductOrderAndPrecision) {
    Matrix4 a;
    a.m[1][0] = 2.0f;
    Matrix4 b;
    b.m[0][1] = 3.0f;
    const Matrix4 ab = a * b, ba = b * a;
    // The right operand supplies the rows: (a * b)[0][0] is b[0][0] * a[0][0] + b[0][1] * a[1][0]
    // = 1 + 3 * 2 = 7. The textbook order would put the 7 at [1][1], which is where b * a has it.
    EXPECT_EQ(ab.m[0][0], 7.0f);
    EXPECT_EQ(ab.m[0][1], 3.0f);
    EXPECT_EQ(ab.m[1][0], 2.0f);
    EXPECT_EQ(ab.m[1][1], 1.0f);
    EXPECT_EQ(ba.m[0][0], 1.0f);
    EXPECT_EQ(ba.m[0][1], 3.0f);
    EXPECT_EQ(ba.m[1][0], 2.0f);
    EXPECT_EQ(ba.m[1][1], 7.0f);

    const Matrix4 n = numbered(), id;
    expectBits(n * id, n, "times identity");
    expectBits(id * n, n, "identity times");

    // 1e8 + 1 - 1e8 is 1 only when the sum is not rounded to float on the way.
    Matrix4 c;
    c.setZero();
    c.m[0][0] = 1e8f;
    c.m[1][0] = 1.0f;
    c.m[2][0] = -1e8f;
    Matrix4 d;
    d.setZero();
    // Row 0 of the right operand meets column 0 of the left one, so the three large and small
    // terms all land in element [0][0].
    d.m[0][0] = d.m[0][1] = d.m[0][2] = 1.0f;
    EXPECT_EQ((c * d).m[0][0], 1.0f);
}

TEST(Matrix4, VectorProductReadsOnlyTheRotationBlock) {
    Matrix4 m;
    // Row 3 is where a row-vector product would find a translation. If it were added, x would come
    // out as 8 instead of 1.
    m.m[3][0] = 7.0f;
    m.m[3][1] = 8.0f;
    m.m[3][2] = 9.0f;
    const Vector3 v = Vector3(1, -2, 3) * m;
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.0f);

    m.setIdentity();
    // The vector is a row, so m[0][1] carries x into y. Read as a column vector's matrix, the same
    // element would leave y at 0.
    m.m[0][1] = 1.0f;
    const Vector3 w = Vector3(1, 0, 0) * m;
    EXPECT_EQ(w.x, 1.0f);
    EXPECT_EQ(w.y, 1.0f);
    EXPECT_EQ(w.z, 0.0f);

    // Elements 3, 7 and 11 to 15 are large enough to show if they were read.
    Matrix4 n = numbered();
    for (int k : {3, 7, 11, 12, 13, 14, 15}) element(n, k) = 1e6f;
    // The weights 1, 10 and 100 show which elements were used: x is 1 + 50 + 900 = 951, while a
    // transposed read would give 1 + 20 + 300 = 321.
    const Vector3 u = Vector3(1, 10, 100) * n;
    EXPECT_EQ(u.x, 1.0f * 1 + 10.0f * 5 + 100.0f * 9);
    EXPECT_EQ(u.y, 1.0f * 2 + 10.0f * 6 + 100.0f * 10);
    EXPECT_EQ(u.z, 1.0f * 3 + 10.0f * 7 + 100.0f * 11);
}

// The signs of the zeros are part of the result, so the table compares bits.
TEST(Matrix4, EulerAnglesOfExactMatrices) {
    Matrix4 lockedDown;
    // Starting from +0 everywhere means that a -0 in an expected angle comes from the extraction
    // and not from the input.
    lockedDown.setZero();
    lockedDown.m[2][0] = 1.0f;
    lockedDown.m[0][2] = -1.0f;
    lockedDown.m[1][1] = 1.0f;
    Matrix4 lockedUp = lockedDown;
    // Element [2][0] is -sin(y), so reversing it and [0][2] turns y = -90 into y = +90.
    lockedUp.m[2][0] = -1.0f;
    lockedUp.m[0][2] = 1.0f;
    struct Case {
        const char* what;
        Matrix4 m;
        float x, y, z;
    };
    // At the lock x and z turn about the same axis and cannot be separated. The whole turn goes
    // into x, 30 + 20 = 50 or 30 - 20 = 10, and z is reported as -0.
    const Case cases[] = {
        {"identity", Matrix4(), 0.0f, -0.0f, 0.0f},
        {"y = -90", lockedDown, -0.0f, -90.0f, -0.0f},
        {"y = +90", lockedUp, 0.0f, 90.0f, -0.0f},
        // Locked: x carries x + z at -90 and x - z at +90.
        {"x 30, y -90, z 20", eulerMatrix(30 * kRadian, -90 * kRadian, 20 * kRadian, 0.0), 50.0f,
         -90.0f, -0.0f},
        {"x 30, y 90, z 20", eulerMatrix(30 * kRadian, 90 * kRadian, 20 * kRadian, 0.0), 10.0f,
         90.0f, -0.0f},
    };
    for (const Case& c : cases) {
        float x, y, z;
        c.m.toEulerAngles(x, y, z);
        EXPECT_EQ(bitsOf(x), bitsOf(c.x)) << c.what << ": x = " << x;
        EXPECT_EQ(bitsOf(y), bitsOf(c.y)) << c.what << ": y = " << y;
        EXPECT_EQ(bitsOf(z), bitsOf(c.z)) << c.what << ": z = " << z;
    }
}

TEST(Matrix4, EulerAnglesOfGeneralRotations) {
    // The y angles stay inside +-90, so each rotation has one such triple to return. The x and z
    // values beyond +-90 come back right only if the quadrant is resolved from both sine and
    // cosine.
    const float angles[][3] = {{10, 20, 30}, {-120, 60, 170}, {45, -30, -100}};
    for (const auto& e : angles) {
        const double b = e[1] * kRadian;
        const Matrix4 m = eulerMatrix(e[0] * kRadian, b, e[2] * kRadian, std::cos(b));
        float x, y, z;
        m.toEulerAngles(x, y, z);
        // One float rounding of the matrix moves an angle by about 1e-7 rad, 6e-6 degrees.
        EXPECT_NEAR(x, e[0], 3e-5) << e[0] << ", " << e[1] << ", " << e[2];
        EXPECT_NEAR(y, e[1], 3e-5) << e[0] << ", " << e[1] << ", " << e[2];
        EXPECT_NEAR(z, e[2], 3e-5) << e[0] << ", " << e[1] << ", " << e[2];
    }
}

TEST(Float3, OperationTable) {
    // The 9s would remain visible if set missed a component, and the -0 checks that the sign of a
    // zero is copied too.
    Float3 copied(9, 9, 9);
    copied.set(Float3(-0.0f, 5, 6));
    Float3 assigned;
    assigned.set(4, 5, 6);
    struct Case {
        const char* what;
        Float3 got;
        Float3 want;
    };
    // The expected values are exact in float, so the rows can be compared by bits: 2 * 0.5 is
    // exactly 1.
    const Case cases[] = {
        {"default is +0", Float3(), Float3(0.0f, 0.0f, 0.0f)},
        {"constructor order", Float3(1, 2, 3), Float3(1, 2, 3)},
        {"set from floats", assigned, Float3(4, 5, 6)},
        {"set from a Float3", copied, Float3(-0.0f, 5, 6)},
        {"sum", Float3(1, 2, 3) + Float3(10, 20, 30), Float3(11, 22, 33)},
        {"difference", Float3(1, 2, 3) - Float3(10, 20, 30), Float3(-9, -18, -27)},
        {"scale", Float3(1, -2, 4) * 0.5f, Float3(0.5f, -1, 2)},
        {"component product", Float3(1, 2, 3) * Float3(2, 0.5f, -1), Float3(2, 1, -3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(c.got.x), bitsOf(c.want.x)) << c.what << ": x = " << c.got.x;
        EXPECT_EQ(bitsOf(c.got.y), bitsOf(c.want.y)) << c.what << ": y = " << c.got.y;
        EXPECT_EQ(bitsOf(c.got.z), bitsOf(c.want.z)) << c.what << ": z = " << c.got.z;
    }
}

}  // namespace
