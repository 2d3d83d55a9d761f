// The unified mesh of a figure's body parts (layout, exclusions, hidden parts, refresh and hand-over)
// and welding the posed figure's seams, on small made figures and on the shipped test figure.
#include "QEngine/QEFigure.h"

#include "Base/BArrayString.h"
#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigureSubUnimesh.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEWeldGoals.h"
#include "tests/Base/GeomObjSupport.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One polygon through n vertices spaced along x from x0 at height y.
MeshPtr Strip(int n, float x0, float y)
{
    // The mesh comes with its deleter, so whoever holds the returned pointer owns it. With n = 5
    // and x0 = 3 the vertices run from x = 3.0 to 3.4, and every odd one is raised by 0.01, so the
    // outline is not a plain straight line.
    MeshPtr mesh(GEOM_Alloc(), GEOM_Free);
    std::vector<VERTEX> coords;
    for (int i = 0; i < n; ++i)
        coords.push_back({x0 + 0.1f * static_cast<float>(i), y + 0.01f * static_cast<float>(i % 2), 0.0f});
    // All n vertices go in as a single face. The tests rely on that: a merged mesh has as many
    // polygons as it has parts.
    GEOM_AddCoords(mesh.get(), coords.data(), nullptr, n, kElemFace, nullptr);
    return mesh;
}

BArrayString Names(std::initializer_list<const char*> names)
{
    // An empty list is a valid argument and gives an empty array, which the tests pass to exclude
    // nothing.
    BArrayString out;
    for (const char* n : names)
        out.Add(BString(n));
    return out;
}

// A figure hip > chest > head > (lEye, jaw), each with its own strip mesh and display list.
struct UniFigure : ::testing::Test {
    // Parents are made before their children, as each part takes its parent's pointer. The meshes
    // are handed out last, when all five actors exist.
    UniFigure()
    {
        figure = s.NewFigure("Fig", 1);
        hip = s.Root(figure, "hip", {0, 0.5f, 0}, {0, 0.6f, 0});
        chest = s.Part("chest", hip, {0, 0.6f, 0}, {0, 0.8f, 0});
        head = s.Part("head", chest, {0, 0.8f, 0}, {0, 0.9f, 0});
        eye = s.Part("lEye", head, {0, 0.85f, 0}, {0, 0.86f, 0});
        jaw = s.Part("jaw", head, {0, 0.82f, 0}, {0, 0.83f, 0});
        // The five vertex counts all differ, so an offset in the merged mesh tells which parts lie
        // before it.
        Give(hip, 10, 0.0f);
        Give(chest, 20, 0.0f);  // starts where the hip's strip does: coinciding vertices
        // From here on the strips lie apart: the chest's ends at x = 1.9, the head starts at 3.0,
        // the eye at 5.0 and the jaw at 7.0. Only hip and chest vertices can therefore coincide.
        Give(head, 5, 3.0f);
        Give(eye, 3, 5.0f);
        Give(jaw, 4, 7.0f);
    }
    // The geometry pointers must be cleared here. Members are destroyed in reverse order of
    // declaration, so the meshes go before the scene fixture, and an actor still alive then would
    // point at freed geometry.
    ~UniFigure() override
    {
        figure->FreeUniMeshData();
        for (QEActor3D* a : {hip, chest, head, eye, jaw}) {
            a->FreeDList();
            a->mGeom = nullptr;
            a->mTrackingGeom = nullptr;
            // A part a test took out of the figure belongs to nothing that frees it.
            if (figure->mActorList.FindIndex(a) < 1)
                delete a;
        }
    }
    // A fatal assertion returns only from this function, which must be void for it to compile. The
    // constructor then carries on, but gtest skips the test body after a fatal failure in the
    // fixture's constructor.
    void Give(QEActor3D* actor, int n, float x0)
    {
        meshes.push_back(Strip(n, x0, 0.0f));
        // The actor borrows the mesh while the vector owns it. Later push_backs may move the
        // owning pointers but not the mesh itself, so this address stays valid.
        actor->mGeom = meshes.back().get();
        actor->mTrackingGeom = nullptr;
        ASSERT_TRUE(actor->InitDList());
    }
    // Entries and Entry read the figure's own array of merged parts. It is rebuilt by each
    // CreateUniMeshData, so an index is good only until the next build.
    int Entries() const { return figure->mNumUniMeshActors; }
    QEActor3D* Entry(int i) const { return figure->mUniMeshActors[i]; }

    // Declared first and so destroyed last, after the meshes below.
    FigureScene s;
    QEFigure* figure = nullptr;
    QEActor3D *hip = nullptr, *chest = nullptr, *head = nullptr, *eye = nullptr, *jaw = nullptr;
    std::vector<MeshPtr> meshes;
};

TEST_F(UniFigure, PartsFollowEachOtherWithAllTheirVerticesAndTheirPolygonsInGroups)
{
    // The eye and jaw are dropped so that the layout is the three parts of 10, 20 and 5 vertices.
    figure->RemoveActor(eye);
    // RemoveActor only unlinks the part. Both removed actors stay alive, and the fixture's
    // destructor deletes them.
    figure->RemoveActor(jaw);
    ASSERT_EQ(figure->CreateUniMeshData(Names({})), 0);
    ASSERT_EQ(Entries(), 3);
    EXPECT_EQ(Entry(0), hip);
    EXPECT_EQ(Entry(1), chest);
    EXPECT_EQ(Entry(2), head);
    // Each offset is the sum of the vertex counts before it: 0 for the hip, 10 for the chest after
    // it, and 10 + 20 = 30 for the head.
    EXPECT_EQ(hip->mUniMeshVertexOffset, 0);
    EXPECT_EQ(chest->mUniMeshVertexOffset, 10);
    EXPECT_EQ(head->mUniMeshVertexOffset, 30);
    GEOM* merged = figure->mUniMeshGeom;
    ASSERT_NE(merged, nullptr);
    // 10 + 20 + 5 = 35: coinciding vertices are all kept, and only the vertex map ties them
    // together. Offsets therefore stay plain sums even where parts touch.
    EXPECT_EQ(merged->numbVerts, 35);
    EXPECT_EQ(merged->numbElems, 3);
    ASSERT_NE(figure->mUniMeshVertexMap, nullptr);
    // The chest's first ten vertices lie on the hip's: welding points them at the hip's.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(figure->mUniMeshVertexMap[10 + k], figure->mUniMeshVertexMap[k]) << k;
    // Vertex 34 is the head's last one. It coincides with no other vertex, so it maps to itself.
    EXPECT_EQ(figure->mUniMeshVertexMap[34], 34);
    // Each polygon in its actor's group, named by the whole internal name.
    for (int p = 0; p < 3; ++p) {
        // Group membership is a bit set in 32-bit words: slot 33, for instance, would be bit 1 of
        // word 1. The slot must be checked for being negative first, because it is used as an
        // index and a shift below.
        const int32_t slot = merged->FindGroupByName(Entry(p)->GetInternalName());
        ASSERT_GE(slot, 0) << Entry(p)->GetInternalName();
        EXPECT_NE(merged->Elem(p)->groupBits()[slot / 32] & (1u << (slot % 32)), 0u);
    }

    // assimp reads the written mesh as the three parts' polygons within their joint bounds.
    TempFolder folder;
    const std::string written = folder / "uni.obj";
    ASSERT_EQ(GEOM_WriteWavefrontObjFile(written.c_str(), merged), 1);
    // The expected file is put together by hand from the parts' own vertices, without the engine's
    // writer. The two agree only while the parts stand unposed, so that merged and modelled
    // positions are the same.
    std::ostringstream reference;
    // OBJ numbers vertices from 1 through the whole file, so the faces of the three parts start at
    // 1, 11 and 31.
    int first = 1;
    for (QEActor3D* part : {hip, chest, head}) {
        for (int v = 0; v < part->mGeom->numbVerts; ++v)
            reference << "v " << part->mGeom->verts[v].x << " " << part->mGeom->verts[v].y << " "
                      << part->mGeom->verts[v].z << "\n";
        reference << "f";
        for (int v = 0; v < part->mGeom->numbVerts; ++v)
            reference << " " << first + v;
        reference << "\n";
        first += part->mGeom->numbVerts;
    }
    const std::string refPath = folder / "ref.obj";
    std::ofstream(refPath) << reference.str();
    const AssimpInfo want = ReadAssimpInfo(refPath);
    const AssimpInfo got = ReadAssimpInfo(written);
    // Failing to read even the handwritten reference is taken as assimp being absent. Once that
    // file reads, a failure on the engine's file is a real one and is asserted below.
    if (!want.ok)
        GTEST_SKIP() << "assimp is not installed";
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.faces, want.faces);
    EXPECT_NEAR(got.box.minX, want.box.minX, 1e-5f);
    EXPECT_NEAR(got.box.maxX, want.box.maxX, 1e-5f);
    EXPECT_NEAR(got.box.minY, want.box.minY, 1e-5f);
    EXPECT_NEAR(got.box.maxY, want.box.maxY, 1e-5f);
}

TEST_F(UniFigure, HiddenPartsJoinForTheBuildAndAreHiddenAgain)
{
    chest->SetOnOff(false, false);
    ASSERT_EQ(figure->CreateUniMeshData(Names({})), 0);
    // All five parts have entries although the chest is off, and the next check shows that its own
    // switch is back to off.
    EXPECT_EQ(Entries(), 5);
    EXPECT_FALSE(chest->GetOnOff());
    // This switch is static and so shared by every actor. Left on after the build, it would affect
    // parts of other figures too.
    EXPECT_FALSE(QEActor3D::sIgnoreVisibilityParm);

    // The actor-list form leaves hidden parts out.
    BDynamicArray<QEActor3D*> none;
    // The list is empty, so the chest can be missing only because it is hidden: five parts less
    // one gives four entries.
    ASSERT_EQ(figure->CreateUniMeshData(&none), 0);
    EXPECT_EQ(Entries(), 4);
    EXPECT_FALSE(chest->GetOnOff());
}

TEST_F(UniFigure, ExcludingTheHeadTakesEverythingBelowItAlong)
{
    // Only the head is named, yet eye and jaw go with it, which leaves 5 - 3 = 2 entries.
    ASSERT_EQ(figure->CreateUniMeshData(Names({"head"})), 0);
    ASSERT_EQ(Entries(), 2);
    EXPECT_EQ(Entry(0), hip);
    EXPECT_EQ(Entry(1), chest);
    // Leaving a part out of the mesh must not switch it off in the scene, so all three still have
    // to report on.
    for (QEActor3D* a : {head, eye, jaw})
        EXPECT_TRUE(a->GetOnOff()) << a->GetInternalName();

    // By name alone, without the extremity rule: the jaw stays.
    ASSERT_EQ(figure->CreateUniMeshData(Names({"lEye"})), 0);
    EXPECT_EQ(Entries(), 4);

    // In the actor-list form just the listed actor goes. Head, eye and jaw hang below the chest
    // and still stay, so this form does not follow the hierarchy here.
    BDynamicArray<QEActor3D*> listed;
    listed.Append(chest);
    ASSERT_EQ(figure->CreateUniMeshData(&listed), 0);
    EXPECT_EQ(Entries(), 4);
    EXPECT_EQ(hip->mUniMeshVertexOffset, 0);
    // With the chest gone the head follows the hip's 10 vertices directly, where it stood at 30 in
    // the full layout. Offsets have to be read again after each build.
    EXPECT_EQ(head->mUniMeshVertexOffset, 10);
    EXPECT_TRUE(chest->GetOnOff());
}

TEST_F(UniFigure, APartWithoutPolygonsHasNoEntry)
{
    MeshPtr empty(GEOM_Alloc(), GEOM_Free);
    // The display list was built from the old strip, so it goes before the mesh under it is
    // swapped.
    chest->FreeDList();
    chest->mGeom = empty.get();
    ASSERT_EQ(figure->CreateUniMeshData(Names({})), 0);
    ASSERT_EQ(Entries(), 4);
    for (int i = 0; i < Entries(); ++i)
        EXPECT_NE(Entry(i), chest);
    // The empty mesh is a local and is freed when the test body ends, before the fixture's
    // destructor runs. Without this line the chest would still point at it during the clean-up.
    chest->mGeom = nullptr;
}

TEST_F(UniFigure, TheRefreshCopiesThePosedPartsUntilTheSubMeshTakesTheData)
{
    // No merged mesh has been built yet, and the refresh reports that as -1.
    EXPECT_EQ(figure->UpdateUniMeshData(), -1);
    ASSERT_EQ(figure->CreateUniMeshData(Names({})), 0);
    // Both matrices get the same move, since the test sets the pose directly instead of through
    // parameters. The order matters: matrices, then the changed mark, then WorldSpaceVerts to
    // compute the posed vertices, and only then the refresh that copies them.
    MAT_Translate(0.0f, 2.0f, 0.0f, chest->mWorldMatrix);
    MAT_Translate(0.0f, 2.0f, 0.0f, chest->mFullWorldMatrix);
    chest->SetChanged(true);
    ASSERT_NE(chest->WorldSpaceVerts(), nullptr);
    ASSERT_EQ(figure->UpdateUniMeshData(), 0);
    const VERTEX* merged = figure->mUniMeshGeom->verts;
    // The chest's vertices begin at 10 in the merged mesh. Vertex 1, modelled at y = 0.01, has to
    // arrive as 2.01 in slot 11.
    for (int k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ(merged[10 + k].y, chest->mGeom->verts[k].y + 2.0f) << k;
    const int32_t polys = figure->mUniMeshGeom->numbElems;
    EXPECT_EQ(figure->mUniMeshGeom->numbElems, polys);

    // The sub-mesh builds through the figure and then keeps the result, so the figure is left
    // without merged data and its refresh answers -1 again.
    QEFigureSubUnimesh sub(figure);
    ASSERT_EQ(sub.CreateUniMeshData(Names({})), 0);
    EXPECT_NE(sub.mGeom, nullptr);
    EXPECT_EQ(figure->UpdateUniMeshData(), -1);

    // The actor array alone missing gives -2.
    ASSERT_EQ(figure->CreateUniMeshData(Names({})), 0);
    // The array is set aside and put back afterwards, so that the fixture's FreeUniMeshData finds
    // the data complete.
    QEActor3D** actors = figure->mUniMeshActors;
    figure->mUniMeshActors = nullptr;
    EXPECT_EQ(figure->UpdateUniMeshData(), -2);
    figure->mUniMeshActors = actors;
}

TEST_F(UniFigure, SeamVerticesSnapInTheMergedMeshOnlyAndWhereTheMapSaysSo)
{
    // The head's first vertex is welded to the hip's vertex 4; its second has -1.
    head->mWeldGoals.actors[0] = hip;
    // A weld map has one entry for each vertex of the part that owns it, giving the partner's
    // vertex or -1 for none. Zeroed memory would mean partner vertex 0 everywhere, so the loop
    // below writes all five entries.
    head->mWeldGoals.maps[0] = static_cast<int32_t*>(MEM_Calloc(5, sizeof(int32_t), 0));
    head->mWeldGoals.count = 1;
    for (int k = 0; k < 5; ++k)
        head->mWeldGoals.maps[0][k] = k == 0 ? 4 : -1;
    // Copies, not references: they must hold the values from before the build to show that the
    // part's own mesh did not change.
    const VERTEX own0 = head->mGeom->verts[0], own1 = head->mGeom->verts[1];
    ASSERT_EQ(figure->CreateUniMeshData(Names({})), 0);
    const VERTEX* merged = figure->mUniMeshGeom->verts;
    const int32_t at = head->mUniMeshVertexOffset;
    // The head starts at 30. Merged vertex 30 moves from x = 3.0 to the hip's vertex 4 at 0.4,
    // while vertex 31 has -1 and stays at 3.1.
    EXPECT_FLOAT_EQ(merged[at].x, hip->mGeom->verts[4].x);
    EXPECT_FLOAT_EQ(merged[at + 1].x, own1.x);
    EXPECT_EQ(figure->mUniMeshVertexMap[at], figure->mUniMeshVertexMap[4]) << "welded onto the hip's vertex";
    EXPECT_FLOAT_EQ(head->mGeom->verts[0].x, own0.x) << "the part's own mesh is left alone";
}

// ---- welding ------------------------------------------------------------------------------------

TEST_F(UniFigure, WeldingTakesThePartnersPositionsAndInShadedStylesItsNormals)
{
    // The chest's first three vertices meet the hip's 0, 1 and 2; its fourth map entry is -1.
    for (QEActor3D* a : {hip, chest})
        a->mFlags |= kActorBend;
    // The goal sits on the chest, so the chest is the side that moves. The hip gives its positions
    // and normals and is not changed for this seam.
    chest->mWeldGoals.actors[0] = hip;
    chest->mWeldGoals.maps[0] = static_cast<int32_t*>(MEM_Calloc(20, sizeof(int32_t), 0));
    chest->mWeldGoals.count = 1;
    for (int k = 0; k < 20; ++k)
        chest->mWeldGoals.maps[0][k] = k < 3 ? k : -1;
    // Raising the chest by 1 parts the two strips. Otherwise their first vertices would coincide
    // already and the weld would have nothing to show.
    MAT_Translate(0.0f, 1.0f, 0.0f, chest->mWorldMatrix);
    MAT_Translate(0.0f, 1.0f, 0.0f, chest->mFullWorldMatrix);
    // Welding works on the posed vertices in the edge lists, so both actors need theirs computed
    // before WeldActors is called.
    for (QEActor3D* a : {hip, chest}) {
        a->SetChanged(true);
        ASSERT_NE(a->WorldSpaceVerts(), nullptr);
    }
    EDGELIST* own = chest->mEdgeList;
    const EDGELIST* theirs = hip->mEdgeList;
    // No unit normal has a component of 9, so a 9 found afterwards proves that the weld did not
    // write there.
    const VERTEX marker = {9, 9, 9};
    // Each run marks all normals afresh but leaves the positions alone, so the second run starts
    // from vertices that the first has already welded.
    auto run = [&](int style) {
        chest->mDisplayStyle = style;
        for (int k = 0; k < 20; ++k)
            own->vertNormals[k] = marker;
        figure->WeldActors(false);
    };

    run(1);
    // The hip's first three heights are 0, 0.01 and 0. The chest's stood exactly 1 above them
    // before the weld.
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(own->workVerts[k].y, theirs->workVerts[k].y) << k;
        EXPECT_FLOAT_EQ(own->vertNormals[k].x, 9.0f) << "wireframe keeps its normals";
    }
    // Vertex 3 is modelled at y = 0.01 and posed to 1.01, and there it remains.
    EXPECT_FLOAT_EQ(own->workVerts[3].y, chest->mGeom->verts[3].y + 1.0f) << "a -1 entry stays put";

    // The same seam in a shaded style now takes over the normals as well, but still only for the
    // three mapped vertices.
    run(5);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(own->vertNormals[k].x, theirs->vertNormals[k].x) << k;
    EXPECT_FLOAT_EQ(own->vertNormals[3].x, 9.0f);
    EXPECT_EQ(chest->mGeomChanged, 1);
}

TEST_F(UniFigure, CreaseDuplicatesOfWeldedVerticesShadeAsTheirSourceAndFollowThePose)
{
    // Two boxes stacked: the chest's bottom corners sit on the hip's top ones. Their right-angled
    // edges are creases, so every corner has duplicates in the display meshes.
    meshes.push_back(Box({0, 0, 0}, {1, 1, 1}));
    hip->mGeom = meshes.back().get();
    meshes.push_back(Box({0, 1, 0}, {1, 2, 1}));
    chest->mGeom = meshes.back().get();
    // The actors got new meshes, so their display lists are built again before anything reads the
    // edge lists or crease data.
    for (QEActor3D* a : {hip, chest}) {
        ASSERT_TRUE(a->InitDList());
        a->mFlags |= kActorBend;
    }
    MEGeom* mesh = chest->mMeshObject->mGeom;
    // Without crease duplicates every loop over K below would be empty and would prove nothing.
    ASSERT_GT(mesh->mNumCreaseVerts, 0);
    // Slots 0 to 7 of the edge list's arrays belong to the box's corners, and slots V to V + K - 1
    // to their crease duplicates.
    const int32_t V = 8, K = mesh->mNumCreaseVerts;
    chest->mWeldGoals.actors[0] = hip;
    chest->mWeldGoals.maps[0] = static_cast<int32_t*>(MEM_Calloc(V, sizeof(int32_t), 0));
    chest->mWeldGoals.count = 1;
    // In the corner numbering bit 2 tells top from bottom. The chest's bottom corners 0, 1, 4 and
    // 5 map to the hip's top corners 2, 3, 6 and 7, while its own top corners get -1.
    for (int k = 0; k < V; ++k)
        chest->mWeldGoals.maps[0][k] = (k & 2) != 0 ? -1 : (k | 2);
    MAT_Translate(0.3f, 0.0f, 0.0f, chest->mWorldMatrix);  // the pose opens the seam
    MAT_Translate(0.3f, 0.0f, 0.0f, chest->mFullWorldMatrix);
    for (QEActor3D* a : {hip, chest}) {
        a->SetChanged(true);
        ASSERT_NE(a->WorldSpaceVerts(), nullptr);
    }
    EDGELIST* own = chest->mEdgeList;
    // Marked, so that what the weld leaves alone shows.
    const VERTEX marker = {9, 9, 9};
    // The normals array needs room for the duplicates behind the corners. The returned pointer is
    // stored back at once, since the old one may no longer be valid after resizing.
    VERTEX* normals = static_cast<VERTEX*>(MEM_TotalSize(own->vertNormals, V + K));
    ASSERT_NE(normals, nullptr);
    own->vertNormals = normals;
    // The marking comes after WorldSpaceVerts, so correct positions found in these slots later can
    // only have been written by the weld.
    for (int d = 0; d < K; ++d) {
        own->vertNormals[V + d] = marker;
        own->workVerts[V + d] = marker;
    }
    chest->mDisplayStyle = 5;
    figure->WeldActors(false);

    EXPECT_NE(mesh->mFlags & kMEGeomExternalNormals, 0u) << "the mesh reads the edge list's normals";
    // The mesh does not copy the normals but points straight into the edge list's arrays, which
    // makes the release order at the end of this test matter.
    EXPECT_EQ(mesh->mVertNormals, own->vertNormals);
    EXPECT_EQ(mesh->mPolyNormals, own->polyNormals);
    // Counts the duplicates that go through the welded branch, so that the test cannot pass with
    // that branch never taken.
    int welded = 0;
    for (int d = 0; d < K; ++d) {
        // Names the corner this duplicate was split from. It is always below V here, so it can
        // index the weld map's pattern and the work vertices alike.
        const int32_t source = mesh->mCreaseOrigVerts[d];
        const VERTEX& n = own->vertNormals[V + d];
        // A clear bit 2 marks a bottom corner, which is welded. A duplicate of corner 4, for
        // example, has to carry the normal of the hip's corner 6.
        if ((source & 2) == 0) {
            const VERTEX& partner = hip->mEdgeList->vertNormals[source | 2];
            EXPECT_FLOAT_EQ(n.x, partner.x) << d;
            EXPECT_FLOAT_EQ(n.y, partner.y) << d;
            EXPECT_FLOAT_EQ(n.z, partner.z) << d;
            ++welded;
        } else {
            EXPECT_FLOAT_EQ(n.x, 9.0f) << d << ": its source is not welded";
        }
        // Every crease vertex stands where its (posed, welded) source does.
        const VERTEX& at = own->workVerts[V + d];
        const VERTEX& from = own->workVerts[source];
        EXPECT_FLOAT_EQ(at.x, from.x) << d;
        EXPECT_FLOAT_EQ(at.y, from.y) << d;
        EXPECT_FLOAT_EQ(at.z, from.z) << d;
    }
    EXPECT_GT(welded, 0);
    // Corner 0 of the chest was posed to x = 0.3 and is back at 0, on the hip's corner 2.
    EXPECT_FLOAT_EQ(own->workVerts[0].x, hip->mEdgeList->workVerts[2].x) << "the seam closed";

    // The list goes first: the mesh no longer reads its normals.
    chest->FreeDList();
    // The arrays belong to the edge list that has just been freed. Flag and pointer have to be
    // cleared with it, or the mesh would read freed memory.
    EXPECT_EQ(mesh->mFlags & kMEGeomExternalNormals, 0u);
    EXPECT_EQ(mesh->mVertNormals, nullptr);
}

// The shipped test figure: after the chest is posed its four seam vertices sit on the hip's.
TEST(QEFigureWeld, TheTestFiguresSeamStaysClosedWhenTheChestTurns)
{
    const std::string content =
        std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() +
        "/Runtime/libraries/character/TestFigure.wf2";
    // The check comes before any global is changed, so skipping leaves nothing to put back.
    if (!std::filesystem::exists(content))
        GTEST_SKIP() << "no shipped content at " << content;
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    gIOFlags = kIOStandard;
    gIOFlags2 = 0;
    QEGeomHandler* savedHandler = gGeomHandler;
    {
        // The nested scopes set the order of destruction: the scene and its figure go first, then
        // the cache that served their geometry, and last the old handler is put back.
        QEGeomHandler cache;
        gGeomHandler = &cache;
        {
            FigureScene s;
            ASSERT_EQ(s.scene.ReadScript(":Runtime:libraries:character:TestFigure.wf2", 1, nullptr, 1, 0, 1),
                      0);
            ASSERT_EQ(s.scene.mFigureList.Count(), 1);
            // These engine lists count from 1, so this is the first and only figure read.
            QEFigure* figure = s.scene.mFigureList.NthItem(1);
            QEActor3D* hip = figure->FindBodyPartByInternalName("hip");
            QEActor3D* chest = figure->FindBodyPartByInternalName("chest");
            ASSERT_TRUE(hip != nullptr && chest != nullptr);
            // Unlike the tests above, the map is worked out from the geometry here. The first
            // argument owns it and the second is the partner whose vertices it names.
            SetActorWeldGoals(chest, hip);
            ASSERT_EQ(chest->mWeldGoals.count, 1);
            // Counts the entries that name a partner. An empty seam would let every later distance
            // check pass unseen.
            int seam = 0;
            for (int k = 0; k < chest->mGeom->numbVerts; ++k)
                seam += chest->mWeldGoals.maps[0][k] >= 0 ? 1 : 0;
            ASSERT_EQ(seam, 4);

            chest->mFlags |= kActorBend;
            chest->SetParmValue("xrot", 30.0f);
            // Called on the hip so that the new rotation reaches the chest below it. The posed
            // vertices are computed only after this.
            hip->ApplyParms();
            for (QEActor3D* a : {hip, chest}) {
                a->SetChanged(true);
                ASSERT_NE(a->WorldSpaceVerts(), nullptr);
            }
            // Holds the widest gap along the seam before the weld. It must exceed 1e-3, so that
            // the bound of 1e-6 afterwards shows the weld at work and not a seam that never
            // opened.
            float apart = 0.0f;
            for (int k = 0; k < chest->mGeom->numbVerts; ++k) {
                const int32_t g = chest->mWeldGoals.maps[0][k];
                if (g >= 0)
                    apart =
                        std::max(apart, Dist(chest->mEdgeList->workVerts[k], hip->mEdgeList->workVerts[g]));
            }
            EXPECT_GT(apart, 1e-3f) << "the turned chest opens the seam";
            figure->WeldActors(false);
            for (int k = 0; k < chest->mGeom->numbVerts; ++k) {
                const int32_t g = chest->mWeldGoals.maps[0][k];
                if (g < 0)
                    continue;
                EXPECT_LT(Dist(chest->mEdgeList->workVerts[k], hip->mEdgeList->workVerts[g]), 1e-6f) << k;
            }
        }
    }
    gGeomHandler = savedHandler;
}

}  // namespace

namespace {

// Two quads side by side as separate polygons whose common edge has two vertices each, in the
// groups "hip", "chest" and one no actor claims.
GEOM* FullBody()
{
    // Returned as a bare pointer with no deleter. The test hands it to the geometry cache and does
    // not free it itself.
    GEOM* mesh = GEOM_Alloc();
    // The common edge runs from (1,0,0) to (1,1,0). It is corners 1 and 2 of the left quad but
    // corners 0 and 3 of the right one, and the welding check below pairs them in that way.
    const VERTEX left[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const VERTEX right[4] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
    GEOM_AddCoords(mesh, left, nullptr, 4, kElemFace, nullptr);
    GEOM_AddCoords(mesh, right, nullptr, 4, kElemFace, nullptr);
    char cleaned[64];
    for (const char* group : {"hip", "chest", "stray"}) {
        int32_t word = 0;
        // AddGroupName returns the bit and stores the index of its word, and both are needed to
        // mark a polygon.
        const uint32_t bit = mesh->AddGroupName(group, &word, cleaned, sizeof cleaned);
        // Polygon 0 goes into "hip" and "stray", polygon 1 into "chest". Polygon 0 thus starts
        // with bits 0 and 2, the value 5.
        const int poly = std::string(group) == "chest" ? 1 : 0;
        mesh->Elem(poly)->groupBits()[word] |= bit;
    }
    return mesh;
}

}  // namespace

TEST(QEFigureMetastream, TheFullBodyMeshBecomesTheFiguresOneBendableProp)
{
    QEGeomHandler* savedHandler = gGeomHandler;
    {
        QEGeomHandler cache;
        gGeomHandler = &cache;
        FigureScene s;
        QEFigure* figure = s.NewFigure("Fig", 1);
        figure->SetInternalName("Figure 1");
        QEActor3D* hip = s.Root(figure, "hip", {0, 0, 0}, {0, 0.5f, 0});
        QEActor3D* chest = s.Part("chest", hip, {0, 0.5f, 0}, {0, 1, 0});
        // Both storage names equal a group name in the body mesh. No actor is called "stray",
        // which makes that group the unclaimed one.
        std::strcpy(hip->mStorageName, "hip");
        std::strcpy(chest->mStorageName, "chest");
        // There is no such file to read, so the body mesh can only come from the cache, where it
        // is entered under this same path.
        std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, "%s", "/no/such/body.obj");
        GEOM* body = FullBody();
        ASSERT_EQ(cache.AddFileGeom(body, "_FULL_BODY_", 0, 0, figure->mFigureResFile, 1), 1);

        EXPECT_EQ(figure->InitMetastream(), 0);
        ASSERT_NE(figure->mBendables, nullptr);
        ASSERT_EQ(figure->mBendables->Count(), 1);
        QEActor3D* prop = figure->mBendables->NthItem(1)->mActor;
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->GetType(), QESceneObject::kPropID);
        // The name is built from the internal name "Figure 1" set above, not from the "Fig" the
        // figure was made with.
        EXPECT_STREQ(prop->GetName(), "Figure 1_BENDABLE");
        EXPECT_TRUE(prop->GetOnOff());
        EXPECT_EQ(prop->mFigure, figure);
        EXPECT_EQ(prop->mGeom, body) << "the cache's mesh";
        EXPECT_EQ(prop->mParent, nullptr);
        EXPECT_TRUE(s.scene.mActorList.Includes(prop)) << "a top actor of the scene";
        // Welded: both quads name the same two vertices along their common edge.
        const std::vector<int32_t> a = CornerList(body, 0), b = CornerList(body, 1);
        // Before welding each quad had its own copy of (1,0,0) and of (1,1,0). The corner lists
        // now have to name shared vertices, while the corner order within each quad is unchanged.
        EXPECT_EQ(a[1], b[0]);
        EXPECT_EQ(a[2], b[3]);
        // The groups no actor claims are emptied and unnamed, the others kept.
        std::vector<std::string> names;
        // Clearing a group does not close the gap: the slot stays with an empty name, so the bits
        // of other groups keep their meaning.
        for (int32_t g = 0; g < 3; ++g)
            names.push_back(body->GroupName(g));
        EXPECT_EQ(names, (std::vector<std::string>{"hip", "chest", ""}));
        // The value falls from 5 to 1: the bit of "stray" is gone and the one of "hip" is kept.
        EXPECT_EQ(body->Elem(0)->groupBits()[0], 1u);

        // A figure with a bendable makes no second one.
        EXPECT_EQ(figure->InitMetastream(), 0);
        EXPECT_EQ(figure->mBendables->Count(), 1);

        // Without a full-body mesh in the cache the prop comes without geometry.
        QEFigure* other = s.NewFigure("Other", 2);
        other->SetInternalName("Figure 2");
        s.Root(other, "hip", {0, 0, 0}, {0, 0.5f, 0});
        // A missing body mesh is not an error: the call still returns 0 and the prop exists with a
        // null mGeom, which code using the prop has to expect.
        EXPECT_EQ(other->InitMetastream(), 0);
        ASSERT_NE(other->mBendables, nullptr);
        ASSERT_EQ(other->mBendables->Count(), 1);
        EXPECT_EQ(other->mBendables->NthItem(1)->mActor->mGeom, nullptr);
        EXPECT_STREQ(other->mBendables->NthItem(1)->mActor->GetName(), "Figure 2_BENDABLE");
        // Deleting the bendables takes the prop out of the scene.
        const int32_t before = s.scene.mActorList.Count();
        other->DeleteBendables();
        EXPECT_EQ(other->mBendables, nullptr);
        EXPECT_EQ(s.scene.mActorList.Count(), before - 1);
        // Only the second figure's prop has left the scene; the first figure's must still be
        // listed.
        EXPECT_TRUE(s.scene.mActorList.Includes(prop));
    }
    gGeomHandler = savedHandler;
}
