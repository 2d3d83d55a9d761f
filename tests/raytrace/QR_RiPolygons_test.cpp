/*
 * Checks the polygon, polygon mesh, bounding box and smooth polygon requests, first by the records
 * they store and then by the pixels they produce. The record tests send a request to a fresh
 * orthographic world and read the object's primitive data or grids, including how motion samples
 * are filled or copied. The frame tests hand a scene callback to Render and compare alpha, either
 * with areas computed here by clipping polygons against pixel squares or with a second rendering
 * of the same shape. Coverage, ClipHalfPlane, Area and RasterMap serve those comparisons.
 */
#include "raytrace/QR_RiPolygons.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_PointsPolygons.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_Spaces.h"
#include "raytrace/QR_World.h"
#include "tests/common/test_seed.h"
#include "tests/raytrace/qr_polygon_frame.h"
#include "tests/raytrace/qr_shader_support.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace ripolygons_test {

char kP[] = "P";
char kN[] = "N";
char kSt[] = "st";
char kPRef[] = "PRef";

using Released = qrtest::ObjectsReleased;

qrtest::OwnedWorld RequestWorld()
{
    return qrtest::Owned(qrtest::OrthographicWorld());
}

// Each motion sample owns four consecutive records, for triangles too, so sample 1 begins at
// record 4. The caller must know that the object is a polygon, since the cast checks nothing.
const QR_polyCV* Corners(const QR_Object* o, int sample = 0)
{
    return static_cast<const QR_polyCV*>(o->primitiveData) + 4 * sample;
}

void ExpectPoint(QR_point3 p, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

// The vectors are taken by value because the request wants mutable pointers. st stands last in the
// table, so leaving it out only takes a count of 2 instead of 3. Without N, every vertex gets (0,
// 0, -1).
void Polygon(QR_World* w, std::vector<float> P, std::vector<float> st = {}, std::vector<float> N = {})
{
    const int nverts = static_cast<int>(P.size() / 3);
    if (N.empty()) {
        for (int k = 0; k < nverts; ++k) {
            N.insert(N.end(), {0, 0, -1});
        }
    }
    char* tokens[] = {kP, kN, kSt};
    void* values[] = {P.data(), N.data(), st.data()};
    QR_RiPolygonV(w, nverts, st.empty() ? 2 : 3, tokens, values);
}

TEST(QR_RiPolygons, ATriangleBecomesAQuadWithItsLongestEdgeFromRecordTwoToRecordZero)
{
    struct Case {
        const char* name;
        std::vector<float> P;
        int first[3];  // the vertices records 0, 1, 2 hold
        QR_point3 record3;
    } cases[] = {
        {"strictly longest edge 1-2", {0, 0, 0, 2, 0, 0, 0, 1, 0}, {2, 0, 1}, {2 - 0.00002f, 0.00001f, 0}},
        {"two equal edges", {0, 0, 0, 1, 1, 0, 2, 0, 0}, {0, 1, 2}, {2 - 0.00002f, 0, 0}},
        {"longest edge 0-1, record 3 still beside record 2",
         {0, 0, 0, 3, 0, 0, 1, 1, 0},
         {1, 2, 0},
         {0.00003f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = RequestWorld();
        QR_World* w = world.get();
        // Declared after world, so it is destroyed first, while the world still exists.
        Released release(w);
        Polygon(w, c.P);
        ASSERT_EQ(w->objects->count, 1);
        const QR_Object* o = w->objects->array.At(0);
        // The mask also covers bit 0x80, which is not in 0x74, so that bit must be clear.
        EXPECT_EQ(o->flags & 0xF4, 0x74u);  // piece, vertex normals, from a triangle, polygon samples
        for (int k = 0; k < 3; ++k) {
            const float* v = &c.P[3 * c.first[k]];
            ExpectPoint(Corners(o)[k].P, v[0], v[1], v[2]);
        }
        // Floats just below 2 are about 1.2e-7 apart, so near x = 2 this tolerance accepts only
        // the exact float.
        ExpectPoint(Corners(o)[3].P, c.record3.x, c.record3.y, c.record3.z, 1e-7f);
    }
}

TEST(QR_RiPolygons, AQuadStartsAtItsVertexOfLeastTextureKeyAndBecomesPatchCorners)
{
    // The unit square round its perimeter, as a scene file gives it.
    const std::vector<float> P = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    struct Case {
        const char* name;
        std::vector<float> st;
        int firstVertex;
        bool stIsPatchUV;  // st runs round the square as the patch's (u, v) corners do
    } cases[] = {
        {"least key at vertex 3", {1, 0, 1, 1, 0, 1, 0, 0}, 3, true},
        {"every key above 2000", {1500, 1500, 1501, 1500, 1500, 1501, 1501, 1501}, 0, false},
        {"equal keys", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 0, false},
        {"default table", {}, 0, true},
    };
    const float patchUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Swapping the last two turns perimeter order into patch order, where record 2 is (0, 1) and
    // record 3 is (1, 1).
    const int aroundToPatch[4] = {0, 1, 3, 2};  // record k holds the perimeter's vertex aroundToPatch[k]
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = RequestWorld();
        QR_World* w = world.get();
        Released release(w);
        Polygon(w, P, c.st);
        ASSERT_EQ(w->objects->count, 1);
        const QR_Object* o = w->objects->array.At(0);
        EXPECT_EQ(o->flags & QR_OBJECT_FROM_TRIANGLE, 0u);
        for (int k = 0; k < 4; ++k) {
            // With firstVertex 3, records 0 to 3 hold vertices 3, 0, 2, 1. Their st in the first
            // case are (0, 0), (1, 0), (0, 1), (1, 1), just the patch's corners.
            const int v = (c.firstVertex + aroundToPatch[k]) % 4;
            ExpectPoint(Corners(o)[k].P, P[3 * v], P[3 * v + 1], P[3 * v + 2]);
            if (c.stIsPatchUV) {
                EXPECT_EQ(Corners(o)[k].s, patchUV[k][0]) << k;
                EXPECT_EQ(Corners(o)[k].t, patchUV[k][1]) << k;
            }
        }
        // Opposite records lie across the square's diagonals: its edges are 0-1, 1-3, 3-2, 2-0.
        for (const auto& diagonal : {std::pair<int, int>{0, 3}, std::pair<int, int>{1, 2}}) {
            const QR_point3 a = Corners(o)[diagonal.first].P, b = Corners(o)[diagonal.second].P;
            // Records left in perimeter order would make these pairs edges of length 1 instead of
            // diagonals.
            EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), std::sqrt(2.0), 1e-6);
        }
        if (c.st.empty()) {
            // No PRef was passed, so Pref holds P as given; firstVertex is 0 here, which makes
            // record 1 vertex 1.
            ExpectPoint(Corners(o)[1].Pref, 1, 0, 1);
        }
    }
}

TEST(QR_RiPolygons, RefusedInputIsASevereMessageAndNoObject)
{
    struct Case {
        const char* name;
        int nverts;
        bool withN;
        const char* message;
    } cases[] = {
        {"five vertices", 5, true, "Unsupported polygon type"},
        {"no N", 3, false, "Parameter missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = RequestWorld();
        QR_World* w = world.get();
        qrtest::PrintCapture capture;
        // Room for five vertices, so both cases pass arrays long enough for the vertex count they
        // claim.
        std::vector<float> P(15, 1.0f), N(15, 0.0f);
        char* tokens[] = {kP, kN};
        void* values[] = {P.data(), N.data()};
        QR_RiPolygonV(w, c.nverts, c.withN ? 2 : 1, tokens, values);
        EXPECT_EQ(w->objects->count, 0);
        EXPECT_TRUE(w->fatalError);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    }
}

TEST(QR_RiPolygons, MotionSamplesFillOneObjectAndTransformSamplesCopyTheFirst)
{
    auto world = RequestWorld();
    QR_World* w = world.get();
    Released release(w);
    // A motion block of two times around a rotation: each sample's normal by its own transform.
    QR_RiMotionBegin(w, 2, 0.0, 1.0);
    QR_RiRotate(w, 0, 0, 0, 1);
    QR_RiRotate(w, 90, 0, 0, 1);
    QR_RiMotionEnd(w);
    QR_RiMotionBegin(w, 2, 0.0, 1.0);
    const std::vector<float> N = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    // All three normals are equal, so the reordering of vertices into records cannot affect the
    // checks on N below.
    Polygon(w, {0, 0, 1, 2, 0, 1, 0, 1, 1}, {}, N);
    EXPECT_EQ(w->motionObjectSample, 1);
    Polygon(w, {0, 0, 1, 2, 0, 1, 0.5f, 0.5f, 1}, {}, N);
    EXPECT_EQ(w->motionObjectSample, 0);
    QR_RiMotionEnd(w);
    ASSERT_EQ(w->objects->count, 1);
    const QR_Object* o = w->objects->array.At(0);
    EXPECT_EQ(o->motionSamples, 2);
    // Sample 0 has the rotation by 0 degrees and keeps (1, 0, 0). Sample 1 has the one by 90
    // degrees, which turns the normal onto the y axis; its sign is left to the transform.
    ExpectPoint(Corners(o, 0)[0].N, 1, 0, 0, 1e-5f);
    const QR_point3 turned = QR_objectToWorldV_ASI(w, w->attributes->array.At(o->attribute), 1, {1, 0, 0});
    EXPECT_GT(std::fabs(turned.y), 0.99f);
    ExpectPoint(Corners(o, 1)[0].N, turned.x, turned.y, turned.z, 1e-5f);
    // The longest edge moved from 1-2 to 0-1: the records differ per sample.
    ExpectPoint(Corners(o, 0)[0].P, 0, 1, 1);
    // In the second sample edge 0-1 has length 2 and the others are shorter, so record 0 takes
    // vertex 1. P is compared as it was passed in, without the rotation that N received.
    ExpectPoint(Corners(o, 1)[0].P, 2, 0, 1);

    // Two transform samples and no block: one request, two equal samples.
    Polygon(w, {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1});
    ASSERT_EQ(w->objects->count, 2);
    const QR_Object* still = w->objects->array.At(1);
    EXPECT_EQ(still->motionSamples, 2);
    // The two transforms are still 90 degrees apart, so a normal converted again for sample 1
    // would differ from that of sample 0. Comparing bytes demands a plain copy.
    for (int k = 0; k < 4; ++k) {
        const QR_polyCV &a = Corners(still, 0)[k], &b = Corners(still, 1)[k];
        EXPECT_EQ(std::memcmp(&a.P, &b.P, sizeof a.P), 0);
        EXPECT_EQ(std::memcmp(&a.Pref, &b.Pref, sizeof a.Pref), 0);
        EXPECT_EQ(std::memcmp(&a.N, &b.N, sizeof a.N), 0);  // the first sample's, converted once
        EXPECT_EQ(a.s, b.s);
        EXPECT_EQ(a.t, b.t);
    }
}

TEST(QR_RiPolygons, PointsPolygonsKeepTheMeshAndCullAMismatchedSample)
{
    auto world = RequestWorld();
    QR_World* w = world.get();
    Released release(w);
    std::vector<float> P, N;
    for (int i = 0; i < 6; ++i) {
        P.insert(P.end(), {static_cast<float>(i), static_cast<float>(i % 2), 1});
        N.insert(N.end(), {0, 0, -1});
    }
    int nverts[] = {3, 3};
    // The second polygon lists its vertices backwards, so the index list is not simply 0 to 5.
    int verts[] = {0, 1, 2, 5, 4, 3};
    char* tokens[] = {kP, kN};
    void* values[] = {P.data(), N.data()};
    QR_RiPointsPolygonsV(w, 2, nverts, verts, 2, tokens, values);
    ASSERT_EQ(w->objects->count, 1);
    const QR_Object* mesh = w->objects->array.At(0);
    EXPECT_NE(mesh->flags & QR_OBJECT_POINTS_POLYGONS, 0u);
    const auto* r = static_cast<const QR_pointsPolygonsSample*>(mesh->primitiveData);
    EXPECT_EQ(r->numPolygons, 2);
    EXPECT_EQ(r->numIndices, 6);
    EXPECT_EQ(r->numVertices, 6);
    ExpectPoint(r->Pref[5], 5, 1, 1);
    // st holds two floats per entry, so 2 * 2 is the s of entry 2 and 2 * 5 the s of entry 5.
    EXPECT_EQ(r->st[2 * 2], 1.0f);  // the default table
    EXPECT_EQ(r->st[2 * 5], 0.0f);  // beyond it
    EXPECT_EQ(QR_pointsPolygons_area(w, nullptr), 1000000.0f);

    // A motion block whose second sample has another polygon count culls the mesh.
    QR_RiMotionBegin(w, 2, 0.0, 1.0);
    QR_RiPointsPolygonsV(w, 2, nverts, verts, 2, tokens, values);
    EXPECT_EQ(w->motionObjectSample, 1);
    QR_RiPointsPolygonsV(w, 1, nverts, verts, 2, tokens, values);
    QR_RiMotionEnd(w);
    ASSERT_EQ(w->objects->count, 2);
    // The mismatched mesh stays in the list and is only marked, and the sample counter is back at
    // 0, so a following request starts a new object.
    EXPECT_NE(w->objects->array.At(1)->flags & QR_OBJECT_CULL_MARK, 0u);
    EXPECT_EQ(w->motionObjectSample, 0);
}

TEST(QR_RiPolygons, ABoundingBoxWithoutPIsMarkedAndOneOfTwoTransformSamplesIsCopied)
{
    auto world = RequestWorld();
    QR_World* w = world.get();
    Released release(w);
    {
        qrtest::PrintCapture capture;
        QR_RiBoundingBoxV(w, 0, nullptr, nullptr);
        EXPECT_NE(capture.text().find("No P specified!"), std::string::npos);
        // Unlike a refused polygon, a box without P still adds an object, which is why the valid
        // box below is found at index 1.
        ASSERT_EQ(w->objects->count, 1);
        EXPECT_NE(w->objects->array.At(0)->flags & QR_OBJECT_CULL_MARK, 0u);
    }
    w->fatalError = false;
    QR_RiMotionBegin(w, 2, 0.0, 1.0);
    QR_RiTranslate(w, 0, 0, 0);
    QR_RiTranslate(w, 1, 0, 0);
    QR_RiMotionEnd(w);
    std::vector<float> P;
    // The bits of i choose the corner: bit 0 gives x, bit 1 gives y and bit 2 adds 1 to z. Corner
    // 5 is (1, 0, 2) and corner 7 is (1, 1, 2).
    for (int i = 0; i < 8; ++i) {
        P.insert(P.end(), {static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), 1.0f + (i >> 2)});
    }
    char* tokens[] = {kP};
    void* values[] = {P.data()};
    QR_RiBoundingBoxV(w, 1, tokens, values);
    ASSERT_EQ(w->objects->count, 2);
    const QR_Object* box = w->objects->array.At(1);
    ASSERT_EQ(box->motionSamples, 2);
    EXPECT_EQ(box->grids[1].uSize, 8);
    EXPECT_EQ(box->grids[1].vSize, 1);
    EXPECT_EQ(std::memcmp(box->grids[0].cv, box->grids[1].cv, 8 * sizeof(QR_CV)), 0);
    EXPECT_EQ(box->grids[1].cv[7].Pref[2], 2.0f);
}

// ---- Whole frames ----

using qrtest::Frame;
using qrtest::Render;

float Coverage(uint32_t pixel)
{
    return static_cast<float>(pixel & 0xFF) / 255.0f;  // alpha, the first byte
}

// ---- Exact coverage: a convex polygon clipped against each pixel square ----

struct V2 {
    double x, y;
};

// Walks the edges a to b, keeping a when it is inside and adding the crossing point when the ends
// lie on different sides. Points on the bound count as inside. For the edge (0, 0) to (4, 2) and x
// <= 1, t is 0.25 and the crossing is (1, 0.5). An empty polygon stays empty.
std::vector<V2> ClipHalfPlane(const std::vector<V2>& poly, int axis, double bound, bool keepBelow)
{
    std::vector<V2> out;
    const auto inside = [&](V2 p) {
        return keepBelow ? (axis ? p.y : p.x) <= bound : (axis ? p.y : p.x) >= bound;
    };
    for (size_t i = 0; i < poly.size(); ++i) {
        const V2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) {
            out.push_back(a);
        }
        if (ia != ib) {
            const double ca = axis ? a.y : a.x, cb = axis ? b.y : b.x;
            // The ends lie on different sides here, so cb - ca cannot be zero. If a lies on the
            // bound and b outside, t is 0 and a is added twice, which leaves the area unchanged.
            const double t = (bound - ca) / (cb - ca);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

double Area(const std::vector<V2>& poly)
{
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const V2 p = poly[i], q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    // The cross products sum to twice the signed area, and fabs makes the winding irrelevant. The
    // unit square sums to 2 or -2 and gives 1.
    return std::fabs(a) / 2;
}

// Adds to coverage instead of overwriting it, so one buffer of W * H entries can gather many
// shapes. The perimeter must be convex and listed in order round its edge; corners in patch order
// would cross over and give a wrong area.
void AddExactCoverage(const std::vector<V2>& perimeter, int W, int H, std::vector<double>& coverage)
{
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (V2 p : perimeter) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // The bounding box is cut to the image, so shapes that reach outside it never index past the
    // buffer. A last column or row that is merely touched adds zero.
    for (int y = std::max(0, static_cast<int>(y0)); y <= std::min(H - 1, static_cast<int>(y1)); ++y) {
        for (int x = std::max(0, static_cast<int>(x0)); x <= std::min(W - 1, static_cast<int>(x1)); ++x) {
            std::vector<V2> p = ClipHalfPlane(perimeter, 0, x, false);
            p = ClipHalfPlane(p, 0, x + 1, true);
            p = ClipHalfPlane(p, 1, y, false);
            p = ClipHalfPlane(p, 1, y + 1, true);
            coverage[static_cast<size_t>(y * W + x)] += p.size() >= 3 ? Area(p) : 0;
        }
    }
}

// The object-space point at z = 5 that lands on raster (x, y), through the camera's own map.
struct RasterMap {
    // At a fixed depth the camera's map is affine: raster = origin + x * ux + y * uy. Three
    // projected points are therefore enough to determine it.
    QR_point3 origin, ux, uy;
    explicit RasterMap(QR_World* w)
    {
        origin = QR_worldToScreen(w, 0, {0, 0, 5});
        const QR_point3 a = QR_worldToScreen(w, 0, {1, 0, 5}), b = QR_worldToScreen(w, 0, {0, 1, 5});
        ux = {a.x - origin.x, a.y - origin.y, 0};
        uy = {b.x - origin.x, b.y - origin.y, 0};
    }
    // Solves that two by two system by Cramer's rule, so ux and uy must not be parallel. With
    // origin (32, 32), ux (10, 0) and uy (0, -10), raster (42, 22) gives det -100 and the point
    // (1, 1, 5).
    QR_point3 Object(V2 r) const
    {
        const double dx = r.x - origin.x, dy = r.y - origin.y;
        const double det = ux.x * uy.y - uy.x * ux.y;
        return {static_cast<float>((dx * uy.y - uy.x * dy) / det),
                static_cast<float>((ux.x * dy - dx * ux.y) / det), 5};
    }
};

TEST(QR_RiPolygons, RandomTrianglesAndQuadsCoverTheirExactAreas)
{
    const unsigned seed = testtools::TestSeed("VELMORA_POLYGONAREA_SEED", 20261230u);
    // The seed appears in each failure message, so a failing set of shapes can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr int kCell = 16, kAcross = 20, kDown = 10, W = kCell * kAcross, H = kCell * kDown;
    std::vector<double> exact(static_cast<size_t>(W * H), 0);
    // The callback draws from random and adds to exact, so it must run just once per frame, and
    // exact is complete only after Render returns.
    const Frame f = Render(W, H, 2, [&](QR_World* w) {
        const RasterMap map(w);
        for (int cell = 0; cell < kAcross * kDown; ++cell) {
            const double cx = (cell % kAcross) * kCell, cy = (cell / kAcross) * kCell;
            std::vector<V2> perimeter;
            std::vector<V2> patch;
            if (cell % 2 == 0) {
                for (int k = 0; k < 3; ++k) {
                    // Corners stay within 1 to 15 pixels of the cell's origin, so no triangle
                    // reaches into a neighbouring cell.
                    perimeter.push_back({cx + 1 + 14 * unit(random), cy + 1 + 14 * unit(random)});
                }
                patch = perimeter;
            } else {
                // A parallelogram with its corners nudged: convex, corners in patch order 0 1 2 3,
                // handed to the request round the perimeter as a scene gives them.
                const double angle = 6.2831853 * unit(random);
                const double a = 2 + 3 * unit(random), b = 2 + 3 * unit(random);
                const V2 u = {a * std::cos(angle), a * std::sin(angle)},
                         v = {-b * std::sin(angle), b * std::cos(angle)};
                const V2 c = {cx + 8, cy + 8};
                // u and v are at most 5 long and perpendicular, so a corner lies at most about
                // 7.07 from the cell's centre. The nudge adds up to 0.2 per axis, which stays
                // inside the half width of 8 and is too small against sides of at least 4 to break
                // convexity.
                for (int k = 0; k < 4; ++k) {
                    const double su = k & 1 ? 1 : -1, sv = k & 2 ? 1 : -1;
                    patch.push_back({c.x + su * u.x + sv * v.x + 0.4 * (unit(random) - 0.5),
                                     c.y + su * u.y + sv * v.y + 0.4 * (unit(random) - 0.5)});
                }
                perimeter = {patch[0], patch[1], patch[3], patch[2]};
            }
            AddExactCoverage(perimeter, W, H, exact);
            std::vector<float> P;
            for (V2 r : perimeter) {
                const QR_point3 o = map.Object(r);
                P.insert(P.end(), {o.x, o.y, o.z});
            }
            Polygon(w, P);
        }
    });
    // Over the whole image, every pixel of it in one shape's cell.
    double difference = 0;
    long touched = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
        const double ours = Coverage(f.pixels[i]);
        // Shapes do not share cells, so the sum exceeds 1 only by rounding, which min removes.
        difference += std::fabs(ours - std::min(exact[i], 1.0));
        touched += exact[i] > 0;
    }
    // The mean below also counts empty pixels, so a scene that touched few of the 51200 could pass
    // it without showing much.
    ASSERT_GT(touched, 5000);
    EXPECT_LT(difference / static_cast<double>(exact.size()), 0.01);
}

TEST(QR_RiPolygons, ATwoTriangleMeshRendersTheSamePixelsAsItsTwoTriangles)
{
    const std::vector<float> P = {-3, -2.5f, 5, 2.7f, -3.1f, 5, -2.2f, 3.3f, 5, 3.1f, 2.4f, 5};
    const std::vector<float> N = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const auto triangles = [&](QR_World* w) {
        // Both triangles use edge 1-2, in opposite directions, and match the mesh's index list
        // below. A gap or a doubled pixel along that edge would show as a difference.
        const int order[2][3] = {{0, 1, 2}, {2, 1, 3}};
        for (const auto& t : order) {
            std::vector<float> p;
            for (int k = 0; k < 3; ++k) {
                p.insert(p.end(), {P[3 * t[k]], P[3 * t[k] + 1], P[3 * t[k] + 2]});
            }
            Polygon(w, p);
        }
    };
    const auto mesh = [&](QR_World* w) {
        std::vector<float> p = P, n = N;
        int nverts[] = {3, 3};
        int verts[] = {0, 1, 2, 2, 1, 3};
        char* tokens[] = {kP, kN};
        void* values[] = {p.data(), n.data()};
        QR_RiPointsPolygonsV(w, 2, nverts, verts, 2, tokens, values);
    };
    const Frame reference = Render(96, 80, 1, triangles);
    long covered = 0;
    for (uint32_t p : reference.pixels) {
        covered += Coverage(p) > 0.99f;
    }
    // Two blank frames would also be equal, so at least a third of the image must be almost fully
    // covered.
    EXPECT_GT(covered, 96 * 80 / 3);
    // The reference is rendered with one thread, so the run with four also shows that the pixels
    // do not depend on the thread count.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const Frame ours = Render(96, 80, threads, mesh);
        long differing = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i) {
            differing += ours.pixels[i] != reference.pixels[i];
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace ripolygons_test

namespace ripolygons_test {

TEST(QR_RiPolygons, AFlatSmoothQuadRendersAsItsFlatQuad)
{
    // Corners round the quad in the plane z = 5 + 0.05x, every normal that plane's.
    std::vector<float> P = {-3, -2.5f, 0, 2.5f, -3, 0, 3.2f, 2.6f, 0, -2.8f, 3, 0};
    std::vector<float> N;
    for (int k = 0; k < 4; ++k) {
        P[3 * k + 2] = 5 + 0.05f * P[3 * k];
        // The gradient of z - 0.05x - 5, not scaled to unit length. Corner 0 at x = -3 gets z =
        // 4.85.
        N.insert(N.end(), {-0.05f, 0, 1});
    }
    char* tokens[] = {kP, kN};
    void* values[] = {P.data(), N.data()};
    const Frame flat = Render(64, 64, 2, [&](QR_World* w) { QR_RiPolygonV(w, 4, 2, tokens, values); });
    const Frame smooth =
        Render(64, 64, 2, [&](QR_World* w) { QR_RiSmoothPolygonV(w, 4, 2, tokens, values); });
    double difference = 0, covered = 0;
    for (size_t i = 0; i < flat.pixels.size(); ++i) {
        difference += std::fabs(Coverage(flat.pixels[i]) - Coverage(smooth.pixels[i]));
        covered += Coverage(flat.pixels[i]);
    }
    EXPECT_GT(covered, 64 * 64 / 3);
    // Only alpha is compared, not colour. A mean of 0.002 over 4096 pixels allows about 8 pixels'
    // worth of difference in total, spread along the edges or anywhere else.
    EXPECT_LT(difference / static_cast<double>(flat.pixels.size()), 0.002);
}

}  // namespace ripolygons_test
