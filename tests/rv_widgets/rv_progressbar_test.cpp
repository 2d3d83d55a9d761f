#include "rv_widgets/rv_progressbar.h"

#include "rv_base/rv_colorops.h"
#include "rv_widgets/rv_progresswnd.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

using RV_ProgressBarTest = WidgetTest;

TEST_F(RV_ProgressBarTest, TheFilledPartEndsAtTheRoundedFraction)
{
    const RV_Rect b(0, 0, 511, 19);
    EXPECT_EQ(RV_ProgressBar::FilledRight(b, 0), 0);
    EXPECT_EQ(RV_ProgressBar::FilledRight(b, -1), 0);
    EXPECT_EQ(RV_ProgressBar::FilledRight(b, 0.5f), 256);
    EXPECT_EQ(RV_ProgressBar::FilledRight(b, 1), 511);
    EXPECT_EQ(RV_ProgressBar::FilledRight(b, 7), 511);
}

TEST_F(RV_ProgressBarTest, TheTrackPulsesEveryTwoSeconds)
{
    RV_ColorOps::ProgressBackground1 = RV_ColorOps::RgbColor(200, 100, 0, 255);
    RV_ColorOps::ProgressBackground2 = RV_ColorOps::RgbColor(100, 0, 200, 255);
    RV_ProgressBar bar(100, 3);
    struct Case {
        float t;
        rgb_color expected;
    };
    const Case cases[] = {
        {0.0f, {100, 0, 200, 255}},  {0.5f, {150, 50, 100, 255}}, {1.0f, {200, 100, 0, 255}},
        {1.5f, {150, 50, 100, 255}}, {2.0f, {100, 0, 200, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        bar.DrawFrame(nullptr, 0, c.t, 30);
        const rgb_color got = bar.TrackColor();
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
    }
    RV_App::ResetGUIColors();
}

TEST_F(RV_ProgressBarTest, ItRunsWhileInAWindowOnly)
{
    RV_ProgressBar* bar = new RV_ProgressBar(100, 3);
    EXPECT_FALSE(bar->IsRunning());
    bar->Start();  // outside a window
    EXPECT_FALSE(bar->IsRunning());
    RV_Layer* layer = Host(bar);
    EXPECT_TRUE(bar->IsRunning());
    const int timers = fBackend.RunningTimers();
    bar->Start();  // running already
    EXPECT_EQ(fBackend.RunningTimers(), timers);
    fBackend.AdvanceClock(0.11);
    EXPECT_EQ(bar->FrameCount(), 3);
    layer->RemoveChild(bar);
    EXPECT_FALSE(bar->IsRunning());
    EXPECT_EQ(fBackend.RunningTimers(), timers - 1);
    bar->Stop();           // stopped already
    layer->AddChild(bar);  // attached again: auto-start
    EXPECT_TRUE(bar->IsRunning());
}

TEST_F(RV_ProgressBarTest, AnOffscreenWidgetNeverResizedCannotStart)
{
    struct Offscreen : RV_AnimatedWidget {
        Offscreen() : RV_AnimatedWidget(10, true, true, false, 3) {}
    };
    Offscreen* never = new Offscreen;
    Host(never);
    EXPECT_FALSE(never->IsRunning());
    never->SetShape(10, 10);
    never->Start();
    EXPECT_TRUE(never->IsRunning());
    EXPECT_EQ(never->FrameImage().Width(), 10);
}

TEST_F(RV_ProgressBarTest, TheProgressWindowHoldsOneBarAndRedrawsOnSetValue)
{
    RV_ProgressWnd* wnd = new RV_ProgressWnd("Working", nullptr);
    fWindows.push_back(wnd->Serial());
    EXPECT_EQ(wnd->Bar()->Shape(), RV_Point(512, 20));
    EXPECT_EQ(wnd->Bounds().Width(), 512 + 16);
    EXPECT_EQ(wnd->Bounds().Height(), 20 + 16);
    wnd->Go();
    RVi_HeadlessWindow* headless = RVi_HeadlessBackend::WindowOf(wnd);
    const int presents = headless->Presents();
    wnd->Bar()->SetValue(0.5f);
    EXPECT_EQ(headless->Presents(), presents);
    wnd->SetValue(0.75f);
    EXPECT_GT(headless->Presents(), presents);
    EXPECT_FLOAT_EQ(wnd->Value(), 0.75f);
}
