#include "rv_widgets/rv_tooltip.h"

#include "rv_widgets/rv_button.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

class RV_ToolTipTest : public WidgetTest {
protected:
    // A 60 x 40 image button with a tooltip at where (layer coordinates) of a 400 x 300 window.
    RV_Button* Button(RV_Point where = RV_Point(20, 20))
    {
        RV_Button* button = new RV_Button(nullptr, "Help text", false, 1, false, 3);
        button->SetShape(60, 40);
        button->SetLocation(where.x, where.y);
        Host(button, RV_Rect(100, 100, 499, 399));
        return button;
    }
    void Move(RV_Point p) { fBackend.MouseMove(fWnd, p); }
    // The mouse stops at p and stays past the show delay.
    void RestAt(RV_Point p)
    {
        Move(p);
        fBackend.AdvanceClock(0.8);
    }
};

TEST_F(RV_ToolTipTest, ItShowsThreeQuartersOfASecondAfterTheMouseStops)
{
    RV_Button* button = Button();
    RV_ToolTip* tip = button->ToolTip();
    Move(RV_Point(30, 30));
    fBackend.AdvanceClock(0.5);
    Move(RV_Point(31, 30));  // a move restarts the delay
    fBackend.AdvanceClock(0.5);
    EXPECT_FALSE(tip->IsShown());
    fBackend.AdvanceClock(0.25);
    ASSERT_TRUE(tip->IsShown());
    EXPECT_EQ(RV_ToolTip::gCurrentToolTip, tip);
    EXPECT_EQ(tip->Window(), fWnd);
    // 20 pixels below the mouse; text width + 14 by line height + 4.
    EXPECT_EQ(tip->Frame().left, 31);
    EXPECT_EQ(tip->Frame().top, 50);
    EXPECT_EQ(tip->Shape(), RV_Point(9 * 6 + 14, 14 + 4));
    // Hidden 3 s later although the mouse stays.
    fBackend.AdvanceClock(2.9);
    EXPECT_TRUE(tip->IsShown());
    fBackend.AdvanceClock(0.2);
    EXPECT_FALSE(tip->IsShown());
    EXPECT_EQ(fWnd->CountLayers(), 1);
    EXPECT_EQ(RV_ToolTip::gCurrentToolTip, nullptr);
}

TEST_F(RV_ToolTipTest, MovingElevenPixelsAwayHidesItTenKeepsIt)
{
    RV_Button* button = Button();
    RV_ToolTip* tip = button->ToolTip();
    RestAt(RV_Point(30, 30));
    ASSERT_TRUE(tip->IsShown());
    Move(RV_Point(40, 20));
    EXPECT_TRUE(tip->IsShown());
    Move(RV_Point(41, 30));
    EXPECT_FALSE(tip->IsShown());
    // A mouse that has moved away when the delay ends shows nothing.
    Move(RV_Point(30, 30));
    fBackend.MouseMove(fWnd, RV_Point(30, 30));
    RV_Message far;
    fWnd->OnMouseMove(RV_Point(300, 250), 0, &far);  // outside the button: no new Go
    fBackend.AdvanceClock(1);
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(RV_ToolTipTest, NearTheEdgesItMovesInside)
{
    RV_Button* button = Button(RV_Point(330, 250));
    RestAt(RV_Point(380, 285));
    RV_ToolTip* tip = button->ToolTip();
    ASSERT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->Frame().right, 399 - 6);
    EXPECT_EQ(tip->Frame().top, 285 - 20);
}

// A window narrower than the text (60 pixels: 40 for the text, 6 pixels a character): the text
// wraps at a blank, else after a "/", else inside a word, and the box stays inside the window.
TEST_F(RV_ToolTipTest, AWideTextWrapsToTheWindowAtBlanksSlashesOrInsideAWord)
{
    RV_Button* button = new RV_Button(nullptr, "Two words", false, 1, false, 3);
    button->SetShape(40, 40);
    Host(button, RV_Rect(100, 100, 159, 199));
    RestAt(RV_Point(5, 5));
    RV_ToolTip* tip = button->ToolTip();
    ASSERT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->Lines(), (std::vector<RV_String>{"Two", "words"}));
    EXPECT_EQ(tip->Shape(), RV_Point(5 * 6 + 14, 14 + 4 + 14));

    const struct {
        const char* text;
        std::vector<RV_String> lines;
    } cases[] = {
        {"Fits", {"Fits"}},
        {"Unbreakabletext", {"Unbrea", "kablet", "ext"}},
        {"/ab/cdefgh/ij", {"/ab/", "cdefgh", "/ij"}},
        {"a b/cdefgh", {"a", "b/", "cdefgh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RV_ToolTip other;
        other.Go(fWnd, RV_Point(50, 5), c.text);
        EXPECT_EQ(other.Lines(), c.lines);
        EXPECT_GE(other.Frame().left, 0);
        EXPECT_LE(other.Frame().right, fWnd->Bounds().right);
        EXPECT_EQ(other.Shape().y, 14 * static_cast<int>(c.lines.size()) + 4);
    }
}

TEST_F(RV_ToolTipTest, DisablingHidesTheVisibleTooltipAndShowsNoMore)
{
    RV_Button* button = Button();
    RV_ToolTip* tip = button->ToolTip();
    RestAt(RV_Point(30, 30));
    ASSERT_TRUE(tip->IsShown());
    RV_ToolTip::DisableAllTooltips(true);
    EXPECT_FALSE(tip->IsShown());
    RestAt(RV_Point(32, 30));
    EXPECT_FALSE(tip->IsShown());
    EXPECT_EQ(RV_ToolTip::gCurrentToolTip, tip);  // current, never added
    RV_ToolTip::DisableAllTooltips(false);
    tip->RemoveMe();
    EXPECT_EQ(RV_ToolTip::gCurrentToolTip, nullptr);
}

TEST_F(RV_ToolTipTest, AClickOnTheTooltipHidesItAndReachesWhatIsUnder)
{
    RV_Button* button = Button();
    RV_ToolTip* tip = button->ToolTip();
    RestAt(RV_Point(30, 55));
    ASSERT_TRUE(tip->IsShown());
    // The box lies at (30, 75), outside the button; a click there goes to the layer below.
    fBackend.MouseDown(fWnd, RV_Point(35, 78));
    EXPECT_FALSE(tip->IsShown());
    fBackend.MouseUp(fWnd, RV_Point(35, 78));
    EXPECT_EQ(fWnd->CountLayers(), 1);
}

TEST_F(RV_ToolTipTest, AnotherTextWhileShownMovesTheBoxAndRestartsTheHideTimer)
{
    RV_Button* button = Button();
    RV_ToolTip* tip = button->ToolTip();
    RestAt(RV_Point(30, 30));
    ASSERT_TRUE(tip->IsShown());
    fBackend.AdvanceClock(2);
    tip->Go(fWnd, RV_Point(35, 32), "Longer help text");
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->Frame().left, 35);
    EXPECT_EQ(tip->Shape().x, 16 * 6 + 14);
    fBackend.AdvanceClock(2);
    EXPECT_TRUE(tip->IsShown());  // the 3 s count again from the new text
    fBackend.AdvanceClock(1.1);
    EXPECT_FALSE(tip->IsShown());
}
