/*
 * Builds small meshes, wraps them in MEGeom and checks what the class derives from them for
 * drawing and picking. SortGeomData turns polygons into per-kind lists plus runs of equal keys,
 * and MESetIterator then walks those runs across the kinds in key order. Other tests copy groups
 * and materials between meshes, search for the nearest edge, test vertex membership and classify
 * edges as seen from an eye point. Lists, runs and edge flags are read from public fields, so each
 * check comes after the call that fills them. Expected values follow from the vertex numbering of
 * the fixtures.
 */
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "tests/Base/GeomFixtures.h"
#include "tests/MEngine/MeshFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A row of unit quads along x, polygon i with material mats[i].
GEOM* QuadRow(const std::vector<int16_t>& mats)
{
    // Column i contributes vertex 2i at y = 0 and 2i + 1 at y = 1, so n quads need 2n + 2
    // vertices. Quad 1 has corners 2, 4, 5, 3 and shares edge 2-3 with quad 0. Later tests rely on
    // this numbering when they name vertices and edges directly.
    std::vector<VERTEX> v;
    std::vector<std::vector<int32_t>> polys;
    const int n = static_cast<int>(mats.size());
    for (int i = 0; i <= n; ++i) {
        v.push_back(VERTEX{static_cast<float>(i), 0, 0});
        v.push_back(VERTEX{static_cast<float>(i), 1, 0});
    }
    for (int i = 0; i < n; ++i)
        polys.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    return MakeMeshFromLists(v, polys, kElemFace, {}, mats);
}

// Gives the mesh `count` material slots, slot i pointing at mats[i].
void AttachMaterials(MEGeom& geom, const std::vector<MEMaterial*>& mats)
{
    for (size_t i = 0; i < mats.size(); ++i) {
        geom.mGeom->AddMaterialName(("m" + std::to_string(i)).c_str());
        geom.SetMaterialPointer(static_cast<int>(i), mats[i]);
    }
}

// Reduces the runs to (count, materialKey) pairs so that they can be compared with a literal list;
// orderKey is dropped and has to be checked separately.
std::vector<std::pair<int, int>> Runs(const BArray<MEGeom::SetState>& runs)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < runs.Count(); ++i)
        out.push_back({runs[i].count, runs[i].materialKey});
    return out;
}

}  // namespace

TEST(MEGeomDrawLists, EqualKeysFormRuns)
{
    // Material index 1 sorts before 0 (material keys descending).
    struct Row {
        const char* name;
        std::vector<int16_t> mats;
        std::vector<std::pair<int, int>> runs;
    };
    const Row rows[] = {
        {"A A B", {1, 1, 0}, {{2, 1}, {1, 0}}},
        {"A", {1}, {{1, 1}}},
        {"A B B", {1, 0, 0}, {{1, 1}, {2, 0}}},
        {"B A B", {0, 1, 0}, {{1, 1}, {2, 0}}},
    };
    // Both materials are constructed alike, so the expected keys 1 and 0 differ only through the
    // slot index. They are declared before the MEGeom that points at them and therefore outlive
    // it.
    MEMaterial a(0, nullptr), b(0, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GeomPtr g(QuadRow(r.mats));
        MEGeom geom(g.get());
        AttachMaterials(geom, {&b, &a});
        geom.SortGeomData();
        EXPECT_TRUE(geom.mFlags & kMEGeomSorted);
        EXPECT_EQ(geom.mQuadCount, static_cast<int>(r.mats.size()));
        EXPECT_EQ(Runs(geom.mQuadSets), r.runs);
        // The flat quad corners are the polygons' corners in sorted order.
        for (int i = 0; i < geom.mQuadCount; ++i) {
            // The list holds polygon indices, not positions in the run. For "B A B" polygon 1
            // comes first with key 1, then polygons 0 and 2 share one run of key 0 although they
            // are not neighbours in the mesh.
            const int p = geom.mQuadList[i];
            // Sorting reorders the list and leaves the polygon records in place, so polygon p
            // still has the material it was built with.
            EXPECT_EQ(geom.mGeom->Elem(p)->material, r.mats[p]);
            // Corner c of the i-th sorted quad sits at 4 * i + c. Its vertex comes from the crease
            // index table when one exists and otherwise from the mesh's own corner array; both are
            // indexed by firstCorner + c.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(geom.mQuadVerts[4 * i + c],
                          geom.mCreaseVertIndices
                              ? geom.mCreaseVertIndices[geom.mGeom->Elem(p)->firstCorner + c]
                              : geom.mGeom->sets[geom.mGeom->Elem(p)->firstCorner + c]);
        }
    }
}

TEST(MEGeomDrawLists, KindsAndIgnoredPolygons)
{
    GeomPtr g(MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                       {{{0, 1, 2, 3}},
                        {{1, 4, 5}},
                        {{0, 1, 4, 5, 2}},
                        {{0, 1}},  // a face of 2 corners: in no list
                        {{3}},     // one corner: in no list
                        {{0, 2, 4}, kElemLine},
                        {{1, 3}, kElemPoints},
                        {{0, 1, 2}, 7}}));  // an unknown element type
    MEGeom geom(g.get());
    geom.SortGeomData();
    // Eight polygons go in and five are listed, one per kind; polygons 3, 4 and 7 are left out
    // without disturbing the others.
    EXPECT_EQ(geom.mQuadCount, 1);
    EXPECT_EQ(geom.mTriCount, 1);
    EXPECT_EQ(geom.mPolyCount, 1);
    EXPECT_EQ(geom.mLineCount, 1);
    EXPECT_EQ(geom.mPointCount, 1);
    // List entries keep the polygon's index in the mesh, so the ignored polygons 3 and 4 still
    // count: the line is 5 and the point set is 6.
    EXPECT_EQ(geom.mPolyList[0], 2);
    EXPECT_EQ(geom.mLineList[0], 5);
    EXPECT_EQ(geom.mPointList[0], 6);
    EXPECT_TRUE(geom.mFlags & kMEGeomHasLines);
    EXPECT_TRUE(geom.mFlags & kMEGeomHasPoints);
    // Without material pointers every key is 0.
    EXPECT_EQ(geom.mTriSets[0].materialKey, 0);
    EXPECT_EQ(geom.mTriSets[0].orderKey, 0);
}

TEST(MEGeomDrawLists, TransparencyThreshold)
{
    struct Row {
        float tmax;
        bool transparent;
    };
    // The comparison is strict: a mTMax of exactly 0.01f still counts as opaque, and 0.011f is the
    // first row to be transparent.
    for (const Row& r : {Row{0.01f, false}, Row{0.011f, true}}) {
        SCOPED_TRACE(r.tmax);
        // Declared before geom so that it is destroyed after it; the geometry holds a pointer to
        // this material.
        MEMaterial mat(0, nullptr);
        mat.mTMax = r.tmax;
        mat.mTransparencyMap = 5;
        mat.mTextureMap = 3;
        GeomPtr g(QuadRow({0}));
        MEGeom geom(g.get());
        AttachMaterials(geom, {&mat});
        geom.SortGeomData();
        EXPECT_EQ((geom.mFlags & kMEGeomTransparent) != 0, r.transparent);
        // The transparency map enters the order key only for a transparent material: 5 << 16 is
        // 327680, while the opaque row gets 0 although its map is set too. The material key
        // carries the texture map, 3 << 16, in both rows.
        EXPECT_EQ(geom.mQuadSets[0].orderKey, r.transparent ? (5 << 16) : 0);
        EXPECT_EQ(geom.mQuadSets[0].materialKey, 3 << 16);
        // Rebuilding the lists drops the sorted state and the transparency result together, since
        // both come from the sort.
        geom.RebuildLists();
        EXPECT_FALSE(geom.mFlags & (kMEGeomSorted | kMEGeomTransparent));
    }
}

TEST(MEGeomDrawLists, IteratorMergesRunsByKey)
{
    // K1 sorts before K2 (orderKey ascending).
    const MEGeom::SetState K1{1, 9, 0}, K2{1, 9, 1}, K{1, 4, 0};
    struct Row {
        const char* name;
        std::vector<MEGeom::SetState> quads, tris, polys;
        std::vector<std::pair<int, int>> visits;  // (type, orderKey)
    };
    // In the visits type 1 is quads, 2 is triangles and 3 is larger polygons. Equal keys have no
    // single ranking among the kinds: in "mixed" triangles precede quads while a polygon run with
    // a later key is waiting, but with one key everywhere the polygon run goes first and quads
    // then precede triangles. A change to the tie handling must reproduce both rows.
    const Row rows[] = {
        {"mixed", {K1}, {K1, K2}, {K2}, {{2, 0}, {1, 0}, {3, 1}, {2, 1}}},
        {"one key everywhere", {K}, {K}, {K}, {{3, 0}, {1, 0}, {2, 0}}},
        {"empty", {}, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The runs are appended by hand to a geometry without a mesh, which shows that the
        // iterator needs nothing but the three run arrays.
        MEGeom geom;
        for (const auto& s : r.quads)
            geom.mQuadSets.Append(s);
        for (const auto& s : r.tris)
            geom.mTriSets.Append(s);
        for (const auto& s : r.polys)
            geom.mPolySets.Append(s);
        MESetIterator it(&geom);
        std::vector<std::pair<int, int>> got;
        // The type and key are read before the next call, and a null result ends the walk. An
        // iterator over empty runs or over a null geometry returns null on its first call.
        while (MESetIterator* cur = it.Next())
            got.push_back({cur->mType, cur->mOrderKey});
        EXPECT_EQ(got, r.visits);
    }
    MESetIterator none(nullptr);
    EXPECT_EQ(none.Next(), nullptr);
}

TEST(MEGeomDrawLists, CompareOrdersByOrderThenMaterialDescending)
{
    // The fields are used as polygon, material key and order key. With equal order keys a precedes
    // b because 5 is greater than 3; a also precedes c, whose larger material key 9 does not
    // matter because its order key 1 is greater than 0.
    const MEElemRec a{0, 5, 0}, b{1, 3, 0}, c{2, 9, 1};
    EXPECT_EQ(compareMEElemRec(&a, &b), -1);
    EXPECT_EQ(compareMEElemRec(&b, &a), 1);
    EXPECT_EQ(compareMEElemRec(&a, &c), -1);
    EXPECT_EQ(compareMEElemRec(&a, &a), 0);
    // The float follows three 32-bit integers and so lies at byte offset 12, where the comparison
    // finds the distance. The integers are zero in both records, leaving the distance as the sole
    // difference.
    struct Prox {
        int32_t f[3];
        float d;
    };
    const Prox near{{0, 0, 0}, 1.0f}, far{{0, 0, 0}, 2.0f};
    EXPECT_EQ(proxInfoSortDist(&near, &far), -1);
    EXPECT_EQ(proxInfoSortDist(&far, &near), 1);
    EXPECT_EQ(proxInfoSortDist(&near, &near), 0);
}

TEST(MEGeomDrawLists, GroupsCopiedByIndexAndByProximity)
{
    GeomPtr src(QuadRow(std::vector<int16_t>(10, 0)));
    GEOM_GroupAddElem(src.get(), "left", 0, nullptr);
    GEOM_GroupAddElem(src.get(), "right", 9, nullptr);
    src->Elem(9)->material = 1;
    src->AddMaterialName("a");
    src->AddMaterialName("b");
    MEGeom from(src.get());

    // Copying by index needs equal polygon counts. Eleven against ten is refused with -1, and the
    // target is left without the source's groups.
    GeomPtr eleven(QuadRow(std::vector<int16_t>(11, 0)));
    MEGeom other(eleven.get());
    EXPECT_EQ(other.CopyGroupsAndMaterials(&from), -1);
    EXPECT_EQ(other.mGeom->FindGroupByName("left"), -1);
    EXPECT_EQ(other.CopyGroupsAndMaterials(nullptr), -1);

    GeomPtr ten(QuadRow(std::vector<int16_t>(10, 0)));
    MEGeom to(ten.get());
    ASSERT_EQ(to.CopyGroupsAndMaterials(&from), 0);
    EXPECT_EQ(to.NumGeomMaterials(), 2);
    EXPECT_TRUE(GEOM_GroupIncludesElem(to.mGeom, "left", 0));
    EXPECT_TRUE(GEOM_GroupIncludesElem(to.mGeom, "right", 9));
    EXPECT_FALSE(GEOM_GroupIncludesElem(to.mGeom, "right", 8));
    EXPECT_EQ(to.mGeom->Elem(9)->material, 1);

    // Proximity: a quad centred at x = 9.4 takes the groups of the nearest polygon, 9.
    GeomPtr single(MakeMesh({{8.9f, 0, 0}, {9.9f, 0, 0}, {9.9f, 1, 0}, {8.9f, 1, 0}}, {{{0, 1, 2, 3}}}));
    // The centres of polygons 8 and 9 lie at x = 8.5 and 9.5, so 9.4 is 0.9 from one and 0.1 from
    // the other.
    MEGeom near(single.get());
    ASSERT_EQ(near.CreateGroupsByProximity(&from), 0);
    EXPECT_TRUE(GEOM_GroupIncludesElem(near.mGeom, "right", 0));
    // The centres needed for the search are temporary and are released in both geometries
    // afterwards.
    EXPECT_EQ(near.mPolyCenters, nullptr);
    EXPECT_EQ(from.mPolyCenters, nullptr);
    // Every centre 1e4 or more away (squared distance at least 1e8): polygon 0's groups.
    GeomPtr distant(
        MakeMesh({{2e4f, 0, 0}, {2e4f + 1, 0, 0}, {2e4f + 1, 1, 0}, {2e4f, 1, 0}}, {{{0, 1, 2, 3}}}));
    // The nearest source polygon is 9, about 19991 away, which squares to roughly 4e8. Getting
    // "left" instead of "right" therefore shows that the search found nothing within its limit and
    // fell back to polygon 0.
    MEGeom far(distant.get());
    ASSERT_EQ(far.CreateGroupsByProximity(&from), 0);
    EXPECT_TRUE(GEOM_GroupIncludesElem(far.mGeom, "left", 0));
    EXPECT_EQ(far.CreateGroupsByProximity(nullptr), -1);
}

TEST(MEGeomDrawLists, ClosestUnflaggedEdge)
{
    GeomPtr g(QuadRow({0, 0}));
    MEGeom geom(g.get());
    VERTEX p{1.0f, 0.5f, 0.0f};  // the shared edge's midpoint
    const int shared = geom.mEdgeList.FindEdge(2, 3, -1);
    EXPECT_EQ(geom.FindClosestUnflaggedEdge(&p), shared);
    // Edges with bit 0x20000 set are skipped, so the search moves to another edge even though this
    // one is at distance zero. Once all edges carry the bit there is no candidate and the result
    // is -1, as for an empty geometry.
    geom.mEdgeList.Edge(shared)->mEdgeFlags |= 0x20000;
    EXPECT_NE(geom.FindClosestUnflaggedEdge(&p), shared);
    for (int i = 0; i < geom.mEdgeList.NumEdges(); ++i)
        geom.mEdgeList.Edge(i)->mEdgeFlags |= 0x20000;
    EXPECT_EQ(geom.FindClosestUnflaggedEdge(&p), -1);
    MEGeom empty;
    EXPECT_EQ(empty.FindClosestUnflaggedEdge(&p), -1);
}

TEST(MEGeomDrawLists, VertexMembership)
{
    GeomPtr g(QuadRow({0, 0}));
    MEGeom geom(g.get());
    EXPECT_TRUE(geom.PolyIncludesVertex(1, 5));
    EXPECT_FALSE(geom.PolyIncludesVertex(0, 5));
    const int e = geom.mEdgeList.FindEdge(2, 3, -1);
    EXPECT_TRUE(geom.EdgeIncludesVertex(e, 3));
    EXPECT_FALSE(geom.EdgeIncludesVertex(e, 0));
    // An index one past the last edge gives false instead of reading beyond the list.
    EXPECT_FALSE(geom.EdgeIncludesVertex(geom.mEdgeList.NumEdges(), 0));
}

TEST(MEGeomDrawLists, FacingAndSilhouetteFromAnEye)
{
    GeomPtr cube(MakeCube());
    MEGeom geom(cube.get());
    const VERTEX eye{0, 0, 5};
    geom.ComputeBackfacingToVertex(&eye);
    int silhouettes = 0, front = 0;
    for (int i = 0; i < geom.mEdgeList.NumEdges(); ++i) {
        const MEEdge& e = *geom.mEdgeList.Edge(i);
        // Seen from z = 5, the +z face alone faces the eye. Its four edges each join a facing and
        // a non-facing polygon, so they are both front-facing and silhouette; the remaining eight
        // lie between two faces turned away and get neither flag.
        const bool onTop = geom.Vertex(e.mVert1)->z > 0 && geom.Vertex(e.mVert2)->z > 0;
        EXPECT_EQ((e.mEdgeFlags & kEdgeSilhouette) != 0, onTop);
        EXPECT_EQ((e.mEdgeFlags & kEdgeFrontFacing) != 0, onTop);
        silhouettes += (e.mEdgeFlags & kEdgeSilhouette) ? 1 : 0;
        front += (e.mEdgeFlags & kEdgeFrontFacing) ? 1 : 0;
        EXPECT_FALSE(e.mEdgeFlags & kEdgeMaterialBoundary);
    }
    EXPECT_EQ(silhouettes, 4);
    EXPECT_EQ(front, 4);

    // An eye in the plane of the +x face (x = 1): l = 0 counts as facing and as non-negative.
    const VERTEX inPlane{1, 0, 0};
    geom.ComputeBackfacingToVertex(&inPlane);
    const MEEdge& e = *geom.mEdgeList.Edge(geom.mEdgeList.FindEdge(3, 7, -1));  // +x and +y faces
    // The eye is one unit behind the +y face, so the flag can only come from the +x face, whose
    // plane distance is exactly 0.
    EXPECT_TRUE(e.mEdgeFlags & kEdgeFrontFacing);

    // Different materials on a non-silhouette edge mark a material boundary.
    geom.mGeom->Elem(0)->material = 1;
    const VERTEX above{0, 0, 5};
    // The edge flags reflect the mesh and eye at the time of this call, so it is repeated after
    // the material change. Both faces at the tested edge are turned away from the eye, which keeps
    // it from being a silhouette.
    geom.ComputeBackfacingToVertex(&above);
    const MEEdge& bottom = *geom.mEdgeList.Edge(geom.mEdgeList.FindEdge(0, 2, -1));  // -z and -x faces
    EXPECT_TRUE(bottom.mEdgeFlags & kEdgeMaterialBoundary);
}
