// quaternion_interpolation.cpp - slerp, squad and the logarithm, exponential and inverse that
// squad's control points are built from. Same precision rule as quaternion.cpp.
#include "math/quaternion.h"

#include <cmath>

namespace {

// Below this a length or angle counts as zero; it is a double, compared against widened floats.
const double kNearZero = 1e-12;

}  // namespace

void Quaternion::slerp(Quaternion from, Quaternion to, float t) {
    float cosom = static_cast<float>(double(from.x) * to.x + double(from.y) * to.y +
                                     double(from.z) * to.z + double(from.w) * to.w);
    Quaternion to1 = to;
    if (cosom < 0.0f) {
        cosom = -cosom;
        to1.w = -to.w;
        to1.x = -to.x;
        to1.y = -to.y;
        to1.z = -to.z;
    }
    float scale0;
    float scale1;
    // cosom is a float, so the linear blend only runs once it reaches 1 and sin(omega) is 0.
    if (1.0 - double(cosom) > kNearZero) {
        const float omega = static_cast<float>(std::acos(double(cosom)));
        const float sinom = static_cast<float>(std::sin(double(omega)));
        scale0 = static_cast<float>(std::sin((1.0 - double(t)) * omega) / sinom);
        scale1 = static_cast<float>(std::sin(double(t) * omega) / sinom);
    } else {
        scale0 = static_cast<float>(1.0 - double(t));
        scale1 = t;
    }
    x = static_cast<float>(double(scale0) * from.x + double(scale1) * to1.x);
    y = static_cast<float>(double(scale0) * from.y + double(scale1) * to1.y);
    z = static_cast<float>(double(scale0) * from.z + double(scale1) * to1.z);
    w = static_cast<float>(double(scale0) * from.w + double(scale1) * to1.w);
}

// The control-point blend weight 2t(1 - t) is 0 at both keys, so squad passes through them.
void Quaternion::squad(Quaternion a, Quaternion p, Quaternion q, Quaternion b, float t) {
    Quaternion ab;
    Quaternion pq;
    ab.slerp(a, b, t);
    pq.slerp(p, q, t);
    const float h = static_cast<float>((2.0 * t) * (1.0 - double(t)));
    slerp(ab, pq, h);
}

void Quaternion::multiply(Quaternion a, Quaternion b) {
    x = static_cast<float>(double(a.w) * b.x + double(a.x) * b.w + double(a.y) * b.z -
                           double(a.z) * b.y);
    y = static_cast<float>(double(a.w) * b.y - double(a.x) * b.z + double(a.y) * b.w +
                           double(a.z) * b.x);
    z = static_cast<float>(double(a.w) * b.z + double(a.x) * b.y - double(a.y) * b.x +
                           double(a.z) * b.w);
    w = static_cast<float>(double(a.w) * b.w - double(a.x) * b.x - double(a.y) * b.y -
                           double(a.z) * b.z);
}

void Quaternion::invert() {
    const float n = length();
    if (std::fabs(double(n)) < kNearZero) {
        setIdentity();
        return;
    }
    const float inv = static_cast<float>(1.0 / n);
    x = static_cast<float>(-double(x) * inv);
    y = static_cast<float>(-double(y) * inv);
    z = static_cast<float>(-double(z) * inv);
    w = static_cast<float>(double(inv) * w);
}

void Quaternion::log() {
    const float n = static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
    const float theta = static_cast<float>(std::atan2(double(n), double(w)));
    const float k = std::fabs(double(n)) < kNearZero ? 0.0f : static_cast<float>(double(theta) / n);
    x = static_cast<float>(double(x) * k);
    y = static_cast<float>(double(y) * k);
    z = static_cast<float>(double(z) * k);
    w = 0.0f;
}

void Quaternion::exp() {
    const float theta =
        static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
    const float k = std::fabs(double(theta)) < kNearZero
                        ? 1.0f
                        : static_cast<float>(std::sin(double(theta)) / theta);
    x = static_cast<float>(double(x) * k);
    y = static_cast<float>(double(y) * k);
    z = static_cast<float>(double(z) * k);
    w = static_cast<float>(std::cos(double(theta)));
}

void Quaternion::setLnDif(Quaternion a, Quaternion b) {
    Quaternion invp = a;
    invp.invert();
    multiply(invp, b);
    log();
}

// cur (x) exp(-(log(cur^-1 (x) next) + log(cur^-1 (x) prev)) / 4): the point that makes the
// squad curve's tangent at cur continuous across the key.
void Quaternion::setSplineControl(Quaternion prev, Quaternion cur, Quaternion next) {
    Quaternion dnT;
    Quaternion dpT;
    dnT.setLnDif(cur, next);
    dpT.setLnDif(cur, prev);
    Quaternion xT;
    xT.w = static_cast<float>((double(dnT.w) + dpT.w) * -0.25);
    xT.x = static_cast<float>((double(dnT.x) + dpT.x) * -0.25);
    xT.y = static_cast<float>((double(dnT.y) + dpT.y) * -0.25);
    xT.z = static_cast<float>((double(dnT.z) + dpT.z) * -0.25);
    xT.exp();
    multiply(cur, xT);
}
