// frustum.h - the six planes of the current view volume and the point, sphere and cube tests.
#pragma once

// A point (x, y, z) is on a plane's inner side when a*x + b*y + c*z + d > 0; after extract
// (a, b, c) has unit length, so that sum is the signed distance in world units.
class Frustum {
public:
    // Rebuilds every plane from the current projection and model-view matrices. Needs a
    // current rendering context.
    void extract();

    // Strictly inside all six planes: a point on a plane counts as outside.
    bool containsPoint(float x, float y, float z) const;
    // False only when the sphere lies wholly behind at least one plane.
    bool touchesSphere(float x, float y, float z, float radius) const;
    // The cube of centre (x, y, z) and half edge size; false only when it lies wholly behind
    // at least one plane. Conservative: a cube beyond a corner of the volume still passes.
    bool touchesCube(float x, float y, float z, float size) const;
    // The box from low to high on each axis; false only when it lies wholly behind at least
    // one plane, conservative as the cube's test.
    bool touchesBox(const float low[3], const float high[3]) const;

    // Right, left, bottom, top, far, near; a, b, c, d each. No constructor: the global is
    // zero until its first extract.
    float planes[6][4];
};

// Divides plane p by the length of its normal, d included; a zero normal gives NaNs.
void scalePlaneToUnit(float planes[6][4], int p);

// Extracted once per frame, right after the camera's look-at, and read by the octree walk.
extern Frustum frustum;
