/*
 * Builds small worlds of polygons, meshes, curves and patch grids, turns them into ray-tracing
 * primitives and checks the count, kind, corners, object number and bounds that result. Most tests
 * fill a Scene, call Make, which walks the world's object list and rebuilds its primitive array,
 * and then read that array through At and a cast to the expected class. The patch tests also call
 * the normal, dicing and triangulation steps directly, and the last one compares diced points with
 * a numpy script. The traceQuads switch, the allocation-failure setting and gDisplacements outlive
 * a Scene, so the tests that use them set them back or zero them.
 */
#include "raytrace/QR_QRAX_Objects.h"

#include "raytrace/QRAX_Pipe.h"
#include "raytrace/QRAX_Quad.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Curves.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_PointsPolygons.h"
#include "raytrace/QR_World.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/raytrace/qr_shader_support.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace qrax_objects_test {

using Corners = std::array<QR_point3, 4>;

// An inverted box, minimum above maximum, so that the first point taken in replaces both ends: a
// vertex at x 0 gives min.x = max.x = 0. A box still equal to this has taken in nothing, which
// some tests check. It works for coordinates within a million of the origin.
constexpr QR_bounds3 kStart = {{1000000, 1000000, 1000000}, {-1000000, -1000000, -1000000}};

// A world whose objects the test makes; it owns the polygon and curve records it hands out.
struct Scene {
    qrtest::OwnedWorld world = qrtest::Owned(qrtest::OrthographicWorld());
    std::vector<std::unique_ptr<QR_polyCV[]>> polygons;
    std::vector<std::unique_ptr<QR_curveSegment>> curves;
    // Passed by address to each Make and not reset between calls; a test that expects an untouched
    // box after an earlier run must put kStart back first.
    QR_bounds3 bounds = kStart;

    // This body runs before the members are destroyed, so the primitives go while the world and
    // the records they were made from still exist.
    ~Scene() { QR_QRAX_deletePrimitives(world.get()); }
    QR_World* w() { return world.get(); }

    QR_Object* Add()
    {
        QR_Object* object = nullptr;
        EXPECT_EQ(QR_objects_add(w(), &object), 0);
        object->motionSamples = 1;
        // The count already includes the new object, so numbers run from 1. Tests compare
        // getObjectNumber with them.
        object->objectId = w()->objects->count;
        return object;
    }
    // Corners in patch order 0 (u 0, v 0), 1, 2, 3 (u 1, v 1); normal +z; s, t from the corner.
    QR_Object* Polygon(const Corners& P, uint32_t flags = 0)
    {
        QR_Object* object = Add();
        object->flags = QR_OBJECT_POLYGON_SAMPLES | flags;
        // The vector holds pointers to the arrays, so when it grows the arrays stay where they are
        // and the primitiveData of earlier objects remains valid.
        polygons.emplace_back(new QR_polyCV[4]);
        for (int k = 0; k < 4; ++k) {
            QR_polyCV& cv = polygons.back()[k];
            cv = QR_polyCV{};
            cv.P = P[k];
            // The shift of 10 in x tells Pref from P: corner (0, 1, 1) has reference (10, 1, 1),
            // so a primitive that took the wrong one of the two would show it.
            cv.Pref = {P[k].x + 10, P[k].y, P[k].z};
            cv.N = {0, 0, 1};
            // The corner's low bit gives s and the next bit t: corner 2 is (0, 1) and corner 3 is
            // (1, 1). Tests recompute the expected texture coordinates from the corner index in
            // the same way.
            cv.s = static_cast<float>(k % 2);
            cv.t = static_cast<float>(k / 2);
        }
        object->primitiveData = polygons.back().get();
        return object;
    }
    // Makes a grid object from a function of the control point's column i and row j. Both nu and
    // nv must be at least 2, since s and t divide by nu - 1 and nv - 1; with nu 4 the s values are
    // 0, 1/3, 2/3 and 1. P and Pref are set alike.
    QR_Object* Patch(int nu, int nv, const std::function<QR_point3(int, int)>& at)
    {
        QR_Object* object = qrtest::GridObject(w(), 1, nu, nv, [&](QR_CV& cv, int i, int j, int) {
            const QR_point3 p = at(i, j);
            cv.P[0] = cv.Pref[0] = p.x, cv.P[1] = cv.Pref[1] = p.y, cv.P[2] = cv.Pref[2] = p.z;
            cv.s = static_cast<float>(i) / static_cast<float>(nu - 1);
            cv.t = static_cast<float>(j) / static_cast<float>(nv - 1);
        });
        // This object does not come through Add, so it gets its number here by the same rule.
        object->objectId = w()->objects->count;
        return object;
    }
    // Can be called again on the same scene: the result replaces the earlier primitives instead of
    // adding to them. Returns 0 on success.
    int Make() { return QR_QRAX_createTriangles(w(), &bounds); }
    // k must be below primitiveCount, which is why the tests assert the count before they read.
    QRAX_Primitive* At(int k) { return w()->primitives[k]; }
};

// A flat mesh of nu x nv control points over x, y in steps of 1, z = 2.
QR_point3 Flat(int i, int j)
{
    return {static_cast<float>(i), static_cast<float>(j), 2};
}

void ExpectPoint(QRAX_Vector3 got, QR_point3 want, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// In patch order, not around the outline: walking round the square visits corners 0, 1, 3, 2.
const Corners kSquare = {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}};

// ---- Objects to primitives ----

TEST(QR_QRAX_Objects, AQuadPolygonIsTwoTrianglesByTheCornerRuleAndATriangleOne)
{
    Scene scene;
    scene.Polygon(kSquare);
    // The same four corners with the triangle flag: only the first of the two triangles is made,
    // and corner 2 goes unused.
    scene.Polygon(kSquare, QR_OBJECT_FROM_TRIANGLE);
    EXPECT_EQ(scene.Make(), 0);
    ASSERT_EQ(scene.w()->primitiveCount, 3);
    // Corner indices per primitive. The quad is split along the diagonal from 0 to 3, and the
    // third row is the flagged polygon. Primitives follow the object list, so the first two carry
    // object number 1 and the last one 2.
    const int expected[3][3] = {{0, 1, 3}, {0, 3, 2}, {0, 1, 3}};
    for (int k = 0; k < 3; ++k) {
        const auto* t = dynamic_cast<const QRAX_Triangle*>(scene.At(k));
        ASSERT_NE(t, nullptr) << k;
        EXPECT_EQ(t->getObjectNumber(), k < 2 ? 1 : 2);
        EXPECT_EQ(t->getAttributeStackIndex(), 0);
        for (int c = 0; c < 3; ++c) {
            ExpectPoint(t->getCoord(c), kSquare[static_cast<size_t>(expected[k][c])]);
            const QRAX_Vector2 st = t->getTexCoord(c);
            EXPECT_FLOAT_EQ(st.x, static_cast<float>(expected[k][c] % 2));
            EXPECT_FLOAT_EQ(st.y, static_cast<float>(expected[k][c] / 2));
        }
    }
    // The world bounds the polygons' vertices.
    EXPECT_FLOAT_EQ(scene.bounds.min.x, 0);
    EXPECT_FLOAT_EQ(scene.bounds.max.y, 1);
    EXPECT_FLOAT_EQ(scene.bounds.max.z, 1);
    // The corner accessors by themselves.
    const QR_QRAX_TriangleCorners second = QR_QRAX_getPolyTriangle2(scene.polygons[0].get());
    // The second triangle is corners 0, 3, 2, so its entry 1 is corner 3 and its entry 2 is corner
    // 2, whose reference point has the 10 added in x.
    ExpectPoint(second.P[1], kSquare[3]);
    ExpectPoint(second.PRef[2], {10, 1, 1});
}

TEST(QR_QRAX_Objects, TracedQuadsAreOneQuadWhenFlatAndOneBilinearPatchWhenTwisted)
{
    traceQuads = true;
    Scene scene;
    scene.Polygon(kSquare);
    // Three corners lie at z 1 and the fourth at z 2, so no plane holds all four and a flat quad
    // cannot stand for them.
    scene.Polygon({{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}}});
    scene.Make();
    // Set back before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // switch would stay on for the tests that follow.
    traceQuads = false;
    ASSERT_EQ(scene.w()->primitiveCount, 2);
    const auto* quad = dynamic_cast<const QRAX_Quad*>(scene.At(0));
    ASSERT_NE(quad, nullptr);
    EXPECT_NE(dynamic_cast<const QRAX_BilinearPatch*>(scene.At(1)), nullptr);
    // Around the polygon: CV0, CV1, CV3, CV2.
    ExpectPoint(quad->getCoord(2), kSquare[3]);
    ExpectPoint(quad->getCoord(3), kSquare[2]);
}

// Removed objects and objects no ray sees make nothing; one hidden from reflections only is made
// for shadow rays alone.
TEST(QR_QRAX_Objects, RemovedAndRayInvisibleObjectsMakeNothingAndAnEmptyListNoArray)
{
    Scene scene;
    // An array left by an earlier run goes; the bounds stay at their start.
    scene.Polygon(kSquare)->flags |= QR_OBJECT_CULLED;
    scene.Make();
    EXPECT_EQ(scene.w()->primitiveCount, 0);
    EXPECT_EQ(scene.w()->primitives, nullptr);
    QR_Object* shadowsOnly = scene.Polygon(kSquare);
    // The object needs an attribute record of its own, with an index above 0, before its flags
    // change; clearing a bit in record 0 would reach the other polygons that use it.
    ASSERT_GT(QR_objects_newAttribute(scene.w(), 0, shadowsOnly), 0);
    scene.w()->attributes->array.At(shadowsOnly->attribute)->flags &= ~QR_ATTRIBUTE_IN_REFLECTIONS;
    QR_Object* invisible = scene.Polygon(kSquare);
    ASSERT_GT(QR_objects_newAttribute(scene.w(), 0, invisible), 0);
    scene.w()->attributes->array.At(invisible->attribute)->flags &=
        ~(QR_ATTRIBUTE_IN_REFLECTIONS | QR_ATTRIBUTE_IN_SHADOWS);
    scene.Polygon(kSquare);
    scene.Make();
    // Object 1 is culled and object 3 is hidden from both kinds of ray. Objects 2 and 4 give two
    // triangles each, so the object numbers run 2, 2, 4, 4 and only the first pair is for shadow
    // rays.
    ASSERT_EQ(scene.w()->primitiveCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scene.At(i)->getObjectNumber(), i < 2 ? 2 : 4) << i;
        EXPECT_EQ(scene.At(i)->isShadowRaysOnly(), i < 2) << i;
    }
    // The four objects still exist; a count of 0 only makes the list look empty. The real count
    // goes back at the end, before the world is destroyed.
    scene.w()->objects->count = 0;
    scene.bounds = kStart;
    scene.Make();
    // The four primitives of the previous run must be gone too, not just left uncounted: the array
    // pointer is null again.
    EXPECT_EQ(scene.w()->primitiveCount, 0);
    EXPECT_EQ(scene.w()->primitives, nullptr);
    EXPECT_EQ(scene.bounds.min.x, kStart.min.x);
    EXPECT_EQ(scene.bounds.max.z, kStart.max.z);
    scene.w()->objects->count = 4;
}

TEST(QR_QRAX_Objects, ASharedVertexMeshIsTracedPolygonByPolygon)
{
    // A quad, a pentagon (which the polygon request refuses) and a triangle over six points.
    Scene scene;
    QR_Object* mesh = scene.Add();
    mesh->flags = QR_OBJECT_POINTS_POLYGONS;
    // Three polygons, 4 + 5 + 3 = 12 vertex indices and six points.
    QR_pointsPolygonsSample* r = QR_pointsPolygons_newSamples(scene.w(), 1, 3, 12, 6);
    ASSERT_NE(r, nullptr);
    // The polygons read verts one after the other: the quad takes the first four entries, the
    // pentagon the next five and the triangle the last three, 1, 4, 5. The refused pentagon must
    // still move the reading position on by five, or the triangle would start at the wrong entry.
    const int32_t nverts[3] = {4, 5, 3}, verts[12] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 1, 4, 5};
    const QR_point3 P[6] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {2, 0, 1}, {2, 1, 3}};
    std::copy(nverts, nverts + 3, r->nverts);
    std::copy(verts, verts + 12, r->verts);
    for (int k = 0; k < 6; ++k) {
        r->P[k] = r->Pref[k] = P[k];
        r->N[k] = {0, 0, 1};
        // s is the point's own index, so a triangle's texture coordinate tells which point it was
        // read from.
        r->st[2 * k] = static_cast<float>(k);
    }
    mesh->primitiveData = r;
    scene.Make();
    ASSERT_EQ(scene.w()->primitiveCount, 3);
    // Mesh polygons list their vertices around the outline, so the quad splits into 0, 1, 2 and 0,
    // 2, 3, unlike the patch order of a single polygon. The pentagon adds no row.
    const int expected[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}};
    for (int k = 0; k < 3; ++k) {
        const auto* t = dynamic_cast<const QRAX_Triangle*>(scene.At(k));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getObjectNumber(), mesh->objectId);
        for (int c = 0; c < 3; ++c) {
            ExpectPoint(t->getCoord(c), P[expected[k][c]]);
            EXPECT_FLOAT_EQ(t->getTexCoord(c).x, static_cast<float>(expected[k][c]));
        }
    }
    // Only point 5 has z 3, and only the triangle after the pentagon uses it.
    EXPECT_FLOAT_EQ(scene.bounds.max.z, 3);
    // The Scene does not own this block, so the test frees it and clears the object's pointer to
    // it.
    QR_platform_free(scene.w(), r);
    mesh->primitiveData = nullptr;
}

// Counts calls of RaiseByOne. Tests set it to 0 just before Make, so that it shows how many points
// one run displaced.
int gDisplacements = 0;

QR_rgbColor RaiseByOne(QR_World*, SMP_node*, int32_t)
{
    ++gDisplacements;
    return {0.1f, 0.1f, 0.1f};  // the root moves P by ten times this along N
}

TEST(QR_QRAX_Objects, ADisplacedPolygonIsTracedDisplacedAndBoundedAtBothPositions)
{
    Scene scene;
    qrtest::RootedShader shader(nullptr, nullptr, RaiseByOne);
    scene.w()->attributes->array.At(0)->surface = shader.tree();
    scene.w()->allowDisplacement = true;
    scene.Polygon(kSquare);
    gDisplacements = 0;
    scene.Make();
    // The shader is declared after the scene and so is destroyed first; the record must let go of
    // its tree before that, and before an ASSERT can leave the test.
    scene.w()->attributes->array.At(0)->surface = QR_shaderTree{};
    // One call for each corner, not for each triangle corner, of which there are six: corners 0
    // and 3 belong to both triangles but are displaced once.
    EXPECT_EQ(gDisplacements, 4);
    ASSERT_EQ(scene.w()->primitiveCount, 2);
    ExpectPoint(scene.At(0)->surfacePoint({0, 0}), {0, 0, 2});
    // The square lies at z 1 and is raised to z 2, and the box has to hold both.
    EXPECT_FLOAT_EQ(scene.bounds.min.z, 1);
    EXPECT_FLOAT_EQ(scene.bounds.max.z, 2);
}

TEST(QR_QRAX_Objects, ACurveSegmentIsAPipeOfHalfTheEndWidthsWithObjectNumberZero)
{
    Scene scene;
    QR_Object* curve = scene.Add();
    curve->bound = QR_curves_bound;
    curve->stref[0] = 0.25f, curve->stref[1] = 0.75f;
    scene.curves.emplace_back(new QR_curveSegment{});
    QR_curveSegment& r = *scene.curves.back();
    const float cp[4][3] = {{0, 0, 5}, {1, 1, 5}, {2, 1, 5}, {3, 0, 5}};
    for (int k = 0; k < 4; ++k) {
        r.cp[k][0] = cp[k][0], r.cp[k][1] = cp[k][1], r.cp[k][2] = cp[k][2];
        r.st[k][0] = static_cast<float>(k) / 3;
    }
    r.PRef[0] = 7, r.N[2] = 1;
    r.width[0] = 0.2f, r.width[1] = 0.6f;
    curve->primitiveData = &r;
    scene.Make();
    curve->primitiveData = nullptr;
    ASSERT_EQ(scene.w()->primitiveCount, 1);
    const auto* pipe = dynamic_cast<const QRAX_Pipe*>(scene.At(0));
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->getObjectNumber(), 0);
    // The pipe keeps the inverse of the start radius and the ratio of end to start radius. Widths
    // 0.2 and 0.6 are radii 0.1 and 0.3, so invRadius is 10 and radiusRatio 3, and 3 / 10 gives
    // back 0.3.
    EXPECT_NEAR(1 / pipe->invRadius, 0.1f, 1e-6);
    EXPECT_NEAR(pipe->radiusRatio / pipe->invRadius, 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(pipe->tStart, 0);
    EXPECT_FLOAT_EQ(pipe->tEnd, 1);
    EXPECT_FLOAT_EQ(pipe->sRef, 0.25f);
    EXPECT_FLOAT_EQ(pipe->PRef({0, 0}).x, 7);
    EXPECT_EQ(scene.bounds.min.x, kStart.min.x);  // a curve does not grow the bounds
}

// ---- Patch meshes ----

TEST(QR_QRAX_Patches, EveryWholeBezierPatchOfAMeshIsEighteenTriangles)
{
    // Neighbouring patches share a row or column of points, so a mesh holds (nu - 1) / 3 by (nv -
    // 1) / 3 patches in whole numbers: 10 x 7 gives 3 * 2 = 6. Each is diced to 4 x 4 points, that
    // is 9 cells of two triangles, so 6 * 18 = 108. Fewer than 4 points in either direction gives
    // no triangles, and Make still returns 0.
    const struct {
        int nu, nv, triangles;
    } cases[] = {{4, 4, 18}, {7, 4, 36}, {10, 7, 108}, {5, 4, 18},
                 {6, 5, 18}, {2, 4, 0},  {3, 4, 0},    {4, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nu) + " x " + std::to_string(c.nv));
        Scene scene;
        scene.Patch(c.nu, c.nv, Flat);
        EXPECT_EQ(scene.Make(), 0);
        ASSERT_EQ(scene.w()->primitiveCount, c.triangles);
        float largestX = 0;
        for (int k = 0; k < c.triangles; ++k) {
            const auto* t = dynamic_cast<const QRAX_Triangle*>(scene.At(k));
            ASSERT_NE(t, nullptr);
            for (int corner = 0; corner < 3; ++corner) {
                largestX = std::max(largestX, t->getCoord(corner).x);
                EXPECT_NEAR(t->getCoord(corner).z, 2, 1e-6);
            }
        }
        if (c.triangles > 0) {
            // Columns and rows that do not fill a last step of three are left out.
            EXPECT_FLOAT_EQ(largestX, static_cast<float>(3 * ((c.nu - 1) / 3)));
        }
    }
}

TEST(QR_QRAX_Patches, DicedCornersAreTheWindowCornersAndCellsFollowTheCornerRule)
{
    Scene scene;
    std::mt19937 random(39110);
    // Neighbouring points are 1 apart before the bumps, and two bumps take away at most 0.8. No
    // two points meet, so no corner normal drops to zero.
    std::uniform_real_distribution<float> bump(-0.4f, 0.4f);
    std::vector<QR_point3> points;
    for (int k = 0; k < 16; ++k) {
        points.push_back({static_cast<float>(k % 4) + bump(random), static_cast<float>(k / 4) + bump(random),
                          3 + bump(random)});
    }
    QR_Object* patch =
        scene.Patch(4, 4, [&](int i, int j) { return points[static_cast<size_t>(4 * j + i)]; });
    // Comes before dicing, which carries the window's corner normals over to the diced grid; the
    // loop below compares them.
    QR_QRAX_calculateGeometricNormals(scene.w(), patch->grids[0].cv);
    QR_CV* diced = nullptr;
    ASSERT_EQ(QR_QRAX_dice(scene.w(), patch, patch->grids[0].cv, &diced), 0);
    // The four corners of a 4 x 4 grid stored row by row. A Bezier surface passes through its
    // corner control points but in general not through the others, so only these can be compared
    // directly.
    for (int corner : {0, 3, 12, 15}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(diced[corner].P[c], patch->grids[0].cv[corner].P[c]) << corner;
            EXPECT_NEAR(diced[corner].N[c], patch->grids[0].cv[corner].N[c], 1e-6) << corner;
        }
    }
    const QR_QRAX_TriangleCorners one = QR_QRAX_getPatchTriangle1(diced, 5),
                                  two = QR_QRAX_getPatchTriangle2(diced, 5);
    // A cell is named by its lowest index: cell 5 has the points 5, 6, 9 and 10. It is cut along
    // the diagonal from 6 to 9, whereas a polygon is cut from its first corner to the opposite
    // one.
    const int order[2][3] = {{5, 6, 9}, {6, 10, 9}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(one.P[c].x, diced[order[0][c]].P[0]);
        EXPECT_FLOAT_EQ(two.P[c].y, diced[order[1][c]].P[1]);
        EXPECT_FLOAT_EQ(two.st[c].x, diced[order[1][c]].s);
    }
    // The diced grid is allocated by QR_QRAX_dice and released by the caller.
    QR_platform_free(scene.w(), diced);
}

TEST(QR_QRAX_Patches, CoincidentCornerPointsGiveAZeroCornerNormal)
{
    Scene scene;
    QR_Object* patch = scene.Patch(4, 4, [](int i, int j) {
        return i == 1 && j == 0 ? Flat(0, 0) : Flat(i, j);  // corner 0 meets its u neighbour
    });
    QR_CV* grid = patch->grids[0].cv;
    // A corner normal is the cross product of the steps to its two neighbours. Here the u step at
    // corner 0 has length zero, so the product is zero and must stay zero instead of being divided
    // by its length. That is not an error, hence the result 0.
    EXPECT_EQ(QR_QRAX_calculateGeometricNormals(scene.w(), grid), 0);
    EXPECT_EQ(grid[0].N[0], 0);
    EXPECT_EQ(grid[0].N[1], 0);
    EXPECT_EQ(grid[0].N[2], 0);
    // u along x, v along y: the v step crossed with the u step, -z, as the micropolygons take it.
    EXPECT_FLOAT_EQ(grid[15].N[2], -1);
    // Smoothed between a zero corner and three others: the others' direction, zero at the corner.
    QR_QRAX_calculateSmoothedNormals(scene.w(), grid, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1});
    EXPECT_EQ(grid[0].N[2], 0);
    // Any blend of a zero vector with (0, 0, 1) still points along +z, so these points get a
    // normal of full length 1 and do not fade towards the zero corner.
    EXPECT_FLOAT_EQ(grid[1].N[2], 1);
    EXPECT_FLOAT_EQ(grid[5].N[2], 1);
}

TEST(QR_QRAX_Patches, DisplacementRunsOnlyWhenAllowedAndThenPullsBackAlongTheFollowingVector)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        Scene scene;
        qrtest::RootedShader shader(nullptr, nullptr, RaiseByOne);
        scene.w()->attributes->array.At(0)->surface = shader.tree();
        scene.w()->allowDisplacement = allowed;
        scene.w()->privateGlobals.globals.displacement = {0, 0, 0.5f};
        scene.Patch(4, 4, Flat);
        gDisplacements = 0;
        scene.Make();
        scene.w()->attributes->array.At(0)->surface = QR_shaderTree{};
        // One call for each of the 16 diced points, although the 18 triangles name 54 corners
        // between them.
        EXPECT_EQ(gDisplacements, allowed ? 16 : 0);
        ASSERT_EQ(scene.w()->primitiveCount, 18);
        // One along N, which is -z for the flat patch as on screen, back by 0.2 of (0, 0, 0.5).
        EXPECT_NEAR(scene.At(0)->surfacePoint({0, 0}).z, allowed ? 0.9f : 2.0f, 1e-5);
        // Only the final positions count here: flat z 2, less 1, less 0.1, is 0.9. For a displaced
        // polygon the box also takes in the place before displacement, which would give 2.
        EXPECT_NEAR(scene.bounds.max.z, allowed ? 0.9f : 2.0f, 1e-5);
    }
}

TEST(QR_QRAX_Patches, AFailedGridAllocationStopsTheMeshAndKeepsTheTrianglesMade)
{
    // Window and diced grid per patch: the fourth allocation is the second patch's diced grid.
    for (int failAt : {3, 4}) {
        SCOPED_TRACE(failAt);
        Scene scene;
        QR_Object* mesh = scene.Patch(7, 4, Flat);
        // triangulatePatch is called without Make, so the test supplies the array: 7 x 4 points
        // are two patches of 18 triangles.
        scene.w()->primitives = new QRAX_Primitive*[36];
        int next = 0;
        qrtest::PrintCapture quiet;
        // Armed just before the call, so that the allocations for the scene are not counted, and
        // switched off straight after it.
        QR_platform_failAllocationsAfter(failAt);
        EXPECT_EQ(QR_QRAX_triangulatePatch(scene.w(), mesh, &next, &scene.bounds), 2);
        QR_platform_failAllocationsAfter(0);
        EXPECT_EQ(next, 18);
        // The other 18 slots of the array were never set, so the count has to stop at what was
        // written; a count of 36 would lead a reader to pointers without a value.
        EXPECT_EQ(scene.w()->primitiveCount, 18);
    }
}

// ---- Outside reference: tests/raytrace/tools/bezier_ref.py (numpy de Casteljau) ----

TEST(QR_QRAX_Patches, DicedPointsAgreeWithTheNumpyReference)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    constexpr int kPatches = 200;
    std::mt19937 random(39110);
    std::uniform_real_distribution<float> coordinate(-5, 5);
    TempFolder dir("qr-bezier");
    ASSERT_TRUE(dir.Made());
    const std::string in = dir / "patches.txt";
    FILE* file = fopen(in.c_str(), "w");
    ASSERT_NE(file, nullptr);
    Scene scene;
    std::vector<std::array<float, 48>> diced(kPatches);
    for (auto& out : diced) {
        QR_CV window[16] = {};
        for (QR_CV& cv : window) {
            for (int c = 0; c < 3; ++c) {
                cv.P[c] = cv.Pref[c] = coordinate(random);
                // Nine significant digits are enough to read a float back exactly, so the script
                // works on the same control points.
                fprintf(file, "%.9g ", cv.P[c]);
            }
        }
        fprintf(file, "\n");
        QR_CV* grid = nullptr;
        // Dicing works on the window of 16 points alone here, without an object.
        ASSERT_EQ(QR_QRAX_dice(scene.w(), nullptr, window, &grid), 0);
        for (int k = 0; k < 16; ++k) {
            for (int c = 0; c < 3; ++c) {
                out[static_cast<size_t>(3 * k + c)] = grid[k].P[c];
            }
        }
        QR_platform_free(scene.w(), grid);
    }
    // Closing writes out the buffered text; the script must find the whole file when it starts.
    fclose(file);
    testtools::ToolResult run =
        testtools::RunTool({python, treepaths::InSource("tests/raytrace/tools/bezier_ref.py"), in}, 120);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    for (int p = 0; p < kPatches; ++p) {
        for (int k = 0; k < 48; ++k) {
            double want = 0;
            // The script's numbers are read in the order in which the points were stored, 48 for
            // each patch. Output that ends early stops the test here.
            ASSERT_TRUE(lines >> want) << "patch " << p;
            // The tolerance is relative above 1 and absolute below: a value of 4 may be off by
            // 4e-5, a value of 0.01 by 1e-5.
            EXPECT_NEAR(diced[static_cast<size_t>(p)][static_cast<size_t>(k)], want,
                        1e-5 * std::max(1.0, std::fabs(want)))
                << "patch " << p << " value " << k;
        }
    }
}

}  // namespace qrax_objects_test
