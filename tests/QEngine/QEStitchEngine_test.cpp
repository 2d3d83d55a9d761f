// Simulation objects on small cloth meshes the tests make: the 3×3 solver, soft decorations following
// a moved cloth triangle, rigid pieces and their placement over a quad's fan triangles, the "tough"
// check, the free labelling form, and the solver-side records and callback answers.
#include "QEngine/QEStitchEngine.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BVertGroupProperty.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothSettings.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace qestitchengine_test {

namespace {

class StitchEngineTest : public ::testing::Test {
protected:
    // The mesh becomes the cloth actor's; groups name their vertices.
    QEActor3D* MakeCloth(const std::vector<VERTEX>& v, const std::vector<std::vector<int32_t>>& polys)
    {
        mesh.reset(MakeMeshFromLists(v, polys));
        actor = s.FreeActor("cloth");
        EXPECT_EQ(actor->SetGeom(mesh.get(), nullptr, false), 0);
        actor->ApplyParms();
        actor->mFlags |= kActorWorldVertsStale;
        actor->ComputeWorldSpaceVerts(false);
        EXPECT_NE(actor->mEdgeList, nullptr);
        sim.CreateStichMesh(nullptr, actor, 30.48f);
        return actor;
    }
    void Group(const char* name, const std::vector<int32_t>& verts)
    {
        BVertGroupProperty* g = actor->AddVertsGroupByName(name);
        for (int32_t v : verts)
            g->mVerts.SetBit(v);
    }
    VERTEX& P(int32_t v) { return actor->mEdgeList->workVerts[v]; }

    GeomPtr mesh;  // outlives the scene, whose actor borrows it
    FigureScene s;
    QEActor3D* actor = nullptr;
    QESimObject sim;
};

void ExpectNear(const VERTEX& got, const VERTEX& want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// A quarter turn about y followed by a shift: a rigid move.
VERTEX Moved(const VERTEX& p)
{
    return {p.z + 2.0f, p.y + 0.5f, -p.x - 1.0f};
}

}  // namespace

TEST(StitchEngineFree, CramerSolvesTheIntegerSystemExactly)
{
    const float m[3][3] = {{2, -3, 2}, {-1, 7, -1}, {5, 2, 3}};
    float a = 0, b = 0, c = 0;
    EXPECT_TRUE(Linear3x3Solver(m, -1, 17, 4, a, b, c));
    EXPECT_EQ(a, -7.0f);
    EXPECT_EQ(b, 3.0f);
    EXPECT_EQ(c, 11.0f);
}

TEST(StitchEngineFree, NewObjectsHoldTheirRoleGroupsAndKeepTheSceneObject)
{
    QESimObject o;
    ASSERT_EQ(o.fixOnBodyGroups.Count(), 1u);
    EXPECT_STREQ(o.fixOnBodyGroups[0].c_str(), "_constrained_");
    ASSERT_EQ(o.transformGroups.Count(), 1u);
    EXPECT_STREQ(o.transformGroups[0].c_str(), "_choreographed_");
    EXPECT_EQ(o.choreGraphedGroups.Count(), 0u);
    EXPECT_EQ(o.dynamicGroups.Count(), 0u);
    EXPECT_EQ(o.softDecorations.Capacity(), 8);
    EXPECT_EQ(o.softDecorations.GrowBy(), 4);
    EXPECT_FALSE(o.softPrepared);

    // Without a scene object the decoration steps read nothing and change nothing.
    o.PreProcessSoftDecorations();
    o.PreProcessRigidDecorations();
    o.PostProcessSoftDecorations();
    EXPECT_EQ(o.softDecorations.Count(), 0);
    EXPECT_FALSE(o.softPrepared);

    // The channel that goes away is forgotten together with the provider link.
    {
        BDependentProvider channel;
        channel.AddDependent(&o);
        o.clothChannel = reinterpret_cast<QEClothDynamicsParm*>(&channel);
    }
    EXPECT_EQ(o.clothChannel, nullptr);
    EXPECT_TRUE(o.Providers() == nullptr || o.Providers()->Count() == 0);
}

TEST_F(StitchEngineTest, SoftDecorationInTheClothPlaneFollowsARigidMoveExactly)
{
    // Cloth: two triangles of a unit square; decoration: a small triangle lying in its plane.
    MakeCloth({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.3f, 0, 0.2f}, {0.4f, 0, 0.2f}, {0.3f, 0, 0.3f}},
              {{0, 1, 3}, {0, 3, 2}, {4, 5, 6}});
    Group("_softDecorated_", {4, 5, 6});
    sim.PreProcessSoftDecorations();
    ASSERT_TRUE(sim.softPrepared);
    ASSERT_EQ(sim.softDecorations.Count(), 3);
    const DecalVert& d = sim.softDecorations[0];
    EXPECT_EQ(d.vertex, 4);
    EXPECT_EQ(d.anchor, 0);
    EXPECT_EQ(d.edgeEnd, 3) << "the farthest neighbour";
    EXPECT_EQ(d.sideEnd, 1) << "the first of two equally perpendicular ones";
    EXPECT_EQ(d.neighbours.Count(), 3);
    // (0.3, 0, 0.2) = 0.2·(1, 0, 1) + 0.1·(1, 0, 0) + 0·(0, 1, 0).
    EXPECT_NEAR(d.coords[0], 0.2f, 1e-6f);
    EXPECT_NEAR(d.coords[1], 0.1f, 1e-6f);
    EXPECT_EQ(d.coords[2], 0.0f);

    std::vector<VERTEX> rest(actor->mEdgeList->workVerts, actor->mEdgeList->workVerts + 7);
    for (int v = 0; v < 4; ++v)
        P(v) = Moved(rest[v]);
    sim.PostProcessSoftDecorations();
    for (int v = 4; v < 7; ++v)
        ExpectNear(P(v), Moved(rest[v]));
}

TEST_F(StitchEngineTest, WithoutTheSoftGroupTheDecorationsEmptyAndPreparedStays)
{
    MakeCloth({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.3f, 0, 0.2f}}, {{0, 1, 3}, {0, 3, 2}});
    sim.PreProcessSoftDecorations();
    EXPECT_EQ(sim.softDecorations.Count(), 0);
    EXPECT_FALSE(sim.softPrepared);

    Group("_softDecorated_", {4});
    sim.PreProcessSoftDecorations();
    ASSERT_EQ(sim.softDecorations.Count(), 1);
    ASSERT_TRUE(actor->RemoveVertsGroupByName("_softDecorated_"));
    sim.PreProcessSoftDecorations();
    EXPECT_EQ(sim.softDecorations.Count(), 0);
    EXPECT_TRUE(sim.softPrepared);
}

TEST_F(StitchEngineTest, AnAnchorWithOneUsableNeighbourLeavesItsDecorationInPlace)
{
    // The nearest cloth vertex 0 ends a lone line: one neighbour, no frame.
    MakeCloth({{0, 0, 0}, {1, 0, 0}, {0.1f, 0.1f, 0}}, {{0, 1}});
    Group("_softDecorated_", {2});
    sim.PreProcessSoftDecorations();
    ASSERT_EQ(sim.softDecorations.Count(), 1);
    EXPECT_EQ(sim.softDecorations[0].edgeEnd, -1);
    P(0) = {5, 5, 5};
    sim.PostProcessSoftDecorations();
    ExpectNear(P(2), {0.1f, 0.1f, 0});
}

TEST_F(StitchEngineTest, RigidPatchesSplitIntoPiecesFromTheirLowestVertices)
{
    // Cloth: two unit quads side by side at y = 0; one decoration triangle hovers over each.
    MakeCloth({{0, 0, 0},
               {1, 0, 0},
               {2, 0, 0},
               {0, 0, 1},
               {1, 0, 1},
               {2, 0, 1},
               {0.2f, 0.1f, 0.2f},
               {0.6f, 0.1f, 0.2f},
               {0.2f, 0.1f, 0.6f},
               {1.2f, 0.1f, 0.2f},
               {1.6f, 0.1f, 0.2f},
               {1.2f, 0.1f, 0.6f}},
              {{0, 3, 4, 1}, {1, 4, 5, 2}, {8, 7, 6}, {11, 10, 9}});
    Group("_rigidDecorated", {6, 7, 8, 9, 10, 11});
    sim.PreProcessRigidDecorations();
    ASSERT_EQ(sim.rigidDecorations.Count(), 2);
    for (int k = 0; k < 2; ++k) {
        const BArray<DecalVert>& piece = sim.rigidDecorations[k];
        ASSERT_EQ(piece.Count(), 3);
        EXPECT_EQ(piece[0].vertex, 6 + 3 * k) << "each piece starts at its lowest vertex";
        EXPECT_EQ(piece[0].polygon, k) << "the quad below";
        EXPECT_EQ(piece[0].anchor, k == 0 ? 0 : 1);
        EXPECT_EQ(piece[1].fanCoords.Count(), 2) << "a quad has two fan triangles";
    }

    // The free form labels the same reference polygons.
    PreProcessRigidDecorations(actor);
    EXPECT_TRUE(GEOM_GroupIncludesElem(mesh.get(), "rigidSet0", 0));
    EXPECT_FALSE(GEOM_GroupIncludesElem(mesh.get(), "rigidSet0", 1));
    EXPECT_TRUE(GEOM_GroupIncludesElem(mesh.get(), "rigidSet1", 1));
    EXPECT_FALSE(GEOM_GroupIncludesElem(mesh.get(), "rigidSet1", 0));

    // One decorated vertex is one piece of one entry.
    actor->RemoveVertsGroupByName("_rigidDecorated");
    Group("_rigidDecorated", {10});
    sim.PreProcessRigidDecorations();
    ASSERT_EQ(sim.rigidDecorations.Count(), 1);
    ASSERT_EQ(sim.rigidDecorations[0].Count(), 1);
    EXPECT_EQ(sim.rigidDecorations[0][0].vertex, 10);

    // An empty remaining set gives no piece and stays as it is.
    BBitArray none(12);
    BArray<int32_t> out;
    out.Append(3);
    EXPECT_FALSE(SubDivideDecorated(actor, none, none, out));
    EXPECT_EQ(out.Count(), 0);
    EXPECT_EQ(none.CountBits(), 0);
    EXPECT_EQ(none.BitCount(), 12);
}

TEST_F(StitchEngineTest, RigidVerticesFollowTheirFanTriangleOrTheAverageOfBoth)
{
    // Reference quad c0..c3 = (0,0,0), (0,0,1), (1,0,1), (1,0,0): fan triangles (c0,c1,c2), (c0,c2,c3).
    // Vertex 4 lies over the first triangle (a = b = 0.3), 6 over the second only, 5 over neither.
    MakeCloth({{0, 0, 0},
               {0, 0, 1},
               {1, 0, 1},
               {1, 0, 0},
               {0.3f, 0.1f, 0.6f},
               {-0.2f, 0.1f, 0.5f},
               {0.6f, 0.1f, 0.3f}},
              {{0, 1, 2, 3}, {4, 5, 6}});
    Group("_rigidDecorated", {4, 5, 6});
    sim.PreProcessRigidDecorations();
    ASSERT_EQ(sim.rigidDecorations.Count(), 1);
    ASSERT_EQ(sim.rigidDecorations[0][0].polygon, 0);

    // Only c3 moves, stretching the second triangle: e2 becomes (2, 0, 0).
    P(3) = {2, 0, 0};
    sim.PostProcessRigidDecorations();
    ExpectNear(P(4), {0.3f, 0.1f, 0.6f});  // the first triangle alone, which did not move
    // Over neither: first triangle gives (-0.2, 0.1, 0.5); the second 0.5·(1,0,1) − 0.7·(2,0,0) + 0.1·y.
    ExpectNear(P(5), {(-0.2f + -0.9f) / 2, 0.1f, 0.5f});
    // The second alone: 0.3·(1,0,1) + 0.3·(2,0,0) + 0.1·y.
    ExpectNear(P(6), {0.9f, 0.1f, 0.3f});
}

TEST_F(StitchEngineTest, AShortEdgeMakesExactlyItsPolygonsTough)
{
    // Triangle 1 and 2 share the 0.0005 edge 1–3; triangle 3 has a 0.002 edge, triangle 0 unit edges.
    MakeCloth({{0, 0, 0},
               {1, 0, 0},
               {0, 0, 1},
               {1.0005f, 0, 0},
               {1, 0, 1},
               {1, 0, -1},
               {5, 0, 0},
               {5.002f, 0, 0},
               {5, 0, 1}},
              {{0, 1, 2}, {1, 3, 4}, {3, 1, 5}, {6, 7, 8}});
    CheckGeomtry(actor);
    ASSERT_GE(GEOM_FindGroupByName(mesh.get(), "tough"), 0);
    const bool want[4] = {false, true, true, false};
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(GEOM_GroupIncludesElem(mesh.get(), "tough", e) != 0, want[e]) << "polygon " << e;
    CheckGeomtry(nullptr);  // reported, nothing done
}

TEST(StitchEngineFree, SolverRecordsHoldTheirDefaultsAndTheCallbackNeverStops)
{
    const StitchEngineSetting s;
    EXPECT_EQ(s.setting1, 1.0f);
    EXPECT_TRUE(s.setting2);
    EXPECT_FALSE(s.setting3);
    EXPECT_EQ(s.setting7, INT_MAX);
    EXPECT_EQ(s.setting8, 30.0f);
    EXPECT_EQ(s.setting10, 0.02f);
    EXPECT_EQ(s.gravity, -980.0f);
    EXPECT_EQ(s.setting15, 0.5f);
    EXPECT_EQ(myEngineSetting.gravity, -980.0f);

    QEStitchEngineCallback cb;
    for (int32_t v : {INT_MIN, -1, 0, 1, 1000}) {
        EXPECT_FALSE(cb.escape_callback(v));
        EXPECT_EQ(cb.local_progress_callback(v), 1);
    }

    const UserProperties savedCloth = myClothProperties, savedBody = myBodyProperties;
    EXPECT_EQ(myClothProperties.Cloth_Cloth_Force, 10.0f);
    EXPECT_EQ(myBodyProperties.ReservedInts[2], -1);
    InitMeshProperties();
    for (const UserProperties* r : {&myClothProperties, &myBodyProperties}) {
        EXPECT_EQ(r->U_Bend_Resistance, 20.0f);
        EXPECT_EQ(r->Shear_Resistance, 10.0f);
        EXPECT_EQ(r->Static_Friction, 0.01f);
        EXPECT_EQ(r->V_Bend_Resistance, 20.0f);
        EXPECT_EQ(r->Reserved2, 2.0f);
        EXPECT_STREQ(r->name, "default");
        EXPECT_EQ(r->ReservedFloats[0], -1.0f) << "reserved fields stay";
    }
    myClothProperties = savedCloth;
    myBodyProperties = savedBody;

    // The copy into a vertex group's solver record leaves nothing of the material behind.
    UserProperties u;
    u.V_Bend_Resistance = 7;
    u.Reserved2 = 3;
    u.anisotropic = 1;
    u.Use_Edge_Springs = 1;
    StitchVertsGroupProperties g;
    CopyUserPropertiesToStitch(u, g);
    EXPECT_EQ(g.V_Bend_Resistance, 7.0f);
    EXPECT_EQ(g.Reserved2, 3.0f);
    EXPECT_EQ(g.Cloth_Cloth_Force, 10.0f);
    EXPECT_EQ(g.Damping_Stretch, 0.01f);
    EXPECT_EQ(g.anisotropic, 1);
    EXPECT_EQ(g.Use_Edge_Springs, 1);
}

}  // namespace qestitchengine_test
