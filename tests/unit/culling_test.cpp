// culling_test.cpp - the octree walk draws exactly the picture that drawing every patch draws.
//
// Over the demo landscape, from a few hundred seeded random cameras, each picture is drawn
// twice on real Mesa: once with every patch sent, once through the frustum-culled walk. Every
// pixel must come out with the same depth; a different colour at the same depth can only be
// two faces that reach that pixel at equal depth, whose order of drawing differs between the
// two (the walk sends leaf by leaf, and a patch in two leaves twice). Those are counted and
// must stay rare.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/scene_file.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "visibility/frustum.h"
#include "patch_counting.h"

namespace {

const int width = 320;
const int height = 240;

std::string demoDir() {
    return std::string(TARVOK_SOURCE_DIR) + "/demo/";
}

struct Camera {
    double eye[3];
    double target[3];
    double up[3];
    double fovy;
    double farDistance;
};

struct Picture {
    std::vector<unsigned char> colour;
    std::vector<GLuint> depth;
};

class CullingTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(width, height));
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        application.texturing = true;
    }

    void loadDemo() {
        SceneFile scene{};
        ASSERT_EQ(readSceneFile((demoDir() + "scene.txt").c_str(), scene), SceneRead::complete);
        ASSERT_TRUE(t.loadHeightmap((demoDir() + scene.heightmapPath).c_str(), scene.w, scene.h,
                                    scene.s));
        ASSERT_TRUE(t.setUpTexture((demoDir() + scene.texturePath).c_str(), t.patchesX,
                                   t.patchesZ, scene.s, true));
        ASSERT_NE(t.root, nullptr);
        ASSERT_TRUE(t.root->subdivided) << "a landscape of one leaf would cull nothing";
        makeReference();
    }

    // The reference: one leaf listing every patch once, in a cube around everything.
    void makeReference() {
        everything.reset(new OctreeNode(&t));
        const int32_t numPatches = t.vertexCount / 9;
        everything->patchCount = numPatches;
        for (int32_t p = 0; p < numPatches; ++p) everything->patchList.push_back(9 * p);
        everything->center = t.root->center;
        everything->size = 1e6f;
    }

    void place(const Camera& c) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(c.fovy, static_cast<double>(width) / height, 1.0, c.farDistance);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.target[0], c.target[1], c.target[2], c.up[0],
                  c.up[1], c.up[2]);
        frustum.extract();
    }

    Picture draw(bool culled) {
        if (!culled) std::swap(t.root, everything);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        t.draw(application.texturing);
        if (!culled) std::swap(t.root, everything);
        Picture picture;
        picture.colour.resize(static_cast<size_t>(width) * height * 4);
        picture.depth.resize(static_cast<size_t>(width) * height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.colour.data());
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     picture.depth.data());
        return picture;
    }

    Terrain t;
    std::unique_ptr<OctreeNode> everything;
};

using patchcounting::countInstead;
using patchcounting::patchesSent;

int listedInLeaves(const OctreeNode& node) {
    if (!node.subdivided) return node.patchCount;
    int sum = 0;
    for (const auto& child : node.children) sum += listedInLeaves(*child);
    return sum;
}

// Patches the walk would send from the current frustum, drawing nothing.
int patchesTheWalkSends(Terrain& t) {
    countInstead(*t.root);
    patchesSent = 0;
    t.root->drawVisible();
    t.root->selectDrawCallbacks();
    return patchesSent;
}

double uniform(std::mt19937& random, double low, double high) {
    return low + (high - low) * (random() / 4294967296.0);
}

// Anywhere around, above, among and under the hills, mostly looking at some part of them.
Camera randomCamera(std::mt19937& random, const OctreeNode& root) {
    const double reach = root.size;
    const double cx = root.center.x, cz = root.center.z;
    Camera c{};
    c.eye[0] = uniform(random, cx - reach, cx + reach);
    c.eye[1] = uniform(random, -30.0, 320.0);
    c.eye[2] = uniform(random, cz - reach, cz + reach);
    const bool atTheHills = random() % 5 != 0;
    for (int k = 0; k < 3; ++k) {
        c.target[k] = atTheHills ? uniform(random, 0.0, k == 1 ? 150.0 : 2.0 * cx)
                                 : c.eye[k] + uniform(random, -1.0, 1.0);
    }
    c.up[1] = 1.0;
    if (random() % 5 == 0) {  // rolled
        c.up[0] = uniform(random, -1.0, 1.0);
        c.up[2] = uniform(random, -1.0, 1.0);
    }
    c.fovy = uniform(random, 20.0, 100.0);
    c.farDistance = uniform(random, 40.0, 600.0);
    return c;
}

void collectNodes(const OctreeNode& node, std::vector<const OctreeNode*>& out) {
    out.push_back(&node);
    if (!node.subdivided) return;
    for (const auto& child : node.children) collectNodes(*child, out);
}

// A camera whose lower frustum plane runs along a face of some node's cube, a little to
// either side of it: the pictures that depend most on where a cube ends.
Camera grazingCamera(std::mt19937& random, const std::vector<const OctreeNode*>& nodes,
                     const OctreeNode& root) {
    const OctreeNode& node = *nodes[random() % nodes.size()];
    const int axis = static_cast<int>(random() % 3);
    const double side = random() % 2 == 0 ? -1.0 : 1.0;
    const double centre[3] = {node.center.x, node.center.y, node.center.z};
    const double face = centre[axis] + side * node.size / 2;
    // Looking at the inside or the outside of the face.
    const double facing = random() % 2 == 0 ? -1.0 : 1.0;
    const double middle[3] = {root.center.x, root.center.y, root.center.z};
    Camera c{};
    for (int k = 0; k < 3; ++k) {
        c.eye[k] = uniform(random, middle[k] - root.size, middle[k] + root.size);
    }
    c.eye[1] = uniform(random, -20.0, 300.0);
    c.eye[axis] = face + uniform(random, -1.0, 1.0);
    c.fovy = uniform(random, 20.0, 100.0);
    c.farDistance = uniform(random, 40.0, 600.0);
    // A direction in the face's plane, tilted by half the field of view towards the side
    // looked at, with that side up: the frustum's bottom plane is then parallel to the face.
    double along[3];
    for (double& a : along) a = uniform(random, -1.0, 1.0);
    along[axis] = 0.0;
    const double length = std::sqrt(along[0] * along[0] + along[1] * along[1] +
                                    along[2] * along[2]);
    const double tilt = c.fovy / 2 * 3.14159265358979323846 / 180;
    for (int k = 0; k < 3; ++k) {
        const double normal = k == axis ? facing : 0.0;
        c.target[k] = c.eye[k] + 100.0 * (along[k] / length * std::cos(tilt) +
                                          normal * std::sin(tilt));
        c.up[k] = normal;
    }
    return c;
}

TEST_F(CullingTest, WalkCoversExactlyThePixelsOfEveryPatchFromRandomCameras) {
    loadDemo();
    const int cameras = 600;  // half anywhere, half grazing a cube's face
    std::mt19937 random(7);
    std::vector<const OctreeNode*> nodes;
    collectNodes(*t.root, nodes);
    const int listed = listedInLeaves(*t.root);
    long comparedPixels = 0;  // covered by the terrain in the reference
    long depthMismatches = 0;
    long ties = 0;
    int camerasSeeingTerrain = 0;
    int camerasThatCulled = 0;
    double sentShare = 0.0;
    for (int i = 0; i < cameras; ++i) {
        const Camera c = i % 2 == 0 ? randomCamera(random, *t.root)
                                    : grazingCamera(random, nodes, *t.root);
        place(c);
        const Picture all = draw(false);
        const Picture culled = draw(true);
        const int sent = patchesTheWalkSends(t);
        sentShare += static_cast<double>(sent) / listed;
        if (sent < listed) ++camerasThatCulled;

        long covered = 0, wrongDepth = 0, tied = 0;
        for (size_t p = 0; p < all.depth.size(); ++p) {
            if (all.depth[p] != culled.depth[p]) {
                ++wrongDepth;
                continue;
            }
            if (all.depth[p] == 0xFFFFFFFFu) continue;  // background in both
            ++covered;
            if (!std::equal(&all.colour[4 * p], &all.colour[4 * p + 4], &culled.colour[4 * p])) {
                ++tied;
            }
        }
        if (covered > 0) ++camerasSeeingTerrain;
        EXPECT_EQ(wrongDepth, 0) << "camera " << i << " at (" << c.eye[0] << ", " << c.eye[1]
                                 << ", " << c.eye[2] << ") looking at (" << c.target[0] << ", "
                                 << c.target[1] << ", " << c.target[2] << ")";
        comparedPixels += covered;
        depthMismatches += wrongDepth;
        ties += tied;
    }
    std::printf("culling: %d cameras, %d seeing terrain, %d culling; %ld pixels compared, "
                "%ld depth mismatches, %ld depth ties; the walk sent %.1f%% of the listed "
                "patches on average\n",
                cameras, camerasSeeingTerrain, camerasThatCulled, comparedPixels,
                depthMismatches, ties, 100.0 * sentShare / cameras);
    // The comparison means something only if most cameras see terrain and most cull.
    EXPECT_GT(camerasSeeingTerrain, cameras / 2);
    EXPECT_GT(camerasThatCulled, cameras / 2);
    EXPECT_EQ(depthMismatches, 0);
    EXPECT_LE(ties, comparedPixels / 10000);
}

TEST_F(CullingTest, CameraThatSeesNoTerrainSendsNoVertex) {
    loadDemo();
    const double cx = t.root->center.x, cz = t.root->center.z;
    const Camera cameras[] = {
        // High above, looking at the sky.
        {{cx, 400, cz}, {cx, 800, cz}, {1, 0, 0}, 45, 500},
        // Beside the hills, looking away from them.
        {{-50, 60, -50}, {-300, 60, -300}, {0, 1, 0}, 45, 500},
        // Looking at them from too far for the far plane.
        {{-600, 80, -600}, {cx, 80, cz}, {0, 1, 0}, 45, 200},
    };
    for (const Camera& c : cameras) {
        SCOPED_TRACE(testing::Message() << c.eye[0] << ", " << c.eye[1] << ", " << c.eye[2]);
        place(c);
        const Picture all = draw(false);
        EXPECT_TRUE(std::all_of(all.depth.begin(), all.depth.end(),
                                [](GLuint d) { return d == 0xFFFFFFFFu; }));
        EXPECT_EQ(patchesTheWalkSends(t), 0);
        EXPECT_TRUE(feedbackOf(GL_3D, [&] { t.draw(application.texturing); }).empty());
    }
}

TEST_F(CullingTest, GroundSeenOnlyAtTheLowestLevelIsStillDrawn) {
    // Heights of 201 around a pit of 0: the mean height has a fraction, and the root's cube
    // must still reach down to the pit's floor. A cube cut to whole units would stop the
    // fraction above it, and a view of the floor alone would then lose it.
    const int size = 248;  // 15 x 15 patches of 8
    std::string bytes(static_cast<size_t>(size) * size, static_cast<char>(201));
    for (int z = 48; z <= 72; ++z) {
        for (int x = 48; x <= 72; ++x) bytes[static_cast<size_t>(z) * size + x] = 0;
    }
    writeFile("pit.raw", bytes);
    ASSERT_TRUE(t.loadHeightmap("pit.raw", size, size, 8));
    makeReference();
    const float fraction = t.root->center.y - std::floor(t.root->center.y);
    ASSERT_GT(fraction, 0.2f);
    EXPECT_LE(t.root->center.y - t.root->size / 2, 0.0f);

    // Just above the floor, looking along it with the upper frustum plane level.
    const double fovy = 10.0;
    const double tilt = fovy / 2 * 3.14159265358979323846 / 180;
    const Camera c = {{49, fraction / 2, 60},
                      {49 + 100 * std::cos(tilt), fraction / 2 - 100 * std::sin(tilt), 60},
                      {0, -1, 0},
                      fovy,
                      500};
    place(c);
    const Picture all = draw(false);
    const Picture culled = draw(true);
    const long floorPixels = std::count_if(all.depth.begin(), all.depth.end(),
                                           [](GLuint d) { return d != 0xFFFFFFFFu; });
    EXPECT_GT(floorPixels, 1000);
    long lost = 0;
    for (size_t p = 0; p < all.depth.size(); ++p) lost += all.depth[p] != culled.depth[p];
    EXPECT_EQ(lost, 0);
}

}  // namespace
