/*
 * Checks M_Point and M_PointGroup: animated position and width, the records that tie a point to
 * its curves, and the text form of both classes. A record is a pair of curve index and position on
 * that curve, and the tests compare these pairs directly after adding, deleting or loading. Reads
 * go through a helper that returns success and the error text, so damaged input can be checked
 * without ending the run. Tests that need curve lookups use the fixture's mesh, while the others
 * work on points standing alone.
 */
#include "lib_quro/m_point.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_pointgroup.h"
#include "mesh_test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using meshtest::GeometryTest;
using meshtest::Read;
using meshtest::Written;

// Gives each test an empty mesh, so the first curve and point made in it have index 0.
class PointTest : public GeometryTest {
protected:
    // An open curve through `count` new points along the x axis.
    M_Curve* OpenCurve(int count)
    {
        M_Curve* curve = fMesh.AddCurve();
        // AddPoint also leaves the matching record in the point, which the end point and text
        // tests rely on.
        for (int i = 0; i < count; i++)
            curve->AddPoint(fMesh.NewPoint(RV_Vector2(static_cast<float>(i), 0.0f), 0), i, 0);
        return curve;
    }

    M_Mesh fMesh;
};

// ---- Construction ----------------------------------------------------------------------------------

TEST_F(PointTest, ConstructedAtAFrameHasItsOnlyKeysThere)
{
    // Zero, a later frame and a negative one: the first key must sit at the given frame, not at a
    // fixed 0.
    for (int frame : {0, 12, -3}) {
        SCOPED_TRACE(frame);
        M_Point point(frame);
        ASSERT_EQ(point.fAnimPos.CountKeys(), 1);
        EXPECT_EQ(point.fAnimPos.GetKeyWhen(0), frame);
        EXPECT_EQ(point.fAnimPos.CurFrame(), frame);
        ASSERT_EQ(point.fWidth.CountKeys(), 1);
        EXPECT_EQ(point.fWidth.GetKeyWhen(0), frame);
        EXPECT_FLOAT_EQ(point.fWidth.GetValue(frame), -1.0f);
        EXPECT_FLOAT_EQ(point.fWidth.value, -1.0f);
        // A new point starts at -2, which is distinct from the -1 that a loaded point may carry.
        EXPECT_EQ(point.fParent, -2);
        EXPECT_FALSE(point.fSelected || point.fPrevSelected || point.fDeadEnd);
        EXPECT_EQ(point.GetNumCurves(), 0);
        EXPECT_EQ(point.fMesh, nullptr);
    }
}

TEST_F(PointTest, SetPosMovesThePositionOnlyAtTheCurrentFrame)
{
    M_Point point(12);
    // Frame 20 gets its own key, but the point is still at frame 12, so fPos does not move.
    point.SetPos(RV_Vector2(1.0f, 2.0f), 20);
    EXPECT_FLOAT_EQ(point.fPos.x, 0.0f);
    point.SetPos(RV_Vector2(3.0f, 4.0f), 12);
    EXPECT_FLOAT_EQ(point.fPos.x, 3.0f);
    EXPECT_FLOAT_EQ(point.fPos.y, 4.0f);
    // The keys are at 12 and 20. Setting the position at 12 changed the existing key instead of
    // adding a third.
    EXPECT_EQ(point.fAnimPos.CountKeys(), 2);
    EXPECT_FLOAT_EQ(point.fAnimPos.GetValue(20).y, 2.0f);
}

// ---- Curve records ---------------------------------------------------------------------------------

TEST_F(PointTest, GetCurveWrapsTheRecordIndex)
{
    M_Curve* curves[3] = {fMesh.AddCurve(), fMesh.AddCurve(), fMesh.AddCurve()};
    M_Point* point = fMesh.NewPoint(RV_Vector2(0.0f, 0.0f), 0);
    // Writes records alone; the curves stay empty. Positions from 10 up cannot be mistaken for
    // record indices.
    for (int k = 0; k < 3; k++)
        point->AddCurve(curves[k], 10 + k);

    struct Case {
        int index;
        int record;
    };
    // The index wraps both ways over three records: 4 gives 1, -1 gives 2 and -4 gives 2. A plain
    // C++ remainder would not do, as -4 % 3 is -1.
    for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{4, 1}, Case{-1, 2}, Case{-3, 0}, Case{-4, 2}}) {
        SCOPED_TRACE(c.index);
        int position = -1;
        EXPECT_EQ(point->GetCurve(c.index, &position), curves[c.record]);
        EXPECT_EQ(position, 10 + c.record);
    }
    EXPECT_EQ(Console(), "");
}

TEST_F(PointTest, RangeErrorsPrintTheirMessage)
{
    // Without records there is nothing to wrap around, so even index 0 is out of range. The
    // caller's position keeps its 7.
    M_Point point(0);
    int position = 7;
    EXPECT_EQ(point.GetCurve(0, &position), nullptr);
    EXPECT_EQ(position, 7);
    point.DeleteCurve(0);
    EXPECT_EQ(Console(), "M_Point:Curve - out of range\nM_Point:DeleteCurve - out of range\n");
}

TEST_F(PointTest, RecordsAreFoundAddedAndDeleted)
{
    M_Curve* a = fMesh.AddCurve();
    M_Curve* b = fMesh.AddCurve();
    M_Curve* c = fMesh.AddCurve();
    M_Point* point = fMesh.NewPoint(RV_Vector2(0.0f, 0.0f), 0);
    // The records become (2, 0), (0, 3), (2, 2). Curve 2 is listed twice, as when a curve passes
    // through the same point at two positions.
    point->AddCurve(c, 0);
    point->AddCurve(a, 3);
    point->AddCurve(c, 2);
    (void)b;

    // Position -1 accepts any position on the curve; other values must match the record exactly.
    EXPECT_TRUE(point->IsPointOnCurve(2, -1));
    EXPECT_TRUE(point->IsPointOnCurve(2, 2));
    EXPECT_FALSE(point->IsPointOnCurve(2, 1));
    EXPECT_FALSE(point->IsPointOnCurve(1, -1));
    EXPECT_TRUE(point->IsPointOnCurve(0, 3));

    // The argument is a record index, not a curve index. Record (2, 0) goes and the later ones
    // move down in order, so curve 2 is still present through (2, 2).
    point->DeleteCurve(0);
    ASSERT_EQ(point->GetNumCurves(), 2);
    EXPECT_EQ(point->fCurveIDs[0], 0);
    EXPECT_EQ(point->fCurvePositions[0], 3);
    EXPECT_EQ(point->fCurveIDs[1], 2);
    EXPECT_FALSE(point->IsPointOnCurve(2, 0));

    // Makes room without adding records: the count stays 2 and the contents survive.
    point->ExpandCurveList(3);
    EXPECT_EQ(point->GetNumCurves(), 2);
    EXPECT_EQ(point->fCurvePositions[1], 2);
}

TEST_F(PointTest, EndPointsAndTheirEdges)
{
    // Six points on an open curve give segments 0 to 4.
    M_Curve* open = OpenCurve(6);
    // 9 is no expected answer, so the checks show that the outputs are written.
    int curve = 9;
    int segment = 9;

    M_Point* first = open->GetPoint(0);
    EXPECT_TRUE(first->IsEndpoint());
    first->GetEndpointEdge(&curve, &segment);
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(segment, 0);

    M_Point* last = open->GetPoint(5);
    EXPECT_TRUE(last->IsEndpoint());
    // The edge at the last point is the one that leads to it, segment 4 between points 4 and 5,
    // not its own position 5.
    last->GetEndpointEdge(&curve, &segment);
    EXPECT_EQ(segment, 4);

    M_Point* middle = open->GetPoint(2);
    EXPECT_FALSE(middle->IsEndpoint());
    // For a point that is no end, both outputs are set to -1 instead of being left alone.
    middle->GetEndpointEdge(&curve, &segment);
    EXPECT_EQ(curve, -1);
    EXPECT_EQ(segment, -1);

    // The end of one open curve that also lies on a second curve is no end point.
    M_Curve* second = fMesh.AddCurve();
    // Gives the point a second record, although it is an end on both curves.
    second->AddPoint(last, 0, 0);
    second->AddPoint(fMesh.NewPoint(RV_Vector2(9.0f, 9.0f), 0), 1, 0);
    EXPECT_FALSE(last->IsEndpoint());

    M_Curve* closed = OpenCurve(4);
    // Closing joins the last point back to the first, so position 0 stops being an end without any
    // change to its records.
    closed->fClosed = true;
    EXPECT_FALSE(closed->GetPoint(0)->IsEndpoint());
}

TEST_F(PointTest, SetCurvatureKeysEveryCurveThroughThePoint)
{
    M_Curve* a = OpenCurve(3);
    M_Curve* b = fMesh.AddCurve();
    // Holds position 1 on both curves, so one call has to key two curves.
    M_Point* shared = a->GetPoint(1);
    b->AddPoint(fMesh.NewPoint(RV_Vector2(5.0f, 5.0f), 0), 0, 0);
    b->AddPoint(shared, 1, 0);

    shared->SetCurvature(0.001f, 8);
    EXPECT_FLOAT_EQ(a->GetCurvature(1, 8), 0.001f);
    EXPECT_FLOAT_EQ(b->GetCurvature(1, 8), 0.001f);
    // The neighbour at position 0 keeps the default curvature, so the key goes to the one position
    // and not the whole curve.
    EXPECT_FLOAT_EQ(a->GetCurvature(0, 8), 0.3f);
}

// ---- Text form ---------------------------------------------------------------------------------------

TEST_F(PointTest, TextFormRoundTrips)
{
    M_Curve* curve = OpenCurve(3);
    M_Point* point = curve->GetPoint(1);
    point->SetPos(RV_Vector2(1.5f, -2.25f), 0);
    // A second key away from frame 0. After loading, fPos must show the key at 0, not this one.
    point->SetPos(RV_Vector2(4.0f, 1.0f), 30);
    point->fWidth.SetValue(10, 0.02f);
    point->fParent = 3;
    point->fSelected = true;

    const std::string text = Written([&](RV_IoStream* s) { point->Save(s); });
    M_Point copy(0);
    auto result = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s, 0); });
    ASSERT_TRUE(result.ok) << result.error;
    // Saving the copy again compares everything that is written, including the width key and the
    // key at frame 30 that have no check of their own below.
    EXPECT_EQ(Written([&](RV_IoStream* s) { copy.Save(s); }), text);
    EXPECT_FLOAT_EQ(copy.fPos.x, 1.5f);
    EXPECT_FLOAT_EQ(copy.fPos.y, -2.25f);
    EXPECT_EQ(copy.fParent, 3);
    EXPECT_TRUE(copy.fSelected);
    ASSERT_EQ(copy.GetNumCurves(), 1);
    EXPECT_EQ(copy.fCurvePositions[0], 1);
}

// A point text of the given version: position block, width (a float up to version 12), parent,
// selection and records.
std::string PointText(const std::string& width, const std::string& records)
{
    // The position block has one key at frame 0, whose last two numbers are the position (2, 3).
    // Parent -1 and an unselected state follow.
    return "[\n\tkeys 1\n\t\t0 1 0.1 0.5 2 3\n]\n" + width + "\n-1\nfalse\n" + records + "\n";
}

// The width as a block of keys, for texts read at the current version.
const std::string kWidthBlock = "[\n\tkeys 1\n\t\t0 1 0.1 0.5 -1\n]";

TEST_F(PointTest, OldDataHoldsTheWidthAsOneFloat)
{
    // The single float 0.25 has to become one width key at frame 0. The fields after it must still
    // be read in step, which the parent check confirms.
    M_Point point(0);
    auto result = Read(PointText("0.25", "0\n\t"), 12, [&](RV_IoStream* s) { return point.Load(s, 0); });
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(point.fWidth.CountKeys(), 1);
    EXPECT_EQ(point.fWidth.GetKeyWhen(0), 0);
    EXPECT_FLOAT_EQ(point.fWidth.GetValue(0), 0.25f);
    EXPECT_FLOAT_EQ(point.fPos.x, 2.0f);
    EXPECT_FLOAT_EQ(point.fPos.y, 3.0f);
    EXPECT_EQ(point.fParent, -1);
}

TEST_F(PointTest, CurveOffsetRenumbersTheRecords)
{
    M_Point point(0);
    // The offset 3 is added to curve indices but not to positions: (1, 0) becomes (4, 0) and (0,
    // 4) becomes (3, 4).
    auto result = Read(PointText(kWidthBlock, "2\n\t1 0 0 4 "), gProjFileVersion,
                       [&](RV_IoStream* s) { return point.Load(s, 3); });
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(point.GetNumCurves(), 2);
    EXPECT_EQ(point.fCurveIDs[0], 4);
    EXPECT_EQ(point.fCurvePositions[0], 0);
    EXPECT_EQ(point.fCurveIDs[1], 3);
    EXPECT_EQ(point.fCurvePositions[1], 4);
}

TEST_F(PointTest, DamagedRecordsFailTheRead)
{
    struct Case {
        const char* name;
        std::string records;
        int numCurves;
    };
    // Every case is read with an offset of 1. The stored index -2 stays negative after it, and
    // stored curve 4 becomes 5, the first index past a limit of five curves. A limit of -1 stands
    // for an unknown number of curves.
    const Case cases[] = {
        {"negative count", "-1\n\t", -1},
        {"count beyond the data", "2000000000\n\t1 0", -1},
        {"count larger than the records", "3\n\t1 0 2 0", -1},
        {"negative curve index", "1\n\t-2 0", -1},
        {"negative position", "1\n\t0 -1", -1},
        {"curve that does not exist", "1\n\t4 0", 5},
        {"not a number", "1\n\tx 0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Point point(0);
        auto result = Read(PointText(kWidthBlock, c.records), gProjFileVersion,
                           [&](RV_IoStream* s) { return point.Load(s, 1, c.numCurves); });
        EXPECT_FALSE(result.ok);
        // Searching backwards from position 0 can match just at the start, so this tests the
        // prefix and leaves the line number open.
        EXPECT_EQ(result.error.rfind("Read error at line ", 0), 0u) << result.error;
        EXPECT_NE(result.error.find("lib_quro/m_point.cpp"), std::string::npos) << result.error;
    }
}

TEST_F(PointTest, AnUnknownWordInThePositionBlockIsReported)
{
    M_Point point(0);
    auto result =
        Read("[\n\tkeyz 1\n]\n", gProjFileVersion, [&](RV_IoStream* s) { return point.Load(s, 0); });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Unknown keyword: keyz at line 2");
}

// ---- Point groups ------------------------------------------------------------------------------------

TEST_F(PointTest, GroupsAddFindAndLookUpMembers)
{
    OpenCurve(3);
    M_PointGroup group;
    // Members are stored as ids, and GetPoint needs the mesh to turn them into points.
    group.fMesh = &fMesh;
    group.AddPointID(2);
    group.AddPointID(0);
    // A repeated id is kept, so the count is 3. Members stay in the order they were added.
    group.AddPointID(2);
    EXPECT_EQ(group.GetNumPoints(), 3);
    EXPECT_TRUE(group.ContainsPointID(0));
    EXPECT_FALSE(group.ContainsPointID(1));
    // The argument is a place in the group, not a point id: place 0 holds id 2.
    EXPECT_EQ(group.GetPoint(0), fMesh.GetPoint(2));
    EXPECT_EQ(group.GetPoint(3), nullptr);
    EXPECT_EQ(group.GetPoint(-1), nullptr);
    EXPECT_EQ(Console(), "M_PointGroup:Point - out of range\nM_PointGroup:Point - out of range\n");
}

TEST_F(PointTest, GroupTextRoundTripsAndTakesThePointOffset)
{
    M_PointGroup group;
    group.fName = "Left arm";
    group.AddPointID(0);
    group.AddPointID(5);
    const std::string text = Written([&](RV_IoStream* s) { group.Save(s); });
    // The name is quoted so that its space survives, then comes the count, and each id is followed
    // by a space.
    EXPECT_EQ(text, "\"Left arm\" 2\n\t0 5 \n");

    M_PointGroup copy;
    // Old contents that loading must replace; a leftover 99 would make the count 3.
    copy.fName = "old";
    copy.AddPointID(99);
    // The offset 10 is added to each stored id, so 0 and 5 become 10 and 15.
    auto result = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s, 10); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_STREQ(copy.GroupName(), "Left arm");
    ASSERT_EQ(copy.GetNumPoints(), 2);
    EXPECT_EQ(copy.fPointIDs[0], 10);
    EXPECT_EQ(copy.fPointIDs[1], 15);
}

TEST_F(PointTest, DamagedGroupsFailTheRead)
{
    struct Case {
        const char* name;
        const char* text;
        int numPoints;
    };
    // A name without quotes is refused. In the last case ids run from 0 to 2, so 0 passes and 3 is
    // the first one that fails.
    const Case cases[] = {
        {"no name", "Arm 1\n\t0", -1},
        {"negative count", "\"Arm\" -4\n\t", -1},
        {"count beyond the data", "\"Arm\" 999999\n\t1 2", -1},
        {"negative id", "\"Arm\" 1\n\t-1", -1},
        {"point that does not exist", "\"Arm\" 2\n\t0 3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_PointGroup group;
        auto result =
            Read(c.text, gProjFileVersion, [&](RV_IoStream* s) { return group.Load(s, 0, c.numPoints); });
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.rfind("Read error at line ", 0), 0u) << result.error;
    }
}

}  // namespace
