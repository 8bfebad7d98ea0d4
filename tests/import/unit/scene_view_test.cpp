// scene_view_test.cpp - the first view of an imported scene: the start camera over the model,
// seen through the viewer's own projection, the far plane, the ground above the grid, the
// keys' speed and the scene file and window that carry them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/projection.h"
#include "import_error.h"
#include "scene_view.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// A model of width x depth cells of cellMetres, heights from lowest to highest, planned as the
// importer plans it: the exaggeration (0: the default), the ground and the view.
struct Planned {
    HeightScale scale;
    SceneView view;
};

Planned plan(int32_t extentX, int32_t extentZ, float lowest, float highest, double cellMetres,
             double exaggeration = 0.0, int32_t bits = 16) {
    Planned planned;
    planned.scale = chooseHeightScale(lowest, highest, cellMetres,
                                      std::min(extentX, extentZ) * cellMetres, exaggeration, bits);
    planned.view =
        planSceneView(extentX, extentZ, lowest, highest, cellMetres, planned.scale);
    return planned;
}

// Where a point lands through gluLookAt(eye, target, up +y) and gluPerspective(fovy, aspect,
// near, far) in a width x height viewport, as GLU computes them: window x and y, the depth
// in normalised device coordinates, and its distance in front of the eye.
struct Projected {
    double x, y, ndcZ, depth;
};

Projected project(const float start[6], const double point[3], int32_t far, int32_t width,
                  int32_t height) {
    double f[3] = {double(start[3]) - start[0], double(start[4]) - start[1],
                   double(start[5]) - start[2]};
    const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& k : f) k /= length;
    // s = f x up, normalised; u = s x f.
    double s[3] = {-f[2], 0.0, f[0]};
    const double sideLength = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    s[0] /= sideLength;
    s[2] /= sideLength;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    const double d[3] = {point[0] - start[0], point[1] - start[1], point[2] - start[2]};
    const double xe = s[0] * d[0] + s[1] * d[1] + s[2] * d[2];
    const double ye = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    const double ze = -(f[0] * d[0] + f[1] * d[1] + f[2] * d[2]);
    const double cotangent = 1.0 / std::tan(0.5 * fieldOfViewDegrees * pi / 180.0);
    const double aspect = double(width) / height;
    const double near = nearPlaneDistance;
    const double w = -ze;
    const double ndcX = cotangent / aspect * xe / w;
    const double ndcY = cotangent * ye / w;
    const double ndcZ = ((far + near) / (near - far) * ze + 2.0 * far * near / (near - far)) / w;
    return {(ndcX + 1.0) * width / 2.0, (ndcY + 1.0) * height / 2.0, ndcZ, w};
}

TEST(SceneViewTest, TheStartViewHoldsTheWholeModelFromAboveItsSouthEdge) {
    const struct {
        const char* what;
        int32_t extentX, extentZ;
        float lowest, highest;
        double cellMetres, exaggeration;
        int32_t bits;
    } cases[] = {
        {"the ramp", 32, 20, 500.0f, 784.0f, 30.0, 0.0, 16},
        {"mountains", 1024, 1024, 350.0f, 2650.0f, 30.0, 0.0, 16},
        {"longer north to south", 704, 1024, 600.0f, 2850.0f, 30.9, 0.0, 16},
        {"lowland at the cap", 800, 800, 10.7f, 28.7f, 30.0, 0.0, 16},
        {"a strip east to west", 8918, 10, 0.0f, 300.0f, 30.0, 0.0, 16},
        {"a strip north to south", 10, 8918, 0.0f, 300.0f, 30.0, 0.0, 16},
        {"a spire: the ramp on 1 m cells", 32, 20, 500.0f, 784.0f, 1.0, 0.0, 16},
        {"flat and tiny", 2, 2, 100.0f, 100.0f, 30.0, 0.0, 16},
        {"asked 40 times", 1024, 1024, 350.0f, 2650.0f, 30.0, 40.0, 16},
        {"the largest grid", 8918, 8918, 0.0f, 4000.0f, 30.0, 0.0, 16},
        {"bytes at the default", 1024, 1024, 350.0f, 2650.0f, 30.0, 0.0, 8},
    };
    for (const auto& c : cases) {
        const Planned planned =
            plan(c.extentX, c.extentZ, c.lowest, c.highest, c.cellMetres, c.exaggeration, c.bits);
        const SceneView& view = planned.view;
        const ModelBox& box = view.box;
        GridPlan grid;
        grid.width = c.extentX + 1;
        grid.depth = c.extentZ + 1;
        const SceneFile scene = importedScene(grid, planned.scale, view);
        const float* start = scene.start;
        // Over the model's middle, south of its south edge, above it, looking north 35
        // degrees down.
        EXPECT_EQ(start[0], float(0.5 * c.extentX)) << c.what;
        EXPECT_EQ(start[3], start[0]) << c.what;
        EXPECT_GT(start[2], c.extentZ) << c.what;
        EXPECT_GT(start[1], box.top) << c.what;
        EXPECT_LT(start[5], start[2]) << c.what;
        const double pitch = std::atan2(double(start[1]) - start[4],
                                        double(start[2]) - start[5]) * 180.0 / pi;
        EXPECT_NEAR(pitch, startPitchDegrees, 1e-3) << c.what;
        // Every corner of the box inside the 800 x 600 viewport and between the clipping
        // planes; some corner near the frame's edge, so that the model fills the picture;
        // the box's top and bottom as far from the frame's middle.
        double widest = 0.0, top = 0.0, bottom = sceneWindowHeight, nearest = HUGE_VAL;
        for (int corner = 0; corner < 8; ++corner) {
            const double point[3] = {(corner & 1) ? box.extentX : 0.0,
                                     (corner & 2) ? box.top : box.bottom,
                                     (corner & 4) ? box.extentZ : 0.0};
            const Projected p =
                project(start, point, view.farPlane, sceneWindowWidth, sceneWindowHeight);
            EXPECT_GT(p.x, 0.0) << c.what << ", corner " << corner;
            EXPECT_LT(p.x, sceneWindowWidth) << c.what << ", corner " << corner;
            EXPECT_GT(p.y, 0.0) << c.what << ", corner " << corner;
            EXPECT_LT(p.y, sceneWindowHeight) << c.what << ", corner " << corner;
            EXPECT_GT(p.ndcZ, -1.0) << c.what << ", corner " << corner;
            EXPECT_LT(p.ndcZ, 1.0) << c.what << ", corner " << corner;
            // The far plane reaches the corner whichever way the camera turns.
            EXPECT_GT(view.farPlane, std::hypot(point[0] - start[0], point[1] - start[1],
                                                point[2] - start[2]))
                << c.what << ", corner " << corner;
            widest = std::max({widest, std::fabs(p.x / sceneWindowWidth - 0.5) * 2.0,
                               std::fabs(p.y / sceneWindowHeight - 0.5) * 2.0});
            nearest = std::min(nearest, p.depth);
            top = std::max(top, p.y);
            bottom = std::min(bottom, p.y);
        }
        // (A model of a few cells is as near as the near plane lets it be.)
        EXPECT_TRUE(widest > startFrameShare - 0.005 || nearest < 2.0 * nearPlaneDistance + 1e-3)
            << c.what << ": " << widest << " of the frame, the nearest corner " << nearest
            << " away";
        EXPECT_NEAR(top - 0.5 * sceneWindowHeight, 0.5 * sceneWindowHeight - bottom, 0.5)
            << c.what;
        EXPECT_EQ(view.farPlane % 10, 0) << c.what;
        EXPECT_GE(view.farPlane, 500) << c.what;
        // The point looked at is where the line of sight comes down to the box's middle.
        EXPECT_NEAR(start[4], 0.5 * (box.bottom + box.top), 1e-3 * (1.0 + box.top)) << c.what;
    }
}

TEST(SceneViewTest, TheGroundStandsClearOfTheGridForTheDepthBufferAtTheFarPlane) {
    // Eight of a 24-bit buffer's steps at the far plane, at least a quarter of a cell.
    const struct {
        int32_t far;
        double clearance;
    } clearances[] = {{500, 0.25}, {1000, 0.476837158203125}, {2150, 2.2041797637939453},
                      {100000, 4768.37158203125}};
    for (const auto& c : clearances) {
        EXPECT_DOUBLE_EQ(groundClearance(c.far, 24), c.clearance) << c.far;
    }
    const struct {
        const char* what;
        int32_t extentX, extentZ;
        float lowest, highest;
        double cellMetres, exaggeration;
    } cases[] = {
        {"the ramp", 32, 20, 500.0f, 784.0f, 30.0, 0.0},
        {"mountains", 1024, 1024, 350.0f, 2650.0f, 30.0, 0.0},
        {"flat", 1024, 512, 12.0f, 12.0f, 30.0, 0.0},
        {"the largest grid", 8918, 8918, 0.0f, 4000.0f, 30.0, 0.0},
        {"a tall spire", 32, 20, 0.0f, 9000.0f, 1.0, 3.0},
    };
    for (const auto& c : cases) {
        const Planned planned =
            plan(c.extentX, c.extentZ, c.lowest, c.highest, c.cellMetres, c.exaggeration);
        const ModelBox& box = planned.view.box;
        EXPECT_GE(box.bottom, groundClearance(planned.view.farPlane, sceneColourBits)) << c.what;
        // Not far more than that either: the model does not float over the grid.
        EXPECT_LE(box.bottom, 1.25 * groundClearance(planned.view.farPlane, sceneColourBits))
            << c.what;
        EXPECT_EQ(box.bottom, planned.scale.groundUnits()) << c.what;
    }
    // Bytes keep their heights from the grid's plane up, as ever.
    EXPECT_EQ(plan(1024, 1024, 350.0f, 2650.0f, 30.0, 0.0, 8).view.box.bottom, 0.0);
}

TEST(SceneViewTest, TheKeysCrossTheLongerSideInTwentySeconds) {
    const struct {
        int32_t extentX, extentZ;
        float speed;
    } cases[] = {{1024, 1024, 51.2f}, {704, 1024, 51.2f}, {8918, 10, 445.9f}, {2, 2, 0.1f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(plan(c.extentX, c.extentZ, 0.0f, 100.0f, 30.0).view.speed, c.speed)
            << c.extentX << " x " << c.extentZ;
    }
}

TEST(SceneViewTest, AModelTooTallForAnyFarPlaneIsRefusedWithTheLargestExaggerationThatFits) {
    std::string message;
    try {
        plan(32, 20, 0.0f, 9000.0f, 1.0, 1000.0);
    } catch (const ImportError& error) {
        message = error.what();
    }
    const std::string head =
        "at 1000 times true scale the model stands 9000000 world units high on 32 x 20 cells, "
        "too tall for a far plane of at most 100000 to show it whole: at most --exaggeration ";
    ASSERT_EQ(message.substr(0, head.size()), head);
    const double largest = std::atof(message.c_str() + head.size());
    EXPECT_GT(largest, 1.0);
    EXPECT_LE(plan(32, 20, 0.0f, 9000.0f, 1.0, largest).view.farPlane, largestFarPlane);
    EXPECT_THROW(plan(32, 20, 0.0f, 9000.0f, 1.0, 1.01 * largest), ImportError);
}

TEST(SceneViewTest, TheSceneFileCarriesTheHeightsTheStartAndTheSpeed) {
    GridPlan grid;
    grid.patchSize = 2;
    grid.width = 33;
    grid.depth = 21;
    grid.heightmapWidth = 66;
    grid.heightmapDepth = 42;
    const Planned words = plan(32, 20, 500.0f, 784.0f, 30.0);
    const SceneFile scene = importedScene(grid, words.scale, words.view);
    const std::string text = sceneFileText(scene);
    EXPECT_EQ(text.substr(0, 49), "terrain.raw 66 42 2 texture.tga heights=16 vertic");
    EXPECT_EQ(scene.vertical, words.scale.vertical);
    EXPECT_NE(text.find(" start="), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 25), " speed=1.6 clearance=1.5\n");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(scene.start[k], float(words.view.start.eye[k]));
        EXPECT_EQ(scene.start[3 + k], float(words.view.start.target[k]));
    }
    // Bytes: no heights= or vertical=, the start and the speed all the same.
    const Planned bytes = plan(32, 20, 500.0f, 784.0f, 30.0, 0.0, 8);
    const std::string byteText = sceneFileText(importedScene(grid, bytes.scale, bytes.view));
    EXPECT_EQ(byteText.substr(0, 38), "terrain.raw 66 42 2 texture.tga start=");
    EXPECT_EQ(byteText.find("heights="), std::string::npos);
    EXPECT_EQ(byteText.find("vertical="), std::string::npos);
    EXPECT_EQ(text.find("lod="), std::string::npos);
    // Drawn by level of detail: the map is the model, the words end with lod=1 and the
    // budget that keeps the software renderer interactive.
    grid.lod = true;
    grid.heightmapWidth = 33;
    grid.heightmapDepth = 21;
    const std::string lodText = sceneFileText(importedScene(grid, words.scale, words.view));
    EXPECT_EQ(lodText.substr(0, 20), "terrain.raw 33 21 2 ");
    const std::string last = " speed=1.6 lod=1 clearance=1.5 triangles=" +
                             std::to_string(interactiveTriangleBudget) + "\n";
    EXPECT_EQ(lodText.substr(lodText.size() - last.size()), last);
}

TEST(SceneViewTest, TheCameraKeepsAFewMetresOrTheNearPlanesRoomAboveTheGround) {
    const struct {
        double cellMetres;
        float clearance;
    } cases[] = {{0.25, 20.0f}, {1.0, 5.0f}, {2.0, 2.5f}, {10.0 / 3.0, 1.5f}, {30.0, 1.5f},
                 {5000.0, 1.5f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(cameraClearance(c.cellMetres), c.clearance) << c.cellMetres;
        // The view the scene is written from carries it, at every exaggeration.
        for (double exaggeration : {1.0, 10.0}) {
            EXPECT_FLOAT_EQ(plan(32, 20, 500.0f, 500.5f, c.cellMetres, exaggeration).view.clearance,
                            c.clearance)
                << c.cellMetres;
        }
    }
}

TEST(SceneViewTest, TheSceneOpensInAnEightHundredBySixHundredWindow) {
    const Options options = sceneOptions(1550);
    EXPECT_EQ(optionsFileText(options), "800 600 1550 24 0\n");
}

}  // namespace
