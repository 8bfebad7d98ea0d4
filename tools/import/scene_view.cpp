// scene_view.cpp - the imported scene's start view, far plane, ground clearance and speed.
#include "scene_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/projection.h"
#include "import_error.h"
#include "message_number.h"

namespace {

constexpr double pi = 3.14159265358979323846;

void boxCorner(const ModelBox& box, int corner, double point[3]) {
    point[0] = (corner & 1) ? box.extentX : 0.0;
    point[1] = (corner & 2) ? box.top : box.bottom;
    point[2] = (corner & 4) ? box.extentZ : 0.0;
}

double distance(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The view of a model whose heights are laid out by `scale`; false when its far plane would
// lie beyond largestFarPlane.
bool tryView(int32_t extentX, int32_t extentZ, float lowest, float highest, double cellMetres,
             HeightScale& scale, SceneView& view) {
    double ground = groundClearance(500, sceneColourBits);
    // The ground raised for one far plane moves the start back and the far plane out, which
    // asks a little more of the ground: a few rounds settle it, or it runs past the largest.
    for (int round = 0; round < 64; ++round) {
        if (scale.bits == 16) raiseGround(scale, lowest, highest, cellMetres, ground);
        view.box = modelBox(extentX, extentZ, scale);
        view.start = startView(view.box, sceneWindowWidth, sceneWindowHeight);
        view.farPlane = farPlane(view.box, view.start);
        if (view.farPlane > largestFarPlane || !std::isfinite(view.box.top)) return false;
        const double needed = groundClearance(view.farPlane, sceneColourBits);
        if (scale.bits == 8 || view.box.bottom >= needed) {
            view.speed = crossingSpeed(view.box);
            return true;
        }
        ground = 1.1 * needed;
    }
    return false;
}

}  // namespace

ModelBox modelBox(int32_t extentX, int32_t extentZ, const HeightScale& scale) {
    ModelBox box;
    box.extentX = extentX;
    box.extentZ = extentZ;
    box.bottom = scale.groundUnits();
    box.top = scale.topUnits();
    return box;
}

StartView startView(const ModelBox& box, int32_t width, int32_t height) {
    const double pitch = startPitchDegrees * pi / 180.0;
    const double s = std::sin(pitch), c = std::cos(pitch);
    // In the plane x = extentX / 2: the line of sight (0, -s, -c), the camera's up (0, c, -s)
    // and its right +x. u is a point's coordinate along the line of sight, v along up; a
    // point's depth is its u less the eye's.
    const double halfY = std::tan(0.5 * fieldOfViewDegrees * pi / 180.0) * startFrameShare;
    const double halfX = halfY * width / std::max(height, 1);
    double u[8], v[8], side[8];
    for (int k = 0; k < 8; ++k) {
        double p[3];
        boxCorner(box, k, p);
        u[k] = -s * p[1] - c * p[2];
        v[k] = c * p[1] - s * p[2];
        side[k] = std::fabs(p[0] - 0.5 * box.extentX);
    }
    // The eye's u: the largest (nearest) at which every corner is in front of the near plane
    // with room, within the frame's sides, and, for each two corners, within its height
    // together: v_p - v_q <= halfY * (depth_p + depth_q).
    double eyeU = u[0];
    for (int p = 0; p < 8; ++p) {
        eyeU = std::min({eyeU, u[p] - 2.0 * nearPlaneDistance, u[p] - side[p] / halfX});
        for (int q = 0; q < 8; ++q) {
            eyeU = std::min(eyeU, 0.5 * (u[p] + u[q]) - (v[p] - v[q]) / (2.0 * halfY));
        }
    }
    // The eye's v: of the heights from which every corner is in the frame, the one that
    // puts the box's top as far above the frame's middle as its bottom is below it. The
    // corners' places in the frame fall as the eye rises, so halving the span finds it.
    double low = -HUGE_VAL, high = HUGE_VAL;
    for (int p = 0; p < 8; ++p) {
        low = std::max(low, v[p] - halfY * (u[p] - eyeU));
        high = std::min(high, v[p] + halfY * (u[p] - eyeU));
    }
    for (int round = 0; round < 100 && low < high; ++round) {
        const double middle = 0.5 * (low + high);
        double highest = -HUGE_VAL, lowest = HUGE_VAL;
        for (int p = 0; p < 8; ++p) {
            const double place = (v[p] - middle) / (u[p] - eyeU);
            highest = std::max(highest, place);
            lowest = std::min(lowest, place);
        }
        (highest + lowest > 0.0 ? low : high) = middle;
    }
    const double eyeV = 0.5 * (low + high);
    StartView view;
    view.eye[0] = 0.5 * box.extentX;
    view.eye[1] = -s * eyeU + c * eyeV;
    view.eye[2] = -c * eyeU - s * eyeV;
    // The point looked at: where the line of sight comes down to the box's middle height,
    // over the model; or, from an eye that is not above that height, as deep as the box's
    // centre.
    const double middleY = 0.5 * (box.bottom + box.top);
    const double centreU = -s * middleY - c * 0.5 * box.extentZ;
    const double ahead = view.eye[1] > middleY ? (view.eye[1] - middleY) / s : centreU - eyeU;
    view.target[0] = view.eye[0];
    view.target[1] = view.eye[1] - s * ahead;
    view.target[2] = view.eye[2] - c * ahead;
    return view;
}

int32_t farPlane(const ModelBox& box, const StartView& start) {
    double farthest = std::sqrt(box.extentX * box.extentX + box.extentZ * box.extentZ +
                                (box.top - box.bottom) * (box.top - box.bottom));
    for (int corner = 0; corner < 8; ++corner) {
        double point[3];
        boxCorner(box, corner, point);
        farthest = std::max(farthest, distance(point, start.eye));
    }
    // The viewer's reference grid, around the origin in the plane y = 0.
    const double half = referenceGridHalfSide;
    for (int corner = 0; corner < 4; ++corner) {
        const double point[3] = {(corner & 1) ? half : -half, 0.0, (corner & 2) ? half : -half};
        farthest = std::max(farthest, distance(point, start.eye));
    }
    const double withRoom = std::ceil(farthest * 1.05 / 10.0) * 10.0;
    if (!(withRoom < 2147483647.0)) return 2147483647;
    return static_cast<int32_t>(std::max(500.0, withRoom));
}

double groundClearance(int32_t far, int32_t depthBits) {
    // A depth buffer's step at distance d is about d^2 / (near x 2^bits).
    const double step = double(far) * far / (nearPlaneDistance * std::ldexp(1.0, depthBits));
    return std::max(0.25, 8.0 * step);
}

float crossingSpeed(const ModelBox& box) {
    return static_cast<float>(std::max(box.extentX, box.extentZ) / crossingSeconds);
}

float cameraClearance(double cellMetres) {
    return static_cast<float>(std::max(clearanceMetres / cellMetres, leastClearanceUnits));
}

SceneView planSceneView(int32_t extentX, int32_t extentZ, float lowest, float highest,
                        double cellMetres, HeightScale& scale) {
    SceneView view;
    view.clearance = cameraClearance(cellMetres);
    if (tryView(extentX, extentZ, lowest, highest, cellMetres, scale, view)) return view;
    // The largest exaggeration that fits, to a part in ten thousand of the asked.
    double fits = 0.0, fails = scale.exaggeration;
    for (int round = 0; round < 40 && fails - fits > 1e-4 * scale.exaggeration; ++round) {
        HeightScale tried = scale;
        tried.exaggeration = 0.5 * (fits + fails);
        SceneView ignored;
        (tryView(extentX, extentZ, lowest, highest, cellMetres, tried, ignored) ? fits : fails) =
            tried.exaggeration;
    }
    char text[320];
    std::snprintf(text, sizeof text,
                  "at %.4g times true scale the model stands %s world units high on %d x %d "
                  "cells, too tall for a far plane of at most %d to show it whole: at most "
                  "--exaggeration %.4g here",
                  scale.exaggeration,
                  messageNumber((static_cast<double>(highest) - lowest) * scale.exaggeration /
                                cellMetres, 0).c_str(),
                  extentX, extentZ, largestFarPlane, std::floor(fits * 1e4) / 1e4);
    throw ImportError(text);
}

SceneFile importedScene(const GridPlan& plan, const HeightScale& scale, const SceneView& view) {
    SceneFile scene{};
    assignSceneDefaults(scene);
    std::snprintf(scene.heightmapPath, sizeof scene.heightmapPath, "%s", "terrain.raw");
    std::snprintf(scene.texturePath, sizeof scene.texturePath, "%s", "texture.tga");
    scene.w = plan.heightmapWidth;
    scene.h = plan.heightmapDepth;
    scene.s = plan.patchSize;
    scene.heightBits = scale.bits;
    if (scale.bits == 16) scene.vertical = scale.vertical;
    for (int k = 0; k < 3; ++k) {
        scene.start[k] = static_cast<float>(view.start.eye[k]);
        scene.start[3 + k] = static_cast<float>(view.start.target[k]);
    }
    scene.speed = view.speed;
    scene.clearance = view.clearance;
    // One pixel: as sharp as the full-resolution picture.
    if (plan.lod) scene.lodPixels = 1.0f;
    if (plan.lod) scene.triangleBudget = interactiveTriangleBudget;
    return scene;
}

Options sceneOptions(int32_t far) {
    return Options{sceneWindowWidth, sceneWindowHeight, far, sceneColourBits, false};
}
