// The main layer's playback on the headless backend's manual clock, with the Timeline palette
// docked: the timer period, the frames shown as their time comes on the clock (slots lost to slow
// drawing skipped), the play range and its loop, the stepping commands, the frame fields, the
// status bar while playing and after, and the mute command.
#include "src/mainlayer.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_thread.h"
#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_soundmixer.h"
#include "rv_widgets/rv_textcontrol.h"
#include "src/quro_messagecodes.h"
#include "src/statusbar.h"
#include "src/timelinewnd.h"
#include "tests/common/saved_environment.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/layerdlog_fixture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

class MainLayerPlaybackTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fBackend.UseManualClock(10);
        fWnd = OpenWindow();
        fMain = fWnd->GetMainLayer();
        ASSERT_NE(Doc(), nullptr);
        Doc()->SetSelLayer(Doc()->Layer(0));
        fTimeline = new TimelineWnd(fWnd, Doc());
        fWnd->SetTimeline(fTimeline);
        fTimeline->Dock(fMain, FOLLOW_LEFT | FOLLOW_RIGHT | FOLLOW_BOTTOM);
        Doc()->SetFps(10);  // at 11 fps and below a tick never sleeps
        Doc()->SetEndFrame(30);
    }
    void TearDown() override
    {
        fMain->SendMessage(kStopPlaybackMsg);
        fWnd->SetTimeline(nullptr);
        fTimeline->CloseWindow();
        delete fTimeline;
        gPlayStart = -1;
        gPlayEnd = -1;
        QuroGlobals::MuteSoundtrack = false;
        QuroGlobals::UseSMPTE = false;
        AppWindowTest::TearDown();
        // After the window: its mixer's stream closes before the audio library ends.
        RV_ExitAudio();
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    // One frame's time passes on the clock (and a millisecond: the timer's period is a float a
    // hair above a tenth): the play timer's tick on the way shows the next frame.
    int Tick()
    {
        fBackend.AdvanceClock(1.0 / Doc()->Fps() + 0.001);
        return Doc()->CurFrame();
    }
    std::string StatusRight() const { return static_cast<const char*>(fMain->GetStatusBar()->TextRight()); }

    TestQuroWnd* fWnd = nullptr;
    MainLayer* fMain = nullptr;
    TimelineWnd* fTimeline = nullptr;
};

TEST_F(MainLayerPlaybackTest, TheTimerFiresTenTimesAFrameAboveElevenFramesPerSecond)
{
    struct Case {
        float fps;
        float period;
    };
    const Case cases[] = {{24, 0.1f / 24}, {10, 0.1f}, {12, 0.1f / 12}, {11, 1.0f / 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        Doc()->SetFps(c.fps);
        fMain->SendMessage(kPlayStopMsg);
        ASSERT_TRUE(fMain->IsPlaying());
        EXPECT_NE(fMain->PlayTimer(), 0u);
        EXPECT_FLOAT_EQ(fMain->PlayTimerPeriod(), c.period);
        fMain->SendMessage(kPlayStopMsg);
        EXPECT_FALSE(fMain->IsPlaying());
        EXPECT_EQ(fMain->PlayTimer(), 0u);
    }
}

// Ticks sent by hand at chosen moments of the clock, as a timer held up by slow drawing sends
// them: each shows the frame whose slot has come since Play, slots lost counted whole (a tick
// three and a half slots on shows the third slot's frame, not the fourth's), and a tick before the
// next slot's time shows nothing, however little it is early. The rate measured is the frames shown
// over the time.
TEST_F(MainLayerPlaybackTest, ATickShowsTheFrameWhoseTimeHasComeOnTheClock)
{
    Doc()->SetFps(24);
    Doc()->SetEndFrame(100);
    Doc()->SetCurFrame(1);
    fMain->SendMessage(kPlayStopMsg);
    fWnd->KillTimer(fMain->PlayTimer());
    struct Case {
        double slots;  // since Play
        int frame;
    };
    const Case cases[] = {{0.5, 1}, {1.0, 2},  {1.6, 2}, {3.5, 4}, {3.85, 4},
                          {4.0, 5}, {4.97, 5}, {5.0, 6}, {9.2, 10}};
    double at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        fBackend.AdvanceClock((c.slots - at) / 24.0);
        at = c.slots;
        fMain->SendMessage(kPlaybackTickMsg);
        EXPECT_EQ(Doc()->CurFrame(), c.frame);
        EXPECT_STREQ(fMain->FrameField()->Value(), std::to_string(c.frame).c_str());
    }
    // Shown: frames 2, 4, 5, 6 and 10 in 9.2 slots' time (plus the sleeps, which the manual clock
    // does not see).
    EXPECT_NEAR(fMain->MeasuredFps(), 5 / (9.2 / 24.0), 0.01);
    // The playback's record of its ticks: each frame shown, its slot and the watch's time then.
    const std::vector<MainLayer::PlaybackTickRecord> ticks = fMain->PlaybackRecord();
    const Case shown[] = {{1.0, 2}, {3.5, 4}, {4.0, 5}, {5.0, 6}, {9.2, 10}};
    ASSERT_EQ(ticks.size(), std::size(shown));
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(shown[i].slots);
        EXPECT_EQ(ticks[i].frame, shown[i].frame);
        EXPECT_EQ(ticks[i].slot, shown[i].frame - 1);
        EXPECT_EQ(ticks[i].watchFrame, 1);
        EXPECT_NEAR(ticks[i].chosen, shown[i].slots / 24.0, 1e-9);
        EXPECT_NEAR(ticks[i].presented, shown[i].slots / 24.0, 1e-9);
    }
}

// The record keeps the last ticks, oldest first, and a loop's first frame opens slot 0 of the new
// watch at the range's start.
TEST_F(MainLayerPlaybackTest, ThePlaybackRecordKeepsTheLastTicksAndStartsAgainAtALoop)
{
    const int ticks = static_cast<int>(MainLayer::kPlaybackRecordLength) + 40;
    Doc()->SetEndFrame(ticks + 10);
    Doc()->SetCurFrame(1);
    // Ticks by hand, each a hair past its slot, so that none is skipped however many.
    const auto play = [&] {
        fMain->SendMessage(kPlayStopMsg);
        fWnd->KillTimer(fMain->PlayTimer());
    };
    const auto tick = [&] {
        fBackend.AdvanceClock(1.0 / Doc()->Fps() + 1e-5);
        fMain->SendMessage(kPlaybackTickMsg);
    };
    play();
    for (int i = 0; i < ticks; ++i)
        tick();
    std::vector<MainLayer::PlaybackTickRecord> record = fMain->PlaybackRecord();
    ASSERT_EQ(record.size(), MainLayer::kPlaybackRecordLength);
    for (size_t i = 0; i < record.size(); ++i) {
        const int frame = 41 + static_cast<int>(i) + 1;
        ASSERT_EQ(record[i].frame, frame) << i;
        EXPECT_EQ(record[i].slot, frame - 1) << i;
    }
    fMain->SendMessage(kPlayStopMsg);
    // A new play starts a new record.
    Doc()->SetCurFrame(ticks + 9);
    play();
    tick();
    tick();
    record = fMain->PlaybackRecord();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0].frame, ticks + 10);
    EXPECT_EQ(record[0].slot, 1);
    EXPECT_EQ(record[0].watchFrame, ticks + 9);
    EXPECT_EQ(record[1].frame, Doc()->StartFrame());
    EXPECT_EQ(record[1].slot, 0);
    EXPECT_EQ(record[1].watchFrame, Doc()->StartFrame());
    EXPECT_EQ(record[1].chosen, 0);
}

TEST_F(MainLayerPlaybackTest, APlayRangeIsEnteredAtTheFirstTickAndLoopsAfterItsEnd)
{
    gPlayStart = 10;
    gPlayEnd = 20;
    Doc()->SetCurFrame(5);
    fMain->SendMessage(kPlayStopMsg);
    EXPECT_EQ(Tick(), 10);
    for (int expected = 11; expected <= 20; ++expected)
        EXPECT_EQ(Tick(), expected);
    EXPECT_EQ(Tick(), 10);
    EXPECT_EQ(fTimeline->Frame(), 10);
}

TEST_F(MainLayerPlaybackTest, WithoutARangePlaybackLoopsFromTheStartAfterTheEndFrame)
{
    Doc()->SetCurFrame(29);
    fMain->SendMessage(kPlayStopMsg);
    EXPECT_EQ(Tick(), 30);
    EXPECT_EQ(Tick(), Doc()->StartFrame());
}

TEST_F(MainLayerPlaybackTest, TheStatusBarShowsTheRateWhilePlayingAndTheFrameAfter)
{
    Doc()->SetCurFrame(1);
    fMain->SendMessage(kPlayStopMsg);
    Tick();
    const std::string playing = StatusRight();
    EXPECT_NE(playing.find(" fps"), std::string::npos) << playing;
    fMain->SendMessage(kPlayStopMsg);
    EXPECT_EQ(StatusRight(), "Frame: " + std::to_string(Doc()->CurFrame()));
}

// A current frame past the document's end goes to its last frame, and the status bar says why.
TEST_F(MainLayerPlaybackTest, TheFrameFieldsClampWhatIsTyped)
{
    Doc()->SetEndFrame(240);
    struct Case {
        const char* text;
        int frame;
        bool told;
    };
    const Case cases[] = {{"-5", 0, false},    {"2412", 240, true}, {"2000000", 240, true},
                          {"240", 240, false}, {"12", 12, false},   {"", 0, false}};
    for (const Case& c : cases) {
        fMain->GetStatusBar()->SetTextLeft("");
        fMain->FrameField()->SetValue(c.text);
        fMain->SendMessage(kCurrentFrameFieldMsg);
        EXPECT_EQ(Doc()->CurFrame(), c.frame) << c.text;
        const std::string left = static_cast<const char*>(fMain->GetStatusBar()->TextLeft());
        EXPECT_EQ(left.find("ends at frame 240") != std::string::npos, c.told) << c.text << ": " << left;
    }
    Doc()->SetStartFrame(4);
    fMain->EndFrameField()->SetValue("2");
    fMain->SendMessage(kEndFrameFieldMsg);
    EXPECT_EQ(Doc()->EndFrame(), 4);
    fMain->EndFrameField()->SetValue("5000000");
    fMain->SendMessage(kEndFrameFieldMsg);
    EXPECT_EQ(Doc()->EndFrame(), 1000000);
}

TEST_F(MainLayerPlaybackTest, SteppingCommandsMoveTheFrameAndStopPlayback)
{
    Doc()->SetCurFrame(6);
    struct Case {
        int code;
        int frame;
    };
    const Case cases[] = {{1105, 7}, {1102, 6}, {1101, 0}, {1102, 0}, {1106, 30}};
    for (const Case& c : cases) {
        fMain->SendMessage(kPlayStopMsg);
        fMain->SendMessage(c.code);
        EXPECT_FALSE(fMain->IsPlaying()) << c.code;
        EXPECT_EQ(Doc()->CurFrame(), c.frame) << c.code;
    }
}

TEST_F(MainLayerPlaybackTest, JumpToEndOfAnEmptyActionGoesToFrameOne)
{
    Doc()->SelLayer()->ActivatePose("empty", true);
    ASSERT_STREQ(Doc()->SelLayer()->CurrentPose(), "empty");
    fMain->SendMessage(kJumpToEndMsg);
    EXPECT_EQ(Doc()->CurFrame(), 1);
    Doc()->SelLayer()->ActivatePose(nullptr, false);
}

TEST_F(MainLayerPlaybackTest, MuteTogglesTheSoundtrackSetting)
{
    fMain->SendMessage(kMuteAudioMsg);
    EXPECT_TRUE(QuroGlobals::MuteSoundtrack);
    fMain->SendMessage(kMuteAudioMsg);
    EXPECT_FALSE(QuroGlobals::MuteSoundtrack);
}

TEST_F(MainLayerPlaybackTest, WithoutAudioLayersTheMixerHasNoTracks)
{
    fMain->UpdateSoundMixer();
    RV_SoundMixer* mixer = fMain->SoundMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->CountTracks(), 0);
    EXPECT_FALSE(fMain->UpdateAudioLevels(5));
}

// A document with a sound plays it on the sound device (ALSA's null device stands in for one): the
// devices open with the window's first mixer, and the output moves while the window plays.
TEST_F(MainLayerPlaybackTest, ASoundInTheDocumentPlaysOnTheSoundDevice)
{
    SavedEnvironment saved{"ALSA_CONFIG_PATH", "JACK_NO_START_SERVER"};
    const std::string config = fFolder.File("asound.conf");
    std::ofstream(config) << "pcm.!default {\n    type null\n}\n";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    const std::string wav = fFolder.File("tone.wav");
    ASSERT_TRUE(WriteWav(wav, 2.0, 22050, [](double t) { return 0.3f * std::sin(2000.0 * t); }));
    auto* voice = new AudioLayer();
    voice->SetName("Voice");
    ASSERT_EQ(voice->SetAudioFile(wav.c_str()), 0);
    Doc()->AddLayer(voice, true);

    fMain->SendMessage(kPlayStopMsg);
    EXPECT_TRUE(RV_AudioAvailable());
    RV_SoundMixer* mixer = fMain->SoundMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->CountTracks(), 1);
    EXPECT_TRUE(mixer->IsPlaying());
    // A hang guard only: the device takes its first buffers within milliseconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mixer->CurrentTime() <= 0.0 && std::chrono::steady_clock::now() < until)
        RV_Snooze(10);
    EXPECT_GT(mixer->CurrentTime(), 0.0);
    fMain->SendMessage(kPlayStopMsg);
}
