// position_readout.h - where you are, for a scene with map=: the point under the view's
// centre in map coordinates, its height in metres and the view's heading, in the read-out line
// above the frame-rate text, which H shows and hides.
#pragma once

#include <cstddef>

#include "math/vector3.h"

// A terrain's height in world units at world (x, z); false where it has none.
using HeightQuery = bool (*)(float x, float z, float& y);

// The view's heading in degrees for a direction (dx, dz) over the ground: 0 north (-z), 90
// east (+x), up to but not including 360; 0 for no direction.
double headingOf(double dx, double dz);

// Where the ray from `eye` through `target` first meets the ground within `reach` world units
// of the eye, stepping at most `step` world units (then a part of the distance that keeps to
// about a pixel's) and closing in on the crossing: true with the point in `point`. Where it
// meets none, the point under the eye: true with the ground's height there, false (`point`
// the eye) off the terrain.
bool groundUnderView(const Vector3& eye, const Vector3& target, float reach, float step,
                     HeightQuery heightAt, Vector3& point);

// The line for a point at world (x, z) whose ground, when `ground`, is `y` world units high
// before the exaggeration, seen at `heading` degrees, on the map of map= (X0, Y0, CELL, Z0,
// ZSTEP): "E 512345 N 4070000 | 812 m | 035 deg" (easting X0 + x CELL, northing Y0 - z CELL,
// height Z0 + y ZSTEP, each to the whole unit), without the height where there is no ground.
// The font has ASCII alone: a bar parts the fields and "deg" stands for the degree sign.
void formatPositionLine(const double map[5], double x, double z, bool ground, double y,
                        double heading, char* out, size_t size);

// H: shows or hides the line on a scene with map= (each press toggles); takes the presses and
// does nothing on any other scene. Called in the tick while the window has the focus.
void takePositionKey();
// Sets the read-out line for the camera as it stands (or takes it away when hidden); when the
// camera, the exaggeration and the terrain's resident tiles are as at the last call, leaves
// it as it is. Allocates nothing.
void updatePositionLine();
