/*
 * Checks the mesh measuring and placing functions on tiny meshes whose results can be worked out
 * by hand. MakeMesh builds each mesh, a GEOM function measures it or moves its vertices in place,
 * and the test frees it with GEOM_Free. Output slots are prefilled with a marker where it matters
 * whether a function writes them at all. In the placement test each step works on the vertices
 * left by the step before, so its calls cannot be reordered.
 */
#include "Base/BGeom.h"
#include "tests/Base/GeomFixtures.h"

#include <array>
#include <gtest/gtest.h>

namespace {

// The nine outputs of GEOM_Bounds and GEOM_Stats as one array.
struct Nine {
    std::array<float, 9> v;
    // -7 is a value none of the tested meshes produces, so a slot that still holds it was never
    // written.
    Nine() { v.fill(-7.0f); }
    float* operator[](int i) { return &v[i]; }
};

// Passes the slots as minimum x, y, z, then maximum x, y, z, then centre x, y, z.
void Bounds(GEOM* g, Nine& n, bool lines)
{
    GEOM_Bounds(g, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], lines);
}

}  // namespace

TEST(BGeomBounds, BoxesStartEmptyAndGiveTheirCorners)
{
    BOUNDING_BOX b;
    // The empty box is inside out, with minimum 1e15 and maximum -1e15, so the first included
    // point replaces both. Including zero vertices leaves it that way, even with a null array.
    GEOM_InitBBox(&b);
    GEOM_IncludeVertsInBBox(nullptr, 0, &b);
    EXPECT_EQ(b.minX, 1e15f);
    EXPECT_EQ(b.maxX, -1e15f);
    const VERTEX pts[2] = {{0, 0, 0}, {1, 2, 3}};
    GEOM_IncludeVertsInBBox(pts, 2, &b);
    VERTEX c[8];
    GEOM_Build8VertsFromBBox(c, &b);
    // The corners run round the low z face first, then round the high z face in the same order, so
    // corner i + 4 lies directly above corner i.
    const VERTEX want[8] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0},
                            {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(c[i].x, want[i].x) << i;
        EXPECT_EQ(c[i].y, want[i].y) << i;
        EXPECT_EQ(c[i].z, want[i].z) << i;
    }
}

TEST(BGeomBounds, FaceBoundsCountLinesOnlyWhenAskedAndNeedThreeCorners)
{
    // A line of two corners is ignored even when lines are requested. The bounds stay at their
    // starting values, and the centre is 0 because 1e15 and -1e15 cancel out.
    GEOM* two = MakeMesh({{0, 0, 0}, {4, 0, 0}}, {{{0, 1}, kElemLine}});
    Nine n;
    Bounds(two, n, true);
    EXPECT_EQ(*n[0], 1e15f);
    EXPECT_EQ(*n[3], -1e15f);
    EXPECT_EQ(*n[6], 0.0f);
    GEOM_Free(two);

    GEOM* three = MakeMesh({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}}, {{{0, 1, 2}, kElemLine}});
    // The same three-corner line is skipped without the flag and counted with it, giving a maximum
    // of (4, 2) and a centre x of (0 + 4) / 2 = 2.
    Nine without, with;
    Bounds(three, without, false);
    Bounds(three, with, true);
    EXPECT_EQ(*without[3], -1e15f);
    EXPECT_EQ(*with[3], 4.0f);
    EXPECT_EQ(*with[4], 2.0f);
    EXPECT_EQ(*with[6], 2.0f);
    GEOM_Free(three);

    // For a mesh with no data the two functions differ: GEOM_Bounds leaves its outputs untouched,
    // while GEOM_Stats sets them to 0.
    GEOM* empty = GEOM_Alloc();
    Nine e, s;
    Bounds(empty, e, true);
    for (float v : e.v)
        EXPECT_EQ(v, -7.0f);  // left unwritten
    GEOM_Stats(empty, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
    for (float v : s.v)
        EXPECT_EQ(v, 0.0f);
    GEOM_Free(empty);
}

TEST(BGeomBounds, ScaleToOneCentresAndMakesTheLargestSide075)
{
    // The longest side is 4, so the factor is 0.75 / 4 = 0.1875. About the centre (2, 1, 0.5), x =
    // 0 becomes -2 * 0.1875 = -0.375, and the other axes use the same factor.
    GEOM* g = MakeMesh({{0, 0, 0}, {4, 2, 1}}, {});
    GEOM_ScaleToOne(g);
    EXPECT_FLOAT_EQ(g->verts[0].x, -0.375f);
    EXPECT_FLOAT_EQ(g->verts[1].x, 0.375f);
    EXPECT_FLOAT_EQ(g->verts[0].y, -0.1875f);
    EXPECT_FLOAT_EQ(g->verts[1].y, 0.1875f);
    EXPECT_FLOAT_EQ(g->verts[0].z, -0.09375f);
    EXPECT_FLOAT_EQ(g->verts[1].z, 0.09375f);
    GEOM_Free(g);
    // A single point has no extent to divide by, and is left where it was.
    GEOM* point = MakeMesh({{3, 4, 5}}, {});
    GEOM_ScaleToOne(point);
    EXPECT_EQ(point->verts[0].x, 3.0f);
    GEOM_Free(point);
}

TEST(BGeomBounds, PlacementMovesAndScales)
{
    GEOM* g = MakeMesh({{0, -3, 0}, {2, 5, 4}}, {});
    // The lowest y is -3, so everything rises by 3 and the y values become 0 and 8. The box centre
    // is then (1, 4, 2), which GEOM_Center subtracts.
    GEOM_SetFloor(g, 0.0f);
    EXPECT_EQ(g->verts[0].y, 0.0f);
    EXPECT_EQ(g->verts[1].y, 8.0f);
    GEOM_Center(g);
    EXPECT_EQ(g->verts[0].x, -1.0f);
    EXPECT_EQ(g->verts[1].y, 4.0f);
    EXPECT_EQ(g->verts[1].z, 2.0f);
    GEOM_Scale(g, 2.0f);
    EXPECT_EQ(g->verts[1].z, 4.0f);
    GEOM_Offset(g, 1, 1, 1);
    EXPECT_EQ(g->verts[1].z, 5.0f);
    GEOM_Free(g);

    GEOM* m = MakeMesh({{10, 20, 30}}, {});
    GEOM_ScaleMale(m);
    // The offsets on y and z are applied before the scaling, so they are in the units of the
    // source mesh.
    EXPECT_FLOAT_EQ(m->verts[0].x, static_cast<float>(10 * 0.01595507));
    EXPECT_FLOAT_EQ(m->verts[0].y, static_cast<float>((20 + 4.307405) * 0.01595507));
    EXPECT_FLOAT_EQ(m->verts[0].z, static_cast<float>((30 - 0.6555152) * 0.01595507));
    GEOM_Free(m);
}

TEST(BGeomBounds, MeasuresAndClosestPoints)
{
    const VERTEX pts[2] = {{0, 0, 0}, {2, 4, 6}};
    VERTEX c;
    ASSERT_EQ(GEOM_VertsCenter(pts, 2, &c), &c);
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 2.0f);
    EXPECT_EQ(c.z, 3.0f);
    EXPECT_EQ(GEOM_VertsCenter(pts, 0, &c), nullptr);

    const VERTEX a = {0, 0, 0}, b = {2, 0, 0};
    // The closest point is limited to the segment from a to b: x = 3 is pulled back to 2, x = -1
    // up to 0, and x = 1 projects straight down.
    const struct {
        VERTEX p, want;
        float dist;
    } lineCases[] = {
        {{3, 1, 0}, {2, 0, 0}, 1.41421f}, {{1, 5, 0}, {1, 0, 0}, 5.0f}, {{-1, 0, 0}, {0, 0, 0}, 1.0f}};
    for (const auto& lc : lineCases) {
        VERTEX out;
        float d = 0;
        GEOM_ClosestPointOnLine(&a, &b, &lc.p, &out, &d);
        EXPECT_EQ(out.x, lc.want.x);
        EXPECT_EQ(out.y, lc.want.y);
        EXPECT_NEAR(d, lc.dist, 1e-4f);
    }

    const VERTEX square[4] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    // Both points are overwritten with the result. The first drops from z = 9 onto the plane z =
    // 5; the second lies in the plane but outside the square and moves to the edge x = 1.
    VERTEX above = {0.5f, 0.5f, 9}, beside = {2, 0.5f, 5};
    EXPECT_EQ(GEOM_ClosestPointOnPoly(square, 4, &above), 1);
    EXPECT_NEAR(above.x, 0.5f, 1e-5f);
    EXPECT_NEAR(above.z, 5.0f, 1e-5f);
    GEOM_ClosestPointOnPoly(square, 4, &beside);
    EXPECT_NEAR(beside.x, 1.0f, 1e-5f);
    EXPECT_NEAR(beside.y, 0.5f, 1e-5f);
    EXPECT_NEAR(beside.z, 5.0f, 1e-5f);

    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 2}}, {{0, 1, 3, 2}}});
    int32_t most = 0;
    EXPECT_EQ(GEOM_ComputeMaxNumEdges(g, &most), 0);
    EXPECT_EQ(most, 4);
    T_VERTEX lo, hi;
    EXPECT_EQ(GEOM_ComputeMinMaxUV(g, &lo, &hi), -1);
    // The coordinates span 0.2 to 0.8 and 0.3 to 0.7, yet the range returned is the whole unit
    // square, not the tight extent. Before any texture exists the call returns -1.
    AddTexture(g, {{0.2f, 0.3f}, {0.8f, 0.7f}});
    EXPECT_EQ(GEOM_ComputeMinMaxUV(g, &lo, &hi), 0);
    EXPECT_EQ(lo.u, 0.0f);
    EXPECT_EQ(lo.v, 0.0f);
    EXPECT_EQ(hi.u, 1.0f);
    EXPECT_EQ(hi.v, 1.0f);
    GEOM_Free(g);
}
