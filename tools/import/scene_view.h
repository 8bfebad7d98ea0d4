// scene_view.h - how an imported scene is first seen: the window it opens in, the start
// camera over the model, the far plane that reaches the whole model, the keys' speed, and how
// far the ground stands above the grid so that the depth buffer keeps the two apart.
#pragma once

#include <cstdint>

#include "app/options.h"
#include "app/scene_file.h"
#include "grid_plan.h"
#include "height_scale.h"

// The window an imported scene opens in: 800 x 600, 24-bit colour (and depth), not full
// screen.
inline constexpr int32_t sceneWindowWidth = 800;
inline constexpr int32_t sceneWindowHeight = 600;
inline constexpr int32_t sceneColourBits = 24;

// The start camera's angle below the horizon, inside the mouse look's limit of a radian.
inline constexpr double startPitchDegrees = 35.0;
// The share of the frame, from its middle to each edge, that the model's box may fill.
inline constexpr double startFrameShare = 0.97;
// Seconds the keys take to fly across the model's longer side.
inline constexpr double crossingSeconds = 20.0;
// The farthest far plane an import writes: beyond it a 24-bit depth buffer's steps grow to
// hundreds of world units, and the ground could not be kept off the grid.
inline constexpr int32_t largestFarPlane = 100000;

// The model's box in world units: x from 0 to extentX (east), z from 0 to extentZ (south),
// y from bottom to top.
struct ModelBox {
    double extentX = 0, extentZ = 0;
    double bottom = 0, top = 0;
};

// The box of a model extentX x extentZ cells whose heights `scale` lays out.
ModelBox modelBox(int32_t extentX, int32_t extentZ, const HeightScale& scale);

struct StartView {
    double eye[3] = {};
    double target[3] = {};  // the point looked at
};

// From above the model's south edge (its far z edge), looking north along its middle,
// startPitchDegrees below the horizon: as near as the viewer's projection (projection.h)
// in a width x height window lets the whole box stand inside the startFrameShare of the
// frame, the box's top as far above the frame's middle as its bottom is below it. It looks
// at the point where its line of sight comes down to the box's middle height.
StartView startView(const ModelBox& box, int32_t width, int32_t height);

// The far plane from which the whole model can be seen from the start view and from any
// point over it: the farthest corner of its box (or of the grid) from the start eye, or its
// diagonal, with room to spare, in whole tens, and never nearer than the reference grid asks.
int32_t farPlane(const ModelBox& box, const StartView& start);

// How high the lowest ground must stand above the grid for a depth buffer of depthBits bits
// to keep the two apart, at every distance up to the far plane: eight of its steps at the
// far plane (the nearer, the finer they are), and never less than a quarter of a cell.
double groundClearance(int32_t farPlane, int32_t depthBits);

// World units a second that cross the model's longer side in crossingSeconds.
float crossingSpeed(const ModelBox& box);

// The camera's least height over the ground (clearance=): a few metres, a person's eye and a
// little more, so that one may look along a valley from low over its floor...
inline constexpr double clearanceMetres = 5.0;
// ... and never less than this many world units, which keep the near plane (a world unit from
// the eye) above the ground: its lowest edge lies at most 1.07 units below the eye at the
// mouse look's steepest, one radian down, and the rest leaves room for ground rising ahead.
inline constexpr double leastClearanceUnits = 1.5;
// The clearance in world units of cellMetres: the larger of the two.
float cameraClearance(double cellMetres);

struct SceneView {
    ModelBox box;
    StartView start;
    int32_t farPlane = 0;
    float speed = 0;
    float clearance = 0;  // world units, cameraClearance
};

// The first view of a model extentX x extentZ cells of cellMetres, its heights from lowest to
// highest laid out by `scale`; with 16 bits it also raises the ground (raiseGround) as far as
// that view's far plane asks. Throws ImportError, with the largest exaggeration that fits,
// when the model stands so tall that no far plane up to largestFarPlane holds it.
SceneView planSceneView(int32_t extentX, int32_t extentZ, float lowest, float highest,
                        double cellMetres, HeightScale& scale);

// The options.txt of an imported scene: the scene window with the given far plane.
Options sceneOptions(int32_t farPlane);

// The scene.txt of an imported scene, every word it writes set here but those of the map and
// the holes (placeOnMap, the texture's): terrain.raw cut as planned, texture.tga, the heights'
// bits and vertical scale (with 16 bits), the start view, the keys' speed, the camera's
// clearance and, for a level-of-detail plan, lod=1.
SceneFile importedScene(const GridPlan& plan, const HeightScale& scale, const SceneView& view);
