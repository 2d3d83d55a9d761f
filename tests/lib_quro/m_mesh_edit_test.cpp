/*
 * Edits small hand-built meshes through M_Mesh and checks which points, curves, shape edges and
 * groups come out. A test usually builds its curves with the meshtest helpers, makes an edit, then
 * compares curve entries and shape edges as lists of indices. Those indices follow the order in
 * which the parts were created, so reordering the set-up lines changes the expected numbers.
 * ExpectConsistent cross-checks the mesh after many of the edits, and refused edits are recognised
 * by console text, which adds up within a test. The last test applies random edits from fixed
 * seeds to reach combinations the others don't spell out.
 */
#include "lib_quro/m_mesh.h"

#include "lib_quro/m_pointgroup.h"
#include "m_mesh_test_util.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using meshtest::Edges;
using meshtest::Entries;
using meshtest::ExpectConsistent;
using meshtest::GeometryTest;
using meshtest::MakeCurve;
using meshtest::MakeCurveThrough;
using meshtest::MakeShape;
using meshtest::Records;
using meshtest::Row;
using meshtest::Square;
using EdgeList = std::vector<std::pair<int, int>>;
using IDs = std::vector<int>;

// googletest builds a new fixture for each test, so fMesh starts empty every time. Tests that loop
// over cases declare a local M_Mesh instead, because indices would otherwise carry on from the
// previous case.
class MeshEditTest : public GeometryTest {
protected:
    // Lists the flags in point order, so that one comparison covers the whole mesh. It reads fMesh
    // only; a test with a local mesh has to collect the flags itself.
    std::vector<bool> DeadEnds() const
    {
        std::vector<bool> dead;
        for (int i = 0; i < fMesh.GetNumPoints(); i++)
            dead.push_back(fMesh.GetPoint(i)->fDeadEnd);
        return dead;
    }

    M_Mesh fMesh;
};

// ---- Adding points ---------------------------------------------------------------------------------

TEST_F(MeshEditTest, AddPointOnAnEmptyMeshStartsATwoPointCurve)
{
    RV_Vector2 pos(0.5f, 0.25f);
    // With -1 there is no point to connect to, so the call has to supply both ends of a new curve.
    // Both start at the same x, and the second one is left selected.
    fMesh.AddPoint(pos, -1, 0);
    ASSERT_EQ(fMesh.GetNumPoints(), 2);
    ASSERT_EQ(fMesh.GetNumCurves(), 1);
    const M_Curve* curve = fMesh.GetCurve(0);
    EXPECT_FALSE(curve->fClosed);
    EXPECT_EQ(Entries(curve), (IDs{0, 1}));
    EXPECT_FALSE(fMesh.GetPoint(0)->fSelected);
    EXPECT_TRUE(fMesh.GetPoint(1)->fSelected);
    for (int i = 0; i < 2; i++) {
        EXPECT_FLOAT_EQ(fMesh.GetPoint(i)->fPos.x, 0.5f);
        EXPECT_FLOAT_EQ(curve->GetCurvature(i, 0), 0.3f);
        EXPECT_TRUE(curve->IsSegmentOn(i));
    }
    ExpectConsistent(fMesh);
}

TEST_F(MeshEditTest, AddPointAtAFrameKeysOnlyThatFrame)
{
    RV_Vector2 pos(1, 1);
    fMesh.AddPoint(pos, -1, 6);
    const M_Curve* curve = fMesh.GetCurve(0);
    for (int i = 0; i < 2; i++) {
        // One key in total means that nothing was keyed at frame 0 as well. The 0 passed to
        // GetKeyWhen below is the index of the key, not a frame.
        ASSERT_EQ(curve->GetCurvature(i)->CountKeys(), 1);
        EXPECT_EQ(curve->GetCurvature(i)->GetKeyWhen(0), 6);
        EXPECT_EQ(fMesh.GetPoint(i)->fAnimPos.GetKeyWhen(0), 6);
    }
}

TEST_F(MeshEditTest, AddPointConnectedToALonePointStartsACurveFromIt)
{
    fMesh.EnableCleanup(false);
    fMesh.NewPoint(RV_Vector2(2, 3), 0);
    fMesh.EnableCleanup(true);  // switching clean-up on removes the lone point at once
    EXPECT_EQ(fMesh.GetNumPoints(), 0);

    // Clean-up stays off from here on, since the lone point has to survive until AddPoint connects
    // to it.
    fMesh.EnableCleanup(false);
    fMesh.NewPoint(RV_Vector2(2, 3), 0);
    RV_Vector2 pos(7, 7);
    // The new point is put on the lone point at (2, 3), not at the requested (7, 7), and the call
    // writes that position back into pos. This is why pos is a variable here and not a temporary.
    fMesh.AddPoint(pos, 0, 0);
    ASSERT_EQ(fMesh.GetNumPoints(), 2);
    EXPECT_FLOAT_EQ(pos.x, 2.0f);
    EXPECT_FLOAT_EQ(pos.y, 3.0f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(1)->fPos.x, 2.0f);
    EXPECT_FALSE(fMesh.GetPoint(0)->fSelected);
    EXPECT_TRUE(fMesh.GetPoint(1)->fSelected);
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{0, 1}));
    ExpectConsistent(fMesh);
}

TEST_F(MeshEditTest, AddPointExtendsAnOpenCurveAtTheEndItIsConnectedTo)
{
    struct Case {
        const char* name;
        int connectTo;
        IDs expected;
    } cases[] = {
        {"last point", 2, {0, 1, 2, 3}},
        {"first point", 0, {3, 0, 1, 2}},
    };
    // The new point is number 3 in both cases, because points are numbered in order of creation.
    // Only its place in the curve differs: appended after point 2, or put in front of point 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Mesh mesh;
        MakeCurve(mesh, Row(3), false);
        // The parent is set on the point being connected to, and the new point 3 is expected to
        // take it over.
        mesh.GetPoint(c.connectTo)->fParent = 4;
        RV_Vector2 pos(1, 5);
        mesh.AddPoint(pos, c.connectTo, 0);
        ASSERT_EQ(mesh.GetNumCurves(), 1);
        EXPECT_EQ(Entries(mesh.GetCurve(0)), c.expected);
        EXPECT_EQ(mesh.GetPoint(3)->fParent, 4);
        ExpectConsistent(mesh);
    }
}

TEST_F(MeshEditTest, AddPointInsideACurveFollowsTheDirectionTowardsIt)
{
    MakeCurve(fMesh, Row(3), false);
    // Point 1 lies at x = 1, so the way to x = 1.5 leads towards point 2 at x = 2, and the new
    // point 3 goes between them.
    RV_Vector2 pos(1.5f, 0.1f);
    fMesh.AddPoint(pos, 1, 0);  // towards point 2: between 1 and 2
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{0, 1, 3, 2}));
    RV_Vector2 back(0.5f, 0.1f);
    // The neighbours of point 1 are now 0 and 3. The way to x = 0.5 leads towards 0, so point 4
    // goes on that side.
    fMesh.AddPoint(back, 1, 0);  // towards point 0: between 0 and 1
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{0, 4, 1, 3, 2}));
    ExpectConsistent(fMesh);
}

// Connecting to the first point of a closed curve in the direction of its last point inserts at
// position 0: the shape keeps every segment it had, the closing one now ending at the new point.
TEST_F(MeshEditTest, InsertingAtTheStartOfAClosedCurveKeepsTheShapeWhole)
{
    MakeCurve(fMesh, Square(), true);
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
    RV_Vector2 pos(-0.1f, 0.5f);
    fMesh.AddPoint(pos, 0, 0);
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{4, 0, 1, 2, 3}));
    // Old segments 0 to 3 move up by one. The former closing segment 3 is now 4 and runs from
    // point 3 to the new point, while the added {0, 0} runs from the new point to point 0.
    EXPECT_EQ(Edges(shape), (EdgeList{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 0}}));
    ExpectConsistent(fMesh);
}

TEST_F(MeshEditTest, InsertIntoASegmentRenumbersShapeEdgesAndAveragesWidths)
{
    MakeCurve(fMesh, Row(5), false);
    fMesh.GetPoint(2)->fWidth.SetValue(0, 0.02f);
    fMesh.GetPoint(3)->fWidth.SetValue(0, 0.04f);
    fMesh.GetPoint(2)->fParent = 3;
    M_Shape* shape = MakeShape(fMesh, {{0, 1}, {0, 2}, {0, 3}});
    fMesh.SelectNone();
    // "both" holds the two ends of the segment that is split below, and "one" holds just its first
    // end. The new point should join a group only if both ends belong to it.
    fMesh.GetPoint(2)->fSelected = fMesh.GetPoint(3)->fSelected = true;
    fMesh.AddGroup("both");
    fMesh.SelectNone();
    fMesh.GetPoint(2)->fSelected = true;
    fMesh.AddGroup("one");

    // This overload takes the curve and the segment directly, so the position has no say in where
    // the point is inserted. Segment 2 runs from point 2 to point 3.
    fMesh.AddPoint(RV_Vector2(2.5f, 0), 0, 2, 0);  // insertion at position 3
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{0, 1, 2, 5, 3, 4}));
    // Splitting segment 2 leaves its first half as 2 and makes the second half 3, which pushes old
    // segment 3 to 4. The second half is added at the end of the edge list, hence the order 1, 2,
    // 4, 3.
    EXPECT_EQ(Edges(shape), (EdgeList{{0, 1}, {0, 2}, {0, 4}, {0, 3}}));
    M_Point* added = fMesh.GetPoint(5);
    // Halfway between the 0.02 and 0.04 set on the two ends.
    EXPECT_FLOAT_EQ(added->fWidth.GetValue(0), 0.03f);
    EXPECT_EQ(added->fParent, 3);
    EXPECT_TRUE(fMesh.GetGroup(0)->ContainsPointID(5));
    EXPECT_FALSE(fMesh.GetGroup(1)->ContainsPointID(5));

    fMesh.AddPoint(RV_Vector2(0.5f, 0), 0, 0, 0);
    // No width was set on points 0 and 1, and the point between them reads -1 as well.
    EXPECT_FLOAT_EQ(fMesh.GetPoint(6)->fWidth.GetValue(0), -1.0f);
    ExpectConsistent(fMesh);

    // The first call names a curve that doesn't exist, the second an existing curve with a
    // position past its end. They give different messages, and neither adds a point: 5 from the
    // start plus 2 inserted makes 7.
    fMesh.AddPoint(RV_Vector2(0, 0), 4, 0, 0);
    fMesh.AddPoint(RV_Vector2(0, 0), 0, 9, 0);
    EXPECT_EQ(Console(), "M_Mesh:Curve - out of range\nM_Mesh:AddPoint - out of range\n");
    EXPECT_EQ(fMesh.GetNumPoints(), 7);
}

TEST_F(MeshEditTest, AppendPointContinuesTheLastCurveOrStartsFromALonePoint)
{
    // With neither a curve nor a lone point to continue from, the call adds nothing.
    fMesh.AppendPoint(RV_Vector2(1, 1), 0);
    EXPECT_EQ(fMesh.GetNumPoints(), 0);
    fMesh.AddLonePoint(RV_Vector2(1, 1), 0);
    // The lone point becomes the start of the curve and the new point keeps its own position.
    // AddPoint differs here: connected to a lone point, it places the new point on top of it.
    fMesh.AppendPoint(RV_Vector2(2, 1), 0);
    ASSERT_EQ(fMesh.GetNumCurves(), 1);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(0)->fPos.x, 1.0f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(1)->fPos.x, 2.0f);
    fMesh.AppendPoint(RV_Vector2(3, 1), 0);
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{0, 1, 2}));
    ExpectConsistent(fMesh);
}

// ---- Deleting --------------------------------------------------------------------------------------

TEST_F(MeshEditTest, DeletePointShortensOrRemovesCurves)
{
    MakeCurve(fMesh, Row(3), false);
    // The neighbours of the removed point are joined, and old point 2 becomes 1.
    fMesh.DeletePoint(1);
    ASSERT_EQ(fMesh.GetNumCurves(), 1);
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{0, 1}));
    ExpectConsistent(fMesh);
    // Taking a point from a two-point curve leaves too little for a curve, so the curve goes and
    // its other point with it. The mesh is then empty, which puts index 0 out of range for the
    // next call.
    fMesh.DeletePoint(0);
    EXPECT_EQ(fMesh.GetNumCurves(), 0);
    EXPECT_EQ(fMesh.GetNumPoints(), 0);
    fMesh.DeletePoint(0);
    EXPECT_EQ(Console(), "M_Mesh:DeletePoint - out of range\n");
}

TEST_F(MeshEditTest, DeletePointRenumbersCurvesGroupsAndEdges)
{
    MakeCurve(fMesh, Row(4), false);        // 0 1 2 3
    MakeCurve(fMesh, Row(3, 2.0f), false);  // 4 5 6
    M_Shape* shape = MakeShape(fMesh, {{0, 1}, {0, 2}, {1, 0}, {1, 1}});
    fMesh.SelectNone();
    // One member is the point about to be deleted, the other lies behind it on the second curve.
    // The group should lose the first and follow the second from 5 to 4.
    fMesh.GetPoint(1)->fSelected = fMesh.GetPoint(5)->fSelected = true;
    fMesh.AddGroup("g");
    fMesh.DeletePoint(1);
    EXPECT_EQ(Entries(fMesh.GetCurve(0)), (IDs{0, 1, 2}));
    EXPECT_EQ(Entries(fMesh.GetCurve(1)), (IDs{3, 4, 5}));
    // Segment 1 started at the deleted point; segment 2 is now 1.
    EXPECT_EQ(Edges(shape), (EdgeList{{0, 1}, {1, 0}, {1, 1}}));
    ASSERT_EQ(fMesh.GetNumGroups(), 1);
    ASSERT_EQ(fMesh.GetGroup(0)->GetNumPoints(), 1);
    EXPECT_EQ(fMesh.GetGroup(0)->fPointIDs[0], 4);
    ExpectConsistent(fMesh);
}

TEST_F(MeshEditTest, DeletingAJunctionDeletesFillAllowedShapesThroughIt)
{
    MakeCurve(fMesh, Row(3), false);  // 0 1 2
    const int top = fMesh.GetPointID(fMesh.NewPoint(RV_Vector2(1, 1), 0));
    // Curve 1 has just two points, so losing the junction removes it and moves the square from
    // curve 2 to curve 1.
    MakeCurveThrough(fMesh, {1, top}, false);  // junction at 1
    MakeCurve(fMesh, Square(5, 5), true);
    MakeShape(fMesh, {{0, 0}, {1, 0}}, "through");
    M_Shape* locked = MakeShape(fMesh, {{0, 1}, {1, 0}, {2, 0}, {2, 1}}, "locked");
    // With filling not allowed, the shape survives the loss of the junction and just has its edges
    // adjusted, while "through" is deleted whole.
    locked->fFillAllowed = false;
    MakeShape(fMesh, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}, "apart");
    fMesh.DeletePoint(1);
    ASSERT_EQ(fMesh.GetNumShapes(), 2);
    EXPECT_STREQ(fMesh.GetShape(0)->Name(), "locked");
    EXPECT_STREQ(fMesh.GetShape(1)->Name(), "apart");
    // {0, 1} started at the deleted point and {1, 0} lay on the curve that went, so both are
    // dropped. The two edges on the square follow it from curve 2 to curve 1.
    EXPECT_EQ(Edges(locked), (EdgeList{{1, 0}, {1, 1}}));
    EXPECT_EQ(fMesh.GetNumPoints(), 6);  // the top point went too
    ExpectConsistent(fMesh);
}

TEST_F(MeshEditTest, DeleteCurveRenumbersEverythingAfterIt)
{
    MakeCurve(fMesh, Row(2), false);
    MakeCurve(fMesh, Row(2, 1.0f), false);
    M_Curve* third = MakeCurve(fMesh, Row(3, 2.0f), false);
    third->fProfileCurveIndex = 1;
    fMesh.GetCurve(1)->fProfileCurveIndex = 0;
    M_Shape* gone = MakeShape(fMesh, {{0, 0}}, "gone");
    gone->fHasFill = false;
    M_Shape* kept = MakeShape(fMesh, {{0, 0}, {2, 0}, {2, 1}}, "kept");
    fMesh.DeleteCurve(0);
    ASSERT_EQ(fMesh.GetNumCurves(), 2);
    ASSERT_EQ(fMesh.GetNumShapes(), 1);
    // The edge on the deleted curve is dropped and the others move from curve 2 to 1. The shape
    // "gone" had no other edge, so it was removed.
    EXPECT_EQ(Edges(kept), (EdgeList{{1, 0}, {1, 1}}));
    // This was curve 1 with curve 0 as its profile. A link to the deleted curve turns into -1,
    // while the link of the next curve is renumbered from 1 to 0.
    EXPECT_EQ(fMesh.GetCurve(0)->fProfileCurveIndex, -1);
    EXPECT_EQ(fMesh.GetCurve(1)->fProfileCurveIndex, 0);
    EXPECT_EQ(fMesh.GetPoint(0)->GetNumCurves(), 0);  // no clean-up here
    // Point 4 keeps its number because the points of the deleted curve are still there; just the
    // curve index in its record drops from 2 to 1.
    EXPECT_EQ(Records(fMesh.GetPoint(4)), (EdgeList{{1, 0}}));
    fMesh.DeleteCurve(5);
    EXPECT_EQ(Console(), "M_Mesh:DeleteCurve - out of range\n");
}

TEST_F(MeshEditTest, DeleteEdgeOpensShortensOrSplits)
{
    struct Case {
        const char* name;
        int count;
        bool closed;
        int segment;
        std::vector<IDs> curves;
        bool closedAfter;
    } cases[] = {
        {"closing segment of a closed curve", 4, true, 3, {{0, 1, 2, 3}}, false},
        {"inner segment of a closed curve", 4, true, 1, {{2, 3, 0, 1}}, false},
        {"inner segment of an open curve", 4, false, 1, {{0, 1}, {2, 3}}, false},
        {"last segment", 4, false, 2, {{0, 1, 2}}, false},
        {"first segment", 4, false, 0, {{0, 1, 2}}, false},
        {"only segment", 2, false, 0, {}, false},
    };
    // A closed curve opens at the deleted segment and starts just behind it: without segment 1,
    // between points 1 and 2, the order is 2, 3, 0, 1. An open curve splits at an inner segment.
    // At an end segment it loses the end point, and without segment 0 the remaining points are
    // renumbered from 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Mesh mesh;
        MakeCurve(mesh, Row(c.count), c.closed);
        mesh.DeleteEdge(0, c.segment, 0);
        ASSERT_EQ(mesh.GetNumCurves(), static_cast<int>(c.curves.size()));
        for (size_t i = 0; i < c.curves.size(); i++)
            EXPECT_EQ(Entries(mesh.GetCurve(static_cast<int>(i))), c.curves[i]);
        // Deleting the only segment leaves no curve 0 to look at.
        if (!c.curves.empty()) {
            EXPECT_EQ(mesh.GetCurve(0)->fClosed, c.closedAfter);
        }
        ExpectConsistent(mesh);
    }
    // fMesh is still empty, so even curve 0 is out of range. Comparing the whole console text also
    // shows that the cases above logged nothing.
    fMesh.DeleteEdge(0, 0, 0);
    EXPECT_EQ(Console(), "M_Mesh:DeleteEdge - out of range\n");
}

TEST_F(MeshEditTest, DeleteEdgeDeletesTheShapesOnTheCurve)
{
    MakeCurve(fMesh, Row(5), false);
    MakeCurve(fMesh, Square(5, 5), true);
    // Segment 3 lies behind the one to be deleted, so its settings have to move to position 1 of
    // the split-off curve.
    fMesh.GetCurve(0)->SetSegmentOn(3, false);
    fMesh.GetCurve(0)->SetCurvature(3, 0.1f, 0);
    MakeShape(fMesh, {{0, 0}, {0, 1}}, "on the curve");
    MakeShape(fMesh, {{1, 0}, {1, 1}}, "elsewhere");
    // Segment 1 is deleted at frame 4. Segment 0 outlives the split, yet the shape using it goes
    // too; the shape on the square stays.
    fMesh.DeleteEdge(0, 1, 4);
    ASSERT_EQ(fMesh.GetNumShapes(), 1);
    EXPECT_STREQ(fMesh.GetShape(0)->Name(), "elsewhere");
    ASSERT_EQ(fMesh.GetNumCurves(), 3);
    // The split-off part is added behind the existing curves, so it is curve 2 and the square
    // keeps index 1.
    const M_Curve* tail = fMesh.GetCurve(2);
    EXPECT_EQ(Entries(tail), (IDs{2, 3, 4}));
    EXPECT_FALSE(tail->IsSegmentOn(1));
    // The curvature was set at frame 0, but the new curve has a single key at frame 4, the frame
    // passed to DeleteEdge. The value 0.1 is carried over, the old key time is not.
    ASSERT_EQ(tail->GetCurvature(1)->CountKeys(), 1);
    EXPECT_EQ(tail->GetCurvature(1)->GetKeyWhen(0), 4);
    EXPECT_FLOAT_EQ(tail->GetCurvature(1, 4), 0.1f);
    ExpectConsistent(fMesh);
}

// ---- Welding ---------------------------------------------------------------------------------------

TEST_F(MeshEditTest, WeldRejectsBadIndicesAndTwoPointCurves)
{
    MakeCurve(fMesh, Row(2), false);
    EXPECT_FALSE(fMesh.WeldPoints(1, 1, 0));
    EXPECT_EQ(Console(), "M_Mesh:WeldPoints - can't weld a point to itself\n");
    EXPECT_FALSE(fMesh.WeldPoints(0, 5, 0));
    EXPECT_EQ(Console(),
              "M_Mesh:WeldPoints - can't weld a point to itself\n"
              "M_Mesh:WeldPoints - out of range\n");
    // Both indices are valid, but welding the ends of a two-point curve would leave one point, so
    // the call refuses and the mesh keeps both.
    EXPECT_FALSE(fMesh.WeldPoints(0, 1, 0));
    EXPECT_EQ(fMesh.GetNumPoints(), 2);
}

TEST_F(MeshEditTest, WeldingTheEndsOfAnOpenCurveClosesIt)
{
    for (bool fromFirst : {false, true}) {
        SCOPED_TRACE(fromFirst ? "first onto last" : "last onto first");
        M_Mesh mesh;
        MakeCurve(mesh, Row(4), false);
        M_Shape* shape = MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}});
        // The first argument is the point that disappears, the second the one it is welded onto.
        EXPECT_TRUE(fromFirst ? mesh.WeldPoints(0, 3, 0) : mesh.WeldPoints(3, 0, 0));
        ASSERT_EQ(mesh.GetNumCurves(), 1);
        const M_Curve* curve = mesh.GetCurve(0);
        EXPECT_TRUE(curve->fClosed);
        EXPECT_EQ(curve->GetNumPoints(), 3);
        EXPECT_EQ(mesh.GetNumPoints(), 3);
        // The four-point curve loses one point but no segment: the old last segment 2 now closes
        // the curve. Just the count and the closing edge are checked, so the order of the edges is
        // left open.
        EXPECT_EQ(Edges(shape).size(), 3u);
        EXPECT_TRUE(shape->ContainsEdge(0, 2));  // the closing segment
        ExpectConsistent(mesh);
    }
}

TEST_F(MeshEditTest, WeldingTheEndsOfTwoCurvesJoinsThem)
{
    MakeCurve(fMesh, Row(3), false);        // 0 1 2
    MakeCurve(fMesh, Row(3, 1.0f), false);  // 3 4 5
    MakeCurve(fMesh, Square(9, 9), true);   // 6 .. 9, untouched
    fMesh.GetCurve(0)->SetCurvature(1, 0.05f, 0);
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    // Point 2 disappears, so 3, 4 and 5 become 2, 3 and 4. The two joined curves are replaced by
    // one at the end of the list, which makes the square curve 0.
    EXPECT_TRUE(fMesh.WeldPoints(2, 3, 0));
    ASSERT_EQ(fMesh.GetNumCurves(), 2);
    EXPECT_EQ(fMesh.GetNumPoints(), 9);
    // Runs along the second curve backwards to `to`, then on along the first one away from it.
    const M_Curve* joined = fMesh.GetCurve(1);
    EXPECT_EQ(Entries(joined), (IDs{4, 3, 2, 1, 0}));
    // The curvature belongs to the point, not to the position: point 1 has moved from position 1
    // to position 3.
    EXPECT_FLOAT_EQ(joined->GetCurvature(3, 0), 0.05f);
    // The edges keep their order in the shape while their numbers run backwards. For example {0,
    // 0}, between points 0 and 1, is now the last segment, {1, 3}.
    EXPECT_EQ(Edges(shape), (EdgeList{{1, 3}, {1, 2}, {1, 1}, {1, 0}}));
    ExpectConsistent(fMesh);
}

TEST_F(MeshEditTest, WeldingOntoAMiddlePointMovesTheCurvesThere)
{
    MakeCurve(fMesh, Row(3), false);        // 0 1 2
    MakeCurve(fMesh, Row(2, 1.0f), false);  // 3 4
    // Point 1 is not an end of its curve, so nothing is joined. The second curve just starts at
    // point 1 now, and its other point drops from 4 to 3.
    EXPECT_TRUE(fMesh.WeldPoints(3, 1, 0));
    ASSERT_EQ(fMesh.GetNumPoints(), 4);
    EXPECT_EQ(Entries(fMesh.GetCurve(1)), (IDs{1, 3}));
    EXPECT_EQ(fMesh.GetPoint(1)->GetNumCurves(), 2);
    ExpectConsistent(fMesh);
}

// ---- Simplifying -----------------------------------------------------------------------------------

TEST_F(MeshEditTest, SimplifyRemovesSmoothPointsOnStraightRuns)
{
    MakeCurve(fMesh, Row(3), false);
    // A curve of three points stays as it is, although they lie in a straight line.
    fMesh.SimplifyCurve(0, 0.1f);
    EXPECT_EQ(fMesh.GetCurve(0)->GetNumPoints(), 3);

    M_Mesh line;
    MakeCurve(line, Row(10), false);
    line.SimplifyCurve(0, 0.1f);
    ASSERT_EQ(line.GetNumCurves(), 1);
    ASSERT_EQ(line.GetNumPoints(), 3);
    EXPECT_FLOAT_EQ(line.GetPoint(0)->fPos.x, 0.0f);
    // The run isn't reduced to its two ends: the next-to-last point, at x = 8, is kept as well.
    EXPECT_FLOAT_EQ(line.GetPoint(1)->fPos.x, 8.0f);
    EXPECT_FLOAT_EQ(line.GetPoint(2)->fPos.x, 9.0f);
    ExpectConsistent(line);

    M_Mesh cornered;
    M_Curve* curve = MakeCurve(cornered, Row(6), false);
    // A peaked point counts as a corner and is kept even though it lies on the straight line.
    curve->SetCurvature(2, M_Curve::kPeaked, 0);
    cornered.SimplifyCurve(0, 0.1f);
    EXPECT_EQ(cornered.GetNumPoints(), 4);  // 0, the corner at 2, then 4 and 5
    fMesh.SimplifyCurve(3, 0.1f);
    EXPECT_EQ(Console(), "M_Mesh:SimplifyCurve - out of range\n");
}

// ---- Maintenance -----------------------------------------------------------------------------------

TEST_F(MeshEditTest, CleanupRemovesStraysWhenEnabled)
{
    // Clean-up has to be off while the strays are built, or they could be removed before the test
    // gets to them.
    fMesh.EnableCleanup(false);
    MakeCurve(fMesh, Row(3), false);
    fMesh.NewPoint(RV_Vector2(5, 5), 0);    // 3: lone
    MakeCurve(fMesh, Row(1, 4.0f), false);  // 4 on a one-point curve
    MakeShape(fMesh, {}, "no edges");
    MakeShape(fMesh, {{0, 0}}, "filled with one edge");
    M_Shape* line = MakeShape(fMesh, {{0, 1}}, "outline of one edge");
    line->fHasFill = false;
    line->fHasOutline = true;
    fMesh.SelectNone();
    fMesh.GetPoint(0)->fSelected = true;
    fMesh.AddGroup("kept");
    // The selection still holds point 0, so this group starts with a valid member. The missing
    // point 99 added next is enough to have the whole group removed.
    fMesh.AddGroup("broken");
    fMesh.GetGroup(1)->AddPointID(99);
    // With clean-up disabled, even an explicit call removes nothing.
    fMesh.CleanupStrays();
    EXPECT_EQ(fMesh.GetNumPoints(), 5);

    // Enabling runs the clean-up at once. The lone point and the one-point curve with its point
    // go, leaving 3 points. One edge is enough for an outline but not for a fill, so just the
    // outline shape remains.
    fMesh.EnableCleanup(true);
    EXPECT_EQ(fMesh.GetNumPoints(), 3);
    EXPECT_EQ(fMesh.GetNumCurves(), 1);
    ASSERT_EQ(fMesh.GetNumShapes(), 1);
    EXPECT_STREQ(fMesh.GetShape(0)->Name(), "outline of one edge");
    ASSERT_EQ(fMesh.GetNumGroups(), 1);
    EXPECT_STREQ(fMesh.GetGroup(0)->GroupName(), "kept");
    ExpectConsistent(fMesh);
}

TEST_F(MeshEditTest, DeadEndsSpreadFromOpenEndsUpToLiveJunctions)
{
    // Two open curves crossing at their shared middle point: everything is dead.
    MakeCurve(fMesh, Row(3), false);  // 0 1 2
    const int a = fMesh.GetPointID(fMesh.NewPoint(RV_Vector2(1, 1), 0));
    const int b = fMesh.GetPointID(fMesh.NewPoint(RV_Vector2(1, -1), 0));
    MakeCurveThrough(fMesh, {a, 1, b}, false);
    fMesh.EvaluateDeadEnds(false);
    // The four open ends are dead, which leaves junction 1 with dead neighbours on all sides, so
    // it is dead too.
    EXPECT_EQ(DeadEnds(), std::vector<bool>(5, true));

    // A closed loop with a tail attached at one of its points: only the tail is dead.
    M_Mesh loop;
    MakeCurve(loop, Square(), true);  // 0 .. 3
    const int t1 = loop.GetPointID(loop.NewPoint(RV_Vector2(2, 0), 0));
    const int t2 = loop.GetPointID(loop.NewPoint(RV_Vector2(3, 0), 0));
    MakeCurveThrough(loop, {1, t1, t2}, false);
    loop.EvaluateDeadEnds(false);
    std::vector<bool> dead;
    for (int i = 0; i < loop.GetNumPoints(); i++)
        dead.push_back(loop.GetPoint(i)->fDeadEnd);
    // Points 4 and 5 form the tail. Junction 1 has a dead neighbour in 4 but stays alive through
    // its neighbours on the loop.
    EXPECT_EQ(dead, (std::vector<bool>{false, false, false, false, true, true}));

    loop.SelectAll();
    loop.GetPoint(2)->fSelected = false;
    // With true, an unselected point counts as dead, so the spread starts at point 2 as well as at
    // the end of the tail.
    loop.EvaluateDeadEnds(true);
    // The unselected point kills the loop up to the junction, whose neighbours are then all dead.
    for (int i = 0; i < loop.GetNumPoints(); i++)
        EXPECT_TRUE(loop.GetPoint(i)->fDeadEnd) << i;
}

// Random edit sequences from a fixed seed: after every edit each record, curve entry and shape edge
// still names a live part, and the result reads back to the same text.
TEST_F(MeshEditTest, RandomEditsKeepEveryIndexConsistent)
{
    for (unsigned seed = 1; seed <= 60; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // mt19937 gives the same numbers for the same seed, so the seed named in a failure can be
        // run again by itself.
        std::mt19937 rng(seed);
        // The test for n > 0 keeps the modulo from dividing by zero.
        auto pick = [&](int n) { return n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0; };
        // Gives -5 to 4.95 in steps of 0.05. The coarse grid makes repeated coordinates likely.
        auto coord = [&]() { return static_cast<float>(pick(200)) * 0.05f - 5.0f; };
        M_Mesh mesh;
        for (int step = 0; step < 150; step++) {
            // Both counts are taken before the edit and limit the random indices below, so they
            // must be read again at each step.
            const int points = mesh.GetNumPoints();
            const int curves = mesh.GetNumCurves();
            RV_Vector2 pos(coord(), coord());
            // Of the ten values, 1 and 2 share a case, which makes connecting to an existing point
            // twice as likely as any other edit. The default case stands for 9.
            switch (pick(10)) {
                case 0:
                    mesh.AddPoint(pos, -1, pick(3));
                    break;
                case 1:
                case 2:
                    if (points > 0)
                        mesh.AddPoint(pos, pick(points), 0);
                    break;
                case 3:
                    if (curves > 0) {
                        // The curve has to be drawn first, because its length limits the position
                        // drawn next.
                        const int c = pick(curves);
                        // The last position of an open curve begins no segment, so this also tries
                        // a position at the very edge of the range.
                        mesh.AddPoint(pos, c, pick(mesh.GetCurve(c)->GetNumPoints()), 0);
                    }
                    break;
                case 4:
                    // Stops deletion from keeping the mesh too small for the other edits to have
                    // something to work on.
                    if (points > 6)
                        mesh.DeletePoint(pick(points));
                    break;
                case 5:
                    if (curves > 0) {
                        const int c = pick(curves);
                        mesh.DeleteEdge(c, pick(mesh.GetCurve(c)->GetNumPoints()), pick(2) * 5);
                    }
                    break;
                case 6:
                    // The two picks may be the same point, which also exercises the refusal to
                    // weld a point to itself.
                    if (points > 1)
                        mesh.WeldPoints(pick(points), pick(points), 0);
                    break;
                case 7:
                    if (curves > 0)
                        mesh.SimplifyCurve(pick(curves), 0.5f);
                    break;
                case 8:
                    if (curves > 0) {
                        // A shape over a run of segments of one curve.
                        const int c = pick(curves);
                        const int n = mesh.GetCurve(c)->GetNumPoints();
                        M_Shape* shape = new M_Shape(0);
                        // Both settings are needed, since deleting a junction treats shapes
                        // differently depending on this flag.
                        shape->fFillAllowed = pick(2) == 0;
                        // Covers the n - 1 segments between neighbouring points; the closing
                        // segment of a closed curve is left out.
                        for (int k = 0; k < n - 1; k++)
                            shape->AddEdge(c, k, 0);
                        mesh.AddShape(shape);
                    }
                    break;
                default:
                    if (curves > 0) {
                        M_Curve* c = mesh.GetCurve(pick(curves));
                        // Writes the flag directly, bypassing the editing calls, so the rule that
                        // a closed curve has more than two points has to be kept here.
                        c->fClosed = pick(2) == 0 && c->GetNumPoints() > 2;
                        mesh.EvaluateDeadEnds(pick(2) == 0);
                    }
                    break;
            }
            ExpectConsistent(mesh);
            // Stops at the first broken step. Further edits on an inconsistent mesh would bury the
            // edit that caused it.
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
        // The result also survives its text form unchanged.
        const std::string text = meshtest::SavedText(mesh);
        M_Mesh back;
        // Reads with keep set, so that strays left by the edits aren't cleaned away before the
        // texts are compared.
        const auto r = meshtest::LoadText(back, text, true);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(meshtest::SavedText(back), text);
        // Refused edits leave messages behind; clearing them keeps the log from growing over the
        // 60 seeds.
        RV_Lua::ClearConsoleLog();
    }
}

}  // namespace
