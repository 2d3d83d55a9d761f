/*
 * Checks two four-cornered primitives, a flat quad and a bilinear patch, against hand-worked hits,
 * and the patch also against a numpy script. Make builds either kind from four corners in order
 * around the outline, with default texture coordinates that equal the corner parameters, so a
 * hit's uv can be read straight off the unit square. The quad may renumber its corners when built,
 * which is why some tests look at its stored corners before they shoot. The numpy test writes its
 * cases to a file, runs the script on it and matches the output line by line.
 */
#include "raytrace/QRAX_Quad.h"

#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qrax_quad_test {

namespace {

const QRAX_Vector3 kUp{0, 0, 1};

// Both kinds take the same constructor arguments, so one template serves them. A null t selects
// the unit square's texture coordinates; otherwise t must point to four entries. The corners are
// passed twice, the second time as reference positions, and the final 1 is the object number used
// by ObjectNumberAndSkipRules.
template <typename Kind>
Kind Make(const QRAX_Vector3& v0, const QRAX_Vector3& v1, const QRAX_Vector3& v2, const QRAX_Vector3& v3,
          const QRAX_Vector2 t[4] = nullptr)
{
    static const QRAX_Vector2 kTex[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const QRAX_Vector2* T = t != nullptr ? t : kTex;
    return Kind(v0, v1, v2, v3, T[0], T[1], T[2], T[3], kUp, kUp, kUp, kUp, v0, v1, v2, v3, 0, 1);
}

QRAX_Quad UnitSquare()
{
    return Make<QRAX_Quad>({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
}

// Raising just the third corner gives the surface (u, v, u * v), which keeps the expected values
// easy to work out.
QRAX_BilinearPatch Twisted()
{
    return Make<QRAX_BilinearPatch>({0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0});
}

TEST(QRAX_Quad, UnitSquareKeepsItsOrderAndHitsBilinearly)
{
    const QRAX_Quad quad = UnitSquare();
    // alpha11 and beta11 place the third corner in the frame of the first corner and its two
    // edges; for a parallelogram both are 1.
    EXPECT_FLOAT_EQ(quad.alpha11, 1);
    EXPECT_FLOAT_EQ(quad.beta11, 1);
    EXPECT_EQ(quad.corners[1].x, 1);
    const QRAX_Ray ray({0.25f, 0.75f, 1}, {0, 0, -1});
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(quad.rayIntersect(r));
    EXPECT_FLOAT_EQ(static_cast<float>(r.t), 1);
    EXPECT_FLOAT_EQ(r.uv.x, 0.25f);
    EXPECT_FLOAT_EQ(r.uv.y, 0.75f);
    EXPECT_TRUE(quad.isQuad());
    EXPECT_TRUE(quad.isPoly());
}

TEST(QRAX_Quad, AFarFourthCornerTurnsTheCorners)
{
    const QRAX_Quad quad = Make<QRAX_Quad>({0, 0, 0}, {1, 0, 0}, {3, 3, 0}, {0, 1, 0});
    // The corners move round by one place, so the list starts at the old second corner and ends
    // with the old first.
    EXPECT_EQ(quad.corners[0].x, 1);
    EXPECT_EQ(quad.corners[1].x, 3);
    EXPECT_EQ(quad.corners[3].x, 0);
    EXPECT_EQ(quad.corners[3].y, 0);
    // From (1, 0) the edges are now (2, 3) and (-1, 0). The opposite corner (0, 1) lies at (-1, 1)
    // = 1/3 * (2, 3) + 5/3 * (-1, 0), hence alpha11 = 1/3.
    EXPECT_FLOAT_EQ(quad.alpha11, 1.0f / 3.0f);
    // The turned texture coordinates follow their corners.
    EXPECT_EQ(quad.texCoords[0].x, 1);
    EXPECT_EQ(quad.texCoords[0].y, 0);
}

TEST(QRAX_Quad, RaysOutsideTheParallelogramMiss)
{
    // V2 beyond the parallelogram of V0, V1, V3 (and not far enough to turn the corners): the
    // part of the quad outside the parallelogram is not hit.
    const QRAX_Quad quad = Make<QRAX_Quad>({0, 0, 0}, {1, 0, 0}, {1.5f, 0.9f, 0}, {0, 1, 0});
    EXPECT_EQ(quad.corners[2].x, 1.5f);
    // At y = 0.5 the slanted edge stands at x = 1.28, so the point x = 1.2 is within the outline,
    // yet its first parameter is 1.2 and exceeds 1.
    const QRAX_Ray inside({0.5f, 0.5f, 1}, {0, 0, -1}), beyond({1.2f, 0.5f, 1}, {0, 0, -1});
    QRAX_RayIntersection a = QRAX_RayIntersection::Start(inside), b = QRAX_RayIntersection::Start(beyond);
    EXPECT_TRUE(quad.rayIntersect(a));
    EXPECT_FALSE(quad.rayIntersect(b));
}

TEST(QRAX_BilinearPatch, TwistedPatchSolvesItsQuadratic)
{
    const QRAX_BilinearPatch patch = Twisted();
    // At t = 2 the ray is at (0.5, 0.5, 0.25), which is on the surface because 0.5 * 0.5 = 0.25.
    const QRAX_Ray ray({0.5f, -0.7f, 1.85f}, {0, 0.6f, -0.8f});
    const QRAX_BilinearPatch::Quadratic q = patch.quadraticFor(ray);
    // The direction is largest in z, 0.8 against 0.6 in y.
    EXPECT_EQ(q.dominantAxis, 2);
    // Flipping all three coefficients leaves the roots alone, so the test turns A negative before
    // comparing. Then -0.6 u^2 - 0.5 u + 0.4 = 0 has the roots 0.5 and -4/3, and only 0.5 lies on
    // the patch.
    const float sign = q.A < 0 ? 1.0f : -1.0f;  // the common sign of the axis order
    EXPECT_NEAR(sign * q.A, -0.6f, 1e-6);
    EXPECT_NEAR(sign * q.B, -0.5f, 1e-6);
    EXPECT_NEAR(sign * q.Cq, 0.4f, 1e-6);
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(patch.rayIntersect(r));
    EXPECT_NEAR(r.uv.x, 0.5f, 1e-6);
    EXPECT_NEAR(r.uv.y, 0.5f, 1e-6);
    EXPECT_NEAR(r.t, 2.0, 1e-6);
}

TEST(QRAX_BilinearPatch, FlatPatchTakesTheLinearRoot)
{
    // No twist (a = 0): B' u + Cq = 0 gives u = -Cq / B'.
    const QRAX_BilinearPatch patch = Make<QRAX_BilinearPatch>({0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0});
    const QRAX_Ray ray({0.5f, 0.25f, 3}, {0, 0, -1});
    QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
    ASSERT_TRUE(patch.rayIntersect(r));
    // The patch is 2 wide in x, so x = 0.5 is u = 0.25.
    EXPECT_NEAR(r.uv.x, 0.25f, 1e-6);
    EXPECT_NEAR(r.uv.y, 0.25f, 1e-6);
    EXPECT_NEAR(r.t, 3.0, 1e-6);
}

TEST(QRAX_Quad, EqualTextureCoordinatesGiveRawEdgesInBothKinds)
{
    // Four equal coordinates make the texture mapping singular: no tangent can be solved from it,
    // and the edges themselves must serve.
    const QRAX_Vector2 same[4] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    QRAX_Ray ray({0.3f, 0.3f, 1}, {0, 0, -1});
    ray.hasDifferentials = true;
    ray.dOdx = ray.dOdy = ray.dDdx = ray.dDdy = {0, 0, 0};
    const QRAX_Quad quad = Make<QRAX_Quad>({0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, same);
    const QRAX_BilinearPatch patch =
        Make<QRAX_BilinearPatch>({0, 0, 0}, {2, 0, 0}, {2, 3, 0.5f}, {0, 3, 0}, same);
    // The casts give the list one element type, so the same checks run on both kinds through the
    // base class.
    for (const QRAX_Primitive* p :
         {static_cast<const QRAX_Primitive*>(&quad), static_cast<const QRAX_Primitive*>(&patch)}) {
        QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
        ASSERT_TRUE(p->rayIntersect(r));
        // The raised corner adds only a z part to the patch's derivatives, so x = 2 and y = 3 hold
        // for both kinds wherever the ray hits.
        EXPECT_EQ(r.tangentU.x, 2);
        EXPECT_EQ(r.tangentV.y, 3);
    }
}

TEST(QRAX_Quad, BoxesFileByTheBoundingBox)
{
    const QRAX_AABox around(-1, 2, -1, 2, -1, 2), away(5, 6, 5, 6, 5, 6);
    EXPECT_TRUE(UnitSquare().boxIntersect(around));
    EXPECT_TRUE(Twisted().boxIntersect(around));
    EXPECT_FALSE(UnitSquare().boxIntersect(away));
    const QRAX_AABox bound = Twisted().boundingBox();
    EXPECT_EQ(bound.maximum().z, 1);
}

TEST(QRAX_Quad, ObjectNumberAndSkipRules)
{
    const QRAX_Quad quad = UnitSquare();
    const QRAX_Ray ray({0.5f, 0.5f, 1}, {0, 0, -1});
    // The query starts with the quad's own object number, which rules the quad out before any
    // distance counts. Below, the number differs and the pointer alone excludes it.
    QRAX_RayIntersection same = QRAX_RayIntersection::Start(ray, 1);
    EXPECT_FALSE(quad.rayIntersect(same));
    QRAX_RayIntersection skip = QRAX_RayIntersection::Start(ray);
    skip.skipPrimitive = &quad;
    EXPECT_FALSE(quad.rayIntersect(skip));
}

// ---- Outside reference: tests/raytrace/tools/bilinear_ref.py (numpy) ----

TEST(QRAX_BilinearPatch, HitsAgreeWithTheNumpyReference)
{
    // Debian's interpreter, where python3-numpy installs, before any other on PATH.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // Importing numpy in a trial run tells a machine without it, where the test is skipped, from a
    // script that fails, which is an error further down.
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    constexpr unsigned kSeed = 39103;
    constexpr int kRays = 10000;
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), twist(-0.8f, 0.8f), aim(0.05f, 0.95f),
        from(-1.0f, 1.0f);
    TempFolder dir("qr-bilinear");
    ASSERT_TRUE(dir.Made());
    const std::string in = dir / "rays.txt";
    FILE* file = fopen(in.c_str(), "w");
    ASSERT_NE(file, nullptr);
    struct Case {
        QRAX_Vector3 V[4], O, D;
        bool hit;
        float u, v;
        double t;
    };
    std::vector<Case> cases(kRays);
    for (Case& c : cases) {
        // The jitter keeps neighbouring corners at least 0.4 apart in x or y, and the heights stay
        // within 0.8, well below the ray origins at z = 3.
        c.V[0] = {jitter(random), jitter(random), twist(random)};
        c.V[1] = {1 + jitter(random), jitter(random), twist(random)};
        c.V[2] = {1 + jitter(random), 1 + jitter(random), twist(random)};
        c.V[3] = {jitter(random), 1 + jitter(random), twist(random)};
        const QRAX_BilinearPatch patch = Make<QRAX_BilinearPatch>(c.V[0], c.V[1], c.V[2], c.V[3]);
        const QRAX_Vector3 target = patch.surfacePoint({aim(random), aim(random)});
        c.O = {target.x + from(random), target.y + from(random), 3};
        c.D = Normalize(target - c.O);
        const QRAX_Ray ray(c.O, c.D);
        QRAX_RayIntersection r = QRAX_RayIntersection::Start(ray);
        // u, v and t are stored for misses too but mean something only when hit is true.
        c.hit = patch.rayIntersect(r);
        c.u = r.uv.x;
        c.v = r.uv.y;
        c.t = r.t;
        for (const QRAX_Vector3& p : {c.V[0], c.V[1], c.V[2], c.V[3], c.O, c.D}) {
            // Nine significant digits bring a float back exactly, so the script works on the same
            // 18 numbers per line: four corners, origin and direction.
            fprintf(file, "%.9g %.9g %.9g ", p.x, p.y, p.z);
        }
        fprintf(file, "\n");
    }
    // Closing flushes the buffered lines; the script must not start before that.
    fclose(file);
    testtools::ToolResult run =
        testtools::RunTool({python, treepaths::InSource("tests/raytrace/tools/bilinear_ref.py"), in}, 120);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    int compared = 0;
    for (int i = 0; i < kRays; ++i) {
        int hit;
        double u, v, t;
        // The script prints one line per case in input order, and a miss also carries all four
        // fields, so the reading stays in step.
        ASSERT_TRUE(lines >> hit >> u >> v >> t) << "line " << i;
        const Case& c = cases[static_cast<size_t>(i)];
        ASSERT_EQ(c.hit, hit == 1) << "ray " << i << " seed " << kSeed;
        if (!c.hit) {
            continue;
        }
        ++compared;
        EXPECT_NEAR(c.u, u, 1e-4) << "ray " << i;
        EXPECT_NEAR(c.v, v, 1e-4) << "ray " << i;
        EXPECT_NEAR(c.t, t, 1e-4 * std::max(1.0, t)) << "ray " << i;
    }
    // Rays aim at points on the patch away from its border, so nearly all must hit; this catches a
    // run in which both sides agree on missing.
    EXPECT_GT(compared, kRays * 9 / 10);
}

}  // namespace

}  // namespace qrax_quad_test
