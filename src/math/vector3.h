// vector3.h - three single-precision components and the library's vector operations.
#pragma once

#include <type_traits>

struct Vector3 {
    float x;
    float y;
    float z;

    Vector3();
    Vector3(float x, float y, float z);

    void set(float x, float y, float z);
    void set(const Vector3& o);

    float dot(const Vector3& o) const;
    // Right-handed: (1, 0, 0) x (0, 1, 0) = (0, 0, 1), this vector on the left.
    Vector3 cross(const Vector3& o) const;
    float length() const;
    // Divides by the float-rounded length without testing it: a zero vector gives NaNs.
    Vector3 unit() const;
};

Vector3 operator+(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a, const Vector3& b);
Vector3 operator*(const Vector3& v, float s);
// Component-wise product and quotient.
Vector3 operator*(const Vector3& a, const Vector3& b);
Vector3 operator/(const Vector3& a, const Vector3& b);

static_assert(sizeof(Vector3) == 3 * sizeof(float), "Vector3 is three packed floats");
static_assert(std::is_trivially_copyable<Vector3>::value, "Vector3 copies as plain data");
