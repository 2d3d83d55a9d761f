/*
 * Pins the behaviour of M_Curve: its Bezier control points under two interpretations, index
 * handling, point editing, cached lengths, text form, and links to profile curves. Curves are
 * built through MakeCurve inside an M_Mesh, so a curve holds indices into the mesh's point list
 * and each point records its position on the curve; edits must keep both sides in step. Most
 * failures are observed through the script console, whose text accumulates until it is cleared, so
 * the order of calls within a test matters. ProfileTest adds a document with two mesh layers,
 * where a link is set, saved, loaded and looked up again.
 */
#include "lib_quro/m_curve.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "m_mesh_test_util.h"
#include "mesh_test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using meshtest::GeometryTest;
using meshtest::Read;
using meshtest::Written;

// MakeCurve's points take every curvature 0.3 (keyed at the frame).
using meshtest::MakeCurve;
using V = meshtest::XY;

// Compares all four Bezier points of a segment with hand-rounded values. The expectations carry
// four decimals, so rounding alone can be off by 5e-5, and the tolerance of 6e-5 sits just above
// that. The vector is indexed without a check and must hold at least four entries.
void ExpectControlPoints(const M_Curve& curve, int segment, bool plain, const std::vector<V>& expected)
{
    RV_Vector2 cp[4];
    curve.GetControlPoints(segment, cp, plain);
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(cp[k].x, expected[k].x, 6e-5f);
        EXPECT_NEAR(cp[k].y, expected[k].y, 6e-5f);
    }
}

// GoogleTest builds a new fixture for each test, so fMesh starts empty and the first point and the
// first curve made in it have index 0. Several tests rely on these indices.
class CurveTest : public GeometryTest {
protected:
    M_Mesh fMesh;
};

// ---- Control points ------------------------------------------------------------------------------

const std::vector<V> kBent = {{0, 0}, {1, 0}, {2, 1}};
// Left open, this has three segments of length 1 between the points; closed, a fourth segment runs
// from point 3 back to point 0. The tests use it both ways to tell the two ranges apart.
const std::vector<V> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// One row of the control point table. The points are held by address, so they must refer to
// vectors that outlive the table, such as the constants above.
struct ControlCase {
    const char* name;
    const std::vector<V>* points;
    bool closed;
    int interpretation;
    bool plain;
    int segment;
    std::vector<V> expected;
};

// In the legacy rows a handle is 0.3 of its own segment's length, laid along the line between the
// point's neighbours. At (1, 0) that line is (2, 1): the first segment has length 1, so its handle
// is (1, 0) - 0.3 * (0.8944, 0.4472) = (0.7317, -0.1342). The second has length 1.4142, giving
// (1.3795, 0.1897). The newer rows keep these handle lengths but turn the direction slightly, and
// treat the open ends differently.
const ControlCase kControlCases[] = {
    {"legacy, first segment", &kBent, false, 0, true, 0, {{0, 0}, {0.3f, 0}, {0.7317f, -0.1342f}, {1, 0}}},
    {"legacy, first segment, not plain",
     &kBent,
     false,
     0,
     false,
     0,
     {{0, 0}, {0.3f, 0}, {0.7317f, -0.1342f}, {1, 0}}},
    {"legacy, second segment", &kBent, false, 0, true, 1, {{1, 0}, {1.3795f, 0.1897f}, {1.7f, 0.7f}, {2, 1}}},
    {"legacy, second segment, not plain",
     &kBent,
     false,
     0,
     false,
     1,
     {{1, 0}, {1.3795f, 0.1897f}, {1.7f, 0.7f}, {2, 1}}},
    {"newer, first segment", &kBent, false, 1, true, 0, {{0, 0}, {0.0001f, 0}, {0.7212f, -0.1109f}, {1, 0}}},
    {"newer, second segment",
     &kBent,
     false,
     1,
     true,
     1,
     {{1, 0}, {1.3942f, 0.1568f}, {1.9999f, 0.9999f}, {2, 1}}},
    {"newer, first segment, not plain",
     &kBent,
     false,
     1,
     false,
     0,
     {{0, 0}, {0.1803f, -0.0277f}, {0.7212f, -0.1109f}, {1, 0}}},
    {"newer, second segment, not plain",
     &kBent,
     false,
     1,
     false,
     1,
     {{1, 0}, {1.3942f, 0.1568f}, {1.8486f, 0.7892f}, {2, 1}}},
    {"closed square, legacy",
     &kSquare,
     true,
     0,
     true,
     0,
     {{0, 0}, {0.2121f, -0.2121f}, {0.7879f, -0.2121f}, {1, 0}}},
    {"closed square, newer",
     &kSquare,
     true,
     1,
     true,
     0,
     {{0, 0}, {0.2121f, -0.2121f}, {0.7879f, -0.2121f}, {1, 0}}},
    {"closed square, newer, not plain",
     &kSquare,
     true,
     1,
     false,
     0,
     {{0, 0}, {0.2121f, -0.2121f}, {0.7879f, -0.2121f}, {1, 0}}},
};

TEST_F(CurveTest, ControlPointsInBothInterpretations)
{
    for (const ControlCase& c : kControlCases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own mesh because the interpretation is a setting of the mesh, not of
        // the curve. It is set before the curve is made, so a row cannot inherit the mode of the
        // row before it.
        M_Mesh mesh;
        mesh.SetCurveInterpretation(c.interpretation);
        M_Curve* curve = MakeCurve(mesh, *c.points, c.closed);
        ExpectControlPoints(*curve, c.segment, c.plain, c.expected);
    }
}

// With only two points there is no neighbour to give a direction, so the handles sit at one and
// two thirds of the chord, here (1, 1) and (2, 2). Neither the curvature, the interpretation nor
// the plain flag may move them, which is why all twelve combinations are run.
TEST_F(CurveTest, TwoPointCurvesAreAlwaysStraight)
{
    for (int interpretation : {0, 1}) {
        for (bool plain : {true, false}) {
            for (float curvature : {0.3f, 0.001f, 0.9f}) {
                SCOPED_TRACE(testing::Message() << interpretation << " " << plain << " " << curvature);
                M_Mesh mesh;
                mesh.SetCurveInterpretation(interpretation);
                M_Curve* curve = MakeCurve(mesh, {{0, 0}, {3, 3}}, false);
                curve->SetCurvature(0, curvature, 0);
                curve->SetCurvature(1, curvature, 0);
                ExpectControlPoints(*curve, 0, plain, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
            }
        }
    }
}

TEST_F(CurveTest, LegacyHandlesOfCollinearPointsLieOnTheLine)
{
    fMesh.SetCurveInterpretation(0);
    M_Curve* curve = MakeCurve(fMesh, {{0, 0}, {2, 0}, {3, 0}}, false);
    // Uneven spacing shows that each handle scales with its own segment: 0.3 * 2 = 0.6 on the
    // first, giving 0.6 and 2 - 0.6 = 1.4, but 0.3 * 1 = 0.3 on the second, giving 2.3 and 2.7.
    ExpectControlPoints(*curve, 0, true, {{0, 0}, {0.6f, 0}, {1.4f, 0}, {2, 0}});
    ExpectControlPoints(*curve, 1, true, {{2, 0}, {2.3f, 0}, {2.7f, 0}, {3, 0}});
}

TEST_F(CurveTest, NewerInterpretationCornersAtTheOpenStart)
{
    fMesh.SetCurveInterpretation(1);
    M_Curve* curve = MakeCurve(fMesh, kBent, false);
    RV_Vector2 cp[4];
    curve->GetControlPoints(0, cp, false);
    // When not plain, the handle at an open start is pulled a quarter of the way from the end
    // point towards the other handle. With cp[2].x at 0.7212 that makes 0.25 * 0.7212 = 0.1803,
    // the value in the table above.
    EXPECT_NEAR(cp[1].x, 0.75f * cp[0].x + 0.25f * cp[2].x, 1e-6f);
    EXPECT_NEAR(cp[1].y, 0.75f * cp[0].y + 0.25f * cp[2].y, 1e-6f);
    curve->GetControlPoints(0, cp, true);
    EXPECT_NEAR(cp[1].x, 0.0001f, 1e-7f);  // 0.0001 of the chord of length 1

    // With both ends corners and not plain the segment is straight.
    curve->SetCurvature(0, 0.001f, 0);
    curve->SetCurvature(1, 0.001f, 0);
    ExpectControlPoints(*curve, 0, false, {{0, 0}, {0.333333f, 0}, {0.666667f, 0}, {1, 0}});
}

TEST_F(CurveTest, UntransformedControlPointsUseTheAnimatedPositions)
{
    fMesh.SetCurveInterpretation(0);
    M_Curve* curve = MakeCurve(fMesh, kBent, false);
    // The current positions are overwritten with one far away value, while the animated channels
    // keep the original points. If the untransformed call read fPos, the handle would land near
    // (100, 100) instead of at the legacy value (1.3795, 0.1897).
    for (int i = 0; i < 3; i++)
        curve->GetPoint(i)->fPos = RV_Vector2(100.0f, 100.0f);
    RV_Vector2 cp[4];
    curve->GetControlPointsUntransformed(1, cp, 0, true);
    EXPECT_NEAR(cp[1].x, 1.3795f, 6e-5f);
    EXPECT_NEAR(cp[1].y, 0.1897f, 6e-5f);
}

TEST_F(CurveTest, ScriptFormChecksTheSegment)
{
    M_Curve* curve = MakeCurve(fMesh, kBent, false);
    // The outputs start with recognisable values so that a rejected call can be seen to leave them
    // alone: after segment 3 is refused, q0.x is still 9. A valid call then overwrites them with
    // the segment's ends, (1, 0) and (2, 1).
    RV_Vector2 q0(9, 9), q1, q2, q3(7, 7);
    curve->GetControlPoints(3, &q0, &q1, &q2, &q3, true);
    EXPECT_EQ(q0.x, 9.0f);
    EXPECT_EQ(Console(), "M_Curve:GetControlPoints - out of range\n");
    curve->GetControlPoints(1, &q0, &q1, &q2, &q3, true);
    EXPECT_EQ(q0.x, 1.0f);
    EXPECT_EQ(q3.y, 1.0f);
}

// ---- Access --------------------------------------------------------------------------------------

TEST_F(CurveTest, CurvatureAccessWrapsOrChecksTheIndex)
{
    M_Curve* curve = MakeCurve(fMesh, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, false);
    curve->SetCurvature(2, 0.5f, 0);
    // The two overloads treat a bad index differently. With a frame, index 7 is reported on the
    // console and yields the default 0.3. Without one, the index wraps around the five points: 7 -
    // 5 = 2 and -3 + 5 = 2, so both return the channel of point 2 and log nothing.
    EXPECT_FLOAT_EQ(curve->GetCurvature(7, 0), 0.3f);
    EXPECT_EQ(Console(), "M_Curve:GetCurvature - out of range\n");
    EXPECT_EQ(curve->GetCurvature(7), curve->GetCurvature(2));
    EXPECT_EQ(curve->GetCurvature(-3), curve->GetCurvature(2));
    EXPECT_FLOAT_EQ(curve->GetCurvature(2, 0), 0.5f);
    EXPECT_EQ(curve->GetPoint(-1), fMesh.GetPoint(4));

    RV_Lua::ClearConsoleLog();
    // An empty curve has nothing to wrap into, so even the wrapping accessors must report the
    // index and return null rather than divide by a count of zero.
    M_Curve empty;
    EXPECT_EQ(empty.GetCurvature(0), nullptr);
    EXPECT_EQ(empty.GetPoint(0), nullptr);
    empty.SetCurvature(0, 0.3f, 0);
    EXPECT_EQ(Console(),
              "M_Curve:Curvature - out of range\nM_Curve:Point - out of range\n"
              "M_Curve:SetCurvature - out of range\n");
}

TEST_F(CurveTest, SegmentFlagsAcceptEveryPosition)
{
    M_Curve* curve = MakeCurve(fMesh, kBent, false);
    // The open curve has just two segments, yet flag 2 is stored, so that it is already there if
    // the curve is closed later. Index 3 equals the point count and is refused, and a negative
    // index does not wrap here: it reads as off and is logged.
    curve->SetSegmentOn(2, false);  // the point count bounds the range, also when open
    EXPECT_FALSE(curve->IsSegmentOn(2));
    EXPECT_TRUE(curve->IsSegmentOn(0));
    EXPECT_EQ(Console(), "");
    curve->SetSegmentOn(3, false);
    EXPECT_FALSE(curve->IsSegmentOn(-1));
    EXPECT_EQ(Console(), "M_Curve:SetSegmentOn - out of range\nM_Curve:IsSegmentOn - out of range\n");
}

TEST_F(CurveTest, PointsOnSegmentsSelectionAndDeadEnds)
{
    M_Curve* curve = MakeCurve(fMesh, kBent, false);
    EXPECT_TRUE(curve->IsPointOnSegment(0, 0));
    EXPECT_TRUE(curve->IsPointOnSegment(1, 0));
    // The arguments are the point and then the segment. Segment 2 runs from point 2 back to point
    // 0, so point 0 lies on it only once fClosed is set. Segment 3 is outside the three-point
    // curve in either state.
    EXPECT_FALSE(curve->IsPointOnSegment(0, 2));  // the wrap-around end only when closed
    EXPECT_FALSE(curve->IsPointOnSegment(0, 3));
    curve->fClosed = true;
    EXPECT_TRUE(curve->IsPointOnSegment(0, 2));

    EXPECT_TRUE(curve->IsSelected());  // new points are selected
    curve->GetPoint(1)->fSelected = false;
    EXPECT_FALSE(curve->IsSelected());
    // A segment counts as selected only if both its ends are. Point 1 was deselected, which breaks
    // segment 0, while segment 2 joins points 2 and 0 and stays selected.
    EXPECT_FALSE(curve->IsSegmentSelected(0));
    EXPECT_TRUE(curve->IsSegmentSelected(2));
    EXPECT_FALSE(curve->IsSegmentDeadEnd(0));
    curve->GetPoint(2)->fDeadEnd = true;
    EXPECT_TRUE(curve->IsSegmentDeadEnd(1));

    curve->GetPoint(0)->fWidth.SetValue(0, 0.5f);
    float w0 = 0, w1 = 0;
    // The widths come in segment order, so on the closing segment the first is that of point 2,
    // still at its default of -1, and the second is that of point 0, just set to 0.5.
    curve->GetSegmentWidths(2, &w0, &w1);
    EXPECT_FLOAT_EQ(w0, -1.0f);
    EXPECT_FLOAT_EQ(w1, 0.5f);
    // A curve without points counts as selected, because no point contradicts it. Code that acts
    // on selected curves has to expect empty ones.
    M_Curve none;
    EXPECT_TRUE(none.IsSelected());
}

// ---- Editing -------------------------------------------------------------------------------------

TEST_F(CurveTest, AddPointRaisesTheLaterRecords)
{
    M_Curve* curve = MakeCurve(fMesh, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false);
    // The new point is appended to the mesh as index 4 but inserted at the front of the curve.
    // Every old point moves up one place, so both the curve's ID list and the position stored in
    // each point must shift together, otherwise later edits through the point would reach the
    // wrong slot.
    M_Point* added = fMesh.NewPoint(RV_Vector2(-1, 0), 0);
    curve->AddPoint(added, 0, 0);
    ASSERT_EQ(curve->GetNumPoints(), 5);
    for (int p = 0; p < 4; p++) {
        M_Point* point = fMesh.GetPoint(p);
        ASSERT_EQ(point->GetNumCurves(), 1);
        EXPECT_EQ(point->fCurvePositions[0], p + 1);
        EXPECT_EQ(curve->fPointIDs[p + 1], p);
    }
    EXPECT_EQ(curve->GetPoint(0), added);
    EXPECT_EQ(added->fCurvePositions[0], 0);

    curve->AddPoint(added, 7, 0);
    EXPECT_EQ(Console(), "M_Curve:AddPoint - out of range\n");
    EXPECT_EQ(curve->GetNumPoints(), 5);
}

TEST_F(CurveTest, APointAddedAtAFrameKeysItsCurvatureThereOnly)
{
    M_Curve* curve = MakeCurve(fMesh, kBent, false, 12);
    // The slot's spare channel had another value before: the new curvature is what counts.
    curve->SetCurvature(2, 0.9f, 0);
    // Deleting the point leaves its channel behind as a spare, still holding the key at frame 0
    // with 0.9. Adding a point at the same place takes that slot again, so the old keys must be
    // dropped: exactly one key, at frame 12, may remain.
    curve->DeletePoint(2);
    curve->AddPoint(fMesh.NewPoint(RV_Vector2(5, 5), 12), 2, 12);
    AnimVal* curvature = curve->GetCurvature(2);
    ASSERT_EQ(curvature->CountKeys(), 1);
    EXPECT_EQ(curvature->GetKeyWhen(0), 12);
    EXPECT_FLOAT_EQ(curvature->value, 0.3f);
}

TEST_F(CurveTest, CapacityGrowsPastItsSize)
{
    M_Curve* curve = MakeCurve(fMesh, {}, false);
    for (int i = 0; i < 40; i++)
        curve->AddPoint(fMesh.NewPoint(RV_Vector2(static_cast<float>(i), 0), 0), i, 0);
    EXPECT_EQ(curve->GetNumPoints(), 40);
    EXPECT_GE(curve->fCapacity, 40);
    EXPECT_EQ(curve->fPointIDs[39], 39);

    // A curve read with no points has no slots; adding still grows it.
    M_Curve* read = fMesh.AddCurve();
    const std::string text = "0 false\n-1 -1 16\n[\n]\n[\n]\n";
    auto result = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return read->Load(s, 0); });
    ASSERT_TRUE(result.ok) << result.error;
    // Capacity is 0 after this load, so growth cannot work by multiplying the old capacity alone,
    // which would stay at 0.
    EXPECT_EQ(read->fCapacity, 0);
    read->AddPoint(fMesh.GetPoint(0), 0, 0);
    read->AddPoint(fMesh.GetPoint(1), 1, 0);
    EXPECT_EQ(read->GetNumPoints(), 2);
    EXPECT_GT(read->fCapacity, 0);
}

TEST_F(CurveTest, DeletePointOpensAClosedCurveLeftWithTwoPoints)
{
    M_Curve* curve = MakeCurve(fMesh, {{0, 0}, {1, 0}, {1, 1}}, true);
    // The raw pointer identifies the channel after the deletion. DeletePoint moves the channel
    // behind the two that remain in use, at index 2, and does not free it. The return value is the
    // number of points left, and a refused call returns the unchanged count.
    AnimVal* removed = curve->GetCurvature(1);
    EXPECT_EQ(curve->DeletePoint(1), 2);
    EXPECT_FALSE(curve->fClosed);
    EXPECT_EQ(curve->fPointIDs[1], 2);
    EXPECT_EQ(curve->fCurvatures[2].get(), removed);  // the channel becomes the first spare
    EXPECT_EQ(curve->DeletePoint(2), 2);
    EXPECT_EQ(Console(), "M_Curve:DeletePoint - out of range\n");
}

// ---- Lengths and locations ---------------------------------------------------------------------------

TEST_F(CurveTest, SegmentLengthChecksTheSegmentIndex)
{
    M_Curve* closed = MakeCurve(fMesh, kSquare, true);
    for (int i = 0; i < 4; i++)
        EXPECT_GT(closed->SegmentLength(i), 0.9f);
    EXPECT_EQ(Console(), "");
    // The valid range follows the number of real segments: four when closed, three when open. This
    // is stricter than the segment flags, which accept every point index. A refused index gives
    // length 0 along with the message.
    EXPECT_EQ(closed->SegmentLength(4), 0.0f);
    EXPECT_EQ(Console(), "M_Curve:SegmentLength - out of range\n");

    RV_Lua::ClearConsoleLog();
    M_Curve* open = MakeCurve(fMesh, kSquare, false);
    EXPECT_GT(open->SegmentLength(2), 0.9f);
    EXPECT_EQ(open->SegmentLength(3), 0.0f);
    EXPECT_EQ(Console(), "M_Curve:SegmentLength - out of range\n");
}

TEST_F(CurveTest, LengthsAreCachedUntilPurged)
{
    M_Curve* curve = MakeCurve(fMesh, {{0, 0}, {2, 0}}, false);
    EXPECT_NEAR(curve->CurveLength(), 2.0f, 1e-5f);
    // Writing fPos directly does not invalidate the cached length, so the curve still reports 2.
    // Any code that moves points has to purge the lengths through the mesh before it measures
    // again.
    curve->GetPoint(1)->fPos = RV_Vector2(4, 0);
    EXPECT_NEAR(curve->CurveLength(), 2.0f, 1e-5f);
    fMesh.PurgeCurveLengths();
    EXPECT_NEAR(curve->CurveLength(), 4.0f, 1e-5f);

    M_Curve* three = MakeCurve(fMesh, {{0, 0}, {1, 0}, {4, 0}}, false);
    three->SetCurvature(1, 0.001f, 0);  // corners everywhere: straight segments when not plain
    three->SetCurvature(0, 0.001f, 0);
    three->SetCurvature(2, 0.001f, 0);
    float start = -5;
    float end = -5;
    // The range is given as shares of the whole length. The straight segments measure 1 and 3, so
    // segment 1 starts at 1 / 4 = 0.25 and ends at 1. Segment 2 does not exist on the open curve,
    // and the start keeps its earlier value.
    three->GetSegmentRange(1, &start, &end);
    EXPECT_NEAR(start, 0.25f, 1e-5f);
    EXPECT_NEAR(end, 1.0f, 1e-5f);
    three->GetSegmentRange(2, &start, &end);
    EXPECT_NEAR(start, 0.25f, 1e-5f);

    M_Curve* flat = MakeCurve(fMesh, {{1, 1}, {1, 1}, {1, 1}}, false);
    // All points coincide, so the total length is 0 and cannot be divided by. The shares then come
    // from the segment count: the second of two segments covers 0.5 to 1.
    flat->GetSegmentRange(1, &start, &end);
    EXPECT_FLOAT_EQ(start, 0.5f);
    EXPECT_FLOAT_EQ(end, 1.0f);
}

TEST_F(CurveTest, LocationsAlongTheCurve)
{
    M_Curve* open = MakeCurve(fMesh, kSquare, false);
    RV_Vector2 first = open->GetPercentLocation(0.0f, true);
    RV_Vector2 last = open->GetPercentLocation(1.0f, true);
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_EQ(last.y, 1.0f);

    M_Curve* closed = MakeCurve(fMesh, kSquare, true);
    last = closed->GetPercentLocation(1.0f, true);
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_EQ(last.y, 0.0f);

    M_Curve* straight = MakeCurve(fMesh, {{0, 0}, {4, 0}}, false);
    RV_Vector2 quarter = straight->GetPercentLocation(0.25f, true);
    EXPECT_NEAR(quarter.x, 1.0f, 1e-4f);
    RV_Vector2 tangent = straight->GetPercentTangent(0.5f, true);
    // The tangent is a small unnormalised step, here 0.0002 of a curve of length 4, which makes
    // 0.0008. Callers that need a direction have to normalise it themselves.
    EXPECT_NEAR(tangent.x, 0.0008f, 1e-5f);
    EXPECT_NEAR(tangent.y, 0.0f, 1e-6f);

    M_Curve* single = MakeCurve(fMesh, {{3, 3}}, false);
    RV_Vector2 middle = single->GetPercentLocation(0.5f, true);
    EXPECT_EQ(middle.x, 0.0f);
    EXPECT_EQ(middle.y, 0.0f);
}

TEST_F(CurveTest, ClosestPointOnASegment)
{
    M_Curve* straight = MakeCurve(fMesh, {{0, 0}, {1, 0}}, false);
    RV_Vector2 nearest = straight->ClosestPointOnSegment(0, RV_Vector2(0.42f, 3.0f), true);
    EXPECT_NEAR(nearest.x, 0.42f, 1e-3f);
    EXPECT_NEAR(nearest.y, 0.0f, 1e-6f);
    RV_Vector2 tooFar = straight->ClosestPointOnSegment(0, RV_Vector2(5000.0f, 0.0f), true);
    EXPECT_EQ(tooFar.x, 0.0f);
    RV_Vector2 half = straight->PointOnSegment(0, 0.5f, true);
    EXPECT_NEAR(half.x, 0.5f, 1e-6f);
}

// ---- Text form -----------------------------------------------------------------------------------------

TEST_F(CurveTest, TextFormRoundTripsWithThePointOffset)
{
    M_Curve* curve = MakeCurve(fMesh, kSquare, true);
    curve->SetSegmentOn(2, false);
    curve->SetCurvature(1, 0.001f, 0);
    curve->SetCurvature(1, 0.6f, 24);
    curve->fEndPercent.SetValue(10, 0.5f);
    curve->fProfileRepeat = 4;
    const std::string text = Written([&](RV_IoStream* s) { curve->Save(s); });
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // prefix test. The header reads as point count and closed flag, then profile layer, profile
    // curve and repeat, then the first point with its segment flag.
    EXPECT_EQ(text.rfind("4 true\n-1 -1 4\n\t0 true\n", 0), 0u) << text;

    M_Curve copy;
    auto result = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s, 0); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Written([&](RV_IoStream* s) { copy.Save(s); }), text);
    EXPECT_EQ(copy.fCapacity, 8);
    EXPECT_LT(copy.fCachedLength, 0.0f);

    M_Curve shifted;
    // Loading with an offset of 5 adds it to each stored point index, so 0 becomes 5 and 3 becomes
    // 8, as is needed when a curve joins a mesh that already has points. Flags and curvatures go
    // by position on the curve and must not shift.
    result = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return shifted.Load(s, 5); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(shifted.fPointIDs[0], 5);
    EXPECT_EQ(shifted.fPointIDs[3], 8);
    EXPECT_FALSE(shifted.fSegmentOn[2]);
    EXPECT_FLOAT_EQ(shifted.GetCurvature(1, 24), 0.6f);
    EXPECT_FLOAT_EQ(shifted.fEndPercent.GetValue(10), 0.5f);
}

TEST_F(CurveTest, OldDataHasNoProfileOrStretch)
{
    const std::string text = "2 false\n\t3 true\n[\n]\n\t4 false\n[\n]\n";
    M_Curve curve;
    // Both fields get unusual values first, to show what an old stream does to them. The profile
    // repeat is reset to 16, while the end percent channel is left untouched and keeps 0.7, so
    // loading into a used curve does not clear it.
    curve.fProfileRepeat = 3;
    curve.fEndPercent.SetValue(0, 0.7f);
    auto result = Read(text, 19, [&](RV_IoStream* s) { return curve.Load(s, 0); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(curve.fProfileLayerID, -1);
    EXPECT_EQ(curve.fProfileCurveIndex, -1);
    EXPECT_EQ(curve.fProfileRepeat, 16);
    EXPECT_FLOAT_EQ(curve.fEndPercent.GetValue(0), 0.7f);
    EXPECT_EQ(curve.fPointIDs[1], 4);
    EXPECT_FALSE(curve.fSegmentOn[1]);
}

TEST_F(CurveTest, DamagedCurvesFailTheRead)
{
    struct Case {
        const char* name;
        std::string text;
        int numPoints;
    };
    const Case cases[] = {
        {"negative count", "-2 false\n-1 -1 16\n", -1},
        {"count beyond the data", "900000000 false\n-1 -1 16\n\t0 true\n", -1},
        {"no closed flag", "1 maybe\n-1 -1 16\n\t0 true\n", -1},
        {"negative point index", "1 false\n-1 -1 16\n\t-1 true\n[\n]\n[\n]\n[\n]\n", -1},
        {"point that does not exist", "2 false\n-1 -1 16\n\t0 true\n[\n]\n\t6 true\n[\n]\n[\n]\n[\n]\n", 4},
        {"missing profile numbers", "1 false\n-1 x\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Curve curve;
        auto result =
            Read(c.text, gProjFileVersion, [&](RV_IoStream* s) { return curve.Load(s, 1, c.numPoints); });
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.rfind("Read error at line ", 0), 0u) << result.error;
    }
}

// ---- Profile link ------------------------------------------------------------------------------------

class ProfileTest : public CurveTest {
protected:
    // The first layer only fills position 0, so that fLayer gets an id that cannot be confused
    // with a zero default. fCurve lives in the fixture's own mesh, which belongs to no layer of
    // the document.
    void SetUp() override
    {
        CurveTest::SetUp();
        fDoc.AddLayer(new MeshLayer());
        fLayer = new MeshLayer();
        fDoc.AddLayer(fLayer);
        fCurve = MakeCurve(fMesh, kBent, false);
    }

    QuroDoc fDoc;
    MeshLayer* fLayer = nullptr;
    M_Curve* fCurve = nullptr;
};

TEST_F(ProfileTest, LinksInAnotherLayerResolveThroughTheDocument)
{
    M_Mesh* other = fLayer->Mesh();
    MakeCurve(*other, kBent, false);
    M_Curve* profile = MakeCurve(*other, kBent, false);
    fCurve->SetProfileCurve(fLayer, profile);
    EXPECT_EQ(fCurve->fProfileCurveIndex, 1);
    EXPECT_EQ(fCurve->GetProfileCurve(&fDoc), profile);

    // Written and read back, the link is found by the layer's absolute id and the index.
    gFileSaveDoc = &fDoc;
    const std::string text = Written([&](RV_IoStream* s) { fCurve->Save(s); });
    gFileSaveDoc = nullptr;
    EXPECT_NE(text.find("\n1 1 16\n"), std::string::npos) << text;
    M_Curve copy;
    copy.fMesh = &fMesh;
    ASSERT_TRUE(Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s, 0); }).ok);
    EXPECT_EQ(copy.GetProfileCurve(&fDoc), profile);
    EXPECT_EQ(copy.fProfileLayer, fLayer);

    profile->fClosed = true;
    EXPECT_EQ(copy.GetProfileCurve(&fDoc), nullptr);  // a closed curve is never a profile
}

TEST_F(ProfileTest, LinksInTheSameMeshAndDisabledLinks)
{
    M_Curve* profile = MakeCurve(fMesh, kBent, false);
    fCurve->SetProfileCurve(nullptr, profile);
    // A null layer means the curve's own mesh. It is stored as layer id -1 with a real curve
    // index, here 1 because fCurve is 0, so the layer id alone does not tell whether a link
    // exists; the index does.
    EXPECT_EQ(fCurve->fProfileLayerID, -1);
    EXPECT_EQ(fCurve->fProfileCurveIndex, 1);
    EXPECT_EQ(fCurve->GetProfileCurve(&fDoc), profile);
    fMesh.CacheProfileCurves(&fDoc);
    EXPECT_EQ(fCurve->fCachedProfile, profile);

    // A layer that is not a mesh layer cannot hold a profile, so naming one disables the link by
    // setting the index to -1, even though the curve passed along is valid.
    struct OtherLayer : QuroLayer {
        int LayerType() const override { return LT_IMAGE; }
    } image;
    fCurve->SetProfileCurve(&image, profile);
    EXPECT_EQ(fCurve->fProfileCurveIndex, -1);
    EXPECT_EQ(fCurve->GetProfileCurve(&fDoc), nullptr);
}

TEST_F(ProfileTest, ALinkToADeletedCurveIsDropped)
{
    M_Mesh* other = fLayer->Mesh();
    M_Curve* profile = MakeCurve(*other, kBent, false);
    fCurve->SetProfileCurve(fLayer, profile);
    ASSERT_EQ(fCurve->GetProfileCurve(&fDoc), profile);

    // The profile goes and another curve takes its index.
    other->Empty();
    M_Curve* newcomer = MakeCurve(*other, kBent, false);
    // The newcomer now holds index 0, where the profile was, so a lookup by index alone would
    // return the wrong curve. The lookup notices the change and clears the stored link, so it
    // changes the curve as well as reading it.
    EXPECT_EQ(fCurve->GetProfileCurve(&fDoc), nullptr);
    EXPECT_EQ(fCurve->fProfileCurveIndex, -1);
    EXPECT_EQ(fCurve->fProfileCurve, nullptr);
    EXPECT_EQ(fCurve->GetProfileCurve(&fDoc), nullptr);
    (void)newcomer;
}

TEST_F(ProfileTest, SavingDropsALinkToADeletedCurve)
{
    M_Curve* profile = MakeCurve(fMesh, kBent, false);
    fCurve->SetProfileCurve(nullptr, profile);
    ASSERT_EQ(fCurve->fProfileCurveIndex, 1);
    const M_Curve* stale = fCurve->fProfileCurve;
    // The serial is kept beside the pointer because a new curve may be allocated at the address of
    // the deleted one. The stale pointer is only stored and compared, and must not be dereferenced
    // after the mesh is emptied.
    const uint64_t serial = fCurve->fProfileSerial;

    // The mesh is rebuilt: the profile is gone and a new curve holds index 1. The link is set up
    // again as it was, now naming the deleted curve.
    fMesh.Empty();
    M_Curve* owner = MakeCurve(fMesh, kBent, false);
    MakeCurve(fMesh, kBent, false);
    owner->fProfileCurve = const_cast<M_Curve*>(stale);
    owner->fProfileSerial = serial;
    owner->fProfileCurveIndex = 1;
    const std::string text = Written([&](RV_IoStream* s) { owner->Save(s); });
    EXPECT_NE(text.find("\n-1 -1 16\n"), std::string::npos) << text;
    EXPECT_EQ(owner->GetProfileCurve(&fDoc), nullptr);
}

TEST_F(ProfileTest, ALinkToALayerNotInTheDocumentResolvesToNone)
{
    MeshLayer outside;
    M_Curve* profile = MakeCurve(*outside.Mesh(), kBent, false);
    fCurve->SetProfileCurve(&outside, profile);
    EXPECT_EQ(fCurve->GetProfileCurve(&fDoc), nullptr);

    // Read from a file that names a layer id the document does not have: never this mesh's curve.
    M_Curve copy;
    copy.fMesh = &fMesh;
    // The header names layer 7 and curve 0. The curve's own mesh does have a curve 0, so falling
    // back to it when the layer is not found would return a plausible but wrong profile.
    const std::string text = "1 false\n7 0 16\n\t0 true\n[\n]\n[\n]\n[\n]\n";
    ASSERT_TRUE(Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s, 0); }).ok);
    EXPECT_EQ(copy.GetProfileCurve(&fDoc), nullptr);
    EXPECT_EQ(copy.GetProfileCurve(nullptr), nullptr);
}

}  // namespace
