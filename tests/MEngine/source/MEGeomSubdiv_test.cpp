/*
 * Checks Catmull-Clark subdivision in MEGeom, first against values worked out by hand and then
 * against OpenSubdiv. Display wraps a mesh and Step clones it and subdivides into the clone,
 * leaving the source available for its edge list. The tests depend on the order of the new
 * vertices: the moved originals, unused slots for the source's crease vertices, one point per
 * face, then one per edge. MEObject is tested as the layer that repeats the steps and decides when
 * to rebuild.
 */
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "tests/Base/GeomFixtures.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/MEngine/OsdReference.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

// Creasing is on by default and adds crease vertices, which shift the index of every face and edge
// point. The flag must be settled before SetGeom builds them.
std::unique_ptr<MEGeom> Display(GEOM* g, bool creases)
{
    auto geom = std::make_unique<MEGeom>();
    if (!creases)
        geom->mFlags &= ~kMEGeomCreasing;
    geom->SetGeom(g, true);
    return geom;
}

std::unique_ptr<MEGeom> Step(MEGeom& src)
{
    std::unique_ptr<MEGeom> dst(src.Clone(true));
    // Success is reported as 1, not 0. The check is non-fatal because gtest's fatal assertions
    // cannot be used in a function that returns a value, so the clone is returned even after a
    // failure.
    EXPECT_EQ(src.SubdivideCatmullClark(dst.get()), 1);
    return dst;
}

void ExpectNear(const VERTEX& v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Counts corner references, which equals the number of quads using v as long as no quad names the
// same vertex twice.
int QuadsUsing(const GEOM* g, int v)
{
    int n = 0;
    for (int c = 0; c < g->numbSets; ++c)
        n += g->sets[c] == v ? 1 : 0;
    return n;
}

}  // namespace

TEST(MEGeomSubdiv, CubeOneStep)
{
    GeomPtr cube(MakeCube());
    auto src = Display(cube.get(), false);
    ASSERT_EQ(src->mNumCreaseVerts, 0);
    auto dst = Step(*src);
    GEOM* g = dst->mGeom;
    // Each of the 6 faces yields one quad per corner, 6 * 4 = 24, and the vertices are 8 originals
    // + 6 face points + 12 edge points = 26.
    EXPECT_EQ(g->numbElems, 24);
    EXPECT_EQ(g->numbVerts, 26);
    for (int q = 0; q < 24; ++q) {
        EXPECT_EQ(g->Elem(q)->numCorners, 4);
        EXPECT_EQ(g->Elem(q)->firstCorner, 4 * q);
    }
    // Corner (1, 1, 1) is vertex 7: (F + 2R) / 3 with F = (1/3, 1/3, 1/3) and R = (2/3, 2/3, 2/3).
    ExpectNear(g->verts[7], 5.0f / 9, 5.0f / 9, 5.0f / 9);
    ExpectNear(g->verts[0], -5.0f / 9, -5.0f / 9, -5.0f / 9);
    // Edge point of (1, 1, 1)-(1, 1, -1).
    const int e = src->mEdgeList.FindEdge(7, 3, -1);
    ASSERT_GE(e, 0);
    // An inner edge point averages the two ends and the two adjacent face points: (1, 1, 1), (1,
    // 1, -1), (1, 0, 0) and (0, 1, 0) give (0.75, 0.75, 0). Its index skips 8 originals and 6 face
    // points.
    ExpectNear(g->verts[8 + 6 + e], 0.75f, 0.75f, 0.0f);
    // Face points are the face centres: face 1 is +z.
    ExpectNear(g->verts[8 + 1], 0.0f, 0.0f, 1.0f);
    ExpectNear(g->verts[8 + 5], 1.0f, 0.0f, 0.0f);
    // Every new quad keeps the outward winding: its normal points away from the centre.
    ASSERT_NE(dst->mPolyNormals, nullptr);
    // The centres are not built with the geometry, so they must be computed before PolyCenter is
    // used.
    dst->ComputePolyCenters();
    for (int q = 0; q < 24; ++q) {
        // The cube is centred on the origin, so a quad's centre is also its outward direction and
        // a positive dot product means the winding was kept.
        const VERTEX c = dst->PolyCenter(q);
        const VERTEX* n = dst->PolyNormal(q);
        EXPECT_GT(c.x * n->x + c.y * n->y + c.z * n->z, 0.0f) << q;
    }
    // One default material, no texture coordinates, no groups.
    EXPECT_EQ(dst->NumGeomMaterials(), 1);
    EXPECT_EQ(g->tex, nullptr);
    EXPECT_EQ(g->FindGroupByName("left"), -1);
}

TEST(MEGeomSubdiv, SingleQuadUsesTheOpenEdgeRule)
{
    const VERTEX p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0.5f}, {0, 1, 0}};
    GeomPtr quad(MakeMesh({p[0], p[1], p[2], p[3]}, {{{0, 1, 2, 3}}}));
    auto src = Display(quad.get(), true);
    auto dst = Step(*src);
    GEOM* g = dst->mGeom;
    ASSERT_EQ(g->numbVerts, 4 + 1 + 4);
    EXPECT_EQ(g->numbElems, 4);
    const VERTEX F{1.0f, 0.5f, 0.125f};
    ExpectNear(g->verts[4], F.x, F.y, F.z);
    for (int e = 0; e < 4; ++e) {
        const MEEdge& edge = *src->mEdgeList.Edge(e);
        const VERTEX& a = p[edge.mVert1];
        const VERTEX& b = p[edge.mVert2];
        // An edge with one face averages three points, its ends and the single face point. For
        // edge 0-1 that is (1, 1/6, 1/24). Index 5 + e follows the four corners and the face point
        // at 4.
        ExpectNear(g->verts[5 + e], static_cast<float>((a.x + b.x + F.x) * 0.333333333),
                   static_cast<float>((a.y + b.y + F.y) * 0.333333333),
                   static_cast<float>((a.z + b.z + F.z) * 0.333333333));
    }
    // Corner 0: (F + 2R - P) / 2 with R the average of its two edges' end points.
    const VERTEX R{(p[0].x * 2 + p[1].x + p[3].x) / 4, (p[0].y * 2 + p[1].y + p[3].y) / 4,
                   (p[0].z * 2 + p[1].z + p[3].z) / 4};
    // With these corners R is (0.5, 0.25, 0), so corner 0 at the origin moves to (1, 0.5, 0.0625).
    // The divisor is 2 because two edges meet there.
    ExpectNear(g->verts[0], (F.x + 2 * R.x - p[0].x) / 2, (F.y + 2 * R.y - p[0].y) / 2,
               (F.z + 2 * R.z - p[0].z) / 2);
}

TEST(MEGeomSubdiv, PolygonOfNCornersBecomesNQuads)
{
    for (int n : {3, 5, 6}) {
        SCOPED_TRACE(n);
        std::vector<VERTEX> v;
        std::vector<int32_t> corners;
        for (int i = 0; i < n; ++i) {
            v.push_back(VERTEX{std::cos(6.2831853f * i / n), std::sin(6.2831853f * i / n), 0});
            corners.push_back(i);
        }
        GeomPtr g(MakeMeshFromLists(v, {corners}));
        auto src = Display(g.get(), true);
        auto dst = Step(*src);
        // The face point is joined to each corner's two edge points, which yields one quad per
        // corner whatever the shape of the source polygon.
        EXPECT_EQ(dst->NumPolys(), n);
    }
}

TEST(MEGeomSubdiv, CreaseSlotsStayUnused)
{
    GeomPtr cube(MakeCube());
    auto src = Display(cube.get(), true);
    const int K = src->mNumCreaseVerts;
    ASSERT_GT(K, 0);
    auto dst = Step(*src);
    GEOM* g = dst->mGeom;
    // The K crease vertices of the source keep a gap of K slots between the originals and the face
    // points. Leaving K out of an index would address one of these zeroed slots.
    EXPECT_EQ(g->numbVerts, 8 + K + 6 + 12);
    EXPECT_EQ(g->numbElems, 24);
    for (int k = 0; k < K; ++k) {
        ExpectNear(g->verts[8 + k], 0, 0, 0);
        EXPECT_EQ(QuadsUsing(g, 8 + k), 0);
    }
    // The result equals that of the cube without creasing: crease vertices affect shading data and
    // not the subdivided position.
    ExpectNear(g->verts[7], 5.0f / 9, 5.0f / 9, 5.0f / 9);
}

TEST(MEGeomSubdiv, NullDestinationAndEmptySource)
{
    MEGeom empty;
    MEGeom dst;
    // The return value needs care: null destination gives non-zero, an empty source gives 0, and a
    // completed step gives 1, so non-zero alone does not mean failure.
    EXPECT_NE(empty.SubdivideCatmullClark(nullptr), 0);
    EXPECT_EQ(empty.SubdivideCatmullClark(&dst), 0);
}

TEST(MEGeomSubdiv, ObjectLevels)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    MEObject object;
    ASSERT_EQ(object.SetGeom(&geom, false, true), 0);
    // Clears the flag so that the next check sees the effect of SetNumSubDivLevels alone.
    object.SetChanged(false);
    object.SetNumSubDivLevels(0);  // same value: nothing
    EXPECT_FALSE(object.mObjFlags & kMEObjChanged);
    object.SetNumSubDivLevels(2);
    EXPECT_TRUE(object.mObjFlags & kMEObjChanged);
    EXPECT_EQ(object.mSubdivGeom, nullptr);  // rebuilt at the next Idle
    // Changing the level just marks the object; Idle does the work and clears the mark. Two levels
    // give 6 * 4 * 4 = 96 quads.
    object.Idle();
    EXPECT_FALSE(object.mObjFlags & kMEObjChanged);
    ASSERT_NE(object.mSubdivGeom, nullptr);
    EXPECT_EQ(object.mSubdivGeom->NumPolys(), 96);
    object.SetNumSubDivLevels(1);
    // An explicit rebuild does not wait for Idle. It starts again from the base mesh, so level 1
    // after level 2 gives 24 quads, and level 0 discards the subdivided mesh.
    EXPECT_EQ(object.RebuildSubDiv(), 0);
    EXPECT_EQ(object.mSubdivGeom->NumPolys(), 24);
    object.SetNumSubDivLevels(0);
    EXPECT_EQ(object.RebuildSubDiv(), 0);
    EXPECT_EQ(object.mSubdivGeom, nullptr);
    MEObject bare;
    bare.SetNumSubDivLevels(1);
    // Without a geometry there is nothing to refine, and the rebuild reports -1.
    EXPECT_EQ(bare.RebuildSubDiv(), -1);
    // Detaches the geometry, which lives on this function's stack, before the locals go out of
    // scope.
    object.SetGeom(nullptr, false, true);
}

// ==== against OpenSubdiv ========================================================================

namespace {

namespace Far = OpenSubdiv::Far;

// Refines `levels` times with both engines and compares every refined position, vertices matched
// by what they come from: a vertex, a face (by its corner set) or an edge (by its end points).
void CompareWithOpenSubdiv(GEOM* mesh, int levels)
{
    std::unique_ptr<Far::TopologyRefiner> refiner = MakeCatmarkRefiner(OsdFaces(mesh));
    ASSERT_NE(refiner, nullptr);
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
    std::vector<std::vector<OsdPoint>> osd(levels + 1);
    osd[0] = OsdPositions(mesh);
    Far::PrimvarRefiner primvar(*refiner);
    for (int l = 1; l <= levels; ++l) {
        osd[l].resize(refiner->GetLevel(l).GetNumVertices());
        // Interpolate takes its destination by non-const reference, so the pointer needs a named
        // variable. Each level is computed from the one before, which makes ascending order
        // necessary.
        OsdPoint* src = osd[l - 1].data();
        OsdPoint* dst = osd[l].data();
        primvar.Interpolate(l, src, dst);
    }

    std::vector<std::unique_ptr<MEGeom>> ours;
    ours.push_back(Display(mesh, true));
    std::vector<int> map(mesh->numbVerts);  // our vertex -> OpenSubdiv vertex of the same level
    for (int v = 0; v < mesh->numbVerts; ++v)
        map[v] = v;
    for (int l = 0; l < levels; ++l) {
        // The reference stays valid when the next push_back moves the vector's storage, because
        // the geometry itself is held on the heap by its unique_ptr.
        MEGeom& src = *ours.back();
        ours.push_back(Step(src));
        GEOM* s = src.mGeom;
        GEOM* d = ours.back()->mGeom;
        const Far::TopologyLevel& level = refiner->GetLevel(l);
        std::map<std::vector<int>, int> faceByCorners;
        for (int f = 0; f < level.GetNumFaces(); ++f) {
            Far::ConstIndexArray fv = level.GetFaceVertices(f);
            std::vector<int> key(fv.begin(), fv.end());
            // Sorting makes the key independent of the starting corner and the winding, which the
            // two engines may choose differently.
            std::sort(key.begin(), key.end());
            faceByCorners[key] = f;
        }
        const int V = s->numbVerts, K = src.mNumCreaseVerts, P = s->numbElems;
        // The K slots from index V on are never assigned below and keep -1. At the next level they
        // count among the originals, and the map passes the -1 on.
        std::vector<int> next(d->numbVerts, -1);
        for (int v = 0; v < V; ++v)
            next[v] = map[v] < 0 ? -1 : level.GetVertexChildVertex(map[v]);  // unused crease slots: -1
        for (int p = 0; p < P; ++p) {
            const ELEMENT* e = s->Elem(p);
            std::vector<int> key;
            for (int c = 0; c < e->numCorners; ++c)
                key.push_back(map[s->sets[e->firstCorner + c]]);
            std::sort(key.begin(), key.end());
            auto it = faceByCorners.find(key);
            ASSERT_NE(it, faceByCorners.end()) << "level " << l << " polygon " << p;
            // Face points start after the originals and the crease slots. For the cube's first
            // step polygon p has its point at 8 + K + p, and the edge points follow after all P of
            // them.
            next[V + K + p] = level.GetFaceChildVertex(it->second);
        }
        for (int i = 0; i < src.mEdgeList.NumEdges(); ++i) {
            const MEEdge& e = *src.mEdgeList.Edge(i);
            const int oe = level.FindEdge(map[e.mVert1], map[e.mVert2]);
            ASSERT_GE(oe, 0);
            next[V + K + P + i] = level.GetEdgeChildVertex(oe);
        }
        int matched = 0;
        for (int v = 0; v < d->numbVerts; ++v) {
            if (next[v] < 0)
                continue;
            ++matched;
            const OsdPoint& ref = osd[l + 1][next[v]];
            ASSERT_NEAR(d->verts[v].x, ref.p[0], 1e-5f) << "level " << l + 1 << " vertex " << v;
            ASSERT_NEAR(d->verts[v].y, ref.p[1], 1e-5f) << "level " << l + 1 << " vertex " << v;
            ASSERT_NEAR(d->verts[v].z, ref.p[2], 1e-5f) << "level " << l + 1 << " vertex " << v;
        }
        // Guards against vertices dropped by the -1 filter: for the cube 26 must be matched after
        // the first step and 98 after the second.
        EXPECT_EQ(matched, refiner->GetLevel(l + 1).GetNumVertices());
        EXPECT_EQ(d->numbElems, refiner->GetLevel(l + 1).GetNumFaces());
        map = next;
    }
}

}  // namespace

TEST(MEGeomSubdiv, MatchesOpenSubdivOnClosedMeshes)
{
    struct Row {
        const char* name;
        GEOM* (*make)();
    };
    // The lambdas capture nothing and so convert to plain function pointers. The cube has three
    // edges per corner and the octahedron starts from 8 triangles, which the first step turns into
    // 24 quads. All meshes are closed, so the open-edge rule is left to the single-quad test.
    const Row rows[] = {
        {"cube", [] { return MakeCube(); }},
        {"torus 32 x 16", [] { return MakeTorus(32, 16); }},
        {"octahedron", [] { return MakeOctahedron(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GeomPtr mesh(r.make());
        CompareWithOpenSubdiv(mesh.get(), 2);
    }
}
