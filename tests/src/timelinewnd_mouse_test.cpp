// The Timeline palette's mouse editing and commands on the headless backend, docked in the main
// window, on the first layer of a new document.
#include "src/timelinewnd.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/mainlayer.h"
#include "tests/src/timeline_panel_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Presses, moves, wheel steps and command codes are fed to the palette, and the tests check the
// keys, marks, frames, undo steps or pixels that result. The base fixture turns frames and rows
// into points by scanning the palette's own pick functions, and the fixtures derived from it add
// menu choices, graph geometry and Sequencer rows. Tests that write to a channel directly call
// UpdatePalette before they use the marks, because the palette keeps its own picture of the keys.
// The play range, the degrees switch and the onion switch are globals, so they have to be put back
// after use.
constexpr unsigned kLeft = 1, kRight = 2;

}  // namespace

// Base of the menu, graph and Sequencer fixtures below. It works in radians and remembers the
// translation row, which most key tests use.
class TimelineMouseTest : public TimelinePanelTest {
protected:
    void SetUp() override
    {
        TimelinePanelTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be checked before the palette is used here.
        if (HasFatalFailure())
            return;
        // In radians the graph shows rotation values as they are stored; a test that needs degrees
        // switches them on itself.
        QuroGlobals::UseDegreesInTimeline = false;
        fTranslationRow = RowOf(10000);
        ASSERT_GE(fTranslationRow, 0);
    }
    void TearDown() override
    {
        // These are set to fixed values and not to saved ones. GoogleTest runs TearDown even when
        // SetUp failed, so nothing here may depend on how far SetUp came.
        QuroGlobals::UseDegreesInTimeline = true;
        gPlayStart = gPlayEnd = -1;
        TimelinePanelTest::TearDown();
    }
    // Keys on both sides of the gap after Path Following, so that four rows show.
    void KeySeveralRows()
    {
        Layer()->fTranslation.SetValue(5, RV_Vector3(1, 0, 0));
        Layer()->fRotationZ.SetValue(5, 1.0f);
        Layer()->fFollowing.SetValue(5, 0.5f);
        Layer()->fVisibility.SetValue(5, false);
        fTimeline->UpdatePalette(false);
    }
    // The x component of each new key equals its frame. The channel already has a key at 0, so
    // KeyTranslation({5}) leaves keys at 0 and 5.
    void KeyTranslation(std::initializer_list<int> frames)
    {
        for (int f : frames)
            Layer()->fTranslation.SetValue(f, RV_Vector3(static_cast<float>(f), 0, 0));
        fTimeline->UpdatePalette(false);
    }
    // Includes the key at frame 0, which is why the expected lists in the tests begin with 0.
    std::vector<int> KeyFrames() const
    {
        std::vector<int> frames;
        for (int i = 0; i < Layer()->fTranslation.CountKeys(); ++i)
            frames.push_back(Layer()->fTranslation.GetKeyWhen(i));
        return frames;
    }
    // An x in the ruler that picks the frame, found by scanning (so the pick arithmetic is not reused).
    int XOf(int frame) const
    {
        const RV_Rect r = fTimeline->TimeRect();
        for (int x = r.left; x <= r.right; ++x) {
            // The first hit is the leftmost pixel that picks the frame, so a move of one pixel to
            // the right stays on it when frames are wider than that.
            if (fTimeline->PickFrame(RV_Point(x, r.top)) == frame)
                return x;
        }
        // ADD_FAILURE is used because ASSERT macros need a function returning void; the test is
        // marked as failed and goes on with a usable coordinate.
        ADD_FAILURE() << "frame " << frame << " is not on screen";
        return r.left;
    }
    // A y in the key area on the row.
    int YOf(int row) const
    {
        const RV_Rect r = fTimeline->KeyframeRect();
        for (int y = r.top; y <= r.bottom; ++y) {
            // The first y that picks the row is its top edge. The result lies 2 pixels inside the
            // row, and a caller that needs the edge subtracts them again.
            if (fTimeline->PickChannel(RV_Point(r.left, y)) == row)
                return y + 2;
        }
        ADD_FAILURE() << "row " << row << " is not on screen";
        return r.top;
    }
    RV_Point Ruler(int frame) const { return RV_Point(XOf(frame), fTimeline->TimeRect().top + 2); }
    RV_Point Key(int row, int frame) const { return RV_Point(XOf(frame), YOf(row)); }
    void Click(RV_Point p, unsigned button, unsigned modifiers)
    {
        RV_Message message(0);
        // Press and release share the point and the message, so the palette sees no movement
        // between them.
        fTimeline->OnMouseDown(p, button, modifiers, &message);
        fTimeline->OnMouseUp(p, button, modifiers, &message);
    }
    void Drag(RV_Point from, std::initializer_list<RV_Point> path, unsigned modifiers)
    {
        RV_Message message(0);
        fTimeline->OnMouseDown(from, kLeft, modifiers, &message);
        // The release happens at the last point of the path, or at the press point when the path
        // is empty.
        RV_Point last = from;
        for (RV_Point p : path) {
            fTimeline->OnMouseMove(p, modifiers, &message);
            last = p;
        }
        fTimeline->OnMouseUp(last, kLeft, modifiers, &message);
    }
    bool Selected(int row, int frame) const
    {
        return fTimeline->KeyMark(row, frame) & TimelineWnd::kSelectedBit;
    }

    int fTranslationRow = -1;
};

// ---------------------------------------------------------------------------------------------
// Ruler
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineMouseTest, RulerClicksSetThePlayRangeAndTheDocumentRange)
{
    // State before the click, the click itself, and the state wanted after it. A play bound of -1
    // means that the bound is not set.
    struct Case {
        int playStart, playEnd, docStart, docEnd;
        int frame;
        unsigned button, modifiers;
        int wantPlayStart, wantPlayEnd, wantDocStart, wantDocEnd;
    };
    // With a play range of 10 to 20, a command-left-click at 25 passes the end, so the start
    // becomes 25 and the end is dropped. A command-right-click at 5 sets the end to 5 and drops
    // the start; at 10, the start itself, it drops the start and keeps 20. An option-click outside
    // the document range moves the bound it passes: 150 becomes the end of 0 to 100, and 30
    // becomes the start of 50 to 100.
    const Case cases[] = {
        {-1, -1, 0, 100, 0, kLeft, kCommand, -1, -1, 0, 100},
        {10, 20, 0, 100, 25, kLeft, kCommand, 25, -1, 0, 100},
        {10, 20, 0, 100, 10, kRight, kCommand, -1, 20, 0, 100},
        {10, 20, 0, 100, 5, kRight, kCommand, -1, 5, 0, 100},
        {-1, -1, 0, 100, 40, kRight, kOption, -1, -1, 0, 40},
        {-1, -1, 0, 100, 150, kLeft, kOption, -1, -1, 0, 150},
        {-1, -1, 50, 100, 30, kRight, kOption, -1, -1, 30, 100},
    };
    // One pixel per frame brings frame 150 onto the screen; the scrollbars are brought in line
    // with the new width before points are looked up.
    fTimeline->SetFrameWidth(1);
    fTimeline->FixupScrollbars();
    for (const Case& c : cases) {
        // All four bounds are set again for each row, so no row depends on the clicks before it.
        gPlayStart = c.playStart;
        gPlayEnd = c.playEnd;
        Doc()->SetStartFrame(c.docStart);
        Doc()->SetEndFrame(c.docEnd);
        Click(Ruler(c.frame), c.button, c.modifiers);
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " modifiers " << c.modifiers);
        EXPECT_EQ(gPlayStart, c.wantPlayStart);
        EXPECT_EQ(gPlayEnd, c.wantPlayEnd);
        EXPECT_EQ(Doc()->StartFrame(), c.wantDocStart);
        EXPECT_EQ(Doc()->EndFrameValue(), c.wantDocEnd);
        // The control bar's "of" field follows a range set here, as after Project Settings.
        if (c.modifiers == kOption) {
            EXPECT_STREQ(fWnd->GetMainLayer()->EndFrameField()->Value(),
                         std::to_string(c.wantDocEnd).c_str());
        }
    }
}

TEST_F(TimelineMouseTest, ScrubbingTheRulerMovesTheCurrentFrame)
{
    RV_Message message(0);
    fTimeline->OnMouseDown(Ruler(4), kLeft, 0, &message);
    // The press alone already moves the current frame, before any mouse move.
    EXPECT_EQ(Doc()->CurFrame(), 4);
    fTimeline->OnMouseMove(Ruler(9), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 9);
    fTimeline->OnMouseUp(Ruler(9), kLeft, 0, &message);
    EXPECT_FALSE(fTimeline->IsDragging());
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineMouseTest, ADraggedKeyStopsAtFrameOne)
{
    KeyTranslation({5});
    // The path goes past the limit on purpose: frame 3 first, then frame 0. The key stops at 1 and
    // so does not overwrite the key at 0.
    Drag(Key(fTranslationRow, 5), {Key(fTranslationRow, 3), Key(fTranslationRow, 0)}, 0);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 1}));
}

TEST_F(TimelineMouseTest, ClickingAKeySelectsOnlyItAndShiftClickUnselectsIt)
{
    KeyTranslation({5, 10});
    Click(Key(fTranslationRow, 5), kLeft, 0);
    Click(Key(fTranslationRow, 10), kLeft, kShift);
    EXPECT_TRUE(Selected(fTranslationRow, 5));
    EXPECT_TRUE(Selected(fTranslationRow, 10));
    // A second shift-click on the same key takes it out of the selection and leaves the other key
    // selected.
    Click(Key(fTranslationRow, 10), kLeft, kShift);
    EXPECT_TRUE(Selected(fTranslationRow, 5));
    EXPECT_FALSE(Selected(fTranslationRow, 10));
    // Without shift the clicked key replaces the selection, so 5 is dropped while 10 comes back.
    Click(Key(fTranslationRow, 10), kLeft, 0);
    EXPECT_FALSE(Selected(fTranslationRow, 5));
    EXPECT_TRUE(Selected(fTranslationRow, 10));
}

TEST_F(TimelineMouseTest, OptionDragScalesFromAnEndKeyAndDragsFromAMiddleOne)
{
    KeyTranslation({5, 10, 15});
    for (int f : {5, 10, 15})
        fTimeline->SetMarkBits(fTranslationRow, f, TimelineWnd::kSelectedBit, true);
    // The middle key gives a plain move in spite of the option key: 10 to 12 is a shift of 2, so
    // 5, 10, 15 become 7, 12, 17. The unselected key at 0 stays.
    Drag(Key(fTranslationRow, 10), {Key(fTranslationRow, 12)}, kOption);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 7, 12, 17}));

    // From the last key about the first: 7..17 becomes 7..27.
    Drag(Key(fTranslationRow, 17), {Key(fTranslationRow, 27)}, kOption);
    // The factor is (27 - 7) / (17 - 7) = 2, so the middle key goes from 12 to 7 + 5 * 2 = 17.
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 7, 17, 27}));
}

TEST_F(TimelineMouseTest, ARubberBandBelowTheLastRowFlipsEveryVisibleRow)
{
    KeySeveralRows();
    const RV_Rect area = fTimeline->KeyframeRect();
    int below = area.bottom - 2;
    // The drag has to start where no row is hit; if the rows reached this far down, the test would
    // check something else.
    ASSERT_LT(fTimeline->PickChannel(RV_Point(area.left, below)), 0) << "the rows fill the palette";
    // One frame is selected beforehand to tell flipping from setting: after the band, frame 4 of
    // this row is off while 3, 5 and 6 are on.
    fTimeline->SetMarkBits(fTranslationRow, 4, TimelineWnd::kSelectedBit, true);
    Drag(RV_Point(XOf(3), below - 3), {RV_Point(XOf(6), below)}, kShift);
    int flipped = 0;
    for (int row = 0; row < fTimeline->RowCount(); ++row) {
        // Rows that are not shown take no part in the band and are not counted.
        if (!fTimeline->IsChannelVisible(row))
            continue;
        for (int f = 3; f <= 6; ++f)
            EXPECT_EQ(Selected(row, f), !(row == fTranslationRow && f == 4)) << row << " " << f;
        ++flipped;
    }
    // The four rows are those keyed by KeySeveralRows; the count also keeps the loop from passing
    // with no visible row.
    EXPECT_EQ(flipped, 4);
    // Frames 2 and 7 lie just outside the band of 3 to 6 and show that both of its edges are
    // exact.
    EXPECT_FALSE(Selected(fTranslationRow, 2));
    EXPECT_FALSE(Selected(fTranslationRow, 7));
}

TEST_F(TimelineMouseTest, ARubberBandInTheBlankBetweenTwoRowsChangesNothing)
{
    KeySeveralRows();
    int gapRow = -1;
    for (int row = 0; row < fTimeline->RowCount() && gapRow < 0; ++row) {
        // The blank follows a visible row that has a separator after it, and the first such row is
        // enough.
        if (fTimeline->IsChannelVisible(row) && fTimeline->Row(row).separatorAfter)
            gapRow = row;
    }
    ASSERT_GE(gapRow, 0);
    // YOf lies 2 pixels inside the row, so taking 2 off gives the row's top, and one row height
    // further down the blank begins.
    const int gapTop = YOf(gapRow) - 2 + TimelineWnd::kRowHeight;
    const RV_Rect area = fTimeline->KeyframeRect();
    ASSERT_LT(fTimeline->PickChannel(RV_Point(area.left, gapTop + 3)), 0);
    // Both ends stay within the blank, 3 and 10 pixels below its top, so the band touches neither
    // neighbouring row.
    Drag(RV_Point(XOf(3), gapTop + 3), {RV_Point(XOf(6), gapTop + 10)}, kShift);
    for (int row = 0; row < fTimeline->RowCount(); ++row) {
        for (int f = 0; f < 10; ++f)
            EXPECT_FALSE(Selected(row, f)) << row << " " << f;
    }
}

TEST_F(TimelineMouseTest, TheWheelStepsFramesAndStopsAtFrameZero)
{
    RV_Message message(0);
    Doc()->SetCurFrame(1);
    // A positive step goes back in time and a negative one forward. The second step back finds
    // frame 0 and stays there.
    fTimeline->OnMouseWheel(1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 0);
    fTimeline->OnMouseWheel(1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 0);
    fTimeline->OnMouseWheel(-1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 1);
    // A message already marked as handled must be ignored; otherwise the same wheel step would
    // count twice.
    message.Set("HandledMouseWheel", true);
    fTimeline->OnMouseWheel(-1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 1);
}

TEST_F(TimelineMouseTest, ClickingAnOnionMarkerRemovesItAndAClickInTheStripAddsOne)
{
    // The strip is used with onion skins on; the switch is set back at the end of the test,
    // because this fixture's TearDown does not touch it.
    gOnionsEnabled = true;
    const RV_Point strip(XOf(6), fTimeline->OnionRect().top + 4);
    Click(strip, kLeft, 0);
    // The first click fills the first slot with the frame under the mouse.
    EXPECT_EQ(gOnionFrame[0], 6);
    Click(strip, kLeft, 0);
    // The second click hits the marker just made and frees its slot; a value below kFreeOnionSlot
    // stands for a free one.
    EXPECT_LT(gOnionFrame[0], kFreeOnionSlot);
    gOnionsEnabled = false;
}

// ---------------------------------------------------------------------------------------------
// Cycle keys and the key menu
// ---------------------------------------------------------------------------------------------

// A command-drag on a cycle key moves every selected cycle key's frames back by the drag and its
// absolute target the other way, step by step with the floors 1 and 0; other keys stay as they are.
TEST_F(TimelineMouseTest, ACommandDragOnACycleKeyRetargetsEverySelectedCycleKey)
{
    const int rotationRow = RowOf(10002);
    ASSERT_GE(rotationRow, 0);
    for (int f : {10, 20, 30})
        Layer()->fRotationZ.SetValue(f, static_cast<float>(f));
    // Rotation uses the relative form, 10 frames back with -1 as target; translation below uses
    // the absolute form, target 5 with -1 as frames back. One drag has to handle both.
    Layer()->fRotationZ.SetKeyInterp(20, INTERP_CYCLE, 10, -1);
    Layer()->fRotationZ.SetKeyInterp(30, INTERP_CYCLE, 4, -1);  // not selected
    KeyTranslation({10, 20});
    Layer()->fTranslation.SetKeyInterp(20, INTERP_CYCLE, -1, 5);
    fTimeline->UpdatePalette(false);
    // The drag is meant for keys the palette shows as cycle keys, so both marks are checked before
    // anything is pressed.
    ASSERT_TRUE(fTimeline->KeyMark(rotationRow, 20) & TimelineWnd::kCycleBit);
    ASSERT_TRUE(fTimeline->KeyMark(fTranslationRow, 20) & TimelineWnd::kCycleBit);
    fTimeline->SetMarkBits(rotationRow, 20, TimelineWnd::kSelectedBit, true);
    fTimeline->SetMarkBits(fTranslationRow, 20, TimelineWnd::kSelectedBit, true);
    // Clearing the flag and counting the undo steps just before the press lets the next checks see
    // what the press alone does.
    Doc()->SetDirty(false);
    const int undoSteps = Doc()->CountUndoSteps();

    struct Step {
        int frame;
        float back, target;  // rotation's frames back, translation's target after the step
    };
    // D = previous frame - frame: back + D (at least 1), target - D (at least 0).
    const Step steps[] = {{23, 7, 8}, {30, 1, 15}, {25, 6, 10}, {5, 26, 0}};
    RV_Message message(0);
    fTimeline->OnMouseDown(Key(rotationRow, 20), kLeft, kCommand, &message);
    EXPECT_TRUE(Doc()->IsDirty());
    // The undo step is taken at the press. The count is checked again after the release, so the
    // moves in between must add none.
    EXPECT_EQ(Doc()->CountUndoSteps(), undoSteps + 1);
    EXPECT_TRUE(Selected(fTranslationRow, 20)) << "an already selected key keeps the others";
    // Each step works on the result of the one before, floors included. Moving 20 to 23 gives 10 -
    // 3 = 7 and 5 + 3 = 8; 23 to 30 gives 0, held at 1, and 15; 30 to 25 gives 1 + 5 = 6 and 10;
    // 25 to 5 gives 26 and -10, held at 0. Counted from the press instead, frame 25 would give 5
    // and not 6.
    for (const Step& step : steps) {
        fTimeline->OnMouseMove(Key(rotationRow, step.frame), kCommand, &message);
        int mode = -1;
        float back = 0, target = 0;
        Layer()->fRotationZ.GetKeyInterp(20, &mode, &back, &target);
        EXPECT_EQ(mode, INTERP_CYCLE) << step.frame;
        EXPECT_FLOAT_EQ(back, step.back) << step.frame;
        // The form not in use keeps its -1, so a drag never turns a relative key into an absolute
        // one or the reverse.
        EXPECT_FLOAT_EQ(target, -1) << step.frame;
        Layer()->fTranslation.GetKeyInterp(20, &mode, &back, &target);
        EXPECT_EQ(mode, INTERP_CYCLE) << step.frame;
        EXPECT_FLOAT_EQ(back, -1) << step.frame;
        EXPECT_FLOAT_EQ(target, step.target) << step.frame;
    }
    fTimeline->OnMouseUp(Key(rotationRow, 5), kLeft, kCommand, &message);
    EXPECT_EQ(Doc()->CountUndoSteps(), undoSteps + 1);

    int mode = -1;
    float back = 0, target = 0;
    // This cycle key is on the dragged row but was not selected, so it keeps its 4 frames back.
    Layer()->fRotationZ.GetKeyInterp(30, &mode, &back, &target);
    EXPECT_EQ(mode, INTERP_CYCLE);
    EXPECT_FLOAT_EQ(back, 4);
    // The command-drag changes what the cycle keys point to and not where they are, so the frames
    // are the same as before.
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 10, 20}));
    EXPECT_TRUE(Layer()->fRotationZ.HasKey(20));
    EXPECT_TRUE(fTimeline->KeyMark(rotationRow, 20) & TimelineWnd::kCycleBit);
}

// The item the key menu shows checked for the selected key's interpolation.
TEST_F(TimelineMouseTest, TheKeyMenuOnAKeyChecksItsInterpolation)
{
    struct Case {
        int mode;
        // Code of the item that should carry the check mark; a pose key has no item of its own.
        int checked;  // -1: nothing
    };
    const Case cases[] = {{INTERP_LINEAR, 7026}, {INTERP_SMOOTH, 7024},  {INTERP_EASE, 7025},
                          {INTERP_STEP, 7027},   {INTERP_NOISY, 7028},   {INTERP_CYCLE, 7029},
                          {INTERP_POSE, -1},     {INTERP_EASE_IN, 7030}, {INTERP_EASE_OUT, 7031}};
    const int items[] = {7024, 7025, 7026, 7027, 7028, 7029, 7030, 7031};
    KeyTranslation({10});
    RV_Menu* menu = fTimeline->KeyMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        Layer()->fTranslation.SetKeyInterp(10, c.mode, c.mode == INTERP_POSE ? 0 : -1, -1);
        fTimeline->UpdatePalette(false);
        // The right-click both selects the key and opens the menu, and the check marks are set for
        // that selection.
        Click(Key(fTranslationRow, 10), kRight, 0);
        ASSERT_TRUE(menu->IsShown());
        EXPECT_TRUE(Selected(fTranslationRow, 10));
        EXPECT_TRUE(menu->IsEnabled(7023));
        // The code 7023 adds a key and is no interpolation, so it can be chosen here but is not
        // checked.
        EXPECT_FALSE(menu->IsChecked(7023));
        for (int code : items) {
            EXPECT_TRUE(menu->IsEnabled(code)) << code;
            EXPECT_EQ(menu->IsChecked(code), code == c.checked) << code;
        }
        // The menu is closed by hand because no item was chosen; the next round has to open it
        // anew with fresh check marks.
        menu->RemoveMe();
    }

    // Two selected keys of different interpolations check nothing.
    KeyTranslation({20});
    Layer()->fTranslation.SetKeyInterp(10, INTERP_LINEAR, -1, -1);
    Layer()->fTranslation.SetKeyInterp(20, INTERP_STEP, -1, -1);
    fTimeline->UpdatePalette(false);
    fTimeline->SetMarkBits(fTranslationRow, 20, TimelineWnd::kSelectedBit, true);
    // Shift keeps key 20 in the selection; a plain right-click would leave key 10 alone and one
    // item checked.
    Click(Key(fTranslationRow, 10), kRight, kShift);
    ASSERT_TRUE(menu->IsShown());
    EXPECT_TRUE(Selected(fTranslationRow, 20));
    EXPECT_EQ(menu->FirstChecked(), -1);
    menu->RemoveMe();
}

TEST_F(TimelineMouseTest, TheKeyMenuOnABooleanKeyOffersOnlyStepAndCycle)
{
    const int visibilityRow = RowOf(10012);
    ASSERT_GE(visibilityRow, 0);
    Layer()->fVisibility.SetValue(10, false);
    fTimeline->UpdatePalette(false);
    Click(Key(visibilityRow, 10), kRight, 0);
    RV_Menu* menu = fTimeline->KeyMenu();
    ASSERT_TRUE(menu->IsShown());
    EXPECT_TRUE(menu->IsEnabled(7023));
    // A boolean has no values between true and false, so only step (7027) and cycle (7029) can be
    // used.
    for (int code : {7024, 7025, 7026, 7027, 7028, 7029, 7030, 7031})
        EXPECT_EQ(menu->IsEnabled(code), code == 7027 || code == 7029) << code;
    EXPECT_EQ(menu->FirstChecked(), -1);
    menu->RemoveMe();
}

// Adds choosing a menu item through the window's mouse events, so the menu's own tracking and
// timing take part in the test.
class TimelineKeyMenuTest : public TimelineMouseTest {
protected:
    // Chooses the item of a shown menu the way the mouse does: after the menu's opening delay, a
    // release on the item, then its blink.
    void Choose(int code)
    {
        RV_Menu* menu = fTimeline->KeyMenu();
        ASSERT_TRUE(menu->IsShown());
        int index = -1;
        for (int i = 0; i < menu->CountItems() && index < 0; ++i) {
            // The item is looked up by its code, so the tests do not depend on the order of the
            // menu.
            if (menu->ItemMessage(i) == code)
                index = i;
        }
        ASSERT_GE(index, 0);
        const RV_Rect r = menu->ItemRect(index);
        // The item's rectangle is relative to the menu's frame, so the two are added. The point is
        // 3 pixels in from the right edge, at half the item's height.
        const RV_Point p(menu->Frame().left + r.right - 3, menu->Frame().top + r.top + r.Height() / 2);
        RV_Wnd* wnd = fTimeline->Window();
        ASSERT_NE(wnd, nullptr);
        fBackend.AdvanceClock(0.6);
        fBackend.MouseMove(wnd, p);
        fBackend.MouseUp(wnd, p);
        // The command has been carried out by the end of this wait, so callers can check the keys
        // as soon as Choose returns.
        fBackend.AdvanceClock(1.0);
        EXPECT_FALSE(menu->IsShown());
    }
};

TEST_F(TimelineKeyMenuTest, ChoosingAnInterpolationSetsItOnTheSelectedKeys)
{
    struct Case {
        int code, mode;
    };
    // Noise (7028) and cycle (7029) are left out because they open a dialog for their values
    // instead of setting the mode at once.
    const Case cases[] = {{7024, INTERP_SMOOTH}, {7025, INTERP_EASE},    {7026, INTERP_LINEAR},
                          {7027, INTERP_STEP},   {7030, INTERP_EASE_IN}, {7031, INTERP_EASE_OUT}};
    KeyTranslation({10, 20, 30});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.code);
        // The keys start as noisy, a mode that none of the items sets, so each choice makes a
        // visible change and an untouched key can be recognized.
        for (int f : {10, 20, 30})
            Layer()->fTranslation.SetKeyInterp(f, INTERP_NOISY, 0.1f, 0.5f);
        fTimeline->UpdatePalette(false);
        fTimeline->SetMarkBits(fTranslationRow, 20, TimelineWnd::kSelectedBit, true);
        const int undoSteps = Doc()->CountUndoSteps();
        Doc()->SetDirty(false);
        // Key 20 is already marked; shift adds key 10 to it, and key 30 stays outside the
        // selection.
        Click(Key(fTranslationRow, 10), kRight, kShift);
        Choose(c.code);
        EXPECT_EQ(Layer()->fTranslation.GetKeyInterpMode(10), c.mode);
        EXPECT_EQ(Layer()->fTranslation.GetKeyInterpMode(20), c.mode);
        EXPECT_EQ(Layer()->fTranslation.GetKeyInterpMode(30), INTERP_NOISY);
        EXPECT_TRUE(Doc()->IsDirty());
        // Two keys are changed in one undo step, so a single Undo takes back the whole choice.
        EXPECT_EQ(Doc()->CountUndoSteps(), undoSteps + 1);
        // The mask removes the selected bit and leaves the other bits, so the next round starts
        // without a selection but with its key marks.
        fTimeline->MaskAllMarks(static_cast<uint8_t>(~TimelineWnd::kSelectedBit));
    }
}

TEST_F(TimelineKeyMenuTest, AddKeyframeFromTheMenuOnABlankFrameKeysItsCurrentValue)
{
    const int rotationRow = RowOf(10002);
    ASSERT_GE(rotationRow, 0);
    Layer()->fRotationZ.SetValue(20, 2.0f);
    fTimeline->UpdatePalette(false);
    // The value between the keys at 0 and 20 is read before the new key exists, to be compared
    // with the value the new key gets.
    const float between = Layer()->fRotationZ.GetValue(10);
    Click(Key(rotationRow, 10), kRight, 0);
    RV_Menu* menu = fTimeline->KeyMenu();
    ASSERT_TRUE(menu->IsShown());
    EXPECT_TRUE(menu->IsEnabled(7023));
    // There is no key on the clicked frame, so there is nothing whose interpolation could be set
    // or shown.
    for (int code : {7024, 7025, 7026, 7027, 7028, 7029, 7030, 7031})
        EXPECT_FALSE(menu->IsEnabled(code)) << code;
    EXPECT_EQ(menu->FirstChecked(), -1);
    Choose(7023);
    EXPECT_TRUE(Layer()->fRotationZ.HasKey(10));
    EXPECT_FLOAT_EQ(Layer()->fRotationZ.GetValue(10), between);
    EXPECT_FLOAT_EQ(Layer()->fRotationZ.GetValue(20), 2.0f);
    EXPECT_TRUE(fTimeline->KeyMark(rotationRow, 10) & TimelineWnd::kKeyBit);
    // Only the clicked row gets a key, not the other channels at the same frame.
    EXPECT_FALSE(Layer()->fTranslation.HasKey(10));
}

// ---------------------------------------------------------------------------------------------
// Motion graph hit test and value drag
// ---------------------------------------------------------------------------------------------

class TimelineGraphMouseTest : public TimelineMouseTest {
protected:
    static constexpr float kScale = 6;
    static constexpr float kCenterField = 1;  // the field shows the negated center

    void SetUp() override
    {
        TimelineMouseTest::SetUp();
        if (HasFatalFailure())
            return;
        // Setting a field does not change the graph by itself; the field's command code has to
        // follow, here and for the center.
        fTimeline->GraphScaleField()->SetValue(kScale);
        Send(7006);
        fTimeline->GraphCenterField()->SetValue(kCenterField);
        Send(7007);
        // A field value of 1 is kept as a center of -1, which puts the value 1 at half the height
        // of the graph.
        ASSERT_FLOAT_EQ(fTimeline->GraphCenter(), -kCenterField);
        fTimeline->SetMode(TimelineWnd::kGraphMode);
    }
    // The graph area is the key area below its header; k pixels per value unit, negative.
    void Geometry(double* top, double* h, double* k) const
    {
        // The bottom row of pixels belongs to the area, hence the + 1. As an example, a height of
        // 330 gives k = -165 / 3.3 = -50, so a value larger by 1 is drawn 50 pixels higher.
        const RV_Rect area = fTimeline->KeyframeRect();
        *top = area.top + fTimeline->HeaderHeight();
        *h = area.bottom - *top + 1;
        *k = (*h * -0.5) / (kScale * 0.5 * 1.1);
    }
    // Where a displayed value is drawn, and the displayed value drawn at a y.
    double YOfValue(double v) const
    {
        // With a height of 330, value 1 lies at top + 165 and value 2 at top + 115.
        double top, h, k;
        Geometry(&top, &h, &k);
        return top + h * 0.5 + (v - kCenterField) * k;
    }
    double ValueAtY(int y) const
    {
        // The inverse of YOfValue, needed because a mouse position is a whole pixel and rarely
        // falls exactly on the wanted value.
        double top, h, k;
        Geometry(&top, &h, &k);
        return (y - top - h * 0.5) / k + kCenterField;
    }
    void GraphDrag(RV_Point from, RV_Point to, unsigned modifiers)
    {
        RV_Message message(0);
        fTimeline->OnMouseDown(from, kLeft, modifiers, &message);
        // The stop halfway checks that the final result depends on where the mouse ends and not on
        // the moves in between.
        fTimeline->OnMouseMove(RV_Point((from.x + to.x) / 2, (from.y + to.y) / 2), modifiers, &message);
        fTimeline->OnMouseMove(to, modifiers, &message);
        fTimeline->OnMouseUp(to, kLeft, modifiers, &message);
    }
};

// A press within 4 pixels of a key's drawn value grabs it; an option-drag then gives the key the
// value drawn at the mouse, a command-drag moves it in time only, a plain drag does both.
TEST_F(TimelineGraphMouseTest, ADragOnACurveKeyChangesItsValueByTheDragInGraphUnits)
{
    struct Case {
        const char* name;
        bool degrees;
        float value;     // radians, at frame 10
        double pressDy;  // pixels from the key's drawn y
        unsigned modifiers;
        int toFrame;
        float toValue;  // displayed value the mouse goes to
        bool grabbed;
    };
    // The view reaches 3.3 to either side of the center value 1, so the values here lie within
    // -2.3 to 4.3 and stay on the graph. The rows at 4 and 5 pixels test both sides of the grab
    // limit.
    const Case cases[] = {
        {"value only", false, 1.0f, 0, kOption, 14, 2.2f, true},
        {"4 px below", false, 1.0f, 4, kOption, 10, -0.4f, true},
        {"4 px above", false, 1.0f, -4, kOption, 10, 0.3f, true},
        {"5 px below", false, 1.0f, 5, kOption, 10, 2.0f, false},
        {"5 px above", false, 1.0f, -5, kOption, 10, 2.0f, false},
        {"time and value", false, 1.0f, 0, 0, 14, 2.5f, true},
        {"time only", false, 1.0f, 0, kCommand, 14, 2.5f, true},
        {"degrees", true, 0.05f, 0, kOption, 10, 2.0f, true},
    };
    const int rotationRow = RowOf(10002);
    ASSERT_GE(rotationRow, 0);
    constexpr double kDegPerRad = 180 / 3.1415927;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuroGlobals::UseDegreesInTimeline = c.degrees;
        AnimVal& rotation = Layer()->fRotationZ;
        // A row before this one may have left its key at 10 or moved it to 14, so both are removed
        // before the curve is built again.
        for (int f : {10, 14}) {
            if (rotation.HasKey(f))
                rotation.DeleteKey(f);
        }
        rotation.SetValue(0, 0.0f);
        rotation.SetValue(10, c.value);
        fTimeline->UpdatePalette(false);
        // A press in the graph works on the active row, so rotation is made active once its keys
        // are in place.
        fTimeline->SetGraphActiveID(10002);

        // The graph shows degrees when they are switched on: 0.05 radians is drawn at about 2.86.
        const double shown = c.degrees ? c.value * kDegPerRad : c.value;
        const double keyY = YOfValue(shown);
        // Offsets from the nearest whole pixel on the side pressed, so 4 stays within 4 and 5 does not.
        const int pressY = c.pressDy > 0   ? static_cast<int>(std::floor(keyY) + c.pressDy)
                           : c.pressDy < 0 ? static_cast<int>(std::ceil(keyY) + c.pressDy)
                                           : static_cast<int>(std::lround(keyY));
        // Checks the test's own pixel arithmetic against the expected outcome. For a key drawn at
        // 140.6, 4 below is 144, a distance of 3.4, and 5 below is 145, a distance of 4.4 and
        // outside the limit.
        ASSERT_EQ(std::fabs(pressY - keyY) <= 4, c.grabbed) << pressY << " " << keyY;
        const int toY = static_cast<int>(std::lround(YOfValue(c.toValue)));
        GraphDrag(RV_Point(XOf(10), pressY), RV_Point(XOf(c.toFrame), toY), c.modifiers);

        // Option holds the time and command holds the value; with neither key both change, and a
        // press that missed changes nothing.
        const bool timeMoves = c.grabbed && !(c.modifiers & kOption);
        const bool valueMoves = c.grabbed && !(c.modifiers & kCommand);
        const int at = timeMoves ? c.toFrame : 10;
        ASSERT_TRUE(rotation.HasKey(at));
        // The old frame keeps a key only when the drag did not move it in time, which shows that
        // the key was moved and not copied.
        EXPECT_EQ(rotation.HasKey(10), !timeMoves || c.toFrame == 10);
        double want = c.value;
        // The expected value comes from the pixel and not from toValue, because rounding to a
        // whole pixel shifts it slightly. In degrees it is turned back into the stored radians.
        if (valueMoves)
            want = c.degrees ? ValueAtY(toY) / kDegPerRad : ValueAtY(toY);
        EXPECT_NEAR(rotation.GetValue(at), want, 1e-4);
        EXPECT_FLOAT_EQ(rotation.GetValue(0), 0.0f);
    }
}

// A 3D vector's press picks the component drawn within 4 pixels, trying x, then y, then z, the
// later one winning; the drag changes only that component.
TEST_F(TimelineGraphMouseTest, AVectorKeyDragsTheComponentThePressHits)
{
    struct Case {
        const char* name;
        RV_Vector3 value;
        int pressed;  // component whose drawn y is pressed
        int changes;  // component the drag changes
    };
    // In the last two rows the components 1 and 1.02 are drawn so close together that one press
    // reaches both. Pressing x then changes y, and pressing y changes z.
    const Case cases[] = {
        {"x", RV_Vector3(1, -1.5f, 2), 0, 0},          {"y", RV_Vector3(1, -1.5f, 2), 1, 1},
        {"z", RV_Vector3(1, -1.5f, 2), 2, 2},          {"x under y", RV_Vector3(1, 1.02f, 2.5f), 0, 1},
        {"y under z", RV_Vector3(-2, 1, 1.02f), 1, 2},
    };
    auto component = [](const RV_Vector3& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; };
    AnimVec3& translation = Layer()->fTranslation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keys are written afresh for each row, since the drag before has changed one
        // component.
        translation.SetValue(0, RV_Vector3(0, 0, 0));
        translation.SetValue(10, c.value);
        fTimeline->UpdatePalette(false);
        fTimeline->SetGraphActiveID(10000);

        const int pressY = static_cast<int>(std::lround(YOfValue(component(c.value, c.pressed))));
        // Where two components compete, the one expected to win must really lie within the 4
        // pixels, or the row would prove nothing about the order.
        if (c.pressed != c.changes) {
            ASSERT_LE(std::fabs(pressY - YOfValue(component(c.value, c.changes))), 4.0);
        }
        // The target -1.8 differs from all the components in the table, so a change cannot be
        // missed.
        const int toY = static_cast<int>(std::lround(YOfValue(-1.8)));
        GraphDrag(RV_Point(XOf(10), pressY), RV_Point(XOf(10), toY), kOption);

        const RV_Vector3 now = translation.GetValue(10);
        for (int i = 0; i < 3; ++i) {
            const double want = i == c.changes ? ValueAtY(toY) : component(c.value, i);
            EXPECT_NEAR(component(now, i), want, 1e-4) << "component " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sequencer layer drags
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineMouseTest, ASequencerDragSelectsTheGrabbedLayerAndShiftsItInTime)
{
    auto* top = new MeshLayer();
    top->SetName("top");
    Doc()->AddLayer(top, false);
    ASSERT_EQ(Doc()->Layer(Doc()->CountLayers() - 1), top);
    QuroLayer* bottom = Doc()->Layer(0);
    // The other layer is selected first, so the press has a selection to change.
    Doc()->SetSelLayer(bottom);
    top->fTranslation.SetValue(20, RV_Vector3(1, 0, 0));
    fTimeline->UpdatePalette(false);
    DrawSequencer();
    Doc()->SetDirty(false);
    const int undoSteps = Doc()->CountUndoSteps();

    // Rows start below the key area's header, 32 pixels each, the last layer at the top.
    const int y = fTimeline->KeyframeRect().top + fTimeline->HeaderHeight() + 16;
    RV_Message message(0);
    fTimeline->OnMouseDown(RV_Point(XOf(10), y), kLeft, 0, &message);
    EXPECT_EQ(Doc()->SelLayer(), top);
    // One pixel to the right is still frame 10, so the drag has not changed anything that could be
    // undone.
    fTimeline->OnMouseMove(RV_Point(XOf(10) + 1, y), 0, &message);
    EXPECT_EQ(Doc()->CountUndoSteps(), undoSteps) << "no step until the frame changes";
    EXPECT_FALSE(Doc()->IsDirty());

    // Dragging right by n frames moves the layer's animation n frames later: the offset drops by n.
    struct Step {
        int frame, offset;
    };
    // The offset is the press frame less the mouse frame, counted from the press and not added up:
    // 10 - 15 = -5, 10 - 12 = -2, 10 - 4 = 6.
    for (const Step& step : {Step{15, -5}, Step{12, -2}, Step{4, 6}}) {
        // The mouse is also 3 pixels lower than at the press; only the horizontal movement counts.
        fTimeline->OnMouseMove(RV_Point(XOf(step.frame), y + 3), 0, &message);
        EXPECT_EQ(top->TimingOffset(), step.offset) << step.frame;
    }
    fTimeline->OnMouseUp(RV_Point(XOf(4), y + 3), kLeft, 0, &message);
    EXPECT_TRUE(Doc()->IsDirty());
    // All the moves together make one undo step.
    EXPECT_EQ(Doc()->CountUndoSteps(), undoSteps + 1);
    EXPECT_EQ(bottom->TimingOffset(), 0);

    // The key at layer frame 20 now sits at timeline frame 20 - 6.
    fTimeline->SetMode(TimelineWnd::kChannelsMode);
    fTimeline->UpdatePalette(false);
    const int row = RowOf(10000);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(fTimeline->KeyMark(row, 14) & TimelineWnd::kKeyBit);
    EXPECT_FALSE(fTimeline->KeyMark(row, 20) & TimelineWnd::kKeyBit);

    Doc()->Undo();
    // The layer is looked up again by its index, so the check does not rely on top still being the
    // object in the document after Undo.
    EXPECT_EQ(Doc()->Layer(Doc()->CountLayers() - 1)->TimingOffset(), 0);
}

// The Sequencer lists an expanded group's children from the last down, in drawing order while the
// group's animated layer order is in effect and by index otherwise (a depth-sorted group too); a
// press on a child's row grabs the child listed there.
TEST_F(TimelineMouseTest, ASequencerPressOnAChildRowGrabsTheChildListedThere)
{
    // Both rounds build a group whose drawing order differs from its index order, so the two ways
    // of listing the children cannot be confused.
    for (const bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "animated order" : "depth sorted");
        auto* group = new GroupLayer();
        group->SetName(ordered ? "ordered" : "sorted");
        Doc()->AddLayer(group, false);
        QuroLayer* children[3];
        for (int i = 0; i < 3; ++i) {
            children[i] = new MeshLayer();
            children[i]->SetName(("child" + std::to_string(i)).c_str());
            // Depth sorted, the later children lie farther and are drawn first.
            children[i]->fTranslation.SetValue(0, RV_Vector3(0, 0, static_cast<float>(-i)));
            group->AddLayer(children[i], false);
        }
        // Only an expanded group has rows for its children.
        group->Expand(true);
        if (ordered) {
            group->EnableLayerOrdering(true);
            // The order is keyed at frame 1, so the current frame has to go there before the sort.
            // It then puts child 2 first and child 1 last.
            group->GetLayerOrdering()->SetValue(1, "2|0|1|");
            Doc()->SetCurFrame(1);
            group->FullDepthSort(Doc());
            ASSERT_TRUE(group->IsLayerOrdered());
            ASSERT_EQ(group->LayerByDepth(0), children[2]);
            ASSERT_EQ(group->LayerByDepth(2), children[1]);
        } else {
            group->SetDepthSorted(true);
            group->FullDepthSort(Doc());
            ASSERT_FALSE(group->IsLayerOrdered());
            ASSERT_NE(group->LayerByDepth(2), group->Layer(2)) << "the depth order matches the index order";
        }
        fTimeline->SetMode(TimelineWnd::kSequencerMode);
        fTimeline->DrawMe(false);
        // The three extra rows are the children; the group itself is already among the document's
        // layers.
        ASSERT_EQ(fTimeline->SeqRowCount(), Doc()->CountLayers() + 3);

        // The group is the top row; its children follow, 32 pixels each.
        const int firstRow = fTimeline->KeyframeRect().top + fTimeline->HeaderHeight() + 32 + 16;
        for (int k = 0; k < 3; ++k) {
            // The list runs from the last child to the first. In the ordered round the rows are
            // child 1, child 0, child 2; in the sorted round they are child 2, child 1, child 0.
            QuroLayer* listed = ordered ? group->LayerByDepth(2 - k) : group->Layer(2 - k);
            Click(RV_Point(XOf(10), firstRow + 32 * k), kLeft, 0);
            EXPECT_EQ(Doc()->SelLayer(), listed) << "row " << k;
        }
        // The last click left a child of the group selected. The selection is moved to a layer
        // that stays before the group is removed and deleted.
        Doc()->SetSelLayer(Doc()->Layer(0));
        Doc()->RemoveLayer(group, false);
        delete group;
        Doc()->SetCurFrame(0);
    }
}

TEST_F(TimelineMouseTest, ASequencerPressBelowTheLayersDragsNothing)
{
    DrawSequencer();
    QuroLayer* selected = Layer();
    const int rows = fTimeline->SeqRowCount();
    const int y = fTimeline->KeyframeRect().top + fTimeline->HeaderHeight() + rows * 32 + 8;
    // The point must still be inside the key area, so that the press fails for want of a layer and
    // not because it missed the area.
    ASSERT_LT(y, fTimeline->KeyframeRect().bottom);
    Drag(RV_Point(XOf(10), y), {RV_Point(XOf(16), y)}, 0);
    EXPECT_EQ(Layer(), selected);
    for (int i = 0; i < Doc()->CountLayers(); ++i)
        EXPECT_EQ(Doc()->Layer(i)->TimingOffset(), 0) << i;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineMouseTest, PreviousAndNextKeyJumpAcrossRows)
{
    Layer()->fTranslation.SetValue(5, RV_Vector3(1, 0, 0));
    Layer()->fRotationZ.SetValue(8, 1.0f);
    fTimeline->UpdatePalette(false);
    // Both rows also have a key at frame 0, so the stops are 0, 5 and 8, taken from two different
    // rows. The search starts after the last of them.
    Doc()->SetCurFrame(10);
    Send(1100);
    EXPECT_EQ(Doc()->CurFrame(), 8);
    Send(1100);
    EXPECT_EQ(Doc()->CurFrame(), 5);
    Send(1107);
    EXPECT_EQ(Doc()->CurFrame(), 8);
    Send(1107);
    // There is no key after 8, so the current frame stays where it is; the same holds at 0 in the
    // other direction.
    EXPECT_EQ(Doc()->CurFrame(), 8);
    Doc()->SetCurFrame(0);
    Send(1100);
    EXPECT_EQ(Doc()->CurFrame(), 0);
}

TEST_F(TimelineMouseTest, ZoomStaysWithinOneToEight)
{
    // The palette opens at the largest width, so the zoom in below has nowhere to go.
    ASSERT_EQ(fTimeline->FrameWidth(), 8);
    Send(TimelineWnd::kZoomInCode);
    EXPECT_EQ(fTimeline->FrameWidth(), 8);
    fTimeline->SetFrameWidth(1);
    Send(TimelineWnd::kZoomOutCode);
    EXPECT_EQ(fTimeline->FrameWidth(), 1);
}

TEST_F(TimelineMouseTest, AScaleEntryOfZeroBecomesTheSmallestScale)
{
    fTimeline->GraphScaleField()->SetValue(0.0f);
    Send(7006);
    // The graph divides by its scale, so zero cannot be allowed. The field is corrected too and
    // shows the scale in use.
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), 0.001f);
    EXPECT_FLOAT_EQ(fTimeline->GraphScaleField()->FloatValue(), 0.001f);
    fTimeline->GraphCenterField()->SetValue(2.5f);
    Send(7007);
    // The center is kept with the opposite sign of the entry.
    EXPECT_FLOAT_EQ(fTimeline->GraphCenter(), -2.5f);
}

TEST_F(TimelineMouseTest, AutoZoomFitsTheActiveCurve)
{
    fTimeline->SetMode(TimelineWnd::kGraphMode);
    Send(7008);
    // No row was made active here, and the command gives a scale of 6 around 0.
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), 6);
    EXPECT_FLOAT_EQ(fTimeline->GraphCenter(), 0);

    Layer()->fRotationZ.SetValue(0, 2.0f);
    Layer()->fRotationZ.SetValue(10, 10.0f);
    fTimeline->UpdatePalette(false);
    fTimeline->SetGraphActiveID(10002);
    Send(7008);
    // The curve runs from 2 to 10: the span of 8 becomes the scale, and the middle, 6, is kept as
    // -6 and shown in the field as 6.
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), 8);
    EXPECT_FLOAT_EQ(fTimeline->GraphCenter(), -6);
    EXPECT_FLOAT_EQ(fTimeline->GraphCenterField()->FloatValue(), 6);
}

TEST_F(TimelineMouseTest, GraphKeysDoNothingOutsideTheMotionGraph)
{
    const float scale = fTimeline->GraphScale();
    // In the channels mode both key codes must leave the scale alone; the same code takes effect
    // once the graph is shown.
    fTimeline->OnKeyDown(-8, 0);
    fTimeline->OnKeyDown(-9, 0);
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), scale);
    fTimeline->SetMode(TimelineWnd::kGraphMode);
    fTimeline->OnKeyDown(-8, 0);
    EXPECT_NEAR(fTimeline->GraphScale(), scale * 0.6666667f, 1e-5);
    fTimeline->OnKeyDown(-8, kShift);
    // With shift the key moves the center by an eighth of the scale in force. Starting from a
    // scale of 6, the first press gives 4 and this one moves the center by 0.5.
    EXPECT_NEAR(fTimeline->GraphCenter(), scale * 0.6666667f * 0.125f, 1e-5);
}

TEST_F(TimelineMouseTest, SelectAllInTheMotionGraphSelectsOnlyTheActiveRow)
{
    const int rotation = RowOf(10002);
    ASSERT_GE(rotation, 0);
    fTimeline->SetMode(TimelineWnd::kGraphMode);
    fTimeline->SetGraphActiveID(10002);
    Send(3205);
    EXPECT_TRUE(Selected(rotation, 0));
    // There is no key at frame 40; Select All marks the frames of a row and not only its keys.
    EXPECT_TRUE(Selected(rotation, 40));
    EXPECT_FALSE(Selected(fTranslationRow, 0));
    fTimeline->SetMode(TimelineWnd::kChannelsMode);
    Send(3205);
    // Outside the graph the active row no longer limits the command, so translation is selected as
    // well.
    EXPECT_TRUE(Selected(fTranslationRow, 40));
}

// ---------------------------------------------------------------------------------------------
// Motion graph drawing
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineMouseTest, GraphValuesSpanOneOverOnePointOneOfTheHeight)
{
    const int h = 200;
    EXPECT_EQ(fTimeline->GraphY(0, h), 100);
    // At a scale of 6 the value 3 is the upper reference line: 100 / 1.1 rounds to 91, which puts
    // it at y = 9, and -3 lies at 191. The rest of the height is margin.
    EXPECT_EQ(fTimeline->GraphY(3, h), 100 - static_cast<int>(std::lround(100 / 1.1)));
    EXPECT_EQ(fTimeline->GraphY(-3, h), 100 + static_cast<int>(std::lround(100 / 1.1)));
}

TEST_F(TimelineMouseTest, TheGraphDrawsItsReferenceLinesAndAShownCurveAtItsValue)
{
    // All three components are 2 at both keys, so the curves are level and lie on one another.
    Layer()->fTranslation.SetValue(0, RV_Vector3(2, 2, 2));
    Layer()->fTranslation.SetValue(10, RV_Vector3(2, 2, 2));
    fTimeline->UpdatePalette(false);
    rgb_color colour;
    ASSERT_TRUE(fTimeline->GetChannelColor(10000, &colour));
    fTimeline->SetMode(TimelineWnd::kGraphMode);
    fTimeline->DrawMe(false);

    const RV_Rect k = fTimeline->KeyframeRect();
    const int top = k.top + fTimeline->HeaderHeight();
    const int h = k.bottom - top + 1;
    RV_image* image = fTimeline->ViewImage();
    auto at = [&](int x, int y) {
        // Four bytes per pixel with alpha first, so the colour starts at p[1].
        const uint8_t* p = image->pixels + y * image->rowBytes + x * 4;
        return rgb_color{p[1], p[2], p[3], p[0]};
    };
    auto same = [](rgb_color a, rgb_color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    const float scale = fTimeline->GraphScale();
    // The lines stand at zero and at a half and a quarter of the scale on either side. They are
    // sampled near the right edge, away from the labels on the left.
    for (float u : {0.0f, scale / 2, -scale / 2, scale / 4, -scale / 4}) {
        const int y = top + static_cast<int>(std::lround(h * 0.5 - u * h * 0.5 / (scale * 0.5 * 1.1)));
        EXPECT_TRUE(same(at(k.left + k.Width() - 3, y), RV_ColorOps::WidgetFill)) << u;
    }
    // The x component (value 2) of the translation at the tick of frame 3.
    const int x = k.left + 4 * fTimeline->FrameWidth();
    const int y = top + static_cast<int>(std::lround(h * 0.5 - 2 * h * 0.5 / (scale * 0.5 * 1.1)));
    // One pixel above or below is accepted, to allow for rounding when the curve is drawn.
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
        found = found || same(at(x, y + dy), colour);
    EXPECT_TRUE(found) << int(at(x, y).r) << "," << int(at(x, y).g) << "," << int(at(x, y).b) << " want "
                       << int(colour.r) << "," << int(colour.g) << "," << int(colour.b) << " y " << y;
}

TEST_F(TimelineMouseTest, AnUnknownChannelHasNoColourAndIsNotShown)
{
    // The colour starts as something other than black, so the checks show that it is written even
    // when the channel is unknown.
    rgb_color colour{1, 2, 3, 4};
    EXPECT_FALSE(fTimeline->GetChannelColor(99999, &colour));
    EXPECT_EQ(colour.r, RV_ColorOps::Black.r);
    EXPECT_EQ(colour.g, RV_ColorOps::Black.g);
}

// ---------------------------------------------------------------------------------------------
// Sequencer drawing
// ---------------------------------------------------------------------------------------------

class TimelineSeqTest : public TimelineMouseTest {
protected:
    // The row of the layer drawn at the top (the last top-level layer).
    int RowMiddle(int index) const { return index * 32 + 16; }
    // A frame's tick is at the right end of its column: with 8 pixels per frame, frame 3 is at 32.
    int SeqTick(int frame) const { return (frame + 1) * fTimeline->FrameWidth(); }
};

TEST_F(TimelineSeqTest, TheRowCountCountsEveryVisibleLayer)
{
    DrawSequencer();
    EXPECT_EQ(fTimeline->SeqRowCount(), Doc()->CountLayers());
    Doc()->Layer(0)->SetVisible(false);
    // The row count is checked after a new drawing, so that the hidden layer has been taken into
    // account.
    DrawSequencer();
    EXPECT_EQ(fTimeline->SeqRowCount(), Doc()->CountLayers() - 1);
}

TEST_F(TimelineSeqTest, VisibilityKeysGiveOnePieceWhileTheLayerIsOn)
{
    QuroLayer* top = Doc()->Layer(Doc()->CountLayers() - 1);
    // The selection is moved off the top layer, so its row is drawn as an unselected one; with a
    // single layer nothing is selected.
    Doc()->SetSelLayer(Doc()->CountLayers() > 1 ? Doc()->Layer(0) : nullptr);
    top->fVisibility.SetValue(0, true);
    top->fVisibility.SetValue(30, false);
    DrawSequencer();
    // At frame 40 the layer has been off since frame 30, so this pixel gives the background to
    // compare with.
    const rgb_color back = At(SeqTick(40), RowMiddle(0));
    // Frames 3 and 27 lie near the two ends of the visible piece, and 33 lies just after it.
    EXPECT_FALSE(Same(At(SeqTick(3), 4), back));
    EXPECT_FALSE(Same(At(SeqTick(27), 4), back));
    EXPECT_TRUE(Same(At(SeqTick(33), 4), back));
}

TEST_F(TimelineSeqTest, ADelayedLayerShowsTheGreenLineAtItsFrameZero)
{
    QuroLayer* top = Doc()->Layer(Doc()->CountLayers() - 1);
    // A negative offset delays the layer: its own frame 0 falls on timeline frame 10.
    top->SetTimingOffset(-10);
    ASSERT_EQ(top->LayerDuration(), -1);
    DrawSequencer();
    const rgb_color green{0, 128, 0, 255};
    EXPECT_TRUE(Same(At(SeqTick(10), RowMiddle(0)), green));
    EXPECT_FALSE(Same(At(SeqTick(5), RowMiddle(0)), green));
}
