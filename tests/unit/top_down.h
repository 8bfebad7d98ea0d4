// top_down.h - a terrain seen straight down in an orthographic view, so that each pixel of a
// frame is one world place (x, z) and its depth the drawn height there.
#pragma once

#include <cstdint>
#include <vector>

#include "base/opengl.h"
#include "visibility/frustum.h"

namespace topdown {

// World heights from -reach to reach fill the depth range.
inline constexpr double reach = 1000.0;

// The view of world x from 0 to xSpan and z from 0 to zSpan filling the viewport, x to the
// right and z downwards on the screen; the frustum extracted for it.
inline void look(double xSpan, double zSpan) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, xSpan, -zSpan, 0.0, reach, 3.0 * reach);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // World (x, y, z) to eye (x, -z, y - 2 reach): the eye looks down the world's -y from
    // above every height, so that the level-of-detail rule sees each place at a depth.
    glTranslatef(0.0f, 0.0f, static_cast<float>(-2.0 * reach));
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    frustum.extract();
}

// The world place under the centre of pixel (px, py) of a w x h viewport.
inline double worldX(int px, int w, double xSpan) { return (px + 0.5) / w * xSpan; }
inline double worldZ(int py, int h, double zSpan) { return zSpan - (py + 0.5) / h * zSpan; }
// The height a depth stands for; a depth of 1 is nothing drawn.
inline double heightOfDepth(float depth) { return reach - 2.0 * reach * depth; }

// A perspective view straight down from (cx, height, cz), its near and far planes close about
// the terrain so that the depth is fine; the frustum extracted for it. The level-of-detail
// rule takes only a perspective view.
inline void lookFromAbove(double cx, double height, double cz, double fovy, double aspect) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, aspect, height - reach / 2, height + reach / 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(cx, height, cz, cx, 0.0, cz, 0.0, 0.0, -1.0);
    frustum.extract();
}

struct Place {
    double x, y, z;
};

// The world point drawn at pixel (px, py) with depth `depth`, under the current matrices.
inline Place unproject(int px, int py, float depth) {
    double modelView[16];
    double projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    Place p{0.0, 0.0, 0.0};
    gluUnProject(px + 0.5, py + 0.5, depth, modelView, projection, viewport, &p.x, &p.y, &p.z);
    return p;
}

template <typename Draw>
std::vector<float> depths(int w, int h, double xSpan, double zSpan, Draw draw) {
    look(xSpan, zSpan);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    std::vector<float> d(static_cast<size_t>(w) * static_cast<size_t>(h));
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
    return d;
}

template <typename Draw>
std::vector<unsigned char> colours(int w, int h, double xSpan, double zSpan, Draw draw) {
    look(xSpan, zSpan);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    std::vector<unsigned char> rgb(3 * static_cast<size_t>(w) * static_cast<size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

}  // namespace topdown
