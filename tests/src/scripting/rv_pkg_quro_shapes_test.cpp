#include "src/scripting/rv_pkg_quro.h"

#include "lib_quro/animchannel.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/m_style.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_graphics.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundmixer.h"
#include "src/stylewnd.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/m_mesh_test_util.h"
#include "tests/rv_movieio/sound_fixture.h"
#include "tests/src/scripting/script_interface_fixture.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using meshtest::Edges;
using meshtest::MakeCurve;
using meshtest::MakeShape;

using EdgeList = std::vector<std::pair<int, int>>;

const rgb_color kFill = {200, 100, 50, 255};
const rgb_color kLine = {10, 20, 30, 255};

std::string Rgba(rgb_color c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
           std::to_string(c.a);
}

// A vector layer in the document, selected, holding a closed triangle (curve 0, all points
// selected); the fill and line colours of new shapes are kFill and kLine.
class ShapeBuilderTest : public ScriptInterfaceTest {
protected:
    void SetUp() override
    {
        ScriptInterfaceTest::SetUp();
        QuroGlobals::NewShapeProperties = nullptr;
        QuroGlobals::FillCol = kFill;
        QuroGlobals::LineCol = kLine;
        gSelectedStyle = nullptr;
        gBadSelectedShape = false;
        fLayer = new MeshLayer;
        fDoc.AddLayer(fLayer);
        fDoc.SetSelLayer(fLayer);
        MakeCurve(Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    }
    void TearDown() override
    {
        gSelectedStyle = nullptr;
        gBadSelectedShape = false;
        ScriptInterfaceTest::TearDown();
    }
    M_Mesh& Mesh() { return *fLayer->Mesh(); }
    int Build(bool fill, bool under = false, int frame = 0, int start = 0)
    {
        return ScriptInterface::CreateShape(fill, fLayer, &Mesh(), under, frame, 480, start);
    }

    MeshLayer* fLayer = nullptr;
};

// ============================================================================================
// The builder
// ============================================================================================

TEST_F(ShapeBuilderTest, SelectedTriangleBecomesAFilledShape)
{
    Mesh().AddShape(new M_Shape(0));
    Mesh().GetShape(0)->fSelected = true;
    ScriptInterface si(&fDoc, nullptr);
    const int index = si.CreateShape(true, false, 0, false);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(Mesh().GetNumShapes(), 2);
    EXPECT_TRUE(fDoc.IsDirty());
    EXPECT_TRUE(Sent().empty());

    const M_Shape* shape = Mesh().GetShape(index);
    EXPECT_EQ(Edges(shape), (EdgeList{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_TRUE(shape->fHasFill);
    EXPECT_TRUE(shape->fHasOutline);
    EXPECT_TRUE(shape->fFillAllowed);
    EXPECT_FALSE(Mesh().GetShape(0)->fSelected);
    EXPECT_EQ(shape->fMyStyle.fLineWidth, 1.0f / 480.0f);
    EXPECT_EQ(Rgba(shape->fMyStyle.fFillCol.value), Rgba(kFill));
    EXPECT_EQ(Rgba(shape->fMyStyle.fLineCol.value), Rgba(kLine));
    // Built at the layer's own time origin: one key per colour.
    EXPECT_EQ(shape->fMyStyle.fFillCol.CountKeys(), 1);
    EXPECT_EQ(shape->fMyStyle.fLineCol.CountKeys(), 1);
}

TEST_F(ShapeBuilderTest, SegmentCountsDecideWhatCanBeMade)
{
    // Two segments of an open curve: no fill, but an outline.
    Mesh().Empty();
    MakeCurve(Mesh(), {{0, 0}, {1, 0}, {1, 1}}, false);
    EXPECT_EQ(Build(true), -1);
    EXPECT_EQ(Mesh().GetNumShapes(), 0);
    const int outline = Build(false);
    ASSERT_EQ(outline, 0);
    EXPECT_FALSE(Mesh().GetShape(0)->fHasFill);
    EXPECT_FALSE(Mesh().GetShape(0)->fFillAllowed);
    EXPECT_EQ(Edges(Mesh().GetShape(0)), (EdgeList{{0, 0}, {0, 1}}));

    // An open polyline's segments all run into dead ends: k is 0 however many are selected.
    Mesh().Empty();
    MakeCurve(Mesh(), meshtest::Row(5), false);
    EXPECT_EQ(Build(true), -1);

    // Nothing selected, no curves, no mesh.
    Mesh().Empty();
    MakeCurve(Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    for (int i = 0; i < 3; ++i)
        Mesh().GetPoint(i)->fSelected = false;
    EXPECT_EQ(Build(false), -1);
    Mesh().Empty();
    EXPECT_EQ(Build(false), -1);
    EXPECT_EQ(ScriptInterface::CreateShape(false, nullptr, nullptr, false, 0, 480, 0), -1);
}

TEST_F(ShapeBuilderTest, SameTriangleTwiceReusesTheFirstShape)
{
    ASSERT_EQ(Build(true), 0);
    Mesh().GetShape(0)->fSelected = false;
    QuroGlobals::FillCol = rgb_color{1, 2, 3, 255};
    EXPECT_EQ(Build(true), 0);
    EXPECT_EQ(Mesh().GetNumShapes(), 1);
    EXPECT_TRUE(Mesh().GetShape(0)->fSelected);
    EXPECT_EQ(Rgba(Mesh().GetShape(0)->fMyStyle.fFillCol.value), Rgba(rgb_color{1, 2, 3, 255}));
    // An outline-only shape with the same edges is not a match for reuse.
    Mesh().GetShape(0)->fHasFill = false;
    EXPECT_EQ(Build(true), 1);
}

TEST_F(ShapeBuilderTest, OpenOutlineInThePreviewAllowsOnlyShapeZero)
{
    MakeCurve(Mesh(), meshtest::Square(3, 3), true);  // curve 1, selected too
    for (int i = 3; i < 7; ++i)
        Mesh().GetPoint(i)->fSelected = false;
    MakeShape(Mesh(), {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, "square");
    MakeShape(Mesh(), {{0, 0}, {0, 1}, {0, 2}}, "triangle");
    gBadSelectedShape = true;
    EXPECT_EQ(Build(true), -1);  // only shape 0 is looked at
    EXPECT_EQ(Mesh().GetNumShapes(), 2);
    EXPECT_EQ(Build(false), 1);  // an outline ignores the flag (and reuses the filled triangle)

    Mesh().LowerShape(1, false);  // the triangle becomes shape 0
    EXPECT_EQ(Build(true), 0);
}

TEST_F(ShapeBuilderTest, FillOfAnOpenOutlineIsRefusedWithALayer)
{
    // A closed square curve and a shape over three of its segments: open.
    Mesh().Empty();
    MakeCurve(Mesh(), meshtest::Square(), true);
    M_Shape open(0);
    for (int e = 0; e < 3; ++e)
        open.AddEdge(0, e);
    EXPECT_FALSE(fLayer->IsShapeClosed(&open));
    open.AddEdge(0, 3);
    EXPECT_TRUE(fLayer->IsShapeClosed(&open));
    open.AddEdge(0, 4);  // no such segment
    EXPECT_FALSE(fLayer->IsShapeClosed(&open));
    EXPECT_FALSE(fLayer->IsShapeClosed(nullptr));

    // Two triangles sharing a point: every end still met an even number of times.
    Mesh().Empty();
    MakeCurve(Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    M_Curve* second = meshtest::MakeCurveThrough(Mesh(), {0}, false);
    second->AddPoint(Mesh().NewPoint(RV_Vector2(-1, 0), 0), 1, 0);
    second->AddPoint(Mesh().NewPoint(RV_Vector2(0, -1), 0), 2, 0);
    second->fClosed = true;
    EXPECT_EQ(Build(true), 0);
    EXPECT_EQ(Mesh().GetShape(0)->GetNumEdges(), 6);

    // A figure-eight of two curves through one junction, with a stray spur: open.
    M_Curve* spur = meshtest::MakeCurveThrough(Mesh(), {1}, false);
    spur->AddPoint(Mesh().NewPoint(RV_Vector2(2, 0), 0), 1, 0);
    spur->AddPoint(Mesh().NewPoint(RV_Vector2(3, 0), 0), 2, 0);
    spur->AddPoint(Mesh().NewPoint(RV_Vector2(3, 1), 0), 3, 0);
    spur->AddPoint(Mesh().NewPoint(RV_Vector2(2, 2), 0), 4, 0);
    EXPECT_EQ(Build(true), -1);
    // Without a layer the outline is not checked.
    EXPECT_EQ(ScriptInterface::CreateShape(true, nullptr, &Mesh(), false, 0, 480, 0), 1);
}

TEST_F(ShapeBuilderTest, ShapeAfterTheLayersOriginAppearsWithAStepKey)
{
    ScriptInterface si(&fDoc, nullptr);
    fDoc.SetCurFrame(24);
    si.SetCurFrame(24);
    const int index = si.CreateShape(true, false, -1, false);
    ASSERT_EQ(index, 0);
    M_Style& style = Mesh().GetShape(index)->fMyStyle;
    for (AnimColor* colour : {&style.fFillCol, &style.fLineCol}) {
        AnimColor& channel = *colour;
        ASSERT_EQ(channel.CountKeys(), 2);
        EXPECT_EQ(channel.GetKeyWhen(0), 0);
        EXPECT_EQ(channel.GetKeyWhen(1), 24);
        int mode = -9;
        float v1 = 0, v2 = 0;
        channel.GetKeyInterp(0, &mode, &v1, &v2);
        EXPECT_EQ(mode, INTERP_STEP);
        EXPECT_EQ(v1, -1.0f);
        EXPECT_EQ(v2, -1.0f);
        EXPECT_EQ(channel.GetValue(0).a, 0.0f);
        EXPECT_EQ(channel.GetValue(23).a, 0.0f);
        EXPECT_EQ(channel.GetValue(24).a, 1.0f);
    }
    EXPECT_EQ(Rgba(style.fFillCol.value), Rgba(kFill));
    AnimColor& fill = style.fFillCol;
    EXPECT_EQ(Rgba(fill.GetValue(0).AsColorStruct()), "200 100 50 0");

    // Under a group offset by 5 the layer's time starts at 5: a shape at layer frame 5 has one key.
    auto* group = new GroupLayer;
    fDoc.AddLayer(group);
    auto* inner = new MeshLayer;
    group->AddLayer(inner, false);
    group->SetTimingOffset(5);
    MakeCurve(*inner->Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    fDoc.SetSelLayer(inner);
    fDoc.SetCurFrame(0);
    ScriptInterface nested(&fDoc, nullptr);
    ASSERT_EQ(nested.CreateShape(true, false, -5, false), 0);
    EXPECT_EQ(inner->Mesh()->GetShape(0)->fMyStyle.fFillCol.CountKeys(), 1);
    EXPECT_EQ(inner->Mesh()->GetShape(0)->fMyStyle.fFillCol.GetKeyWhen(0), 5);
}

TEST_F(ShapeBuilderTest, FillUnderOutlinesGoesBelowTheLowestOutlineHoldingItsEdges)
{
    MakeCurve(Mesh(), meshtest::Square(5, 5), true);  // curve 1: other shapes' edges
    for (int i = 3; i < 7; ++i)
        Mesh().GetPoint(i)->fSelected = false;
    const EdgeList other = {{1, 0}, {1, 1}, {1, 2}, {1, 3}};
    const std::vector<EdgeList> edges = {other, {{0, 0}}, other, {{0, 0}, {0, 1}}, other, {{0, 2}}, {{0, 2}}};
    for (size_t i = 0; i < edges.size(); ++i)
        MakeShape(Mesh(), edges[i], std::to_string(i).c_str());
    for (int i : {1, 3, 5})
        Mesh().GetShape(i)->fHasOutline = true;  // 6 holds an edge too, but has no outline
    const int index = Build(true, true);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(Mesh().GetNumShapes(), 8);
    const M_Shape* fill = Mesh().GetShape(2);
    EXPECT_EQ(Edges(fill), (EdgeList{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_FALSE(fill->fHasOutline);
    std::string order;
    for (int i = 0; i < 8; ++i)
        order += i == 2 ? std::string("F") : std::string(Mesh().GetShape(i)->Name());
    EXPECT_EQ(order, "01F23456");

    // When the lowest holder is shape 0 the fill ends at 0.
    Mesh().Empty();
    MakeCurve(Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    MakeShape(Mesh(), {{0, 0}, {0, 1}}, "low")->fHasOutline = true;
    MakeShape(Mesh(), {{0, 2}}, "high")->fHasOutline = true;
    EXPECT_EQ(Build(true, true), 0);
    EXPECT_STREQ(Mesh().GetShape(1)->Name(), "low");

    // An edge on no outlined shape: the fill stays on top with its outline.
    Mesh().Empty();
    MakeCurve(Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    MakeShape(Mesh(), {{0, 0}, {0, 1}}, "partial")->fHasOutline = true;
    EXPECT_EQ(Build(true, true), 1);
    EXPECT_TRUE(Mesh().GetShape(1)->fHasOutline);
}

TEST_F(ShapeBuilderTest, NewShapesTakeThePropertiesAndTheSelectedStyle)
{
    M_Shape properties(0);
    properties.fMyStyle.fLineWidth = 0.05f;
    properties.fMyStyle.fFillCol.SetValue(0, rgb_color{9, 9, 9, 255});
    properties.fEffectScale.SetActivePose("pulse");
    properties.fEffectScale.SetActivePose(nullptr);
    properties.fMyStyle.fLineCol.SetActivePose("glow");
    properties.fMyStyle.fLineCol.SetActivePose(nullptr);
    ASSERT_EQ(properties.fEffectScale.PoseCount(), 1);
    M_Style shared(0);
    shared.fName = "Skin";
    M_Style first(0);
    properties.fInheritedStyle = &first;
    QuroGlobals::NewShapeProperties = &properties;
    gSelectedStyle = &shared;

    ASSERT_EQ(Build(true), 0);
    const M_Shape* shape = Mesh().GetShape(0);
    EXPECT_EQ(shape->fMyStyle.fLineWidth, 0.05f);
    EXPECT_EQ(Rgba(shape->fMyStyle.fFillCol.value), Rgba(rgb_color{9, 9, 9, 255}));
    EXPECT_EQ(properties.fEffectScale.PoseCount(), 0);
    EXPECT_EQ(properties.fMyStyle.fLineCol.PoseCount(), 0);
    // The first link is taken by the properties' style: the selected one goes second.
    EXPECT_EQ(shape->fInheritedStyle, &first);
    EXPECT_EQ(shape->fInheritedStyle2, &shared);
    properties.fInheritedStyle = nullptr;
}

// ============================================================================================
// Styles
// ============================================================================================

TEST_F(ShapeBuilderTest, PushAndPickStyleProperties)
{
    M_Shape shape(0);
    shape.fMyStyle.fName = "Own";
    shape.fMyStyle.fLineWidth = 0.02f;
    M_Style shared(0);
    shared.fName = "Shared";
    shared.fLineWidth = 0.07f;
    shared.fFillCol.SetValue(0, rgb_color{1, 2, 3, 255});
    M_Shape properties(0);
    properties.fMyStyle.fLineWidth = 0.5f;
    QuroGlobals::NewShapeProperties = &properties;

    // With a selected style, pushing copies it into the shape's own style, name included.
    gSelectedStyle = &shared;
    ScriptInterface::PushStyleProperties(&shape);
    EXPECT_STREQ(shape.fMyStyle.fName, "Shared");
    EXPECT_EQ(shape.fMyStyle.fLineWidth, 0.07f);
    EXPECT_EQ(Rgba(shape.fMyStyle.fFillCol.value), Rgba(rgb_color{1, 2, 3, 255}));

    // Picking renames the selected style after the shape's own.
    shape.fMyStyle.fName = "Picked";
    shape.fMyStyle.fLineWidth = 0.03f;
    ScriptInterface::PickStyleProperties(&shape);
    EXPECT_STREQ(shared.fName, "Picked");
    EXPECT_EQ(shared.fLineWidth, 0.03f);

    // Without one, the new-shape properties go both ways.
    gSelectedStyle = nullptr;
    ScriptInterface::PushStyleProperties(&shape);
    EXPECT_EQ(shape.fMyStyle.fLineWidth, 0.5f);
    shape.fMyStyle.fLineWidth = 0.25f;
    ScriptInterface::PickStyleProperties(&shape);
    EXPECT_EQ(properties.fMyStyle.fLineWidth, 0.25f);

    // Null shapes and no current style do nothing.
    ScriptInterface::PushStyleProperties(nullptr);
    ScriptInterface::PickStyleProperties(nullptr);
    QuroGlobals::NewShapeProperties = nullptr;
    ScriptInterface::PushStyleProperties(&shape);
    ScriptInterface::ClearNewShapeActions();
    EXPECT_EQ(shape.fMyStyle.fLineWidth, 0.25f);
}

// ============================================================================================
// Text
// ============================================================================================

TEST_F(ShapeBuilderTest, InsertTextOfAnUnknownFontOrNoTextLeavesTheMesh)
{
    ScriptInterface si(&fDoc, nullptr);
    si.InsertText("Hello", "Sans", true, true, false, true, 0);
    si.InsertText(nullptr, "Sans", true, true, false, true, 0);
    si.InsertText("Hello", nullptr, true, true, false, true, 0);
    EXPECT_EQ(Mesh().GetNumCurves(), 1);
    EXPECT_EQ(Mesh().GetNumShapes(), 0);
    EXPECT_EQ(Mesh().GetNumPoints(), 3);
}

// ============================================================================================
// Point keys
// ============================================================================================

constexpr float kHalfPi = 1.5707964f;

// A vector layer one unit right of its bone layer's origin, under one bone from the origin along
// +x that turns by 90 degrees at frame 5: point 0 bound to it, point 1 flexibly bound, point 2 free.
class PointKeyTest : public ScriptInterfaceTest {
protected:
    void SetUp() override
    {
        ScriptInterfaceTest::SetUp();
        fBones = new BoneLayer;
        fDoc.AddLayer(fBones);
        fLayer = new MeshLayer;
        fBones->AddLayer(fLayer, false);
        M_Bone* bone = fBones->Skeleton()->AddBone(0);
        bone->fLength = 1.0f;
        bone->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.0f));
        bone->fAnimAngle.SetValue(0, 0.0f);
        bone->fAnimAngle.SetValue(5, kHalfPi);
        fLayer->fTranslation.SetValue(0, RV_Vector3(1.0f, 0.0f, 0.0f));
        M_Mesh& mesh = *fLayer->Mesh();
        MakeCurve(mesh, {{-0.5f, 0.0f}, {-0.25f, 0.0f}, {0.0f, 0.5f}}, false);
        mesh.GetPoint(0)->fParent = 0;
        mesh.GetPoint(1)->fParent = -2;
        mesh.GetPoint(2)->fParent = -1;
        fDoc.SetSelLayer(fLayer);
    }
    M_Point* Point(int i) { return fLayer->Mesh()->GetPoint(i); }

    BoneLayer* fBones = nullptr;
    MeshLayer* fLayer = nullptr;
};

TEST_F(PointKeyTest, FrameZeroKeysThePositionsAsTheyAre)
{
    fDoc.SetCurFrame(0);
    Point(0)->fPos = RV_Vector2(-0.4f, 0.1f);
    Point(2)->fSelected = false;
    ScriptInterface si(&fDoc, nullptr);
    si.AddPointKeyframe(0);
    EXPECT_NEAR(Point(0)->fAnimPos.GetValue(0).x, -0.4f, 1e-6f);
    EXPECT_NEAR(Point(0)->fAnimPos.GetValue(0).y, 0.1f, 1e-6f);
    EXPECT_NEAR(Point(1)->fAnimPos.GetValue(0).x, -0.25f, 1e-6f);
    EXPECT_NEAR(Point(2)->fAnimPos.GetValue(0).y, 0.5f, 1e-6f);
    EXPECT_EQ(Point(0)->fAnimPos.CountKeys(), 1);
}

TEST_F(PointKeyTest, PosedPositionsAreKeyedWithTheBonesTakenOut)
{
    fDoc.SetCurFrame(5);
    // Where the points are drawn at frame 5 after a tool moved them there.
    const RV_Vector2 targets[] = {{-1.0f, 0.6f}, {-0.9f, 0.75f}, {0.1f, 0.4f}};
    for (int i = 0; i < 3; ++i)
        Point(i)->fPos = targets[i];
    ScriptInterface si(&fDoc, nullptr);
    si.AddPointKeyframe(5);
    // The bound point's key is its rest-space position: (-1, 0.6) is (0, 0.6) in the bone layer,
    // turned back by 90 degrees to (0.6, 0), which is (-0.4, 0) in the layer.
    EXPECT_NEAR(Point(0)->fAnimPos.GetValue(5).x, -0.4f, 1e-4f);
    EXPECT_NEAR(Point(0)->fAnimPos.GetValue(5).y, 0.0f, 1e-4f);
    EXPECT_NEAR(Point(2)->fAnimPos.GetValue(5).x, 0.1f, 1e-6f);
    // Evaluated again, the frame shows every point where it was put.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Point(i)->fPos.x, targets[i].x, 1e-4f) << i;
        EXPECT_NEAR(Point(i)->fPos.y, targets[i].y, 1e-4f) << i;
    }
    EXPECT_EQ(fLayer->CurFrame(), 5);

    // A layer bound to one bone as a whole keeps its points' positions.
    fLayer->SetLayerParentBone(0);
    fDoc.SetCurFrame(5);
    Point(2)->fSelected = false;
    Point(1)->fSelected = false;
    Point(0)->fPos = RV_Vector2(-0.3f, 0.2f);
    si.AddPointKeyframe(5);
    EXPECT_NEAR(Point(0)->fAnimPos.GetValue(5).x, -0.3f, 1e-6f);
    EXPECT_NEAR(Point(0)->fAnimPos.GetValue(5).y, 0.2f, 1e-6f);
}

// Moved and keyed in one walk: each selected point is keyed where the move from its start put it,
// at rest (frame 0, keyed as it is) and posed (frame 5, the bones taken out as above); an
// unselected point is neither moved nor keyed.
TEST_F(PointKeyTest, MovingAndKeyingInOneWalkKeysEachSelectedPointWhereTheMovePutIt)
{
    struct Case {
        int frame;
        RV_Vector2 target0, key0;
    };
    for (const Case& c : {Case{0, {-0.4f, 0.1f}, {-0.4f, 0.1f}}, Case{5, {-1.0f, 0.6f}, {-0.4f, 0.0f}}}) {
        SCOPED_TRACE(c.frame);
        fDoc.SetCurFrame(c.frame);
        const RV_Vector2 offset(0.25f, -0.125f);
        const RV_Vector2 targets[] = {c.target0, {-0.9f, 0.75f}, {0.1f, 0.4f}};
        for (int i = 0; i < 3; ++i) {
            Point(i)->fSelected = i != 1;
            Point(i)->fTempPos = targets[i] - offset;
        }
        const int keysBefore = Point(1)->fAnimPos.CountKeys();
        ScriptInterface si(&fDoc, nullptr);
        si.TranslateAndKeyPoints(offset, c.frame);
        EXPECT_NEAR(Point(0)->fAnimPos.GetValue(c.frame).x, c.key0.x, 1e-4f);
        EXPECT_NEAR(Point(0)->fAnimPos.GetValue(c.frame).y, c.key0.y, 1e-4f);
        EXPECT_NEAR(Point(2)->fAnimPos.GetValue(c.frame).x, 0.1f, 1e-5f);
        EXPECT_NEAR(Point(2)->fAnimPos.GetValue(c.frame).y, 0.4f, 1e-5f);
        EXPECT_NEAR(Point(0)->fPos.x, c.target0.x, 1e-4f);
        EXPECT_NEAR(Point(0)->fPos.y, c.target0.y, 1e-4f);
        EXPECT_EQ(Point(1)->fAnimPos.CountKeys(), keysBefore);
        EXPECT_FALSE(Point(1)->fAnimPos.HasKey(5));
    }
}

// Keying only the selected points on a layer without bones brings the frame to what evaluating the
// whole layer again gives: the moved point where it was put, the others where their keys say (an
// unselected point a tool nudged without keying goes back too only in the full evaluation, so the
// test leaves them alone), with a second key at frame 9 so frame 5 lies between keys.
TEST_F(ShapeBuilderTest, KeyingSelectedPointsMatchesEvaluatingTheWholeLayer)
{
    Mesh().GetPoint(2)->fAnimPos.SetValue(9, RV_Vector2(0.5f, 2.0f));
    for (int frame : {0, 5}) {
        SCOPED_TRACE(frame);
        fDoc.SetCurFrame(frame);
        fLayer->SetCurFrame(frame);
        Mesh().SelectNone();
        M_Point* moved = Mesh().GetPoint(1);
        moved->fSelected = true;
        moved->fPos = RV_Vector2(1.25f, 0.5f + float(frame));
        ScriptInterface si(&fDoc, nullptr);
        si.AddPointKeyframe(frame);
        std::vector<RV_Vector2> keyed;
        for (int i = 0; i < Mesh().GetNumPoints(); ++i)
            keyed.push_back(Mesh().GetPoint(i)->fPos);
        EXPECT_NEAR(keyed[1].y, 0.5f + float(frame), 1e-6f);
        fLayer->SetCurFrame(0);
        fLayer->SetCurFrame(frame);
        for (int i = 0; i < Mesh().GetNumPoints(); ++i) {
            EXPECT_EQ(Mesh().GetPoint(i)->fPos.x, keyed[size_t(i)].x) << i;
            EXPECT_EQ(Mesh().GetPoint(i)->fPos.y, keyed[size_t(i)].y) << i;
        }
    }
}

// ============================================================================================
// Click
// ============================================================================================

// A mixer without a device that records the playback it was asked for.
class SilentMixer : public RV_SoundMixer {
public:
    int starts = 0;

protected:
    bool OpenStream() override { return CountTracks() > 0; }
    void StartStream() override { ++starts; }
};

TEST_F(ScriptInterfaceTest, ClickLoadsItsSoundOnceAndIsSilentWithoutAMixer)
{
    ASSERT_EQ(gClickSample, nullptr);
    TempFolder root;
    std::filesystem::create_directories(root.Path() + "/share/velmora");
    fBackend.SetExecutablePath((root.Path() + "/bin/velmora").c_str());
    // A click of a minute: a call that waited for it could not pass for one that does not.
    ASSERT_TRUE(mediatest::WriteWav(root.Path() + "/share/velmora/click.wav", 8000, 1,
                                    std::vector<float>(8000 * 60, 0.25f)));

    QuroGlobals::DisableAudioFeedback = true;
    ScriptInterface::Click();
    EXPECT_EQ(gClickSample, nullptr);

    QuroGlobals::DisableAudioFeedback = false;
    const auto start = std::chrono::steady_clock::now();
    ScriptInterface::Click();
    ASSERT_NE(gClickSample, nullptr);
    EXPECT_TRUE(gClickSample->IsValid());
    RV_SoundExtractor* loaded = gClickSample;
    ScriptInterface::Click();
    EXPECT_EQ(gClickSample, loaded);
    // Without a mixer nothing plays and nothing waits for the two minutes of sound; the bound is
    // a hang guard, far over the load's own time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // On a mixer the click is its only track while it plays, and the call waits for its length.
    const std::string tickPath = root.Path() + "/tick.wav";
    ASSERT_TRUE(mediatest::WriteWav(tickPath, 44100, 1, std::vector<float>(44100, 0.25f)));  // 1 s
    RV_SoundExtractor tick(tickPath.c_str());
    ASSERT_TRUE(tick.IsValid());
    SilentMixer mixer;
    RV_SoundExtractor other;
    mixer.AddTrack(&other, 0.0, nullptr);
    const auto played = std::chrono::steady_clock::now();
    ScriptInterface::PlayClick(&mixer, &tick);
    EXPECT_GE(std::chrono::steady_clock::now() - played, std::chrono::milliseconds(1000));
    EXPECT_EQ(mixer.starts, 1);
    EXPECT_EQ(mixer.CountTracks(), 0);
    ScriptInterface::PlayClick(&mixer, &other);  // nothing to play
    ScriptInterface::PlayClick(nullptr, gClickSample);
    EXPECT_EQ(mixer.starts, 1);

    // A missing file loads as an invalid sound, once: every click is silent.
    delete gClickSample;
    gClickSample = nullptr;
    std::filesystem::remove(root.Path() + "/share/velmora/click.wav");
    ScriptInterface::Click();
    ASSERT_NE(gClickSample, nullptr);
    EXPECT_FALSE(gClickSample->IsValid());
    delete gClickSample;
    gClickSample = nullptr;
}

// ============================================================================================
// From scripts
// ============================================================================================

class ShapeLuaTest : public ScriptInterfaceLuaTest {
protected:
    void SetUp() override
    {
        ScriptInterfaceLuaTest::SetUp();
        QuroGlobals::NewShapeProperties = nullptr;
        gSelectedStyle = nullptr;
        fLayer = new MeshLayer;
        fDoc.AddLayer(fLayer);
        fDoc.SetSelLayer(fLayer);
        MakeCurve(*fLayer->Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    }
    MeshLayer* fLayer = nullptr;
};

TEST_F(ShapeLuaTest, CreateShapeDefaultsToTheLayerFrameWithARedraw)
{
    fDoc.SetCurFrame(10);
    ScriptInterface si(&fDoc, nullptr);
    Push(&si, "ScriptInterface", "si");
    EXPECT_EQ(lua.Number("si:CreateShape(true)"), 0);
    EXPECT_EQ(Sent(), std::vector<int>{1001});
    EXPECT_EQ(fLayer->Mesh()->GetShape(0)->fMyStyle.fFillCol.GetKeyWhen(1), 10);

    Sent().clear();
    fLayer->Mesh()->Empty();
    MakeCurve(*fLayer->Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    EXPECT_EQ(lua.Number("si:CreateShape(true, false, 0, false)"), 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(fLayer->Mesh()->GetShape(0)->fMyStyle.fFillCol.CountKeys(), 1);
    EXPECT_EQ(fLayer->Mesh()->GetShape(0)->fMyStyle.fFillCol.GetKeyWhen(0), 0);

    // The default frame is negative too; without a vector layer -1.
    EXPECT_EQ(lua.Number("si:CreateShape(false, false, -1000000, false)"), 0);
    EXPECT_EQ(lua.Error("si.layer = nil"), "");
    EXPECT_EQ(lua.Number("si:CreateShape(true, true, 3, false)"), -1);
}

TEST_F(ShapeLuaTest, ArgumentsOfTheShapeAndTextMembers)
{
    ScriptInterface si(&fDoc, nullptr);
    Push(&si, "ScriptInterface", "si");
    // The runtime turns the binding's "#ferror in function 'InsertText'." into its message.
    const std::string error = lua.Error("si:InsertText('Hi', 'Sans', true, true, false, true)");
    EXPECT_NE(
        error.find(
            ":1: error in function 'InsertText'.\n     argument #8 is '[no object]'; 'number' expected."),
        std::string::npos)
        << error;
    EXPECT_EQ(lua.Error("si:InsertText('Hi', 'Sans', true, true, false, true, 2)"), "");
    EXPECT_NE(lua.Error("si:CreateShape()").find("error in function 'CreateShape'"), std::string::npos);
    EXPECT_EQ(lua.Error("si:PickStyleProperties(nil) si:PushStyleProperties(nil) si:AddPointKeyframe(0)"),
              "");
    EXPECT_NE(lua.Error("QURO.ScriptInterface.Click(nil)").find("invalid 'self' in function 'Click'"),
              std::string::npos);
    EXPECT_NE(lua.Error("return rawget(QURO.ScriptInterface, '.get').frame(nil)")
                  .find("invalid 'self' in accessing variable 'fFrame'"),
              std::string::npos);
}

TEST_F(ShapeLuaTest, AssignedKeyIsCopiedIntoTheEvent)
{
    KeyEvent key;
    Push(&key, "KeyEvent", "k");
    EXPECT_EQ(lua.Error("local s = string.rep('q', 10) .. '1' k.key = s s = nil collectgarbage('collect') "
                        "for i = 1, 200 do local junk = string.rep('z', i) end collectgarbage('collect')"),
              "");
    EXPECT_EQ(lua.Text("k.key"), "qqqqqqqqqq1");
    EXPECT_STREQ(key.key, "qqqqqqqqqq1");
    EXPECT_EQ(lua.Error("k.key = ''"), "");
    EXPECT_EQ(lua.Text("k.key"), "");
    EXPECT_NE(lua.Error("k.key = {}").find("invalid type in variable assignment"), std::string::npos);
    EXPECT_NE(lua.Error("rawget(QURO.KeyEvent, '.set').key(nil, 'a')")
                  .find("invalid 'self' in accessing variable 'key'"),
              std::string::npos);
}

}  // namespace
