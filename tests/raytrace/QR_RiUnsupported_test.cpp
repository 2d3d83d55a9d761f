/*
 * Checks requests that are accepted but have no effect, by comparing the world before and after
 * each call. The first test runs a table of calls inside an open world and expects no change in
 * state, records, objects or messages. The second asks for a Bezier basis, then builds a patch
 * mesh to show that the record's B-spline basis is still the one used, and passes callbacks that
 * must not run.
 */
#include "raytrace/QR_RiUnsupported.h"

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiPatchMesh.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_rib_support.h"
#include "tests/raytrace/qr_test_support.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qr_riunsupported_test {

namespace riunsupported_test {

// Gives the texture-making requests a filter function to receive; no check depends on its value.
float Filter(float, float, float, float)
{
    return 1;
}

// A request that starts to take effect will fail here and has to leave the table, with tests of
// its own.
TEST(QR_RiUnsupported, EveryRequestInsideAWorldLeavesItAsItWas)
{
    qrtest::BegunWorld world;
    QR_World* w = world.w;
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 32, 24, 1);
    QR_RiWorldBegin(w);
    w->attributePending = true;  // a change now would push a record first
    // Writable arrays, since a string literal does not convert to the plain char pointers these
    // requests take.
    char name[] = "name", space[] = "world", type[] = "bilinear", P[] = "P";
    int counts[] = {3}, verts[] = {0, 1, 2};
    float knots[] = {0, 0, 1, 1}, point[3] = {1, 2, 3}, basis[4][4] = {};
    // Nine floats are three points, matching the one three-cornered loop that counts and verts
    // describe.
    float values[9] = {};
    // The V forms take a count and these parallel arrays, where entry i of parms holds the values
    // for token i. The other forms list token and value pairs and end with a null pointer.
    char* tokens[] = {P};
    void* parms[] = {values};
    // The name labels a failure. The calls capture the locals above by reference, so those must
    // outlive the loop below.
    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"GeneralPolygon", [&] { QR_RiGeneralPolygon(w, 1, counts, P, values, nullptr); }},
        {"GeneralPolygonV", [&] { QR_RiGeneralPolygonV(w, 1, counts, 1, tokens, parms); }},
        {"PointsGeneralPolygons",
         [&] { QR_RiPointsGeneralPolygons(w, 1, counts, counts, verts, P, values, nullptr); }},
        {"PointsGeneralPolygonsV",
         [&] { QR_RiPointsGeneralPolygonsV(w, 1, counts, counts, verts, 1, tokens, parms); }},
        {"Basis", [&] { QR_RiBasis(w, basis, 3, basis, 3); }},
        {"Patch", [&] { QR_RiPatch(w, type, P, values, nullptr); }},
        {"PatchV", [&] { QR_RiPatchV(w, type, 1, tokens, parms); }},
        {"NuPatch", [&] { QR_RiNuPatch(w, 2, 2, knots, 0, 1, 2, 2, knots, 0, 1, P, values, nullptr); }},
        {"NuPatchV", [&] { QR_RiNuPatchV(w, 2, 2, knots, 0, 1, 2, 2, knots, 0, 1, 1, tokens, parms); }},
        {"TrimCurve",
         [&] { QR_RiTrimCurve(w, 1, counts, counts, knots, knots, knots, counts, knots, knots, knots); }},
        {"Cone", [&] { QR_RiCone(w, 1, 1, 360, P, values, nullptr); }},
        {"ConeV", [&] { QR_RiConeV(w, 1, 1, 360, 1, tokens, parms); }},
        {"Cylinder", [&] { QR_RiCylinder(w, 1, 0, 1, 360, nullptr); }},
        {"CylinderV", [&] { QR_RiCylinderV(w, 1, 0, 1, 360, 1, tokens, parms); }},
        {"Hyperboloid", [&] { QR_RiHyperboloid(w, point, point, 360, nullptr); }},
        {"HyperboloidV", [&] { QR_RiHyperboloidV(w, point, point, 360, 1, tokens, parms); }},
        {"Paraboloid", [&] { QR_RiParaboloid(w, 1, 0, 1, 360, nullptr); }},
        {"ParaboloidV", [&] { QR_RiParaboloidV(w, 1, 0, 1, 360, 1, tokens, parms); }},
        {"Disk", [&] { QR_RiDisk(w, 0, 1, 360, nullptr); }},
        {"DiskV", [&] { QR_RiDiskV(w, 0, 1, 360, 1, tokens, parms); }},
        {"Torus", [&] { QR_RiTorus(w, 2, 1, 0, 360, 360, nullptr); }},
        {"TorusV", [&] { QR_RiTorusV(w, 2, 1, 0, 360, 360, 1, tokens, parms); }},
        {"Geometry", [&] { QR_RiGeometry(w, type, nullptr); }},
        {"GeometryV", [&] { QR_RiGeometryV(w, type, 1, tokens, parms); }},
        {"SolidBegin", [&] { QR_RiSolidBegin(w, type); }},
        {"SolidEnd", [&] { QR_RiSolidEnd(w); }},
        {"ObjectBegin", [&] { QR_RiObjectBegin(w); }},
        {"ObjectEnd", [&] { QR_RiObjectEnd(w); }},
        {"ObjectInstance", [&] { QR_RiObjectInstance(w, w); }},
        {"MakeTexture", [&] { QR_RiMakeTexture(w, name, name, name, name, Filter, 1, 1, nullptr); }},
        {"MakeTextureV",
         [&] { QR_RiMakeTextureV(w, name, name, name, name, Filter, 1, 1, 1, tokens, parms); }},
        {"MakeBump", [&] { QR_RiMakeBump(w, name, name, name, name, Filter, 1, 1, nullptr); }},
        {"MakeBumpV", [&] { QR_RiMakeBumpV(w, name, name, name, name, Filter, 1, 1, 1, tokens, parms); }},
        {"MakeLatLongEnvironment",
         [&] { QR_RiMakeLatLongEnvironment(w, name, name, Filter, 1, 1, nullptr); }},
        {"MakeLatLongEnvironmentV",
         [&] { QR_RiMakeLatLongEnvironmentV(w, name, name, Filter, 1, 1, 1, tokens, parms); }},
        {"MakeCubeFaceEnvironment",
         [&] {
             QR_RiMakeCubeFaceEnvironment(w, name, name, name, name, name, name, name, 90, Filter, 1, 1,
                                          nullptr);
         }},
        {"MakeCubeFaceEnvironmentV",
         [&] {
             QR_RiMakeCubeFaceEnvironmentV(w, name, name, name, name, name, name, name, 90, Filter, 1, 1, 1,
                                           tokens, parms);
         }},
        {"MakeShadow", [&] { QR_RiMakeShadow(w, name, name, nullptr); }},
        {"MakeShadowV", [&] { QR_RiMakeShadowV(w, name, name, 1, tokens, parms); }},
    };
    // Capture starts after the frame and world have been opened, so only what the requests print
    // is counted.
    qrtest::PrintCapture print;
    // The snapshot is taken afresh before each call, so a change is blamed on the request that
    // made it and not on those after it.
    for (const auto& [request, call] : requests) {
        const int32_t objects = w->objects->count, attributes = w->attributes->count;
        const int32_t current = w->currentAttribute, ring = w->errorRingNext;
        const QR_Attribute before = *QR_currentAttribute(w);
        // The state is compared as raw bytes, which sees a pointer change but not a change in what
        // it points to. That is why the object and record counts and the current record's contents
        // are checked separately.
        std::vector<unsigned char> state(sizeof(QR_WorldState));
        std::memcpy(state.data(), static_cast<QR_WorldState*>(w), state.size());
        call();
        EXPECT_EQ(std::memcmp(state.data(), static_cast<QR_WorldState*>(w), state.size()), 0) << request;
        EXPECT_EQ(w->objects->count, objects) << request;
        EXPECT_EQ(w->attributes->count, attributes) << request;
        EXPECT_EQ(w->currentAttribute, current) << request;
        // The flag must survive as well: a request that cleared it would let the next change write
        // into a record already shared with geometry.
        EXPECT_TRUE(w->attributePending) << request;
        // Recorded messages advance this index, so an unchanged value shows that the request was
        // not reported as an error either.
        EXPECT_EQ(w->errorRingNext, ring) << request;
        EXPECT_EQ(std::memcmp(&before, QR_currentAttribute(w), sizeof before), 0) << request;
    }
    EXPECT_EQ(print.text(), "");
    // Even from a space to itself the answer is null, and the point is left as it was. The cast
    // views the three floats as an array of one point.
    EXPECT_EQ(RiTransformPoints(w, space, space, 1, reinterpret_cast<float(*)[3]>(point)), nullptr);
    EXPECT_EQ(point[0], 1);
    QR_RiWorldEnd(w);
    QR_RiFrameEnd(w);
}

// One counter serves both callbacks, which are plain functions and cannot capture a local. A
// single check for zero then covers the two.
int gCalls = 0;
void Subdivide(void*, float)
{
    ++gCalls;
}
// Counted as well, because the data must not be released behind the caller's back: it is a local
// variable in the test.
void FreeData(void*)
{
    ++gCalls;
}

// The Basis call has no effect on the record, unlike a Basis line in a scene file, which does set
// it. Code that needs another basis through calls has to write the record itself.
TEST(QR_RiUnsupported, APatchMeshKeepsTheRecordsBasisAndProceduralsAreNeverCalled)
{
    qrtest::BegunWorld world;
    QR_World* w = world.w;
    QR_RiFrameBegin(w, 1);
    QR_RiWorldBegin(w);
    float bezier[4][4];
    std::memcpy(bezier, QR_BasisMatrix_Bezier, sizeof bezier);
    QR_RiBasis(w, bezier, 3, bezier, 3);
    const QR_Attribute* record = QR_currentAttribute(w);
    // Still the B-spline basis with a step of 1, although Bezier with a step of 3 was requested.
    EXPECT_EQ(record->uBasis, QR_BASIS_BSPLINE);
    EXPECT_EQ(std::memcmp(record->cbMat_u, QR_BasisMatrix_BSpline, sizeof record->cbMat_u), 0);
    EXPECT_EQ(record->uStep, 1);
    // A 4 x 4 B-spline mesh is one patch whose Bezier corners lie inside the hull; as Bezier the
    // corner would be the first control point itself.
    std::vector<float> p;
    // Control point (i, j) lies at x = i, y = j in a flat sheet, with i running fastest, so a
    // position on the surface can be worked out by hand.
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            p.insert(p.end(), {static_cast<float>(i), static_cast<float>(j), 0});
        }
    }
    char type[] = "bicubic", wrap[] = "nonperiodic", P[] = "P";
    char* tokens[] = {P};
    void* values[] = {p.data()};
    ASSERT_EQ(QR_RiPatchMeshV(w, type, 4, wrap, 4, wrap, 1, tokens, values), 0);
    // The mesh was added last, so it is the final entry in the list.
    const QR_Object* mesh = w->objects->array.At(static_cast<unsigned long>(w->objects->count - 1));
    // The first three points have x = 0, 1, 2 with weights 1, 4, 1 over 6. Bezier would give 0,
    // far outside the tolerance.
    EXPECT_NEAR(mesh->grids[0].cv[0].P[0], 1.0f, 1e-2f);  // (0 + 4 + 2) / 6 = 1 for the B-spline
    int data = 7;
    // The counter is global and would carry over if the tests were repeated in one process.
    gCalls = 0;
    float bound[6] = {-1, 1, -1, 1, -1, 1};
    // Neither callback runs, so no geometry comes from the procedural and its data stays the
    // caller's, still 7.
    QR_RiProcedural(w, &data, bound, Subdivide, FreeData);
    EXPECT_EQ(gCalls, 0);
    EXPECT_EQ(data, 7);
    QR_RiWorldEnd(w);
    QR_RiFrameEnd(w);
}

}  // namespace riunsupported_test

}  // namespace qr_riunsupported_test
