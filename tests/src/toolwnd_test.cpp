// The Tools palette with the fixture tools on the headless backend: bars per group, the codes,
// tooltips, the one pressed tool across bars, enabling by the scripts, and beginner mode.
#include "src/toolwnd.h"

#include "lib_quro/quroglobals.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_toolbar.h"
#include "tests/src/tool_window_fixture.h"

#include <gtest/gtest.h>

class ToolWndTest : public ToolWindowTest {
protected:
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        fTools = new ToolWnd(fWnd, Doc());
        fWnd->SetTools(fTools);
        fTools->Dock(fMain, 3);
    }
    void TearDown() override
    {
        fWnd->SetTools(nullptr);
        fTools->CloseWindow();
        delete fTools;
        QuroGlobals::BeginnerMode = false;
        ToolWindowTest::TearDown();
    }
    // Presses a button of a bar as the mouse does.
    void Press(RV_ToolBar* bar, int cell)
    {
        RV_Rect r;
        bar->GetButtonRect(cell, &r);
        const RV_Rect f = bar->LayerFrame();
        const RV_Point at(f.left + r.left + 2, f.top + r.top + 2);
        fBackend.MouseDown(fWnd, at);
        fBackend.MouseUp(fWnd, at);
    }

    ToolWnd* fTools = nullptr;
};

TEST_F(ToolWndTest, EachGroupIsABarOfFourColumns)
{
    ASSERT_EQ(fTools->CountBars(), 2);
    EXPECT_EQ(fTools->GroupTitle(0), "Draw");
    EXPECT_EQ(fTools->GroupTitle(1), "Video");
    RV_ToolBar* draw = fTools->Bar(0);
    EXPECT_EQ(draw->Shape(), RV_Point(100, 42));
    RV_Rect fifth;
    draw->GetButtonRect(4, &fifth);
    EXPECT_EQ(fifth.left, 0);
    EXPECT_EQ(fifth.top, 21);
    EXPECT_TRUE(draw->HasButton(3604));
    EXPECT_EQ(fTools->Bar(1)->Shape(), RV_Point(100, 21));

    const int line = RV_App::gRegularSmallFont->LineToLineHeight();
    EXPECT_EQ(draw->Frame().top, line + 5);
    EXPECT_EQ(fTools->Bar(1)->Frame().top, draw->Frame().bottom + 1 + line + 5);
    EXPECT_EQ(fTools->Shape(),
              RV_Point(fTools->Bar(1)->Frame().right + 2, fTools->Bar(1)->Frame().bottom + 2));

    EXPECT_STREQ(draw->ButtonTip(3600), "RV_AddPoint label (A)");
    EXPECT_STREQ(draw->ButtonTip(3604), "RV_DeletePoint label (E)");
    EXPECT_STREQ(draw->ButtonTip(3603), "RV_BindPoints label");
}

TEST_F(ToolWndTest, OneToolIsPressedAcrossTheBarsAndAButtonToolPressesNothing)
{
    Press(fTools->Bar(1), 0);
    EXPECT_EQ(fMain->CurTool(), Tool("RV_VideoTracking"));
    EXPECT_TRUE(fTools->Bar(1)->IsButtonOn(3605));

    Press(fTools->Bar(0), 1);
    EXPECT_EQ(fMain->CurTool(), Tool("RV_TranslatePoints"));
    EXPECT_TRUE(fTools->Bar(0)->IsButtonOn(3601));
    EXPECT_FALSE(fTools->Bar(1)->IsButtonOn(3605));

    Press(fTools->Bar(0), 2);
    EXPECT_EQ(Global("RUNS"), "1");
    EXPECT_EQ(fMain->CurTool(), Tool("RV_TranslatePoints"));
    EXPECT_TRUE(fTools->Bar(0)->IsButtonOn(3601));

    // The shortcut goes through the palette, which presses the tool.
    fMain->OnKeyDown('a', 0);
    EXPECT_EQ(fMain->CurTool(), Tool("RV_AddPoint"));
    EXPECT_TRUE(fTools->Bar(0)->IsButtonOn(3600));
    EXPECT_FALSE(fTools->Bar(0)->IsButtonOn(3601));
}

TEST_F(ToolWndTest, ADisabledCurrentToolGivesWayToTheFirstEnabledTool)
{
    Press(fTools->Bar(0), 0);
    ASSERT_EQ(fMain->CurTool(), Tool("RV_AddPoint"));
    Lua("ADD_ENABLED = false");
    fTools->Disenable();
    EXPECT_FALSE(fTools->Bar(0)->IsButtonEnabled(3600));
    EXPECT_TRUE(fTools->Bar(0)->IsButtonOn(3601));
    EXPECT_EQ(fMain->CurTool(), Tool("RV_TranslatePoints"));

    // Without a document every button is off.
    fTools->SetDoc(nullptr);
    fTools->Disenable();
    for (int code = 3600; code <= 3606; ++code) {
        RV_ToolBar* bar = fTools->Bar(code < 3605 ? 0 : 1);
        EXPECT_FALSE(bar->IsButtonEnabled(code)) << code;
    }
}

TEST_F(ToolWndTest, BeginnerModeShowsTheBeginnerToolsLargerWithTheirDescription)
{
    const int normalHeight = fTools->Shape().y;
    QuroGlobals::BeginnerMode = true;
    fMain->UpdateRelevantTools();
    fTools->SetupToolbars();
    EXPECT_EQ(fTools->CellWidth(), 49);
    EXPECT_EQ(fTools->CellHeight(), 41);
    EXPECT_STREQ(fTools->Title(), "Beginner's Mode Tools");
    // AddPoint and TranslatePoints in "Draw", TranslateLayer in "Video".
    ASSERT_EQ(fTools->CountBars(), 2);
    EXPECT_EQ(fTools->Bar(0)->Shape(), RV_Point(4 * 49, 41));
    RV_ToolBar* last = fTools->Bar(1);
    EXPECT_EQ(fTools->Shape().y, last->Frame().bottom + 2 + ToolWnd::kBeginnerPanelHeight);
    EXPECT_NE(fTools->Shape().y, normalHeight);

    // The codes name the full list: TranslateLayer is its seventh tool.
    EXPECT_TRUE(last->HasButton(3606));
    EXPECT_EQ(fTools->DemoteBeginnerMsg(3606), 3602);
    EXPECT_EQ(fTools->PromoteBeginnerMsg(3602), 3606);

    // The Video button shows with the current tool's description only.
    Press(last, 0);
    EXPECT_EQ(fMain->CurTool(), Tool("RV_TranslateLayer"));
    EXPECT_TRUE(fTools->VideoButtonShown());
    fTools->DrawBeginnerDescription(false, 0);
    EXPECT_FALSE(fTools->VideoButtonShown());
    const RV_Rect panel = fTools->BeginnerDescriptionRect();
    EXPECT_EQ(panel.top, last->Frame().bottom + 2);
    EXPECT_EQ(panel.bottom, fTools->VideoButton()->Frame().top - 4);

    // Pointing at the panel's empty area brings the current tool's description back.
    const RV_Rect f = fTools->LayerFrame();
    fBackend.MouseMove(fWnd, RV_Point(f.left + 3, f.top + panel.top + 3));
    EXPECT_EQ(fTools->DescriptionIndex(), -1);
    EXPECT_TRUE(fTools->VideoButtonShown());
}
