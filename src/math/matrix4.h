// matrix4.h - the four-by-four single-precision matrix, the plain three-float Float3, and the
// product of a Vector3 with a matrix.
#pragma once

#include <type_traits>

#include "math/vector3.h"

// Element m[i][j] is float 4*i + j of the block. The product below treats m[i][j] as column i,
// row j (OpenGL's storage order); rotations made from quaternions are written as m[i][j] =
// R(i, j), row i and column j, and toEulerAngles reads them that way.
struct Matrix4 {
    float m[4][4];

    Matrix4();

    void setIdentity();
    void setZero();
    void transpose();
    // Degrees of R = Rz(z) * Ry(y) * Rx(x) for m[i][j] = R(i, j); y in [-90, 90]. When y is
    // at +-90 the x and z rotations cannot be told apart, so z comes back 0 and x takes both.
    void toEulerAngles(float& x, float& y, float& z) const;
};

Matrix4 operator+(const Matrix4& a, const Matrix4& b);
Matrix4 operator-(const Matrix4& a, const Matrix4& b);
Matrix4 operator*(const Matrix4& m, float s);
// r.m[i][j] = sum over k of a.m[k][j] * b.m[i][k]: a is the left factor in column-major reading.
Matrix4 operator*(const Matrix4& a, const Matrix4& b);

// Only the upper-left 3x3 block is read, so a translation in the matrix leaves directions alone.
Vector3 operator*(const Vector3& v, const Matrix4& m);

static_assert(sizeof(Matrix4) == 16 * sizeof(float), "Matrix4 is sixteen packed floats");
static_assert(std::is_trivially_copyable<Matrix4>::value, "Matrix4 copies as plain data");

// Three floats with no geometry of their own; Vector3 is the type for directions and points.
struct Float3 {
    float x;
    float y;
    float z;

    Float3();
    Float3(float x, float y, float z);

    void set(float x, float y, float z);
    void set(const Float3& o);
};

Float3 operator+(const Float3& a, const Float3& b);
Float3 operator-(const Float3& a, const Float3& b);
Float3 operator*(const Float3& v, float s);
// Component-wise product.
Float3 operator*(const Float3& a, const Float3& b);

static_assert(sizeof(Float3) == 3 * sizeof(float), "Float3 is three packed floats");
static_assert(std::is_trivially_copyable<Float3>::value, "Float3 copies as plain data");
