/*
 * Checks polygon normals, computed by free functions on a bare mesh, and the vertex normals that
 * MEGeom derives from them. Most vertex tests go through Plain, which switches creasing off so
 * that each vertex has a single normal, available as soon as the mesh is set. The cases cover
 * degenerate and invalid polygons, lines, points and shared corners. Where no usable direction
 * exists, the polygon function gives a zero vector, while the normal arrays hold (0, 0, 1).
 */
#include "MEngine/source/MEGeom.h"
#include "tests/Base/GeomFixtures.h"
#include "tests/MEngine/MeshFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A display mesh without creasing over a copy of g.
std::unique_ptr<MEGeom> Plain(GEOM* g)
{
    // The creasing flag has to be cleared before SetGeom, because SetGeom already computes the
    // crease vertices and normals according to it.
    auto geom = std::make_unique<MEGeom>();
    geom->mFlags &= ~kMEGeomCreasing;
    geom->SetGeom(g, true);
    return geom;
}

void ExpectVertex(const VERTEX* v, float x, float y, float z, float tol = 1e-6f)
{
    // A fatal assertion leaves this helper before the null pointer is read, but the calling test
    // carries on.
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->x, x, tol);
    EXPECT_NEAR(v->y, y, tol);
    EXPECT_NEAR(v->z, z, tol);
}

}  // namespace

TEST(MEGeomNormals, PolyNormalOfSmallTriangles)
{
    struct Row {
        const char* name;
        VERTEX a, b, c;
        unsigned char normalize;
        VERTEX expected;
    };
    // For the unit triangle the raw cross product already has length 1, so both modes agree. The
    // big triangle gives (1200, 0, 0) before normalising. Three equal points give length 0, which
    // must not be divided by, so the result stays zero in both modes.
    const Row rows[] = {
        {"unit triangle raw", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, {0, 0, 1}},
        {"unit triangle normalised", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, {0, 0, 1}},
        {"equal points raw", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0, {0, 0, 0}},
        {"equal points normalised", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 1, {0, 0, 0}},
        {"big triangle normalised", {0, 0, 0}, {0, 40, 0}, {0, 0, 30}, 1, {1, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GeomPtr g(MakeMesh({r.a, r.b, r.c}, {{{0, 1, 2}}}));
        VERTEX n;
        MEComputePolyNormal(g.get(), 0, r.normalize, &n);
        ExpectVertex(&n, r.expected.x, r.expected.y, r.expected.z, 1e-6f);
    }
}

TEST(MEGeomNormals, CornersOutsideTheVerticesAreNotFollowed)
{
    GeomPtr g(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 2}}, {{1, 3, 2}}}));
    auto geom = Plain(g.get());
    // The second triangle names a vertex past the array, as an unrepaired mesh can.
    geom->mGeom->sets[geom->mGeom->Elem(1)->firstCorner + 1] = 4000;
    // The non-zero start value shows that the function really writes zeros for a bad polygon and
    // does not just leave the output alone.
    VERTEX n{9, 9, 9};
    for (unsigned char normalize : {0, 1}) {
        MEComputePolyNormal(geom->mGeom, 1, normalize, &n);
        ExpectVertex(&n, 0, 0, 0);
    }
    MEComputePolyNormal(geom->mGeom, 2, 1, &n);  // no such polygon
    ExpectVertex(&n, 0, 0, 0);
    // The capture has to span both the computation and the release of the geometry, because the
    // guards are checked when the blocks are freed; reading the output before reset would miss a
    // message.
    testing::internal::CaptureStderr();
    ASSERT_NE(geom->ComputeNonCreasedNormals(), nullptr);
    // Only the first triangle counts: vertex 3 belongs to no usable face.
    ExpectVertex(geom->VertNormal(0), 0, 0, 1);
    // Vertex 3 was used by the second triangle alone, so nothing contributes to it now and it
    // takes the default (0, 0, 1) instead of a zero vector.
    ExpectVertex(geom->VertNormal(3), 0, 0, 1);
    geom.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the blocks' guards are intact
}

TEST(MEGeomNormals, NormalisedNewellMatchesCrossProduct)
{
    // A skew quad; the reference is the double-precision cross product of its diagonals.
    const VERTEX p[4] = {{0.1f, 0.2f, 0.3f}, {2.0f, 0.1f, 0.7f}, {2.2f, 1.9f, 1.1f}, {0.3f, 1.7f, 0.4f}};
    GeomPtr g(MakeMesh({p[0], p[1], p[2], p[3]}, {{{0, 1, 2, 3}}}));
    VERTEX n;
    MEComputePolyNormal(g.get(), 0, 1, &n);
    // For a four-corner polygon the Newell sum has the direction of the cross product of the
    // diagonals, even when the corners are not in one plane. That makes this an independent
    // reference.
    const double d1[3] = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    const double d2[3] = {p[3].x - p[1].x, p[3].y - p[1].y, p[3].z - p[1].z};
    double c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                   d1[0] * d2[1] - d1[1] * d2[0]};
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    ExpectVertex(&n, static_cast<float>(c[0] / len), static_cast<float>(c[1] / len),
                 static_cast<float>(c[2] / len), 2e-6f);
}

TEST(MEGeomNormals, PolygonNormalsOfPointsAndShortPolygons)
{
    GeomPtr g(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                       {{{0, 1, 2}, kElemPoints}, {{0, 1}}, {{2}}, {{0, 2, 1}}}));
    VERTEX out[4];
    MEComputePolygonNormals(g.get(), 1, out);
    for (int i = 0; i < 3; ++i)
        ExpectVertex(out + i, 0, 0, 1);
    // The reversed triangle points down, which tells a computed normal from the default that the
    // entries before it hold.
    ExpectVertex(out + 3, 0, 0, -1);
}

TEST(MEGeomNormals, LineVerticesTakeTheirSegmentDirection)
{
    // Line A -> B with A - B = (1, 0, 0); C only in a one-corner line; D only in a point polygon;
    // E in no polygon.
    GeomPtr g(MakeMesh({{1, 0, 0}, {0, 0, 0}, {5, 5, 5}, {3, 3, 3}, {7, 7, 7}},
                       {{{0, 1}, kElemLine}, {{2}, kElemLine}, {{3, 3}, kElemPoints}}));
    auto geom = Plain(g.get());
    // The line has too few corners for a normal of its own and uses (0, 0, 1). Crossed with A - B
    // = (1, 0, 0) this gives (0, 1, 0) for both ends.
    ExpectVertex(geom->VertNormal(0), 0, 1, 0);
    ExpectVertex(geom->VertNormal(1), 0, 1, 0);
    ExpectVertex(geom->VertNormal(2), 0, 0, 1);
    ExpectVertex(geom->VertNormal(3), 0, 0, 1);
    ExpectVertex(geom->VertNormal(4), 0, 0, 1);
    EXPECT_TRUE(geom->mFlags & kMEGeomHasLines);
    EXPECT_TRUE(geom->mFlags & kMEGeomHasPoints);
}

TEST(MEGeomNormals, InnerLineVertexCarriesBothSegments)
{
    // A -> B -> C bending by 90 degrees in the x-y plane, polygon normal (0, 0, 1).
    GeomPtr g(MakeMesh({{2, 0, 0}, {1, 0, 0}, {1, -1, 0}}, {{{0, 1, 2}, kElemLine}}));
    auto geom = Plain(g.get());
    // Segment A-B: (0,0,1) × (1,0,0) = (0,1,0); segment B-C: (0,0,1) × (0,1,0) = (-1,0,0).
    ExpectVertex(geom->VertNormal(0), 0, 1, 0);
    // The two segment normals add up to (-1, 1, 0), of length sqrt(2), so each component becomes
    // 0.7071 in size. The end vertices see one segment each and keep its normal unchanged.
    const float h = std::sqrt(0.5f);
    ExpectVertex(geom->VertNormal(1), -h, h, 0);
    ExpectVertex(geom->VertNormal(2), -1, 0, 0);
}

TEST(MEGeomNormals, CubeCornersAverageTheirFaces)
{
    GeomPtr cube(MakeCube());
    auto geom = Plain(cube.get());
    EXPECT_EQ(geom->mNumCreaseVerts, 0);
    // Three perpendicular unit normals meet at each corner. Their sum is (±1, ±1, ±1), the
    // corner's own position, and dividing by sqrt(3) normalises it.
    const float s = 1.0f / std::sqrt(3.0f);
    for (int v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        const VERTEX* p = geom->Vertex(v);
        ExpectVertex(geom->VertNormal(v), p->x * s, p->y * s, p->z * s, 1e-6f);
    }
    // Without crease vertices the block holds exactly one normal per mesh vertex.
    EXPECT_EQ(MEM_NumbBlocks(geom->mVertNormals), 8);
}
