// The audio recording window through the toolkit (run under xvfb-run): Window > Audio Recording
// in velmora's menu bar opens it; without an input device (as in CI) Record/Stop, Play/Stop, the
// pitch controls and Add To Project are greyed and a click on Record/Stop records nothing; the
// sync box ticks; the screen shows the empty level meter; the same menu command closes it again.
#include "src/audiorecordingwnd.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_colorops.h"
#include "rv_movieio/rv_audio.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_menubar.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_slider.h"
#include "src/mainlayer.h"

#include <gtest/gtest.h>
#include <portaudio.h>
#include <wx/uiaction.h>

// Last: its Xlib macros would hide names of the headers above.
#include "tests/src/app_window_pointer_wx_fixture.h"

namespace {

constexpr int kAudioRecording = 3256;

bool MeterNearRGB(const uint8_t* argb, rgb_color c)
{
    return std::abs(argb[1] - c.r) <= 2 && std::abs(argb[2] - c.g) <= 2 && std::abs(argb[3] - c.b) <= 2;
}

class AudioRecordingWndWxTest : public AppWindowPointerWxFixture {
protected:
    // The middle of a view of a window, on the screen.
    static RV_Point Middle(RV_Wnd* wnd, RV_View* view)
    {
        RV_Point p(view->Shape().x / 2, view->Shape().y / 2);
        view->ViewToWnd(p);
        const RV_Rect content = wnd->GlobalContent();
        return RV_Point(content.left + p.x, content.top + p.y);
    }
    // Window > Audio Recording through the menu bar, with the mouse.
    void ChooseAudioRecording()
    {
        const RV_Point item = OpenMenuFor(kAudioRecording);
        ASSERT_FALSE(HasFailure());
        ClickAt(item);
    }
    static AudioRecordingWnd* FindAudioWindow()
    {
        return dynamic_cast<AudioRecordingWnd*>(RV_Wnd::FrontWindow());
    }
};

}  // namespace

TEST_F(AudioRecordingWndWxTest, TheMenuOpensTheWindowWithRecordGreyedWithoutADevice)
{
    if (RV_AudioAvailable() && Pa_GetDefaultInputDevice() >= 0)
        GTEST_SKIP() << "this machine has an input device";
    QuroWnd* wnd = OpenWindow();
    if (!wnd->Doc())
        wnd->OnFileNew();
    Settle(0.3);
    ASSERT_NE(wnd->Doc(), nullptr);

    ChooseAudioRecording();
    ASSERT_TRUE(RunUntil([] { return FindAudioWindow() != nullptr; }, 5));
    AudioRecordingWnd* audio = FindAudioWindow();
    const uint64_t serial = audio->Serial();
    Settle(0.5);
    AudioRecordingLayer* controls = audio->GetLayer();
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->RecordButton()->IsEnabled());
    EXPECT_FALSE(controls->PlayButton()->IsEnabled());
    EXPECT_FALSE(controls->PitchSlider()->IsEnabled());
    EXPECT_FALSE(controls->ResetButton()->IsEnabled());
    EXPECT_FALSE(controls->AddButton()->IsEnabled());

    // A greyed Record/Stop takes no click.
    ClickAt(Middle(audio, controls->RecordButton()));
    EXPECT_FALSE(audio->IsRecording());
    EXPECT_EQ(audio->Recorder(), nullptr);
    // The sync box is live.
    ClickAt(Middle(audio, controls->SyncBox()));
    EXPECT_TRUE(controls->SyncBox()->Value());
    EXPECT_FALSE(audio->IsControllingTime());
    // A greyed slider keeps its value.
    const RV_Point slider = Middle(audio, controls->PitchSlider());
    ClickAt(RV_Point(slider.x + controls->PitchSlider()->Shape().x / 3, slider.y));
    EXPECT_EQ(controls->PitchSlider()->Value(), 0);

    Settle(0.3);
    RV_BaseImage screen;
    ASSERT_TRUE(ReadScreen(audio->GlobalContent(), &screen));
    RV_Point meter(controls->LevelView()->Shape().x / 2, controls->LevelView()->Shape().y / 2);
    controls->LevelView()->ViewToWnd(meter);
    EXPECT_TRUE(MeterNearRGB(screen.PixelPtr(meter.x, meter.y), RV_ColorOps::WidgetFill));

    // The same menu command closes it; the document did not change.
    ChooseAudioRecording();
    ASSERT_TRUE(RunUntil([&] { return RV_Wnd::FromSerial(serial) == nullptr; }, 5));
    EXPECT_EQ(wnd->Doc()->CountLayers(), 1);
}
