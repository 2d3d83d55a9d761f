// The shipped tools in the application on a real X server (run under xvfb-run, managed by openbox when
// it is installed; the toolkit is started by this program's environment in app_window_wx_test.cpp): on a one-layer document over a blue
// background the key "m" and a synthetic drag draw a white rectangle, read back from the screen
// where the view mapping puts it, and Ctrl+Z takes it away again; while the button is held the
// screen shows the rectangle to be, the freehand stroke and the points being moved at the
// document's start frame, and a Ctrl+Z then leaves the rectangle whole.
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/actionwnd.h"
#include "src/mainlayer.h"
#include "src/newactiondlog.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/qurownd.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "src/timelinewnd.h"
#include "tests/src/dialog_driver_wx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/common/cpu_time.h"
#include "tests/common/strewn_stars.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_wx_fixture.h"
#include "tests/src/shipped_tools_wx_fixture.h"
#include "tests/src/window_manager_wx.h"

namespace shipped_tools_wx_test {

namespace {

constexpr rgb_color kWhite{255, 255, 255, 255};
constexpr rgb_color kGrey{160, 160, 160, 255};
// The dragged corners in world units, and points well inside and outside the rectangle, clear of
// its outline, its corner markers and the layer's origin mark.
const RV_Vector2 kFrom{-0.6f, 0.6f};
const RV_Vector2 kTo{-0.1f, 0.1f};
const RV_Vector2 kInside[] = {{-0.35f, 0.35f}, {-0.5f, 0.2f}, {-0.2f, 0.5f}};
const RV_Vector2 kOutside[] = {{0.35f, 0.35f}, {-0.35f, -0.35f}, {0.3f, -0.3f}};

}  // namespace

TEST_F(ShippedToolsWxTest, MAndADragDrawAWhiteRectangleThatCtrlZTakesAway)
{
    OpenWindow();
    fWnd->OnFileNew();
    Settle(0.5);
    MainLayer* main = fWnd->GetMainLayer();
    ASSERT_NE(main, nullptr);
    QuroView* view = main->CurView();
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->CountLayers(), 1);
    // Undo may put a new layer object in place of the drawn one: the layer is looked up each time.
    auto points = [doc] {
        auto* layer = dynamic_cast<MeshLayer*>(doc->Layer(0));
        return layer ? layer->Mesh()->GetNumPoints() : -1;
    };
    auto shapes = [doc] {
        auto* layer = dynamic_cast<MeshLayer*>(doc->Layer(0));
        return layer ? layer->Mesh()->GetNumShapes() : -1;
    };
    ASSERT_EQ(points(), 0);
    ExpectColour(view, kInside, kBlue);

    // The pointer in the view, where the window takes the keys.
    MoveTo(view, kOutside[0]);
    fInput.Char('m');
    ASSERT_TRUE(
        RunUntil([&] { return main->CurTool() && main->CurTool()->fTableName == "RV_DrawRectangle"; }));

    MoveTo(view, kFrom);
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {(kFrom.x + kTo.x) / 2, (kFrom.y + kTo.y) / 2});
    MoveTo(view, kTo);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return shapes() == 1; }));
    Settle(0.3);
    EXPECT_EQ(points(), 4);
    ExpectColour(view, kInside, kWhite);
    ExpectColour(view, kOutside, kBlue);

    fInput.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] { return points() == 0; }));
    Settle(0.3);
    ExpectColour(view, kInside, kBlue);
    ExpectColour(view, kOutside, kBlue);
}

TEST_F(ShippedToolsWxTest, ARectangleDragHeldMidWayShowsTheRectangleToBe)
{
    QuroGlobals::BackCol = kGrey;  // the rubber band is blue
    QuroView* view = OpenDocumentAt(0);
    ASSERT_NE(view, nullptr);
    Tool("RV_DrawRectangle");
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));
    MoveTo(view, kFrom);
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {(kFrom.x + kTo.x) / 2, (kFrom.y + kTo.y) / 2});
    MoveTo(view, kTo);
    Settle(0.3);
    RV_BaseImage held;
    ASSERT_TRUE(Screenshot(&held));
    EXPECT_EQ(Mesh()->GetNumPoints(), 0);
    // The middle of the box (a third of it each way) shows new pixels, the world beside it none.
    const RV_Vector2 lo{-0.45f, 0.25f};
    const RV_Vector2 hi{-0.25f, 0.45f};
    const RV_Point a = PixelOf(view, lo);
    const RV_Point b = PixelOf(view, hi);
    const int area = (std::abs(b.x - a.x) + 1) * (std::abs(b.y - a.y) + 1);
    EXPECT_GT(Changed(view, before, held, lo, hi), area * 9 / 10);
    EXPECT_EQ(Changed(view, before, held, {0.2f, 0.2f}, {0.5f, 0.5f}), 0);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return Mesh()->GetNumShapes() == 1; }));
    Settle(0.3);
    ExpectColour(view, kInside, kWhite);
}

TEST_F(ShippedToolsWxTest, AFreehandDragShowsItsStrokeBeforeTheRelease)
{
    QuroGlobals::BackCol = kGrey;  // the stroke is blue
    QuroView* view = OpenDocumentAt(0);
    ASSERT_NE(view, nullptr);
    Tool("RV_Freehand");
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));
    MoveTo(view, {-0.6f, 0.0f});
    fInput.MouseDown();
    Settle(0.1);
    for (float x = -0.5f; x <= 0.41f; x += 0.1f)
        MoveTo(view, {x, 0.0f});
    Settle(0.3);
    RV_BaseImage held;
    ASSERT_TRUE(Screenshot(&held));
    EXPECT_EQ(Mesh()->GetNumPoints(), 0);
    for (float x = -0.55f; x < 0.35f; x += 0.1f) {
        SCOPED_TRACE(x);
        EXPECT_GT(Changed(view, before, held, {x, -0.01f}, {x + 0.05f, 0.01f}), 0);
    }
    EXPECT_EQ(Changed(view, before, held, {-0.5f, -0.6f}, {0.4f, -0.3f}), 0);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return Mesh()->GetNumPoints() >= 2; }));
}

// New documents open at their start frame with drawing locked away from frame 0: moving points works
// there, the drag shows the shape moving (not the pick's black picture), and the points are keyed.
TEST_F(ShippedToolsWxTest, APointDragAtTheStartFrameShowsTheShapeMovingAndKeysThePoints)
{
    QuroView* view = OpenDocumentAt(0);
    ASSERT_NE(view, nullptr);
    Tool("RV_DrawRectangle");
    MoveTo(view, kFrom);
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, kTo);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return Mesh()->GetNumShapes() == 1; }));
    std::vector<RV_Vector2> rest;
    for (int i = 0; i < 4; ++i)
        rest.push_back(Mesh()->GetPoint(i)->fPos);

    QuroDoc* doc = fWnd->Doc();
    const int start = std::max(doc->StartFrame(), 1);
    ASSERT_TRUE(QuroGlobals::DisableDrawingToolsNonZero);
    doc->SetCurFrame(start);
    fWnd->GetMainLayer()->SendMessage(kFrameChangedMsg);
    Mesh()->SelectAll();
    Tool("RV_TranslatePoints");
    view->DrawMe();
    Settle(0.3);
    RV_BaseImage before;
    ASSERT_TRUE(Screenshot(&before));
    const double brightness = Brightness(view, before);

    // Pressed on the right edge's corner point, dragged 0.2 units right and held there.
    MoveTo(view, {kTo.x, kTo.y});
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {kTo.x + 0.1f, kTo.y});
    MoveTo(view, {kTo.x + 0.2f, kTo.y});
    Settle(0.3);
    RV_BaseImage held;
    ASSERT_TRUE(Screenshot(&held));
    EXPECT_NEAR(Brightness(view, held), brightness, brightness * 0.2);
    // The strip the rectangle left and the strip it moved into both changed.
    EXPECT_GT(Changed(view, before, held, {kFrom.x + 0.03f, 0.2f}, {kFrom.x + 0.17f, 0.5f}), 100);
    EXPECT_GT(Changed(view, before, held, {kTo.x + 0.03f, 0.2f}, {kTo.x + 0.17f, 0.5f}), 100);
    ExpectColour(view, {RV_Vector2{kTo.x + 0.1f, 0.35f}}, kWhite);
    fInput.MouseUp();
    Settle(0.3);

    ExpectColour(view, {RV_Vector2{kTo.x + 0.1f, 0.35f}}, kWhite);
    ExpectColour(view, {RV_Vector2{kFrom.x + 0.1f, 0.35f}}, kBlue);
    for (int i = 0; i < 4; ++i) {
        M_Point* p = Mesh()->GetPoint(i);
        EXPECT_TRUE(p->fAnimPos.HasKey(start)) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(start).x, rest[i].x + 0.2f, 0.01f) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(0).x, rest[i].x, 0.001f) << i;
    }
}

// A rectangle, Ctrl+A, "t", a drag released, then a press on it, five moves and Ctrl+Z with the
// button held: the undo ends the drag, so the rectangle stays whole where the undo put it, on the
// screen and in the document, through five more moves and the release; the next Ctrl+Z takes back
// the drag before, and Ctrl+Shift+Z puts it back.
TEST_F(ShippedToolsWxTest, CtrlZWithTheButtonHeldKeepsTheRectangleWholeThroughTheMovesAndTheRelease)
{
    QuroView* view = RectangleUnderThePointTool(kFrom, kTo);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Mesh()->GetNumShapes(), 1);
    auto points = [&] {
        std::vector<RV_Vector2> at;
        for (int i = 0; i < Mesh()->GetNumPoints(); ++i)
            at.push_back(Mesh()->GetPoint(i)->fPos);
        return at;
    };
    // The document's points are the wanted ones, and the screen shows the rectangle's fill there.
    auto expectRectangle = [&](const std::vector<RV_Vector2>& wanted, const char* when) {
        SCOPED_TRACE(when);
        const std::vector<RV_Vector2> got = points();
        ASSERT_EQ(got.size(), 4u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, wanted[i].x, 1e-4) << "point " << i;
            EXPECT_NEAR(got[i].y, wanted[i].y, 1e-4) << "point " << i;
        }
        const RV_Vector2 d = wanted[0] - kFrom;
        const RV_Vector2 inside[] = {kInside[0] + d, kInside[1] + d, kInside[2] + d};
        const RV_Vector2 outside[] = {kFrom + d - RV_Vector2(0.05f, 0.0f), kTo + d + RV_Vector2(0.05f, 0.0f)};
        ExpectColour(view, inside, kWhite);
        ExpectColour(view, outside, kBlue);
    };
    const std::vector<RV_Vector2> drawn = points();
    ASSERT_NEAR(drawn[0].x, kFrom.x, 0.01f);
    ASSERT_NEAR(drawn[0].y, kFrom.y, 0.01f);

    // The drag before, (+40, +20) pixels, released.
    PressAt(ScreenPoint(PixelOf(view, kInside[0])));
    MoveBy(20, 10);
    MoveBy(20, 10);
    fInput.MouseUp();
    Settle(0.3);
    const std::vector<RV_Vector2> moved = points();
    ASSERT_GT(moved[0].x - drawn[0].x, 0.05f);
    expectRectangle(moved, "after the drag before");

    fInput.MouseDown();
    Settle(0.1);
    for (int i = 0; i < 5; ++i)
        MoveBy(4, 3);
    ASSERT_GT(points()[0].x - moved[0].x, 0.02f);
    fInput.Char('z', wxMOD_CONTROL);
    Settle(0.3);
    expectRectangle(moved, "at the undo, the button held");
    for (int i = 0; i < 5; ++i)
        MoveBy(4, 3);
    Settle(0.3);
    expectRectangle(moved, "after the further moves, the button held");
    fInput.MouseUp();
    Settle(0.3);
    expectRectangle(moved, "after the release");

    fInput.Char('z', wxMOD_CONTROL);
    Settle(0.3);
    expectRectangle(drawn, "after one more Ctrl+Z");
    fInput.Char('z', wxMOD_CONTROL | wxMOD_SHIFT);
    Settle(0.3);
    expectRectangle(moved, "after Ctrl+Shift+Z");
}

// Right (the next frame) pressed in the middle of a point drag waits for the release: the whole drag
// is keyed at frame 0, where it began, frame 1 keeps the key it had, and the document goes to frame 1
// only once the button is up. Left and Shift+Right pressed during the next drag follow the release
// in order. One Ctrl+Z takes the first drag back whole.
TEST_F(ShippedToolsWxTest, AFrameKeyDuringAHeldPointDragWaitsForTheReleaseAndTheDragKeysOneFrame)
{
    QuroView* view = RectangleUnderThePointTool(kFrom, kTo);
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    ASSERT_EQ(doc->CurFrame(), 0);
    const int points = Mesh()->GetNumPoints();
    std::vector<RV_Vector2> drawn;
    for (int i = 0; i < points; ++i) {
        M_Point* p = Mesh()->GetPoint(i);
        drawn.push_back(p->fPos);
        // A key of its own at frame 1: the drag must not overwrite it.
        p->fAnimPos.SetValue(1, p->fPos + RV_Vector2(0.0f, -0.05f));
    }
    PressAt(ScreenPoint(PixelOf(view, kInside[0])));
    MoveBy(20, 0);
    MoveBy(20, 0);
    fInput.Char(WXK_RIGHT);
    Settle(0.3);
    EXPECT_EQ(doc->CurFrame(), 0) << "the frame changed under the held drag";
    MoveBy(20, 0);
    MoveBy(20, 0);
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return doc->CurFrame() == 1; })) << "the key was not kept for the release";
    const float unit = view->ViewZoom() * static_cast<float>(view->LayerFrame().Height()) * 0.5f;
    for (int i = 0; i < points; ++i) {
        SCOPED_TRACE(i);
        M_Point* p = Mesh()->GetPoint(i);
        EXPECT_EQ(p->fAnimPos.CountKeys(), 2);
        EXPECT_NEAR(p->fAnimPos.GetValue(0).x, drawn[i].x + 80.0f / unit, 3.0f / unit)
            << "the whole drag at 0";
        EXPECT_NEAR(p->fAnimPos.GetValue(1).x, drawn[i].x, 1e-4) << "frame 1's key was changed";
        EXPECT_NEAR(p->fAnimPos.GetValue(1).y, drawn[i].y - 0.05f, 1e-4) << "frame 1's key was changed";
    }

    // Frame 1 now: a drag with Left and then Shift+Right (the end) pressed while held.
    PressAt(ScreenPoint(PixelOf(view, Mesh()->GetPoint(0)->fPos + (kInside[0] - kFrom))));
    MoveBy(10, 0);
    fInput.Char(WXK_LEFT);
    MoveBy(10, 0);
    fInput.Char(WXK_RIGHT, wxMOD_SHIFT);
    Settle(0.3);
    EXPECT_EQ(doc->CurFrame(), 1);
    fInput.MouseUp();
    const int end = std::max(doc->EndFrame(), 0);
    ASSERT_GT(end, 1);
    EXPECT_TRUE(RunUntil([&] { return doc->CurFrame() == end; })) << doc->CurFrame();
    EXPECT_NEAR(Mesh()->GetPoint(0)->fAnimPos.GetValue(1).x, drawn[0].x + 20.0f / unit, 3.0f / unit);
    EXPECT_NEAR(Mesh()->GetPoint(0)->fAnimPos.GetValue(0).x, drawn[0].x + 80.0f / unit, 3.0f / unit);
}

// A press that changes nothing records no undo step: on an empty layer, Add Point clicked on the
// canvas (its first point is only held) and Freehand clicked without a stroke leave the history as
// it was, and a Freehand stroke that a Ctrl+Z with the button held dropped leaves no redo. Add
// Point's held first point goes with a held Ctrl+Z too: the next click holds a first point again.
TEST_F(ShippedToolsWxTest, APressThatChangesNothingLeavesNoUndoStepAndAHeldUndoDropsAddPointsFirstPoint)
{
    QuroView* view = OpenDocumentAt(0);
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    ASSERT_EQ(Mesh()->GetNumPoints(), 0);
    auto click = [&](RV_Vector2 w) {
        MoveTo(view, w);
        fInput.MouseDown();
        Settle(0.1);
        fInput.MouseUp();
        Settle(0.2);
    };
    const int steps = doc->CountUndoSteps();

    Tool("RV_AddPoint");
    click({0.4f, -0.4f});
    EXPECT_EQ(doc->CountUndoSteps(), steps) << "Add Point's held first point";
    click({0.5f, -0.4f});
    EXPECT_EQ(Mesh()->GetNumPoints(), 2) << "the second click makes the two-point curve";
    EXPECT_EQ(doc->CountUndoSteps(), steps + 1);
    fInput.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([&] { return Mesh() && Mesh()->GetNumPoints() == 0; }));
    EXPECT_EQ(doc->CountUndoSteps(), steps);

    Tool("RV_Freehand");
    click({0.4f, 0.4f});
    EXPECT_EQ(doc->CountUndoSteps(), steps) << "a Freehand click without a stroke";
    EXPECT_EQ(Mesh()->GetNumPoints(), 0);
    // A stroke, held, dropped by Ctrl+Z: no redo of nothing is left.
    MoveTo(view, {0.3f, 0.3f});
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {0.4f, 0.35f});
    MoveTo(view, {0.5f, 0.4f});
    fInput.Char('z', wxMOD_CONTROL);
    Settle(0.3);
    fInput.MouseUp();
    Settle(0.3);
    EXPECT_EQ(Mesh()->GetNumPoints(), 0) << "the dropped stroke made a curve";
    EXPECT_EQ(doc->CountUndoSteps(), steps);
    EXPECT_FALSE(doc->IsRedoable()) << "a redo step of a stroke that made nothing";

    // Add Point pressed on the canvas and held, Ctrl+Z: the held first point goes.
    Tool("RV_AddPoint");
    MoveTo(view, {0.4f, -0.4f});
    fInput.MouseDown();
    Settle(0.1);
    fInput.Char('z', wxMOD_CONTROL);
    Settle(0.3);
    fInput.MouseUp();
    Settle(0.3);
    EXPECT_FALSE(doc->IsRedoable()) << "a redo step of a press that made nothing";
    click({0.5f, -0.4f});
    EXPECT_EQ(Mesh()->GetNumPoints(), 0) << "the first point survived the held undo";
}

// Make Active, the Mainline and New Action from the Actions palette, then Jump to End and a typed
// frame, each followed by where the timeline shows the frame entered: its red line stands on the
// screen at the frame's column, across the key area, with no palette over it. Left at frame 2000
// for an action and back, then at frame 1500 for a new action, the Mainline leads back to 1500.
TEST_F(ShippedToolsWxTest, AFrameEnteredFromTheActionsPaletteOrTheControlBarShowsClearOfThePalettes)
{
    OpenWindowWithTimeline();
    QuroDoc* doc = fWnd->Doc();
    ASSERT_TRUE(doc && doc->SelLayer());
    MainLayer* main = fWnd->GetMainLayer();
    auto* timeline = dynamic_cast<TimelineWnd*>(fWnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    QuroLayer* layer = doc->SelLayer();
    layer->ActivatePose("Wave", true);
    layer->ActivatePose(nullptr, false);
    doc->SetEndFrame(2000);
    auto goTo = [&](int frame) {
        doc->SetCurFrame(frame);
        main->SendMessage(kFrameChangedMsg);
        Settle(0.3);
    };
    goTo(2000);
    fWnd->SendMessage(kActionsWindowMsg);
    auto* actions = dynamic_cast<ActionWnd*>(fWnd->ActionWindow());
    ASSERT_NE(actions, nullptr);
    actions->SendMessage(kRedrawPalettesMsg);
    Settle(0.5);
    ActionList* list = actions->List();
    ASSERT_EQ(list->CountItems(), 2);

    // The red line of the current frame on the screen, at the frame's column, on rows from the top
    // of the key area to its bottom: "" when it shows on every one, else the rows it does not.
    auto lineMissing = [&]() {
        const int frame = doc->CurFrame();
        int first = 0, last = 0;
        timeline->VisibleFrameRange(&first, &last);
        if (frame < first || frame > last)
            return std::string("off the strip (") + std::to_string(first) + " to " + std::to_string(last) +
                   ")";
        RV_Rect k = timeline->KeyframeRect();
        timeline->ViewToWnd(k);
        const RV_Point top =
            ScreenPoint(RV_Point(k.left + (frame - first + 1) * timeline->FrameWidth(), k.top));
        RV_BaseImage shot;
        if (!ReadScreen(RV_Rect(top.x, top.y, top.x, top.y + k.Height() - 1), &shot))
            return std::string("no screen");
        std::string missing;
        for (int y = k.Height() / 10; y < k.Height(); y += k.Height() / 5) {
            const uint8_t* p = shot.PixelPtr(0, y);
            if (!(p[1] > 200 && p[2] < 60 && p[3] < 60))
                missing += " " + std::to_string(y) + " (" + RGB(p) + ")";
        }
        return missing;
    };
    ASSERT_EQ(lineMissing(), "");
    // The palette over the right end of the strip, where it stands by default on a wider screen,
    // beside the palettes docked at the window's right.
    {
        RV_Rect k = timeline->KeyframeRect();
        timeline->ViewToWnd(k);
        const RV_Point topRight = ScreenPoint(RV_Point(k.right, k.top));
        // Dragged there by its title bar, as a user moves it.
        const RV_Rect from = actions->GlobalContent();
        const RV_Point grab(from.left + 60, from.top - 10);
        const RV_Point drop(topRight.x - 100 + 60, topRight.y - 60 - 10);
        fInput.MouseMove(grab.x, grab.y);
        Settle(0.2);
        fInput.MouseDown();
        Settle(0.1);
        for (int step = 1; step <= 10; ++step) {
            fInput.MouseMove(grab.x + (drop.x - grab.x) * step / 10, grab.y + (drop.y - grab.y) * step / 10);
            Settle(0.05);
        }
        fInput.MouseUp();
        Settle(0.5);
        const RV_Rect at = actions->GlobalContent();
        ASSERT_TRUE(at.left < topRight.x && at.right > topRight.x && at.bottom > topRight.y)
            << at.left << " " << at.top << " " << at.right << " " << at.bottom;
    }

    // The row's middle on the screen: rows start 4 pixels into the list, one line each.
    auto doubleClickRow = [&](int row) {
        RV_Rect r = list->Bounds();
        list->ViewToWnd(r);
        const RV_Rect content = actions->GlobalContent();
        const int x = content.left + r.left + 30;
        const int y = content.top + r.top + 4 + row * list->LineHeight() + list->LineHeight() / 2;
        fInput.MouseMove(x, y);
        Settle(0.15);
        for (int i = 0; i < 2; ++i) {
            fInput.MouseDown();
            Settle(0.03);
            fInput.MouseUp();
            Settle(0.05);
        }
        Settle(0.5);
    };
    doubleClickRow(1);
    ASSERT_TRUE(RunUntil([&] { return doc->CurFrame() == 1; })) << "the action did not become active";
    EXPECT_STREQ(layer->CurrentPose(), "Wave");
    EXPECT_EQ(lineMissing(), "") << "Make Active";
    EXPECT_STREQ(main->FrameField()->Value(), "1");
    doubleClickRow(0);
    ASSERT_TRUE(RunUntil([&] { return doc->CurFrame() == 2000; })) << "the Mainline did not come back";
    EXPECT_EQ(lineMissing(), "") << "the Mainline after Make Active";
    EXPECT_STREQ(main->FrameField()->Value(), "2000");

    goTo(1500);
    {
        DialogDriver<NewActionDlog> driver(
            fSerial, {
                         [](NewActionDlog*, RV_Wnd*, wxUIActionSimulator&) {},
                         [](NewActionDlog*, RV_Wnd*, wxUIActionSimulator& in) { in.Char(WXK_RETURN); },
                     });
        RV_Button* newButton = actions->GetLayer()->Button(0);
        const RV_Point at = ScreenCentre(actions, actions->GetLayer(), newButton, newButton->Bounds());
        fInput.MouseMove(at.x, at.y);
        Settle(0.15);
        fInput.MouseClick();
        ASSERT_TRUE(RunUntil([&] { return driver.Done() && !RV_Wnd::ModalLoopRunning(); }));
        EXPECT_FALSE(driver.GaveUp());
    }
    Settle(0.5);
    ASSERT_EQ(doc->CurFrame(), 1) << "New Action did not go to frame 1";
    EXPECT_STREQ(layer->CurrentPose(), "Action 2");
    EXPECT_EQ(lineMissing(), "") << "New Action";
    doubleClickRow(0);
    ASSERT_TRUE(RunUntil([&] { return doc->CurFrame() != 1; })) << "the Mainline did not come back";
    EXPECT_EQ(doc->CurFrame(), 1500) << "the Mainline after New Action";
    EXPECT_EQ(lineMissing(), "") << "the Mainline after New Action";

    // The other roads to a far frame: the control bar's Jump to End button and a frame typed into
    // the frame field, far to the right of the strip.
    RV_LayoutView* controls = main->PlaybackControls();
    RV_Button* toEnd = nullptr;
    for (int i = 0; i < controls->CountChildren() && !toEnd; ++i) {
        auto* button = dynamic_cast<RV_Button*>(controls->GetChild(i));
        toEnd = button && button->Message() == kJumpToEndMsg ? button : nullptr;
    }
    ASSERT_NE(toEnd, nullptr);
    auto clickOn = [&](RV_View* view) {
        RV_Rect r = view->Bounds();
        view->ViewToWnd(r);
        const RV_Point at = ScreenPoint(RV_Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        fInput.MouseMove(at.x, at.y);
        Settle(0.15);
        fInput.MouseClick();
        Settle(0.3);
    };
    clickOn(toEnd);
    ASSERT_TRUE(RunUntil([&] { return doc->CurFrame() == 2000; })) << "Jump to End";
    EXPECT_EQ(lineMissing(), "") << "Jump to End";
    auto typeFrame = [&](const char* frame) {
        clickOn(main->FrameField());
        fInput.Char(WXK_END);
        for (int i = 0; i < 6; ++i)
            fInput.Char(WXK_BACK);
        fInput.Text(frame);
        fInput.Char(WXK_RETURN);
        Settle(0.5);
    };
    typeFrame("1");
    ASSERT_EQ(doc->CurFrame(), 1);
    typeFrame("1800");
    ASSERT_EQ(doc->CurFrame(), 1800) << "the typed frame";
    EXPECT_EQ(lineMissing(), "") << "the typed frame";
}

// Keys that zoom or refit the view, pressed while the point tool's drag is held, leave the view as
// it is until the release: the tool maps the release through the view, so a changed view would move
// the points by the change with the pointer standing still. After the release each key does its work.
TEST_F(ShippedToolsWxTest, AZoomOrRefitKeyWithTheButtonHeldMovesNeitherTheViewNorTheDraggedPoints)
{
    QuroView* view = RectangleUnderThePointTool(kFrom, kTo);
    ASSERT_NE(view, nullptr);
    auto points = [&] {
        std::vector<RV_Vector2> at;
        for (int i = 0; i < Mesh()->GetNumPoints(); ++i)
            at.push_back(Mesh()->GetPoint(i)->fPos);
        return at;
    };
    auto expectPoints = [&](const std::vector<RV_Vector2>& wanted) {
        const std::vector<RV_Vector2> got = points();
        ASSERT_EQ(got.size(), wanted.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, wanted[i].x, 1e-5) << "point " << i;
            EXPECT_NEAR(got[i].y, wanted[i].y, 1e-5) << "point " << i;
        }
    };
    struct Key {
        const char* name;
        int code;
        int modifiers;
    };
    const Key keys[] = {{"Escape", WXK_ESCAPE, wxMOD_NONE},
                        {"Home", WXK_HOME, wxMOD_NONE},
                        {"Ctrl+=", '=', wxMOD_CONTROL},
                        {"Ctrl+-", '-', wxMOD_CONTROL}};
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        // Pressed inside the rectangle wherever it is now, moved (+12, +9) pixels, held.
        PressAt(ScreenPoint(PixelOf(view, Mesh()->GetPoint(0)->fPos + (kInside[0] - kFrom))));
        const std::vector<RV_Vector2> before = points();
        for (int i = 0; i < 3; ++i)
            MoveBy(4, 3);
        Settle(0.2);
        const std::vector<RV_Vector2> held = points();
        ASSERT_GT(held[0].x - before[0].x, 0.005f);
        const RV_Point shownAt = PixelOf(view, held[0]);
        fInput.Char(key.code, key.modifiers);
        Settle(0.3);
        EXPECT_EQ(PixelOf(view, held[0]), shownAt) << "the view moved under the held drag";
        fInput.MouseUp();
        Settle(0.3);
        expectPoints(held);
        // Released, the key does its work again.
        fInput.Char(key.code, key.modifiers);
        Settle(0.3);
        EXPECT_NE(PixelOf(view, held[0]), shownAt) << "the key did nothing after the release";
        expectPoints(held);
    }
}

// Overlapping outlined stars in the one layer: one selected point dragged with the button held, then
// every point, and the view dragged with the right button. After each move the screen around where
// the point or a star went changes; the move-to-pixels times are printed (medians), not checked.
TEST_F(ShippedToolsWxTest, AmongTwoHundredStarsADraggedPointAndAPanShowOnTheScreen)
{
    DragAndPanStars(200);
}

TEST_F(ShippedToolsWxTest, AmongTwoThousandStarsADraggedPointAndAPanShowOnTheScreen)
{
    DragAndPanStars(2000);
}

// The same in the checked-in document of ten layers of 200 stars (every point of the layers below
// selected, as the file keeps them): a drag of the top layer's points redraws only what changed
// however many layers lie under it.
TEST_F(ShippedToolsWxTest, AmongTenLayersOfStarsADraggedPointAndAPanShowOnTheScreen)
{
    DragAndPanStars(200, std::string(treepaths::SourceDir()) + "/bench/data/stars-2000.vlmr");
}

// A bone posed with Manipulate Bones at frame 12: the shape bound to it turns with it while the
// button is held and stays turned, and the timeline shows the new keys at once.
TEST_F(ShippedToolsWxTest, PosingABoneAtFrame12TurnsTheBoundShapeLiveAndTheTimelineShowsTheKeys)
{
    OpenWindowWithTimeline();
    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    MainLayer* main = fWnd->GetMainLayer();
    auto* timeline = dynamic_cast<TimelineWnd*>(fWnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    // One root bone from the centre to (0.5, 0) and, inside its layer, a vector layer.
    auto* bones = new BoneLayer();
    doc->AddLayer(bones, true);
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fLength = 0.5f;
    bone->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.0f));
    bone->fAnimAngle.SetValue(0, 0.0f);
    auto* bound = new MeshLayer();
    bones->AddLayer(bound, true);
    doc->SetSelLayer(bound);
    doc->SetCurFrame(0);
    main->SendMessage(kFrameChangedMsg);
    fWnd->SendMessage(kSelectedLayerChangedMsg);
    Settle(0.3);
    QuroView* view = main->CurView();
    ASSERT_NE(view, nullptr);

    Tool("RV_DrawRectangle");
    MoveTo(view, {0.2f, 0.2f});
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {0.45f, -0.2f});
    fInput.MouseUp();
    ASSERT_TRUE(RunUntil([&] { return bound->Mesh()->GetNumShapes() == 1; }));
    for (int i = 0; i < bound->Mesh()->GetNumPoints(); ++i)
        bound->Mesh()->GetPoint(i)->fParent = 0;

    doc->SetSelLayer(bones);
    fWnd->SendMessage(kSelectedLayerChangedMsg);
    doc->SetCurFrame(12);
    main->SendMessage(kFrameChangedMsg);
    Settle(0.3);
    Tool("RV_ManipulateBones");
    auto keyedAt = [&](int frame) {
        for (int row = 0; row < timeline->RowCount(); ++row) {
            if (timeline->KeyMark(row, frame) != 0)
                return true;
        }
        return false;
    };
    ASSERT_FALSE(keyedAt(12));
    const RV_Vector2 turned{0.15f, 0.3f};     // inside the shape once it has turned a quarter
    const RV_Vector2 unturned{0.3f, -0.15f};  // inside it before
    ExpectColour(view, {unturned}, kWhite);
    ExpectColour(view, {turned}, kBlue);

    // The tip dragged round a quarter turn, held there.
    MoveTo(view, {0.5f, 0.0f});
    fInput.MouseDown();
    Settle(0.1);
    MoveTo(view, {0.4f, 0.3f});
    MoveTo(view, {0.0f, 0.5f});
    Settle(0.3);
    ExpectColour(view, {turned}, kWhite);
    ExpectColour(view, {unturned}, kBlue);
    fInput.MouseUp();
    Settle(0.4);
    EXPECT_EQ(doc->CurFrame(), 12);
    ExpectColour(view, {turned}, kWhite);
    ExpectColour(view, {unturned}, kBlue);
    EXPECT_TRUE(bones->Skeleton()->GetBone(0)->fAnimAngle.HasKey(12));
    EXPECT_TRUE(RunUntil([&] { return keyedAt(0) && keyedAt(12); }));
}

// At frame 12 the shortcuts of the tools that add things are refused, and the status bar names
// what each would add: bones for Add Bone (whatever the drawing preference), points for the
// rectangle; the tool current before stays.
TEST_F(ShippedToolsWxTest, AtFrame12TheRefusalOfEachToolNamesWhatItWouldAdd)
{
    QuroView* view = OpenDocumentAt(12);
    ASSERT_NE(view, nullptr);
    QuroDoc* doc = fWnd->Doc();
    MainLayer* main = fWnd->GetMainLayer();
    const bool savedLock = QuroGlobals::DisableDrawingToolsNonZero;
    struct Case {
        bool boneLayer;
        bool lock;
        char key;
        const char* named;
    };
    const Case cases[] = {{true, true, 'b', "add or delete bones"},
                          {true, false, 'b', "add or delete bones"},
                          {false, true, 'm', "add or delete points"}};
    auto* bones = new BoneLayer();
    doc->AddLayer(bones, true);
    QuroLayer* vector = doc->Layer(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QuroGlobals::DisableDrawingToolsNonZero = c.lock;
        doc->SetSelLayer(c.boneLayer ? static_cast<QuroLayer*>(bones) : vector);
        fWnd->SendMessage(kSelectedLayerChangedMsg);
        Settle(0.3);
        Tool(c.boneLayer ? "RV_SelectBone" : "RV_SelectPoints");
        const std::string before = static_cast<const char*>(main->CurTool()->fTableName);
        MoveTo(view, {0.0f, 0.0f});
        fInput.Char(c.key);
        Settle(0.5);
        EXPECT_EQ(std::string(static_cast<const char*>(main->CurTool()->fTableName)), before);
        const std::string status = static_cast<const char*>(main->GetStatusBar()->TextLeft());
        EXPECT_NE(status.find(c.named), std::string::npos) << status;
    }
    QuroGlobals::DisableDrawingToolsNonZero = savedLock;
}

}  // namespace shipped_tools_wx_test
