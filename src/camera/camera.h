// camera.h - where the viewer stands, what it looks at, the look-at transform, and the
// mouse look and key movement that steer it.
#pragma once

#include "math/vector3.h"

// The up-down mouse turn summed over the whole run, in radians, positive downwards and held
// within [-1, 1]. It counts from the orientation the camera starts with, not from the horizon.
extern float accumulatedPitch;

class Camera {
public:
    float speed;       // world units per second
    Vector3 position;  // the eye
    Vector3 view;      // the point looked at
    Vector3 upVector;
    Vector3 right;  // unit side vector, refreshed at the start of every tick

    Camera();

    void place(float px, float py, float pz, float vx, float vy, float vz, float ux, float uy,
               float uz);
    // The per-frame update, run by the main loop before the frame is drawn: side vector, mouse
    // look, keys, then the tick clock.
    void tick();
    void applyLookAt() const;

    // Turns the view by the cursor's offset from the middle of the configured window size
    // (500 pixels a radian) and puts the cursor back there.
    void applyMouseLook();
    // Rotates `view` about the axis (ax, ay, az) through `position`, right-handed; the axis is
    // taken to be of unit length.
    void turnViewAbout(float angle, float ax, float ay, float az);
    // Moves both points along the unit view direction.
    void moveAlongView(float distance);
    // Moves both points along `right`, in x and z only.
    void moveSideways(float distance);
    // Forwards, backwards, left and right by the arrows or W, S, A, D, scaled by the tick
    // interval measured at the end of the previous tick.
    void applyKeys();
};
