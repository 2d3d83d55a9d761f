// The editing view on the headless backend: the drawing pass against the view mapping, the frame
// decorations, onion skins and stereo; the mouse handed to a fixture tool script and the navigation
// drags; the navigation table; and every pick on small documents the tests build.
#include "src/quroview.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "rv_scripting/rv_luaconsole.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "src/timelinewnd.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/mesh3d_layer_util.h"
#include "tests/rv_widgets/rv_widget_fixture.h"
#include "tests/src/vector_shapes.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr rgb_color kBack{234, 234, 234, 255};
constexpr rgb_color kRed{255, 0, 0, 255};

// A main window that records the codes it receives.
class RecordingMainWnd : public RV_Wnd {
public:
    RecordingMainWnd() : RV_Wnd("main", RV_Rect(0, 0, 199, 99), false, 0, nullptr) {}
    void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
    std::vector<int> codes;
};

// A layer that records the frame, draw mode, quality flags and stereo view of every call, and fills
// the surface in the eye's colour when it draws as a plain layer.
class RecordingDocLayer : public QuroLayer {
public:
    struct Call {
        int frame;
        int mode;
        int quality;
    };
    void DrawMe(QuroDoc* doc, XGraphics* g, const RV_image*, QuroLayerDrawMode* mode, QuroLayer*,
                QuroDrawStatus*, QuroRenderOptions*) override
    {
        calls.push_back({doc->CurFrame(), mode ? mode->fType : -1, QuroGlobals::QualityFlags});
        const int type = mode ? mode->fType : 0;
        if (fillEyes && (type == 0 || type == 1 || type == 3))
            g->Clear(doc->CurrentStereoView() == STEREO_VIEW_SECOND ? rgb_color{30, 150, 250, 255}
                                                                    : rgb_color{200, 10, 20, 255});
    }
    std::vector<Call> calls;
    bool fillEyes = false;
};

class QuroViewTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        fSavedQuality = QuroGlobals::QualityFlags;
        fSavedBack = QuroGlobals::BackCol;
        QuroGlobals::QualityFlags = 0x7FE & ~QuroLayer::QUALITY_ANTIALIASING;
        QuroGlobals::BackCol = kBack;
        fMainWnd = new RecordingMainWnd;
        RV_Lua::SetMainWnd(fMainWnd);
        fDoc = std::make_unique<QuroDoc>();
        fDoc->SetShape(872, 486);
        fDoc->SetAllow3D(false);
        fDoc->SetCurFrame(1);
    }
    void TearDown() override
    {
        CloseWindows();
        fManager.reset();
        RV_LuaConsole::ShutdownConsole();
        RV_Lua::SetMainWnd(nullptr);
        delete fMainWnd;
        fDoc.reset();
        QuroGlobals::QualityFlags = fSavedQuality;
        QuroGlobals::BackCol = fSavedBack;
        QuroGlobals::MarkZero = false;
        QuroGlobals::ZoomBox = false;
        QuroGlobals::HideOffscreen = false;
        gOnionsEnabled = false;
        gOnionSelLayer = false;
        for (int& f : gOnionFrame)
            f = -100000;
        WidgetTest::TearDown();
    }

    // A 400 x 300 view over the document, in a window of its own (its layer records the codes that
    // climb out of the view).
    QuroView* OpenView()
    {
        fView = new QuroView(RV_Rect(0, 0, 399, 299), fDoc.get(), 0, false);
        fLayer = Host(fView, RV_Rect(100, 100, 499, 399));
        return fView;
    }
    MeshLayer* AddVectorLayer()
    {
        auto* layer = new MeshLayer();
        fDoc->AddLayer(layer, true);
        return layer;
    }
    // The pixel of a world point by the view mapping (rotation 0): offset, zoom, then half the
    // height per unit with y up, from the centre.
    RV_Point PixelOf(RV_Vector2 w) const
    {
        const float h = 300.0f;
        const RV_Vector2 o = fView->ViewOffset();
        const float z = fView->ViewZoom();
        return RV_Point(static_cast<int>(std::lround(200.0f + (w.x + o.x) * z * h * 0.5f)),
                        static_cast<int>(std::lround(150.0f - (w.y + o.y) * z * h * 0.5f)));
    }
    rgb_color Pixel(RV_Point p) const { return LayerPixel(fLayer, p.x, p.y); }

    // A tool script that appends "kind x y sx sy svx svy;" to the global LOG for its mouse callbacks.
    ToolScript* LoadRecordingTool(bool nonDragMoves, const std::string& upExtra = "")
    {
        const std::string record =
            "LOG = (LOG or '') .. string.format('%s %d %d %d %d %.4f %.4f;', KIND, e.pt.x, e.pt.y, "
            "e.startPt.x, "
            "e.startPt.y, e.startVec.x, e.startVec.y)";
        std::string text = "ScriptName = \"T_Rec\"\nT_Rec = {}\n";
        text += "function T_Rec:OnMouseDown(si, e) KIND = 'down' " + record + " end\n";
        text += "function T_Rec:OnMouseMoved(si, e) KIND = 'move' " + record + " end\n";
        text += "function T_Rec:OnMouseUp(si, e) KIND = 'up' " + record + " " + upExtra + " end\n";
        if (nonDragMoves)
            text += "function T_Rec:NonDragMouseMove() return true end\n";
        fFolder.Write("tool/rec.lua", text);
        fManager = std::make_unique<ScriptManager>();
        fManager->SetScriptsFolder(fFolder.Path().c_str());
        fManager->ReloadScripts();
        if (fManager->fTools.Count() != 1)
            return nullptr;
        return static_cast<ToolScript*>(fManager->fTools[0]);
    }
    std::string Log()
    {
        RV_String text;
        fManager->fLua.GetGlobal("LOG", &text);
        return static_cast<const char*>(text);
    }
    // Window points (the view sits at the window content's origin); toolkit buttons: 1 primary,
    // 2 secondary, 3 middle.
    void Down(RV_Point p, unsigned button, unsigned modifiers = 0)
    {
        fBackend.MouseDown(fWnd, p, button, modifiers);
    }
    void Move(RV_Point p, unsigned modifiers = 0) { fBackend.MouseMove(fWnd, p, modifiers); }
    void Up(RV_Point p, unsigned button, unsigned modifiers = 0)
    {
        fBackend.MouseUp(fWnd, p, button, modifiers);
    }

    std::unique_ptr<QuroDoc> fDoc;
    QuroView* fView = nullptr;
    RecordingLayer* fLayer = nullptr;
    RecordingMainWnd* fMainWnd = nullptr;
    TempFolder fFolder{"velmora-view"};
    std::unique_ptr<ScriptManager> fManager;

private:
    int32_t fSavedQuality = 0;
    rgb_color fSavedBack{};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing pass
// ---------------------------------------------------------------------------------------------

// The first layout fits the frame; the triangle's fill lies where the mapping puts it, the camera frame
// on the frame lines, the background elsewhere, and Point2Vec undoes the mapping.
TEST_F(QuroViewTest, TheDocumentIsDrawnWhereTheViewMappingPutsIt)
{
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, {{-0.5f, -0.4f}, {0.6f, -0.4f}, {0.0f, 0.6f}}, kRed);
    fDoc->SetSelLayer(layer);
    OpenView();
    const float a = 872.0f / 486.0f;
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 0.9f * (4.0f / 3.0f) / a);
    fView->DrawMe();

    // Clear of the selected layer's origin mark in the editing overlay.
    const RV_Vector2 inside[] = {{0.1f, -0.25f}, {-0.4f, -0.35f}, {0.5f, -0.35f}, {0.0f, 0.5f}};
    for (const RV_Vector2& w : inside)
        EXPECT_TRUE(SameRGB(Pixel(PixelOf(w)), kRed)) << w.x << " " << w.y;
    EXPECT_TRUE(SameRGB(Pixel(PixelOf({-0.9f, 0.5f})), kBack));
    EXPECT_TRUE(SameRGB(Pixel(PixelOf({0.0f, 1.0f})), QuroView::kCameraColor));
    EXPECT_TRUE(SameRGB(Pixel(PixelOf({0.3f, -1.0f})), QuroView::kCameraColor));
    EXPECT_TRUE(SameRGB(Pixel(PixelOf({-a, 0.2f})), QuroView::kCameraColor));
    EXPECT_TRUE(SameRGB(Pixel(PixelOf({a, -0.2f})), QuroView::kCameraColor));

    const RV_Point p = PixelOf({0.25f, 0.125f});
    const RV_Vector2 back = fView->Point2Vec(p, nullptr);
    const float pixel = 2.0f / (300.0f * fView->ViewZoom());
    EXPECT_NEAR(back.x, 0.25f, pixel);
    EXPECT_NEAR(back.y, 0.125f, pixel);
}

// A pan by whole pixels moves the shapes' kept spans instead of making them again: after each move,
// shapes inside, at the edges and coming back from outside show as in a fresh view at that offset.
TEST_F(QuroViewTest, APanShowsWhatAFreshViewAtTheSameOffsetShows)
{
    auto fill = [](MeshLayer* layer) {
        const RV_Vector2 centres[] = {
            {0.0f, 0.0f}, {-1.55f, 0.2f}, {1.1f, -0.9f}, {0.5f, 0.6f}, {-0.7f, -0.5f}};
        int index = 0;
        for (const RV_Vector2& c : centres) {
            AddPolygon(layer,
                       {{c.x - 0.3f, c.y - 0.2f}, {c.x + 0.25f, c.y - 0.25f}, {c.x + 0.05f, c.y + 0.3f}},
                       rgb_color{static_cast<uint8_t>(40 * index), 200, 90, 255});
            M_Shape* shape = layer->Mesh()->GetShape(index++);
            shape->fHasOutline = true;
        }
    };
    MeshLayer* layer = AddVectorLayer();
    fill(layer);
    fDoc->SetSelLayer(layer);
    OpenView();
    fView->DrawMe();
    RecordingLayer* panned = fLayer;
    RV_Wnd* pannedWnd = fWnd;
    const RV_Point press(200, 150);
    fView->PanDown(press);

    QuroDoc freshDoc;
    freshDoc.SetShape(872, 486);
    freshDoc.SetAllow3D(false);
    freshDoc.SetCurFrame(1);
    auto* freshLayer = new MeshLayer();
    freshDoc.AddLayer(freshLayer, true);
    fill(freshLayer);
    freshDoc.SetSelLayer(freshLayer);
    const RV_Point moves[] = {{3, 0}, {-2, 5}, {0, 0}, {90, -40}, {-1, 1}, {7, -3}};
    for (const RV_Point& move : moves) {
        SCOPED_TRACE(std::to_string(move.x) + " " + std::to_string(move.y));
        fView->PanMoved(RV_Point(press.x + move.x, press.y + move.y));
        auto* fresh = new QuroView(RV_Rect(0, 0, 399, 299), &freshDoc, 0, false);
        RecordingLayer* host = Host(fresh, RV_Rect(600, 100, 999, 399));
        fresh->SetViewZoom(fView->ViewZoom());
        fresh->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        fresh->DrawMe();
        int differing = 0;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                if (!SameRGB(LayerPixel(panned, x, y), LayerPixel(host, x, y)))
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        delete fWnd;
        fWnd = pannedWnd;
    }
}

TEST_F(QuroViewTest, MarkZeroDrawsTheRedBorderOnlyAtFrameZero)
{
    QuroGlobals::MarkZero = true;
    OpenView();
    for (int frame : {0, 1, 5}) {
        SCOPED_TRACE(frame);
        fDoc->SetCurFrame(frame);
        fView->DrawMe();
        const bool marked = frame == 0;
        for (RV_Point p : {RV_Point(0, 0), RV_Point(1, 1), RV_Point(399, 150), RV_Point(200, 298)})
            EXPECT_EQ(SameRGB(Pixel(p), QuroView::kFrameZeroColor), marked) << p.x << " " << p.y;
        EXPECT_FALSE(SameRGB(Pixel(RV_Point(2, 2)), QuroView::kFrameZeroColor));
    }
}

// Negative and current onion frames are skipped; the others draw with paths only, each layer in the
// onion mode; afterwards the document's frame and the global quality flags are back.
TEST_F(QuroViewTest, OnionSkinsSkipFreeAndCurrentFramesAndRestoreFrameAndFlags)
{
    auto* layer = new RecordingDocLayer;
    fDoc->AddLayer(layer, true);
    OpenView();
    fDoc->SetCurFrame(5);
    const int quality = 0x0FE;
    fView->SetQualityFlags(quality);
    const int32_t global = QuroGlobals::QualityFlags;
    gOnionsEnabled = true;
    gOnionFrame[0] = -3;
    gOnionFrame[1] = 5;
    gOnionFrame[2] = 7;
    gOnionFrame[3] = 2;
    struct Case {
        bool selLayerOnly;
        int mode;
    };
    for (const Case c : {Case{false, 8}, Case{true, 9}}) {
        gOnionSelLayer = c.selLayerOnly;
        layer->calls.clear();
        fView->DrawMe();
        std::vector<int> onionFrames;
        for (const RecordingDocLayer::Call& call : layer->calls) {
            if (call.mode == c.mode) {
                onionFrames.push_back(call.frame);
                EXPECT_EQ(call.quality, QuroLayer::QUALITY_PATHS);
            } else {
                EXPECT_EQ(call.frame, 5);
                EXPECT_EQ(call.quality, quality);
            }
        }
        EXPECT_EQ(onionFrames, (std::vector<int>{7, 2}));
        EXPECT_EQ(fDoc->CurFrame(), 5);
        EXPECT_EQ(QuroGlobals::QualityFlags, global);
    }
}

TEST_F(QuroViewTest, StereoKeepsRedOfTheFirstEyeAndGreenAndBlueOfTheSecond)
{
    auto* layer = new RecordingDocLayer;
    layer->fillEyes = true;
    fDoc->AddLayer(layer, true);
    OpenView();
    fView->TurnStereoOn(true);
    EXPECT_FALSE(fView->IsStereoOn());  // no separation yet
    fDoc->SetStereoSeparation(0.1f);
    fView->TurnStereoOn(true);
    ASSERT_TRUE(fView->IsStereoOn());
    fView->DrawMe();
    const uint8_t* p = fLayer->LayerImage()->PixelPtr(37, 211);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 150);
    EXPECT_EQ(p[3], 250);
    EXPECT_EQ(fDoc->CurrentStereoView(), STEREO_VIEW_NONE);
}

TEST_F(QuroViewTest, ATracingImageThatCannotBeReadShowsNothing)
{
    OpenView();
    fView->SetTracingImage(fFolder.File("missing.png").c_str());
    EXPECT_TRUE(fView->IsTracingOn());
    EXPECT_FALSE(fView->IsTracingEnabled());
    EXPECT_TRUE(SameRGB(Pixel(RV_Point(200, 150)), kBack));
}

// Over a cleared picture: the selected closed square is filled with every other pixel and outlined;
// the selected open V (dead ends) is outlined only; the unselected square is not drawn.
TEST_F(QuroViewTest, ThePreviewShapeStipplesTheSelectedFillAndStrokesEverySelectedSegment)
{
    const rgb_color savedSel = QuroGlobals::SelCol;
    const rgb_color sel{20, 200, 40, 255};
    QuroGlobals::SelCol = sel;
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, Square(-0.4f, 0.0f, 0.25f), kRed, false);
    AddPolygon(layer, Square(0.4f, 0.3f, 0.15f), kRed, false);
    M_Mesh& mesh = *layer->Mesh();
    M_Curve* v = mesh.AddCurve();
    const RV_Vector2 vPoints[3] = {{0.2f, -0.2f}, {0.4f, -0.6f}, {0.6f, -0.2f}};
    for (int k = 0; k < 3; ++k) {
        v->AddPoint(mesh.NewPoint(vPoints[k], 0), k, 0);
        v->SetCurvature(k, 0.0f, 0);
    }
    v->fClosed = false;
    mesh.SelectNone();
    for (int id : {0, 1, 2, 3, 8, 9, 10})
        mesh.GetPoint(id)->fSelected = true;
    fDoc->SetSelLayer(layer);
    OpenView();
    fView->DrawMe();
    XGraphics* g = fView->Graphics();
    g->Clear(kBack);
    g->SetViewMode(RV_viewMode::kCentred);
    g->BeginDraw();
    fView->DrawPreviewShape();
    g->EndDraw();

    // Inside the selected square: a checkerboard of the selection colour.
    const RV_Point c = PixelOf({-0.4f, 0.0f});
    int stippled = 0;
    for (int dy = -4; dy < 4; ++dy) {
        for (int dx = -4; dx < 4; ++dx) {
            const bool on = SameRGB(Pixel(RV_Point(c.x + dx, c.y + dy)), sel);
            stippled += on ? 1 : 0;
            EXPECT_EQ(on, SameRGB(Pixel(RV_Point(c.x + dx + 1, c.y + dy + 1)), sel)) << dx << " " << dy;
            EXPECT_NE(on, SameRGB(Pixel(RV_Point(c.x + dx + 1, c.y + dy)), sel)) << dx << " " << dy;
        }
    }
    EXPECT_EQ(stippled, 32);
    struct Probe {
        RV_Vector2 at;
        rgb_color expected;
    };
    const Probe probes[] = {
        {{-0.65f, 0.0f}, sel},   // the selected square's left side
        {{-0.4f, 0.25f}, sel},   // its top side
        {{0.3f, -0.4f}, sel},    // the V's first arm
        {{0.5f, -0.4f}, sel},    // its second arm
        {{0.4f, 0.15f}, kBack},  // the unselected square's bottom side
        {{0.0f, 0.5f}, kBack},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(SameRGB(Pixel(PixelOf(p.at)), p.expected)) << p.at.x << " " << p.at.y;
    // Between the V's arms: no fill, neither pixel of the stipple.
    const RV_Point between = PixelOf({0.4f, -0.3f});
    EXPECT_TRUE(SameRGB(Pixel(between), kBack));
    EXPECT_TRUE(SameRGB(Pixel(RV_Point(between.x + 1, between.y)), kBack));
    QuroGlobals::SelCol = savedSel;
}

// The outside view draws the camera as a glyph instead of the frame. Seen from the front (eye on
// the z axis) the camera at (0, 0, 1.7321), its local x turned onto z, is a short upright stroke at
// the view centre; seen from the side (angle2 a quarter turn), its arrow lies across the view.
TEST_F(QuroViewTest, TheOutsideViewDrawsTheCameraGlyphInsteadOfTheFrame)
{
    fDoc->SetAllow3D(true);
    OpenView();
    struct Bounds {
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
    };
    auto glyphPixels = [this] {
        Bounds b;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                if (!SameRGB(Pixel(RV_Point(x, y)), QuroView::kCameraColor))
                    continue;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
        }
        return b;
    };
    fView->SetOutsideView(0.0f, 0.0f);
    ASSERT_TRUE(fDoc->IsOutsideViewEnabled());
    const Bounds front = glyphPixels();
    ASSERT_GT(front.count, 0);
    EXPECT_LE(front.left, 200);
    EXPECT_GE(front.right, 200);
    EXPECT_LE(front.top, 150);
    EXPECT_GE(front.bottom, 150);
    EXPECT_LE(front.right - front.left, 6);
    EXPECT_GT(front.bottom - front.top, front.right - front.left);

    fView->SetOutsideView(0.0f, 1.5707964f);
    const Bounds side = glyphPixels();
    ASSERT_GT(side.count, 0);
    EXPECT_GT(side.right - side.left, side.bottom - side.top);

    // Back in the 2D view the frame returns: its top edge at the fitted zoom.
    fView->ResetView(2);
    EXPECT_TRUE(SameRGB(Pixel(PixelOf({0.0f, 1.0f})), QuroView::kCameraColor));
}

// ---------------------------------------------------------------------------------------------
// Mouse to tool
// ---------------------------------------------------------------------------------------------

TEST_F(QuroViewTest, RightPressesNavigateAndMiddlePressesReachTheTool)
{
    MeshLayer* layer = AddVectorLayer();
    fDoc->SetSelLayer(layer);
    OpenView();
    ToolScript* tool = LoadRecordingTool(false);
    ASSERT_NE(tool, nullptr);
    fView->SetCurTool(tool);

    for (unsigned modifiers : {0u, 1u, 2u, 4u}) {
        Down(RV_Point(50, 60), 2, modifiers);
        Up(RV_Point(50, 60), 2, modifiers);
    }
    EXPECT_EQ(Log(), "");

    Down(RV_Point(120, 80), 3);  // the middle button
    const RV_Vector2 startVec = fView->CurrentMouseEvent()->vec;
    Move(RV_Point(140, 90));
    Up(RV_Point(150, 95), 3);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "down 120 80 120 80 %.4f %.4f;move 140 90 120 80 %.4f %.4f;up 150 95 120 80 %.4f %.4f;",
                  startVec.x, startVec.y, startVec.x, startVec.y, startVec.x, startVec.y);
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(fView->CurrentMouseEvent()->penPressure, 0.0f);
}

// After the tool's release the other views are redrawn and the interface refreshed, in that order;
// the main window hears of the new selected layer once.
TEST_F(QuroViewTest, AToolsReleaseSends1002Then1000And1005WhenTheLayerChanged)
{
    MeshLayer* layer = AddVectorLayer();
    fDoc->SetSelLayer(layer);
    OpenView();
    ToolScript* tool =
        LoadRecordingTool(false, "UPS = (UPS or 0) + 1 if UPS == 2 then si:CreateNewLayer(1) end");
    ASSERT_NE(tool, nullptr);
    fView->SetCurTool(tool);

    Down(RV_Point(100, 100), 1);
    Up(RV_Point(100, 100), 1);
    EXPECT_EQ(fLayer->codes, (std::vector<int>{1002, 1000}));
    EXPECT_TRUE(fMainWnd->codes.empty());

    fLayer->codes.clear();
    Down(RV_Point(100, 100), 1);
    Up(RV_Point(100, 100), 1);
    EXPECT_NE(fDoc->SelLayer(), layer);
    EXPECT_EQ(fLayer->codes, (std::vector<int>{1002, 1000}));
    EXPECT_EQ(fMainWnd->codes, std::vector<int>{1005});
}

TEST_F(QuroViewTest, OnlyAToolAskingForThemGetsMovesWithoutAButton)
{
    MeshLayer* layer = AddVectorLayer();
    fDoc->SetSelLayer(layer);
    OpenView();
    for (bool nonDrag : {false, true}) {
        SCOPED_TRACE(nonDrag);
        ToolScript* tool = LoadRecordingTool(nonDrag);
        ASSERT_NE(tool, nullptr);
        fView->SetCurTool(tool);
        Move(RV_Point(30, 40));
        EXPECT_EQ(Log().find("move 30 40") != std::string::npos, nonDrag) << Log();
        fView->SetCurTool(nullptr);
    }
}

// An option-click with the right button selects the top layer under the pointer and tells the main
// window; over nothing the selection stays.
TEST_F(QuroViewTest, AnOptionRightClickSelectsTheLayerUnderThePointer)
{
    MeshLayer* first = AddVectorLayer();
    AddPolygon(first, Square(-0.4f, 0.0f, 0.2f), kRed);
    MeshLayer* second = AddVectorLayer();
    AddPolygon(second, Square(0.4f, 0.0f, 0.2f), kRed);
    fDoc->SetSelLayer(first);
    OpenView();
    const RV_Point onSecond = PixelOf({0.4f, 0.0f});
    Down(onSecond, 2, kOptionModifier);
    Up(onSecond, 2, kOptionModifier);
    EXPECT_EQ(fDoc->SelLayer(), second);
    auto changes = [this] { return std::count(fMainWnd->codes.begin(), fMainWnd->codes.end(), 1005); };
    EXPECT_EQ(changes(), 1);

    const RV_Point onNothing = PixelOf({0.0f, 0.7f});
    Down(onNothing, 2, kOptionModifier);
    Up(onNothing, 2, kOptionModifier);
    EXPECT_EQ(fDoc->SelLayer(), second);
    EXPECT_EQ(changes(), 1);
}

// ---------------------------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------------------------

TEST_F(QuroViewTest, TheWheelZoomsAndARightDragPans)
{
    OpenView();
    const float zoom = fView->ViewZoom();
    fBackend.MouseWheel(fWnd, RV_Point(200, 150), 1);
    EXPECT_FLOAT_EQ(fView->ViewZoom(), zoom * 0.8f);
    fBackend.MouseWheel(fWnd, RV_Point(200, 150), -1);
    EXPECT_FLOAT_EQ(fView->ViewZoom(), zoom * 0.8f * 1.2f);

    const float z = fView->ViewZoom();
    Down(RV_Point(100, 100), 2);
    Move(RV_Point(130, 80));
    Up(RV_Point(130, 80), 2);
    const float unit = z * 150.0f;  // pixels per world unit
    EXPECT_NEAR(fView->ViewOffset().x, 30.0f / unit, 1e-4f);
    EXPECT_NEAR(fView->ViewOffset().y, 20.0f / unit, 1e-4f);
}

TEST_F(QuroViewTest, ZoomConstructionFitZoomBoxAndLimits)
{
    QuroView unhosted(RV_Rect(0, 0, 399, 299), fDoc.get(), 0, false);
    EXPECT_FLOAT_EQ(unhosted.ViewZoom(), 0.9f);

    OpenView();
    fView->SetViewOffset(0.3f, 0.2f);
    fView->ResetView(2);
    EXPECT_FLOAT_EQ(fView->ViewOffset().x, 0.0f);
    EXPECT_FLOAT_EQ(fView->ViewOffset().y, 0.0f);
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 0.9f * (4.0f / 3.0f) / (872.0f / 486.0f));

    QuroGlobals::ZoomBox = true;
    fView->ZoomDown(RV_Point(120, 90));
    fView->ZoomUp(RV_Point(120, 90));
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 10000.0f);

    QuroGlobals::ZoomBox = false;
    fView->ResetView(2);
    const float fit = fView->ViewZoom();
    fView->ZoomDown(RV_Point(300, 100));
    fView->ZoomMoved(RV_Point(300 + 400, 100));
    EXPECT_FLOAT_EQ(fView->ViewZoom(), fit * 4.0f);
    fView->ZoomMoved(RV_Point(300 - 280, 100));  // past two thirds of 400 to the left
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 0.01f);
    fView->ZoomOut();
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 0.005f);
    fView->SetViewZoom(10000.0f);
    fView->ZoomIn();
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 20000.0f);
}

// Fitting points: mode 0 all points, mode 1 the selected ones (one alone fits all), a line of points
// zoom 0.9.
TEST_F(QuroViewTest, ResetViewFitsThePointsOfTheSelectedLayer)
{
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, {{-0.5f, -0.25f}, {0.5f, -0.25f}, {0.5f, 0.25f}, {-0.5f, 0.25f}}, kRed);
    fDoc->SetSelLayer(layer);
    OpenView();
    fView->ResetView(0);
    EXPECT_NEAR(fView->ViewZoom(), 0.9f * std::min((4.0f / 3.0f) / 0.5f, 1.0f / 0.25f), 1e-4f);

    M_Mesh* mesh = layer->Mesh();
    mesh->SelectNone();
    mesh->GetPoint(2)->fSelected = true;
    fView->SetViewZoom(1.0f);
    fView->ResetView(1);
    EXPECT_NEAR(fView->ViewZoom(), 0.9f * std::min((4.0f / 3.0f) / 0.5f, 1.0f / 0.25f), 1e-4f);

    mesh->GetPoint(1)->fSelected = true;  // (0.5, -0.25) and (0.5, 0.25): no width
    fView->ResetView(1);
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 0.9f);
    EXPECT_NEAR(fView->ViewOffset().x, -0.5f, 1e-5f);
}

// Shift shows 45-degree steps; without it the rotation continues from the unrounded angle.
TEST_F(QuroViewTest, ShiftDuringARotateShowsFortyFiveDegreeSteps)
{
    OpenView();
    const RV_Point centre(200, 150);
    auto at = [&](float degrees) {
        const float r = degrees * kPi / 180.0f;
        return RV_Point(centre.x + static_cast<int>(std::lround(100.0f * std::cos(r))),
                        centre.y - static_cast<int>(std::lround(100.0f * std::sin(r))));
    };
    Down(at(0), 2, kCommandModifier);
    Move(at(25), kShiftModifier);
    Move(at(50), kShiftModifier);
    EXPECT_NEAR(fView->ViewRotation(), kPi / 4.0f, 1e-5f);
    Move(at(55));
    EXPECT_NEAR(fView->ViewRotation(), 55.0f * kPi / 180.0f, 0.02f);
    Move(at(80), kShiftModifier);
    EXPECT_NEAR(fView->ViewRotation(), kPi / 2.0f, 1e-5f);
    Up(at(80), 2);
}

TEST_F(QuroViewTest, OrbitKeepsTheDistanceAndStopsAngleOneShortOfAQuarterTurn)
{
    fDoc->SetAllow3D(true);
    OpenView();
    fView->OrbitDown(RV_Point(200, 150));
    ASSERT_TRUE(fDoc->IsOutsideViewEnabled());
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 1.0f);
    float a1 = 0, a2 = 0, d = 0;
    RV_Vector3 target;
    fDoc->GetOutsideView(&a1, &a2, &d, &target);
    const float distance = d;

    fView->OrbitMoved(RV_Point(200, 150 + 3000));
    fDoc->GetOutsideView(&a1, &a2, &d, &target);
    EXPECT_FLOAT_EQ(a1, -QuroView::kMaxOrbitAngle);
    EXPECT_FLOAT_EQ(d, distance);
    fView->OrbitMoved(RV_Point(200, 150 - 3000));
    fDoc->GetOutsideView(&a1, &a2, &d, &target);
    EXPECT_FLOAT_EQ(a1, QuroView::kMaxOrbitAngle);

    fView->OnMouseMove(RV_Point(200, 150), kOptionModifier, nullptr);  // the option key, as a tool sees it
    fView->OrbitDown(RV_Point(200, 150));
    fView->OrbitMoved(RV_Point(200, 150 + 3000));
    fDoc->GetOutsideView(&a1, &a2, &d, &target);
    EXPECT_FLOAT_EQ(d, QuroView::kMinOrbitDistance);

    fView->ResetView(2);
    EXPECT_FALSE(fDoc->IsOutsideViewEnabled());
}

TEST_F(QuroViewTest, ADocumentWithout3DNeverTurnsTheOutsideViewOn)
{
    OpenView();
    fView->SetViewOffset(0.4f, 0.1f);
    fView->OrbitDown(RV_Point(200, 150));
    EXPECT_FALSE(fDoc->IsOutsideViewEnabled());
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 1.0f);
    EXPECT_FLOAT_EQ(fView->ViewOffset().x, 0.0f);
    fView->SetOutsideView(0.3f, 0.2f);
    EXPECT_FALSE(fDoc->IsOutsideViewEnabled());
}

// ---------------------------------------------------------------------------------------------
// Picking
// ---------------------------------------------------------------------------------------------

// Shapes 0 and 1 overlap around the origin; shape 0 alone covers (-0.3, 0).
TEST_F(QuroViewTest, OverlappingShapesGiveTheHigherIndexWithinTheLimit)
{
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, Square(-0.2f, 0.0f, 0.25f), kRed);
    AddPolygon(layer, Square(0.2f, 0.0f, 0.25f), kRed);
    fDoc->SetSelLayer(layer);
    OpenView();
    const RV_Point overlap = PixelOf({0.0f, 0.0f});
    struct Case {
        int limit;
        int expected;
    };
    for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{1, 1}, Case{7, 1}}) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(fView->PickShape(overlap, c.limit, 3), c.expected);
    }
    EXPECT_EQ(fView->PickShape(PixelOf({-0.3f, 0.0f}), -1, 3), 0);
    EXPECT_EQ(fView->PickShape(PixelOf({0.0f, 0.8f}), -1, 3), -1);
    EXPECT_EQ(fView->PickGlobalShape(overlap, -1, 3), layer->Mesh()->GetShape(1));
    EXPECT_EQ(fView->PickGlobalShape(PixelOf({0.0f, 0.8f}), -1, 3), nullptr);
    EXPECT_EQ(QuroGlobals::QualityFlags, 0x7FE & ~QuroLayer::QUALITY_ANTIALIASING);
}

// Two layers with overlapping squares: the layer pick gives the later layer, the edge pick the
// earlier one.
TEST_F(QuroViewTest, LayerPicksGiveTheLaterLayerAndEdgePicksTheEarlier)
{
    MeshLayer* first = AddVectorLayer();
    AddPolygon(first, Square(0.0f, 0.0f, 0.3f), kRed);
    MeshLayer* second = AddVectorLayer();
    AddPolygon(second, Square(0.0f, 0.0f, 0.3f), kRed);
    fDoc->SetSelLayer(first);
    OpenView();
    EXPECT_EQ(fView->PickGlobalLayer(PixelOf({0.1f, 0.1f}), 3), second);
    EXPECT_EQ(fView->PickGlobalLayer(PixelOf({0.8f, 0.8f}), 3), nullptr);
    int curve = 5;
    int segment = 5;
    EXPECT_EQ(fView->PickGlobalEdge(PixelOf({0.3f, 0.0f}), &curve, &segment, 3), first);
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(segment, 1);
    EXPECT_EQ(fView->PickGlobalEdge(PixelOf({0.6f, 0.0f}), &curve, &segment, 3), nullptr);
    EXPECT_EQ(curve, -1);
    EXPECT_EQ(segment, -1);
}

// Curve 0 (a square) and curve 1 (a line) cross at (0.3, 0).
TEST_F(QuroViewTest, PickEdgeSkipsTheCurveOrTheSegmentItIsGiven)
{
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, Square(0.0f, 0.0f, 0.3f), kRed, false);
    AddLine(layer, {0.1f, 0.0f}, {0.5f, 0.0f});
    fDoc->SetSelLayer(layer);
    OpenView();
    const RV_Point crossing = PixelOf({0.3f, 0.0f});
    struct Case {
        int curve, segment;
        int expectedCurve, expectedSegment;
    };
    const Case cases[] = {{-1, -1, 0, 1}, {0, -1, 1, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, -1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve * 10 + c.segment);
        int curve = c.curve;
        int segment = c.segment;
        fView->PickEdge(crossing, &curve, &segment, 3);
        EXPECT_EQ(curve, c.expectedCurve);
        EXPECT_EQ(segment, c.expectedSegment);
    }
    // Segment 0 of the square (its bottom side) is near the corner (0.3, -0.3) as well as segment 1.
    int curve = 0;
    int segment = 1;
    fView->PickEdge(PixelOf({0.3f, -0.3f}), &curve, &segment, 3);
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(segment, 0);

    // Points: the first marker reaching the window.
    EXPECT_EQ(fView->PickPoint(PixelOf({0.3f, 0.3f}), 2), 2);
    EXPECT_EQ(fView->PickPoint(PixelOf({0.0f, 0.0f}), 2), -1);
}

TEST_F(QuroViewTest, PickEdgeAlongLineWithEqualPointsTestsTheThreeByThreePixels)
{
    MeshLayer* layer = AddVectorLayer();
    AddLine(layer, {-0.5f, 0.0f}, {0.5f, 0.0f});  // along row 150 at any zoom
    fDoc->SetSelLayer(layer);
    OpenView();
    const RV_Point onLine = PixelOf({0.0f, 0.0f});
    struct Case {
        int dy;
        bool hit;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{-1, true}, Case{2, false}, Case{-3, false}}) {
        SCOPED_TRACE(c.dy);
        const RV_Point p(onLine.x, onLine.y + c.dy);
        int curve = -1;
        int segment = -1;
        const RV_Point found = fView->PickEdgeAlongLine(p, p, &curve, &segment, -1, -1);
        EXPECT_EQ(curve, c.hit ? 0 : -1);
        EXPECT_EQ(segment, c.hit ? 0 : -1);
        EXPECT_EQ(found.y, c.hit ? onLine.y : p.y);
    }
    int curve = -1;
    int segment = -1;
    const RV_Point from(onLine.x, onLine.y - 40);
    const RV_Point found =
        fView->PickEdgeAlongLine(from, RV_Point(onLine.x, onLine.y + 40), &curve, &segment, -1, -1);
    EXPECT_EQ(curve, 0);
    // One row above the line, the window's first column already holds a line pixel.
    EXPECT_EQ(found.y, onLine.y);
    EXPECT_EQ(found.x, onLine.x - 1);
}

TEST_F(QuroViewTest, FloodSelectSelectsTheSquaresPointsOnlyFromInside)
{
    MeshLayer* layer = AddVectorLayer();
    AddPolygon(layer, Square(0.0f, 0.0f, 0.3f), kRed, false);
    AddLine(layer, {0.6f, -0.5f}, {0.6f, 0.5f});
    fDoc->SetSelLayer(layer);
    OpenView();
    M_Mesh* mesh = layer->Mesh();
    auto selected = [mesh] {
        std::vector<int> ids;
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            if (mesh->GetPoint(i)->fSelected)
                ids.push_back(i);
        }
        return ids;
    };
    fView->FloodSelect(PixelOf({0.05f, 0.02f}), 3);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3}));
    fView->FloodSelect(PixelOf({0.45f, 0.02f}), 3);
    EXPECT_TRUE(selected().empty());
}

// Two bones along the x axis at y = 0.5 and y = -0.5; a click far from both gives the nearer one
// unless only drawn bones count.
TEST_F(QuroViewTest, PickBoneGivesTheNearestBoneUnlessOnlyDrawnOnesCount)
{
    auto* bones = new BoneLayer();
    M_Skeleton* skeleton = bones->Skeleton();
    for (float y : {0.5f, -0.5f}) {
        M_Bone* bone = skeleton->AddBone(0);
        bone->fAnimPos.SetValue(0, RV_Vector2(-0.2f, y));
        bone->fAnimAngle.SetValue(0, 0.0f);  // along +x
        bone->fLength = 0.4f;
    }
    fDoc->AddLayer(bones, true);
    fDoc->SetCurFrame(0);
    fDoc->SetSelLayer(bones);
    OpenView();
    ASSERT_EQ(skeleton->GetNumBones(), 2);
    struct Case {
        RV_Vector2 at;
        bool drawnOnly;
        int expected;
    };
    const Case cases[] = {{{0.0f, 0.5f}, true, 0},
                          {{0.0f, -0.5f}, true, 1},
                          {{1.2f, 0.9f}, true, -1},
                          {{1.2f, 0.9f}, false, 0},
                          {{-1.0f, -0.8f}, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x * 100 + c.at.y);
        EXPECT_EQ(fView->PickBone(PixelOf(c.at), c.at, bones, c.drawnOnly, 3), c.expected);
    }
    EXPECT_EQ(fView->PickBone(PixelOf({0.0f, 0.5f}), {0.0f, 0.5f}, nullptr, false, 3), -1);
}

// A quad facing the viewer over the middle of the frame: a click on it picks its face, one beside
// it none, and a selected layer of another kind has no faces.
TEST_F(QuroViewTest, PickFaceGivesTheFaceOfTheSelected3DLayerUnderThePoint)
{
    MeshLayer* vector = AddVectorLayer();
    auto* layer = new Mesh3DLayer();
    mesh3dlayertest::AddQuad(layer->Mesh(), -0.4f, -0.4f, 0.4f, 0.4f, 0.0f, 0);
    layer->Mesh()->RebuildEdgeList();
    fDoc->AddLayer(layer, true);
    fDoc->SetCurFrame(0);
    fDoc->SetSelLayer(layer);
    OpenView();
    EXPECT_EQ(fView->PickFace(PixelOf({0.0f, 0.0f}), 1), 0);
    EXPECT_EQ(fView->PickFace(PixelOf({0.9f, 0.9f}), 1), -1);
    fDoc->SetSelLayer(vector);
    EXPECT_EQ(fView->PickFace(PixelOf({0.0f, 0.0f}), 1), -1);
}
