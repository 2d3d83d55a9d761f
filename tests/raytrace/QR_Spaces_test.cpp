/*
 * Checks the conversions of points and directions between object, world, camera and raster space.
 * CameraWorld builds a camera with two motion samples and a perspective or orthographic
 * projection; the tests compare results with Imath, with hand-worked values and with round trips.
 * The two samples differ on purpose, so that reading the wrong matrix changes the numbers. Forward
 * and inverse matrices are stored separately, so a test that changes one must also set the other
 * if it converts back.
 */
#include "raytrace/QR_Spaces.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// A 640 x 480 camera five units back from the origin, turned a little, with a 60 degree lens;
// sample 1 of the camera is moved one unit along x.
std::unique_ptr<QR_World> CameraWorld(int projection)
{
    auto world = qrtest::NewWorld();
    QR_World* w = world.get();
    QR_RiInitOptions(w, 0);
    QR_RiInitAttributes(w);
    // Screen x from -1 to 1 covers 640 pixels at 320 per unit, and y from -0.75 to 0.75 covers
    // 480; the offsets put the screen centre at (320, 240).
    w->rasterScale = 320;
    w->xOffset = 320;
    w->yOffset = 240;
    float turn[16], move[16];
    QR_matrix_build4x4RotationMatrix(10, -20, 5, turn);
    QR_matrix_build4x4TranslationMatrix(0.5f, -0.25f, 5, move);
    QR_matrix_mult4x4(move, turn, w->worldToCamera.matrices[0]);
    // Moving points by -1 in camera space equals moving the camera by +1 along its own x axis.
    QR_matrix_build4x4TranslationMatrix(-1, 0, 0, move);
    QR_matrix_mult4x4(move, w->worldToCamera.matrices[0], w->worldToCamera.matrices[1]);
    // The way back reads cameraToWorld, so its inverses are made only after both samples are
    // final.
    for (int s = 0; s < 2; ++s) {
        QR_matrix_invert4x4(w->worldToCamera.matrices[s], w->cameraToWorld.matrices[s]);
    }
    QR_matrix_build4x4IdentityMatrix(w->cameraToScreen.matrices[0]);
    QR_RiClipping(w, 0.1f, 1000);
    if (projection == 1) {
        float fov = 60;
        QR_RiProjection(w, "perspective", "fov", &fov, nullptr);
    } else {
        QR_RiProjection(w, "orthographic", nullptr);
        QR_RiScreenWindow(w, -4, 4, -3, 3);
    }
    // Both samples share one projection. Only sample 0 has been set up so far, so its matrix and
    // inverse are copied to sample 1.
    QR_matrix_copy4x4(w->cameraToScreen.matrices[1], w->cameraToScreen.matrices[0]);
    QR_matrix_copy4x4(w->screenToCamera.matrices[1], w->screenToCamera.matrices[0]);
    return world;
}

// Imath multiplies row vectors, while these matrices keep the translation in elements 3, 7 and 11.
// Swapping rows and columns moves it to Imath's last row.
Imath::M44f Transposed(const float* m)
{
    Imath::M44f out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[c][r] = m[4 * r + c];
        }
    }
    return out;
}

TEST(QR_Spaces, WorldToRasterAgreesWithImath)
{
    // A fixed seed makes a failure repeatable, and each assertion prints it.
    constexpr unsigned kSeed = 35223;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> coordinate(-2, 2);
    for (int projection : {1, 2}) {
        auto world = CameraWorld(projection);
        QR_World* w = world.get();
        for (int s = 0; s < 2; ++s) {
            const Imath::M44f toCamera = Transposed(w->worldToCamera.matrices[s]);
            const Imath::M44f toScreen = Transposed(w->cameraToScreen.matrices[s]);
            for (int n = 0; n < 1000; ++n) {
                const Imath::V3f p(coordinate(random), coordinate(random), coordinate(random));
                Imath::V3f camera;
                toCamera.multVecMatrix(p, camera);
                // Multiplied as a four-vector to keep w, because multVecMatrix would divide z by
                // it as well.
                const Imath::V4f h = Imath::V4f(camera.x, camera.y, camera.z, 1) * toScreen;
                // The perspective divides x and y only.
                const float divide = projection == 1 && h.w != 0 ? h.w : 1;
                // Raster x runs against projected x, and y carries a half-pixel offset: projected
                // (-1, 0.75) lands at (640, 480.5).
                const double x = -(h.x / divide) * 320 + 320, y = (h.y / divide) * 320 + 0.5 + 240;
                const QR_point3 raster = QR_worldToScreen(w, s, {p.x, p.y, p.z});
                ASSERT_NEAR(raster.x, x, 1e-4)
                    << "projection " << projection << " sample " << s << " seed " << kSeed;
                ASSERT_NEAR(raster.y, y, 1e-4) << kSeed;
                // The tolerance grows with depths above 1 and stays at 1e-5 below that, where a
                // purely relative one would become too strict.
                ASSERT_NEAR(raster.z, h.z, 1e-5 * std::max(1.0f, std::fabs(h.z))) << kSeed;
            }
        }
    }
}

TEST(QR_Spaces, RasterBackToCameraAndWorld)
{
    auto world = CameraWorld(1);
    QR_World* w = world.get();
    // fov 60: t = tan(30 degrees). Depth 0 stands for k = 10,000. Raster (640, 480.5) is where
    // screen (1, 0.75) lands, the half-pixel row offset included. Raster depth is camera depth
    // scaled by far / (far - 1) = 1000 / 999.
    const double t = std::tan(M_PI / 6);
    // With an identity camera matrix, world results are camera results, so the expected values
    // need only the lens.
    QR_matrix_build4x4IdentityMatrix(w->cameraToWorld.matrices[0]);
    const QR_point3 atZero = QR_screenToWorld(w, 0, {640, 480.5f, 0});
    EXPECT_NEAR(atZero.x, t * 1 / 10000, 1e-9);
    EXPECT_NEAR(atZero.y, -(t * 0.75 / 10000), 1e-9);
    // At depth 2, x is 2 * 0.57735 = 1.1547 and y is minus three quarters of that, about -0.866.
    // Only z has the depth scale taken out: 1.998.
    const QR_point3 atTwo = QR_screenToWorld(w, 0, {640, 480.5f, 2});
    EXPECT_NEAR(atTwo.x, t * 2, 1e-6);
    EXPECT_NEAR(atTwo.y, -(t * 0.75 * 2), 1e-6);
    EXPECT_NEAR(atTwo.z, 2 * 999.0 / 1000.0, 1e-6);
}

TEST(QR_Spaces, APointTakenToTheRasterAndBackIsWhereItStarted)
{
    // Each projection with both camera samples; points in front of the turned camera, off the
    // axis both ways. The way back must undo the half-pixel row offset the way there adds, and the
    // depth scale (far / (far - 1)) the perspective projection puts on z.
    const QR_point3 points[] = {{0.3f, -0.7f, 1.1f}, {-1.2f, 0.9f, -2}, {2.5f, 1.5f, 0.4f}, {0, 0, 0}};
    for (int projection : {1, 2}) {
        auto world = CameraWorld(projection);
        QR_World* w = world.get();
        for (int sample : {0, 1}) {
            for (const QR_point3& p : points) {
                SCOPED_TRACE(testing::Message() << "projection " << projection << " sample " << sample
                                                << " point " << p.x << " " << p.y << " " << p.z);
                const QR_point3 raster = QR_worldToScreen(w, sample, p);
                ASSERT_GT(raster.z, 0);
                // Start and result are both compared in camera space, using the same sample all
                // the way, since the two cameras stand one unit apart.
                const QR_point3 start = QR_worldToCamera(w, sample, p);
                const QR_point3 back = QR_worldToCamera(w, sample, QR_screenToWorld(w, sample, raster));
                EXPECT_NEAR(back.x, start.x, 1e-4);
                EXPECT_NEAR(back.y, start.y, 1e-4);
                EXPECT_NEAR(back.z, start.z, 1e-4);
                // Half a pixel is 1/640 of the screen's half width: far above the tolerance.
                const QR_point3 lower = QR_worldToCamera(
                    w, sample, QR_screenToWorld(w, sample, {raster.x, raster.y + 0.5f, raster.z}));
                // In the perspective view at depth 5, half a pixel is 0.5 / 320 * 0.577 * 5, about
                // 0.0045. A lost row offset would therefore show clearly.
                EXPECT_GT(std::fabs(lower.y - start.y), 1e-3);
            }
        }
    }
}

TEST(QR_Spaces, ObjectsUseTheirRecordAndTheRightSamples)
{
    auto world = CameraWorld(1);
    QR_World* w = world.get();
    QR_Object object{};
    QR_objects_newAttribute(w, 0, &object);
    QR_Attribute* a = w->attributes->array.At(object.attribute);
    // The two samples get very different translations, so each expected number below tells which
    // sample was used.
    QR_matrix_build4x4TranslationMatrix(1, 2, 3, a->objectToWorld.matrices[0]);
    QR_matrix_build4x4TranslationMatrix(10, 20, 30, a->objectToWorld.matrices[1]);
    for (int s = 0; s < 2; ++s) {
        QR_matrix_invert4x4(a->objectToWorld.matrices[s], a->worldToObject.matrices[s]);
    }
    const QR_point3 o = {1, 1, 1};
    // Sample 1 adds 10 to x, giving 11; the next check takes 3 from z with sample 0's inverse,
    // giving 0.
    const QR_point3 inWorld = QR_objectToWorld(w, &object, 1, o);
    EXPECT_FLOAT_EQ(inWorld.x, 11);
    EXPECT_FLOAT_EQ(QR_worldToObject(w, &object, 0, {1, 2, 3}).z, 0);
    const QR_point3 camera = QR_objectToCamera(w, &object, 0, o);
    const QR_point3 expectedCamera = QR_worldToCamera(w, 0, QR_objectToWorld(w, &object, 0, o));
    EXPECT_FLOAT_EQ(camera.x, expectedCamera.x);
    const QR_point3 round = QR_cameraToObject(w, &object, 0, camera);
    EXPECT_NEAR(round.x, 1, 1e-5);
    EXPECT_NEAR(round.z, 1, 1e-5);
    const QR_point3 raster = QR_objectToScreen(w, &object, 1, o);
    const QR_point3 viaWorld = QR_worldToScreen(w, 1, inWorld);
    EXPECT_FLOAT_EQ(raster.x, viaWorld.x);
    EXPECT_FLOAT_EQ(QR_objectToScreen_ASI(w, a, 1, o).y, viaWorld.y);
    // With no world the camera step is left out and the point stays in world space: 1 + 10 = 11.
    EXPECT_FLOAT_EQ(QR_objectToScreen_ASI(nullptr, a, 1, o).x, 11);

    // From raster: the camera of sample 0, the object matrix of sample 1; screenToWorld keeps 1.
    const QR_point3 r = {100, 200, 4};
    const QR_point3 world0 = QR_screenToWorld(w, 0, r), world1 = QR_screenToWorld(w, 1, r);
    // Makes sure the two cameras disagree; otherwise the checks below would pass with either one.
    EXPECT_GT(std::fabs(world0.x - world1.x), 0.5f);
    const QR_point3 object1 = QR_screenToObject(w, &object, 1, r);
    // Sample 1's object translation (10, 20, 30) is taken from the point found with sample 0's
    // camera.
    EXPECT_FLOAT_EQ(object1.x, world0.x - 10);
    EXPECT_FLOAT_EQ(object1.y, world0.y - 20);
    EXPECT_FLOAT_EQ(QR_screenToObject_ASI(w, a, 1, r).z, world0.z - 30);
    // Without a world the raster point is taken as a world point, so only the object inverse
    // applies: 1 - 1 = 0.
    EXPECT_FLOAT_EQ(QR_screenToObject_ASI(nullptr, a, 0, {1, 2, 3}).x, 0);
    EXPECT_FLOAT_EQ(QR_worldToObject_ASI(nullptr, a, 1, {10, 0, 0}).x, 0);

    // Directions ignore the translation and come back of unit length.
    QR_matrix_build4x4ScalarMatrix(3, 3, 3, a->objectToWorld.matrices[0]);
    // Element 3 is the x translation. If it were applied, (0, 2, 0) would gain an x part; instead
    // it is scaled to (0, 6, 0) and normalised to (0, 1, 0).
    a->objectToWorld.matrices[0][3] = 7;
    const QR_point3 d = QR_objectToWorldV(w, &object, 0, {0, 2, 0});
    EXPECT_FLOAT_EQ(d.x, 0);
    EXPECT_FLOAT_EQ(d.y, 1);
    EXPECT_FLOAT_EQ(QR_objectToWorldV_ASI(nullptr, a, 0, {0, 0, -5}).z, -1);
    EXPECT_FLOAT_EQ(QR_worldToObjectV(w, &object, 1, {4, 0, 0}).x, 1);
    EXPECT_FLOAT_EQ(QR_worldToObjectV_ASI(nullptr, a, 1, {0, -4, 0}).y, -1);
    // A matrix with only a translation turns any direction into the zero vector. It must come back
    // as zero, not as the NaN that dividing by its length would give.
    float degenerate[16] = {};
    degenerate[3] = 5;
    QR_matrix_copy4x4(a->worldToObject.matrices[0], degenerate);
    const QR_point3 zero = QR_worldToObjectV(w, &object, 0, {1, 1, 1});
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);

    // Nothing to read: the point stays.
    EXPECT_EQ(QR_objectToWorld(w, nullptr, 0, o).x, 1);
    EXPECT_EQ(QR_worldToScreen(nullptr, 0, o).y, 1);
    QR_Object stray{};
    // An attribute index far beyond the records must be caught before the lookup; the point is
    // then returned unchanged.
    stray.attribute = 1u << 30;
    EXPECT_EQ(QR_objectToScreen(w, &stray, 0, o).z, 1);
}

}  // namespace
