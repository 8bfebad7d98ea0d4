// camera.h - where the viewer stands, what it looks at, and the look-at transform.
#pragma once

#include "math/vector3.h"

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
    // The per-frame update, run by the main loop before the frame is drawn.
    void tick();
    void applyLookAt() const;
};
