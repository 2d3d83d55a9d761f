// The audio recording window on the headless backend: the pitch factors, the pitch processor on
// a sine (frequency by zero crossings, length), the take saved as a WAV file that soxi reads, the
// audio layer's timing offset, the frame the window gives the timeline, the level meter's bars
// and the controls' states without an input device.
#include "src/audiorecordingwnd.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundrecorder.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_shortbutton.h"
#include "rv_widgets/rv_slider.h"
#include "src/layerwnd.h"
#include "src/platform/pitchshifter_linux.h"
#include "tests/common/run_tool.h"
#include "tests/src/app_window_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double hz, int rate, double seconds, float amplitude = 0.5f)
{
    std::vector<float> samples(static_cast<size_t>(std::lround(rate * seconds)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * kPi * hz * double(i) / rate));
    return samples;
}

// Frequency from the rising zero crossings between the first and the last, over the middle of the
// sound (the processor's start and end are left out).
double CrossingFrequency(const float* samples, size_t count, int rate)
{
    const size_t from = count / 10;
    const size_t to = count - count / 10;
    long first = -1;
    long last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * double(rate) / double(last - first);
}

struct Source {
    const std::vector<float>* samples;
    size_t position = 0;
};

long ReadSource(float* data, long frames, void* user)
{
    auto* source = static_cast<Source*>(user);
    const size_t left = source->samples->size() - source->position;
    const long n = std::min<long>(frames, long(left));
    std::copy(source->samples->begin() + source->position, source->samples->begin() + source->position + n,
              data);
    source->position += n;
    return n;
}

// The whole sound through the adapter in blocks, as the window drives it.
std::vector<float> Shift(const std::vector<float>& input, int rate, double factor)
{
    std::vector<float> out(input.size() * 2);
    PitchShifter* shifter = PitchShifterCreateInterleaved(200, 300, 1, float(rate), ReadSource);
    EXPECT_NE(shifter, nullptr);
    if (!shifter)
        return {};
    EXPECT_EQ(PitchShifterSetProperty(kPitchShifterPitchFactor, factor, shifter), 0);
    Source source{&input};
    long produced = 0;
    const long block = 8192;
    while (produced + block <= long(out.size())) {
        const long n = PitchShifterProcessInterleaved(out.data() + produced, block, &source, shifter);
        if (n <= 0)
            break;
        produced += n;
    }
    PitchShifterDestroy(shifter);
    out.resize(size_t(produced));
    return out;
}

// A recorder whose stream is the test: RecordCallback feeds it.
class FakeRecorder : public RV_SoundRecorder {
public:
    FakeRecorder() : RV_SoundRecorder(-1) {}

protected:
    bool OpenStream() override { return true; }
    void StartStream() override {}
    void StopStream() override {}
};

class TestAudioWnd : public AudioRecordingWnd {
public:
    using AudioRecordingWnd::AudioRecordingWnd;

    // A take of the test's own, at any rate, in place of the recorder's.
    void UseTake(std::vector<float> samples, int rate)
    {
        fSamples = std::move(samples);
        fSound.fSamples = fSamples.data();
        fSound.fOwnsSamples = false;
        fSound.fNumSamples = int32_t(fSamples.size());
        fSound.fInfo.frames = int64_t(fSamples.size());
        fSound.fFramesRead = int64_t(fSamples.size());
        fSound.fInfo.samplerate = rate;
        fSound.fInfo.channels = 1;
        fUseSound = true;
    }
    ~TestAudioWnd() override { fSound.fSamples = nullptr; }
    int fSoundRequests = 0;

protected:
    RV_SoundRecorder* NewRecorder(int) override { return new FakeRecorder; }
    RV_SoundExtractor* RecordedSound() override
    {
        ++fSoundRequests;
        return fUseSound ? &fSound : AudioRecordingWnd::RecordedSound();
    }

private:
    std::vector<float> fSamples;
    RV_SoundExtractor fSound;
    bool fUseSound = false;
};

}  // namespace

TEST(AudioRecordingPitch, SliderStepsGiveTheOctaveFactors)
{
    const struct {
        int step;
        double factor;
    } cases[] = {{8, 2.0}, {-8, 0.5}, {-1, 0.9375}, {0, 1.0}, {1, 1.125}, {4, 1.5}, {-4, 0.75}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AudioRecordingWnd::PitchFactor(c.step), c.factor) << c.step;
}

TEST(AudioRecordingPitch, ShifterMovesASineByTheFactorAndKeepsItsLength)
{
    const struct {
        int rate;
        double factor;
    } cases[] = {{48000, 2.0}, {48000, 0.5}, {48000, 1.0}, {44100, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz x " << c.factor);
        const std::vector<float> input = Sine(440, c.rate, 1.0);
        const std::vector<float> out = Shift(input, c.rate, c.factor);
        EXPECT_NEAR(double(out.size()), double(input.size()), 0.02 * input.size());
        EXPECT_NEAR(CrossingFrequency(out.data(), out.size(), c.rate), 440 * c.factor, 0.02 * 440 * c.factor);
    }
}

TEST(AudioRecordingPitch, ShifterRefusesBadArguments)
{
    EXPECT_EQ(PitchShifterCreateInterleaved(200, 300, 0, 48000, ReadSource), nullptr);
    EXPECT_EQ(PitchShifterCreateInterleaved(200, 300, 1, 0, ReadSource), nullptr);
    EXPECT_EQ(PitchShifterCreateInterleaved(200, 300, 1, 48000, nullptr), nullptr);
    PitchShifter* shifter = PitchShifterCreateInterleaved(200, 300, 1, 48000, ReadSource);
    ASSERT_NE(shifter, nullptr);
    EXPECT_EQ(PitchShifterSetProperty(101, 2.0, shifter), -1);
    EXPECT_EQ(PitchShifterSetProperty(kPitchShifterPitchFactor, 0.0, shifter), -1);
    EXPECT_EQ(PitchShifterSetProperty(kPitchShifterPitchFactor, NAN, shifter), -1);
    EXPECT_EQ(PitchShifterProcessInterleaved(nullptr, 16, nullptr, shifter), 0);
    // An input that ends at once gives nothing.
    const std::vector<float> empty;
    Source source{&empty};
    float out[16];
    EXPECT_EQ(PitchShifterProcessInterleaved(out, 16, &source, shifter), 0);
    PitchShifterDestroy(shifter);
}

TEST(AudioRecordingFrames, PlaybackFrameIsStartPlusRoundedTime)
{
    const struct {
        int start;
        double seconds;
        float fps;
        float rate;
        int frame;
    } cases[] = {
        {0, 1.0, 24, 24, 24}, {12, 1.0, 24, 24, 36}, {5, 0.0, 24, 24, 5},
        {1, 0.5, 30, 30, 16}, {3, 2.0, 24, 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioRecordingWnd::PlaybackFrame(c.start, c.seconds, c.fps, c.rate), c.frame) << c.start;
}

TEST(AudioLevelMeter, BarsSpanFourThirdsOfADecadeEndingAtFullScale)
{
    const RV_Rect b(0, 0, 255, 10);
    EXPECT_EQ(AudioLevelView::BarRight(b, 1.0f), 255);
    EXPECT_EQ(AudioLevelView::BarRight(b, 2.0f), 255);
    // One decade down: three quarters of the width less.
    EXPECT_EQ(AudioLevelView::BarRight(b, 0.1f), 255 - int(std::lround(0.75 * 255)));
    for (float none : {float(std::pow(10.0, -4.0 / 3.0)), 0.01f, 0.0f, -1.0f, -1000000.0f, NAN})
        EXPECT_LT(AudioLevelView::BarRight(b, none), b.left) << none;
}

class AudioRecordingWndTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fSavedDevice = AudioRecordingWnd::fCurrentInputDevice;
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->Doc(), nullptr);
        fLayers = new LayerWnd(fWnd, fWnd->Doc());
        fWnd->SetLayers(fLayers);
        fLayers->Dock(fWnd->GetMainLayer(), 14);
    }
    void TearDown() override
    {
        if (fAudio && RV_Wnd::FromSerial(fAudioSerial))
            fAudio->CloseWindow();
        fWnd->SetLayers(nullptr);
        fLayers->CloseWindow();
        delete fLayers;
        AudioRecordingWnd::fCurrentInputDevice = fSavedDevice;
        AppWindowTest::TearDown();
    }
    TestAudioWnd* OpenAudio(int device)
    {
        AudioRecordingWnd::fCurrentInputDevice = device;
        fAudio = new TestAudioWnd(fWnd);
        fAudioSerial = fAudio->Serial();
        return fAudio;
    }
    // A recording made at the document's frame from the test's take.
    void RecordTake(int frame, std::vector<float> samples, int rate)
    {
        fWnd->Doc()->SetCurFrame(frame);
        fAudio->UseTake(std::move(samples), rate);
        fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
        ASSERT_TRUE(fAudio->IsRecording());
        fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
        ASSERT_FALSE(fAudio->IsRecording());
    }
    void AddToProject(const std::string& path)
    {
        RV_Message message(AudioRecordingWnd::kAddToProject);
        message.Set("path", path.c_str());
        fAudio->SendMessage(&message);
    }
    AudioRecordingLayer* Controls() const { return fAudio->GetLayer(); }

    TestQuroWnd* fWnd = nullptr;
    LayerWnd* fLayers = nullptr;
    TestAudioWnd* fAudio = nullptr;
    uint64_t fAudioSerial = 0;
    int fSavedDevice = -1;
};

TEST_F(AudioRecordingWndTest, WithoutADeviceRecordIsDisabledAndDoesNothing)
{
    if (RV_AudioAvailable() && Pa_GetDefaultInputDevice() >= 0)
        GTEST_SKIP() << "this machine has an input device";
    OpenAudio(-1);
    ASSERT_NE(Controls(), nullptr);
    EXPECT_EQ(AudioRecordingWnd::fCurrentInputDevice, -1);
    EXPECT_FALSE(Controls()->RecordButton()->IsEnabled());
    EXPECT_FALSE(Controls()->PlayButton()->IsEnabled());
    EXPECT_FALSE(Controls()->PitchSlider()->IsEnabled());
    EXPECT_FALSE(Controls()->ResetButton()->IsEnabled());
    EXPECT_FALSE(Controls()->AddButton()->IsEnabled());
    EXPECT_TRUE(Controls()->SyncBox()->IsEnabled());
    EXPECT_EQ(Controls()->PitchSlider()->Min(), -8);
    EXPECT_EQ(Controls()->PitchSlider()->Max(), 8);
    EXPECT_LE(Controls()->DeviceMenu()->Menu()->CountItems(), 31);
    fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
    EXPECT_FALSE(fAudio->IsRecording());
    EXPECT_EQ(fAudio->Recorder(), nullptr);
    // Play and Add To Project do nothing before a take exists.
    fAudio->SendMessage(AudioRecordingWnd::kPlayStop);
    EXPECT_FALSE(fAudio->IsPlaying());
    AddToProject(fFolder.File("none.wav"));
    EXPECT_FALSE(std::ifstream(fFolder.File("none.wav")).good());
}

TEST_F(AudioRecordingWndTest, RecordingDisablesTheOtherControlsAndStoppingEnablesThem)
{
    OpenAudio(0);
    fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
    ASSERT_TRUE(fAudio->IsRecording());
    for (RV_View* view : std::initializer_list<RV_View*>{Controls()->PlayButton(), Controls()->SyncBox(),
                                                         Controls()->DeviceMenu(), Controls()->PitchSlider(),
                                                         Controls()->ResetButton(), Controls()->AddButton()})
        EXPECT_FALSE(view->IsEnabled());
    fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
    for (RV_View* view : std::initializer_list<RV_View*>{Controls()->PlayButton(), Controls()->SyncBox(),
                                                         Controls()->DeviceMenu(), Controls()->PitchSlider(),
                                                         Controls()->ResetButton(), Controls()->AddButton()})
        EXPECT_TRUE(view->IsEnabled());
    // A device chosen from the menu drops the recorder and its take.
    fAudio->SendMessage(AudioRecordingWnd::kDeviceBase + 3);
    EXPECT_EQ(fAudio->Recorder(), nullptr);
    EXPECT_EQ(AudioRecordingWnd::fCurrentInputDevice, 3);
}

TEST_F(AudioRecordingWndTest, TimelineFrameDuringARecordingFollowsTheRecordedTime)
{
    OpenAudio(0);
    fWnd->Doc()->SetCurFrame(7);
    Controls()->SyncBox()->SetValue(true);
    fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
    ASSERT_TRUE(fAudio->IsRecording());
    EXPECT_TRUE(fAudio->IsControllingTime());
    // One second at the recorder's rate.
    RV_SoundRecorder* recorder = fAudio->Recorder();
    const std::vector<float> second(size_t(recorder->SampleRate()), 0.25f);
    RV_SoundRecorder::RecordCallback(second.data(), nullptr, second.size(), nullptr, 0, recorder);
    const float fps = fWnd->Doc()->Fps();
    EXPECT_EQ(fAudio->CurrentPlaybackFrame(fWnd->Doc(), fps), 7 + int(std::lround(fps)));
    fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
    EXPECT_FALSE(fAudio->IsControllingTime());
    EXPECT_EQ(fAudio->CurrentPlaybackFrame(fWnd->Doc(), fps), 7);
}

TEST_F(AudioRecordingWndTest, PlaybackShiftsATakeOnceAtItsOwnRate)
{
    OpenAudio(0);
    RecordTake(1, Sine(440, 48000, 1.0), 48000);
    Controls()->PitchSlider()->SetValue(8);
    fAudio->SendMessage(AudioRecordingWnd::kPlayStop);
    ASSERT_TRUE(fAudio->IsPlaying());
    EXPECT_EQ(fAudio->AppliedPitchStep(), 8);
    const RV_SoundExtractor* take = fAudio->Take();
    ASSERT_TRUE(take->IsValid());
    EXPECT_EQ(take->SampleRate(), 48000);
    EXPECT_NEAR(take->NumSamples(), 48000, 0.02 * 48000);
    EXPECT_NEAR(take->Duration(), 1.0, 0.02);
    EXPECT_NEAR(CrossingFrequency(take->Buffer(), size_t(take->NumSamples()), 48000), 880, 0.02 * 880);
    // Playing stops the recording controls but leaves the pitch controls on.
    EXPECT_FALSE(Controls()->RecordButton()->IsEnabled());
    EXPECT_FALSE(Controls()->AddButton()->IsEnabled());
    EXPECT_TRUE(Controls()->PitchSlider()->IsEnabled());
    EXPECT_TRUE(Controls()->ResetButton()->IsEnabled());

    // Reset stops playback and leaves the slider at 0 without starting again.
    fAudio->SendMessage(AudioRecordingWnd::kReset);
    EXPECT_FALSE(fAudio->IsPlaying());
    EXPECT_EQ(Controls()->PitchSlider()->Value(), 0);
    // Step 0 still goes through the processor, but a second Play does not process again.
    const int before = fAudio->fSoundRequests;
    fAudio->SendMessage(AudioRecordingWnd::kPlayStop);
    EXPECT_EQ(fAudio->AppliedPitchStep(), 0);
    EXPECT_EQ(fAudio->fSoundRequests, before + 1);
    fAudio->SendMessage(AudioRecordingWnd::kPlayStop);
    fAudio->SendMessage(AudioRecordingWnd::kPlayStop);
    EXPECT_EQ(fAudio->fSoundRequests, before + 1);
    // The slider's message while playing starts the take again.
    fAudio->SendMessage(AudioRecordingWnd::kPitchChanged);
    EXPECT_TRUE(fAudio->IsPlaying());
}

TEST_F(AudioRecordingWndTest, AddToProjectWritesAMono16BitWavAtTheTakesRate)
{
    OpenAudio(0);
    RecordTake(1, Sine(440, 48000, 0.5), 48000);
    const std::string path = fFolder.File("take.wav");
    AddToProject(path);
    ASSERT_TRUE(std::ifstream(path).good());
    if (!testtools::HaveTool("soxi"))
        GTEST_SKIP() << "soxi is not installed";
    const struct {
        const char* option;
        const char* value;
    } cases[] = {{"-c", "1"}, {"-b", "16"}, {"-r", "48000"}, {"-e", "Signed Integer PCM"}, {"-t", "wav"}};
    for (const auto& c : cases) {
        const testtools::ToolResult result = testtools::RunTool({"soxi", c.option, path});
        ASSERT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')), c.value) << c.option;
    }
    const testtools::ToolResult samples = testtools::RunTool({"soxi", "-s", path});
    EXPECT_NEAR(std::stod(samples.out), 24000, 0.02 * 24000);
}

TEST_F(AudioRecordingWndTest, TheAudioLayerStartsAtTheRecordingsFrame)
{
    OpenAudio(0);
    const struct {
        int frame;
        int offset;
    } cases[] = {{0, 0}, {12, -12}, {1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        RecordTake(c.frame, Sine(440, 48000, 0.25), 48000);
        const std::string path = fFolder.File("take" + std::to_string(c.frame) + ".wav");
        const int layers = fWnd->Doc()->CountLayers();
        AddToProject(path);
        ASSERT_EQ(fWnd->Doc()->CountLayers(), layers + 1);
        QuroLayer* made = fWnd->Doc()->SelLayer();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->LayerType(), QuroLayer::LT_AUDIO);
        EXPECT_EQ(made->TimingOffset(), c.offset);
    }
}

TEST_F(AudioRecordingWndTest, AFileThatCannotBeWrittenMakesNoLayer)
{
    OpenAudio(0);
    RecordTake(5, Sine(440, 48000, 0.25), 48000);
    const int layers = fWnd->Doc()->CountLayers();
    AddToProject(fFolder.File("missing/folder/take.wav"));
    EXPECT_EQ(fWnd->Doc()->CountLayers(), layers);
}

// The window opened from the Window menu: while it records with the sync box ticked, the main
// layer's playback shows the frame the window gives instead of advancing on its own.
TEST_F(AudioRecordingWndTest, TheTimelineFollowsTheWindowWhileItDrivesTime)
{
    AudioRecordingWnd::fCurrentInputDevice = 0;
    fWnd->Doc()->SetCurFrame(7);
    fWnd->SendMessage(3256);
    auto* audio = dynamic_cast<AudioRecordingWnd*>(fWnd->AudioWindow());
    ASSERT_NE(audio, nullptr);
    audio->GetLayer()->SyncBox()->SetValue(true);
    audio->SendMessage(AudioRecordingWnd::kRecordStop);
    ASSERT_TRUE(audio->IsControllingTime());
    MainLayer* main = fWnd->GetMainLayer();
    main->SendMessage(1108);
    main->SendMessage(1108);
    EXPECT_EQ(fWnd->Doc()->CurFrame(), audio->CurrentPlaybackFrame(fWnd->Doc(), fWnd->Doc()->Fps()));
    EXPECT_EQ(fWnd->Doc()->CurFrame(), 7);
    audio->SendMessage(AudioRecordingWnd::kRecordStop);
    EXPECT_FALSE(audio->IsControllingTime());
    // The same command closes the window.
    fWnd->SendMessage(3256);
    EXPECT_EQ(fWnd->AudioWindow(), nullptr);
}

// The layers palette gives a new media layer an offset from the current frame; the take's layer
// still starts at the recording's frame when the document has moved on since.
TEST_F(AudioRecordingWndTest, TheLayerKeepsTheRecordingsFrameAfterTheDocumentMoved)
{
    OpenAudio(0);
    const struct {
        int recorded;
        int added;
    } cases[] = {{0, 20}, {12, 30}, {5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorded);
        RecordTake(c.recorded, Sine(440, 48000, 0.25), 48000);
        fWnd->Doc()->SetCurFrame(c.added);
        const int layers = fWnd->Doc()->CountLayers();
        AddToProject(fFolder.File("moved" + std::to_string(c.recorded) + ".wav"));
        ASSERT_EQ(fWnd->Doc()->CountLayers(), layers + 1);
        EXPECT_EQ(fWnd->Doc()->SelLayer()->TimingOffset(), -c.recorded);
    }
}
