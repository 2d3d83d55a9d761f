/*
 * Drives the smooth polygon primitive from its creation through the Ri call to its conversion into
 * a bicubic Bezier patch mesh. SmoothQuad adds a quad to a small orthographic world; the tests
 * then convert, bound, split or dice it and read the object's grid, flags and function pointers.
 * Conversion changes the object in place, so checks on the unconverted polygon, such as its bound,
 * run on a fresh quad. PatchPoint evaluates the resulting control points independently of the
 * renderer, and one test makes allocation fail to follow the error path.
 */
#include "raytrace/QR_SmoothPolygon.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace smoothpolygon_test {

// Writable arrays, because the token list handed to the Ri call is an array of non-const char
// pointers.
char kP[] = "P";
char kN[] = "N";

using Released = qrtest::ObjectsReleased;

qrtest::OwnedWorld World()
{
    auto world = qrtest::Owned(qrtest::OrthographicWorld());
    world->attributes->array.At(0)->shadingRate = 1;
    world->sides = 2;
    return world;
}

// A smooth quad of four corners in patch order and their normals, handed to the request round
// the quad's perimeter (corners 0, 1, 3, 2).
QR_Object* SmoothQuad(QR_World* w, std::vector<float> P, std::vector<float> N)
{
    // Swaps corners 2 and 3, floats 6 to 8 with 9 to 11, which turns patch order 0, 1, 2, 3 into
    // perimeter order 0, 1, 3, 2. Without it the outline would cross itself. The vectors are taken
    // by value, so the caller's data keeps its order.
    for (int c = 0; c < 3; ++c) {
        std::swap(P[6 + c], P[9 + c]);
        std::swap(N[6 + c], N[9 + c]);
    }
    char* tokens[] = {kP, kN};
    void* values[] = {P.data(), N.data()};
    // The count before the call is also the index the new object will get, which holds only while
    // the call appends exactly one object.
    const int32_t before = w->objects->count;
    QR_RiSmoothPolygonV(w, 4, 2, tokens, values);
    EXPECT_EQ(w->objects->count, before + 1);
    return w->objects->array.At(static_cast<unsigned long>(before));
}

float Dot(const float* a, QR_point3 b)
{
    return a[0] * b.x + a[1] * b.y + a[2] * b.z;
}

// The cubic Bezier of four points at t by repeated halving (de Casteljau).
QR_point3 Casteljau(QR_point3 p[4], float t)
{
    // Each level blends neighbouring points and leaves one fewer: 4, 3, 2, then 1 in p[0]. The
    // array is overwritten on the way, so callers pass a scratch copy.
    for (int level = 3; level > 0; --level) {
        for (int i = 0; i < level; ++i) {
            p[i] = {p[i].x + (p[i + 1].x - p[i].x) * t, p[i].y + (p[i + 1].y - p[i].y) * t,
                    p[i].z + (p[i + 1].z - p[i].z) * t};
        }
    }
    return p[0];
}

// Evaluates the tensor product patch: each row of four control points is reduced at u, then the
// four results are reduced at v. Control points are stored row by row, so index 4 * row + c moves
// along u with c.
QR_point3 PatchPoint(const QR_CV* cv, float u, float v)
{
    QR_point3 column[4];
    for (int row = 0; row < 4; ++row) {
        QR_point3 p[4];
        for (int c = 0; c < 4; ++c) {
            p[c] = {cv[4 * row + c].P[0], cv[4 * row + c].P[1], cv[4 * row + c].P[2]};
        }
        column[row] = Casteljau(p, u);
    }
    return Casteljau(column, v);
}

TEST(QR_SmoothPolygon, AFlatQuadWithItsPlaneNormalsStaysInItsPlane)
{
    auto world = World();
    QR_World* w = world.get();
    // Declared after world and so destroyed before it, while the world it was given still exists.
    Released release(w);
    // z = 5 + 0.3x + 0.2y, normal (-0.3, -0.2, 1) unnormalised.
    std::vector<float> P, N;
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks x and bit 1 picks y, giving (0, 0), (2, 0), (0, 1.5), (2, 1.5): patch
        // order, as SmoothQuad expects.
        const float x = 2.0f * (k & 1), y = 1.5f * (k >> 1);
        P.insert(P.end(), {x, y, 5 + 0.3f * x + 0.2f * y});
        N.insert(N.end(), {-0.3f, -0.2f, 1});
    }
    QR_Object* o = SmoothQuad(w, P, N);
    EXPECT_EQ(o->bound, QR_smoothPolygon_bound);
    ASSERT_EQ(QR_smoothPolygon_convertBilinearToBezier(w, o), 0);
    ASSERT_NE(o->grids, nullptr);
    EXPECT_EQ(o->grids[0].uSize, 4);
    EXPECT_EQ(o->grids[0].vSize, 4);
    // The conversion leaves no polygon data behind and replaces the split and dice functions, so
    // from here on the object is handled as a patch mesh.
    EXPECT_EQ(o->primitiveData, nullptr);
    EXPECT_EQ(o->split, QR_patchMesh_split);
    EXPECT_EQ(o->dice, QR_patchMesh_dice);
    EXPECT_NE(o->flags & QR_OBJECT_IS_PIECE, 0u);
    for (int i = 0; i < 16; ++i) {
        const float* p = o->grids[0].cv[i].P;
        EXPECT_NEAR(p[2], 5 + 0.3f * p[0] + 0.2f * p[1], 1e-5f) << i;
    }
    // The inner points come from the bilinear patch at 0.3333 and 0.6666, not exact thirds.
    EXPECT_FLOAT_EQ(o->grids[0].cv[5].P[0], 2 * 0.3333f);
    EXPECT_FLOAT_EQ(o->grids[0].cv[10].P[1], 1.5f * 0.6666f);
}

TEST(QR_SmoothPolygon, AZeroNormalLeavesItsCornersNeighboursBilinear)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    const std::vector<float> P = {0, 0, 5, 3, 0, 5, 0, 3, 5, 3, 3, 5};
    // Only corner 0 has a zero normal; the other three normals tilt away from the z axis, so their
    // tangents must leave the plane z = 5.
    QR_Object* o = SmoothQuad(w, P, {0, 0, 0, 0.5f, 0, 1, 0, 0.5f, 1, 0.5f, 0.5f, 1});
    ASSERT_EQ(QR_smoothPolygon_convertBilinearToBezier(w, o), 0);
    const QR_CV* cv = o->grids[0].cv;
    const float u = 0.3333f;
    // Control points 1, 4 and 5 surround corner 0 in the 4 x 4 grid. With no normal to follow they
    // stay at the bilinear positions, for example x = 3 * 0.3333 = 0.9999 for point 1.
    const float expected[3][2] = {{3 * u, 0}, {0, 3 * u}, {3 * u, 3 * u}};
    const int neighbours[3] = {1, 4, 5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(cv[neighbours[k]].P[0], expected[k][0]);
        EXPECT_FLOAT_EQ(cv[neighbours[k]].P[1], expected[k][1]);
        EXPECT_FLOAT_EQ(cv[neighbours[k]].P[2], 5);
    }
    // Corner 15's neighbours did move off the flat bilinear patch.
    EXPECT_GT(std::fabs(cv[14].P[2] - 5), 0.01f);
}

TEST(QR_SmoothPolygon, ASphereQuadConvertsToAPatchOnTheSphere)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    // Longitudes and latitudes of -15 and 15 degrees around +z on the unit sphere, radial normals.
    std::vector<float> P;
    const double r = 15 * 3.14159265358979 / 180;
    for (int k = 0; k < 4; ++k) {
        const double lon = k & 1 ? r : -r, lat = k & 2 ? r : -r;
        P.insert(P.end(),
                 {static_cast<float>(std::cos(lat) * std::sin(lon)), static_cast<float>(std::sin(lat)),
                  static_cast<float>(std::cos(lat) * std::cos(lon))});
    }
    // On a unit sphere about the origin a point equals its own normal, so the positions serve as
    // both arguments.
    QR_Object* o = SmoothQuad(w, P, P);
    ASSERT_EQ(QR_smoothPolygon_convertBilinearToBezier(w, o), 0);
    double worst = 0;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            const QR_point3 p = PatchPoint(o->grids[0].cv, i / 4.0f, j / 4.0f);
            worst = std::max(worst, std::fabs(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 1.0));
        }
    }
    // The flat bilinear quad would miss the sphere by about 0.067 at its centre, where z is
    // cos(15) squared = 0.933. The limit is about a tenth of that, so it passes only if the
    // normals really bend the patch.
    EXPECT_LT(worst, 0.007);
}

TEST(QR_SmoothPolygon, TheBoundIsThePolygonBoundWidenedByAThirdOfItsLargerExtent)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    const std::vector<float> P = {0, 0, 5, 6, 0, 5, 0, 3, 6, 6, 3, 6};
    const std::vector<float> N = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    QR_Object* o = SmoothQuad(w, P, N);
    QR_polygon_bound(w, o);
    // Copied now because the smooth bound writes to the same fields of the object.
    const QR_Rect plain = o->screenRect;
    const float nearest = o->nearestZ;
    QR_smoothPolygon_bound(w, o);
    // The quad is 6 wide and 3 high, so the margin is 6 * 0.333 = 1.998. The same margin moves the
    // screen edges outwards and the nearest depth towards the viewer, leaving room for the surface
    // to bulge beyond its corners.
    const auto m = static_cast<float>(6 * 0.333);
    EXPECT_FLOAT_EQ(o->screenRect.xmin, plain.xmin - m);
    EXPECT_FLOAT_EQ(o->screenRect.ymax, plain.ymax + m);
    EXPECT_FLOAT_EQ(o->nearestZ, nearest - m);
    // Twice the screen area of the 6 x 3 quad.
    EXPECT_FLOAT_EQ(QR_smoothPolygon_area(w, o), 36);
    // An object without any polygon data has area 0 rather than being read through null pointers.
    QR_Object empty{};
    EXPECT_EQ(QR_smoothPolygon_area(w, &empty), 0.0f);
}

TEST(QR_SmoothPolygon, AFailedConversionIsReportedAndRemovesTheObject)
{
    const std::vector<float> P = {0, 0, 5, 6, 0, 5, 0, 3, 6, 6, 3, 6};
    const std::vector<float> N = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Each path gets its own world, since the failed conversion marks the object as culled.
    for (bool split : {true, false}) {
        SCOPED_TRACE(split ? "split" : "dice");
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        QR_Object* o = SmoothQuad(w, P, N);
        qrtest::PrintCapture capture;
        QR_platform_failAllocationsAfter(1);
        // Both outputs start non-null, so the null checks below prove that a failing split clears
        // them itself.
        QR_Object* first = o;
        QR_Object* second = o;
        const int code = split ? QR_smoothPolygon_split(w, o, &first, &second) : QR_smoothPolygon_dice(w, o);
        // Ends the injected failure straight after the call under test, before the next round
        // builds its world.
        QR_platform_failAllocationsAfter(0);
        // Split passes the failure on as code 2, while dice returns 0. After a failed dice, only
        // the recorded message and the cull mark show what happened.
        EXPECT_EQ(code, split ? 2 : 0);
        // The allocator's severe message came first, so "Out of memory!" (code 1, severity 2) is
        // recorded in the message ring, not printed.
        const int32_t last = (w->errorRingNext + QR_MESSAGE_RING_SIZE - 1) % QR_MESSAGE_RING_SIZE;
        // errorRingNext is the slot to be written next, so the newest entry is one before it.
        // Adding the ring size first keeps the index from going negative when the next slot is 0.
        EXPECT_EQ(w->errorCodes[last], 1);
        EXPECT_EQ(w->errorSeverities[last], 2);
        EXPECT_NE(o->flags & QR_OBJECT_CULL_MARK, 0u);
        if (split) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(second, nullptr);
        }
    }
}

TEST(QR_SmoothPolygon, AfterItsFirstSplitTheObjectIsAPatchMesh)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    const std::vector<float> P = {0, 0, 5, 60, 0, 5, 0, 30, 6, 60, 30, 6};
    const std::vector<float> N = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    QR_Object* o = SmoothQuad(w, P, N);
    QR_Object* first = nullptr;
    QR_Object* second = nullptr;
    ASSERT_EQ(QR_smoothPolygon_split(w, o, &first, &second), 0);
    // The split reuses the original object as its first half and creates only the second. Both
    // must have the patch mesh functions, since later splits go through those pointers.
    EXPECT_EQ(first, o);
    ASSERT_NE(second, nullptr);
    for (QR_Object* half : {first, second}) {
        EXPECT_EQ(half->split, QR_patchMesh_split);
        EXPECT_EQ(half->bound, QR_patchMesh_bound);
        EXPECT_NE(half->flags & QR_OBJECT_IS_PIECE, 0u);
        // Each half has a full grid of 16 control points, a complete bicubic patch of its own.
        EXPECT_EQ(half->grids[0].uSize * half->grids[0].vSize, 16);
    }
}

TEST(QR_SmoothPolygon, TheWeightedTangentMovesPartOfTheWayToThePlane)
{
    // The plane z = 1 (normal (0, 0, 1), offset -1); b projects to (2, 3, 1).
    const QR_point3 a = {0, 0, 1}, b = {2, 3, 4}, n = {0, 0, 1};
    // Half way from a = (0, 0, 1) to the projected point (2, 3, 1) is (1, 1.5, 1).
    const QR_point3 half = QR_smoothPolygon_computeTangents(a, b, n, -1, 0.5f);
    EXPECT_FLOAT_EQ(half.x, 1);
    EXPECT_FLOAT_EQ(half.y, 1.5f);
    EXPECT_FLOAT_EQ(half.z, 1);
    // A weight below the minimum is raised to 0.00001 rather than reversing the tangent: x becomes
    // 2 * 0.00001, not -6.
    const QR_point3 least = QR_smoothPolygon_computeTangents(a, b, n, -1, -3);
    EXPECT_FLOAT_EQ(least.x, 2 * 0.00001f);

    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    // Builds the 2 x 2 corner grid directly, in patch order and with normals along z, so the
    // weighted conversion is tested without the Ri call.
    QR_Object* o = qrtest::GridObject(w, 1, 2, 2, [](QR_CV& cv, int i, int j, int) {
        cv.P[0] = static_cast<float>(3 * i);
        cv.P[1] = static_cast<float>(3 * j);
        cv.P[2] = 5;
        cv.N[2] = 1;
    });
    // One weight per corner. Flat corners with matching normals must keep the inner control points
    // at z = 5.
    const float weights[4] = {1, 1, 1, 1};
    ASSERT_EQ(QR_smoothPolygon_convertBilinearToBezier_w(w, o, weights), 0);
    EXPECT_EQ(o->grids[0].uSize, 4);
    EXPECT_FLOAT_EQ(o->grids[0].cv[5].P[2], 5);
}

}  // namespace smoothpolygon_test
