// The audio recording window on the headless backend: the pitch factors, the pitch processor on
// a sine (frequency by zero crossings, length), the take saved as a WAV file that soxi reads with
// peaks beyond full scale held at the limits, the audio layer's timing offset, the frame the
// window gives the timeline, the level meter's bars, the controls' states without an input device,
// and a take recorded through PortAudio from a capture device that an ALSA pipe stands in for.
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
#include "src/quro_messagecodes.h"
#include "tests/common/run_tool.h"
#include "tests/common/saved_environment.h"
#include "tests/src/app_window_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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

    // Record from the real input device instead of the test's stream.
    bool fUseDevice = false;

protected:
    RV_SoundRecorder* NewRecorder(int device) override
    {
        return fUseDevice ? AudioRecordingWnd::NewRecorder(device) : new FakeRecorder;
    }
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

// A shifted peak beyond full scale is held at 32767 / -32768 in the 16-bit file; without clipping
// it would wrap round to the opposite sign.
TEST_F(AudioRecordingWndTest, PeaksBeyondFullScaleAreHeldAtTheLimitsInTheWav)
{
    OpenAudio(0);
    RecordTake(1, Sine(440, 48000, 0.25, 1.5f), 48000);
    Controls()->PitchSlider()->SetValue(8);
    const std::string path = fFolder.File("loud.wav");
    AddToProject(path);
    // The shifted take the file was written from.
    const RV_SoundExtractor* take = fAudio->Take();
    ASSERT_TRUE(take->IsValid());
    EXPECT_EQ(fAudio->AppliedPitchStep(), 8);
    const std::vector<float> shifted(take->Buffer(), take->Buffer() + take->NumSamples());
    ASSERT_GT(*std::max_element(shifted.begin(), shifted.end()), 1.1f);
    ASSERT_LT(*std::min_element(shifted.begin(), shifted.end()), -1.1f);

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(info.channels, 1);
    std::vector<short> read(shifted.size() + 1);
    const sf_count_t count = sf_read_short(file, read.data(), sf_count_t(read.size()));
    sf_close(file);
    ASSERT_EQ(count, sf_count_t(shifted.size()));
    int over = 0;
    int under = 0;
    for (size_t i = 0; i < shifted.size(); ++i) {
        const float x = shifted[i];
        if (x >= 1.0f) {
            ++over;
            ASSERT_EQ(read[i], 32767) << "sample " << i << " of " << x;
        } else if (x <= -1.0f) {
            ++under;
            ASSERT_EQ(read[i], -32768) << "sample " << i << " of " << x;
        } else {
            ASSERT_NEAR(read[i], x * 32768.0, 2.0) << "sample " << i;
        }
    }
    EXPECT_GT(over, 100);
    EXPECT_GT(under, 100);

    // sox reads the same extremes: 32767 / 32768 and -1.
    if (!testtools::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const testtools::ToolResult stat = testtools::RunTool({"sox", path, "-n", "stat"});
    ASSERT_EQ(stat.status, 0) << stat.out;
    double maximum = 0;
    double minimum = 0;
    std::istringstream lines(stat.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (line.rfind("Maximum amplitude", 0) == 0)
            maximum = std::stod(line.substr(colon + 1));
        else if (line.rfind("Minimum amplitude", 0) == 0)
            minimum = std::stod(line.substr(colon + 1));
    }
    EXPECT_NEAR(maximum, 32767.0 / 32768.0, 1e-5) << stat.out;
    EXPECT_NEAR(minimum, -1.0, 1e-5) << stat.out;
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

// A take that cannot be written is told, with the file and why, makes no layer and leaves an older
// file of the name as it was (one whose owner may not write it: as root that is what stops a write).
TEST_F(AudioRecordingWndTest, AFileThatCannotBeWrittenIsToldAndMakesNoLayer)
{
    OpenAudio(0);
    RecordTake(5, Sine(440, 48000, 0.25), 48000);
    const std::string older = fFolder.File("older.wav");
    std::ofstream(older) << "an older take";
    namespace fs = std::filesystem;
    fs::permissions(older, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fFolder.File("missing/folder/take.wav"), "No such file or directory"},
        {older, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int layers = fWnd->Doc()->CountLayers();
        fAlerts.clear();
        AnswerNextAlert(kReturn);
        AddToProject(c.path);
        EXPECT_EQ(fWnd->Doc()->CountLayers(), layers);
        ASSERT_EQ(fAlerts.size(), 1u);
        const std::string told = "The take could not be written: " + c.path + " (" + c.reason + ")";
        ASSERT_FALSE(fAlerts[0].texts.empty());
        EXPECT_EQ(fAlerts[0].texts[0].substr(0, told.size()), told) << fAlerts[0].texts[0];
    }
    fs::permissions(older, fs::perms::owner_write, fs::perm_options::add);
    std::string kept;
    std::getline(std::ifstream(older) >> std::noskipws, kept);
    EXPECT_EQ(kept, "an older take");
}

// The window opened from the Window menu: while it records with the sync box ticked, the main
// layer's playback shows the frame the window gives instead of advancing on its own.
TEST_F(AudioRecordingWndTest, TheTimelineFollowsTheWindowWhileItDrivesTime)
{
    AudioRecordingWnd::fCurrentInputDevice = 0;
    fWnd->Doc()->SetCurFrame(7);
    fWnd->SendMessage(kAudioRecordingWindowMsg);
    auto* audio = dynamic_cast<AudioRecordingWnd*>(fWnd->AudioWindow());
    ASSERT_NE(audio, nullptr);
    audio->GetLayer()->SyncBox()->SetValue(true);
    audio->SendMessage(AudioRecordingWnd::kRecordStop);
    ASSERT_TRUE(audio->IsControllingTime());
    MainLayer* main = fWnd->GetMainLayer();
    main->SendMessage(kPlaybackTickMsg);
    main->SendMessage(kPlaybackTickMsg);
    EXPECT_EQ(fWnd->Doc()->CurFrame(), audio->CurrentPlaybackFrame(fWnd->Doc(), fWnd->Doc()->Fps()));
    EXPECT_EQ(fWnd->Doc()->CurFrame(), 7);
    audio->SendMessage(AudioRecordingWnd::kRecordStop);
    EXPECT_FALSE(audio->IsControllingTime());
    // The same command closes the window.
    fWnd->SendMessage(kAudioRecordingWindowMsg);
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

// A capture device without sound hardware: an ALSA configuration of the test's own (the only one
// the process reads) makes the default PCM a file plugin whose input is a named pipe. Reads block
// until the test writes, so the test decides what is recorded and how fast.
class AudioRecordingDeviceTest : public AudioRecordingWndTest {
protected:
    void SetUp() override
    {
        AudioRecordingWndTest::SetUp();
        fSavedVariables.Save({"ALSA_CONFIG_PATH", "JACK_NO_START_SERVER"});
        const std::string pipe = fFolder.File("capture.pipe");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // Held open for writing, so the device's opens of the pipe never wait for a writer.
        fPipe = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fPipe, 0);
        const std::string config = fFolder.File("asound.conf");
        std::ofstream(config) << "pcm.!default {\n    type file\n    slave.pcm { type null }\n"
                              << "    file \"/dev/null\"\n    infile \"" << pipe
                              << "\"\n    format \"raw\"\n}\n";
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        AudioRecordingWnd::fCurrentInputDevice = -1;
        ASSERT_EQ(RV_InitAudio(), paNoError);
    }
    void TearDown() override
    {
        StopFeeding();
        // The recorder's stream closes before PortAudio ends.
        if (fAudio && RV_Wnd::FromSerial(fAudioSerial))
            fAudio->CloseWindow();
        RV_ExitAudio();
        fSavedVariables.Restore();
        if (fPipe >= 0)
            close(fPipe);
        AudioRecordingWndTest::TearDown();
    }
    // Samples into the pipe in blocks of kBlock frames. A block is one atomic write, and the
    // device's periods (256 frames) divide it, so a period never takes part of one: the plugin
    // would leave the rest of that period holding the samples of the one before.
    static constexpr size_t kBlock = 1024;
    static_assert(kBlock * sizeof(float) <= PIPE_BUF, "a block is one atomic write");
    bool Feed(const float* samples, size_t frames)
    {
        for (size_t done = 0; done < frames; done += kBlock) {
            const ssize_t bytes = ssize_t(kBlock * sizeof(float));
            if (write(fPipe, samples + done, size_t(bytes)) != bytes)
                return false;
        }
        return true;
    }
    // Silence into the pipe at about the real rate, from now until StopFeeding: the device never
    // blocks for good, and what follows the test's samples is zeros.
    void StartFeeding()
    {
        fFeeding = true;
        fFeeder = std::thread([this] {
            const std::vector<float> block(kBlock, 0.0f);
            while (fFeeding) {
                // A full pipe only means the device is behind; the next block waits.
                Feed(block.data(), block.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void StopFeeding()
    {
        fFeeding = false;
        if (fFeeder.joinable())
            fFeeder.join();
    }

    int fPipe = -1;
    std::thread fFeeder;
    std::atomic<bool> fFeeding{false};
    SavedEnvironment fSavedVariables;
};

TEST_F(AudioRecordingDeviceTest, ATakeRecordedFromTheDeviceIsSavedAsAWav)
{
    ASSERT_GE(Pa_GetDefaultInputDevice(), 0);
    OpenAudio(-1);
    fAudio->fUseDevice = true;
    EXPECT_EQ(AudioRecordingWnd::fCurrentInputDevice, Pa_GetDefaultInputDevice());
    EXPECT_TRUE(Controls()->RecordButton()->IsEnabled());
    EXPECT_GE(Controls()->DeviceMenu()->Menu()->CountItems(), 1);

    fWnd->Doc()->SetCurFrame(3);
    fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
    ASSERT_TRUE(fAudio->IsRecording());
    RV_SoundRecorder* recorder = fAudio->Recorder();
    ASSERT_NE(recorder, nullptr);
    const int rate = recorder->SampleRate();
    // Whole blocks, about a quarter of a second; all of it fits in the pipe's buffer.
    std::vector<float> written(12 * kBlock);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = 0.5f * static_cast<float>(std::sin(2 * kPi * 440 * double(i) / rate));
    ASSERT_TRUE(Feed(written.data(), written.size()));
    StartFeeding();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
    while (recorder->CurrentTime() * rate < double(written.size()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    fAudio->SendMessage(AudioRecordingWnd::kRecordStop);
    StopFeeding();
    ASSERT_FALSE(fAudio->IsRecording());

    // The take is the test's samples, then the feeder's silence.
    const RV_SoundExtractor* sound = recorder->SoundData();
    ASSERT_NE(sound, nullptr);
    ASSERT_GE(size_t(sound->NumSamples()), written.size());
    EXPECT_LT(size_t(sound->NumSamples()), written.size() + size_t(rate));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), sound->Buffer()));
    EXPECT_TRUE(std::all_of(sound->Buffer() + written.size(), sound->Buffer() + sound->NumSamples(),
                            [](float x) { return x == 0.0f; }));
    const int takeSamples = sound->NumSamples();

    const std::string path = fFolder.File("device.wav");
    const int layers = fWnd->Doc()->CountLayers();
    AddToProject(path);
    EXPECT_EQ(fWnd->Doc()->CountLayers(), layers + 1);
    EXPECT_EQ(fWnd->Doc()->SelLayer()->TimingOffset(), -3);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, rate);
    EXPECT_NEAR(double(info.frames), takeSamples, 0.02 * takeSamples);
    std::vector<float> saved(size_t(std::max<sf_count_t>(info.frames, 0)));
    ASSERT_EQ(sf_read_float(file, saved.data(), sf_count_t(saved.size())), sf_count_t(saved.size()));
    sf_close(file);
    ASSERT_GE(saved.size(), written.size());
    EXPECT_NEAR(CrossingFrequency(saved.data(), written.size(), rate), 440, 0.02 * 440);
}
