// camera.cpp - placement, the per-frame tick, mouse look, key movement and the look-at
// transform.
#include "camera/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/keyboard.h"
#include "app/platform/platform.h"
#include "base/opengl.h"

namespace {

const double pixelsPerRadian = 500.0;

// The view may look at most this far above or below the horizon, in radians: short of the
// vertical, where the heading would be undefined and the picture would flip.
const double elevationLimit = 1.0;

bool isHeld(int virtualKey) { return keyboard.held(virtualKey); }

// The unit vector along v. A zero vector has none (its unit() is NaN), and the camera must
// never take a NaN: false then, and unitV is left alone.
bool unitOf(const Vector3& v, Vector3& unitV) {
    const float length = v.length();
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return false;
    }
    unitV = v.unit();
    return true;
}

// The cursor's offset in radians, from a 64-bit difference so that no position overflows it.
float anglePerPixels(int home, int cursor) {
    const float pixels = static_cast<float>(static_cast<int64_t>(home) - cursor);
    return static_cast<float>(double(pixels) / pixelsPerRadian);
}

// Where the cursor is held: the middle of the part of the window's client area that is on the
// screen. A warp can put the pointer only on the screen, and a home point beyond its edge (a
// window larger than the screen) would leave the pointer at the edge, its offset turning the
// view on every tick. Where the system cannot say, the middle of the configured size. False
// when no part of the client area is on the screen: there is no point to hold the cursor at.
bool cursorHomePoint(const CameraInput& input, int& hx, int& hy) {
    ClientRect client{};
    ClientRect screen{};
    if (!platformGetClientOnScreen(input.window, client, screen)) {
        hx = input.width >> 1;
        hy = input.height >> 1;
        return true;
    }
    const int64_t left = std::max<int64_t>(client.left, screen.left);
    const int64_t top = std::max<int64_t>(client.top, screen.top);
    const int64_t right = std::min<int64_t>(client.right, screen.right);
    const int64_t bottom = std::min<int64_t>(client.bottom, screen.bottom);
    if (right <= left || bottom <= top) {
        return false;
    }
    hx = static_cast<int>(left + ((right - left) >> 1));
    hy = static_cast<int>(top + ((bottom - top) >> 1));
    return true;
}

// The view direction's angle above the horizon (negative below), in radians.
double elevationOf(const Vector3& direction) {
    const double horizontal = std::hypot(double(direction.x), double(direction.z));
    return std::atan2(double(direction.y), horizontal);
}

// The part of an up (positive) or down pitch turn that keeps the view within the elevation
// limit. A view already beyond the limit may turn back towards it, never further away.
float limitedPitch(float pitch, const Vector3& direction) {
    const double elevation = elevationOf(direction);
    if (pitch > 0.0f && elevation + pitch > elevationLimit) {
        return static_cast<float>(std::max(0.0, elevationLimit - elevation));
    }
    if (pitch < 0.0f && elevation + pitch < -elevationLimit) {
        return static_cast<float>(std::min(0.0, -elevationLimit - elevation));
    }
    return pitch;
}

// Three terms added one at a time, rounded to float after each.
float sumOfTerms(double first, double second, double third) {
    float sum = static_cast<float>(first);
    sum = static_cast<float>(double(sum) + second);
    sum = static_cast<float>(double(sum) + third);
    return sum;
}

}  // namespace

Camera::Camera() {
    ground = nullptr;
    clearance = 0.0f;
    cursorHomed = false;
    homeX = 0;
    homeY = 0;
    speed = 50.0f;
    position = Vector3(0.0f, 0.0f, 0.0f);
    view = Vector3(0.0f, 1.0f, 0.5f);
    upVector = Vector3(0.0f, 0.0f, 1.0f);
    keepAsStart();
}

void Camera::place(float px, float py, float pz, float vx, float vy, float vz, float ux,
                   float uy, float uz) {
    const Vector3 vPosition(px, py, pz);
    const Vector3 vView(vx, vy, vz);
    const Vector3 vUpVector(ux, uy, uz);
    position = vPosition;
    view = vView;
    upVector = vUpVector;
}

void Camera::keepAsStart() {
    startPosition = position;
    startView = view;
    startUpVector = upVector;
}

void Camera::returnToStart() {
    position = startPosition;
    view = startView;
    upVector = startUpVector;
    // Whatever the pointer did up to now is no turn of the start view: the next mouse look only
    // sends it home, so the picture after Home is the start picture.
    cursorHomed = false;
}

void Camera::tick(const CameraInput& input) {
    const Vector3 vCross = (view - position).cross(upVector);
    // Looking straight along upVector, or at the eye itself, gives no side direction: the
    // previous one stays.
    unitOf(vCross, right);
    // Keys and mouse are the viewer's only while its window has the focus; the pointer is the
    // user's to take elsewhere. Coming back, the pointer is sent home before it counts again.
    if (platformHasFocus(input.window)) {
        applyMouseLook(input);
        applyKeys(input.interval);
        // Last, so that neither the turn nor the move of this tick stays. A tap that went
        // down and up since the last tick counts as much as a key still held.
        if (keyboard.takePresses(virtualKeyHome, true) > 0 || isHeld(virtualKeyHome)) {
            returnToStart();
        }
    } else {
        cursorHomed = false;
        // Nothing pressed meanwhile is the viewer's, nor acts once the focus is back.
        keyboard.releaseAll();
    }
    // Also without the focus: the ground may rise under a camera that stands still.
    keepAboveGround();
}

void Camera::keepAboveGround() {
    if (ground == nullptr || !(clearance > 0.0f)) return;
    float height = 0.0f;
    if (!ground(position.x, position.z, height) || !std::isfinite(height)) return;
    const double lift = double(height) + clearance - position.y;
    if (!(lift > 0.0)) return;
    const float eyeY = static_cast<float>(position.y + lift);
    const float viewY = static_cast<float>(view.y + lift);
    if (!std::isfinite(eyeY) || !std::isfinite(viewY)) return;
    position.y = eyeY;
    view.y = viewY;
}

void Camera::applyLookAt() const {
    gluLookAt(position.x, position.y, position.z, view.x, view.y, view.z, upVector.x, upVector.y,
              upVector.z);
}

void Camera::applyMouseLook(const CameraInput& input) {
    int hx = 0;
    int hy = 0;
    if (!cursorHomePoint(input, hx, hy)) {
        // The window is wholly off the screen; once it is back, the pointer is sent home first.
        cursorHomed = false;
        return;
    }
    if (!cursorHomed || hx != homeX || hy != homeY) {
        // Where the pointer was before the viewer held it is no motion of the user's: at start,
        // after the focus comes back and when the window has moved or changed its size, it is
        // only sent home.
        platformSetCursorPos(hx, hy);
        cursorHomed = true;
        homeX = hx;
        homeY = hy;
        return;
    }
    int mouseX = 0;
    int mouseY = 0;
    if (!platformGetCursorPos(mouseX, mouseY)) {
        return;  // no position to turn by; the next tick tries again
    }
    if (mouseX == hx && mouseY == hy) {
        return;
    }
    platformSetCursorPos(hx, hy);
    const float yaw = anglePerPixels(hx, mouseX);
    const float pitch = limitedPitch(anglePerPixels(hy, mouseY), view - position);
    Vector3 vAxis;
    // With the view along upVector there is no side axis to pitch about.
    if (pitch != 0.0f && unitOf((view - position).cross(upVector), vAxis)) {
        turnViewAbout(pitch, vAxis.x, vAxis.y, vAxis.z);
    }
    turnViewAbout(yaw, 0.0f, 1.0f, 0.0f);
}

void Camera::turnViewAbout(float angle, float ax, float ay, float az) {
    const Vector3 vView = view - position;
    Vector3 vNewView;
    const float c = static_cast<float>(std::cos(double(angle)));
    const float s = static_cast<float>(std::sin(double(angle)));
    const float k = static_cast<float>(1.0 - c);
    vNewView.x = sumOfTerms((double(k) * ax * ax + c) * vView.x,
                            (double(k) * ax * ay - double(az) * s) * vView.y,
                            (double(k) * ax * az + double(ay) * s) * vView.z);
    vNewView.y = sumOfTerms((double(k) * ax * ay + double(az) * s) * vView.x,
                            (double(k) * ay * ay + c) * vView.y,
                            (double(k) * ay * az - double(ax) * s) * vView.z);
    vNewView.z = sumOfTerms((double(k) * ax * az - double(ay) * s) * vView.x,
                            (double(k) * ay * az + double(ax) * s) * vView.y,
                            (double(k) * az * az + c) * vView.z);
    view = position + vNewView;
}

void Camera::moveAlongView(float distance) {
    Vector3 vVector;
    // With the view point on the eye there is no direction to move along.
    if (!unitOf(view - position, vVector)) {
        return;
    }
    const double dx = double(vVector.x) * distance;
    const double dy = double(vVector.y) * distance;
    const double dz = double(vVector.z) * distance;
    position.set(static_cast<float>(position.x + dx), static_cast<float>(position.y + dy),
                 static_cast<float>(position.z + dz));
    view.set(static_cast<float>(view.x + dx), static_cast<float>(view.y + dy),
             static_cast<float>(view.z + dz));
}

void Camera::moveSideways(float distance) {
    const double dx = double(right.x) * distance;
    const double dz = double(right.z) * distance;
    position.x = static_cast<float>(position.x + dx);
    position.z = static_cast<float>(position.z + dz);
    view.x = static_cast<float>(view.x + dx);
    view.z = static_cast<float>(view.z + dz);
}

void Camera::applyKeys(float interval) {
    const float step = static_cast<float>(double(interval) * speed);
    if (isHeld(virtualKeyUp) || isHeld(virtualKeyW)) {
        moveAlongView(step);
    }
    if (isHeld(virtualKeyDown) || isHeld(virtualKeyS)) {
        moveAlongView(-step);
    }
    if (isHeld(virtualKeyLeft) || isHeld(virtualKeyA)) {
        moveSideways(-step);
    }
    if (isHeld(virtualKeyRight) || isHeld(virtualKeyD)) {
        moveSideways(step);
    }
}
