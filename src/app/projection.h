// projection.h - the viewer's perspective, stated once: the window sets it up with these, and
// the tools that plan what a scene shows first (tarvok-import) compute with them.
#pragma once

// gluPerspective's vertical field of view, in degrees.
inline constexpr double fieldOfViewDegrees = 45.0;
// The projection's near clipping plane: a far plane at or before it leaves nothing to draw.
inline constexpr int nearPlaneDistance = 1;
