// frustum_test.cpp - plane extraction from the GL matrices and the point, sphere, cube tests.
#include <cmath>

#include "test_support.h"
#include "visibility/frustum.h"

namespace {

class FrustumTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(16, 16));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    Frustum f{};
};

TEST_F(FrustumTest, IdentityMatricesGiveTheUnitCube) {
    f.extract();
    const float expected[6][4] = {
        {-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1},
    };
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(f.planes[p][k], expected[p][k]) << p << ", " << k;
    }
}

TEST_F(FrustumTest, PointSphereAndCubeAgainstTheUnitCube) {
    f.extract();
    EXPECT_TRUE(f.containsPoint(0, 0, 0));
    EXPECT_FALSE(f.containsPoint(1, 0, 0));  // on the right plane
    EXPECT_FALSE(f.containsPoint(0, 0, -1));  // on the far plane
    EXPECT_TRUE(f.containsPoint(0.99f, -0.99f, 0.99f));
    EXPECT_FALSE(f.containsPoint(0, 1.01f, 0));

    EXPECT_FALSE(f.touchesSphere(1.5f, 0, 0, 0.5f));  // distance -0.5 is -radius
    EXPECT_TRUE(f.touchesSphere(1.5f, 0, 0, 0.6f));
    EXPECT_TRUE(f.touchesSphere(0, 0, 0, 0));
    EXPECT_FALSE(f.touchesSphere(0, 0, 1, 0));

    EXPECT_FALSE(f.touchesCube(2, 0, 0, 1));  // nearest corners exactly on the right plane
    EXPECT_TRUE(f.touchesCube(1.9f, 0, 0, 1));
    EXPECT_FALSE(f.touchesCube(0, -2.5f, 0, 1));
    EXPECT_TRUE(f.touchesCube(0, 0, 0, 100));  // encloses the whole volume

    // With no size the cube is its centre.
    const float points[][3] = {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0.99f}, {0, -1, 0}, {0, 0, 2}};
    for (const auto& p : points) {
        EXPECT_EQ(f.touchesCube(p[0], p[1], p[2], 0), f.containsPoint(p[0], p[1], p[2]))
            << p[0] << ", " << p[1] << ", " << p[2];
    }
}

TEST_F(FrustumTest, PerspectiveAndLookAtGivePlanesInWorldUnits) {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(45.0, 1.0, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    // Standing at (10, 20, 30) looking down -z, as the identity view would, shifted.
    gluLookAt(10, 20, 30, 10, 20, 0, 0, 1, 0);
    f.extract();
    for (int p = 0; p < 6; ++p) {
        const float* q = f.planes[p];
        EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), 1.0f, 1e-6f) << p;
    }
    // Near at depth 1, far at 100: distances along the view in world units.
    EXPECT_NEAR(f.planes[5][0] * 10 + f.planes[5][1] * 20 + f.planes[5][2] * 19 + f.planes[5][3],
                10.0f, 1e-4f);
    EXPECT_NEAR(f.planes[4][0] * 10 + f.planes[4][1] * 20 + f.planes[4][2] * -40 + f.planes[4][3],
                30.0f, 1e-3f);
    // At depth 10 the half height is 10 tan(22.5 degrees) = 4.142.
    EXPECT_TRUE(f.containsPoint(10, 20 + 4.1f, 20));
    EXPECT_FALSE(f.containsPoint(10, 20 + 4.2f, 20));
    EXPECT_FALSE(f.containsPoint(10 - 4.2f, 20, 20));
    EXPECT_TRUE(f.containsPoint(10, 20, 30 - 99.9f));
    EXPECT_FALSE(f.containsPoint(10, 20, 30 - 100.1f));
    EXPECT_FALSE(f.containsPoint(10, 20, 29.5f));  // before the near plane
    EXPECT_FALSE(f.touchesCube(10, 20, 60, 5));  // behind the eye
    EXPECT_TRUE(f.touchesCube(10, 20, 60, 32));  // reaches a depth of 2
}

TEST_F(FrustumTest, ScalingKeepsThePlaneAndAZeroNormalBecomesNotANumber) {
    float planes[6][4] = {{0, 3, 4, 10}};
    scalePlaneToUnit(planes, 0);
    EXPECT_FLOAT_EQ(planes[0][0], 0.0f);
    EXPECT_FLOAT_EQ(planes[0][1], 0.6f);
    EXPECT_FLOAT_EQ(planes[0][2], 0.8f);
    EXPECT_FLOAT_EQ(planes[0][3], 2.0f);

    // A projection that folds the volume flat: planes without a normal are NaN, which the
    // point and sphere tests pass and the cube test refuses.
    glMatrixMode(GL_PROJECTION);
    const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    glLoadMatrixf(flat);
    glMatrixMode(GL_MODELVIEW);
    f.extract();
    EXPECT_TRUE(std::isnan(f.planes[4][0]));
    EXPECT_TRUE(std::isnan(f.planes[5][2]));
    EXPECT_TRUE(f.containsPoint(0, 0, 0));
    EXPECT_TRUE(f.touchesSphere(0, 0, 0, 1));
    EXPECT_FALSE(f.touchesCube(0, 0, 0, 1));
}

}  // namespace
