// frustum.cpp - plane extraction from the world-to-clip matrix, and the containment tests.
#include "visibility/frustum.h"

#include <cmath>

#include "base/opengl.h"

Frustum frustum;

namespace {

// Each plane is the fourth row of the clip matrix plus or minus one of the first three.
struct PlaneRow {
    int row;
    bool plus;
};
const PlaneRow planeRows[6] = {
    {0, false},  // right
    {0, true},   // left
    {1, true},   // bottom
    {1, false},  // top
    {2, false},  // far
    {2, true},   // near
};

float distance(const float* plane, float x, float y, float z) {
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

}  // namespace

void Frustum::extract() {
    float proj[16];
    float modl[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, modl);

    // Column-major storage: clip = projection x model-view, the world-to-clip transform.
    float clip[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            clip[4 * i + j] = modl[4 * i] * proj[j] + modl[4 * i + 1] * proj[4 + j] +
                              modl[4 * i + 2] * proj[8 + j] + modl[4 * i + 3] * proj[12 + j];
        }
    }

    for (int p = 0; p < 6; ++p) {
        const int r = planeRows[p].row;
        // The fourth row's element is the left operand, so that plus and minus round alike.
        for (int k = 0; k < 4; ++k) {
            const float rowElement = clip[4 * k + r];
            planes[p][k] = planeRows[p].plus ? clip[3 + 4 * k] + rowElement
                                             : clip[3 + 4 * k] - rowElement;
        }
        scalePlaneToUnit(planes, p);
    }
}

void scalePlaneToUnit(float planes[6][4], int p) {
    float* plane = planes[p];
    const float m = static_cast<float>(
        std::sqrt(static_cast<double>(plane[0] * plane[0] + plane[1] * plane[1] +
                                      plane[2] * plane[2])));
    plane[0] /= m;
    plane[1] /= m;
    plane[2] /= m;
    plane[3] /= m;
}

bool Frustum::containsPoint(float x, float y, float z) const {
    for (int p = 0; p < 6; ++p) {
        if (distance(planes[p], x, y, z) <= 0.0f) return false;
    }
    return true;
}

bool Frustum::touchesSphere(float x, float y, float z, float radius) const {
    for (int p = 0; p < 6; ++p) {
        if (distance(planes[p], x, y, z) <= -radius) return false;
    }
    return true;
}

bool Frustum::touchesCube(float x, float y, float z, float size) const {
    for (int p = 0; p < 6; ++p) {
        bool passed = false;
        // Corner k takes +size on x, y, z where bits 0, 1, 2 of k are set.
        for (int k = 0; k < 8 && !passed; ++k) {
            const float cx = (k & 1) != 0 ? x + size : x - size;
            const float cy = (k & 2) != 0 ? y + size : y - size;
            const float cz = (k & 4) != 0 ? z + size : z - size;
            passed = distance(planes[p], cx, cy, cz) > 0.0f;
        }
        if (!passed) return false;
    }
    return true;
}

bool Frustum::touchesBox(const float low[3], const float high[3]) const {
    for (int p = 0; p < 6; ++p) {
        const float* plane = planes[p];
        // The corner farthest along the plane's normal: if it is behind, the whole box is.
        const float x = plane[0] > 0.0f ? high[0] : low[0];
        const float y = plane[1] > 0.0f ? high[1] : low[1];
        const float z = plane[2] > 0.0f ? high[2] : low[2];
        if (distance(plane, x, y, z) <= 0.0f) return false;
    }
    return true;
}
