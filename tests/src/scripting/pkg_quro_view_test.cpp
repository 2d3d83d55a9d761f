// The editing view as tool scripts reach it, on the headless backend: a 480 x 480 document in a
// 480 x 480 view, the picks with their in-out numbers and new points, and the navigation members.
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_scripting/rv_lua.h"
#include "src/quroview.h"
#include "tests/rv_scripting/lua_snippet.h"
#include "tests/rv_widgets/rv_widget_fixture.h"
#include "tests/src/scripting/quro_binding_fixture.h"
#include "tests/src/vector_shapes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 480;
constexpr rgb_color kRed{255, 0, 0, 255};

class ViewBindingTest : public WidgetTest, protected QuroScriptHost {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        fSavedQuality = QuroGlobals::QualityFlags;
        QuroGlobals::QualityFlags = 0x7FE & ~QuroLayer::QUALITY_ANTIALIASING;
        fDoc = std::make_unique<QuroDoc>();
        fDoc->SetShape(kSide, kSide);
        fDoc->SetAllow3D(false);
        RV_Lua::ClearConsoleLog();
    }
    void TearDown() override
    {
        CloseWindows();
        fDoc.reset();
        QuroGlobals::QualityFlags = fSavedQuality;
        RV_Lua::ClearConsoleLog();
        WidgetTest::TearDown();
    }

    // The view over the whole document, handed to scripts as `view`; the current layer is set first.
    void OpenView(QuroLayer* current)
    {
        fDoc->SetCurFrame(0);
        fDoc->SetSelLayer(current);
        fView = new QuroView(RV_Rect(0, 0, kSide - 1, kSide - 1), fDoc.get(), 0, false);
        Host(fView, RV_Rect(100, 100, 100 + kSide - 1, 100 + kSide - 1));
        Give("view", fView, "QuroView");
    }
    MeshLayer* AddVectorLayer()
    {
        auto* layer = new MeshLayer();
        fDoc->AddLayer(layer, true);
        return layer;
    }
    // "RV.Point(x, y)" source for the view pixel of a document point, by the view mapping (rotation
    // 0): offset and zoom, then half the height per unit with y up, from the centre.
    std::string PointAt(RV_Vector2 w) const
    {
        const float half = 0.5f * kSide;
        const RV_Vector2 o = fView->ViewOffset();
        const float z = fView->ViewZoom();
        const long x = std::lround(half + (w.x + o.x) * z * half);
        const long y = std::lround(half - (w.y + o.y) * z * half);
        return "P(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    // Defines P(x, y) and V(x, y), a new RV.Point and RV.Vector2, for the snippets.
    void DefinePoint()
    {
        ASSERT_EQ(lua.Error("function P(x, y) local p = RV.Point() p:Set(x, y) return p end "
                            "function V(x, y) local v = RV.Vector2() v:Set(x, y) return v end"),
                  "");
    }

    std::unique_ptr<QuroDoc> fDoc;
    QuroView* fView = nullptr;

private:
    int32_t fSavedQuality = 0;
};

// Three curves through (0.3, 0): a horizontal one (curve 0), a vertical one (1) and a diagonal one
// (2) that alone passes (0.45, 0.15). The numbers passed in name what to skip; both come back.
TEST_F(ViewBindingTest, EdgePicksTakeAndGiveTheCurveAndSegment)
{
    MeshLayer* layer = AddVectorLayer();
    AddLine(layer, {0.1f, 0.0f}, {0.5f, 0.0f});
    AddLine(layer, {0.3f, -0.2f}, {0.3f, 0.2f});
    AddLine(layer, {0.1f, -0.2f}, {0.5f, 0.2f});
    OpenView(layer);
    DefinePoint();
    struct Case {
        RV_Vector2 at;
        int curve, segment;
        int expectedCurve, expectedSegment;
    };
    const Case cases[] = {
        {{0.3f, 0.0f}, -1, -1, 0, 0},   {{0.3f, 0.0f}, 0, -1, 1, 0},     {{0.3f, 0.0f}, 0, 0, 1, 0},
        {{0.3f, 0.0f}, 2, -1, 0, 0},    {{0.45f, 0.15f}, -1, -1, 2, 0},  {{0.45f, 0.15f}, 2, -1, -1, -1},
        {{0.45f, 0.15f}, 2, 0, -1, -1}, {{-0.8f, 0.8f}, -1, -1, -1, -1}, {{-0.8f, 0.8f}, 1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + " " + std::to_string(c.curve) + " " +
                     std::to_string(c.segment));
        ASSERT_EQ(lua.Error("c, s = view:PickEdge(" + PointAt(c.at) + ", " + std::to_string(c.curve) + ", " +
                            std::to_string(c.segment) + ")"),
                  "");
        EXPECT_EQ(lua.Number("c"), c.expectedCurve);
        EXPECT_EQ(lua.Number("s"), c.expectedSegment);
    }
    // The radius is the fourth argument; the curve and segment have no default.
    EXPECT_EQ(lua.Number("select(2, view:PickEdge(" + PointAt({0.2f, 0.008f}) + ", -1, -1))"), 0);
    EXPECT_EQ(lua.Number("select(2, view:PickEdge(" + PointAt({0.2f, 0.008f}) + ", -1, -1, 0))"), -1);
    EXPECT_EQ(lua.Number("select('#', view:PickEdge(" + PointAt({0.3f, 0.0f}) + ", -1, -1))"), 2);
    const std::string missing = lua.Error("view:PickEdge(" + PointAt({0.3f, 0.0f}) + ", -1)");
    EXPECT_NE(missing.find("PickEdge"), std::string::npos) << missing;

    // The points: the lowest-numbered marker under the point.
    EXPECT_EQ(lua.Number("view:PickPoint(" + PointAt({0.5f, 0.0f}) + ")"), 1);
    EXPECT_EQ(lua.Number("view:PickPoint(" + PointAt({-0.8f, 0.8f}) + ", 5)"), -1);
}

// With a bone layer current the vector picks find nothing and the edge pick gives its numbers back.
TEST_F(ViewBindingTest, VectorPicksNeedAVectorLayerCurrent)
{
    MeshLayer* vector = AddVectorLayer();
    AddPolygon(vector, Square(0.0f, 0.0f, 0.3f), kRed);
    auto* bones = new BoneLayer();
    bones->Skeleton()->AddBone(0)->fLength = 0.2f;
    fDoc->AddLayer(bones, true);
    OpenView(bones);
    DefinePoint();
    const std::string corner = PointAt({0.3f, 0.3f});
    EXPECT_EQ(lua.Number("view:PickPoint(" + corner + ")"), -1);
    ASSERT_EQ(lua.Error("c, s = view:PickEdge(" + corner + ", 7, 8)"), "");
    EXPECT_EQ(lua.Number("c * 10 + s"), 78);
    EXPECT_EQ(lua.Number("view:PickShape(" + PointAt({0.0f, 0.0f}) + ")"), -1);
    // The document-wide picks do not depend on the current layer.
    ASSERT_EQ(lua.Error("l, c, s = view:PickGlobalEdge(" + PointAt({0.3f, 0.0f}) + ", 5, 7)"), "");
    EXPECT_EQ(Global("l"), static_cast<void*>(vector));
    EXPECT_EQ(lua.Text("tolua.type(l)"), "QuroLayer");
    EXPECT_EQ(lua.Number("c * 10 + s"), 1);
    fDoc->SetSelLayer(vector);
    EXPECT_EQ(lua.Number("view:PickPoint(" + corner + ")"), 2);
}

TEST_F(ViewBindingTest, GlobalPicksOverNothingGiveNilAndMinusOnes)
{
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, Square(0.0f, 0.0f, 0.2f), kRed);
    OpenView(layer);
    DefinePoint();
    const std::string empty = PointAt({0.7f, -0.7f});
    ASSERT_EQ(lua.Error("results = {view:PickGlobalEdge(" + empty + ", 5, 7)}"), "");
    EXPECT_EQ(lua.Number("select('#', view:PickGlobalEdge(" + empty + ", 5, 7))"), 3);
    EXPECT_TRUE(lua.Boolean("results[1] == nil and results[2] == -1 and results[3] == -1"));
    EXPECT_TRUE(lua.Boolean("view:PickGlobalShape(" + empty + ") == nil"));
    EXPECT_TRUE(lua.Boolean("view:PickGlobalLayer(" + empty + ") == nil"));
    ASSERT_EQ(lua.Error("shape = view:PickGlobalShape(" + PointAt({0.0f, 0.0f}) + ", -1, 3)"), "");
    EXPECT_EQ(Global("shape"), static_cast<void*>(layer->Mesh()->GetShape(0)));
    EXPECT_TRUE(lua.Boolean("view:PickGlobalLayer(" + PointAt({0.0f, 0.0f}) + ") == view:PickGlobalLayer(" +
                            PointAt({0.1f, 0.1f}) + ")"));
    EXPECT_EQ(lua.Number("view:PickFace(" + PointAt({0.0f, 0.0f}) + ")"), -1);  // not a 3D layer
}

// Shapes 0 and 1 overlap at the origin; shape 2 stands apart. The limit is the last index tested.
TEST_F(ViewBindingTest, ShapePickGivesTheHighestIndexWithinTheLimit)
{
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, Square(-0.2f, 0.0f, 0.25f), kRed);
    AddPolygon(layer, Square(0.2f, 0.0f, 0.25f), kRed);
    AddPolygon(layer, Square(0.0f, 0.7f, 0.1f), kRed);
    OpenView(layer);
    DefinePoint();
    struct Case {
        RV_Vector2 at;
        const char* limit;  // "" for the default
        int expected;
    };
    const Case cases[] = {
        {{0.0f, 0.0f}, "", 1},     {{0.0f, 0.0f}, ", -1", 1},  {{0.0f, 0.0f}, ", 0", 0},
        {{0.0f, 0.0f}, ", 99", 1}, {{0.3f, 0.0f}, ", 0", -1},  {{0.0f, 0.7f}, ", 99", 2},
        {{0.0f, 0.7f}, ", 1", -1}, {{0.0f, 0.7f}, ", 2.9", 2}, {{0.8f, -0.8f}, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + c.limit);
        EXPECT_EQ(lua.Number("view:PickShape(" + PointAt(c.at) + c.limit + ")"), c.expected);
    }
}

// Two bones along x at y = 0.5 and y = -0.5. Away from both, exact gives -1 and otherwise the
// nearest bone; the layer may be nil, and a radius in place of the flag is an argument error.
TEST_F(ViewBindingTest, BonePickGivesTheNearestUnlessExact)
{
    auto* bones = new BoneLayer();
    M_Skeleton* skeleton = bones->Skeleton();
    for (float y : {0.5f, -0.5f}) {
        M_Bone* bone = skeleton->AddBone(0);
        bone->fAnimPos.SetValue(0, RV_Vector2(-0.2f, y));
        bone->fAnimAngle.SetValue(0, 0.0f);
        bone->fLength = 0.4f;
    }
    fDoc->AddLayer(bones, true);
    OpenView(bones);
    Give("bones", bones, "BoneLayer");
    DefinePoint();
    struct Case {
        RV_Vector2 at;
        const char* exact;
        int expected;
    };
    const Case cases[] = {
        {{0.0f, 0.5f}, "true", 0},  {{0.0f, -0.5f}, "true", 1},   {{0.9f, 0.8f}, "true", -1},
        {{0.9f, 0.8f}, "false", 0}, {{-0.9f, -0.7f}, "false", 1}, {{0.9f, 0.8f}, "nil", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + " " + std::to_string(c.at.y) + " " + c.exact);
        const std::string vec = "V(" + std::to_string(c.at.x) + ", " + std::to_string(c.at.y) + ")";
        EXPECT_EQ(lua.Number("view:PickBone(" + PointAt(c.at) + ", " + vec + ", bones, " + c.exact + ")"),
                  c.expected);
    }
    EXPECT_EQ(lua.Number("view:PickBone(" + PointAt({0.0f, 0.5f}) + ", V(0, 0.5), nil, false)"), -1);
    EXPECT_EQ(lua.Number("view:PickBone(" + PointAt({0.0f, 0.5f}) + ", V(0, 0.5), bones, true, 0)"), 0);
    for (const char* call : {"bones, 3)", "bones)", "bones, 3, 3)", "bones, true, 3, 4)"}) {
        SCOPED_TRACE(call);
        const std::string error =
            lua.Error("view:PickBone(" + PointAt({0.0f, 0.5f}) + ", V(0, 0.5), " + std::string(call));
        EXPECT_NE(error.find("error in function 'PickBone'"), std::string::npos) << error;
    }
    EXPECT_NE(lua.Error("view:PickBone(" + PointAt({0.0f, 0.5f}) + ", nil, bones, true)").find("PickBone"),
              std::string::npos);
}

// The pixel found along a line and the document point are new values the script owns; the surface
// is the view's own.
TEST_F(ViewBindingTest, NewPointsAndTheViewsOwnSurface)
{
    MeshLayer* layer = AddVectorLayer();
    AddLine(layer, {-0.5f, 0.0f}, {0.5f, 0.0f});
    OpenView(layer);
    DefinePoint();
    ASSERT_EQ(lua.Error("first = " + PointAt({-0.8f, 0.6f}) + " second = " + PointAt({-0.6f, 0.6f}) +
                        " found, c, s = view:PickEdgeAlongLine(first, second, -1, -1, -1, -1)"),
              "");
    EXPECT_TRUE(lua.Boolean("found ~= first and found.x == first.x and found.y == first.y"));
    EXPECT_EQ(lua.Number("c * 10 + s"), -11);
    ASSERT_EQ(lua.Error("found.x = found.x + 7"), "");
    EXPECT_TRUE(lua.Boolean("found.x == first.x + 7"));

    // Down across the line: the crossing and the line's curve and segment.
    ASSERT_EQ(lua.Error("top = " + PointAt({0.0f, 0.2f}) + " bottom = " + PointAt({0.0f, -0.2f}) +
                        " found, c, s = view:PickEdgeAlongLine(top, bottom, -1, -1, -1, -1)"),
              "");
    EXPECT_EQ(lua.Number("c * 10 + s"), 0);
    EXPECT_NEAR(lua.Number("found.y"), 0.5 * kSide, 2.0);
    // The whole curve skipped: nothing along the line.
    ASSERT_EQ(lua.Error("found, c, s = view:PickEdgeAlongLine(top, bottom, 0, -1, -1, -1)"), "");
    EXPECT_TRUE(lua.Boolean("c == -1 and s == -1 and found.y == top.y"));
    EXPECT_NE(lua.Error("view:PickEdgeAlongLine(top, bottom, -1, -1, -1)").find("PickEdgeAlongLine"),
              std::string::npos);

    ASSERT_EQ(lua.Error("v = view:Point2Vec(" + PointAt({0.25f, -0.5f}) + ") w = view:Point2Vec(" +
                        PointAt({0.25f, -0.5f}) + ", nil)"),
              "");
    EXPECT_NEAR(lua.Number("v.x"), 0.25, 0.01);
    EXPECT_NEAR(lua.Number("v.y"), -0.5, 0.01);
    EXPECT_TRUE(lua.Boolean("v ~= w and v.x == w.x"));
    ASSERT_EQ(lua.Error("m = RV.Matrix() m:Identity() m:Translate(1, 0, 0) u = view:Point2Vec(" +
                        PointAt({0.25f, -0.5f}) + ", m)"),
              "");
    EXPECT_NEAR(lua.Number("u.x"), -0.75, 0.01);

    ASSERT_EQ(lua.Error("g = view:Graphics()"), "");
    EXPECT_EQ(Global("g"), static_cast<void*>(fView->Graphics()));
    EXPECT_TRUE(lua.Boolean("g == view:Graphics() and tolua.type(g) == 'XGraphics'"));
    EXPECT_EQ(lua.Number("g:Height()"), kSide);
}

// The Up members of pan, rotate and orbit, and zoom's without the zoom box, change nothing; a drag
// moves the view and ResetView() fits the document frame again.
TEST_F(ViewBindingTest, NavigationMembersDriveTheView)
{
    const bool savedBox = QuroGlobals::ZoomBox;
    QuroGlobals::ZoomBox = false;
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, Square(0.5f, 0.5f, 0.1f), kRed);
    OpenView(layer);
    DefinePoint();
    const RV_Vector2 offset = fView->ViewOffset();
    const float zoom = fView->ViewZoom();
    ASSERT_EQ(lua.Error("p = P(200, 200) view:PanUp(p) view:RotateUp(p) view:OrbitUp(p) view:ZoomUp(p)"), "");
    EXPECT_EQ(fView->ViewOffset().x, offset.x);
    EXPECT_EQ(fView->ViewZoom(), zoom);
    EXPECT_EQ(fView->ViewRotation(), 0.0f);
    EXPECT_FALSE(fDoc->IsOutsideViewEnabled());

    ASSERT_EQ(lua.Error("view:PanDown(P(100, 100)) view:PanMoved(P(148, 100)) view:PanUp(P(148, 100))"), "");
    EXPECT_NEAR(fView->ViewOffset().x - offset.x, 48.0f / (0.5f * kSide * zoom), 1e-4f);
    ASSERT_EQ(lua.Error("view:RotateDown(P(400, 240)) view:RotateMoved(P(240, 80))"), "");
    EXPECT_NE(fView->ViewRotation(), 0.0f);
    ASSERT_EQ(lua.Error("view:ResetView()"), "");
    EXPECT_NEAR(fView->ViewOffset().x, offset.x, 1e-5f);
    EXPECT_NEAR(fView->ViewZoom(), zoom, 1e-5f);
    EXPECT_EQ(fView->ViewRotation(), 0.0f);
    ASSERT_EQ(lua.Error("view:ResetView(0)"), "");  // fits the layer's points: zoomed in
    EXPECT_GT(fView->ViewZoom(), zoom);
    ASSERT_EQ(
        lua.Error("view:DrawMe() view:Refresh() view:DrawPreviewShape() view:FloodSelect(P(10, 10), 2)"), "");
    QuroGlobals::ZoomBox = savedBox;
}

// No base: a framework view's members refuse it; a missing self names the operation.
TEST_F(ViewBindingTest, TheViewIsNoFrameworkView)
{
    MeshLayer* layer = AddVectorLayer();
    OpenView(layer);
    EXPECT_EQ(lua.Text("tolua.type(view)"), "QuroView");
    EXPECT_TRUE(lua.Boolean("view.Enable == nil and view.IsEnabled == nil"));
    const std::string error = lua.Error("RV.GUI.RV_View.IsEnabled(view)");
    EXPECT_NE(error.find("IsEnabled"), std::string::npos) << error;
    const std::string self = lua.Error("QURO.QuroView.PickEdge(nil, RV.Point(), -1, -1)");
    EXPECT_NE(self.find("invalid 'self' in function 'PickEdge'"), std::string::npos) << self;
    EXPECT_TRUE(lua.Boolean("QURO.QuroView.new == nil and QURO.QuroView.delete == nil"));
}

}  // namespace
