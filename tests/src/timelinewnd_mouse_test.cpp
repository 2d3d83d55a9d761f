// The Timeline palette's mouse editing and commands on the headless backend, docked in the main
// window, on the first layer of a new document.
#include "src/timelinewnd.h"

#include "lib_quro/animvec3.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_textcontrol.h"
#include "tests/src/timeline_panel_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr unsigned kLeft = 1, kRight = 2;
constexpr unsigned kShift = 1, kCommand = 2, kOption = 4;

}  // namespace

class TimelineMouseTest : public TimelinePanelTest {
protected:
    void SetUp() override
    {
        TimelinePanelTest::SetUp();
        if (HasFatalFailure())
            return;
        QuroGlobals::UseDegreesInTimeline = false;
        fTranslationRow = RowOf(10000);
        ASSERT_GE(fTranslationRow, 0);
    }
    void TearDown() override
    {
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
    void KeyTranslation(std::initializer_list<int> frames)
    {
        for (int f : frames)
            Layer()->fTranslation.SetValue(f, RV_Vector3(static_cast<float>(f), 0, 0));
        fTimeline->UpdatePalette(false);
    }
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
            if (fTimeline->PickFrame(RV_Point(x, r.top)) == frame)
                return x;
        }
        ADD_FAILURE() << "frame " << frame << " is not on screen";
        return r.left;
    }
    // A y in the key area on the row.
    int YOf(int row) const
    {
        const RV_Rect r = fTimeline->KeyframeRect();
        for (int y = r.top; y <= r.bottom; ++y) {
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
        fTimeline->OnMouseDown(p, button, modifiers, &message);
        fTimeline->OnMouseUp(p, button, modifiers, &message);
    }
    void Drag(RV_Point from, std::initializer_list<RV_Point> path, unsigned modifiers)
    {
        RV_Message message(0);
        fTimeline->OnMouseDown(from, kLeft, modifiers, &message);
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
    struct Case {
        int playStart, playEnd, docStart, docEnd;
        int frame;
        unsigned button, modifiers;
        int wantPlayStart, wantPlayEnd, wantDocStart, wantDocEnd;
    };
    const Case cases[] = {
        {-1, -1, 0, 100, 0, kLeft, kCommand, -1, -1, 0, 100},
        {10, 20, 0, 100, 25, kLeft, kCommand, 25, -1, 0, 100},
        {10, 20, 0, 100, 10, kRight, kCommand, -1, 20, 0, 100},
        {10, 20, 0, 100, 5, kRight, kCommand, -1, 5, 0, 100},
        {-1, -1, 0, 100, 40, kRight, kOption, -1, -1, 0, 40},
        {-1, -1, 0, 100, 150, kLeft, kOption, -1, -1, 0, 150},
        {-1, -1, 50, 100, 30, kRight, kOption, -1, -1, 30, 100},
    };
    fTimeline->SetFrameWidth(1);
    fTimeline->FixupScrollbars();
    for (const Case& c : cases) {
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
    }
}

TEST_F(TimelineMouseTest, ScrubbingTheRulerMovesTheCurrentFrame)
{
    RV_Message message(0);
    fTimeline->OnMouseDown(Ruler(4), kLeft, 0, &message);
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
    Click(Key(fTranslationRow, 10), kLeft, kShift);
    EXPECT_TRUE(Selected(fTranslationRow, 5));
    EXPECT_FALSE(Selected(fTranslationRow, 10));
    Click(Key(fTranslationRow, 10), kLeft, 0);
    EXPECT_FALSE(Selected(fTranslationRow, 5));
    EXPECT_TRUE(Selected(fTranslationRow, 10));
}

TEST_F(TimelineMouseTest, OptionDragScalesFromAnEndKeyAndDragsFromAMiddleOne)
{
    KeyTranslation({5, 10, 15});
    for (int f : {5, 10, 15})
        fTimeline->SetMarkBits(fTranslationRow, f, TimelineWnd::kSelectedBit, true);
    Drag(Key(fTranslationRow, 10), {Key(fTranslationRow, 12)}, kOption);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 7, 12, 17}));

    // From the last key about the first: 7..17 becomes 7..27.
    Drag(Key(fTranslationRow, 17), {Key(fTranslationRow, 27)}, kOption);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 7, 17, 27}));
}

TEST_F(TimelineMouseTest, ARubberBandBelowTheLastRowFlipsEveryVisibleRow)
{
    KeySeveralRows();
    const RV_Rect area = fTimeline->KeyframeRect();
    int below = area.bottom - 2;
    ASSERT_LT(fTimeline->PickChannel(RV_Point(area.left, below)), 0) << "the rows fill the palette";
    fTimeline->SetMarkBits(fTranslationRow, 4, TimelineWnd::kSelectedBit, true);
    Drag(RV_Point(XOf(3), below - 3), {RV_Point(XOf(6), below)}, kShift);
    int flipped = 0;
    for (int row = 0; row < fTimeline->RowCount(); ++row) {
        if (!fTimeline->IsChannelVisible(row))
            continue;
        for (int f = 3; f <= 6; ++f)
            EXPECT_EQ(Selected(row, f), !(row == fTranslationRow && f == 4)) << row << " " << f;
        ++flipped;
    }
    EXPECT_EQ(flipped, 4);
    EXPECT_FALSE(Selected(fTranslationRow, 2));
    EXPECT_FALSE(Selected(fTranslationRow, 7));
}

TEST_F(TimelineMouseTest, ARubberBandInTheBlankBetweenTwoRowsChangesNothing)
{
    KeySeveralRows();
    int gapRow = -1;
    for (int row = 0; row < fTimeline->RowCount() && gapRow < 0; ++row) {
        if (fTimeline->IsChannelVisible(row) && fTimeline->Row(row).separatorAfter)
            gapRow = row;
    }
    ASSERT_GE(gapRow, 0);
    const int gapTop = YOf(gapRow) - 2 + TimelineWnd::kRowHeight;
    const RV_Rect area = fTimeline->KeyframeRect();
    ASSERT_LT(fTimeline->PickChannel(RV_Point(area.left, gapTop + 3)), 0);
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
    fTimeline->OnMouseWheel(1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 0);
    fTimeline->OnMouseWheel(1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 0);
    fTimeline->OnMouseWheel(-1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 1);
    message.Set("HandledMouseWheel", true);
    fTimeline->OnMouseWheel(-1, RV_Point(50, 50), 0, &message);
    EXPECT_EQ(Doc()->CurFrame(), 1);
}

TEST_F(TimelineMouseTest, ClickingAnOnionMarkerRemovesItAndAClickInTheStripAddsOne)
{
    gOnionsEnabled = true;
    const RV_Point strip(XOf(6), fTimeline->OnionRect().top + 4);
    Click(strip, kLeft, 0);
    EXPECT_EQ(gOnionFrame[0], 6);
    Click(strip, kLeft, 0);
    EXPECT_LT(gOnionFrame[0], kFreeOnionSlot);
    gOnionsEnabled = false;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineMouseTest, PreviousAndNextKeyJumpAcrossRows)
{
    Layer()->fTranslation.SetValue(5, RV_Vector3(1, 0, 0));
    Layer()->fRotationZ.SetValue(8, 1.0f);
    fTimeline->UpdatePalette(false);
    Doc()->SetCurFrame(10);
    Send(1100);
    EXPECT_EQ(Doc()->CurFrame(), 8);
    Send(1100);
    EXPECT_EQ(Doc()->CurFrame(), 5);
    Send(1107);
    EXPECT_EQ(Doc()->CurFrame(), 8);
    Send(1107);
    EXPECT_EQ(Doc()->CurFrame(), 8);
    Doc()->SetCurFrame(0);
    Send(1100);
    EXPECT_EQ(Doc()->CurFrame(), 0);
}

TEST_F(TimelineMouseTest, ZoomStaysWithinOneToEight)
{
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
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), 0.001f);
    EXPECT_FLOAT_EQ(fTimeline->GraphScaleField()->FloatValue(), 0.001f);
    fTimeline->GraphCenterField()->SetValue(2.5f);
    Send(7007);
    EXPECT_FLOAT_EQ(fTimeline->GraphCenter(), -2.5f);
}

TEST_F(TimelineMouseTest, AutoZoomFitsTheActiveCurve)
{
    fTimeline->SetMode(TimelineWnd::kGraphMode);
    Send(7008);
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), 6);
    EXPECT_FLOAT_EQ(fTimeline->GraphCenter(), 0);

    Layer()->fRotationZ.SetValue(0, 2.0f);
    Layer()->fRotationZ.SetValue(10, 10.0f);
    fTimeline->UpdatePalette(false);
    fTimeline->SetGraphActiveID(10002);
    Send(7008);
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), 8);
    EXPECT_FLOAT_EQ(fTimeline->GraphCenter(), -6);
    EXPECT_FLOAT_EQ(fTimeline->GraphCenterField()->FloatValue(), 6);
}

TEST_F(TimelineMouseTest, GraphKeysDoNothingOutsideTheMotionGraph)
{
    const float scale = fTimeline->GraphScale();
    fTimeline->OnKeyDown(-8, 0);
    fTimeline->OnKeyDown(-9, 0);
    EXPECT_FLOAT_EQ(fTimeline->GraphScale(), scale);
    fTimeline->SetMode(TimelineWnd::kGraphMode);
    fTimeline->OnKeyDown(-8, 0);
    EXPECT_NEAR(fTimeline->GraphScale(), scale * 0.6666667f, 1e-5);
    fTimeline->OnKeyDown(-8, kShift);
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
    EXPECT_TRUE(Selected(rotation, 40));
    EXPECT_FALSE(Selected(fTranslationRow, 0));
    fTimeline->SetMode(TimelineWnd::kChannelsMode);
    Send(3205);
    EXPECT_TRUE(Selected(fTranslationRow, 40));
}

// ---------------------------------------------------------------------------------------------
// Motion graph drawing
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineMouseTest, GraphValuesSpanOneOverOnePointOneOfTheHeight)
{
    const int h = 200;
    EXPECT_EQ(fTimeline->GraphY(0, h), 100);
    EXPECT_EQ(fTimeline->GraphY(3, h), 100 - static_cast<int>(std::lround(100 / 1.1)));
    EXPECT_EQ(fTimeline->GraphY(-3, h), 100 + static_cast<int>(std::lround(100 / 1.1)));
}

TEST_F(TimelineMouseTest, TheGraphDrawsItsReferenceLinesAndAShownCurveAtItsValue)
{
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
        const uint8_t* p = image->pixels + y * image->rowBytes + x * 4;
        return rgb_color{p[1], p[2], p[3], p[0]};
    };
    auto same = [](rgb_color a, rgb_color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    const float scale = fTimeline->GraphScale();
    for (float u : {0.0f, scale / 2, -scale / 2, scale / 4, -scale / 4}) {
        const int y = top + static_cast<int>(std::lround(h * 0.5 - u * h * 0.5 / (scale * 0.5 * 1.1)));
        EXPECT_TRUE(same(at(k.left + k.Width() - 3, y), RV_ColorOps::WidgetFill)) << u;
    }
    // The x component (value 2) of the translation at the tick of frame 3.
    const int x = k.left + 4 * fTimeline->FrameWidth();
    const int y = top + static_cast<int>(std::lround(h * 0.5 - 2 * h * 0.5 / (scale * 0.5 * 1.1)));
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
        found = found || same(at(x, y + dy), colour);
    EXPECT_TRUE(found) << int(at(x, y).r) << "," << int(at(x, y).g) << "," << int(at(x, y).b) << " want "
                       << int(colour.r) << "," << int(colour.g) << "," << int(colour.b) << " y " << y;
}

TEST_F(TimelineMouseTest, AnUnknownChannelHasNoColourAndIsNotShown)
{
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
    int SeqTick(int frame) const { return (frame + 1) * fTimeline->FrameWidth(); }
};

TEST_F(TimelineSeqTest, TheRowCountCountsEveryVisibleLayer)
{
    DrawSequencer();
    EXPECT_EQ(fTimeline->SeqRowCount(), Doc()->CountLayers());
    Doc()->Layer(0)->SetVisible(false);
    DrawSequencer();
    EXPECT_EQ(fTimeline->SeqRowCount(), Doc()->CountLayers() - 1);
}

TEST_F(TimelineSeqTest, VisibilityKeysGiveOnePieceWhileTheLayerIsOn)
{
    QuroLayer* top = Doc()->Layer(Doc()->CountLayers() - 1);
    Doc()->SetSelLayer(Doc()->CountLayers() > 1 ? Doc()->Layer(0) : nullptr);
    top->fVisibility.SetValue(0, true);
    top->fVisibility.SetValue(30, false);
    DrawSequencer();
    const rgb_color back = At(SeqTick(40), RowMiddle(0));
    EXPECT_FALSE(Same(At(SeqTick(3), 4), back));
    EXPECT_FALSE(Same(At(SeqTick(27), 4), back));
    EXPECT_TRUE(Same(At(SeqTick(33), 4), back));
}

TEST_F(TimelineSeqTest, ADelayedLayerShowsTheGreenLineAtItsFrameZero)
{
    QuroLayer* top = Doc()->Layer(Doc()->CountLayers() - 1);
    top->SetTimingOffset(-10);
    ASSERT_EQ(top->LayerDuration(), -1);
    DrawSequencer();
    const rgb_color green{0, 128, 0, 255};
    EXPECT_TRUE(Same(At(SeqTick(10), RowMiddle(0)), green));
    EXPECT_FALSE(Same(At(SeqTick(5), RowMiddle(0)), green));
}
