/*
 * Pins down rays, intersection records and axis-aligned boxes with small cases whose answers can
 * be worked out by hand. A test builds a QRAX_Ray, gets a fresh record from
 * QRAX_RayIntersection::Start and hands it to a box or triangle, which writes the hit into it. The
 * record points at its ray, so the ray must outlive it. calcDifferentials works on a record that
 * rayIntersect has already filled, which is why those tests assert the hit first.
 */
#include "raytrace/QRAX_Ray.h"

#include "raytrace/QRAX_Triangle.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

QRAX_AABox UnitBox()
{
    return QRAX_AABox(0, 1, 0, 1, 0, 1);
}

TEST(QRAX_Ray, InverseDirectionAvoidsDivisionByTiny)
{
    // A zero component inverts to a finite 1e6, not infinity. The tiny case below shows that the
    // sign is dropped too: -1e-7 gives +1e6, not -1e7.
    const QRAX_Ray straight({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(straight.invDirection.x, 1e6f);
    EXPECT_EQ(straight.invDirection.y, 1e6f);
    EXPECT_EQ(straight.invDirection.z, 1.0f);
    const QRAX_Ray tiny({0, 0, 0}, {-1e-7f, 0, 1});
    EXPECT_EQ(tiny.invDirection.x, 1e6f);
    const QRAX_Ray negative({0, 0, 0}, {-2, 0.5f, 1});
    EXPECT_EQ(negative.invDirection.x, -0.5f);
    EXPECT_FALSE(negative.hasDifferentials);
}

TEST(QRAX_Ray, StartGivesTheInitialRecord)
{
    const QRAX_Ray ray({1, 2, 3}, {0, 0, 1});
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray, 4);
    EXPECT_EQ(r.t, QRAX_RI_INF);
    // The "no hit yet" distance is a finite number, so it can be compared and subtracted like any
    // other t.
    EXPECT_LT(QRAX_RI_INF, 1e9);
    EXPECT_EQ(r.epsilon, 1e-6);
    EXPECT_EQ(r.duv.x, 1e-5f);
    EXPECT_EQ(r.tangentV.y, 1.0f);
    EXPECT_EQ(r.primitive, nullptr);
    EXPECT_EQ(r.objectNumber, 4);
    // P() follows the record's current t along its ray: (1, 2, 3) + 2 * (0, 0, 1) = (1, 2, 5).
    r.t = 2;
    const QRAX_Vector3 p = r.P();
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(p.z, 5);
}

TEST(QRAX_AABox, EmptinessCountsFlatAxes)
{
    struct Row {
        const char* name;
        float bounds[6];
        bool empty;
    };
    // One flat axis still leaves a usable box, two make it empty. The NaN row has two axes without
    // a valid extent and counts the same way.
    const Row rows[] = {
        {"unit cube", {0, 1, 0, 1, 0, 1}, false}, {"plane", {0, 1, 0, 1, 0, 0}, false},
        {"segment", {0, 1, 0, 0, 0, 0}, true},    {"point", {0, 0, 0, 0, 0, 0}, true},
        {"inverted", {1, 0, 1, 0, 1, 0}, true},   {"not a number", {0, NAN, 0, NAN, 0, 1}, true},
    };
    for (const Row& row : rows) {
        const float* b = row.bounds;
        EXPECT_EQ(QRAX_AABox(b[0], b[1], b[2], b[3], b[4], b[5]).empty, row.empty) << row.name;
    }
    EXPECT_TRUE(QRAX_AABox().empty);
}

TEST(QRAX_AABox, InsideHasATinyTolerance)
{
    const QRAX_AABox box = UnitBox();
    // The tolerance lies between 1e-10 and 1e-8: a point outside by the first amount is accepted,
    // by the second refused.
    EXPECT_TRUE(box.inside({-1e-10f, 0.5f, 0.5f}));
    EXPECT_FALSE(box.inside({-1e-8f, 0.5f, 0.5f}));
    EXPECT_TRUE(box.inside({1, 1, 1}));
    EXPECT_FALSE(QRAX_AABox().inside({0, 0, 0}));
}

TEST(QRAX_AABox, RayFindsTheNearestFaceStrictlyInside)
{
    struct Row {
        const char* name;
        QRAX_Vector3 origin, direction;
        double recordT;
        bool hit;
        double t;
    };
    // A face counts only if its hit point lies strictly within the other two ranges, so a ray
    // running along y = 0 misses. In the diagonal row the plane y = 0 is reached at t = 1 / 1.2 =
    // 0.83, where x = -0.17 is outside; the plane x = 0 at t = 1 gives y = 0.2, so that face is
    // the entry.
    const Row rows[] = {
        {"from outside: the entry face", {-1, 0.5f, 0.5f}, {1, 0, 0}, QRAX_RI_INF, true, 1},
        {"a nearer record keeps its t", {-1, 0.5f, 0.5f}, {1, 0, 0}, 0.5, false, 0.5},
        {"through an edge", {-1, 0, 0.5f}, {1, 0, 0}, QRAX_RI_INF, false, QRAX_RI_INF},
        {"from inside: the exit face", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, QRAX_RI_INF, true, 0.5},
        {"pointing away", {-1, 0.5f, 0.5f}, {-1, 0, 0}, QRAX_RI_INF, false, QRAX_RI_INF},
        {"diagonal", {-1, -1, 0.5f}, {1, 1.2f, 0}, QRAX_RI_INF, true, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QRAX_Ray ray(row.origin, row.direction);
        QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
        r.t = row.recordT;
        // The yes-or-no query must run first: it leaves t alone, while rayIntersect overwrites it
        // on a hit, and both have to see the same starting distance.
        const bool any = UnitBox().testRayIntersect(r);
        EXPECT_EQ(r.t, row.recordT);
        EXPECT_EQ(UnitBox().rayIntersect(r), row.hit);
        EXPECT_EQ(any, row.hit);
        EXPECT_NEAR(r.t, row.t, 1e-6);
    }
}

TEST(QRAX_AABox, UnionAndOverlap)
{
    // Joining onto an empty box has to yield the other box and clear the empty flag.
    QRAX_AABox empty;
    empty.unify(UnitBox());
    EXPECT_FALSE(empty.empty);
    EXPECT_EQ(empty.maximum().x, 1);
    QRAX_AABox a = UnitBox();
    a.unify(QRAX_AABox(2, 3, 2, 3, 2, 3));
    EXPECT_EQ(a.minimum().y, 0);
    EXPECT_EQ(a.maximum().z, 3);

    struct Row {
        float low;
        bool overlap;
    };
    // Boxes that touch overlap, and so do boxes about 5e-7 apart; a gap of 1e-5 separates them.
    const Row rows[] = {{1.0f, true}, {1.00001f, false}, {1.0f + 5e-7f, true}, {0.5f, true}};
    for (const Row& row : rows) {
        EXPECT_EQ(UnitBox().boxIntersect(QRAX_AABox(row.low, 2, row.low, 2, row.low, 2)), row.overlap)
            << row.low;
    }
    EXPECT_FALSE(UnitBox().boxIntersect(QRAX_AABox()));
}

// A right triangle in the plane z = 0 with unit legs, so a hit's u and v equal its x and y. The
// defaults make the texture coordinates equal to u and v as well; other values for t1 and t2 scale
// them.
QRAX_Triangle FlatTriangle(const QRAX_Vector2& t1 = {1, 0}, const QRAX_Vector2& t2 = {0, 1})
{
    const QRAX_Vector3 up{0, 0, 1};
    return QRAX_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0}, t1, t2, up, up, up, {0, 0, 0}, {1, 0, 0},
                         {0, 1, 0}, 0, 1);
}

TEST(QRAX_RayIntersection, DifferentialsWithoutDifferentialsChangeNothing)
{
    const QRAX_Triangle triangle = FlatTriangle();
    const QRAX_Ray ray({0.2f, 0.2f, 1}, {0, 0, -1});
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(triangle.rayIntersect(r));
    QRAX_RayIntersection before = r;
    r.calcDifferentials();
    // Comparing the raw bytes catches a write to any field without naming the fields.
    EXPECT_EQ(memcmp(&before, &r, sizeof r), 0);
}

TEST(QRAX_RayIntersection, DifferentialsGiveScreenStepsAndFilterWidths)
{
    const QRAX_Triangle triangle = FlatTriangle({2, 0}, {0, 4});
    QRAX_Ray ray({0.2f, 0.2f, 1}, {0, 0, -1});
    ray.hasDifferentials = true;
    // The origin shifts while the direction stays fixed, and the shifts lie in the triangle's
    // plane, so the hit point moves by exactly the same steps. A screen-x step of 0.01 in u
    // becomes 2 * 0.01 = 0.02 in s, and a screen-y step of 0.02 in v becomes 4 * 0.02 = 0.08 in t.
    ray.dOdx = {0.01f, 0, 0};
    ray.dOdy = {0, 0.02f, 0};
    ray.dDdx = ray.dDdy = {0, 0, 0};
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(triangle.rayIntersect(r));
    r.calcDifferentials();
    EXPECT_NEAR(r.tangentU.x, 0.01f, 1e-7);
    EXPECT_NEAR(r.tangentV.y, 0.02f, 1e-7);
    EXPECT_EQ(r.duv.x, 1);
    EXPECT_EQ(r.duv.y, 1);
    // s = 2u across x, t = 4v across y.
    EXPECT_NEAR(r.stWidth.x, 0.02f, 1e-6);
    EXPECT_NEAR(r.stWidth.y, 0.08f, 1e-6);
}

// The normal's derivative comes from the screen-y steps alone and lands in normalDerivU as
// (dN |N|^2 + N (N . dN)) / |N|^3; normalDerivV keeps what the intersection left. Pinned so a
// change to it is deliberate.
TEST(QRAX_RayIntersection, NormalDerivativeFollowsTheScreenYSteps)
{
    // Only the third corner's normal is tilted, so the shading normal changes across the plane.
    // With dPdy = (0, 0.1, 0) the weights step by (-0.1, 0, 0.1), and dN is about (0, 0.071,
    // -0.029).
    const QRAX_Triangle tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0, 1}, {0, 0, 1},
                            Normalize({0, 1, 1}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 1);
    QRAX_Ray ray({0.2f, 0.2f, 1}, {0, 0, -1});
    ray.hasDifferentials = true;
    ray.dOdx = {0.1f, 0, 0};
    ray.dOdy = {0, 0.1f, 0};
    ray.dDdx = ray.dDdy = {0, 0, 0};
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(tri.rayIntersect(r));
    // Copied before calcDifferentials runs, to show afterwards that the call did not touch it.
    const QRAX_Vector3 leftV = r.normalDerivV;
    r.calcDifferentials();
    // In this plane the corner weights step by (-x - y, x, y) per screen-y step dPdy = (x, y, z).
    const QRAX_Vector3 N = tri.shadingNormal(r.uv);
    const QRAX_Vector3 dPdy = r.tangentV;
    const QRAX_Vector3 dN =
        tri.getNormal(0) * (-dPdy.x - dPdy.y) + tri.getNormal(1) * dPdy.x + tri.getNormal(2) * dPdy.y;
    const float n2 = Dot(N, N);
    const QRAX_Vector3 expected = (dN * n2 + N * Dot(N, dN)) * (1.0f / std::pow(n2, 1.5f));
    EXPECT_NEAR(r.normalDerivU.x, expected.x, 1e-6);
    EXPECT_NEAR(r.normalDerivU.y, expected.y, 1e-6);
    EXPECT_NEAR(r.normalDerivU.z, expected.z, 1e-6);
    // Guards against a hollow match in which both the result and the expectation are zero.
    EXPECT_GT(std::fabs(r.normalDerivU.y), 1e-3);
    EXPECT_EQ(r.normalDerivV.y, leftV.y);
    EXPECT_EQ(r.normalDerivV.z, leftV.z);
}

TEST(QRAX_RayIntersection, DifferentialsAlongThePlaneAreClamped)
{
    const QRAX_Triangle triangle = FlatTriangle();
    QRAX_Ray ray({0.2f, 0.2f, 1}, {0, 0, -1});
    ray.hasDifferentials = true;
    ray.dOdx = ray.dOdy = {0, 0, 1};
    ray.dDdx = ray.dDdy = {0, 0, 0};
    // The record is filled by a ray that does hit, and its ray pointer is swapped afterwards,
    // because a ray lying in the plane could not supply a hit.
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(triangle.rayIntersect(r));
    // A ray grazing the plane: N . D = 0.
    QRAX_Ray grazing({0.2f, 0.2f, 0}, {1, 0, 0});
    grazing.hasDifferentials = true;
    grazing.dOdx = grazing.dOdy = {0, 0, 1};
    grazing.dDdx = grazing.dDdy = {0, 0, 0};
    r.ray = &grazing;
    r.calcDifferentials();
    for (float c : {r.tangentU.x, r.tangentU.y, r.tangentU.z, r.tangentV.x, r.tangentV.y, r.tangentV.z}) {
        // The sign is left open; only the clamped magnitude is fixed, in all six components.
        EXPECT_EQ(std::fabs(c), 1e8f);
    }
    EXPECT_EQ(r.duv.x, 1);
    EXPECT_EQ(r.duv.y, 1);
}

}  // namespace
