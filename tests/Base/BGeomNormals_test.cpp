/*
 * Checks the normals, planes, bump axes, facing flags and centroids computed from polygon corners.
 * Polygon normals come first: GEOM_CalcPolyNormals fills one per polygon, and the vertex normal
 * functions then combine that array over the polygons that share a vertex. Expected values are
 * small enough to work out by hand or come from CrossOf, and most are compared within a tolerance
 * through ExpectVertex. Arrays returned by the GEOM_Make functions belong to the caller and are
 * freed with MEM_Free.
 */
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "tests/Base/GeomFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

void ExpectVertex(const VERTEX& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// Cross product of (b - a) and (c - a), the reference for a triangle's Newell normal.
VERTEX CrossOf(const VERTEX& a, const VERTEX& b, const VERTEX& c)
{
    const VERTEX u = {b.x - a.x, b.y - a.y, b.z - a.z}, w = {c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

}  // namespace

TEST(BGeomNormals, PlaneAndNewellNormalOfATriangle)
{
    const VERTEX tri[3] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    // Filled with 9 so that a component left unwritten would fail. The plane satisfies x*nx + y*ny
    // + z*nz + w = 0, so z = 5 with normal (0, 0, 1) gives w = -5.
    VECT4D plane = {9, 9, 9, 9};
    GEOM_GetPleq(tri, 3, &plane);
    EXPECT_NEAR(plane.x, 0.0f, 1e-6f);
    EXPECT_NEAR(plane.y, 0.0f, 1e-6f);
    EXPECT_NEAR(plane.z, 1.0f, 1e-6f);
    EXPECT_NEAR(plane.w, -5.0f, 1e-5f);
    // w is 7 beforehand because GEOM_GetNormal must leave it alone, unlike GEOM_GetPleq.
    VECT4D n = {0, 0, 0, 7};
    GEOM_GetNormal(tri, 3, &n, false);  // twice the area 0.5
    ExpectVertex({n.x, n.y, n.z}, 0, 0, 1, "unnormalised");
    EXPECT_EQ(n.w, 7.0f);

    // A skew triangle against the cross product.
    const VERTEX skew[3] = {{0.3f, -1, 2}, {2, 0.5f, -1}, {-1, 2, 0.25f}};
    GEOM_GetNormal(skew, 3, &n, false);
    const VERTEX c = CrossOf(skew[0], skew[1], skew[2]);
    ExpectVertex({n.x, n.y, n.z}, c.x, c.y, c.z, "skew");
}

TEST(BGeomNormals, VertexNormalsAverageFacesAndDefaultUnusedVertices)
{
    // Vertex 0 is shared by a face in the x-y plane and one in the y-z plane; vertex 5 is unused;
    // the collinear triangle 6 7 8 gives (0, 0, 0).
    GEOM* g = MakeMesh(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {5, 5, 5}, {0, 0, 9}, {1, 0, 9}, {2, 0, 9}},
        {{{0, 1, 2}}, {{0, 2, 3}}, {{6, 7, 8}}});
    VERTEX poly[3];
    ASSERT_EQ(GEOM_CalcPolyNormals(g, poly), 0);
    ExpectVertex(poly[0], 0, 0, 1, "face 0");
    ExpectVertex(poly[1], 1, 0, 0, "face 1");
    ExpectVertex(poly[2], 0, 0, 0, "collinear");
    VERTEX* vn = GEOM_MakeVertexNormals(g, poly, nullptr);
    ASSERT_NE(vn, nullptr);
    ASSERT_EQ(MEM_NumbBlocks(vn), 9);
    // (0, 0, 1) + (1, 0, 0) scaled to length 1 gives 0.7071 in x and z.
    ExpectVertex(vn[0], 0.7071f, 0, 0.7071f, "shared");
    ExpectVertex(vn[1], 0, 0, 1, "only face 0");
    ExpectVertex(vn[5], 0, 0, 1, "unused");
    // The default (0, 0, 1) is for vertices no polygon uses; one used by a zero-normal face stays
    // zero.
    ExpectVertex(vn[7], 0, 0, 0, "only a collinear face");
    // The edge-list form gives the same result.
    VERTEX* again = GEOM_MakeVertexNormalsWithEdgelist(g, poly, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 9; ++i)
        ExpectVertex(again[i], vn[i].x, vn[i].y, vn[i].z, "edge-list form");
    MEM_Free(again);
    MEM_Free(vn);
    GEOM_Free(g);
}

TEST(BGeomNormals, LineNormalsInBothVertexNormalForms)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{{0, 1, 2}, kElemLine}});
    const VERTEX poly[1] = {{0, 0, 1}};
    // The line runs along x and its polygon normal is z. The plain form gives the cross product of
    // direction and normal, (1, 0, 0) x (0, 0, 1) = (0, -1, 0); the bump-space form below gives
    // the direction itself.
    VERTEX* vn = GEOM_MakeVertexNormals(g, poly, nullptr);
    ASSERT_NE(vn, nullptr);
    for (int i = 0; i < 3; ++i)
        ExpectVertex(vn[i], 0, -1, 0, "plain");
    MEM_Free(vn);
    BUMP_SPACE polyBumps[1] = {};
    BUMP_SPACE vertBumps[3];
    VERTEX* out = nullptr;
    ASSERT_TRUE(GEOM_MakeVertexNormalsAndBumpSpaces(g, poly, &out, polyBumps, vertBumps));
    for (int i = 0; i < 3; ++i)
        ExpectVertex(out[i], 1, 0, 0, "with bump spaces");
    MEM_Free(out);
    GEOM_Free(g);
}

TEST(BGeomNormals, PolygonBumpSpacesFollowTextureDirections)
{
    const struct {
        const char* name;
        float v1, v2;  // v of corners 1 and 2 (corner 0 has v 0 or 1)
        bool mirrored;
        VERTEX vAxis;
    } cases[] = {{"plain", 0, 1, false, {0, 1, 0}}, {"mirrored v", 1, 0, true, {0, -1, 0}}};
    for (const auto& c : cases) {
        GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
        // Corner 2 lies along +y. Its v is 1 against 0 at corner 0 in the plain case and 0 against
        // 1 in the mirrored one, so the v axis flips to -y while u still grows along +x.
        AddTexture(g, {{0, c.mirrored ? 1.0f : 0.0f}, {1, c.v1}, {0, c.v2}});
        SetTexCorners(g, 0, {0, 1, 2});
        BUMP_SPACE* b = GEOM_MakePolyBumpSpaces(g);
        ASSERT_NE(b, nullptr) << c.name;
        ExpectVertex({b[0].uAxis[0], b[0].uAxis[1], b[0].uAxis[2]}, 1, 0, 0, c.name);
        ExpectVertex({b[0].vAxis[0], b[0].vAxis[1], b[0].vAxis[2]}, c.vAxis.x, c.vAxis.y, c.vAxis.z, c.name);
        MEM_Free(b);
        GEOM_Free(g);
    }
    // Two texture corners give no axes; no texture record gives no array.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    EXPECT_EQ(GEOM_MakePolyBumpSpaces(g), nullptr);
    AddTexture(g, {{0, 0}, {1, 0}});
    SetTexCorners(g, 0, {0, 1});
    BUMP_SPACE* b = GEOM_MakePolyBumpSpaces(g);
    ASSERT_NE(b, nullptr);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(b[0].uAxis[a], 0.0f);
        EXPECT_EQ(b[0].vAxis[a], 0.0f);
    }
    MEM_Free(b);
    GEOM_Free(g);
}

TEST(BGeomNormals, BackFacingTestsDisagreeOnPurpose)
{
    // Counter-clockwise from +z: front-facing seen from the eye point, back-facing in the
    // x-y area test; reversed corners swap both answers.
    const struct {
        std::vector<int32_t> corners;
        bool eyeBack, areaBack;
    } cases[] = {{{0, 1, 2, 3}, false, true}, {{3, 2, 1, 0}, true, false}};
    for (const auto& c : cases) {
        GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{c.corners}});
        VERTEX n[1];
        ASSERT_EQ(GEOM_SetBackfacing(g, n), 0);
        EXPECT_EQ((g->Elem(0)->flags & kElemBackFacing) != 0, c.eyeBack);
        EXPECT_EQ(GEOM_IsElemBackFace(g, 0), c.areaBack);
        GEOM_Free(g);
    }
    // Seen exactly edge-on from the eye point: back-facing.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{{0, 1, 2}}});
    VERTEX n[1];
    GEOM_SetBackfacing(g, n);
    EXPECT_NE(g->Elem(0)->flags & kElemBackFacing, 0);
    GEOM_Free(g);
}

TEST(BGeomNormals, CentroidsAverageCorners)
{
    GEOM* g = MakeMesh({{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 6}}, {{{0, 1, 2, 3}}, {{1, 2}, kElemLine}});
    VERTEX c[2];
    // Quad: x (0 + 2 + 2 + 0) / 4 = 1, y 8 / 4 = 2, z 6 / 4 = 1.5. The line averages its two
    // corners in the same way.
    GEOM_CalcPolyCentroids(g, c);
    ExpectVertex(c[0], 1, 2, 1.5f, "quad");
    ExpectVertex(c[1], 2, 2, 0, "line");
    GEOM_Free(g);
}
