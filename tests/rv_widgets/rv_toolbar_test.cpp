/*
 * Checks a tool bar that draws its cells from whole-bar picture strips, one for each state. Each
 * strip is a single flat colour, so one pixel read from the layer image tells which state a cell
 * was drawn in. Most tests build the bar with Bar(), which hosts it in a headless window, then
 * send mouse events at cell centres and compare button states, pixels and the codes that reach the
 * recording layer. Roll-over notices take a separate path, to a handler set on the bar.
 */
#include "rv_widgets/rv_toolbar.h"

#include "rv_base/rv_baseimage.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

namespace {

// An opaque strip of one colour.
void Fill(RV_BaseImage* image, int width, int height, rgb_color c)
{
    // A fatal assertion leaves only the function it stands in, so after a failure here the calling
    // test still runs on.
    ASSERT_EQ(image->Initialize(width, height, 32), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->PixelPtr(x, y);
            // Bytes run alpha, red, green, blue; LayerPixel reads them back in the same order.
            p[0] = 255, p[1] = c.r, p[2] = c.g, p[3] = c.b;
        }
    }
}

const rgb_color kNormal{200, 200, 200, 255};
const rgb_color kPressed{255, 0, 0, 255};
const rgb_color kDisabled{0, 0, 255, 255};
const rgb_color kRollover{0, 255, 0, 255};

// Records the roll-over notices that reach it.
class RolloverLog : public RV_Handler {
public:
    void HandleMessage(RV_Message* message) override
    {
        int code = 0;
        codes.push_back(message->what);
        // A notice without a value is logged as -1, which no button code here uses, so both
        // vectors stay the same length.
        values.push_back(message->Get("rollover_msg", &code) ? code : -1);
    }
    std::vector<int> codes;
    std::vector<int> values;
};

}  // namespace

// A bar of 3 x 2 cells over 90 x 40 strips at window (10, 10): radio buttons 1, 2, 3 in the first
// row, a toggle (4) and a push button (5) in the second, the last cell empty.
class RV_ToolBarTest : public WidgetTest {
protected:
    // Must run before CellPixel or any look at fLayer, which is null until Host returns the layer.
    RV_ToolBar* Bar(bool rollover)
    {
        Fill(&fNormal, 90, 40, kNormal);
        Fill(&fPressed, 90, 40, kPressed);
        Fill(&fDisabled, 90, 40, kDisabled);
        Fill(&fRollover, 90, 40, kRollover);
        RV_ToolBar* bar =
            new RV_ToolBar(fNormal, fPressed, fDisabled, rollover ? fRollover.Image() : nullptr, 3);
        bar->SetButtonRange(3, 2);
        for (int i = 0; i < 3; ++i)
            bar->SetButtonInfo(i, 0, i + 1, "radio", RV_ToolBar::kRadio);
        bar->SetButtonInfo(0, 1, 4, "toggle", RV_ToolBar::kToggle);
        bar->SetButtonInfo(1, 1, 5, "", RV_ToolBar::kPush);
        bar->SetLocation(10, 10);
        fLayer = Host(bar);
        return bar;
    }
    // Window point in the middle of cell (col, row).
    static RV_Point Cell(int col, int row) { return RV_Point(10 + col * 30 + 15, 10 + row * 20 + 10); }
    // The layer covers the whole window from its origin, so a window point serves unchanged as a
    // point in the layer image. Cell (1, 0) is read at (55, 20).
    rgb_color CellPixel(int col, int row) { return LayerPixel(fLayer, Cell(col, row).x, Cell(col, row).y); }

    RV_BaseImage fNormal, fPressed, fDisabled, fRollover;
    RecordingLayer* fLayer = nullptr;
};

TEST_F(RV_ToolBarTest, CellsThatDoNotDivideTheWidthOverlapByOnePixel)
{
    RV_BaseImage strip;
    Fill(&strip, 100, 30, kNormal);
    RV_ToolBar bar(strip, strip, strip, nullptr, 3);
    EXPECT_EQ(bar.Shape(), RV_Point(100, 30));
    EXPECT_EQ(bar.PreferredSize(), RV_Point(100, 30));
    bar.SetButtonRange(3, 1);
    // Right and bottom are inclusive. The step is 100 / 3 = 33, and each cell ends on the column
    // where the next begins: x = 33 belongs to cells 0 and 1, and the last cell ends at 99, the
    // strip's last column.
    const RV_Rect expected[3] = {{0, 0, 33, 29}, {33, 0, 66, 29}, {66, 0, 99, 29}};
    for (int i = 0; i < 3; ++i) {
        RV_Rect r;
        bar.GetButtonRect(i, &r);
        EXPECT_EQ(r, expected[i]);
    }
    // Counts below 1 count as 1; cells above 31 are ignored.
    bar.SetButtonRange(0, -2);
    RV_Rect whole;
    bar.GetButtonRect(0, &whole);
    EXPECT_EQ(whole, RV_Rect(0, 0, 99, 29));
    bar.SetButtonInfo(32, 0, 9, "", RV_ToolBar::kPush);
    EXPECT_FALSE(bar.HasButton(9));
    // Cells without a code are never hit.
    bar.SetButtonInfo(0, 0, 0, "", RV_ToolBar::kPush);
    // The point lies inside the single remaining cell, so -1 comes from its code 0 and not from a
    // miss.
    EXPECT_EQ(bar.SelectButton(RV_Point(10, 10)), -1);
}

TEST_F(RV_ToolBarTest, RadioButtonsLatchOneAtATimeAndTheOnOneSendsNothing)
{
    RV_ToolBar* bar = Bar(false);
    Click(Cell(1, 0));
    EXPECT_TRUE(bar->IsButtonOn(2));
    EXPECT_EQ(fLayer->codes, std::vector<int>{2});
    EXPECT_TRUE(SameRGB(CellPixel(1, 0), kPressed));
    Click(Cell(0, 0));
    EXPECT_TRUE(bar->IsButtonOn(1));
    EXPECT_FALSE(bar->IsButtonOn(2));
    EXPECT_TRUE(SameRGB(CellPixel(1, 0), kNormal));
    // Button 1 is already on, so this click adds no third code.
    Click(Cell(0, 0));
    EXPECT_EQ(fLayer->codes, (std::vector<int>{2, 1}));
    // The button named here ends up on even though it was off before; the others are released.
    bar->UnsetAllButtons(3);
    EXPECT_TRUE(bar->IsButtonOn(3));
    EXPECT_FALSE(bar->IsButtonOn(1));
    EXPECT_TRUE(bar->IsActiveEnabled());
}

TEST_F(RV_ToolBarTest, ATogglePressedAndReleasedOverItselfFlips)
{
    RV_ToolBar* bar = Bar(false);
    fBackend.MouseDown(fWnd, Cell(0, 1));
    EXPECT_TRUE(SameRGB(CellPixel(0, 1), kPressed));
    // The pressed look follows the pointer off and on the button.
    fBackend.MouseMove(fWnd, Cell(2, 1));
    EXPECT_TRUE(SameRGB(CellPixel(0, 1), kNormal));
    // Releasing away from the button cancels the press: no flip and no code.
    fBackend.MouseUp(fWnd, Cell(2, 1));
    EXPECT_FALSE(bar->IsButtonOn(4));
    EXPECT_TRUE(fLayer->codes.empty());
    Click(Cell(0, 1));
    EXPECT_TRUE(bar->IsButtonOn(4));
    Click(Cell(0, 1));
    EXPECT_FALSE(bar->IsButtonOn(4));
    // Switching off sends the code just as switching on does.
    EXPECT_EQ(fLayer->codes, (std::vector<int>{4, 4}));
}

TEST_F(RV_ToolBarTest, ActivatingOnMouseDownLeavesPushButtonsToTheRelease)
{
    RV_ToolBar* bar = Bar(false);
    bar->ActivateOnMouseDown(true);
    fBackend.MouseDown(fWnd, Cell(2, 0));
    EXPECT_EQ(fLayer->codes, std::vector<int>{3});
    fBackend.MouseUp(fWnd, Cell(2, 0));
    // The code went out on the press, so the release must not send it twice.
    EXPECT_EQ(fLayer->codes, std::vector<int>{3});
    fBackend.MouseDown(fWnd, Cell(1, 1));
    EXPECT_EQ(fLayer->codes.size(), 1u);
    fBackend.MouseUp(fWnd, Cell(1, 1));
    EXPECT_EQ(fLayer->codes, (std::vector<int>{3, 5}));
}

TEST_F(RV_ToolBarTest, DisabledButtonsDrawFromTheDisabledStripAndIgnoreClicks)
{
    RV_ToolBar* bar = Bar(false);
    // Latching from code sends nothing, as the empty log further down shows.
    bar->SetButton(2, true);
    bar->EnableButton(2, false);
    EXPECT_TRUE(SameRGB(CellPixel(1, 0), kDisabled));
    EXPECT_FALSE(bar->IsButtonEnabled(2));
    // The active button is the latched one, 2, which has just been disabled.
    EXPECT_FALSE(bar->IsActiveEnabled());
    Click(Cell(1, 0));
    EXPECT_TRUE(fLayer->codes.empty());
    // The first enabled radio button is activated from outside.
    EXPECT_TRUE(bar->ActivateFirstButton());
    EXPECT_TRUE(bar->IsButtonOn(1));
    EXPECT_EQ(fLayer->codes, std::vector<int>{1});
    bar->DisableAllButtons();
    EXPECT_TRUE(SameRGB(CellPixel(0, 0), kDisabled));
    EXPECT_FALSE(bar->ActivateFirstButton());
    // No button has code 77; an unknown code counts as not enabled.
    EXPECT_FALSE(bar->IsButtonEnabled(77));
}

TEST_F(RV_ToolBarTest, RolloverNoticesNeedARolloverStripButTooltipsDoNot)
{
    RV_ToolBar* bar = Bar(true);
    RolloverLog log;
    bar->SetRolloverHandler(&log, 900);
    fBackend.MouseMove(fWnd, Cell(1, 0));
    EXPECT_TRUE(SameRGB(CellPixel(1, 0), kRollover));
    // One pixel further is still the same cell, so no second notice for button 2 is logged.
    fBackend.MouseMove(fWnd, Cell(1, 0) + RV_Point(1, 0));
    fBackend.MouseMove(fWnd, Cell(2, 1));  // the empty cell: the roll-over ends
    EXPECT_TRUE(SameRGB(CellPixel(1, 0), kNormal));
    EXPECT_EQ(log.codes, (std::vector<int>{900, 900}));
    EXPECT_EQ(log.values, (std::vector<int>{2, -1}));
    // The tooltip keeps the last button's text after the pointer has left it.
    EXPECT_STREQ(bar->ToolTip()->Text(), "radio");
}

TEST_F(RV_ToolBarTest, WithoutARolloverStripNoNoticeIsSent)
{
    RV_ToolBar* bar = Bar(false);
    RolloverLog log;
    bar->SetRolloverHandler(&log, 900);
    fBackend.MouseMove(fWnd, Cell(0, 1));
    fBackend.MouseMove(fWnd, Cell(2, 1));
    EXPECT_TRUE(log.codes.empty());
    EXPECT_STREQ(bar->ToolTip()->Text(), "toggle");
    fBackend.AdvanceClock(2.0);
    // -1 means that no button is rolled over.
    EXPECT_EQ(bar->RolloverButton(), -1);
}
