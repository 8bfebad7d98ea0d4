// camera.h - where the viewer stands, what it looks at, the look-at transform, and the
// mouse look and key movement that steer it.
#pragma once

#include "app/platform/platform.h"
#include "math/vector3.h"

// What a tick takes from the program: the window the camera is steered in (its focus, and where
// its client area lies on the screen), the configured client size (the cursor's home where the
// system cannot say where the window is) and the seconds the keys move by.
struct CameraInput {
    WindowHandle window;
    int width;
    int height;
    float interval;
};

// The height (world units) of the drawn ground under world (x, z): true with it where a
// terrain lies under the point, false where none does. The program supplies it, as it alone
// knows which terrain is drawn.
using GroundHeight = bool (*)(float x, float z, float& height);

class Camera {
public:
    float speed;       // world units per second
    Vector3 position;  // the eye
    Vector3 view;      // the point looked at
    Vector3 upVector;
    Vector3 right;  // unit side vector, refreshed at the start of every tick
    // The cursor has been put at its home point since the mouse look last began (at start, when
    // the focus came back, after a minimised spell) and the home point has stayed where it was
    // then, (homeX, homeY) in screen pixels: only then does its offset count as mouse motion.
    bool cursorHomed;
    int homeX;
    int homeY;
    // The start view, which the Home key brings back (keepAsStart).
    Vector3 startPosition;
    Vector3 startView;
    Vector3 startUpVector;
    // With a ground and a clearance above 0, the eye never stays lower than `clearance` above
    // it: each tick ends by lifting it (keepAboveGround).
    GroundHeight ground;
    float clearance;

    Camera();

    void place(float px, float py, float pz, float vx, float vy, float vz, float ux, float uy,
               float uz);
    // Takes the camera's position, view point and up vector as the start view.
    void keepAsStart();
    // Puts position, view point and up vector back to the start view; the pointer is sent
    // home before its offset counts again.
    void returnToStart();
    // The per-frame update, run by the main loop before the frame is drawn (and before the tick
    // clock moves on): side vector, mouse look and keys, then the Home key (only while the
    // window has the focus), and last the ground clearance.
    void tick(const CameraInput& input);
    // Lifts the eye and the point looked at together, so that the view's direction stays, to
    // `clearance` above the ground under the eye where it is lower; never moves them down.
    // Nothing moves outside the terrain, without a ground, or when the ground's answer or the
    // lifted heights would not be finite.
    void keepAboveGround();
    void applyLookAt() const;

    // Turns the view by the cursor's offset from its home point (500 pixels a radian) and puts
    // the cursor back there. The home point is the middle of the part of the window's client
    // area that lies on the screen (the middle of the configured size where the system cannot
    // say); with no part of it on the screen there is none, and nothing turns. Up and down, the
    // view stays within one radian of the horizon.
    void applyMouseLook(const CameraInput& input);
    // Rotates `view` about the axis (ax, ay, az) through `position`, right-handed; the axis is
    // taken to be of unit length.
    void turnViewAbout(float angle, float ax, float ay, float az);
    // Moves both points along the unit view direction.
    void moveAlongView(float distance);
    // Moves both points along `right`, in x and z only.
    void moveSideways(float distance);
    // Forwards, backwards, left and right by the arrows or W, S, A, D, `interval` seconds at
    // `speed` (the tick clock's interval measured at the end of the previous tick).
    void applyKeys(float interval);
};
