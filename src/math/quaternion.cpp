// quaternion.cpp - construction, products and conversions. Values held in a float are rounded
// once, when stored; everything between is double, as are sqrt, sin, cos, acos and atan2.
#include "math/quaternion.h"

#include <cmath>

namespace {

// The single-precision value nearest pi/180, widened so that results match the float constant.
const float kRadiansPerDegree = 0.017453292f;

}  // namespace

Quaternion::Quaternion() { setIdentity(); }

Quaternion::Quaternion(float ax, float ay, float az) { setEuler(ax, ay, az); }

// Four floats are an angle and then an axis, not w, x, y, z; three floats are Euler angles.
Quaternion::Quaternion(float angle, float axisX, float axisY, float axisZ) {
    setAxisAngle(angle, axisX, axisY, axisZ);
}

void Quaternion::setIdentity() {
    w = 1.0f;
    x = 0.0f;
    y = 0.0f;
    z = 0.0f;
}

void Quaternion::set(const Quaternion& q) {
    w = q.w;
    x = q.x;
    y = q.y;
    z = q.z;
}

// Each *= puts its operand on the left, so starting from xQ and applying yQ, then zQ, ends in zQ
// (x) yQ (x) xQ. Changing the order of the calls changes the rotation. The result is not
// renormalised, unlike that of setEulerDegrees.
void Quaternion::setEuler(float ax, float ay, float az) {
    Quaternion xQ;
    Quaternion yQ;
    Quaternion zQ;
    xQ.setAxisAngle(ax, 1.0f, 0.0f, 0.0f);
    yQ.setAxisAngle(ay, 0.0f, 1.0f, 0.0f);
    zQ.setAxisAngle(az, 0.0f, 0.0f, 1.0f);
    set(xQ);
    *this *= yQ;
    *this *= zQ;
}

void Quaternion::setAxisAngle(float angle, float axisX, float axisY, float axisZ) {
    float n = static_cast<float>(double(axisX) * axisX + double(axisY) * axisY +
                                 double(axisZ) * axisZ);
    // A zero axis must not divide by zero; it leaves the vector part zero instead.
    if (n == 0.0f) n = 1e-12f;
    // Scaling by the inverse length lets the axis have any length. For angle pi/2 and axis (0, 0,
    // 2), n is 4 and inv is 0.5, so w is 0.7071 and z is 2 * 0.5 * 0.7071 = 0.7071.
    const float inv = static_cast<float>(1.0 / std::sqrt(double(n)));
    const double half = double(angle) / 2.0;
    w = static_cast<float>(std::cos(half));
    const float s = static_cast<float>(std::sin(half));
    x = static_cast<float>(double(axisX) * inv * s);
    y = static_cast<float>(double(axisY) * inv * s);
    z = static_cast<float>(double(axisZ) * inv * s);
}

Quaternion& Quaternion::operator*=(const Quaternion& q) {
    // setProduct overwrites this quaternion while still reading its first operand, so the old
    // value has to be copied out first.
    const Quaternion tempQ = *this;
    return setProduct(tempQ, q);
}

// Fields are written, w first, while a and b are still read: an operand must not alias this.
Quaternion& Quaternion::setProduct(const Quaternion& a, const Quaternion& b) {
    // multiply(b, a) forms the same product from operands passed by value; it is the one to use
    // when an operand is this quaternion.
    w = static_cast<float>(double(b.w) * a.w - double(b.x) * a.x - double(b.y) * a.y -
                           double(b.z) * a.z);
    x = static_cast<float>(double(b.w) * a.x + double(b.x) * a.w + double(b.y) * a.z -
                           double(b.z) * a.y);
    y = static_cast<float>(double(b.w) * a.y - double(b.x) * a.z + double(b.y) * a.w +
                           double(b.z) * a.x);
    z = static_cast<float>(double(b.w) * a.z + double(b.x) * a.y - double(b.y) * a.x +
                           double(b.z) * a.w);
    return *this;
}

Quaternion& Quaternion::normalize() {
    const float n =
        static_cast<float>(double(w) * w + double(x) * x + double(y) * y + double(z) * z);
    const float inv = static_cast<float>(1.0 / std::sqrt(double(n)));
    w = static_cast<float>(double(w) * inv);
    x = static_cast<float>(double(x) * inv);
    y = static_cast<float>(double(y) * inv);
    z = static_cast<float>(double(z) * inv);
    return *this;
}

// For a unit quaternion this is the inverse rotation; for others the length is kept, so it is not
// the inverse.
Quaternion Quaternion::conjugate() const {
    Quaternion r;
    r.w = w;
    r.x = -x;
    r.y = -y;
    r.z = -z;
    return r;
}

float Quaternion::lengthSquared() const {
    return static_cast<float>(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
}

float Quaternion::dot(Quaternion q) const {
    // For two unit quaternions this is the cosine of half the angle between their rotations,
    // negative when they lie in opposite hemispheres. slerp works out the same sum to choose the
    // shorter arc.
    return static_cast<float>(double(q.x) * x + double(q.y) * y + double(q.z) * z +
                              double(q.w) * w);
}

float Quaternion::length() const {
    // The root is taken before rounding, so the last bit can differ from a root of
    // lengthSquared().
    return static_cast<float>(
        std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w));
}

void Quaternion::toMatrix(Matrix4& m) {
    // The formulas below give a rotation only for unit length.
    normalize();
    // The squares are rounded to float here, while the mixed products below stay in double;
    // carrying both alike would change the last bits of the elements.
    const float xx = static_cast<float>(double(x) * x);
    const float yy = static_cast<float>(double(y) * y);
    const float zz = static_cast<float>(double(z) * z);
    // Each doubling is the bracket added to itself, exact in double.
    auto twice = [](double v) { return v + v; };
    auto toFloat = [](double v) { return static_cast<float>(v); };
    // A quarter turn about z has w = z = 0.7071: m[0][0] is 1 - 2 * 0.5 = 0, m[0][1] is -1 and
    // m[1][0] is +1. Mirrored elements differ only in the sign of the w term, which is what
    // setFromMatrix uses to recover w and the vector part.
    m.m[0][0] = toFloat(1.0 - twice(double(yy) + zz));
    m.m[0][1] = toFloat(twice(double(x) * y - double(w) * z));
    m.m[0][2] = toFloat(twice(double(x) * z + double(w) * y));
    m.m[0][3] = 0.0f;
    m.m[1][0] = toFloat(twice(double(x) * y + double(w) * z));
    m.m[1][1] = toFloat(1.0 - twice(double(xx) + zz));
    m.m[1][2] = toFloat(twice(double(y) * z - double(w) * x));
    m.m[1][3] = 0.0f;
    m.m[2][0] = toFloat(twice(double(x) * z - double(w) * y));
    m.m[2][1] = toFloat(twice(double(y) * z + double(w) * x));
    m.m[2][2] = toFloat(1.0 - twice(double(xx) + yy));
    m.m[2][3] = 0.0f;
    m.m[3][0] = 0.0f;
    m.m[3][1] = 0.0f;
    m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
}

// Above a zero trace w is large enough to divide by; otherwise the largest diagonal element
// picks the vector component to divide by, which is then at least 1/2 for a rotation.
void Quaternion::setFromMatrix(Matrix4 m) {
    // For a rotation the trace is 4w^2 - 1, so s0 below is 2|w|. The identity gives t = 3, s0 = 2,
    // w = 1 and s = 0.25. This branch always yields a positive w.
    const float t = static_cast<float>(double(m.m[0][0]) + m.m[1][1] + m.m[2][2]);
    if (t > 0.0f) {
        const float s0 = static_cast<float>(std::sqrt(double(t) + 1.0));
        w = static_cast<float>(double(s0) / 2.0);
        const float s = static_cast<float>(0.5 / s0);
        // m[2][1] - m[1][2] is 4wx and s is 1 / (4w), which leaves x; y and z follow the same
        // pattern.
        x = static_cast<float>((double(m.m[2][1]) - m.m[1][2]) * s);
        y = static_cast<float>((double(m.m[0][2]) - m.m[2][0]) * s);
        z = static_cast<float>((double(m.m[1][0]) - m.m[0][1]) * s);
        return;
    }
    // i, j and k run cyclically: 0 1 2, 1 2 0 or 2 0 1. Breaking that cycle would flip the sign of
    // w below.
    static const int nxt[3] = {1, 2, 0};
    int i = 0;
    if (m.m[1][1] > m.m[0][0]) i = 1;
    // Compared with the winner so far, not with element 0; on a tie the lower index stays.
    if (m.m[2][2] > m.m[i][i]) i = 2;
    const int j = nxt[i];
    const int k = nxt[j];
    float q[3];
    // The root is 2|q[i]|. A half turn about y has the diagonal -1, 1, -1, so i is 1, the root is
    // sqrt(4) = 2 and q[1] is 1.
    const float s0 = static_cast<float>(
        std::sqrt((double(m.m[i][i]) - (double(m.m[j][j]) + m.m[k][k])) + 1.0));
    q[i] = static_cast<float>(double(s0) * 0.5);
    // A zero root leaves s at zero, so the other components become 0 instead of dividing by zero.
    const float s = s0 != 0.0f ? static_cast<float>(0.5 / s0) : s0;
    // q[i] is never negative here, so w may be, unlike in the branch above.
    w = static_cast<float>((double(m.m[k][j]) - m.m[j][k]) * s);
    q[j] = static_cast<float>((double(m.m[i][j]) + m.m[j][i]) * s);
    q[k] = static_cast<float>((double(m.m[i][k]) + m.m[k][i]) * s);
    x = q[0];
    y = q[1];
    z = q[2];
}

void Quaternion::toAxisAngle(float& axisX, float& axisY, float& axisZ, float& angle) const {
    const float n = static_cast<float>(double(x) * x + double(y) * y + double(z) * z);
    if (n > 0.0f) {
        const float inv = static_cast<float>(1.0 / std::sqrt(double(n)));
        axisX = static_cast<float>(double(inv) * x);
        axisY = static_cast<float>(double(inv) * y);
        axisZ = static_cast<float>(double(inv) * z);
        // The angle runs from 0 to 2 pi and is not reduced to the shorter turn: w = -0.5 gives 240
        // degrees, in radians. The axis is scaled to unit length, but w is used as it stands.
        angle = static_cast<float>(2.0 * std::acos(double(w)));
    } else {
        axisX = 1.0f;
        axisY = 0.0f;
        axisZ = 0.0f;
        angle = 0.0f;
    }
}

void Quaternion::zAxis(Vector3& v) {
    normalize();
    const double xz = double(x) * z - double(w) * y;
    const double yz = double(y) * z + double(w) * x;
    // The squares stay in double here, so the result can differ in the last bit from the third row
    // that toMatrix writes.
    const double xxyy = double(x) * x + double(y) * y;
    v.x = static_cast<float>(xz + xz);
    v.y = static_cast<float>(yz + yz);
    v.z = static_cast<float>(1.0 - (xxyy + xxyy));
}

// The closed form of zQ (x) yQ (x) xQ from half-angle sines and cosines, all in double.
void Quaternion::setEulerDegrees(float ax, float ay, float az) {
    const double d = kRadiansPerDegree;
    const double hx = double(ax) * d / 2.0;
    const double hy = double(ay) * d / 2.0;
    const double hz = double(az) * d / 2.0;
    const double cx = std::cos(hx);
    const double cy = std::cos(hy);
    const double cz = std::cos(hz);
    const double sx = std::sin(hx);
    const double sy = std::sin(hy);
    const double sz = std::sin(hz);
    const double cycz = cy * cz;
    const double sysz = sy * sz;
    // With az = 90 alone, hz is 45 degrees, the x and y sines are 0 and their cosines 1, so w and
    // z are both 0.7071.
    w = static_cast<float>(cx * cycz + sx * sysz);
    x = static_cast<float>(sx * cycz - cx * sysz);
    y = static_cast<float>(cx * sy * cz + sx * cy * sz);
    z = static_cast<float>(cx * cy * sz - sx * sy * cz);
    // Takes out the small length error left by rounding the four components separately.
    normalize();
}

// Going through the matrix keeps y within 90 degrees of zero, so the angles may differ from those
// given to setEulerDegrees while the rotation is the same: (0, 120, 0) comes back with y near 60
// and x and z near 180 or -180.
void Quaternion::toEulerDegrees(float& ax, float& ay, float& az) {
    Matrix4 mT;
    toMatrix(mT);
    mT.toEulerAngles(ax, ay, az);
}
