/*
 * Checks how a ray hit becomes shading state, and how the nearest point on an object is found. The
 * set-up tests intersect one primitive with a ray, place the ray's origin in the globals' P, call
 * the set-up and compare position, normals, derivatives and parameter steps with values worked out
 * by hand. Bumping is tested with small shaders attached to the world's only attribute record,
 * switched by flags in the world and its globals. The search tests run through its stages:
 * triangles by distance, then a ray against the object, then a walk through the kd-tree.
 */
#include "raytrace/QR_QRAX_Hits.h"

#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_Pipe.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_shader_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace qr_qrax_hits_test {

namespace {

// A tolerance of 0 demands exact equality, used where a value must be copied or left untouched
// rather than computed.
void ExpectPoint(QR_point3 p, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

QRAX_Triangle Make(const QRAX_Vector3& p0, const QRAX_Vector3& p1, const QRAX_Vector3& p2,
                   const QRAX_Vector3& n, int attribute = 0, int object = 1)
{
    // The normal is given apart from the corners and may disagree with the winding, which the flip
    // test needs. The texture corners (0, 0), (1, 0) and (0, 1) make the texture coordinates equal
    // to the position's weights along the two edges.
    return QRAX_Triangle(p0, p1, p2, {0, 0}, {1, 0}, {0, 1}, n, n, n, p0, p1, p2, attribute, object);
}

// A main world with one attribute record of colour (0.2, 0.4, 0.6).
std::unique_ptr<QR_World> HitWorld()
{
    auto world = std::make_unique<QR_World>();
    EXPECT_EQ(world->attributes->array.Alloc(1), 0);
    world->attributes->array.At(0)->theColor = {0.2f, 0.4f, 0.6f};
    // The query flag and mode 1 are the setting in which a hit is bumped; the bump test changes
    // them one at a time.
    world->raytracedNodesOn = true;
    world->rayQueryMode = 1;
    return world;
}

// The squared distance by an independent route: the foot of the perpendicular when it lies inside,
// else the nearest of the three edges, each clamped to its segment.
double ReferenceSqrDistance(const QRAX_Vector3& p, const QRAX_Vector3& a, const QRAX_Vector3& b,
                            const QRAX_Vector3& c)
{
    // Works in double, so that its rounding stays far below the tolerance allowed to the float
    // code under test.
    struct V {
        double x, y, z;
    };
    auto v = [](const QRAX_Vector3& q) { return V{q.x, q.y, q.z}; };
    auto sub = [](V l, V r) { return V{l.x - r.x, l.y - r.y, l.z - r.z}; };
    auto dot = [](V l, V r) { return l.x * r.x + l.y * r.y + l.z * r.z; };
    auto cross = [](V l, V r) {
        return V{l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x};
    };
    const V P = v(p), A = v(a), B = v(b), C = v(c);
    const V n = cross(sub(B, A), sub(C, A));
    const double nn = dot(n, n);
    // n is not made unit, so h is the height divided by the length of n. The squared distance is
    // therefore h * h * nn: with n = (0, 0, 2) and height 3, h is 1.5 and 2.25 * 4 = 9. A triangle
    // without area would divide by zero here.
    const double h = dot(sub(P, A), n) / nn;
    const V foot = {P.x - h * n.x, P.y - h * n.y, P.z - h * n.z};
    // The foot is inside when it lies on the inner side of each of the three edges. Comparing with
    // n itself makes the test independent of the winding.
    const bool inside = dot(cross(sub(B, A), sub(foot, A)), n) >= 0 &&
                        dot(cross(sub(C, B), sub(foot, B)), n) >= 0 &&
                        dot(cross(sub(A, C), sub(foot, C)), n) >= 0;
    if (inside) {
        return h * h * nn;
    }
    double best = 1e300;
    const V ends[3][2] = {{A, B}, {B, C}, {C, A}};
    for (const auto& e : ends) {
        const V d = sub(e[1], e[0]);
        // Clamping k to 0..1 turns the distance to a line into the distance to a segment, so the
        // corners need no case of their own.
        const double k = std::clamp(dot(sub(P, e[0]), d) / dot(d, d), 0.0, 1.0);
        const V q = sub(P, V{e[0].x + k * d.x, e[0].y + k * d.y, e[0].z + k * d.z});
        best = std::min(best, dot(q, q));
    }
    return best;
}

}  // namespace

TEST(QR_QRAX_Hits, PointTriangleDistanceMatchesProjectionAndClamp)
{
    const QRAX_Triangle unit = Make({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    struct Case {
        const char* name;
        QRAX_Vector3 p;
        double distance;
        float s, t;
    };
    // Squared distances: from (-1, 4, 1) to V2 = (0, 1, 0) it is 1 + 9 + 1 = 11, and from (1, 1,
    // 0) to the middle of the far edge 0.25 + 0.25 = 0.5.
    const Case cases[] = {
        {"above the interior", {0.25f, 0.25f, 2}, 4, 0.25f, 0.25f},  // above the interior: the perpendicular
        {"beyond V1", {3, -1, 0}, 5, 1, 0},                          // beyond V1
        {"beyond V2", {-1, 4, 1}, 11, 0, 1},                         // beyond V2
        {"beyond V0", {-2, -2, 0}, 8, 0, 0},                         // beyond V0
        {"beyond the far edge", {1, 1, 0}, 0.5, 0.5f, 0.5f},         // beyond the far edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No valid parameter is -1, so an output left unwritten fails the check.
        float s = -1, t = -1;
        EXPECT_NEAR(QR_QRAX_pointTriangleSqrDistance(c.p, unit, s, t), c.distance, 1e-6);
        EXPECT_NEAR(s, c.s, 1e-6f);
        EXPECT_NEAR(t, c.t, 1e-6f);
    }

    // The fixed seed repeats the same triangles on each run, so the index printed on a failure can
    // be looked up again.
    std::mt19937 random(180);
    std::uniform_real_distribution<float> coordinate(-2, 2);
    auto point = [&] { return QRAX_Vector3{coordinate(random), coordinate(random), coordinate(random)}; };
    for (int i = 0; i < 10000; ++i) {
        const QRAX_Vector3 a = point(), b = point(), c = point(), p = point();
        const QRAX_Triangle triangle = Make(a, b, c, {0, 0, 1});
        float s, t;
        const double d = QR_QRAX_pointTriangleSqrDistance(p, triangle, s, t);
        const double reference = ReferenceSqrDistance(p, a, b, c);
        // Relative for results above 1 and absolute below, since a pure relative bound would
        // become too strict near 0.
        ASSERT_NEAR(d, reference, 1e-6 * std::max(1.0, reference)) << i;
        // The parameters name the nearest point itself.
        ASSERT_GE(s, -1e-6f);
        ASSERT_GE(t, -1e-6f);
        ASSERT_LE(s + t, 1 + 1e-5f);
        // Rebuilds the point from s and t and subtracts p. A correct distance with wrong
        // parameters would pass the check above but not this one, which is looser because q is
        // computed in floats.
        const QRAX_Vector3 q = a + s * (b - a) + t * (c - a) - p;
        ASSERT_NEAR(Dot(q, q), reference, 1e-4 * std::max(1.0, reference)) << i;
    }
}

TEST(QR_QRAX_Hits, SubstituteDerivativesWithoutRayDifferentials)
{
    auto world = HitWorld();
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    struct Case {
        const char* name;
        QRAX_Vector3 normal;
        QR_point3 dPdu;
    };
    const float h = std::sqrt(0.5f);
    // Exchanging x and z of the normal fits the first row. With N.x equal to N.z the exchange
    // would give N back, and its cross product with N would be zero, leaving no dPdv; hence the
    // rotated components in the second row.
    const Case cases[] = {
        {"normal along z", {0, 0, 1}, {1000, 0, 0}},
        {"N.x equals N.z", {1, 0, 1}, {0, h * 1000, h * 1000}},  // N.x equals N.z: (N.y, N.z, N.x)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRAX_Triangle triangle = Make({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}, c.normal);
        const QRAX_Ray ray({0.5f, 0.25f, 5}, {0, 0, -2});
        QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray);
        ASSERT_TRUE(triangle.rayIntersect(hit));
        // P goes in holding the ray's start and comes out as the hit, while E receives the start.
        // It must be set again before each call because the previous one overwrote it.
        g.P = {0.5f, 0.25f, 5};
        g.shadowRay = 1;  // a shadow query's hit is not bumped; the set-up clears the flag
        pg.lightsDirty = 0;
        EXPECT_EQ(QR_QRAX_setupGlobals(world.get(), hit), 0);
        ExpectPoint(g.E, 0.5f, 0.25f, 5, 0);
        ExpectPoint(g.P, 0.5f, 0.25f, 0);
        ExpectPoint(g.I, 0, 0, -2);
        ExpectPoint(g.N, Normalize(c.normal).x, 0, Normalize(c.normal).z);
        ExpectPoint(g.Ng, 0, 0, 1);  // the triangle's face, on N's side
        ExpectPoint(g.dPdu, c.dPdu.x, c.dPdu.y, c.dPdu.z, 1e-2f);
        ExpectPoint(g.tangent, c.dPdu.x, c.dPdu.y, c.dPdu.z, 1e-2f);
        const QR_point3 n = g.N;
        // The expected dPdv is N x dPdu scaled to length 1000. Scaling is needed because the
        // second row's dPdu is not perpendicular to N: there the cross product is 1000 * (-0.5,
        // -0.5, 0.5), only about 866 long.
        const QR_point3 v = {n.y * g.dPdu.z - n.z * g.dPdu.y, n.z * g.dPdu.x - n.x * g.dPdu.z,
                             n.x * g.dPdu.y - n.y * g.dPdu.x};
        const float vl = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        ExpectPoint(g.dPdv, 1000 * v.x / vl, 1000 * v.y / vl, 1000 * v.z / vl, 1e-2f);
        for (double step : {g.du, g.dv, g.ds, g.dt}) {
            // The steps hold the float constant widened to double, which is not the double 0.0001,
            // so an exact comparison needs the cast.
            EXPECT_EQ(step, static_cast<double>(0.0001f));
        }
        EXPECT_EQ(g.u, g.s);
        EXPECT_EQ(g.v, g.t);
        EXPECT_EQ(g.Cs.g, 0.4f);
        EXPECT_EQ(g.Os.r + g.Os.g + g.Os.b, 3);
        EXPECT_EQ(pg.attributeIndex, 0);
        EXPECT_EQ(pg.lightsDirty, 1);
        EXPECT_EQ(g.shadowRay, 0);
    }
}

TEST(QR_QRAX_Hits, RayDifferentialStepsAreClamped)
{
    auto world = HitWorld();
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    // Takes the other branch of the set-up: derivatives come from the ray's differentials instead
    // of the substitutes.
    pg.rayDifferentialsSet = 1;
    const QRAX_Triangle triangle = Make({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}, {0, 0, 1});
    QRAX_Ray ray({0.5f, 0.25f, 5}, {0, 0, -1});
    // At distance 5 the neighbouring rays land 0.01 + 5 * 0.001 = 0.015 away in x and 0.02 + 5 *
    // 0.003 = 0.035 in y. On a triangle with legs of 4 these are small fractions, well below the
    // upper clamp of 1.
    ray.dOdx = {0.01f, 0, 0};
    ray.dOdy = {0, 0.02f, 0};
    ray.dDdx = {0.001f, 0, 0};
    ray.dDdy = {0, 0.003f, 0};
    ray.hasDifferentials = true;
    QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(triangle.rayIntersect(hit));
    g.P = {0.5f, 0.25f, 5};
    QR_QRAX_setupGlobals(world.get(), hit);
    // The set-up computed the hit's differentials; all widths are at most 1, so m is 1.
    const QRAX_Vector2 fuv = hit.duv, fst = hit.dst();
    ASSERT_LE(std::max({fuv.x, fuv.y, fst.x, fst.y}), 1.0f);
    // The lower bound keeps a step from being 0, as the derivatives are divided by it. The sign is
    // dropped, so steps are positive.
    auto clamped = [](float x) {
        return std::min(1.0, std::max(static_cast<double>(1e-5f), std::fabs(double(x))));
    };
    EXPECT_EQ(g.du, clamped(fuv.x));
    EXPECT_EQ(g.dv, clamped(fuv.y));
    EXPECT_EQ(g.ds, clamped(fst.x));
    EXPECT_EQ(g.dt, clamped(fst.y));
    ExpectPoint(pg.rayDDdx, 0.001f, 0, 0, 0);
    ExpectPoint(pg.rayDDdy, 0, 0.003f, 0, 0);
    ExpectPoint(pg.rayDPdx, hit.dPdu().x, hit.dPdu().y, hit.dPdu().z, 0);
    // The hit's dPdu is the offset over one step; dividing by the step makes it a rate per unit of
    // u.
    const float k = static_cast<float>(g.du);
    ExpectPoint(g.dPdu, hit.dPdu().x / k, hit.dPdu().y / k, hit.dPdu().z / k, 1e-3f);
}

TEST(QR_QRAX_Hits, PipeHitsTakeTheirReferenceTextureCoordinates)
{
    auto world = HitWorld();
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    // The values 0.25 and 0.75 are constants of the pipe and must arrive as s and t, while u and v
    // follow the position on the surface. For a triangle the two pairs are equal, so only a pipe
    // shows the difference.
    const QRAX_Pipe pipe({0, 0, 0}, {0, 0, 4}, 1, 1, 0.2f, 0.6f, {7, 8, 9}, {0, 0, 1}, 0.25f, 0.75f, 0, 0);
    const QRAX_Ray ray({5, 0, 1}, {-1, 0, 0});
    QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(pipe.rayIntersect(hit));
    g.P = {5, 0, 1};
    QR_QRAX_setupGlobals(world.get(), hit);
    EXPECT_EQ(g.s, 0.25f);
    EXPECT_EQ(g.t, 0.75f);
    const QRAX_Vector2 st = hit.st();
    EXPECT_EQ(g.u, st.x);
    EXPECT_EQ(g.v, st.y);
    // The pipe has radius 1 around the z axis, so a ray coming in along -x at z = 1 meets it at
    // (1, 0, 1).
    ExpectPoint(g.P, 1, 0, 1, 1e-4f);
}

namespace {

// A bump of height 0.1 x: the root moves P by 10 x this float along N.
QR_rgbColor Slope(QR_World* world, SMP_node*, int32_t)
{
    // The height depends on the current P, so a slope appears only if the bump code moves P
    // between evaluations.
    const float h = 0.01f * world->privateGlobals.globals.P.x;
    return {h, h, h};
}

// A material without any height: the bump path has a shader to call, yet the normal must stay
// exactly as it was.
QR_rgbColor Flat(QR_World*, SMP_node*, int32_t)
{
    return {0, 0, 0};
}

}  // namespace

TEST(QR_QRAX_Hits, PrimaryHitsAreBumpedThroughTheMaterial)
{
    auto world = HitWorld();
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    qrtest::RootedShader slope(nullptr, Slope), flat(nullptr, Flat);
    const QRAX_Triangle triangle = Make({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}, {0, 0, 1});
    const QRAX_Ray ray({0.5f, 0.25f, 5}, {0, 0, -1});
    struct Case {
        const char* name;
        qrtest::RootedShader* shader;
        bool shadow, primary;
        int32_t mode;
        bool bumped;
    };
    // The first row meets the conditions for a bump. Each later row changes just one thing, so a
    // failure names the condition that was ignored.
    const Case cases[] = {
        {"primary slope", &slope, false, true, 1, true},   {"shadow ray", &slope, true, true, 1, false},
        {"secondary ray", &slope, false, false, 1, false}, {"query mode 2", &slope, false, true, 2, false},
        {"flat material", &flat, false, true, 1, false},
    };
    // z = 0.1 x has the normal (-0.1, 0, 1) / |.|.
    const float l = std::sqrt(1.01f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->attributes->array.At(0)->surface = c.shader->tree();
        // Must be set on each pass, because the set-up clears the flag.
        g.shadowRay = c.shadow;
        world->raytracedNodesOn = c.primary;
        world->rayQueryMode = c.mode;
        QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray);
        ASSERT_TRUE(triangle.rayIntersect(hit));
        g.P = {0.5f, 0.25f, 5};
        QR_QRAX_setupGlobals(world.get(), hit);
        if (c.bumped) {
            ExpectPoint(g.N, -0.1f / l, 0, 1 / l, 1e-3f);
        } else {
            ExpectPoint(g.N, 0, 0, 1, 0);
        }
        ExpectPoint(g.P, 0.5f, 0.25f, 0);  // the bump evaluations leave P as the set-up made it
    }
    // The shaders are declared after the world and so destroyed before it. Emptying the record
    // keeps it from holding a tree that is gone.
    world->attributes->array.At(0)->surface = {};
}

TEST(QR_QRAX_Hits, ABumpFacingAwayFromTheShadingNormalIsFlipped)
{
    // Vertex normals point down while the winding and the hit's derivatives point up: the bumped normal
    // comes out of calculatenormal on the winding's side and must be turned to the shading normal's.
    auto world = HitWorld();
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    // Real differentials are essential here. The substitute dPdv is built as N x dPdu, so dPdu x
    // dPdv would already lie on N's side and there would be nothing to flip.
    pg.rayDifferentialsSet = 1;
    qrtest::RootedShader slope(nullptr, Slope);
    world->attributes->array.At(0)->surface = slope.tree();
    const QRAX_Triangle triangle = Make({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}, {0, 0, -1});
    QRAX_Ray ray({0.5f, 0.25f, 5}, {0, 0, -1});
    ray.dOdx = {0.01f, 0, 0};
    ray.dOdy = {0, 0.01f, 0};
    ray.dDdx = {0, 0, 0};  // a ray leaves its differentials unset until it has them
    ray.dDdy = {0, 0, 0};
    ray.hasDifferentials = true;
    QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(triangle.rayIntersect(hit));
    g.P = {0.5f, 0.25f, 5};
    QR_QRAX_setupGlobals(world.get(), hit);
    // Displaced along N = (0, 0, -1) the surface is z = -0.1 x; dPdu x dPdv gives (0.1, 0, 1) / |.|,
    // which faces away from N, so the result is its opposite.
    const float l = std::sqrt(1.01f);
    ExpectPoint(g.N, -0.1f / l, 0, -1 / l, 1e-3f);
    world->attributes->array.At(0)->surface = {};
}

TEST(QR_QRAX_Hits, NearestPointOfAnObject)
{
    auto world = HitWorld();
    // Object 1: two triangles; object 2: one pipe; object 3: one triangle.
    QRAX_Triangle near = Make({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 1);
    QRAX_Triangle far = Make({10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {0, 0, 1}, 0, 1);
    QRAX_Pipe pipe({0, 5, 0}, {0, 5, 4}, 1, 1, 0, 1, {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 2);
    QRAX_Triangle other = Make({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 1}, 0, 3);
    QRAX_Primitive* primitives[] = {&near, &far, &pipe, &other};
    QRAX_Primitive* found = nullptr;

    // Nothing to search.
    const QRAX_Vector3 p{100, 100, 100};
    // With no primitives the answer is p itself and a null found; the returned point alone does
    // not tell a caller whether anything was hit.
    QRAX_Vector3 q = QR_QRAX_findPointInPrimitive(world.get(), p, {0, 0, 0}, {1, 0, 0}, 1, found);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(q.x, 100);

    world->primitives = primitives;
    world->primitiveCount = 4;
    // The triangle phase answers however far p is.
    q = QR_QRAX_findPointInPrimitive(world.get(), {10.2f, 0.2f, 50}, {0, 0, 0}, {1, 0, 0}, 1, found);
    // The nearest triangle of object 1 wins, not the first in the list, and a distance of 50 is no
    // obstacle.
    EXPECT_EQ(found, &far);
    ExpectPoint(QR_QRAX_QRAX_Vector3toQR_point3(q), 10.2f, 0.2f, 0);
    q = QR_QRAX_findPointInPrimitive(world.get(), {-3, -3, 1}, {0, 0, 0}, {1, 0, 0}, 1, found);
    EXPECT_EQ(found, &near);
    // From (-3, -3, 1) the nearest point is a corner, so the parameters are clamped here as in the
    // distance function.
    ExpectPoint(QR_QRAX_QRAX_Vector3toQR_point3(q), 0, 0, 0);
    q = QR_QRAX_findPointInPrimitive(world.get(), {0.1f, 0.1f, 9}, {0, 0, 0}, {1, 0, 0}, 3, found);
    EXPECT_EQ(found, &other);

    // A pipe-only object: the ray's first hit on it.
    q = QR_QRAX_findPointInPrimitive(world.get(), p, {5, 5, 2}, {-1, 0, 0}, 2, found);
    EXPECT_EQ(found, &pipe);
    // The point (100, 100, 100) plays no part in this answer: the ray from (5, 5, 2) meets the
    // pipe of radius 1 around (0, 5) at x = 1.
    ExpectPoint(QR_QRAX_QRAX_Vector3toQR_point3(q), 1, 5, 2, 1e-4f);
    // The ray misses and there is no accelerator: p, nothing found.
    q = QR_QRAX_findPointInPrimitive(world.get(), p, {5, 5, 2}, {1, 0, 0}, 2, found);
    // found still held the pipe from the call before, so null shows that the search resets it.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(q.x, 100);
    // An object without primitives likewise.
    q = QR_QRAX_findPointInPrimitive(world.get(), p, {5, 5, 2}, {-1, 0, 0}, 7, found);
    EXPECT_EQ(found, nullptr);

    // With the kd-tree the ray walks from hit to hit and takes the one within 0.001 of p, of any object.
    QRAX_KdTree tree;
    // The cast is needed because C++ does not convert a pointer to non-const pointers into one to
    // const pointers by itself.
    ASSERT_TRUE(tree.Build(const_cast<const QRAX_Primitive**>(primitives), 4));
    world->rayAccelerator = 3;
    world->accelerator = &tree;
    struct Walk {
        const char* name;
        QRAX_Vector3 p;
        const QRAX_Primitive* expected;
    };
    // The ray falls from z = 10 through the triangles at z = 5 and z = 0. For p at 0.0005 the
    // first hit is 4.9995 away and is passed over, and the second is within 0.001. For 5.0009 the
    // first hit is only 0.0009 away and is taken.
    const Walk walks[] = {
        {"second hit under the threshold",
         {0.2f, 0.2f, 0.0005f},
         &near},                                                    // the second hit, under the threshold
        {"first hit", {0.2f, 0.2f, 5.0009f}, &other},               // the first hit
        {"nearest hit 0.002 away", {0.2f, 0.2f, 0.002f}, nullptr},  // nearest hit 0.002 away: p itself
        {"between the hits", {0.2f, 0.2f, 2.5f}, nullptr},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        // Object 7 has no primitives, so the earlier stages find nothing and the walk alone
        // decides the result.
        q = QR_QRAX_findPointInPrimitive(world.get(), w.p, {0.2f, 0.2f, 10}, {0, 0, -1}, 7, found);
        EXPECT_EQ(found, w.expected);
        if (w.expected == nullptr) {
            ExpectPoint(QR_QRAX_QRAX_Vector3toQR_point3(q), w.p.x, w.p.y, w.p.z, 0);
        } else {
            // The triangles lie at whole depths, so rounding p.z gives the plane expected: 0.0005
            // becomes 0 and 5.0009 becomes 5.
            EXPECT_NEAR(q.z, std::round(w.p.z), 1e-5f);
        }
    }
    // The tree and the primitives are locals that end before the world does, so the world must let
    // go of them first.
    world->accelerator = nullptr;
    world->primitives = nullptr;
    world->primitiveCount = 0;
}

}  // namespace qr_qrax_hits_test
