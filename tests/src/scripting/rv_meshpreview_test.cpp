// The mesh preview on the headless backend: its document and layer, the fit of AutoZoom, shapes
// from selected segments, its drawing, and the script face of both previews.
#include "src/scripting/rv_meshpreview.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_colorops.h"
#include "src/scripting/rv_fontpreview.h"
#include "tests/lib_quro/m_mesh_test_util.h"
#include "tests/rv_widgets/rv_widget_fixture.h"
#include "tests/src/scripting/quro_binding_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using meshtest::MakeCurve;
using ::testing::HasSubstr;

// The script host is built together with the fixture, before SetUp runs, so clearing the console
// there also drops whatever opening the packages printed. NewShapeProperties is cleared so that
// new shapes do not depend on an earlier test.
class MeshPreviewTest : public WidgetTest, protected QuroScriptHost {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RV_Lua::ClearConsoleLog();
        QuroGlobals::NewShapeProperties = nullptr;
    }
    void TearDown() override
    {
        RV_Lua::ClearConsoleLog();
        WidgetTest::TearDown();
    }
    // A preview of the size, shown in a window (a surface to draw on) unless asked otherwise.
    RV_MeshPreview* Preview(int width, int height, bool shown = true)
    {
        RV_MeshPreview* preview = WF_MeshPreview(width, height);
        if (shown) {
            // RV_Rect includes its last row and column, so the window is 20 pixels larger than the
            // preview each way: a width of 400 gives 100 to 519, which is 420 pixels.
            Host(preview, RV_Rect(100, 100, 100 + width + 19, 100 + height + 19));
        } else {
            // No window takes an unshown preview, so the fixture holds it. The next unshown one
            // replaces and deletes it, so a test must not use the earlier pointer after a second
            // call.
            fOwned.reset(preview);
        }
        return preview;
    }

    std::unique_ptr<RV_MeshPreview> fOwned;
};

// The document, its layer and the mesh exist as soon as the factory returns, without a window.
TEST_F(MeshPreviewTest, TheFactoryMakesADocumentOfTheViewsSizeWithOneVectorLayer)
{
    RV_MeshPreview* preview = Preview(400, 300, false);
    EXPECT_EQ(preview->Shape(), RV_Point(400, 300));
    EXPECT_EQ(preview->Flags(), FOLLOW_LEFT | FOLLOW_TOP);
    ASSERT_EQ(preview->Doc()->CountLayers(), 1);
    EXPECT_EQ(preview->Doc()->Width(), 400);
    EXPECT_EQ(preview->Doc()->Height(), 300);
    EXPECT_EQ(preview->Mesh()->GetNumPoints(), 0);
}

struct ZoomRow {
    const char* name;
    std::vector<meshtest::XY> points;
    // The offset is the negated centre of the points' box: 0 to 2 by 0 to 1 has its centre at (1,
    // 0.5) and gives (-1, -0.5).
    float offsetX, offsetY, zoom;
};

TEST_F(MeshPreviewTest, AutoZoomFitsTheMeshOrTheDocumentFrame)
{
    // With hx and hy as half the width and height of the box, the zoom is 0.9 * min(aspect / hx, 1
    // / hy). A line without height still moves the view to its centre but keeps the zoom at 0.9.
    // The million-unit box would give 0.9 / 1000000, which is raised to 0.01.
    const ZoomRow rows[] = {
        {"empty: the document frame", {}, 0.0f, 0.0f, 0.9f},
        {"one point: still the frame", {{5.0f, 5.0f}}, 0.0f, 0.0f, 0.9f},
        {"a horizontal line has no height", {{1.0f, 2.0f}, {3.0f, 2.0f}}, -2.0f, -2.0f, 0.9f},
        // hx = 1, hy = 0.5: 0.9 * min((400 / 300) / 1, 1 / 0.5).
        {"a box", {{0.0f, 0.0f}, {2.0f, 1.0f}}, -1.0f, -0.5f, 0.9f * 4.0f / 3.0f},
        {"a million units wide: never below 0.01", {{-1e6f, -1e6f}, {1e6f, 1e6f}}, 0.0f, 0.0f, 0.01f},
    };
    for (const ZoomRow& row : rows) {
        SCOPED_TRACE(row.name);
        RV_MeshPreview* preview = Preview(400, 300);
        // A turned view at the start shows that AutoZoom also sets the rotation back to 0.
        preview->Surface()->SetViewRotation(1.0f);
        if (!row.points.empty())
            MakeCurve(*preview->Mesh(), row.points, false);
        preview->AutoZoom();
        // The points pass through the layer's full transform, camera included.
        EXPECT_NEAR(preview->Surface()->ViewOffset().x, row.offsetX, 1e-3);
        EXPECT_NEAR(preview->Surface()->ViewOffset().y, row.offsetY, 1e-3);
        EXPECT_NEAR(preview->Surface()->ViewZoom(), row.zoom, 1e-3);
        EXPECT_EQ(preview->Surface()->ViewRotation(), 0.0f);
        CloseWindows();
    }
}

// An unshown view keeps the zoom it had, here 3, so a caller has to zoom again once the view is in
// a window.
TEST_F(MeshPreviewTest, AutoZoomWaitsUntilTheViewIsShown)
{
    RV_MeshPreview* preview = Preview(400, 300, false);
    preview->Surface()->SetViewZoom(3.0f);
    preview->AutoZoom();
    EXPECT_EQ(preview->Surface()->ViewZoom(), 3.0f);
}

struct ShapeRow {
    const char* name;
    std::vector<meshtest::XY> points;
    bool closed;
    bool filled;
    // What CreateShape returns; false goes with an unchanged number of shapes.
    bool result;
    int shapes;  // afterwards
};

// A fill needs at least three selected segments that are not dead ends, while an outline is
// content with one. The open triangle has three segments by number, but its loose ends drop out,
// so the fill is refused and no shape is made.
TEST_F(MeshPreviewTest, CreateShapeCountsTheSelectedSegments)
{
    const ShapeRow rows[] = {
        {"two segments cannot be filled", {{0, 0}, {1, 0}, {1, 1}}, false, true, false, 0},
        {"a closed triangle is filled", {{0, 0}, {1, 0}, {0, 1}}, true, true, true, 1},
        {"one segment makes an outline", {{0, 0}, {1, 0}}, false, false, true, 1},
        {"an open triangle's dead ends do not count",
         {{0, 0}, {1, 0}, {0, 1}, {0, 0.5f}},
         false,
         true,
         false,
         0},
        {"nothing selected", {}, false, false, false, 0},
    };
    for (const ShapeRow& row : rows) {
        SCOPED_TRACE(row.name);
        RV_MeshPreview* preview = Preview(100, 100, false);
        M_Mesh* mesh = preview->Mesh();
        if (!row.points.empty())
            MakeCurve(*mesh, row.points, row.closed);
        // CreateShape evaluates the dead ends in its own way while it counts. The normal result is
        // recorded here first, to be compared point by point after the call.
        mesh->EvaluateDeadEnds(false);
        std::vector<bool> deadEnds;
        for (int i = 0; i < mesh->GetNumPoints(); ++i)
            deadEnds.push_back(mesh->GetPoint(i)->fDeadEnd);
        EXPECT_EQ(preview->CreateShape(row.filled), row.result);
        ASSERT_EQ(mesh->GetNumShapes(), row.shapes);
        if (row.shapes > 0) {
            // A filled shape gets an outline too, so this flag alone tells the two kinds apart.
            EXPECT_EQ(mesh->GetShape(0)->fHasFill, row.filled);
            EXPECT_TRUE(mesh->GetShape(0)->fHasOutline);
        }
        // The dead ends are evaluated normally again afterwards.
        for (int i = 0; i < mesh->GetNumPoints(); ++i)
            EXPECT_EQ(mesh->GetPoint(i)->fDeadEnd, deadEnds[i]) << i;
    }
}

TEST_F(MeshPreviewTest, TheSameFilledShapeIsSelectedNotAddedAgain)
{
    RV_MeshPreview* preview = Preview(100, 100, false);
    MakeCurve(*preview->Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    ASSERT_TRUE(preview->CreateShape(true));
    // The new shape starts out selected; clearing that lets the next call show that it selects the
    // shape it found.
    preview->Mesh()->GetShape(0)->fSelected = false;
    EXPECT_TRUE(preview->CreateShape(true));
    ASSERT_EQ(preview->Mesh()->GetNumShapes(), 1);
    EXPECT_TRUE(preview->Mesh()->GetShape(0)->fSelected);
    // An outline over the same edges finds the filled shape too.
    preview->Mesh()->GetShape(0)->fSelected = false;
    EXPECT_TRUE(preview->CreateShape(false));
    EXPECT_EQ(preview->Mesh()->GetNumShapes(), 1);
    EXPECT_TRUE(preview->Mesh()->GetShape(0)->fSelected);
    // Other edges make a new shape, and only it is selected.
    MakeCurve(*preview->Mesh(), {{2, 0}, {3, 0}, {2, 1}}, true);
    // Points 0 to 2 are the first triangle. They are deselected so that the selected segments are
    // those of the second triangle alone.
    for (int i = 0; i < 3; ++i)
        preview->Mesh()->GetPoint(i)->fSelected = false;
    EXPECT_TRUE(preview->CreateShape(true));
    ASSERT_EQ(preview->Mesh()->GetNumShapes(), 2);
    EXPECT_FALSE(preview->Mesh()->GetShape(0)->fSelected);
}

// The source shape is keyed green 20 at frame 0, and the shape that CreateShape makes must carry
// that fill in its current value.
TEST_F(MeshPreviewTest, NewShapesTakeTheNewShapeProperties)
{
    M_Mesh source;
    source.AddShape(new M_Shape(0));
    source.GetShape(0)->fMyStyle.fFillCol.SetValue(0, rgb_color{10, 20, 30, 255});
    QuroGlobals::NewShapeProperties = source.GetShape(0);
    RV_MeshPreview* preview = Preview(100, 100, false);
    MakeCurve(*preview->Mesh(), {{0, 0}, {1, 0}, {0, 1}}, true);
    ASSERT_TRUE(preview->CreateShape(true));
    EXPECT_EQ(preview->Mesh()->GetShape(0)->fMyStyle.fFillCol.value.g, 20);
    // The source shape goes with the local mesh, so the global must not keep pointing at it.
    QuroGlobals::NewShapeProperties = nullptr;
}

TEST_F(MeshPreviewTest, DrawingShowsTheBackgroundTheShapeAndTheFrame)
{
    const rgb_color savedBack = QuroGlobals::BackCol;
    QuroGlobals::BackCol = rgb_color{10, 200, 30, 255};
    RV_MeshPreview* preview = Preview(60, 60);
    // A filled square over the middle of the view; the rest shows the background.
    MakeCurve(*preview->Mesh(), {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}, true);
    ASSERT_TRUE(preview->CreateShape(true));
    // The shape was made with the default style; it now gets a red of its own, and SetCurFrame
    // brings the keyed colour into use before the drawing.
    preview->Mesh()->GetShape(0)->fMyStyle.fFillCol.SetValue(0, rgb_color{250, 0, 0, 255});
    preview->Mesh()->GetShape(0)->SetCurFrame(0);
    // Refresh may draw with other quality flags but has to put the global back.
    const int32_t quality = QuroGlobals::QualityFlags;
    preview->Refresh();
    EXPECT_EQ(QuroGlobals::QualityFlags, quality);
    RV_Layer* layer = preview->Layer();
    const RV_Rect f = preview->LayerFrame();
    EXPECT_TRUE(SameRGB(LayerPixel(layer, f.left + 30, f.top + 30), rgb_color{250, 0, 0, 255}));
    EXPECT_TRUE(SameRGB(LayerPixel(layer, f.left + 3, f.top + 3), QuroGlobals::BackCol));
    EXPECT_TRUE(SameRGB(LayerPixel(layer, f.left, f.top + 30), RV_ColorOps::WidgetOutline));
    // LayerFrame includes its right and bottom edges, so this is the last pixel of the frame's
    // corner.
    EXPECT_TRUE(SameRGB(LayerPixel(layer, f.right, f.bottom), RV_ColorOps::WidgetOutline));
    QuroGlobals::BackCol = savedBack;
}

// The objects are made by the script, fetched as pointers from its globals, and then checked from
// both sides.
TEST_F(MeshPreviewTest, ScriptsMakeAndUseBothPreviews)
{
    ASSERT_EQ(lua.Error("mp = QURO.MeshPreview(120, 80) fp = QURO.FontPreview(64, 64)"), "");
    auto* mesh = static_cast<RV_MeshPreview*>(Global("mp"));
    auto* font = static_cast<RV_FontPreview*>(Global("fp"));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(font, nullptr);
    // The dialog they join owns them; here the test does.
    std::unique_ptr<RV_MeshPreview> ownMesh(mesh);
    std::unique_ptr<RV_FontPreview> ownFont(font);
    EXPECT_EQ(mesh->Shape(), RV_Point(120, 80));
    EXPECT_EQ(font->Shape(), RV_Point(64, 64));
    EXPECT_TRUE(lua.Boolean("mp:Mesh():CountPoints() == 0"));
    // A lone point and a point appended to it make one segment, enough for an outline but not for
    // a fill.
    ASSERT_EQ(
        lua.Error(
            "local v = RV.Vector2() mp:Mesh():AddLonePoint(v, 0) v:Set(1, 0) mp:Mesh():AppendPoint(v, 0) "
            "mp:Mesh():SelectAll() made = mp:CreateShape(false) mp:AutoZoom() mp:Refresh()"),
        "");
    EXPECT_TRUE(lua.Boolean("made"));
    EXPECT_EQ(mesh->Mesh()->GetNumShapes(), 1);
    ASSERT_EQ(lua.Error("fp:SetFontName('No Such Font') fp:SetPreviewText('Ag') fp:Refresh() "
                        "fp:Enable(false) off = fp:IsEnabled()"),
              "");
    EXPECT_EQ(font->FontName(), "No Such Font");
    EXPECT_EQ(font->PreviewText(), "Ag");
    EXPECT_FALSE(lua.Boolean("off"));
    // Scripts may pass nil for either string, which empties it.
    ASSERT_EQ(lua.Error("fp:SetPreviewText(nil) fp:SetFontName(nil)"), "");
    EXPECT_EQ(font->PreviewText(), "");
    EXPECT_EQ(font->FontName(), "");
    // Wrong arguments and a missing self must end in a script error that names the function, not
    // in a call on a null object.
    EXPECT_THAT(lua.Error("mp:CreateShape('x')"), HasSubstr("error in function 'CreateShape'."));
    EXPECT_THAT(lua.Error("QURO.RV_FontPreview.Refresh(nil)"),
                HasSubstr("invalid 'self' in function 'Refresh'"));
    EXPECT_THAT(lua.Error("QURO.RV_MeshPreview.Refresh(nil)"),
                HasSubstr("invalid 'self' in function 'Refresh'"));
    // The script globals are dropped and collected while the two owners above still hold the
    // previews, so no script object is left naming a deleted one.
    lua.Error("mp = nil fp = nil collectgarbage()");
}

}  // namespace
