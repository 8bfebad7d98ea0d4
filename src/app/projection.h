// projection.h - the viewer's perspective and its reference grid, stated once: the window and
// the frame draw with these, and the tools that plan what a scene shows first (tarvok-import)
// compute with them.
#pragma once

// gluPerspective's vertical field of view, in degrees.
inline constexpr double fieldOfViewDegrees = 45.0;
// The projection's near clipping plane: a far plane at or before it leaves nothing to draw.
inline constexpr int nearPlaneDistance = 1;
// The green reference grid's half side: its lines run from -this to +this along x and z, one
// world unit apart, in the plane y = 0.
inline constexpr int referenceGridHalfSide = 50;
