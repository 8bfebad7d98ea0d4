// camera.cpp - placement, the per-frame tick and the look-at transform.
#include "camera/camera.h"

#include "app/opengl.h"

Camera::Camera() {
    speed = 50.0f;
    position = Vector3(0.0f, 0.0f, 0.0f);
    view = Vector3(0.0f, 1.0f, 0.5f);
    upVector = Vector3(0.0f, 0.0f, 1.0f);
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

void Camera::tick() {
    const Vector3 vCross = (view - position).cross(upVector);
    right = vCross.unit();
}

void Camera::applyLookAt() const {
    gluLookAt(position.x, position.y, position.z, view.x, view.y, view.z, upVector.x, upVector.y,
              upVector.z);
}
