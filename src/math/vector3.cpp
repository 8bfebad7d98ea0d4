// vector3.cpp - every component is carried in double and rounded to float once, when stored.
#include "math/vector3.h"

#include <cmath>

// Computes sums, products, quotients, dot and cross products and lengths of three-component
// vectors. The operations return new values and leave their operands alone; only set changes an
// existing vector, so a result can be assigned back to an operand. unit builds on length and so
// divides by a value already rounded to float. No operation tests its input: zero divisors and
// NaNs carry through to the result.
Vector3::Vector3() : x(0.0f), y(0.0f), z(0.0f) {}

Vector3::Vector3(float x, float y, float z) : x(x), y(y), z(z) {}

void Vector3::set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
}

void Vector3::set(const Vector3& o) {
    x = o.x;
    y = o.y;
    z = o.z;
}

float Vector3::dot(const Vector3& o) const {
    return static_cast<float>(double(x) * o.x + double(y) * o.y + double(z) * o.z);
}

Vector3 Vector3::cross(const Vector3& o) const {
    // Swapping the operands flips every sign; a finite vector crossed with itself gives zero.
    return Vector3(static_cast<float>(double(y) * o.z - double(z) * o.y),
                   static_cast<float>(double(z) * o.x - double(x) * o.z),
                   static_cast<float>(double(x) * o.y - double(y) * o.x));
}

float Vector3::length() const {
    return static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}

Vector3 Vector3::unit() const {
    // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8); in general the result's length is 1 only to
    // within rounding.
    const float l = length();
    return Vector3(static_cast<float>(double(x) / l), static_cast<float>(double(y) / l),
                   static_cast<float>(double(z) / l));
}

Vector3 operator+(const Vector3& a, const Vector3& b) {
    return Vector3(static_cast<float>(double(a.x) + b.x), static_cast<float>(double(a.y) + b.y),
                   static_cast<float>(double(a.z) + b.z));
}

Vector3 operator-(const Vector3& a, const Vector3& b) {
    return Vector3(static_cast<float>(double(a.x) - b.x), static_cast<float>(double(a.y) - b.y),
                   static_cast<float>(double(a.z) - b.z));
}

Vector3 operator*(const Vector3& v, float s) {
    return Vector3(static_cast<float>(double(s) * v.x), static_cast<float>(double(s) * v.y),
                   static_cast<float>(double(s) * v.z));
}

Vector3 operator*(const Vector3& a, const Vector3& b) {
    return Vector3(static_cast<float>(double(a.x) * b.x), static_cast<float>(double(a.y) * b.y),
                   static_cast<float>(double(a.z) * b.z));
}

Vector3 operator/(const Vector3& a, const Vector3& b) {
    // A zero in b affects its own component alone: infinity, or NaN for 0 / 0.
    return Vector3(static_cast<float>(double(a.x) / b.x), static_cast<float>(double(a.y) / b.y),
                   static_cast<float>(double(a.z) / b.z));
}
