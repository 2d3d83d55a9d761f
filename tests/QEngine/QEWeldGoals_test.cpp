// Weld goals: goal slots, seam maps by the sorted-x search (strict tolerance, a box test), maps of
// goals without vertices, flagged seam edges and the rebuild of every goal.
#include "QEngine/QEWeldGoals.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEScene.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The mesh has one triangle however many points come in. Corners past the last point fall back to
// vertex 0, and points after the third stand in no face but still take part in the weld maps.
GEOM* WeldMesh(const std::vector<VERTEX>& points)
{
    GEOM* g = GEOM_PreAllocate(1, 3, 0);
    // The count is set before GEOM_AllocMembers so that the vertex array has room for the points
    // copied next.
    g->numbVerts = static_cast<int32_t>(points.size());
    GEOM_AllocMembers(g);
    for (size_t i = 0; i < points.size(); ++i)
        g->verts[i] = points[i];
    for (int32_t c = 0; c < 3; ++c)
        g->sets[c] = c < g->numbVerts ? c : 0;
    g->Elem(0)->firstCorner = 0;
    g->Elem(0)->numCorners = 3;
    return g;
}

struct WeldTest : ::testing::Test {
    QEActor3D* Actor(const std::vector<VERTEX>& points)
    {
        QEActor3D* a = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        scene.AddActorToEnd(a, false, false);
        meshes.emplace_back(WeldMesh(points), GEOM_Free);
        a->mGeom = meshes.back().get();
        return a;
    }
    void TearDown() override
    {
        // The meshes belong to the fixture's vector, which is destroyed before the scene because
        // it is declared after it. Clearing the pointers keeps the listed actors from holding
        // freed meshes at that point.
        for (int32_t i = 1; i <= scene.mActorList.Count(); ++i)
            scene.mActorList.NthItem(i)->mGeom = nullptr;
    }
    std::vector<int32_t> Map(QEActor3D* a, int slot)
    {
        const int32_t* m = a->mWeldGoals.maps[slot];
        return std::vector<int32_t>(m, m + a->mGeom->numbVerts);
    }

    QEScene scene{nullptr, nullptr};
    std::vector<std::unique_ptr<GEOM, int (*)(GEOM*)>> meshes;
};

TEST_F(WeldTest, GoalSlotsAreSharedAndEightAtMost)
{
    QEActor3D* a = Actor({{0, 0, 0}});
    std::vector<QEActor3D*> goals;
    for (int i = 0; i < 9; ++i)
        goals.push_back(Actor({{1, 1, 1}}));
    EXPECT_EQ(AddWeldGoalActor(a, goals[0]), 0);
    // Adding a goal again returns the slot it already has, so nine successful calls end with a
    // count of 8.
    EXPECT_EQ(AddWeldGoalActor(a, goals[0]), 0);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(AddWeldGoalActor(a, goals[i]), i);
    EXPECT_EQ(AddWeldGoalActor(a, goals[8]), -1);
    EXPECT_EQ(a->mWeldGoals.count, 8);
    EXPECT_EQ(AddWeldGoalActor(nullptr, goals[0]), -1);
    EXPECT_EQ(AddWeldGoalActor(a, nullptr), -1);
}

TEST_F(WeldTest, SeamVerticesMapToTheirTwinsAndTheRestToNone)
{
    // The goal's vertices out of x order, one near twin off by exactly the tolerance in z.
    QEActor3D* a = Actor({{0.5f, 1, 0}, {0, 1, 0}, {2, 2, 2}, {1, 1, 0}, {0.25f, 1, 0}});
    QEActor3D* b = Actor({{1, 1, 0}, {5, 5, 5}, {0, 1, 0}, {0.5f, 1, 0}, {0.25f, 1, 0.00001f}});
    SetActorWeldGoals(a, b);
    // The map has one entry for each vertex of a: (0.5, 1, 0) is the goal's vertex 3. The last
    // entry is -1 because a z difference equal to the tolerance is already too much.
    EXPECT_EQ(Map(a, 0), (std::vector<int32_t>{3, 2, -1, 0, -1}));

    // Equal x for several goal vertices (a seam in the middle plane): the one agreeing in y and z
    // wins, also when it sorts before the previous match.
    QEActor3D* c = Actor({{0, 3, 0}, {0, 1, 0}, {0, 2, 0}});
    QEActor3D* d = Actor({{0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
    SetActorWeldGoals(c, d);
    // y = 3 matches vertex 2 first and y = 1 then needs vertex 0, which a search going on from the
    // last match would miss.
    EXPECT_EQ(Map(c, 0), (std::vector<int32_t>{2, 0, 1}));
}

TEST_F(WeldTest, AGoalWithoutVerticesGivesNoMatches)
{
    QEActor3D* a = Actor({{0, 0, 0}, {1, 0, 0}});
    QEActor3D* empty = Actor({});
    SetActorWeldGoals(a, empty);
    EXPECT_EQ(Map(a, 0), (std::vector<int32_t>{-1, -1}));
    QEActor3D* meshless = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    scene.AddActorToEnd(meshless, false, false);
    SetActorWeldGoals(meshless, a);
    // Without a mesh there are no vertices to map, but the goal still takes its slot.
    EXPECT_EQ(meshless->mWeldGoals.count, 1);
}

TEST_F(WeldTest, MatchedVerticesFlagTheirEdgesAndUpdatesRebuildEveryGoal)
{
    QEActor3D* a = Actor({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    QEActor3D* b = Actor({{0, 0, 0}, {5, 0, 0}, {0, 5, 0}});
    ASSERT_TRUE(a->InitDList());
    ASSERT_TRUE(b->InitDList());
    SetActorWeldGoals(a, b);
    ASSERT_NE(a->mEdgeList, nullptr);
    bool flagged = false, unflagged = false;
    for (int32_t e = 0; e < a->mEdgeList->numEdges; ++e) {
        const EDGE& edge = a->mEdgeList->edges[e];
        const bool touches = edge.startVert == 0 || edge.endVert == 0;
        flagged |= touches && (edge.flags & kEdgeWelded);
        unflagged |= touches && !(edge.flags & kEdgeWelded);
    }
    // This guards the next check: if no edge touched vertex 0, unflagged would stay false and pass
    // for nothing.
    EXPECT_TRUE(flagged);
    EXPECT_FALSE(unflagged);

    // The maps come from vertex positions, so this move calls for a rebuild: entry 1 goes from -1
    // to 1.
    b->mGeom->verts[1] = {1, 0, 0};
    UpdateActorWeldGoals(a);
    EXPECT_EQ(Map(a, 0), (std::vector<int32_t>{0, 1, -1}));
    SetDocWeldGoals(&scene);
    EXPECT_EQ(Map(a, 0), (std::vector<int32_t>{0, 1, -1}));
    a->FreeDList();
    b->FreeDList();
}

}  // namespace
