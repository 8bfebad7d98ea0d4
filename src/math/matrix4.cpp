// matrix4.cpp - every element is one double-precision expression, rounded to float once, when
// it is stored.
#include "math/matrix4.h"

#include <cmath>
#include <utility>

namespace {

// The single-precision value nearest 180/pi; it is widened, not recomputed, so that angles come
// out the same as with the float constant.
const float kDegreesPerRadian = 57.29578f;

// pi/2 in double: the locked case compares the pitch against it and stores it.
const double kHalfPi = 1.5707963267948966;

}  // namespace

// A default matrix is the identity, never uninitialised storage. The operators below start from it
// and then overwrite all sixteen elements of their local result.
Matrix4::Matrix4() { setIdentity(); }

void Matrix4::setIdentity() {
    setZero();
    m[0][0] = 1.0f;
    m[1][1] = 1.0f;
    m[2][2] = 1.0f;
    m[3][3] = 1.0f;
}

void Matrix4::setZero() {
    for (auto& row : m) {
        for (float& e : row) e = 0.0f;
    }
}

void Matrix4::transpose() {
    for (int i = 0; i < 4; ++i) {
        // j starts past i, so each off-diagonal pair is swapped once; starting at 0 would swap it
        // twice and restore the matrix.
        for (int j = i + 1; j < 4; ++j) std::swap(m[i][j], m[j][i]);
    }
}

void Matrix4::toEulerAngles(float& x, float& y, float& z) const {
    // ay, ax and az hold the negated angles until the last three lines. For 30 degrees about y,
    // m[2][0] is -0.5 and the root is 0.866, so ay is -30 degrees in radians and y comes out as
    // 30.
    double ay = std::atan2(double(m[2][0]),
                           std::sqrt(double(m[2][1]) * m[2][1] + double(m[2][2]) * m[2][2]));
    const double c = std::cos(ay);
    double ax;
    double az;
    // The root above is never negative, so ay lies within a quarter turn of zero and c is not
    // negative. Dividing both arguments by it keeps their quadrant. Near zero, those four elements
    // carry no usable angle and the locked branches take over.
    if (std::fabs(c) > 1e-12) {
        az = std::atan2(-double(m[1][0]) / c, double(m[0][0]) / c);
        ax = std::atan2(-double(m[2][1]) / c, double(m[2][2]) / c);
    } else if (std::fabs(kHalfPi - ay) < 1e-12) {
        // m[2][0] is positive here, so y comes out as -90. With z taken as 0, m[0][1] is -sin x
        // and m[1][1] is cos x, which makes ax equal -x.
        ax = std::atan2(double(m[0][1]), double(m[1][1]));
        ay = kHalfPi;
        az = 0.0;
    } else {
        // The opposite pole, y = 90: m[0][1] is now +sin x, hence the extra minus sign to get -x
        // again.
        ax = std::atan2(-double(m[0][1]), double(m[1][1]));
        ay = -kHalfPi;
        az = 0.0;
    }
    // Negating before scaling turns a +0 angle into -0 degrees; callers may see that sign.
    x = static_cast<float>(-ax * kDegreesPerRadian);
    y = static_cast<float>(-ay * kDegreesPerRadian);
    z = static_cast<float>(-az * kDegreesPerRadian);
}

Matrix4 operator+(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(double(a.m[i][j]) + b.m[i][j]);
    }
    return r;
}

Matrix4 operator-(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(double(a.m[i][j]) - b.m[i][j]);
    }
    return r;
}

Matrix4 operator*(const Matrix4& m, float s) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(double(s) * m.m[i][j]);
    }
    return r;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Read as row i, column j, the same sum is the product b a, so for matrices filled by
            // Quaternion::toMatrix a * b means R(b) R(a).
            r.m[i][j] = static_cast<float>(double(a.m[0][j]) * b.m[i][0] +
                                           double(a.m[1][j]) * b.m[i][1] +
                                           double(a.m[2][j]) * b.m[i][2] +
                                           double(a.m[3][j]) * b.m[i][3]);
        }
    }
    return r;
}

Vector3 operator*(const Vector3& v, const Matrix4& m) {
    // e[4 * i + j] is m[i][j], so v is a row vector multiplied from the left. A matrix holding
    // R(i, j) therefore turns v by the inverse rotation: for 90 degrees about z, (1, 0, 0) becomes
    // (0, -1, 0).
    const float* e = &m.m[0][0];
    return Vector3(
        static_cast<float>(double(v.x) * e[0] + double(v.y) * e[4] + double(v.z) * e[8]),
        static_cast<float>(double(v.x) * e[1] + double(v.y) * e[5] + double(v.z) * e[9]),
        static_cast<float>(double(v.x) * e[2] + double(v.y) * e[6] + double(v.z) * e[10]));
}

Float3::Float3() {
    z = 0.0f;
    y = 0.0f;
    x = 0.0f;
}

Float3::Float3(float x, float y, float z) : x(x), y(y), z(z) {}

void Float3::set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
}

void Float3::set(const Float3& o) {
    x = o.x;
    y = o.y;
    z = o.z;
}

Float3 operator+(const Float3& a, const Float3& b) {
    return Float3(static_cast<float>(double(a.x) + b.x), static_cast<float>(double(a.y) + b.y),
                  static_cast<float>(double(a.z) + b.z));
}

Float3 operator-(const Float3& a, const Float3& b) {
    return Float3(static_cast<float>(double(a.x) - b.x), static_cast<float>(double(a.y) - b.y),
                  static_cast<float>(double(a.z) - b.z));
}

Float3 operator*(const Float3& v, float s) {
    return Float3(static_cast<float>(double(s) * v.x), static_cast<float>(double(s) * v.y),
                  static_cast<float>(double(s) * v.z));
}

Float3 operator*(const Float3& a, const Float3& b) {
    return Float3(static_cast<float>(double(a.x) * b.x), static_cast<float>(double(a.y) * b.y),
                  static_cast<float>(double(a.z) * b.z));
}
