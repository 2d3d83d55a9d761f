/*
 * Checks the triangle primitive with hand-worked cases for packed normals, hits, refusals, box
 * overlap and texture lookup, then compares nearest hits in a random scene with Embree.
 * rayIntersect changes the record only when it accepts a hit closer than the stored t, so passing
 * one record through many triangles leaves the nearest. The Embree comparison rests on this, and
 * on both sides numbering the triangles in the same order.
 */
#include "raytrace/QRAX_Triangle.h"

#include "tests/raytrace/qrax_embree.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

const QRAX_Vector3 kUp{0, 0, 1};

// Texture coordinates are set equal to the barycentric ones, and the reference points repeat the
// corners, so PRef() should agree with P(). The normals are kUp whatever plane the corners span.
QRAX_Triangle Make(const QRAX_Vector3& p0, const QRAX_Vector3& p1, const QRAX_Vector3& p2,
                   int objectNumber = 1)
{
    return QRAX_Triangle(p0, p1, p2, {0, 0}, {1, 0}, {0, 1}, kUp, kUp, kUp, p0, p1, p2, 0, objectNumber);
}

QRAX_Triangle Unit()
{
    return Make({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
}

int High(int16_t packed)
{
    // The cast to unsigned comes before the shift because a negative int16_t would drag its sign
    // along: 0x8000 has to give 128, not -128.
    return static_cast<uint16_t>(packed) >> 8;
}

int Low(int16_t packed)
{
    return static_cast<uint16_t>(packed) & 0xFF;
}

TEST(QRAX_Triangle, NormalPacking)
{
    // The low byte is the angle from +z in steps of pi/128, so +z gives 0 and -z gives 128. The
    // high byte is the angle around z, offset by 128; -x lies half a turn from that offset and
    // wraps to 0.
    EXPECT_EQ(High(QRAX_Triangle::compressNormal({0, 0, 1})), 128);
    EXPECT_EQ(Low(QRAX_Triangle::compressNormal({0, 0, 1})), 0);
    EXPECT_EQ(Low(QRAX_Triangle::compressNormal({0, 0, -1})), 128);
    EXPECT_EQ(High(QRAX_Triangle::compressNormal({-1, 0, 0})), 0);
    const QRAX_Vector3 x = QRAX_Triangle::uncompressNormal(QRAX_Triangle::compressNormal({1, 0, 0}));
    EXPECT_NEAR(x.x, 1, 1e-4);
    EXPECT_NEAR(x.y, 0, 1e-4);
    EXPECT_NEAR(x.z, 0, 1e-4);

    // Every decoded component has at most four decimals; tiny negatives keep their sign.
    for (int packed = 0; packed < 65536; packed += 97) {
        const QRAX_Vector3 n = QRAX_Triangle::uncompressNormal(static_cast<int16_t>(packed));
        for (float c : {n.x, n.y, n.z}) {
            const float scaled = c * 10000.0f;
            // The slack covers float rounding, which near 10000 is about 1e-3 per step.
            ASSERT_NEAR(scaled, std::round(scaled), 2e-3) << packed;
        }
    }
    // theta = pi/128 and phi = pi: x = -sin(pi/128) ~ -0.0245; at phi just past -pi/2 y is tiny.
    const QRAX_Vector3 n = QRAX_Triangle::uncompressNormal(static_cast<int16_t>((64 << 8) | 1));
    EXPECT_TRUE(std::signbit(n.x) || n.x == 0.0f);
}

TEST(QRAX_Triangle, HitsTwoSidedWithBarycentricUv)
{
    const QRAX_Ray ray({0.2f, 0.2f, 1}, {0, 0, -1});
    for (bool reversed : {false, true}) {
        // Swapping two corners reverses the winding, so the geometric normal faces away from the
        // ray's origin. The hit must still be found, at t = 1.
        const QRAX_Triangle tri = reversed ? Make({0, 0, 0}, {0, 1, 0}, {1, 0, 0}) : Unit();
        QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
        ASSERT_TRUE(tri.rayIntersect(r)) << reversed;
        EXPECT_FLOAT_EQ(static_cast<float>(r.t), 1.0f);
        EXPECT_EQ(r.primitive, &tri);
        EXPECT_EQ(r.objectNumber, 1);
        if (!reversed) {
            EXPECT_FLOAT_EQ(r.uv.x, 0.2f);
            EXPECT_FLOAT_EQ(r.uv.y, 0.2f);
            const QRAX_Vector3 p = r.P();
            EXPECT_FLOAT_EQ(p.x, 0.2f);
            EXPECT_FLOAT_EQ(r.PRef().y, 0.2f);
            EXPECT_FLOAT_EQ(r.Ng().z, 1.0f);
            EXPECT_NEAR(r.N().z, 1.0f, 1e-4);
        }
    }
}

TEST(QRAX_Triangle, EdgesAndCornersAreInside)
{
    struct Row {
        float x, y;
        bool hit;
    };
    // The point (0.5, 0.5) has u + v = 1 and lies exactly on the long edge, which counts as a hit;
    // (0.6, 0.5) sums to 1.1 and misses.
    const Row rows[] = {
        {0, 0, true}, {0.5f, 0.5f, true}, {0.6f, 0.5f, false}, {1, 0, true}, {-0.01f, 0.5f, false}};
    for (const Row& row : rows) {
        const QRAX_Ray ray({row.x, row.y, 1}, {0, 0, -1});
        QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
        EXPECT_EQ(Unit().rayIntersect(r), row.hit) << row.x << ", " << row.y;
    }
}

TEST(QRAX_Triangle, TinyTrianglesAndCloseRecordsAreRefused)
{
    // The ray passes so close to the corner that it is inside both triangles: u + v is 0.4 for the
    // small one. Its refusal is therefore due to size, not to a miss.
    const QRAX_Ray ray({1e-4f, 1e-4f, 1}, {0, 0, -1});
    for (auto [leg, hit] : {std::pair<float, bool>{0.0005f, false}, {0.002f, true}}) {
        QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
        EXPECT_EQ(Make({0, 0, 0}, {leg, 0, 0}, {0, leg, 0}).rayIntersect(r), hit) << leg;
    }
    const QRAX_Ray down({0.2f, 0.2f, 1}, {0, 0, -1});
    // The plane is at t = 1. A record at 1.000001 is already farther than that and still blocks
    // the hit, while 1.00001 lets it through, so a new hit must be nearer by a small margin.
    for (auto [recordT, hit] : {std::pair<double, bool>{1.000001, false}, {1.0, false}, {1.00001, true}}) {
        QRAX_RayIntersection r = QRAX_RayIntersection::Start(down);
        r.t = recordT;
        EXPECT_EQ(Unit().rayIntersect(r), hit) << recordT;
        if (!hit) {
            EXPECT_EQ(r.primitive, nullptr);
            EXPECT_EQ(r.t, recordT);
        }
    }
}

TEST(QRAX_Triangle, TheObjectTheRayLeavesIsNeverHit)
{
    const QRAX_Triangle tri = Unit();
    const QRAX_Ray ray({0.2f, 0.2f, 1}, {0, 0, -1});
    // Two separate ways to exclude a surface. Here the record carries object number 1, the one
    // Unit() uses; below, -1 matches no object in the test, so only the skipPrimitive pointer can
    // refuse the hit.
    QRAX_RayIntersection same = QRAX_RayIntersection::Start(ray, 1);
    EXPECT_FALSE(tri.rayIntersect(same));
    QRAX_RayIntersection skip = QRAX_RayIntersection::Start(ray, -1);
    skip.skipPrimitive = &tri;
    EXPECT_FALSE(tri.rayIntersect(skip));
}

TEST(QRAX_Triangle, EqualTextureCoordinatesGiveRawEdges)
{
    // With all three texture coordinates equal there is no texture direction to derive tangents
    // from, so the edges (2, 0, 0) and (0, 3, 0) stand in. calcDifferentials is not called: the
    // tangents are those rayIntersect stored.
    const QRAX_Triangle tri({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, kUp,
                            kUp, kUp, {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, 0, 1);
    QRAX_Ray ray({0.2f, 0.2f, 1}, {0, 0, -1});
    ray.hasDifferentials = true;
    ray.dOdx = ray.dOdy = ray.dDdx = ray.dDdy = {0, 0, 0};
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(tri.rayIntersect(r));
    EXPECT_EQ(r.tangentU.x, 2);
    EXPECT_EQ(r.tangentV.y, 3);
}

TEST(QRAX_Triangle, BoxOverlapBySeparatingAxes)
{
    struct Row {
        const char* name;
        QRAX_AABox box;
        bool overlap;
    };
    // The row beyond the long edge needs more than the coordinate axes: its x, y and z ranges all
    // overlap the triangle's, but its smallest x + y is 1.2, past the edge at 1.
    const Row rows[] = {
        {"touching at a corner", QRAX_AABox(1, 2, 0, 1, -1, 1), true},
        {"beyond the long edge", QRAX_AABox(0.6f, 1, 0.6f, 1, -1, 1), false},
        {"above the plane", QRAX_AABox(0, 1, 0, 1, 0.1f, 1), false},
        {"around it", QRAX_AABox(-1, 2, -1, 2, -1, 1), true},
        {"inside it", QRAX_AABox(0.1f, 0.2f, 0.1f, 0.2f, -0.1f, 0.1f), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Unit().boxIntersect(row.box), row.overlap) << row.name;
    }
    const QRAX_AABox bound = Unit().boundingBox();
    EXPECT_FALSE(bound.empty);  // a plane
    EXPECT_EQ(bound.maximum().x, 1);
    QRAX_Vector2 interval;
    // Axis 1 is y; the interval comes back as minimum in x and maximum in y.
    Unit().boundingInterval(1, interval);
    EXPECT_EQ(interval.x, 0);
    EXPECT_EQ(interval.y, 1);
}

TEST(QRAX_Triangle, TextureInsideTestTruncates)
{
    const QRAX_Triangle tri = Unit();
    EXPECT_TRUE(tri.checkInside({0.25f, 0.25f}));
    // The sum 1.2 oversteps the long edge by 0.2, which truncates to 0 and passes. At (3, 3) the
    // excess is 5 and survives truncation. A NaN coordinate is refused.
    EXPECT_TRUE(tri.checkInside({0.6f, 0.6f}));
    EXPECT_FALSE(tri.checkInside({3, 3}));
    EXPECT_FALSE(tri.checkInside({NAN, 0}));
}

// ---- Outside reference: Embree's triangle intersector ----

TEST(QRAX_Triangle, NearestHitsAgreeWithEmbree)
{
    // The fixed seed repeats the same scene on a given standard library, and failures print it.
    // The distributions may give other numbers on another library.
    constexpr unsigned kSeed = 39102;
    constexpr int kTriangles = 1000, kRays = 100000;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> coord(-10, 10), offset(-1.5f, 1.5f);
    std::vector<QRAX_Triangle> triangles;
    std::vector<float> vertices;
    for (int i = 0; i < kTriangles; ++i) {
        QRAX_Vector3 c{coord(random), coord(random), coord(random)};
        QRAX_Vector3 p[3];
        for (QRAX_Vector3& v : p) {
            // Braces evaluate their arguments from left to right, so the draws land in x, y, z in
            // a fixed order; a parenthesized call would not promise that.
            v = c + QRAX_Vector3{offset(random), offset(random), offset(random)};
            vertices.insert(vertices.end(), {v.x, v.y, v.z});
        }
        triangles.push_back(
            QRAX_Triangle(p[0], p[1], p[2], {0, 0}, {1, 0}, {0, 1}, kUp, kUp, kUp, p[0], p[1], p[2], 0, i));
    }

    RTCDevice device = rtcNewDevice(nullptr);
    ASSERT_NE(device, nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * kTriangles));
    auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), kTriangles));
    std::copy(vertices.begin(), vertices.end(), v);
    for (unsigned i = 0; i < 3u * kTriangles; ++i) {
        // No vertices are shared: triangle k uses vertices 3k to 3k + 2, which makes Embree's
        // primID equal to the index in triangles.
        idx[i] = i;
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene took its own reference when the geometry was attached, so this gives up only the
    // local one.
    rtcReleaseGeometry(geometry);
    // Embree needs the geometry committed before the scene, and the scene committed before rays
    // are traced.
    rtcCommitScene(scene);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);

    std::uniform_real_distribution<float> origin(-15, 15), direction(-1, 1);
    int compared = 0, hits = 0;
    for (int i = 0; i < kRays; ++i) {
        const QRAX_Vector3 o{origin(random), origin(random), origin(random)};
        const QRAX_Vector3 d = Normalize({direction(random), direction(random), direction(random)});
        const QRAX_Ray ray(o, d);
        // One record serves all triangles, so its t shrinks with each accepted hit.
        QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
        for (const QRAX_Triangle& tri : triangles) {
            tri.rayIntersect(record);
        }
        RTCRayHit hit = qrtest::EmbreeRay(o, d);
        rtcIntersect1(scene, &context, &hit);
        const bool ours = record.primitive != nullptr;
        // Embree leaves geomID unchanged on a miss, so the test relies on it starting out invalid.
        const bool theirs = hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        // Rays near an edge may fall either way; leave them out.
        auto nearEdge = [](float u, float v) { return u < 1e-4f || v < 1e-4f || 1 - u - v < 1e-4f; };
        if (ours && nearEdge(record.uv.x, record.uv.y)) {
            continue;
        }
        if (theirs && nearEdge(hit.hit.u, hit.hit.v)) {
            continue;
        }
        ++compared;
        // From here on both sides agree, so a miss on ours is a miss on both and there is nothing
        // more to compare.
        ASSERT_EQ(ours, theirs) << "ray " << i << " seed " << kSeed;
        if (!ours) {
            continue;
        }
        ++hits;
        const auto* tri = static_cast<const QRAX_Triangle*>(record.primitive);
        // The pointer difference is a valid index because the vector stopped growing before the
        // first ray was traced.
        ASSERT_EQ(tri - triangles.data(), static_cast<long>(hit.hit.primID)) << "ray " << i;
        // Relative to the scene's unit: a hit a hair from the origin carries the coordinates' rounding.
        EXPECT_NEAR(record.t, hit.ray.tfar, 1e-5 * std::max(1.0f, hit.ray.tfar)) << "ray " << i;
        EXPECT_NEAR(record.uv.x, hit.hit.u, 1e-4) << "ray " << i;
        EXPECT_NEAR(record.uv.y, hit.hit.v, 1e-4) << "ray " << i;
    }
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    // Keeps the edge rule from hollowing out the test: more than 90,000 of the 100,000 rays must
    // really be compared, and enough of them must hit.
    EXPECT_GT(compared, kRays * 9 / 10);
    EXPECT_GT(hits, 1000);
}

}  // namespace
