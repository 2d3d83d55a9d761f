/*
 * Checks M_Mesh by building small curves and shapes in a fixture's mesh, running one operation or
 * a table of cases, and comparing the resulting ids, names, flags and positions. Ids are creation
 * indices, so the expected numbers follow from the order of the MakeCurve and MakeShape calls. New
 * points come selected, which is why many tests set the selection before they act. Console() keeps
 * the messages of the whole test, so a later check repeats the earlier text, and an empty string
 * proves that nothing was printed.
 */
#include "lib_quro/m_mesh.h"

#include "lib_quro/m_pointgroup.h"
#include "m_mesh_test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using meshtest::GeometryTest;
using meshtest::MakeCurve;
using meshtest::MakeCurveThrough;
using meshtest::MakeShape;
using meshtest::Row;
using meshtest::Square;

class MeshTest : public GeometryTest {
protected:
    // The QuroGlobals values outlive a test, so a name setting or shape pointer left here would
    // leak into the next one. They are reset while fMesh still exists, since NewShapeProperties
    // may point at one of its shapes.
    void TearDown() override
    {
        QuroGlobals::AutoNaming = false;
        QuroGlobals::NewShapeProperties = nullptr;
        GeometryTest::TearDown();
    }

    // Names in stack order, bottom first, which is the order the reordering and numbering tests
    // expect.
    std::vector<std::string> ShapeNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < fMesh.GetNumShapes(); i++)
            names.push_back(fMesh.GetShape(i)->Name());
        return names;
    }

    // One flag per point id, so comparing the whole vector checks the point count as well.
    std::vector<bool> Selection() const
    {
        std::vector<bool> selected;
        for (int i = 0; i < fMesh.GetNumPoints(); i++)
            selected.push_back(fMesh.GetPoint(i)->fSelected);
        return selected;
    }

    // Clears first because new points are already selected. The ids must exist: GetPoint returns
    // null for others and the result is dereferenced here.
    void SelectOnly(const std::vector<int>& ids)
    {
        fMesh.SelectNone();
        for (int id : ids)
            fMesh.GetPoint(id)->fSelected = true;
    }

    M_Mesh fMesh;
};

// ---- Construction and lookups ----------------------------------------------------------------------

TEST_F(MeshTest, NewMeshTakesTheGlobalCurveInterpretation)
{
    // Set before the local mesh is constructed; the fixture's fMesh already exists by now and
    // cannot show what a new mesh picks up.
    QuroGlobals::CurveInterpretation = 0;
    M_Mesh legacy;
    EXPECT_EQ(legacy.CurveInterpretation(), 0);
    EXPECT_EQ(legacy.GetNumPoints() + legacy.GetNumCurves() + legacy.GetNumShapes() + legacy.GetNumGroups(),
              0);
}

TEST_F(MeshTest, LookupsOutOfRangePrintAndReturnNull)
{
    // Gives points 0 and 1, one curve, one shape and no group, so the indices 2, 1 and 0 below are
    // the first ones out of range for points, shapes and groups.
    MakeCurve(fMesh, Row(2), false);
    MakeShape(fMesh, {{0, 0}});
    // The lookups run while this array is initialised. A braced list is evaluated left to right,
    // so the messages reach the console in case order, before the loop starts.
    struct Case {
        const char* name;
        bool isNull;
        const char* message;
    } cases[] = {
        {"point", fMesh.GetPoint(2) == nullptr, "M_Mesh:Point - out of range\n"},
        {"curve", fMesh.GetCurve(-1) == nullptr, "M_Mesh:Curve - out of range\n"},
        {"shape", fMesh.GetShape(1) == nullptr, "M_Mesh:Shape - out of range\n"},
        {"group", fMesh.GetGroup(0) == nullptr, "M_Mesh:Group - out of range\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(c.isNull) << c.name;
        expected += c.message;
    }
    EXPECT_EQ(Console(), expected);
    EXPECT_EQ(fMesh.GetShapeID(fMesh.GetShape(0)), 0);
    // Never added to the mesh, so it has no index there.
    M_Shape loose(0);
    EXPECT_EQ(fMesh.GetShapeID(&loose), -1);
}

TEST_F(MeshTest, EdgeCurveNamesOnlySegmentsOfTheMeshsCurves)
{
    M_Curve* row = MakeCurve(fMesh, Row(3), false);
    // Curve 0 has points 0 to 2, so of these edges just (0, 1) names a real segment; AddEdge takes
    // the others as they are.
    M_Shape* shape = MakeShape(fMesh, {{0, 1}, {1, 0}, {0, 3}, {-1, 0}, {0, -1}});
    shape->fEdgeFlags[0] = M_Shape::kEdgeDeadEnd;
    struct Case {
        const char* name;
        int edge;
        M_Curve* expected;
        int curve, segment;
    } cases[] = {
        {"a segment of the curve", 0, row, 0, 1},        {"a curve the mesh lacks", 1, nullptr, 1, 0},
        {"a segment past the points", 2, nullptr, 0, 3}, {"a negative curve", 3, nullptr, -1, 0},
        {"a negative segment", 4, nullptr, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 matches no expected value, so the checks prove that all three outputs are written even
        // when the result is null.
        int curve = 7, segment = 7;
        char flags = 7;
        EXPECT_EQ(fMesh.EdgeCurve(shape, c.edge, &curve, &segment, &flags), c.expected);
        EXPECT_EQ(curve, c.curve);
        EXPECT_EQ(segment, c.segment);
        EXPECT_EQ(flags, c.edge == 0 ? M_Shape::kEdgeDeadEnd : 0);
    }
    // Edges that point at nothing in the mesh are answered with null but no message.
    EXPECT_EQ(Console(), "");

    // An edge the shape does not have: indices -1, null, and the shape's own message.
    int curve = 7, segment = 7;
    // The shape has edges 0 to 4, so 5 is the first index past them. Unlike the cases above, there
    // are no stored indices to report.
    EXPECT_EQ(fMesh.EdgeCurve(shape, 5, &curve, &segment), nullptr);
    EXPECT_EQ(curve, -1);
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(Console(), "M_Shape::GetEdge - out of range\n");
}

TEST_F(MeshTest, EmptyDestroysEverythingAndClearsTheNewShapeProperties)
{
    MakeCurve(fMesh, Row(3), false);
    // The global points at a shape owned by the mesh, so it would dangle if Empty() destroyed the
    // shape without clearing it.
    QuroGlobals::NewShapeProperties = MakeShape(fMesh, {{0, 0}, {0, 1}});
    // AddGroup makes no group from an empty selection, so one point is selected to give Empty() a
    // group to remove.
    SelectOnly({0});
    fMesh.AddGroup("g");
    fMesh.Empty();
    EXPECT_EQ(fMesh.GetNumPoints() + fMesh.GetNumCurves() + fMesh.GetNumShapes() + fMesh.GetNumGroups(), 0);
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
}

// ---- Queries ---------------------------------------------------------------------------------------

TEST_F(MeshTest, ClosestPointHonoursSkipLastAndTheDistanceLimit)
{
    // Ids 0 to 9 equal their x position; the point at 5000 becomes id 10 and serves the distance
    // case.
    for (int i = 0; i < 10; i++)
        fMesh.NewPoint(RV_Vector2(static_cast<float>(i), 0.0f), 0);
    fMesh.NewPoint(RV_Vector2(5000.0f, 0.0f), 0);
    // A skip or last of -1 switches that filter off. Last is inclusive: from x = 8 with last 4 the
    // answer is point 4. In the final case point 10 is nearest, but 2000 units away, so the answer
    // is -1.
    struct Case {
        const char* name;
        RV_Vector2 pos;
        int skip;
        int last;
        int expected;
    } cases[] = {
        {"nearest", {3.2f, 0.0f}, -1, -1, 3},
        {"skipped", {3.0f, 0.0f}, 3, -1, 2},  // tie of 2 and 4 goes to the lower
        {"last limits the candidates", {8.0f, 0.0f}, -1, 4, 4},
        {"last past the points is ignored", {8.0f, 0.0f}, -1, 40, 8},
        {"farther than 1000 units", {5000.0f, 2000.0f}, -1, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fMesh.ClosestPoint(c.pos, c.skip, c.last), c.expected) << c.name;
}

TEST_F(MeshTest, AdjacencyWrapsOnlyOnClosedCurves)
{
    // The closed curve holds points 0 to 3 and the open one 4 to 7. Both pairs of ends, 0 and 3 as
    // well as 4 and 7, are tried, and they differ just in fClosed.
    MakeCurve(fMesh, Row(4), true);
    MakeCurve(fMesh, Row(4, 1.0f), false);
    EXPECT_TRUE(fMesh.ArePointsAdjacent(0, 3));
    EXPECT_TRUE(fMesh.ArePointsAdjacent(2, 1));
    EXPECT_FALSE(fMesh.ArePointsAdjacent(0, 2));
    EXPECT_FALSE(fMesh.ArePointsAdjacent(4, 7));
    EXPECT_TRUE(fMesh.ArePointsAdjacent(6, 7));
    // Eight points exist, so id 8 is the first invalid one; it gives false together with a
    // message.
    EXPECT_FALSE(fMesh.ArePointsAdjacent(0, 8));
    EXPECT_EQ(Console(), "M_Mesh:ArePointsAdjacent - out of range\n");
}

// ---- Selection and moves ---------------------------------------------------------------------------

TEST_F(MeshTest, SelectConnectedSpreadsOverCurvesSharingPoints)
{
    MakeCurve(fMesh, Row(3), false);        // points 0 1 2
    MakeCurve(fMesh, Row(2, 5.0f), false);  // points 3 4, apart
    // The new point gets id 5 and is joined to point 2, which also ends the first curve.
    MakeCurveThrough(fMesh, {2, fMesh.GetPointID(fMesh.NewPoint(RV_Vector2(3, 3), 0))}, false);
    SelectOnly({0});
    fMesh.SelectConnected();
    // Point 5 shares no curve with point 0. It is reached through point 2, so the selection has to
    // spread on from points it has just added.
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true, false, false, true}));
    fMesh.SelectInverse();
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true, true, false}));
    fMesh.SelectAll();
    EXPECT_EQ(Selection(), std::vector<bool>(6, true));
}

TEST_F(MeshTest, SelectNoneAlsoDeselectsShapes)
{
    // Leaves the points selected, so the final check shows that both points and shapes were
    // cleared.
    MakeCurve(fMesh, Row(3), false);
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {0, 1}});
    shape->fSelected = true;
    fMesh.SelectNone();
    EXPECT_FALSE(shape->fSelected);
    EXPECT_EQ(Selection(), std::vector<bool>(3, false));
}

TEST_F(MeshTest, TransformsMoveSelectedPointsFromTheirStart)
{
    MakeCurve(fMesh, {{1, 0}, {3, 2}, {9, 9}}, false);
    SelectOnly({0, 1});
    // Stores the start positions that the transforms below work from. Each transform replaces the
    // result of the one before it.
    fMesh.PrepMovePoints();
    fMesh.TranslatePoints(RV_Vector2(1, 1));
    fMesh.TranslatePoints(RV_Vector2(0, 2));  // from the start again, not cumulative
    EXPECT_FLOAT_EQ(fMesh.GetPoint(0)->fPos.x, 1.0f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(0)->fPos.y, 2.0f);
    // Point 1 starts at (3, 2), which is (2, 2) from the pivot (1, 0). Scaled by 2 and 0.5 that is
    // (4, 1), giving (5, 1).
    fMesh.ScalePoints(2.0f, 0.5f, RV_Vector2(1, 0));
    EXPECT_FLOAT_EQ(fMesh.GetPoint(1)->fPos.x, 5.0f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(1)->fPos.y, 1.0f);
    // A quarter turn takes the start offset (2, 2) to (-2, 2), so point 1 lands on (-1, 2). The
    // earlier scaling leaves no trace.
    fMesh.RotatePoints(1.5707964f, RV_Vector2(1, 0));
    EXPECT_NEAR(fMesh.GetPoint(1)->fPos.x, -1.0f, 1e-5);
    EXPECT_NEAR(fMesh.GetPoint(1)->fPos.y, 2.0f, 1e-5);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(2)->fPos.x, 9.0f);

    // Makes the rotated positions the new start. Without this the zero translation would put the
    // points back at (1, 0) and (3, 2); with it they stay at (1, 0) and (-1, 2), whose centre is
    // (0, 1).
    fMesh.PrepMovePoints();
    fMesh.TranslatePoints(RV_Vector2(0, 0));
    RV_Vector2 min, max;
    fMesh.SelectedBounds(&min, &max);
    EXPECT_NEAR(min.x, -1.0f, 1e-5);
    EXPECT_NEAR(max.x, 1.0f, 1e-5);
    const RV_Vector2 centre = fMesh.SelectedCenter();
    EXPECT_NEAR(centre.x, 0.0f, 1e-5);
    EXPECT_NEAR(centre.y, 1.0f, 1e-5);

    // With nothing selected the bounds come back inverted, min above max, and callers can get that
    // box; the centre falls back to 0.
    fMesh.SelectNone();
    fMesh.SelectedBounds(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 1000000.0f);
    EXPECT_FLOAT_EQ(max.y, -1000000.0f);
    EXPECT_FLOAT_EQ(fMesh.SelectedCenter().x, 0.0f);
}

// A lent box stands for the selected points' bounds for the lender's scope only: the walk after it
// sees the points as they are.
TEST_F(MeshTest, SelectedBoundsAnswerWithALentBoxOnlyWhileItIsLent)
{
    MakeCurve(fMesh, {{1, 0}, {3, 2}, {9, 9}}, false);
    SelectOnly({0, 1});
    // The lent corners differ from the true bounds (1, 0) to (3, 2) in each coordinate, so every
    // check below tells which box answered.
    RV_BBox lent;
    lent.AccumulatePoint(RV_Vector2(-5, -6));
    lent.AccumulatePoint(RV_Vector2(7, 8));
    RV_Vector2 min, max;
    {
        M_Mesh::LentBounds scope(&fMesh, lent);
        fMesh.SelectedBounds(&min, &max);
        EXPECT_EQ(min.x, -5.0f);
        EXPECT_EQ(min.y, -6.0f);
        EXPECT_EQ(max.x, 7.0f);
        EXPECT_EQ(max.y, 8.0f);
    }
    fMesh.SelectedBounds(&min, &max);
    EXPECT_EQ(min.x, 1.0f);
    EXPECT_EQ(min.y, 0.0f);
    EXPECT_EQ(max.x, 3.0f);
    EXPECT_EQ(max.y, 2.0f);
}

// ---- Groups ----------------------------------------------------------------------------------------

TEST_F(MeshTest, GroupsAreMadeFromTheSelectionAndReplacedByName)
{
    MakeCurve(fMesh, Row(5), false);
    // The curve's points start out selected; without this the group would be made.
    fMesh.SelectNone();
    fMesh.AddGroup("Arm");
    EXPECT_EQ(fMesh.GetNumGroups(), 0);

    SelectOnly({3, 1});
    // Quotes around the name are dropped, so this is the same group as the plain "Arm" below.
    fMesh.AddGroup("\"Arm\"");
    SelectOnly({0});
    fMesh.AddGroup("Leg");
    SelectOnly({4, 2});
    // Replaces the members but keeps the group's place at index 0. They are listed by ascending
    // id, 2 then 4, since the selection is held as flags and does not remember order.
    fMesh.AddGroup("Arm");
    ASSERT_EQ(fMesh.GetNumGroups(), 2);
    const M_PointGroup* arm = fMesh.GetGroup(0);
    EXPECT_STREQ(arm->GroupName(), "Arm");
    ASSERT_EQ(arm->GetNumPoints(), 2);
    EXPECT_EQ(arm->fPointIDs[0], 2);
    EXPECT_EQ(arm->fPointIDs[1], 4);

    fMesh.SelectNone();
    fMesh.SelectGroup("Arm");
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true, false, true}));
    fMesh.SelectGroup(1);
    EXPECT_TRUE(fMesh.GetPoint(0)->fSelected);
    // An unknown name is ignored silently, while an index past the end prints, so the console
    // holds one message after both calls.
    fMesh.SelectGroup("Nobody");
    fMesh.SelectGroup(2);
    EXPECT_EQ(Console(), "M_Mesh:SelectGroup - out of range\n");

    // A single leading quote is dropped too. "Leg" then moves down to index 0.
    fMesh.DeleteGroup("\"Arm");
    ASSERT_EQ(fMesh.GetNumGroups(), 1);
    EXPECT_STREQ(fMesh.GetGroup(0)->GroupName(), "Leg");
    fMesh.DeleteGroup(3);
    EXPECT_EQ(Console(), "M_Mesh:SelectGroup - out of range\nM_Mesh:DeleteGroup - out of range\n");
}

TEST_F(MeshTest, SelectGroupSkipsMembersThatAreNoPoints)
{
    MakeCurve(fMesh, Row(2), false);
    SelectOnly({1});
    fMesh.AddGroup("g");
    // The mesh has just points 0 and 1, and the group takes the id 7 unchecked. Selecting must
    // test it before the lookup, or GetPoint would print its range message.
    fMesh.GetGroup(0)->AddPointID(7);
    fMesh.SelectNone();
    fMesh.SelectGroup(0);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true}));
    EXPECT_EQ(Console(), "");
}

// ---- Shapes ----------------------------------------------------------------------------------------

TEST_F(MeshTest, AddShapeNamesByNumberWhenAutoNaming)
{
    MakeShape(fMesh, {});
    // Switched on after the first shape, which therefore keeps its empty name. The second is named
    // "2", its place counting from one, and a given name is left alone.
    QuroGlobals::AutoNaming = true;
    MakeShape(fMesh, {});
    MakeShape(fMesh, {}, "Named");
    EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"", "2", "Named"}));
    EXPECT_EQ(fMesh.GetShape(1)->fMesh, &fMesh);
}

TEST_F(MeshTest, RaiseLowerAndDeleteReorderTheStack)
{
    // The flag asks for a move all the way to the end instead of one step. Index 0 is the bottom
    // of the stack.
    struct Case {
        const char* name;
        void (*op)(M_Mesh&);
        std::vector<std::string> expected;
    } cases[] = {
        {"raise one", [](M_Mesh& m) { m.RaiseShape(1, false); }, {"A", "C", "B", "D"}},
        {"raise to top", [](M_Mesh& m) { m.RaiseShape(0, true); }, {"B", "C", "D", "A"}},
        {"raise the top", [](M_Mesh& m) { m.RaiseShape(3, true); }, {"A", "B", "C", "D"}},
        {"lower one", [](M_Mesh& m) { m.LowerShape(2, false); }, {"A", "C", "B", "D"}},
        {"lower to bottom", [](M_Mesh& m) { m.LowerShape(3, true); }, {"D", "A", "B", "C"}},
        {"lower the bottom", [](M_Mesh& m) { m.LowerShape(0, false); }, {"A", "B", "C", "D"}},
        {"delete", [](M_Mesh& m) { m.DeleteShape(1); }, {"A", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from A, B, C, D, so the results do not build on each other.
        fMesh.Empty();
        for (const char* name : {"A", "B", "C", "D"})
            MakeShape(fMesh, {}, name);
        c.op(fMesh);
        EXPECT_EQ(ShapeNames(), c.expected);
    }
    // The delete case ran last and left three shapes, so all these indices are out of range. The
    // full console text also shows that raising the top and lowering the bottom printed nothing.
    fMesh.RaiseShape(9, false);
    fMesh.LowerShape(-1, false);
    fMesh.DeleteShape(4);
    EXPECT_EQ(Console(),
              "M_Mesh:RaiseShape - out of range\nM_Mesh:LowerShape - out of range\n"
              "M_Mesh:DeleteShape - out of range\n");
}

TEST_F(MeshTest, DeleteShapeClearsTheNewShapeProperties)
{
    MakeShape(fMesh, {});
    QuroGlobals::NewShapeProperties = MakeShape(fMesh, {});
    // Deletes the other shape, so the global must stay. The watched shape then moves down to index
    // 0, and the second delete hits it.
    fMesh.DeleteShape(0);
    EXPECT_NE(QuroGlobals::NewShapeProperties, nullptr);
    fMesh.DeleteShape(0);
    EXPECT_EQ(QuroGlobals::NewShapeProperties, nullptr);
}

TEST_F(MeshTest, IncrementShapeNamesNumbersDuplicatesFromTheTop)
{
    // The lowest of equal names stays bare and those above get numbers. With "A 2" and "A" below
    // it the top "A" becomes "A 3". A numbered name higher up is not considered: the middle "Wing"
    // becomes "Wing 2" although the top already has that name. Empty names are not numbered.
    struct Case {
        std::vector<std::string> names;  // bottom first
        std::vector<std::string> expected;
    } cases[] = {
        {{"A", "A", "A"}, {"A", "A 2", "A 3"}},
        {{"Wing", "Wing", "Wing 2"}, {"Wing", "Wing 2", "Wing 2"}},
        {{"A 2", "A", "A"}, {"A 2", "A", "A 3"}},
        {{"A", "B", "A", "B"}, {"A", "B", "A 2", "B 2"}},
        {{"", "", ""}, {"", "", ""}},
        {{"Solo"}, {"Solo"}},
    };
    for (const Case& c : cases) {
        fMesh.Empty();
        for (const std::string& name : c.names)
            MakeShape(fMesh, {}, name.c_str());
        fMesh.IncrementShapeNames();
        EXPECT_EQ(ShapeNames(), c.expected);
    }
}

TEST_F(MeshTest, LonePointAndCurveCachesNeedNoCurves)
{
    MakeCurve(fMesh, Square(), true);
    // Called to fill the cache; a negative fCachedLength marks a length that has to be measured
    // again.
    fMesh.GetCurve(0)->CurveLength();
    EXPECT_GE(fMesh.GetCurve(0)->fCachedLength, 0.0f);
    fMesh.PurgeCurveLengths();
    EXPECT_LT(fMesh.GetCurve(0)->fCachedLength, 0.0f);
    // Together the two calls add one curve to the square's.
    fMesh.AddLonePoint(RV_Vector2(2, 2), 7);
    fMesh.AppendPoint(RV_Vector2(3, 3), 0);
    EXPECT_EQ(fMesh.GetNumCurves(), 2);
}

}  // namespace
