/*
 * Checks how M_Shape keeps a list of edges, pairs of curve and segment numbers, in step with the
 * curves of an M_Mesh, and how bounds, widths and text follow from them. The edge tests lay curves
 * in a mesh, put edges over them, run an operation and compare the whole list in order, so a
 * renumbered or moved edge shows up. A shape built on its own has a null fMesh and cannot look up
 * the points of its edges. The text tests load saved or hand-written text into a second shape, and
 * the version given to the reader selects the layout.
 */
#include "lib_quro/m_shape.h"

#include "lib_quro/m_shapestyles.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_filestream.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using meshtest::Edges;
using meshtest::GeometryTest;
using meshtest::MakeCurve;
using meshtest::MakeShape;
using meshtest::Read;
using meshtest::Row;
using meshtest::Square;
using meshtest::Written;
using EdgeList = std::vector<std::pair<int, int>>;

class ShapeTest : public GeometryTest {
protected:
    // Saves into memory and returns the characters, so two shapes can be compared by what Save
    // writes instead of field by field.
    static std::string Text(M_Shape& shape)
    {
        return Written([&](RV_IoStream* s) { shape.Save(s); });
    }

    M_Mesh fMesh;
};

// ---- Construction and names ------------------------------------------------------------------------

TEST_F(ShapeTest, NewShapeAtAFrameIsFilledWithOneKeyPerChannelThere)
{
    // The argument is a frame: the four channels below start with their single key at 5, not at 0.
    M_Shape shape(5);
    EXPECT_TRUE(shape.fHasFill);
    EXPECT_FALSE(shape.fHasOutline);
    EXPECT_TRUE(shape.fFillAllowed);
    EXPECT_FALSE(shape.fSelected || shape.fHidden);
    EXPECT_EQ(shape.GetNumEdges(), 0);
    // Room for 8 edges exists before the first is added, which is why the growth test below goes
    // well past that number.
    EXPECT_EQ(shape.fCapacity, 8);
    AnimChannel* channels[] = {&shape.fEffectScale, &shape.fEffectRotation, &shape.fEffectOffset,
                               &shape.f3DThickness};
    for (AnimChannel* channel : channels) {
        ASSERT_EQ(channel->CountKeys(), 1);
        EXPECT_EQ(channel->GetKeyWhen(0), 5);
    }
    EXPECT_FLOAT_EQ(shape.fEffectScale.value, 1.0f);
    EXPECT_FLOAT_EQ(shape.f3DThickness.value, 0.125f);
    EXPECT_FALSE(shape.fMyStyle.fDefineFillCol || shape.fMyStyle.fDefineLineWidth ||
                 shape.fMyStyle.fDefineLineCol);
    EXPECT_EQ(shape.fMesh, nullptr);
}

// The text form wraps names in double quotes, so a quote inside a name would end it early when
// read back. SetName strips them wherever they stand, at the start, middle or end.
TEST_F(ShapeTest, SetNameDropsDoubleQuotes)
{
    M_Shape shape(0);
    shape.SetName("\"Left\" wing\"");
    EXPECT_STREQ(shape.Name(), "Left wing");
}

// ---- Edges -----------------------------------------------------------------------------------------

TEST_F(ShapeTest, EdgeListGrowsAndReportsRange)
{
    M_Shape shape(0);
    // Twenty edges overrun the initial room of 8, so the arrays must grow and keep their contents.
    // Edge i is (i % 3, i) with flag i & 1, which makes edge 19 equal to (1, 19) with flag 1.
    for (int i = 0; i < 20; i++)
        shape.AddEdge(i % 3, i, static_cast<unsigned char>(i & 1));
    ASSERT_EQ(shape.GetNumEdges(), 20);
    // No edge added here has a part equal to -7, so an output that GetEdge did not write can be
    // told from one it did.
    int curve = -7;
    int segment = -7;
    char flags = 0;
    shape.GetEdge(19, &curve, &segment, &flags);
    EXPECT_EQ(curve, 1);
    EXPECT_EQ(segment, 19);
    EXPECT_EQ(flags, 1);

    curve = -7;
    // With 20 edges the last index is 19. An index past it leaves the outputs as they were and
    // only writes a console message, so a caller must not read them as a result. Null is accepted
    // for an output that is not wanted.
    shape.GetEdge(20, &curve, &segment, nullptr);
    EXPECT_EQ(curve, -7);
    EXPECT_EQ(Console(), "M_Shape::GetEdge - out of range\n");

    // ReplaceEdge looks for the pair, not for an index: (2, 5) was added at i = 5, since 5 % 3 is
    // 2.
    shape.ReplaceEdge(2, 5, 9, 9);
    EXPECT_TRUE(shape.ContainsEdge(9, 9));
    EXPECT_FALSE(shape.ContainsEdge(2, 5));
    shape.DeleteEdge(0);
    EXPECT_EQ(shape.GetNumEdges(), 19);
    shape.DeleteEdge(-1);
    // The console text accumulates, so the message from GetEdge is still in front of the one from
    // DeleteEdge.
    EXPECT_EQ(Console(), "M_Shape::GetEdge - out of range\nM_Shape:DeleteEdge - out of range\n");
}

// Insertion at position 3 splits segment 2: it keeps its index, later segments move up, and the
// second half is appended with the split edge's dead-end flag.
TEST_F(ShapeTest, InsertPointRenumbersAndSplitsTheSegment)
{
    MakeCurve(fMesh, Row(6), false);
    M_Shape* shape = new M_Shape(0);
    shape->AddEdge(0, 1, 0);
    shape->AddEdge(0, 2, M_Shape::kEdgeDeadEnd);
    shape->AddEdge(0, 3, 0);
    shape->AddEdge(1, 3, 0);  // another curve's edge is left alone
    fMesh.AddShape(shape);

    // In numbers: (0, 2) stays and now covers the first half, (0, 3) becomes (0, 4), and the
    // second half is added at the end as a new (0, 3).
    shape->InsertPoint(0, 3);
    EXPECT_EQ(Edges(shape), (EdgeList{{0, 1}, {0, 2}, {0, 4}, {1, 3}, {0, 3}}));
    char flags = 0;
    // Index 4 is the appended half. Losing the flag there would leave only one half of the split
    // segment marked.
    shape->GetEdge(4, nullptr, nullptr, &flags);
    EXPECT_EQ(flags, M_Shape::kEdgeDeadEnd);
}

TEST_F(ShapeTest, InsertPointAtTheStartOfAClosedCurveKeepsEveryEdgeOnItsSegment)
{
    MakeCurve(fMesh, Square(), true);
    // A closed curve of four points has four segments, the last running from point 3 back to point
    // 0.
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
    shape->InsertPoint(0, 0);
    // Old closing segment 3 (last point to first) is now 4 (last point to the new point); the new
    // segment 0 runs from the new point to the old first point.
    EXPECT_EQ(Edges(shape), (EdgeList{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 0}}));
}

TEST_F(ShapeTest, DeletePointRemovesTheSegmentStartingThere)
{
    // Row(5) left open has segments 0 to 3, so removing any one point must leave 0, 1 and 2.
    // Position 2 drops segment 2 and moves 3 down to 2; position 0 drops segment 0 and moves the
    // other three down. Point 4 starts no segment on an open curve, so there segment 3, which
    // ended at it, is dropped instead.
    struct Case {
        const char* name;
        int position;
        EdgeList expected;
    } cases[] = {
        {"last point of an open curve", 4, {{0, 0}, {0, 1}, {0, 2}}},
        {"inner point", 2, {{0, 0}, {0, 1}, {0, 2}}},
        {"first point", 0, {{0, 0}, {0, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A mesh per case keeps the cases independent. Only the shape is told about the deletion;
        // the test leaves the curve's points alone.
        M_Mesh mesh;
        MakeCurve(mesh, Row(5), false);
        M_Shape* shape = MakeShape(mesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});
        shape->DeletePoint(0, c.position);
        EXPECT_EQ(Edges(shape), c.expected);
    }
}

TEST_F(ShapeTest, DeleteCurveAndCleanupDropEdges)
{
    MakeCurve(fMesh, Row(3), false);
    MakeCurve(fMesh, Row(3, 1.0f), false);
    // Two of these edges are strays on purpose: curve 5 does not exist, and segment 3 is past the
    // end of a 3-point curve.
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 2}, {5, 0}, {1, 3}});
    // DeleteCurve drops the edges on curve 0 but does not move higher curve numbers down, and it
    // leaves strays for CleanupStrays.
    shape->DeleteCurve(0);
    EXPECT_EQ(Edges(shape), (EdgeList{{1, 0}, {1, 1}, {1, 2}, {5, 0}, {1, 3}}));
    shape->CleanupStrays();
    // Segment 2 of a 3-point curve stays (it is below the point count); curve 5 and segment 3 go.
    EXPECT_EQ(Edges(shape), (EdgeList{{1, 0}, {1, 1}, {1, 2}}));
}

// ---- Points ----------------------------------------------------------------------------------------

TEST_F(ShapeTest, ContainsPointFindsTheClosingSegmentOfAClosedCurve)
{
    MakeCurve(fMesh, Row(6), true);
    // Segment 5 of a closed 6-point curve joins point 5 to point 0. Taking the end point as
    // segment + 1 would give 6 and miss point 0, so the end has to wrap.
    M_Shape* shape = MakeShape(fMesh, {{0, 5}});
    EXPECT_TRUE(shape->ContainsPoint(0));
    EXPECT_TRUE(shape->ContainsPoint(5));
    EXPECT_FALSE(shape->ContainsPoint(3));
    EXPECT_FALSE(shape->ContainsPoint(99));
    // The same edge in a shape outside a mesh: with no curve to look at, the answer is false even
    // for point 0.
    M_Shape loose(0);
    loose.AddEdge(0, 5, 0);
    EXPECT_FALSE(loose.ContainsPoint(0));
}

TEST_F(ShapeTest, AllPointsSelectedLooksAtBothEndsOfEveryEdge)
{
    MakeCurve(fMesh, Square(), true);
    // The only edge joins points 3 and 0, so deselecting point 1 changes nothing while deselecting
    // point 0 does. The first check relies on the points starting out selected.
    M_Shape* shape = MakeShape(fMesh, {{0, 3}});
    EXPECT_TRUE(shape->AllPointsSelected());
    fMesh.GetPoint(1)->fSelected = false;
    EXPECT_TRUE(shape->AllPointsSelected());
    fMesh.GetPoint(0)->fSelected = false;
    EXPECT_FALSE(shape->AllPointsSelected());
    // A shape without edges answers false, although no unselected point could be found in it.
    M_Shape empty(0);
    EXPECT_FALSE(empty.AllPointsSelected());
}

// ---- Bounds and handles ----------------------------------------------------------------------------

TEST_F(ShapeTest, BoundsAndEffectHandlesOfACornerRectangle)
{
    M_Curve* curve = MakeCurve(fMesh, {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true);
    // Peaked points with curvature 0 give straight sides, so the bounds are exactly the corner
    // points and the handle positions can be worked out by hand.
    for (int i = 0; i < 4; i++)
        curve->SetCurvature(i, M_Curve::kPeaked, 0);
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {0, 1}, {0, 2}, {0, 3}});

    RV_Vector2 min, max;
    shape->ShapeBounds(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 0.0f);
    EXPECT_FLOAT_EQ(min.y, 0.0f);
    EXPECT_FLOAT_EQ(max.x, 2.0f);
    EXPECT_FLOAT_EQ(max.y, 1.0f);

    shape->fEffectOffset.SetValue(0, RV_Vector2(0.5f, 0.0f));
    // The bounds have their centre at (1, 0.5), and the effect offset of (0.5, 0) puts the first
    // handle at (1.5, 0.5).
    const RV_Vector2 h1 = shape->EffectHandle1();
    EXPECT_FLOAT_EQ(h1.x, 1.5f);
    EXPECT_FLOAT_EQ(h1.y, 0.5f);
    // The second handle sits one unit above the first while the rotation is 0. A quarter turn
    // counterclockwise swings it to the left of the first, from (1.5, 1.5) to (0.5, 0.5).
    RV_Vector2 h2 = shape->EffectHandle2();
    EXPECT_FLOAT_EQ(h2.x, 1.5f);
    EXPECT_FLOAT_EQ(h2.y, 1.5f);
    shape->fEffectRotation.SetValue(0, 1.5707964f);
    h2 = shape->EffectHandle2();
    EXPECT_NEAR(h2.x, 0.5f, 1e-6);
    EXPECT_NEAR(h2.y, 0.5f, 1e-6);

    M_Shape empty(0);
    // With no edges the box stays inverted, the minimum above the maximum. Callers must expect
    // this before they take a size or centre from it.
    empty.ShapeBounds(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 1000000.0f);
    EXPECT_FLOAT_EQ(max.y, -1000000.0f);
}

// ---- Styles ----------------------------------------------------------------------------------------

TEST_F(ShapeTest, ScaleShapeWidthScalesPositiveKeysOncePerPoint)
{
    MakeCurve(fMesh, Row(3), false);
    fMesh.GetPoint(0)->fWidth.SetValue(0, 0.01f);
    fMesh.GetPoint(0)->fWidth.SetValue(10, 0.03f);
    fMesh.GetPoint(1)->fWidth.SetValue(0, 0.02f);  // on two edges: scaled once
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {0, 1}});

    // The arguments are the new and the old line width, so the factor is 0.02 / 0.01 = 2, applied
    // to the keys at both frames. Point 1 ends two segments and must go from 0.02 to 0.04, not
    // 0.08. Point 2 is on the shape too, but its width of -1 is not positive and stays.
    shape->ScaleShapeWidth(0.02f, 0.01f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(0)->fWidth.GetValue(0), 0.02f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(0)->fWidth.GetValue(10), 0.06f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(1)->fWidth.GetValue(0), 0.04f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(2)->fWidth.GetValue(0), -1.0f);

    // An old width of 0 gives no usable factor. The call must leave the widths alone, as a
    // division would turn them infinite.
    shape->ScaleShapeWidth(0.02f, 0.0f);
    EXPECT_FLOAT_EQ(fMesh.GetPoint(1)->fWidth.GetValue(0), 0.04f);
    EXPECT_TRUE(std::isfinite(fMesh.GetPoint(0)->fWidth.GetValue(10)));
}

TEST_F(ShapeTest, CopyStylePropertiesTakesStyleThicknessAndScalesWidths)
{
    MakeCurve(fMesh, Row(2), false);
    fMesh.GetPoint(0)->fWidth.SetValue(0, 0.01f);
    M_Shape* target = MakeShape(fMesh, {{0, 0}});
    target->fMyStyle.fLineWidth = 0.01f;

    M_Shape source(0);
    source.fMyStyle.fLineWidth = 0.03f;
    source.fMyStyle.fDefineLineCol = true;
    // This adds a key at frame 7 beside the one the channel starts with, hence the two keys
    // expected in the copy.
    source.fMyStyle.fLineCol.SetValue(7, rgb_color{10, 20, 30, 255});
    source.fMyStyle.SetSoftEdge(0.2f);
    source.f3DThickness.SetValue(4, 0.5f);
    source.fInheritedStyleName = "Outline";

    // The point widths scale by new over old line width, 0.03 / 0.01 = 3, so the target's old
    // width has to be taken into account before it is overwritten.
    target->CopyStyleProperties(&source);
    EXPECT_FLOAT_EQ(target->fMyStyle.fLineWidth, 0.03f);
    EXPECT_TRUE(target->fMyStyle.fDefineLineCol);
    EXPECT_EQ(target->fMyStyle.fLineCol.CountKeys(), 2);
    ASSERT_NE(target->fMyStyle.fFillEffect1, nullptr);
    // The effect must be a separate object, because a style holds its effects through owning
    // pointers and two styles cannot own the same one.
    EXPECT_NE(target->fMyStyle.fFillEffect1.get(), source.fMyStyle.fFillEffect1.get());
    EXPECT_EQ(target->fMyStyle.fFillEffect1->StyleID(), 2);
    EXPECT_FLOAT_EQ(target->f3DThickness.GetValue(4), 0.5f);
    EXPECT_STREQ(target->fInheritedStyleName, "Outline");
    EXPECT_FLOAT_EQ(fMesh.GetPoint(0)->fWidth.GetValue(0), 0.03f);

    // Copying from itself or from null must change nothing; the line width below is still 0.03.
    target->CopyStyleProperties(target);
    target->CopyStyleProperties(nullptr);
    EXPECT_FLOAT_EQ(target->fMyStyle.fLineWidth, 0.03f);
}

TEST_F(ShapeTest, MakePlainDropsBrushEffectsAndSharedStyles)
{
    M_Shape shape(0);
    shape.fMyStyle.fBrushName = "Ink.png";
    shape.fMyStyle.SetShading(0.5f, 0.1f, 0.1f, rgb_color{0, 0, 0, 255});
    shape.fMyStyle.SetShadow(0.5f, 0.1f, 0.1f, rgb_color{0, 0, 0, 255});
    shape.fInheritedStyleName = "A";
    shape.fInheritedStyleName2 = "B";
    // Asked before MakePlain, so the answer is false with shading, a shadow, a brush name and two
    // style names set.
    EXPECT_FALSE(shape.HasPositionDependentStyles());
    shape.MakePlain();
    EXPECT_STREQ(shape.fMyStyle.fBrushName, "");
    EXPECT_EQ(shape.fMyStyle.fFillEffect1, nullptr);
    EXPECT_EQ(shape.fMyStyle.fFillEffect2, nullptr);
    EXPECT_STREQ(shape.fInheritedStyleName, "");
    EXPECT_STREQ(shape.fInheritedStyleName2, "");
}

// ---- Text form -------------------------------------------------------------------------------------

TEST_F(ShapeTest, TextFormRoundTripsThroughMemory)
{
    MakeCurve(fMesh, Row(4), false);
    M_Shape* shape = MakeShape(fMesh, {{0, 0}, {0, 1}, {0, 2}}, "Body");
    shape->fHidden = true;
    shape->fHasOutline = true;
    shape->fEffectScale.SetValue(12, 2.0f);
    shape->fInheritedStyleName2 = "Skin";
    shape->fMyStyle.SetSoftEdge(0.1f);
    const std::string text = Text(*shape);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix. The header holds the quoted name and five flags, against three in version 11 and
    // four in version 17.
    EXPECT_EQ(text.rfind("\"Body\" false true true true true \n", 0), 0u) << text;

    M_Shape back(0);
    // The second argument of Load is added to the curve numbers read; with 0 they come back as
    // saved.
    const auto r = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return back.Load(s, 0); });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(back.fHidden);
    EXPECT_EQ(Edges(&back), Edges(shape));
    EXPECT_EQ(Text(back), text);
}

// The stream decides what happens to the hidden flag: the memory round trip above keeps it, while
// a read from a file clears it.
TEST_F(ShapeTest, HiddenShapeReadsBackVisibleFromAFile)
{
    // mkstemp writes the final name over the X characters, so the path must be a writable array.
    // It also creates and opens the file, and the descriptor is closed because only the name is
    // needed.
    char path[] = "/tmp/velmora_shape_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    M_Shape shape(0);
    shape.fHidden = true;
    shape.AddEdge(0, 1, 0);
    {
        // The inner scope destroys the writer before the same file is opened for reading.
        RV_FileStream out;
        ASSERT_EQ(out.Open(path, false), 0);
        shape.Save(&out);
    }
    M_Shape back(0);
    // Set beforehand so that the false expected at the end must come from Load and not from the
    // constructor.
    back.fHidden = true;
    {
        RV_FileStream in;
        ASSERT_EQ(in.Open(path, true), 0);
        // The file holds a bare shape with nothing that states a version, so the reader has to be
        // told which layout to use.
        in.SetVersion(gProjFileVersion);
        EXPECT_TRUE(back.Load(&in, 0)) << in.ErrorMessage();
    }
    unlink(path);
    EXPECT_FALSE(back.fHidden);
    EXPECT_EQ(Edges(&back), (EdgeList{{0, 1}}));
}

// Data of older versions: no effect blocks before 18 (plain numbers in 16 and 17, fixed values
// before), no thickness block before 20, no flags or hidden word before 19, no fill-allowed flag
// before 12.
TEST_F(ShapeTest, OlderVersionsReadTheirOwnLayout)
{
    // A style of that age: no line caps before 26, no tint flag before 17.
    auto oldStyle = [](bool tint) {
        return std::string(
                   "\"\"\nfalse\n[\nkeys 1\n0 1 0.1 0.5 1 1 1 1\n]\nfalse 0.01\nfalse\n"
                   "[\nkeys 1\n0 1 0.1 0.5 0 0 0 1\n]\n\"\"\nfalse\n6.28\n0.25\ntrue\n") +
               (tint ? "true\n" : "") + "-1\n-1\n-1\n\"\"\n\"\"\n";
    };

    M_Shape v17(0);
    // After the four flags come the plain numbers: scale 1.5, rotation 0.25 and offset (0.1, 0.2).
    // The edge line has no flags, and the curve offset of 10 turns the stored (2, 3) into (12, 3).
    auto r = Read("\"S\" true true false false 1.5 0.25 0.1 0.2\n1\n\t2 3\n" + oldStyle(true), 17,
                  [&](RV_IoStream* s) { return v17.Load(s, 10); });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(v17.fFillAllowed);
    EXPECT_FLOAT_EQ(v17.fEffectScale.GetValue(0), 1.5f);
    EXPECT_FLOAT_EQ(v17.fEffectRotation.GetValue(0), 0.25f);
    EXPECT_FLOAT_EQ(v17.fEffectOffset.GetValue(0).y, 0.2f);
    // A plain number replaces the value of the existing key at frame 0 instead of adding another
    // key.
    EXPECT_EQ(v17.fEffectScale.CountKeys(), 1);
    EXPECT_FLOAT_EQ(v17.f3DThickness.GetValue(0), 0.125f);
    EXPECT_EQ(Edges(&v17), (EdgeList{{12, 3}}));
    EXPECT_FLOAT_EQ(v17.fMyStyle.fLineWidth, 0.01f);

    M_Shape v11(0);
    // Cleared first, so the true expected below shows that Load sets the flag when the data has
    // none.
    v11.fFillAllowed = false;
    r = Read("\"S\" false true false\n1\n\t2 3\n" + oldStyle(false), 11,
             [&](RV_IoStream* s) { return v11.Load(s, 0); });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(v11.fFillAllowed);
    EXPECT_FLOAT_EQ(v11.fEffectScale.GetValue(0), 1.0f);
    EXPECT_EQ(Edges(&v11), (EdgeList{{2, 3}}));
}

TEST_F(ShapeTest, ReadEdgesAreCheckedAndMarkDeadEnds)
{
    MakeCurve(fMesh, Row(3), false);
    // The valid case stores 0 as the flags of both edges. Edge (0, 1) ends at point 2, so its
    // dead-end flag has to be worked out from the mesh during the read.
    fMesh.GetPoint(2)->fDeadEnd = true;
    M_Style style(0);
    const std::string styleText = Written([&](RV_IoStream* s) { style.Save(s); });
    // Everything up to the edge count, from a real shape.
    M_Shape model(0);
    const std::string full = Text(model);
    // Cuts the saved text just before the edge count, so a case can supply its own count and edge
    // lines and still be followed by a proper style.
    const std::string head = full.substr(0, full.find("\t0\n"));

    struct Case {
        const char* name;
        std::string edges;
        bool ok;
    } cases[] = {
        {"valid", "\t2\n\t\t0 0 0\n\t\t0 1 0\n", true},
        {"curve past the mesh", "\t1\n\t\t1 0 0\n", false},
        {"negative curve", "\t1\n\t\t-1 0 0\n", false},
        {"segment past the curve", "\t1\n\t\t0 3 0\n", false},
        {"huge count", "\t2000000000\n\t\t0 0 0\n", false},
        {"truncated", "\t2\n\t\t0 0 0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Shape shape(0);
        // The shape is not added to the mesh, so the pointer is set by hand. The curve count
        // passed to Load is 1, which leaves 0 as the only valid curve number.
        shape.fMesh = &fMesh;
        const auto r = Read(head + c.edges + styleText + "\"\"\n\"\"\n", gProjFileVersion,
                            [&](RV_IoStream* s) { return shape.Load(s, 0, fMesh.GetNumCurves()); });
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (!c.ok)
            EXPECT_EQ(r.error.rfind("Read error at line ", 0), 0u) << r.error;
        else
            EXPECT_EQ(shape.fEdgeFlags[1] & M_Shape::kEdgeDeadEnd, M_Shape::kEdgeDeadEnd);
    }
}

TEST_F(ShapeTest, ShapeReadWithNoEdgesStillGrows)
{
    M_Shape model(0);
    const std::string text = Text(model);
    M_Shape shape(0);
    const auto r = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return shape.Load(s, 0); });
    ASSERT_TRUE(r.ok) << r.error;
    // Reading zero edges leaves no room at all, unlike a new shape. Growth that only multiplied
    // the capacity would stay at 0, so AddEdge has to handle this start.
    EXPECT_EQ(shape.fCapacity, 0);
    shape.AddEdge(3, 4, 0);
    EXPECT_EQ(Edges(&shape), (EdgeList{{3, 4}}));
}

}  // namespace
