// The Timeline palette on the headless backend, docked in the main window: its rows and marks, the
// layout and picks, the ruler arithmetic and pixels, and the key editing operations on the first
// layer of a new document.
#include "src/timelinewnd.h"

#include "lib_quro/animvec3.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_platform/rv_app.h"
#include "rv_widgets/rv_scrollbar.h"
#include "src/quro_messagecodes.h"
#include "tests/src/app_window_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Byte order is that of the 32-bit image, alpha first, so At() can fill the members straight from
// p[0] to p[3]. The colour checks compare r, g and b and leave alpha out.
struct Pixel {
    uint8_t a, r, g, b;
};

// The fixture font's metrics with every glyph a solid 4-pixel block, so that text shows its colour.
class SolidFont : public RV_Font {
public:
    // The tables come from new[] and fOwnsTables marks them as the font's own. For a height of 11
    // the bitmap is 4 by 14 pixels, 56 bytes.
    explicit SolidFont(int height)
    {
        fKind = kBitmap;
        fOwnsTables = true;
        fFontWidth = 4;
        fFontHeight = height + 3;
        fFontBaseHeight = height;
        // The trailing () zeroes the array, so all 256 characters have offset 0 and read the same
        // block of the bitmap; that is why one glyph's worth of bytes is enough. The width and
        // advance arrays start uninitialised and are filled in the loop below.
        fCharOffset = new int32_t[256]();
        fCharWidth = new int32_t[256];
        fCharAdvance = new int32_t[256];
        fCharDelta = new int32_t[256]();
        for (int i = 0; i < 256; ++i) {
            fCharWidth[i] = 4;
            fCharAdvance[i] = FixedFont::kAdvance;
        }
        fFontBmp = new uint8_t[fFontHeight * fFontWidth];
        std::fill(fFontBmp, fFontBmp + fFontHeight * fFontWidth, 255);
    }
};

}  // namespace

// Each test gets its own window and palette. The helpers look at two places that can differ: the
// document's channel (KeyFrames, Translation) and the palette's marks (MarkedFrames, Select). A
// test that changes the channel directly has to call UpdatePalette before it relies on the marks.
class TimelineWndTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        fMain = fWnd->GetMainLayer();
        ASSERT_NE(fWnd->Doc(), nullptr);
        ASSERT_GT(Doc()->CountLayers(), 0);
        // Selected before the palette is built, because Layer() and Translation() go through the
        // document's selected layer at each call and the rows looked up below belong to that
        // layer.
        Doc()->SetSelLayer(Doc()->Layer(0));
        fTimeline = new TimelineWnd(fWnd, Doc());
        fWnd->SetTimeline(fTimeline);
        fTimeline->Dock(fMain, FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM);
        fAlerts.clear();
        // Looked up once and then used as a plain index, so it holds only while the order of the
        // rows stays the same. A failed assertion here keeps the test body from running with -1.
        kTranslationRow = RowOf(10000);
        ASSERT_GE(kTranslationRow, 0);
    }
    // The window drops its pointer before the palette is deleted, so it never holds a dead one.
    // The two settings are globals that outlive the fixture and would change the rows or labels of
    // later tests. The base class goes last, since fWnd is still used above.
    void TearDown() override
    {
        fWnd->SetTimeline(nullptr);
        fTimeline->CloseWindow();
        delete fTimeline;
        QuroGlobals::UseMasterAnimChannel = false;
        QuroGlobals::UseSMPTE = false;
        AppWindowTest::TearDown();
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    QuroLayer* Layer() const { return Doc()->SelLayer(); }
    // A reference into the live layer, not a copy: keys set through it change the document at
    // once, but the palette's marks only follow after a refresh.
    AnimVec3& Translation() const { return Layer()->fTranslation; }
    // Keys of the translation channel (frame 0 always holds one).
    void KeyTranslation(std::initializer_list<int> frames)
    {
        // Each key's x is its own frame number, so a test can tell after a move or paste which key
        // ended up where: x 10 found at frame 11 came from frame 10. Keys are added to those
        // already there.
        for (int f : frames)
            Translation().SetValue(f, RV_Vector3(static_cast<float>(f), 0, 0));
        fTimeline->UpdatePalette(false);
    }
    // Sets the selected bit in the palette's marks and leaves the other bits and frames alone, so
    // calls add to the selection. Call it after KeyTranslation, which refreshes the palette.
    void Select(int row, std::initializer_list<int> frames)
    {
        for (int f : frames)
            fTimeline->SetMarkBits(row, f, TimelineWnd::kSelectedBit, true);
    }
    // Reads the channel in the document, in the layer's own time. With a timing offset these
    // frames differ from those of MarkedFrames.
    std::vector<int> KeyFrames() const
    {
        std::vector<int> frames;
        for (int i = 0; i < Translation().CountKeys(); ++i)
            frames.push_back(Translation().GetKeyWhen(i));
        return frames;
    }
    // Reads the palette's marks, over all the frames it holds and not just the visible ones.
    // Comparing it with KeyFrames tells a preview, which changes the marks alone, from an edit.
    std::vector<int> MarkedFrames(int row) const
    {
        std::vector<int> frames;
        for (int f = 0; f < fTimeline->FrameCapacity(); ++f) {
            if (fTimeline->KeyMark(row, f) & TimelineWnd::kKeyBit)
                frames.push_back(f);
        }
        return frames;
    }
    // The index counts hidden rows too, so it is not the position on screen. Returns -1 if no row
    // has the id.
    int RowOf(int id) const
    {
        for (int i = 0; i < fTimeline->RowCount(); ++i) {
            if (fTimeline->Row(i).channelID == id)
                return i;
        }
        return -1;
    }
    // A pixel of the palette in its own coordinates, read from the layer's image.
    Pixel At(int x, int y)
    {
        RV_image* image = fTimeline->ViewImage();
        // Rows are rowBytes apart, which need not equal width times 4. The coordinates are not
        // checked, so the caller must stay inside the image.
        const uint8_t* p = image->pixels + y * image->rowBytes + x * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    }
    // Whether some pixel of the rectangle has exactly the colour.
    bool Shows(RV_Rect r, rgb_color c)
    {
        // Both the right and the bottom edge belong to the rectangle, hence the <= in the loops.
        // The match is exact, so a blended pixel does not count.
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x) {
                const Pixel p = At(x, y);
                if (p.r == c.r && p.g == c.g && p.b == c.b)
                    return true;
            }
        }
        return false;
    }
    // The x of a frame's line. The + 1 leaves one frame width free before the first visible frame:
    // with width 8 and no scrolling, frame 0 is at left + 8 and frame 3 at left + 32.
    int Tick(int frame) const
    {
        return fTimeline->KeyframeRect().left +
               (frame - fTimeline->FrameScroll()->Value() + 1) * fTimeline->FrameWidth();
    }

    TestQuroWnd* fWnd = nullptr;
    MainLayer* fMain = nullptr;
    // Owned by the fixture: made in SetUp and deleted in TearDown. The window is only told about
    // it through SetTimeline.
    TimelineWnd* fTimeline = nullptr;
    int kTranslationRow = -1;  // 10000, the layer's translation (one 3D vector channel)
};

// ---------------------------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineWndTest, KeysBeforeFrameZeroOfAnOffsetLayerAreDroppedAndTheRowStays)
{
    // The offset is subtracted from the key's frame: 10 - 4 = 6 gets a mark, while the key at 0
    // would land on -4 and gets none. RowKeyCount is 3 with a single mark, so it must not be taken
    // for the number of marked frames.
    Layer()->SetTimingOffset(4);
    KeyTranslation({10});
    EXPECT_EQ(MarkedFrames(kTranslationRow), std::vector<int>{6});
    EXPECT_EQ(fTimeline->RowKeyCount(kTranslationRow), 3);
    EXPECT_TRUE(fTimeline->IsChannelVisible(kTranslationRow));
}

TEST_F(TimelineWndTest, TheMasterChannelSettingShowsOnlyAllChannels)
{
    // The key at 10 gives the translation a row that would otherwise be visible, so the test sees
    // it being hidden. The setting takes effect through UpdatePalette.
    KeyTranslation({10});
    QuroGlobals::UseMasterAnimChannel = true;
    fTimeline->UpdatePalette(false);
    std::vector<int> visible;
    for (int i = 0; i < fTimeline->RowCount(); ++i) {
        if (fTimeline->IsChannelVisible(i))
            visible.push_back(fTimeline->Row(i).channelID);
    }
    EXPECT_EQ(visible, std::vector<int>{TimelineWnd::kAllChannelsID});
}

TEST_F(TimelineWndTest, AFrameZeroKeyAloneHidesTheRowUnlessItIsNoisy)
{
    struct Case {
        const char* name;
        int mode;
        bool visible;
    };
    const Case cases[] = {
        {"smooth", INTERP_SMOOTH, false}, {"linear", INTERP_LINEAR, false}, {"noisy", INTERP_NOISY, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the interpolation of the key at 0 changes between the cases. The count stays 1 in
        // all three, so the mode alone decides whether the row shows.
        Translation().SetKeyInterp(0, c.mode, 0.1f, 0.5f);
        fTimeline->UpdatePalette(false);
        EXPECT_EQ(fTimeline->RowKeyCount(kTranslationRow), 1);
        EXPECT_EQ(fTimeline->IsChannelVisible(kTranslationRow), c.visible);
    }
}

TEST_F(TimelineWndTest, MovingPastTheHeldFramesGrowsEveryRowAndKeepsTheMarks)
{
    KeyTranslation({10, 20});
    ASSERT_EQ(fTimeline->FrameCapacity(), 1024);
    // Frame 1100 does not fit in 1024 frames, so the rows grow to 1100 + 48 = 1148. The last index
    // is then 1147, and the check on it shows that the added frames start without an
    // interpolation.
    fTimeline->SetFrame(1100, false);
    EXPECT_EQ(fTimeline->FrameCapacity(), 1148);
    EXPECT_EQ(MarkedFrames(kTranslationRow), (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(fTimeline->KeyInterp(kTranslationRow, 1147), TimelineWnd::kNoInterp);
    EXPECT_EQ(Doc()->CurFrame(), 1100);
    EXPECT_EQ(fTimeline->Frame(), 1100);
}

TEST_F(TimelineWndTest, AddKeyMarksTheChannelsRowsAtTheCurrentFrameAndDropsTheSelection)
{
    KeyTranslation({10});
    Select(kTranslationRow, {10});
    // AddKey takes a channel id and no frame; it keys at the document's current frame, which
    // therefore has to be set first.
    Doc()->SetCurFrame(15);
    fTimeline->AddKey(10000);
    EXPECT_EQ(MarkedFrames(kTranslationRow), (std::vector<int>{0, 10, 15}));
    EXPECT_EQ(fTimeline->KeyMark(kTranslationRow, 10) & TimelineWnd::kSelectedBit, 0);
    // The row of all channels gathers the marks of the others, so 15 must be its last one. Row
    // 10001 belongs to a different channel and keeps its key at 0 alone.
    EXPECT_EQ(MarkedFrames(RowOf(TimelineWnd::kAllChannelsID)).back(), 15);
    EXPECT_EQ(MarkedFrames(RowOf(10001)), std::vector<int>{0});
}

TEST_F(TimelineWndTest, RelativeOnionFramesFollowTheFrameAndFreeSlotsStayFree)
{
    // The starting frame is set before relative mode is on, so the later steps are counted from 2.
    // Slot 0 moves by the same amount as the frame: 3 + (5 - 2) = 6, then 6 + (8 - 5) = 9. A slot
    // holding -100000 is free and must not be shifted.
    fTimeline->SetFrame(2, false);
    gOnionRelative = true;
    gOnionFrame[0] = 3;
    fTimeline->SetFrame(5, false);
    fTimeline->SetFrame(8, false);
    EXPECT_EQ(gOnionFrame[0], 9);
    EXPECT_EQ(gOnionFrame[1], -100000);
    // These globals are not reset by TearDown, so the test puts them back itself. The checks above
    // are EXPECTs, which do not return early, so this is reached even if one fails.
    gOnionRelative = false;
    gOnionFrame[0] = -100000;
}

// ---------------------------------------------------------------------------------------------
// Layout and picks
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineWndTest, TheRectanglesStackUnderTheToolbar)
{
    // Rectangles include their last pixel: a bottom edge is top + height - 1 and the next area
    // starts at bottom + 1.
    const RV_Rect b = fTimeline->Bounds();
    const RV_Rect toolbar = fTimeline->ToolbarRect();
    const RV_Rect time = fTimeline->TimeRect();
    const RV_Rect onion = fTimeline->OnionRect();
    const RV_Rect keys = fTimeline->KeyframeRect();
    EXPECT_EQ(toolbar, RV_Rect(b.left + 28, b.top, b.right, b.top + fTimeline->ToolbarHeight() - 1));
    EXPECT_EQ(time.top, toolbar.bottom + 1);
    EXPECT_EQ(time.Height(), fTimeline->RulerHeight());
    EXPECT_EQ(onion.top, time.bottom + 1);
    EXPECT_EQ(onion.Height(), 16);
    EXPECT_EQ(keys.top, onion.bottom + 1);
    EXPECT_EQ(keys.right, b.right - fTimeline->ScrollBarSize());
    EXPECT_EQ(keys.bottom, b.bottom - fTimeline->ScrollBarSize());
    EXPECT_EQ(fTimeline->ChannelRect(),
              RV_Rect(b.left, keys.top + fTimeline->HeaderHeight(), 25, keys.bottom));
    const int h = RV_BaseWidget::RegularFontHeight();
    // One and a half font heights in whole numbers: a font height of 11 would give 11 + 5 = 16.
    EXPECT_EQ(fTimeline->RulerHeight(), h + h / 2);
    EXPECT_EQ(fTimeline->FrameScroll()->Frame().left, b.left + 28);
    EXPECT_EQ(fTimeline->RowScroll()->Frame().top, b.top + fTimeline->ToolbarHeight());
}

TEST_F(TimelineWndTest, PickFrameRoundsToTheNearestTickAndClamps)
{
    // One pixel right of frame 0's tick. At width 8, 3 pixels further still rounds down to 0, 4
    // pixels round up to 1, and 80 pixels are 10 frames. Far left clamps to 0, far right to
    // kMaxFrame.
    const int x0 = fTimeline->TimeRect().left + fTimeline->FrameWidth() + 1;
    struct Case {
        int x;
        int frame;
    };
    const Case cases[] = {{x0, 0}, {x0 + 8, 1}, {x0 + 3, 0}, {x0 + 4, 1}, {x0 + 80, 10}, {-500, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(fTimeline->PickFrame(RV_Point(c.x, 0)), c.frame) << c.x;
    EXPECT_LE(fTimeline->PickFrame(RV_Point(100000000, 0)), TimelineWnd::kMaxFrame);
}

TEST_F(TimelineWndTest, PickChannelSkipsHiddenRowsAndTheBlankAfterAGapRow)
{
    // 10000, 10008 (followed by a blank) and 10009 hold keys; the other rows are hidden.
    Translation().SetValue(5, RV_Vector3(1, 0, 0));
    // The keys are at frame 5 because a smooth or linear key at frame 0 alone leaves the row
    // hidden.
    Layer()->fFollowing.SetValue(5, 1.0f);
    Layer()->fPhysicsNudge.SetValue(5, RV_Vector2(1, 0));
    fTimeline->UpdatePalette(false);
    const int following = RowOf(10008);
    ASSERT_TRUE(fTimeline->Row(following).separatorAfter);
    const int top = fTimeline->ChannelRect().top;
    // Slots are 17 pixels high and the probe is 3 pixels into one, so slot 2 is tested at top +
    // 37. Hidden rows take no slot, but the blank after a separator row takes a whole one; this
    // puts 10009 in slot 3, and slot 4 is past the last row.
    auto pick = [&](int slot) { return fTimeline->PickChannel(RV_Point(5, top + slot * 17 + 3)); };
    EXPECT_EQ(pick(0), kTranslationRow);
    EXPECT_EQ(pick(1), following);
    EXPECT_EQ(pick(2), -1);
    EXPECT_EQ(pick(3), RowOf(10009));
    EXPECT_EQ(pick(4), -1);
    EXPECT_EQ(fTimeline->PickChannel(RV_Point(5, top - 2)), -1);
}

TEST_F(TimelineWndTest, ZoomingStepsTheFrameWidthWithinOneToEight)
{
    // The width starts at 8 and halves with each step, then doubles on the way back. The repeated
    // last value in both lists is one step more than there is room for, which must change nothing.
    const int expected[] = {4, 2, 1, 1};
    for (int width : expected) {
        fTimeline->SendMessage(TimelineWnd::kZoomOutCode);
        EXPECT_EQ(fTimeline->FrameWidth(), width);
    }
    for (int width : {2, 4, 8, 8}) {
        fTimeline->SendMessage(TimelineWnd::kZoomInCode);
        EXPECT_EQ(fTimeline->FrameWidth(), width);
    }
}

TEST_F(TimelineWndTest, ChannelFlagsArePersistedUnderTheirIndex)
{
    // The flags in gChannelOn and the entries of GraphEntry are numbered differently: entry 43 has
    // id 10103, not 10043. Entry 44 lies beyond the used ones and answers with id 0.
    EXPECT_TRUE(gChannelOnInit);
    EXPECT_TRUE(gChannelOn[0]);
    EXPECT_FALSE(gChannelOn[3]);
    EXPECT_FALSE(gChannelOn[103]);
    EXPECT_TRUE(gChannelOn[100]);
    EXPECT_EQ(fTimeline->GraphEntry(0).id, 10000);
    EXPECT_TRUE(fTimeline->GraphEntry(2).shown);
    EXPECT_FALSE(fTimeline->GraphEntry(3).shown);
    EXPECT_EQ(fTimeline->GraphEntry(43).id, 10103);
    EXPECT_EQ(fTimeline->GraphEntry(44).id, 0);
}

// ---------------------------------------------------------------------------------------------
// Ruler and key area
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineWndTest, RulerNumbersAndSecondMarksFollowTheirSteps)
{
    // Step times frame width is 48 pixels in all four cases (6 * 8, 12 * 4, 24 * 2, 48 * 1), so
    // the numbers keep their distance on screen at every zoom.
    EXPECT_EQ(TimelineWnd::RulerLabelStep(8), 6);
    EXPECT_EQ(TimelineWnd::RulerLabelStep(4), 12);
    EXPECT_EQ(TimelineWnd::RulerLabelStep(2), 24);
    EXPECT_EQ(TimelineWnd::RulerLabelStep(1), 48);
    struct Case {
        double mark;
        bool smpte;
        const char* text;
    };
    // Marks are in frames at 24 per second. 65 * 24 = 1560 frames is one minute and 5 seconds;
    // 3725 seconds is 3600 + 120 + 5, one hour, 2 minutes, 5 seconds. The last field is the frame
    // within the second, 00 for a mark on a whole second.
    const Case cases[] = {{65 * 24, true, "00:01:05:00"},
                          {65 * 24, false, "65"},
                          {3725 * 24, true, "01:02:05:00"},
                          {0, true, "00:00:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(TimelineWnd::SecondsLabel(c.mark, 24, c.smpte), c.text) << c.mark;
    // Rounds up to a whole second: 30 / 24 = 1.25 goes to 2 seconds, frame 48. A frame that is
    // already on a second, such as 0, stays.
    EXPECT_DOUBLE_EQ(TimelineWnd::FirstSecondMark(30, 24), 48);
    EXPECT_DOUBLE_EQ(TimelineWnd::FirstSecondMark(0, 24), 0);
    EXPECT_DOUBLE_EQ(TimelineWnd::FirstSecondMark(40, 24), 48);
}

TEST_F(TimelineWndTest, FrameZerosNumberIsRedAndTheCurrentFrameLineCrossesTheKeyArea)
{
    SolidFont solid(11);
    RV_Font* saved = RV_App::gRegularFont;
    // The application's font now points at a local object, so it has to be put back before the
    // test returns. That happens right after drawing, since the checks only read the finished
    // image.
    RV_App::gRegularFont = &solid;
    // Frame 3 keeps the red line clear of the numbers being tested: its tick is 24 pixels from
    // those of frames 0 and 6, while the rectangles below reach 8 pixels to each side.
    Doc()->SetCurFrame(3);
    fTimeline->SetFrame(3, false);
    fTimeline->DrawMe(false);
    RV_App::gRegularFont = saved;
    const RV_Rect t = fTimeline->TimeRect();
    const RV_Rect k = fTimeline->KeyframeRect();
    EXPECT_TRUE(Shows(RV_Rect(Tick(0) - 8, t.top + 1, Tick(0) + 8, t.bottom - 5), RV_ColorOps::Red));
    EXPECT_FALSE(Shows(RV_Rect(Tick(6) - 8, t.top + 1, Tick(6) + 8, t.bottom - 5), RV_ColorOps::Red));
    EXPECT_TRUE(Shows(RV_Rect(Tick(6) - 8, t.top + 1, Tick(6) + 8, t.bottom - 5), RV_ColorOps::Text));
    for (int y : {k.top + 1, (k.top + k.bottom) / 2, k.bottom}) {
        const Pixel p = At(Tick(3), y);
        EXPECT_EQ(p.r, 255) << y;
        EXPECT_EQ(p.g, 0) << y;
    }
}

TEST_F(TimelineWndTest, AQuickStepMovesTheLineAndPutsBackTheColumnUnderIt)
{
    KeyTranslation({10});
    fTimeline->SetFrame(2, false);
    const RV_Rect k = fTimeline->KeyframeRect();
    const int y = k.top + fTimeline->HeaderHeight() + 8;  // the first row's line
    // Sampled while the line is still at frame 2, so this is the column as it looks without the
    // line. It is the reference for the restored pixel at the end.
    const Pixel under = At(Tick(4), y);
    fTimeline->SetFrame(3, true);
    fTimeline->SetFrame(4, true);
    EXPECT_EQ(At(Tick(4), y).r, 255);
    EXPECT_EQ(fTimeline->BackImage().Height(), k.Height());
    // Leaving frame 4 has to put back the saved column before the line is drawn at 5. Without that
    // step a red trail would stay behind, as quick steps do not rely on a full redraw.
    fTimeline->SetFrame(5, true);
    const Pixel restored = At(Tick(4), y);
    EXPECT_EQ(restored.r, under.r);
    EXPECT_EQ(restored.g, under.g);
    EXPECT_EQ(restored.b, under.b);
    EXPECT_EQ(At(Tick(5), y).r, 255);
}

TEST_F(TimelineWndTest, KeyImagesDifferByKindAndSelection)
{
    // Nine modes in two states give 18 images. The final loops compare pointers, not pixels: each
    // pair must be a separate image object, and the pointers must stay valid across the calls.
    std::vector<const RV_image*> seen;
    for (int mode = 0; mode <= 8; ++mode) {
        for (bool selected : {false, true}) {
            const RV_image* image = fTimeline->KeyframeImage(mode, selected);
            ASSERT_NE(image, nullptr);
            ASSERT_NE(image->pixels, nullptr);
            EXPECT_EQ(image->width, 8);
            EXPECT_EQ(image->height, mode == 5 || mode == 6 ? 9 : 8);
            seen.push_back(image);
        }
    }
    // A mode outside the known ones falls back to the smooth key's image instead of null.
    EXPECT_EQ(fTimeline->KeyframeImage(42, false), fTimeline->KeyframeImage(INTERP_SMOOTH, false));
    for (size_t i = 0; i < seen.size(); ++i) {
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE(seen[i], seen[j]);
    }
}

TEST_F(TimelineWndTest, NothingIsDrawnWithoutADocument)
{
    fTimeline->SetDoc(nullptr);
    EXPECT_FALSE(fTimeline->IsEnabled());
    // Both kinds of drawing must get by without a document. The width of -1 afterwards shows that
    // no back image was made.
    fTimeline->DrawMe(false);
    fTimeline->DrawMe(true);
    EXPECT_EQ(fTimeline->BackImage().Width(), -1);
    fTimeline->SetDoc(Doc());
    EXPECT_TRUE(fTimeline->IsEnabled());
}

// ---------------------------------------------------------------------------------------------
// Key editing
// ---------------------------------------------------------------------------------------------

TEST_F(TimelineWndTest, SelectedKeysMoveTogetherUnlessTheyWouldPassAnUnselectedOne)
{
    KeyTranslation({5, 6});
    Select(kTranslationRow, {5, 6});
    // A shift by 1: 5 goes to 6 and 6 to 7. Frame 6 is taken when the move starts, but by a key
    // that moves along, so it does not block. The x of 6 found at frame 7 shows that the values
    // travelled with their keys.
    fTimeline->MoveKeys(5, 6, 0);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 6, 7}));
    EXPECT_EQ(MarkedFrames(kTranslationRow), (std::vector<int>{0, 6, 7}));
    EXPECT_FLOAT_EQ(Translation().GetValue(7).x, 6);

    fTimeline->UpdatePalette(false);
    KeyTranslation({8});
    // Key 8 is not selected, and 7 + 1 would land on it. The whole move is then refused; key 6
    // does not move on its own either.
    Select(kTranslationRow, {6, 7});
    const std::vector<int> before = KeyFrames();
    fTimeline->MoveKeys(6, 7, 0);
    EXPECT_EQ(KeyFrames(), before);
}

TEST_F(TimelineWndTest, FrameZeroKeysNeitherMoveNorGetDeleted)
{
    KeyTranslation({1, 4});
    Select(kTranslationRow, {0, 1});
    fTimeline->MoveKeys(1, 0, 0);  // the grabbed frame stops at 1: no move
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 1, 4}));
    // Key 1 goes to 3, while key 0 stays although it is selected too. The same holds for DeleteSel
    // below, which removes 3 and 4 and leaves 0.
    fTimeline->MoveKeys(1, 3, 0);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 3, 4}));

    fTimeline->UpdatePalette(false);
    Select(kTranslationRow, {0, 3, 4});
    fTimeline->DeleteSel();
    EXPECT_EQ(KeyFrames(), std::vector<int>{0});
    EXPECT_TRUE(Doc()->IsDirty());
    EXPECT_TRUE(Doc()->IsUndoable());
}

TEST_F(TimelineWndTest, ScalingAboutAPivotMapsEachSelectedKey)
{
    KeyTranslation({10, 15, 20});
    Select(kTranslationRow, {10, 15, 20});
    // Records the frames that both ScaleKeys calls start from. The factor is (30 - 10) / (20 - 10)
    // = 2 about frame 10, so 10 stays, 15 goes to 20 and 20 to 30. Were the second call to start
    // from the preview's marks, 30 would be scaled again, to 50.
    fTimeline->GatherSelectedFrames();
    fTimeline->ScaleKeys(20, 30, 10, false);
    EXPECT_EQ(MarkedFrames(kTranslationRow), (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 10, 15, 20}));  // a preview only
    fTimeline->ScaleKeys(20, 30, 10, true);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 10, 20, 30}));
}

TEST_F(TimelineWndTest, PastingOverTheCopiedRangeUsesTheValuesFromBeforeThePaste)
{
    KeyTranslation({10, 11});
    Translation().SetKeyInterp(10, INTERP_STEP, 0, 0);
    Translation().SetKeyInterp(11, INTERP_EASE, 0, 0);
    fTimeline->UpdatePalette(false);
    Select(kTranslationRow, {10, 11});
    fTimeline->CopyKeys();
    // Pasting at 11 shifts the copied keys by 1, so the first target is itself a copied key. If
    // the values were read while pasting, frame 11 would already hold x 10 when its turn came, and
    // frame 12 would get 10 instead of 11. The two different modes check the same for the
    // interpolation.
    Doc()->SetCurFrame(11);
    fTimeline->PasteKeys();
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 10, 11, 12}));
    EXPECT_FLOAT_EQ(Translation().GetValue(11).x, 10);
    EXPECT_FLOAT_EQ(Translation().GetValue(12).x, 11);
    EXPECT_EQ(Translation().GetKeyInterpMode(11), INTERP_STEP);
    EXPECT_EQ(Translation().GetKeyInterpMode(12), INTERP_EASE);
}

TEST_F(TimelineWndTest, ARebuildBetweenCopyAndPasteLeavesNothingToPaste)
{
    KeyTranslation({10});
    Select(kTranslationRow, {10});
    fTimeline->CopyKeys();
    // The rebuild discards what CopyKeys held, so the paste below must add no key at 20.
    fTimeline->SendMessage(kRedrawPalettesMsg);
    Doc()->SetCurFrame(20);
    // Cleared right before the paste, so that the last check speaks of the paste alone and not of
    // the edits before it.
    Doc()->SetDirty(false);
    fTimeline->PasteKeys();
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 10}));
    EXPECT_FALSE(Doc()->IsDirty());
}

TEST_F(TimelineWndTest, InterpolationOfTheSelectionIsSetAndRead)
{
    KeyTranslation({10, 20});
    float amplitude = 0;
    float scale = 0;
    // With nothing selected the type is -1 and the noise values are the defaults, not the zeros
    // passed in.
    EXPECT_EQ(fTimeline->SelectedKeysInterpType(), -1);
    fTimeline->SelectedKeysNoiseValues(amplitude, scale);
    EXPECT_FLOAT_EQ(amplitude, 0.1f);
    EXPECT_FLOAT_EQ(scale, 2.0f);

    Select(kTranslationRow, {10});
    fTimeline->SetInterp(INTERP_EASE_IN, -1, -1);
    EXPECT_EQ(Translation().GetKeyInterpMode(10), INTERP_EASE_IN);
    EXPECT_NE(Translation().GetKeyInterpMode(20), INTERP_EASE_IN);
    EXPECT_EQ(fTimeline->KeyInterp(kTranslationRow, 10), INTERP_EASE_IN);

    Select(kTranslationRow, {10, 20});
    // The scale is stored as given but read back as its reciprocal: 1 / 0.25 = 4.
    fTimeline->SetInterp(INTERP_NOISY, 0.3f, 0.25f);
    // Selected again so that the reads below do not depend on SetInterp keeping the selection.
    Select(kTranslationRow, {10, 20});
    EXPECT_EQ(fTimeline->SelectedKeysInterpType(), INTERP_NOISY);
    fTimeline->SelectedKeysNoiseValues(amplitude, scale);
    EXPECT_FLOAT_EQ(amplitude, 0.3f);
    EXPECT_FLOAT_EQ(scale, 4.0f);
    // Changed on the channel with no refresh, so the answer must come from the keys and not from
    // the palette's copy. Two selected keys with different modes give -1, the same as no
    // selection.
    Translation().SetKeyInterp(20, INTERP_LINEAR, 0, 0);
    EXPECT_EQ(fTimeline->SelectedKeysInterpType(), -1);
}

TEST_F(TimelineWndTest, AddNewKeyKeysTheRowWithItsCurrentValue)
{
    KeyTranslation({10});
    // Takes a row index and a frame, unlike AddKey, which takes a channel id and uses the current
    // frame. Document and marks must agree without a refresh in between.
    fTimeline->AddNewKey(kTranslationRow, 5);
    EXPECT_EQ(KeyFrames(), (std::vector<int>{0, 5, 10}));
    EXPECT_EQ(MarkedFrames(kTranslationRow), (std::vector<int>{0, 5, 10}));
}

// Every channel row icon that the layers name is shipped at the row swatch's size, so building the
// rows (here and in SetUp) raises no missing-image alert.
TEST_F(TimelineWndTest, EveryChannelIconLoadsAtTheSwatchSizeWithoutAnAlert)
{
    static const char* const kNames[] = {"channel_audio_jump",
                                         "channel_audio_level",
                                         "channel_bone",
                                         "channel_bone_dynamics",
                                         "channel_bone_lock",
                                         "channel_bone_s",
                                         "channel_bone_sel",
                                         "channel_bone_sel_dynamics",
                                         "channel_bone_sel_lock",
                                         "channel_bone_sel_s",
                                         "channel_bone_sel_t",
                                         "channel_bone_t",
                                         "channel_camera_pantilt",
                                         "channel_camera_roll",
                                         "channel_camera_track",
                                         "channel_camera_zoom",
                                         "channel_curve",
                                         "channel_curve_sel",
                                         "channel_exposure",
                                         "channel_exposure_sel",
                                         "channel_fill",
                                         "channel_fill_sel",
                                         "channel_korvu",
                                         "channel_korvu_sel",
                                         "channel_layer_all",
                                         "channel_layer_alpha",
                                         "channel_layer_ao",
                                         "channel_layer_blur",
                                         "channel_layer_flip_h",
                                         "channel_layer_flip_v",
                                         "channel_layer_follow",
                                         "channel_layer_mb",
                                         "channel_layer_ordering",
                                         "channel_layer_outline",
                                         "channel_layer_perspshadow",
                                         "channel_layer_rot_x",
                                         "channel_layer_rot_y",
                                         "channel_layer_rot_z",
                                         "channel_layer_s",
                                         "channel_layer_sh",
                                         "channel_layer_shading",
                                         "channel_layer_shadow",
                                         "channel_layer_t",
                                         "channel_layer_vis",
                                         "channel_line",
                                         "channel_line_sel",
                                         "channel_particle",
                                         "channel_physics",
                                         "channel_point",
                                         "channel_point_sel",
                                         "channel_sel_physics",
                                         "channel_shapefx",
                                         "channel_shapefx_sel",
                                         "channel_shapefxxform",
                                         "channel_shapefxxform_sel",
                                         "channel_switch",
                                         "channel_thickness",
                                         "channel_thickness_sel",
                                         "channel_tracking_point",
                                         "channel_tracking_point_sel",
                                         "channel_width",
                                         "channel_width_sel"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const RV_image* icon = fApp->ResourceImage(name);
        // Ends the whole test at the first missing image, since the lines below read through the
        // pointer. The trace names the icon.
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->width, 24);
        EXPECT_EQ(icon->height, 17);
        EXPECT_EQ(icon->depth, 32);
        // Not an empty picture: some pixel is opaque (32-bit pixels are alpha, red, green, blue).
        bool opaque = false;
        // Both loops stop at the first opaque pixel. The condition is also needed for the result,
        // as each pass overwrites the flag and a later transparent pixel would clear it.
        for (int y = 0; y < icon->height && !opaque; ++y) {
            for (int x = 0; x < icon->width && !opaque; ++x)
                opaque = icon->pixels[y * icon->rowBytes + x * 4] == 255;
        }
        EXPECT_TRUE(opaque);
    }
    EXPECT_TRUE(fBackend.Alerts().empty());
    ASSERT_GE(fTimeline->RowCount(), 1);
    ASSERT_NE(fTimeline->Row(kTranslationRow).icon, nullptr);
    EXPECT_EQ(fTimeline->Row(kTranslationRow).icon->width, 24);
}
