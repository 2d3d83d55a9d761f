/*
 * Checks the life of a four-cornered polygon: bound projects it and may remove it, split halves it
 * or culls it, and dice turns it into one grid per motion sample. The tests build polygon objects
 * by hand with known corners, so each stage can be called alone with inputs worked out in the
 * comments. Corners are held in patch order, four per motion sample in one block, and the stages
 * read and rewrite that block until dice gives it up. Removal is a flag on the object, so a
 * removed polygon can still be inspected. The last test covers the normal, area and interpolation
 * helpers.
 */
#include "raytrace/QR_Polygon.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace polygon_test {

using Released = qrtest::ObjectsReleased;

using Quad = std::array<QR_point3, 4>;  // patch order

// A polygon object of the root record: each sample's corners at P (+ sample offset in x), normal
// (0, 0, 1), s = u and t = v, raster a marker the bound overwrites.
QR_Object* PolygonObject(QR_World* w, const Quad& P, int samples = 1, float moveX = 0)
{
    // Bit 0 of a corner's index is its u side and bit 1 its v side, so corner 3 has s = 1 and t =
    // 1. Split and dice depend on this order; corners listed around the outline would make a
    // crossed patch.
    QR_Object* o = nullptr;
    EXPECT_EQ(QR_objects_add(w, &o), 0);
    o->motionSamples = samples;
    o->flags = QR_OBJECT_IS_PIECE | QR_OBJECT_POLYGON_SAMPLES;
    o->bound = QR_polygon_bound;
    o->split = QR_polygon_split;
    o->dice = QR_polygon_dice;
    o->area = QR_polygon_area;
    // One block holds the samples back to back: corner k of sample i is at 4 * i + k. It comes
    // from the platform allocator because the object takes it over and dice later gives it up.
    auto* c = static_cast<QR_polyCV*>(QR_platform_calloc(w, 4 * samples, sizeof(QR_polyCV)));
    for (int i = 0; i < samples; ++i) {
        for (int k = 0; k < 4; ++k) {
            QR_polyCV& v = c[4 * i + k];
            // With moveX = 10, sample 1 is the same shape shifted by 10 in x, so a stage that
            // handles only sample 0 shows up at once.
            v.P = {P[k].x + moveX * i, P[k].y, P[k].z};
            v.Pref = v.P;
            v.N = {0, 0, 1};
            v.raster = {-7, -7, -7};
            v.s = static_cast<float>(k & 1);
            v.t = static_cast<float>(k >> 1);
        }
    }
    o->primitiveData = c;
    return o;
}

const QR_polyCV* Corners(const QR_Object* o, int sample = 0)
{
    return static_cast<const QR_polyCV*>(o->primitiveData) + 4 * sample;
}

bool Removed(const QR_Object* o)
{
    return (o->flags & QR_OBJECT_CULL_MARK) != 0;
}

// A w x h rectangle at depth z from the origin, in patch order.
Quad Rect(float w, float h, float z = 5)
{
    // Corner 3 is the far corner (w, h, z), which the split test uses to read the size back.
    return {QR_point3{0, 0, z}, {w, 0, z}, {0, h, z}, {w, h, z}};
}

qrtest::OwnedWorld World()
{
    auto world = qrtest::Owned(qrtest::OrthographicWorld());
    world->attributes->array.At(0)->shadingRate = 1;
    return world;
}

// ---- Bound ----

TEST(QR_Polygon, ABoundingSphereBeyondAViewPlaneByMoreThanItsRadiusIsRemovedUnprojected)
{
    // Corners (+-1, 0, 12): centre (0, 0, 12), radius 1. The plane z = p, normal -z, keeps z <= p.
    const Quad line = {QR_point3{-1, 0, 12}, {1, 0, 12}, {-1, 0, 12}, {1, 0, 12}};
    // The centre lies 12 - 10.99 = 1.01 beyond the first plane, more than the radius 1, and the
    // polygon goes. With the plane at 11 the distance equals the radius, and touching is not
    // enough to remove it.
    struct Case {
        float plane;
        bool removed;
    } cases[] = {{10.99f, true}, {11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        w->viewCulling = true;
        w->frustrum[2] = {{0, 0, c.plane}, {0, 0, -1}};
        QR_Object* o = PolygonObject(w, line);
        QR_polygon_bound(w, o);
        EXPECT_EQ(Removed(o), c.removed);
        if (!c.removed) {
            // Corner 1 has x = 1, and the test camera mirrors x, so its raster x is -1. The marker
            // -7 would mean that it was never projected.
            EXPECT_EQ(Corners(o)[1].raster.x, -1.0f);
        }
    }
}

TEST(QR_Polygon, TheBoundCoversTheCornersAndTheirDisplacementBox)
{
    // The 2 x 1 rectangle covers x from -2 to 0 and y from 0.5 to 1.5 in raster. A displacement of
    // 0.5 moves each edge out by 0.5 and the nearest depth from 5 to 4.5.
    struct Case {
        float d;
        QR_Rect rect;
        float nearest;
    } cases[] = {
        {0, {-2, 0.5f, 0, 1.5f}, 5},
        {0.5f, {-2.5f, 0, 0.5f, 2}, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        w->attributes->array.At(0)->displacementBounds = c.d;
        QR_Object* o = PolygonObject(w, Rect(2, 1));
        QR_polygon_bound(w, o);
        EXPECT_FLOAT_EQ(o->screenRect.xmin, c.rect.xmin);
        EXPECT_FLOAT_EQ(o->screenRect.ymin, c.rect.ymin);
        EXPECT_FLOAT_EQ(o->screenRect.xmax, c.rect.xmax);
        EXPECT_FLOAT_EQ(o->screenRect.ymax, c.rect.ymax);
        EXPECT_FLOAT_EQ(o->nearestZ, c.nearest);
        // Each corner keeps its own projection, not an offset point's.
        EXPECT_FLOAT_EQ(Corners(o)[3].raster.x, -2);
        EXPECT_FLOAT_EQ(Corners(o)[3].raster.y, 1.5f);
        EXPECT_EQ(QR_polygon_area(w, o), 4.0f);  // twice 2 x 1
    }
}

TEST(QR_Polygon, ACornerBehindTheEyeTakesTheRasterBoundsOrTheSplitLimit)
{
    // Corner 0 is behind the eye and cannot be projected usefully. A polygon with 9 splits behind
    // it gets bounds large enough to be split again; at 10 it is dropped, which ends the repeated
    // splitting.
    const Quad behind = {QR_point3{0, 0, -1}, {300, 0, 5}, {0, 1, 5}, {300, 1, 5}};
    struct Case {
        int splitCount;
        bool removed;
    } cases[] = {{9, false}, {10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.splitCount);
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        QR_Object* o = PolygonObject(w, behind);
        o->splitCount = c.splitCount;
        // A value the bound would not compute: finding it unchanged shows that the removal came
        // before the depth was written.
        o->nearestZ = 123;
        QR_polygon_bound(w, o);
        EXPECT_EQ(Removed(o), c.removed);
        if (c.removed) {
            EXPECT_EQ(o->nearestZ, 123.0f);
        } else {
            // The raster bounds, then widened by the corner at x = -300.
            EXPECT_FLOAT_EQ(o->screenRect.xmin, -300);
            EXPECT_FLOAT_EQ(o->screenRect.xmax, 256);
            EXPECT_FLOAT_EQ(o->nearestZ, -1);
        }
    }
}

TEST(QR_Polygon, APolygonNearerThanTheNearPlaneGoesOnlyUnderViewCulling)
{
    for (bool culling : {false, true}) {
        SCOPED_TRACE(culling);
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        w->nearClipping = 1;
        w->viewCulling = culling;
        // The depth 0.5 is in front of the eye but nearer than the near plane at 1, so the culling
        // switch alone decides the outcome.
        QR_Object* o = PolygonObject(w, Rect(1, 1, 0.5f));
        QR_polygon_bound(w, o);
        EXPECT_EQ(Removed(o), culling);
    }
}

// ---- Split ----

TEST(QR_Polygon, SplitHalvesAcrossTheLongerDirectionOfEverySample)
{
    struct Case {
        const char* name;
        Quad quad;
        // Equal sides count as not longer in u, so the square is halved across v.
        bool acrossU;
    } cases[] = {{"wide", Rect(4, 1), true}, {"square", Rect(2, 2), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        // Two-sided, so the facing test cannot remove the polygon before it is halved.
        w->sides = 2;
        QR_Object* o = PolygonObject(w, c.quad, 2, 10);
        o->objectId = 42;
        o->splitCount = 3;
        QR_Object* first = nullptr;
        QR_Object* second = nullptr;
        ASSERT_EQ(QR_polygon_split(w, o, &first, &second), 0);
        // The first half reuses the object passed in and only the second half is new. A caller
        // must not treat first and the input as two objects.
        ASSERT_EQ(first, o);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->objectId, 42);
        EXPECT_EQ(second->splitCount, 3);
        EXPECT_EQ(second->motionSamples, 2);
        EXPECT_EQ(second->split, QR_polygon_split);
        EXPECT_EQ(second->grids, nullptr);
        for (int i = 0; i < 2; ++i) {
            // For the 4 x 1 quad, w2 is 2: in sample 1, which starts at x = 10, the first half
            // ends at 12 and the second runs from 12 to 14.
            const float x0 = 10.0f * i, w2 = c.quad[3].x / 2, h2 = c.quad[3].y / 2;
            const QR_polyCV* a = Corners(first, i);
            const QR_polyCV* b = Corners(second, i);
            if (c.acrossU) {
                // Corners 1 and 3 are the u end of the first half and must meet corner 0 of the
                // second exactly, or a crack would open between the halves.
                EXPECT_FLOAT_EQ(a[1].P.x, x0 + w2);
                EXPECT_FLOAT_EQ(a[3].P.x, x0 + w2);
                EXPECT_FLOAT_EQ(b[0].P.x, x0 + w2);
                EXPECT_FLOAT_EQ(b[1].P.x, x0 + 2 * w2);
                EXPECT_FLOAT_EQ(b[0].s, 0.5f);
            } else {
                EXPECT_FLOAT_EQ(a[2].P.y, h2);
                EXPECT_FLOAT_EQ(a[3].P.y, h2);
                EXPECT_FLOAT_EQ(b[0].P.y, h2);
                EXPECT_FLOAT_EQ(b[2].P.y, 2 * h2);
                // Texture coordinates are halved along with the positions, so the second half
                // starts at t = 0.5 and the texture does not restart.
                EXPECT_FLOAT_EQ(b[1].t, 0.5f);
            }
        }
    }
}

TEST(QR_Polygon, AOneSidedPolygonFacingAwayIsCulledOnlyWhenAllEightProductsAreNegative)
{
    // Corners in z = 5, face normal (0, 0, 1), the eye at z = -10: every (E - W) . n is -15.
    struct Case {
        const char* name;
        int sides;
        QR_point3 normal0;
        bool culled;
    } cases[] = {
        {"all negative", 1, {0, 0, 1}, true},
        {"one zero", 1, {1, 0, 0}, false},
        {"two-sided", 2, {0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        w->sides = c.sides;
        w->privateGlobals.globals.E = {0, 0, -10};
        QR_Object* o = PolygonObject(w, Rect(1, 1));
        // At corner 0, E - W is (0, 0, -15). Its product with the normal (1, 0, 0) is 0, which is
        // not negative, so this one corner keeps the whole polygon.
        static_cast<QR_polyCV*>(o->primitiveData)[0].N = c.normal0;
        // Both outputs start non-null, so the check for null holds only if the cull cleared them.
        QR_Object* first = o;
        QR_Object* second = o;
        EXPECT_EQ(QR_polygon_split(w, o, &first, &second), 0);
        EXPECT_EQ(Removed(o), c.culled);
        EXPECT_EQ(first == nullptr && second == nullptr, c.culled);
    }
}

TEST(QR_Polygon, ASecondHalfWithoutDataAnswersTwoAndStaysRegistered)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    w->sides = 2;
    QR_Object* o = PolygonObject(w, Rect(4, 1));
    qrtest::PrintCapture capture;
    // Armed after the polygon is built, so only the split's own requests count: the new object
    // gets its memory and its corner block does not.
    QR_platform_failAllocationsAfter(1);
    QR_Object* first = nullptr;
    QR_Object* second = nullptr;
    EXPECT_EQ(QR_polygon_split(w, o, &first, &second), 2);
    QR_platform_failAllocationsAfter(0);
    // The half-made object stays in the list although split reports 2. Code that walks the list
    // after a failure must therefore cope with null primitiveData.
    EXPECT_EQ(w->objects->count, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->primitiveData, nullptr);
}

// ---- Dice ----

TEST(QR_Polygon, DiceTakesTheShadingRateTheGridLimitAndBinaryDicing)
{
    // Without binary dicing a length of 2.5 gives 3 vertices, and a side never has fewer than 2.
    // Over the limit, the expected counts shrink until the product fits: 4 * 4 = 16, and 85 * 3 =
    // 255 under 256. A limit of 2 still leaves 2 x 2, as a patch needs its corners. The binary
    // counts are a multiple of three plus one: 7 = 3 * 2 + 1, 13 = 3 * 4 + 1, 76 = 3 * 25 + 1,
    // with 4 as the least.
    struct Case {
        const char* name;
        float width, height;  // in shading-rate lengths (pixels at rate 1)
        int gridSize;
        bool binary;
        int nu, nv;
    } cases[] = {
        {"1.5 x 1.5 keeps its corners", 1.5f, 1.5f, 256, false, 2, 2},
        {"2.5 x 1", 2.5f, 1, 256, false, 3, 2},
        {"10 x 5 under a limit of 16", 9.5f, 4.5f, 16, false, 4, 4},
        {"binary 9", 8.5f, 1.5f, 10000, true, 7, 4},
        {"binary 16", 15.5f, 1.5f, 10000, true, 13, 4},
        {"binary 100", 99.5f, 1.5f, 10000, true, 76, 4},
        {"a limit below 4", 9.5f, 4.5f, 2, false, 2, 2},
        // Counts of 1e9 a side once overflowed their product.
        {"1e9 x 1e9 under a limit of 256", 1e9f, 1e9f, 256, false, 16, 16},
        {"1e9 x 3 under a limit of 256", 1e9f, 2.5f, 256, false, 85, 3},
        {"1e9 x 1e9 under a limit past the scratch grid's", 1e9f, 1e9f, 1 << 30, false, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        w->gridSize = c.gridSize;
        w->diceBinary = c.binary;
        QR_Object* o = PolygonObject(w, Rect(c.width, c.height), 2, 1);
        ASSERT_EQ(QR_polygon_dice(w, o), 0);
        // Dice replaces the corner block by the grids, so the corners can no longer be read from
        // here on.
        EXPECT_EQ(o->primitiveData, nullptr);
        ASSERT_NE(o->grids, nullptr);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(o->grids[i].uSize, c.nu);
            EXPECT_EQ(o->grids[i].vSize, c.nv);
        }
        // The last vertex is corner 3 of its sample, projected.
        const QR_CV& last = o->grids[1].cv[c.nu * c.nv - 1];
        // Sample 1 is shifted by 1, hence width + 1. Vertices run along u first: in a 3 x 2 grid
        // the last one is cv[5].
        EXPECT_FLOAT_EQ(last.P[0], c.width + 1);
        EXPECT_FLOAT_EQ(last.raster[0], -(c.width + 1));
    }
}

TEST(QR_Polygon, ADicedMiddleVertexIsTheMeanOfItsCorners)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    // The corners are not in one plane, so the middle vertex tells a bilinear blend from a mean
    // over just one triangle or one diagonal.
    const Quad skew = {QR_point3{0, 0, 5}, {2.5f, 0.2f, 5}, {0.3f, 2.5f, 6}, {2.9f, 2.6f, 7}};
    QR_Object* o = PolygonObject(w, skew);
    auto* c = static_cast<QR_polyCV*>(o->primitiveData);
    const QR_point3 normals[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    for (int k = 0; k < 4; ++k) {
        c[k].N = normals[k];
    }
    ASSERT_EQ(QR_polygon_dice(w, o), 0);
    ASSERT_EQ(o->grids[0].uSize, 3);
    ASSERT_EQ(o->grids[0].vSize, 3);
    // In a 3 x 3 grid index 4 is column 1 of row 1, at u = v = 0.5, where each corner has the
    // weight 1/4.
    const QR_CV& m = o->grids[0].cv[4];
    EXPECT_FLOAT_EQ(m.P[0], (0 + 2.5f + 0.3f + 2.9f) / 4);
    EXPECT_FLOAT_EQ(m.P[1], (0 + 0.2f + 2.5f + 2.6f) / 4);
    EXPECT_FLOAT_EQ(m.P[2], (5 + 5 + 6 + 7) / 4.0f);
    EXPECT_FLOAT_EQ(m.N[0], 0.25f);
    EXPECT_FLOAT_EQ(m.N[1], 0.25f);
    EXPECT_FLOAT_EQ(m.N[2], 0.5f);  // not made unit
    EXPECT_FLOAT_EQ(m.s, 0.5f);
    EXPECT_FLOAT_EQ(m.t, 0.5f);
    EXPECT_FALSE(m.shaded);
}

TEST(QR_Polygon, APolygonReachingTheEyePlaneIsRemovedAtDice)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    QR_Object* o = PolygonObject(w, {QR_point3{0, 0, 0}, {3, 0, 5}, {0, 3, 5}, {3, 3, 5}});
    // Corner 0 has depth 0, in the plane of the eye. Dice still answers 0: a removed polygon is a
    // normal outcome, not an error.
    EXPECT_EQ(QR_polygon_dice(w, o), 0);
    EXPECT_TRUE(Removed(o));
}

// ---- Small functions ----

TEST(QR_Polygon, TheNewellNormalAreaAndLerpOfCorners)
{
    // A null loop gets a fixed fallback normal instead of being read.
    EXPECT_EQ(QR_polygon_getNormal(nullptr).y, 1.0f);
    QR_CV loop[4] = {};
    // Listed around the outline, unlike the patch order used above, because the Newell sum runs
    // over consecutive edges.
    const float square[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    for (int k = 0; k < 4; ++k) {
        std::copy(square[k], square[k] + 3, loop[k].P);
    }
    const QR_point3 n = QR_polygon_getNormal(loop);
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, 0);
    // Only the axis is checked; the sign depends on the winding convention.
    EXPECT_FLOAT_EQ(std::fabs(n.z), 1);
    // The four points (k, 2k, 0) lie on one line and enclose no area. The result must be the zero
    // vector, not the quotient of a division by zero length.
    for (int k = 0; k < 4; ++k) {
        loop[k].P[0] = static_cast<float>(k);
        loop[k].P[1] = 2.0f * k;
        loop[k].P[2] = 0;
    }
    const QR_point3 none = QR_polygon_getNormal(loop);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);

    // Only x and y count: 3 * 2 = 6. With the depths 9, 1 and 4 included, the value would be about
    // 22.7.
    EXPECT_FLOAT_EQ(QR_calcTriangle2Area({0, 0, 9}, {3, 0, 1}, {0, 2, 4}), 6);
    QR_polyCV a{}, b{};
    // Seen as 14 packed floats: four triples (P, Pref, N, raster) and then s and t. A field added
    // to the struct needs this count changed too, or it goes untested.
    auto* fa = reinterpret_cast<float*>(&a);
    auto* fb = reinterpret_cast<float*>(&b);
    for (int i = 0; i < 14; ++i) {
        fa[i] = static_cast<float>(i);
        fb[i] = static_cast<float>(3 * i);
    }
    const QR_polyCV m = QR_polyCV_lerp(0.25f, a, b);
    const auto* fm = reinterpret_cast<const float*>(&m);
    for (int i = 0; i < 14; ++i) {
        // i + 0.25 * (3i - i) = 1.5i. The slots hold different values, so a field blended from the
        // wrong slot is noticed.
        EXPECT_FLOAT_EQ(fm[i], 1.5f * i);
    }
}

}  // namespace polygon_test
