// main_loop.h - the message loop and the frame it draws whenever the queue is empty.
#pragma once

#include "camera/camera.h"

// Runs until a quit message, then shuts down; returns the quit message's code.
int runMessageLoop();
void drawFrame();
// What the camera takes from the Application record (the window, the configured size) and
// from the tick clock (its latest interval).
CameraInput cameraInput();
// The per-frame update before the frame is drawn: the camera's tick, then the tick clock's.
void tickCamera(Camera& camera);
void applyDisplayFlags();
// The camera's ground (GroundHeight): the height of the terrain the frame draws, under world
// (x, z); false where it draws none there.
bool groundUnder(float x, float z, float& height);
// The green reference grid on y = 0, from -referenceGridHalfSide to referenceGridHalfSide along
// both axes (projection.h).
void drawGrid();
