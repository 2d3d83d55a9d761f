// The main layer on the headless backend: the viewport table, the splitter drags and the docked
// timeline, the 64-pixel rule on resizing, the quality flags behind the paths box and the display
// quality popup, and the status bar's text room.
#include "src/mainlayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_font.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_dockingview.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_popupdialog.h"
#include "src/ctrlview.h"
#include "src/displaypopup.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/scripting/scriptmanager.h"
#include "src/statusbar.h"
#include "tests/src/app_window_fixture.h"

#include <gtest/gtest.h>

// Opens a real window on the headless backend for each test, then drives its main layer as a user
// would: view, box and tool commands go in as messages, and splits and palettes are moved by mouse
// events sent to the window. Results are read back from frames, flags and texts once the call
// returns. Rectangles include their right and bottom edges, so neighbours differ by one and a gap
// is the next left less the right less 1. Positions are worked out from the current layout, so a
// test must switch views or dock a palette before it measures.
class MainLayerTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // Tall enough that a timeline dragged to the top stays under its height cap.
        fBackend.SetScreens({RV_Rect(0, 0, 1600, 1400)});
        fMainWnd = OpenWindow();
        fMain = fMainWnd->GetMainLayer();
        // A fatal failure here makes gtest skip the test's body, so the tests use fMain without
        // checking it.
        ASSERT_NE(fMain, nullptr);
    }
    // A press, one move and a release, in window coordinates (the layer fills the window).
    void Drag(RV_Point from, RV_Point to)
    {
        fBackend.MouseDown(fMainWnd, from);
        fBackend.MouseMove(fMainWnd, to);
        fBackend.MouseUp(fMainWnd, to);
    }
    // The index must be below the current number of views: View() gives null for the others, and
    // nothing here checks for it.
    RV_Rect ViewFrame(int i) const { return fMain->View(i)->Frame(); }

    TestQuroWnd* fMainWnd = nullptr;
    MainLayer* fMain = nullptr;
};

TEST_F(MainLayerTest, ViewportsFollowTheTableFiveAPart)
{
    struct Case {
        int code;
        int views;
        bool columns;
        bool rows;
    };
    // Code, number of views, then whether they are split into columns and into rows.
    const Case cases[] = {
        {3003, 1, false, false}, {3004, 2, true, false}, {3005, 2, false, true}, {3006, 4, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fMain->SendMessage(c.code);
        const RV_Rect r = fMain->ViewportBounds();
        // The last column of the left view. With bounds from 0 to 1599 it is 0 + 800 - 2 = 798, so
        // a gap of five takes 799 to 803 and the right view starts at 804.
        const int xs = r.left + r.Width() / 2 - 2;
        const int ys = r.top + r.Height() / 2 - 2;
        int count = 0;
        for (int i = 0; i < 4; ++i)
            count += fMain->View(i) ? 1 : 0;
        ASSERT_EQ(count, c.views);
        const RV_Rect a = ViewFrame(0);
        EXPECT_EQ(a.left, r.left);
        EXPECT_EQ(a.top, r.top);
        EXPECT_EQ(a.right, c.columns ? xs : r.right);
        EXPECT_EQ(a.bottom, c.rows ? ys : r.bottom);
        // Whatever the split, the last view ends at the area's bottom right corner, so the odd
        // pixel of a halved size goes to it and is not lost.
        const RV_Rect last = ViewFrame(c.views - 1);
        EXPECT_EQ(last.right, r.right);
        EXPECT_EQ(last.bottom, r.bottom);
        if (c.columns) {
            EXPECT_EQ(ViewFrame(1).left - a.right - 1, MainLayer::kViewGap);
        }
        if (c.rows) {
            // With four views the one below the first is number 2, as number 1 stands to its
            // right; with two rows it is number 1.
            EXPECT_EQ(ViewFrame(c.views == 4 ? 2 : 1).top - a.bottom - 1, MainLayer::kViewGap);
        }
        EXPECT_EQ(fMain->CurView(), fMain->View(0));
        // The focus frame tells the current view from the others, so a single view goes without
        // one.
        EXPECT_EQ(fMain->View(0)->HasFocusFrame(), c.views > 1);
    }
}

TEST_F(MainLayerTest, TheViewportAreaLiesBetweenTheBars)
{
    const RV_Rect r = fMain->ViewportBounds();
    // The bar just above the views depends on a global setting; the area starts one pixel below
    // whichever it is.
    const int T = QuroGlobals::TopStatusBar ? fMain->GetStatusBar()->Frame().bottom
                                            : fMain->ToolOptionsBar()->Frame().bottom;
    EXPECT_EQ(r.top, T + 1);
    EXPECT_EQ(r.bottom, fMain->ControlBar()->Frame().top - 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, fMain->Bounds().right);
    EXPECT_EQ(ViewFrame(0), r);
}

TEST_F(MainLayerTest, ASplitDraggedNearTheLeftEdgeStopsAtSixtyTwo)
{
    fMain->SendMessage(kSideBySideViewMsg);
    const RV_Rect r = fMain->ViewportBounds();
    // The middle of a five-pixel gap, whose first column is right + 1. The split follows at the
    // pointer less 2, so a press here moves nothing by itself.
    const int gap = ViewFrame(0).right + 3;
    const int y = r.top + 20;
    Drag(RV_Point(gap, y), RV_Point(r.left + 10, y));
    EXPECT_FALSE(fMain->IsDragging());
    EXPECT_EQ(ViewFrame(0).left, r.left);
    // The pointer is held at 64 from the left edge though it went to 10, and the split lies 2
    // before it: 64 - 2 = 62.
    EXPECT_EQ(ViewFrame(0).Width(), 62);
    EXPECT_EQ(ViewFrame(1).left, r.left + 62 + MainLayer::kViewGap);
    EXPECT_EQ(ViewFrame(1).right, r.right);

    // Dragged far right: the right view keeps 64 pixels less the pointer's 2.
    const int from = ViewFrame(0).right + 3;
    Drag(RV_Point(from, y), RV_Point(r.right - 5, y));
    EXPECT_EQ(ViewFrame(0).right + 1, r.right - 64 - 2);
}

TEST_F(MainLayerTest, FourWayGapsCrossAndAnEdgeClickStartsNoDrag)
{
    fMain->SendMessage(kFourWayViewMsg);
    const RV_Rect a = ViewFrame(0);
    // The right edge is still the view's own last column, so this press belongs to the view and
    // not to the gap.
    fBackend.MouseDown(fMainWnd, RV_Point(a.right, a.top + 10));
    EXPECT_FALSE(fMain->IsDragging());
    fBackend.MouseUp(fMainWnd, RV_Point(a.right, a.top + 10));
    fBackend.MouseDown(fMainWnd, RV_Point(a.right + 3, a.bottom + 3));
    EXPECT_TRUE(fMain->IsDragging());
    // Where the two gaps cross, one drag takes both splits: the move by 100 across and 50 down
    // below shifts each by its own part.
    EXPECT_EQ(fMain->DragMode(), 3);
    fBackend.MouseMove(fMainWnd, RV_Point(a.right + 103, a.bottom + 53));
    fBackend.MouseUp(fMainWnd, RV_Point(a.right + 103, a.bottom + 53));
    EXPECT_EQ(ViewFrame(0).right, a.right + 100);
    EXPECT_EQ(ViewFrame(0).bottom, a.bottom + 50);
    EXPECT_EQ(ViewFrame(3).left, ViewFrame(0).right + 1 + MainLayer::kViewGap);

    // One view and four again: the splits start from the middle.
    fMain->SendMessage(kSingleViewMsg);
    fMain->SendMessage(kFourWayViewMsg);
    EXPECT_EQ(ViewFrame(0), a);
}

TEST_F(MainLayerTest, TheDockedTimelinesTopStopsAtOneHundred)
{
    RV_DockingView* timeline =
        new RV_DockingView("Timeline", RV_Rect(0, 0, 599, 199), true, 5, fMainWnd, "TimelineWnd");
    fMainWnd->SetTimeline(timeline);
    timeline->Dock(fMain, 13);
    const int L = MainLayer::PaletteTitleLine();
    RV_Rect f = timeline->Frame();
    // Docking here keeps the palette's height, rows 0 to 199, but stretches its width of 600 to
    // the layer's.
    EXPECT_EQ(f.Height(), 200);
    EXPECT_EQ(f.Width(), fMain->Shape().x);
    // The control bar rides on top of the timeline, leaving L + 3 pixels between them for the
    // palette's title, so it must move whenever the timeline's top does.
    EXPECT_EQ(fMain->ControlBar()->Frame().top, f.top - (fMain->ControlBar()->Shape().y + L + 3));
    EXPECT_EQ(fMain->ViewportBounds().bottom, fMain->ControlBar()->Frame().top - 1);

    Drag(RV_Point(40, f.top - 2), RV_Point(40, 5));
    const RV_Rect g = timeline->Frame();
    EXPECT_EQ(g.top, fMain->GetMenuBar()->Frame().bottom + 1 + 100);
    // Only the top edge moves in the drag; the timeline grows upwards from a fixed bottom.
    EXPECT_EQ(g.bottom, f.bottom);
    EXPECT_EQ(fMain->ControlBar()->Frame().top, g.top - (fMain->ControlBar()->Shape().y + L + 3));
    // The menu bar stands above the top bar inside the layer.
    EXPECT_EQ(fMain->MaxTimelineHeight(),
              fMain->Shape().y - (fMain->ToolOptionsBar()->Frame().bottom + 1 +
                                  fMain->GetStatusBar()->Shape().y + fMain->ControlBar()->Shape().y + L + 3));
}

TEST_F(MainLayerTest, TheRightColumnKeepsRoomForTheControls)
{
    RV_DockingView* layers =
        new RV_DockingView("Layers", RV_Rect(0, 0, 219, 299), true, 5, fMainWnd, "LayerWnd");
    fMainWnd->SetLayers(layers);
    layers->Dock(fMain, 7);
    const RV_Rect f = layers->Frame();
    EXPECT_EQ(f.right, fMain->Bounds().right);
    // The views end at f.left - 6 and the strip below runs from f.left - 5 to f.left - 1, so the
    // two meet with no pixel between them and the column.
    EXPECT_EQ(fMain->ViewportBounds().right, f.left - 6);
    const RV_Rect strip = fMain->LayerResizeBounds();
    EXPECT_EQ(strip.left, f.left - 5);
    EXPECT_EQ(strip.right, f.left - 1);

    Drag(RV_Point(strip.left + 2, strip.top + 30), RV_Point(0, strip.top + 30));
    // The pointer goes to 0, but the column stops where the controls to its left would no longer
    // fit.
    EXPECT_EQ(layers->Frame().left, fMain->ControlsMinWidth());
    EXPECT_EQ(layers->Frame().right, f.right);
}

TEST_F(MainLayerTest, ShrinkingKeepsTheRightViewSixtyFourWide)
{
    fMain->SendMessage(kSideBySideViewMsg);
    const RV_Point old = fMain->Shape();
    const RV_Rect r = fMain->ViewportBounds();
    // Narrower by all but 30 pixels of the right view: the split moves left of the old one.
    const int narrower = ViewFrame(1).Width() - 30;
    fMainWnd->SetShape(old.x - narrower, old.y);
    RVi_WindowEvent changed(RVi_WindowEvent::kBoundsChanged);
    // The layer is laid out again in answer to this event; the assertion after it makes sure that
    // the new width arrived before any frame is compared.
    fBackend.SendEvent(fMainWnd, &changed);
    ASSERT_EQ(fMain->Shape().x, old.x - narrower);
    const int right = r.right - narrower;
    // The same limit as in a drag: 64 for the view and 2 for the pointer. With a gap of five the
    // split ends 32 left of the old one.
    const int s = right - 66;
    EXPECT_EQ(ViewFrame(0).Width(), s - r.left);
    EXPECT_EQ(ViewFrame(1).left, s + MainLayer::kViewGap);
    EXPECT_EQ(ViewFrame(1).right, right);
}

TEST_F(MainLayerTest, ThePathsBoxSetsTheApplicationsFlagsOnlyWithOneView)
{
    QuroGlobals::QualityFlags = 0x06E;
    fMain->SendMessage(kSingleViewMsg);
    fMain->PathsCheckBox()->SetValue(false);
    fMain->SendMessage(kPathsBoxMsg);
    // The box governs bit 0x002 alone: 0x06E without it is 0x06C.
    EXPECT_EQ(fMain->QualityFlags(), 0x06C);
    EXPECT_EQ(QuroGlobals::QualityFlags, 0x06C);

    fMain->SendMessage(kSideBySideViewMsg);
    fMain->PathsCheckBox()->SetValue(true);
    fMain->SendMessage(kPathsBoxMsg);
    EXPECT_EQ(fMain->QualityFlags(), 0x06E);
    // With two views the box reaches only the current one; the second view and the application's
    // flags stay at 0x06C.
    EXPECT_EQ(fMain->View(1)->QualityFlags(), 0x06C);
    EXPECT_EQ(QuroGlobals::QualityFlags, 0x06C);
}

TEST_F(MainLayerTest, TheQualityPresetsAndTheBoxes)
{
    auto* popup = dynamic_cast<DisplayPopup*>(fMain->DisplayQualityButton()->Dialog());
    ASSERT_NE(popup, nullptr);
    const int expected[5] = {0x002, 0x016, 0x06E, 0x6EE, 0x6EC};
    const char* const presets[5] = {"Wireframe", "Low", "Medium", "High", "Preview"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(presets[i]);
        QuroGlobals::QualityFlags |= 0x001;
        // Both are set to values no preset leaves, so that a preset which only added bits, or left
        // 0x001 alone, would fail.
        fMain->SetQualityFlags(0xFFF);
        RV_Message preset(4001 + i);
        popup->HandleMessage(&preset);
        EXPECT_EQ(fMain->QualityFlags(), expected[i]);
        EXPECT_EQ(QuroGlobals::QualityFlags & 0x001, 0);
        // The boxes must follow the preset at once. Preview, 0x6EC, lacks 0x002 and has 0x400, so
        // Paths is off and Shape effects on.
        EXPECT_EQ(popup->Box(0)->Value(), (expected[i] & 0x002) != 0);  // Paths
        EXPECT_EQ(popup->Box(3)->Value(), (expected[i] & 0x400) != 0);  // Shape effects
    }

    // Bits no box shows are dropped; one box toggled re-reads all ten.
    fMain->SetQualityFlags(0x1FFF);
    QuroGlobals::QualityFlags |= 0x001;
    // The boxes take up the flags before one is changed; done after the change, this would tick
    // box 9 again.
    popup->UpdateData(false);
    popup->Box(9)->SetValue(false);  // Antialiasing
    RV_Message toggled(DisplayPopup::kBoxToggled);
    popup->HandleMessage(&toggled);
    // Nine bits, one for each box still ticked; 0x001, 0x100, 0x800 and 0x1000 are gone from
    // 0x1FFF.
    EXPECT_EQ(fMain->QualityFlags(), 0x6FE);
    EXPECT_EQ(QuroGlobals::QualityFlags & 0x001, 0);
}

TEST_F(MainLayerTest, TheStatusBarCutsTheLeftTextBeforeTheRightOne)
{
    StatusBar* bar = fMain->GetStatusBar();
    const RV_Rect b = bar->Bounds();
    bar->SetTextRight("");
    bar->SetTextLeft("a long text that runs past the end of the bar");
    EXPECT_EQ(bar->LeftTextRect().right, b.right - 16);
    EXPECT_EQ(bar->LeftTextRect().left, b.left + 4);
    bar->SetTextRight("Frame: 12");
    const int rightWidth = FixedFont::kAdvance * 9;
    // The right text's nine characters at the fixed advance, and 4 pixels between the texts, come
    // off the left one's room.
    EXPECT_EQ(bar->LeftTextRect().right, b.right - 16 - rightWidth - 4);
    // Only the room for drawing shrinks: the text itself is kept whole.
    EXPECT_EQ(bar->TextLeft(), "a long text that runs past the end of the bar");
}

TEST_F(MainLayerTest, ActivatingAToolNamesItInTheDocumentAndTheViews)
{
    ScriptManager* manager = Quro::GetScriptManager();
    // The tool lives on this test's stack while the layer and its views hold its address, so it
    // must be deactivated before the test returns.
    ToolScript bones(manager);
    bones.fTableName = "RV_ManipulateBones";
    fMain->ActivateTool(&bones);
    EXPECT_EQ(fMain->CurTool(), &bones);
    EXPECT_EQ(fMain->View(0)->CurTool(), &bones);
    EXPECT_STREQ(fMain->Doc()->CurrentTool(), "RV_ManipulateBones");
    fMain->SendMessage(kFourWayViewMsg);
    // This view was made after the tool was activated, so new views have to be given the current
    // tool as well.
    EXPECT_EQ(fMain->View(3)->CurTool(), &bones);
    fMain->ActivateTool(nullptr);
    EXPECT_EQ(fMain->CurTool(), nullptr);
    // With no tool the document's name for it is an empty string, not null.
    EXPECT_STREQ(fMain->Doc()->CurrentTool(), "");
}
