// Playback through the toolkit with the Timeline palette docked (run under xvfb-run): a tap of the
// space bar plays, the red current-frame line moves across the key area as the X server shows it and
// the status bar gives the rate; a second tap stops and the status bar gives the frame. The frame
// ruler redraws clean after a jump.
#include "src/timelinewnd.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_baseimage.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"
#include "src/statusbar.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_pointer_wx_fixture.h"

namespace {

class TimelineWndWxTest : public AppWindowPointerWxFixture {
protected:
    // The leftmost strongly red column on the key area's middle row of a screenshot of the window,
    // in window coordinates; -1 when there is none.
    int RedLineX(TimelineWnd* timeline)
    {
        RV_BaseImage shot;
        if (!Screenshot(&shot))
            return -1;
        const RV_Rect palette = timeline->LayerFrame();
        const RV_Rect keys = timeline->KeyframeRect();
        const int y = palette.top + (keys.top + keys.bottom) / 2;
        for (int x = palette.left + keys.left; x <= palette.left + keys.right; ++x) {
            if (x < 0 || y < 0 || x >= shot.Width() || y >= shot.Height())
                continue;
            const uint8_t* p = shot.PixelPtr(x, y);
            if (p[1] > 200 && p[2] < 60 && p[3] < 60)
                return x;
        }
        return -1;
    }
    std::string StatusRight(MainLayer* main) const
    {
        return static_cast<const char*>(main->GetStatusBar()->TextRight());
    }
};

}  // namespace

TEST_F(TimelineWndWxTest, ASpaceTapPlaysAndTheCurrentFrameLineMovesUntilASecondTap)
{
    QuroWnd* wnd = OpenWindowWithTimeline();
    ASSERT_NE(wnd->Doc(), nullptr);
    auto* timeline = dynamic_cast<TimelineWnd*>(wnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    ASSERT_TRUE(timeline->IsDocked());
    MainLayer* main = wnd->GetMainLayer();
    wnd->Doc()->SetEndFrame(240);
    wnd->Doc()->SetCurFrame(1);
    main->SendMessage(kFrameChangedMsg);
    Settle(0.3);
    const int before = RedLineX(timeline);
    EXPECT_GE(before, 0);

    TapSpaceOverTheViews();
    RunFor(0.8);
    ASSERT_TRUE(main->IsPlaying());
    const int first = RedLineX(timeline);
    RunFor(0.5);
    const int second = RedLineX(timeline);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(first, before);
    const std::string playing = StatusRight(main);
    EXPECT_GE(playing.size(), 4u);
    EXPECT_EQ(playing.substr(playing.size() - 4), " fps") << playing;

    fInput.Char(' ');
    RunFor(0.5);
    ASSERT_TRUE(RunUntil([&] { return !main->IsPlaying(); }, 5));
    Settle(0.3);
    EXPECT_EQ(StatusRight(main), "Frame: " + std::to_string(wnd->Doc()->CurFrame()));
    const int stopped = RedLineX(timeline);
    Settle(0.3);
    EXPECT_EQ(RedLineX(timeline), stopped);
}

// The frame ruler after a jump far past the document's end and back shows what it shows after a
// short step to the same frame: its background covers the labels drawn before, black text too.
TEST_F(TimelineWndWxTest, TheRulerRedrawsCleanAfterAJumpAndBack)
{
    QuroWnd* wnd = OpenWindowWithTimeline();
    ASSERT_NE(wnd->Doc(), nullptr);
    auto* timeline = dynamic_cast<TimelineWnd*>(wnd->TimelineWindow());
    ASSERT_NE(timeline, nullptr);
    MainLayer* main = wnd->GetMainLayer();
    wnd->Doc()->SetEndFrame(240);
    auto rulerAfter = [&](std::initializer_list<int> frames, RV_BaseImage* ruler) {
        for (int f : frames) {
            wnd->Doc()->SetCurFrame(f);
            main->SendMessage(kFrameChangedMsg);
            Settle(0.4);
        }
        RV_Rect t = timeline->TimeRect();
        const RV_Rect palette = timeline->LayerFrame();
        t.OffsetBy(palette.left, palette.top);
        const RV_Point topLeft = ScreenPoint(RV_Point(t.left, t.top)),
                       bottomRight = ScreenPoint(RV_Point(t.right, t.bottom));
        return ReadScreen(RV_Rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y), ruler);
    };
    RV_BaseImage stepped, jumped;
    ASSERT_TRUE(rulerAfter({24, 0}, &stepped));
    ASSERT_TRUE(rulerAfter({24, 2412, 0}, &jumped));
    ASSERT_EQ(stepped.Width(), jumped.Width());
    int differing = 0;
    for (int y = 0; y < stepped.Height(); ++y) {
        for (int x = 0; x < stepped.Width(); ++x)
            differing += std::memcmp(stepped.PixelPtr(x, y) + 1, jumped.PixelPtr(x, y) + 1, 3) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "pixels of the ruler left from frame 2412";
}
