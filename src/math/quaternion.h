// quaternion.h - the single-precision rotation quaternion, its conversions and its interpolation.
//
// p (x) q below is the Hamilton product; R(p (x) q) = R(p) * R(q), so q acts first. Euler
// angles rotate about fixed x, then y, then z: the quaternion zQ (x) yQ (x) xQ.
#pragma once

#include <type_traits>

#include "math/matrix4.h"
#include "math/vector3.h"

struct Quaternion {
    float w;  // scalar part, stored first
    float x;
    float y;
    float z;

    Quaternion();
    // Radians, as setEuler.
    Quaternion(float ax, float ay, float az);
    // Radians and an axis of any length, as setAxisAngle.
    Quaternion(float angle, float axisX, float axisY, float axisZ);

    void setIdentity();
    void set(const Quaternion& q);
    void setEuler(float ax, float ay, float az);
    // A zero axis gives (cos(angle / 2), 0, 0, 0), which is not of unit length.
    void setAxisAngle(float angle, float axisX, float axisY, float axisZ);

    // New operand on the left: this becomes q (x) this. q must not be this quaternion.
    Quaternion& operator*=(const Quaternion& q);
    // New operand on the left: this becomes b (x) a. Neither operand may be this quaternion.
    Quaternion& setProduct(const Quaternion& a, const Quaternion& b);
    // No guard: a zero quaternion becomes four NaNs.
    Quaternion& normalize();
    Quaternion conjugate() const;
    float lengthSquared() const;
    float dot(Quaternion q) const;
    float length() const;

    // Normalises this quaternion first, so its stored components change.
    void toMatrix(Matrix4& m);
    // Not normalised; a rotation block gives the quaternion or its negative.
    void setFromMatrix(Matrix4 m);
    // Does not normalise: with |w| > 1 the angle is NaN. A zero vector part gives (1, 0, 0), 0.
    void toAxisAngle(float& axisX, float& axisY, float& axisZ, float& angle) const;
    // The third row of toMatrix's block, (0, 0, 1) * that matrix: the z axis turned by the
    // inverse rotation. Normalises first.
    void zAxis(Vector3& v);
    void setEulerDegrees(float ax, float ay, float az);
    // Normalises this quaternion first.
    void toEulerDegrees(float& ax, float& ay, float& az);

    // Interpolation. Operands come by value, so this quaternion may be any of them.

    // Takes the shorter arc: to is negated when the two lie in opposite hemispheres.
    void slerp(Quaternion from, Quaternion to, float t);
    // a and b are the keys, p and q their inner control points from setSplineControl.
    void squad(Quaternion a, Quaternion p, Quaternion q, Quaternion b, float t);
    // First operand on the left: this becomes a (x) b.
    void multiply(Quaternion a, Quaternion b);
    // Divides the conjugate by the length, not its square: the inverse of a unit quaternion.
    void invert();
    void log();
    // The incoming w is ignored: the pure quaternion (0, x, y, z) is exponentiated.
    void exp();
    // log(a^-1 (x) b), with a^-1 as invert makes it.
    void setLnDif(Quaternion a, Quaternion b);
    // The inner control point of the key cur for squad between its neighbours.
    void setSplineControl(Quaternion prev, Quaternion cur, Quaternion next);
};

static_assert(sizeof(Quaternion) == 4 * sizeof(float), "Quaternion is four packed floats");
static_assert(std::is_trivially_copyable<Quaternion>::value, "Quaternion copies as plain data");
