/*
 * Checks the hits, side vectors, bounds and texture mapping of a round pipe between two points,
 * first with hand-worked numbers and then against Embree. Make fills in the reference data and
 * object number 0, so the tests vary just the ends, the radii and the texture range. A hit yields
 * a uv whose x is the turn around the axis and whose y is the fraction along it; surfaceNormal,
 * surfacePoint and st take that same uv. The Embree test aims its random rays with the pipe's own
 * axis and side vectors.
 */
#include "raytrace/QRAX_Pipe.h"

#include "tests/raytrace/qrax_embree.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

QRAX_Pipe Make(const QRAX_Vector3& s, const QRAX_Vector3& e, float r0, float r1, float tStart = 0,
               float tEnd = 1)
{
    // The last argument is the object number. Pipes made here share number 0, which
    // TheFirstPipeHitKeepsTheQuery depends on.
    return QRAX_Pipe(s, e, r0, r1, tStart, tEnd, {7, 8, 9}, {0, 0, 1}, 0.25f, 0.75f, 3, 0);
}

void ExpectVector(const QRAX_Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}

TEST(QRAX_Pipe, ACylinderAlongZ)
{
    const QRAX_Pipe pipe = Make({0, 0, 0}, {0, 0, 2}, 0.5f, 0.5f);
    ExpectVector(pipe.sideU, -1, 0, 0);
    ExpectVector(pipe.sideV, 0, 1, 0);
    const QRAX_Ray ray({2, 0, 1}, {-1, 0, 0});
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(pipe.rayIntersect(r));
    EXPECT_NEAR(r.t, 1.5, 1e-6);
    // On a cylinder the normal at u is sin(2 pi u) * sideU + cos(2 pi u) * sideV. At u = -0.25
    // that is -sideU = (1, 0, 0), the side facing the ray.
    EXPECT_NEAR(r.uv.x, -0.25f, 1e-6);
    EXPECT_NEAR(r.uv.y, 0.5f, 1e-6);
    EXPECT_EQ(r.primitive, &pipe);
    EXPECT_EQ(r.objectNumber, 0);
    ExpectVector(pipe.surfaceNormal(r.uv), 1, 0, 0);
    ExpectVector(pipe.surfacePoint(r.uv), 0.5f, 0, 1);
    const QRAX_AABox box = pipe.boundingBox();
    // The radius widens the box across the axis only; in z it stops at the pipe's two ends.
    ExpectVector(box.minimum(), -0.5f, -0.5f, 0);
    ExpectVector(box.maximum(), 0.5f, 0.5f, 2);
    EXPECT_TRUE(pipe.isPipe());
    EXPECT_FALSE(pipe.isPoly());
}

TEST(QRAX_Pipe, ACylinderAlongX)
{
    const QRAX_Pipe pipe = Make({0, 0, 0}, {2, 0, 0}, 0.5f, 0.5f);
    ExpectVector(pipe.sideU, 0, 1, 0);
    ExpectVector(pipe.sideV, 0, 0, -1);
    const QRAX_Ray ray({1, 2, 0}, {0, -1, 0});
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(pipe.rayIntersect(r));
    EXPECT_NEAR(r.t, 1.5, 1e-6);
    EXPECT_NEAR(r.uv.x, 0.25f, 1e-6);
    EXPECT_NEAR(r.uv.y, 0.5f, 1e-6);
    ExpectVector(pipe.surfaceNormal(r.uv), 0, 1, 0);
}

TEST(QRAX_Pipe, ConesTiltTheirNormalAndDegenerateSegmentsAreNudged)
{
    const QRAX_Pipe cone = Make({0, 0, 0}, {0, 0, 2}, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(cone.radiusRatio, 0.5f);
    const QRAX_Vector3 n = cone.surfaceNormal({0, 0});
    // At u = 0 the radial part is sideV alone, and the axis term leans the normal towards the
    // narrower end.
    const QRAX_Vector3 expected = Normalize(0.5f * cone.axis + cone.sideV);
    ExpectVector(n, expected.x, expected.y, expected.z);

    // Equal ends leave no direction to normalize, so the start moves up by 4e-6 in y and the axis
    // points down from there to the end.
    const QRAX_Pipe point = Make({1, 1, 1}, {1, 1, 1}, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(point.start.y, 1 + 4e-6f);
    EXPECT_NEAR(point.axis.y, -1, 1e-6);
    // A zero radius is raised to 4e-6, which keeps its reciprocal finite at 250,000.
    const QRAX_Pipe thin = Make({0, 0, 0}, {0, 0, 1}, 0, 0);
    EXPECT_FLOAT_EQ(thin.invRadius, 1 / 4e-6f);
}

TEST(QRAX_Pipe, MissesAlongTheAxisAndBeyondTheEnds)
{
    const QRAX_Pipe pipe = Make({0, 0, 0}, {0, 0, 2}, 0.5f, 0.5f);
    // The first ray runs inside the pipe parallel to its axis and finds no end caps to hit. The
    // second would meet the endless cylinder, but at z = 3, past the end at z = 2.
    const QRAX_Ray along({0.1f, 0, -1}, {0, 0, 1}), beyond({2, 0, 3}, {-1, 0, 0});
    QRAX_RayIntersection a = QRAX_RayIntersection::Start(along), b = QRAX_RayIntersection::Start(beyond);
    EXPECT_FALSE(pipe.rayIntersect(a));
    EXPECT_FALSE(pipe.rayIntersect(b));
    EXPECT_EQ(a.primitive, nullptr);
}

TEST(QRAX_Pipe, TheFirstPipeHitKeepsTheQuery)
{
    const QRAX_Pipe nearer = Make({0, 0, 0}, {0, 0, 2}, 0.5f, 0.5f);
    const QRAX_Pipe farther = Make({-3, 0, 0}, {-3, 0, 2}, 0.5f, 0.5f);
    const QRAX_Ray ray({2, 0, 1}, {-1, 0, 0});
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    // The farther pipe (t = 4.5) goes first on purpose: the nearer one, at t = 1.5, would win on
    // distance and is refused only for its equal object number.
    ASSERT_TRUE(farther.rayIntersect(r));
    EXPECT_FALSE(nearer.rayIntersect(r));  // the record now holds object number 0
    EXPECT_EQ(r.primitive, &farther);
    QRAX_RayIntersection zero = QRAX_RayIntersection::Start(ray, 0);
    EXPECT_FALSE(nearer.rayIntersect(zero));
}

TEST(QRAX_Pipe, TextureAndReferenceData)
{
    const QRAX_Pipe pipe = Make({0, 0, 0}, {0, 0, 2}, 0.5f, 0.5f, 0.2f, 0.4f);
    // The coordinates swap roles: s runs along the pipe, 0.2 + 0.5 * (0.4 - 0.2) = 0.3, and t is
    // the turn around it, 0.1.
    const QRAX_Vector2 st = pipe.st({0.1f, 0.5f});
    EXPECT_FLOAT_EQ(st.x, 0.3f);
    EXPECT_FLOAT_EQ(st.y, 0.1f);
    ExpectVector(pipe.PRef({0.3f, 0.9f}), 7, 8, 9);
    ExpectVector(pipe.getNRef(), 0, 0, 1);
    EXPECT_EQ(pipe.getsRef(), 0.25f);
    EXPECT_EQ(pipe.gettRef(), 0.75f);
    EXPECT_EQ(pipe.getAttributeStackIndex(), 3);
}

// ---- Outside reference: Embree's round linear curves ----

TEST(QRAX_Pipe, HitDistancesAgreeWithEmbree)
{
    constexpr unsigned kSeed = 39104;
    constexpr int kRays = 20000;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> coord(-1, 1), radius(0.05f, 0.3f), along(0.1f, 0.9f), side(-1, 1);
    RTCDevice device = rtcNewDevice(nullptr);
    ASSERT_NE(device, nullptr);
    int compared = 0;
    for (int i = 0; i < kRays; ++i) {
        const QRAX_Vector3 s{coord(random), coord(random), coord(random)};
        const QRAX_Vector3 e = s + 2.0f * Normalize({coord(random), coord(random), coord(random)});
        const float r = radius(random);
        const QRAX_Pipe pipe = Make(s, e, r, r);
        // A ray crossing the middle 80 % of the axis from well outside.
        const QRAX_Vector3 target = s + along(random) * (e - s) + (0.5f * r * side(random)) * pipe.sideU;
        // The sideV term has weight 1, so the ray can't run parallel to the axis. From the target
        // to the surface is at most 1.5 * 0.3 = 0.45 across the axis and so 0.3 * 0.45 = 0.135
        // along it, less than the 0.2 left to either end. Hits thus stay on the side wall, away
        // from the round ends that Embree's curve has and the pipe lacks.
        const QRAX_Vector3 o = target + 3.0f * Normalize(side(random) * pipe.sideU + pipe.sideV +
                                                         0.3f * side(random) * pipe.axis);
        const QRAX_Vector3 d = Normalize(target - o);
        const QRAX_Ray ray(o, d);
        QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
        const bool ours = pipe.rayIntersect(record);

        RTCScene scene = rtcNewScene(device);
        RTCGeometry curve = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(curve, RTC_BUFFER_TYPE_VERTEX, 0,
                                                              RTC_FORMAT_FLOAT4, 4 * sizeof(float), 2));
        const float points[8] = {s.x, s.y, s.z, r, e.x, e.y, e.z, r};
        std::copy(points, points + 8, v);
        auto* index = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(curve, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(unsigned), 1));
        // A linear curve segment is named by its first vertex, so index 0 joins vertices 0 and 1.
        index[0] = 0;
        rtcCommitGeometry(curve);
        rtcAttachGeometry(scene, curve);
        // The scene holds its own reference once the curve is attached, so releasing the scene
        // later frees both.
        rtcReleaseGeometry(curve);
        rtcCommitScene(scene);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit hit = qrtest::EmbreeRay(o, d);
        rtcIntersect1(scene, &context, &hit);
        rtcReleaseScene(scene);

        const bool theirs = hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        ASSERT_EQ(ours, theirs) << "ray " << i << " seed " << kSeed;
        if (ours) {
            ++compared;
            // Both directions are the same unit vector, so the two values are distances in the
            // same units.
            EXPECT_NEAR(record.t, hit.ray.tfar, 1e-4) << "ray " << i;
        }
    }
    rtcReleaseDevice(device);
    // By the way the rays are aimed each one hits; a lower count means that both sides missed
    // together, which the comparison above would let pass.
    EXPECT_EQ(compared, kRays);
}

}  // namespace
