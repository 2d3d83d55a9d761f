// The Timeline palette's per-frame sound levels, from WAV files the tests write through libsndfile:
// each sound frame (1/24 s) holds a square wave of one amplitude, so its RMS level is that amplitude.
#include "lib_quro/audiolayer.h"
#include "lib_quro/qurodoc.h"
#include "tests/common/temp_folder.h"
#include "tests/src/timeline_panel_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

constexpr int kFps = 24;
constexpr int kRate = 2400;  // 100 samples per frame
constexpr int kPerFrame = kRate / kFps;

class TimelineAudioTest : public TimelinePanelTest {
protected:
    // The base fixture creates the window and document, so it has to run first. At 24 frames per
    // second one document frame lasts as long as one sound frame of the files. fBase keeps the
    // layer the fixture selected, which is not a sound.
    void SetUp() override
    {
        TimelinePanelTest::SetUp();
        Doc()->SetFps(static_cast<float>(kFps));
        fBase = Doc()->SelLayer();
    }
    // A mono 16-bit WAV: per frame a square wave of the amplitude.
    std::string WriteWav(const std::string& name, const std::vector<float>& amplitudes)
    {
        const std::string path = fSounds.File(name);
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // EXPECT is used because an ASSERT returns without a value and cannot stand in a function
        // that returns a string. After a failed open the path is returned anyway, and the load in
        // AddSound fails in turn.
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file)
            return path;
        std::vector<float> samples;
        for (float a : amplitudes) {
            // The samples alternate between a and -a, so every square is a * a and the root of
            // their mean is a itself.
            for (int i = 0; i < kPerFrame; ++i)
                samples.push_back(i % 2 ? -a : a);
        }
        sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        return path;
    }
    AudioLayer* AddSound(const std::string& name, const std::vector<float>& amplitudes)
    {
        // The document holds the layer from here on. A test that takes it out again with
        // RemoveLayer has to delete it.
        auto* layer = new AudioLayer();
        Doc()->AddLayer(layer, false);
        EXPECT_EQ(layer->SetAudioFile(WriteWav(name, amplitudes).c_str()), 0);
        EXPECT_NE(layer->AudioData(), nullptr);
        return layer;
    }
    // The levels the palette should hold: frame f plays sound frame f - 1 - delay.
    static std::vector<float> Expected(const std::vector<float>& sum, int delay, int frames)
    {
        std::vector<float> out(frames, 0.0f);
        // The sum must not be empty or entirely zero, as the peak is dereferenced and divided by.
        // With a peak of 0.8 and no delay, a sound frame 2 at that peak lands on frame 3 as 0.8 /
        // 0.88, about 0.909. Frame 0 stays at 0 for any delay of 0 or more.
        const float peak = *std::max_element(sum.begin(), sum.end());
        for (int f = 0; f < frames; ++f) {
            const int s = f - 1 - delay;
            if (s >= 0 && s < static_cast<int>(sum.size()))
                out[f] = sum[s] / (peak * 1.1f);
        }
        return out;
    }
    void ExpectLevels(const std::vector<float>& expected)
    {
        ASSERT_TRUE(fTimeline->HasWaveform());
        // The tolerance leaves room for the 16-bit samples, whose steps are about 3e-5.
        for (int f = 0; f < static_cast<int>(expected.size()); ++f)
            EXPECT_NEAR(fTimeline->WaveformAt(f), expected[f], 2e-4) << "frame " << f;
    }

    TempFolder fSounds{"velmora-timeline-audio"};
    QuroLayer* fBase = nullptr;
};

}  // namespace

TEST_F(TimelineAudioTest, TheLoudestFrameHoldsOneOverOnePointOne)
{
    const std::vector<float> a = {0.1f, 0.4f, 0.8f, 0.2f, 0.0f, 0.5f};
    AddSound("a.wav", a);
    fTimeline->UpdatePalette(false);
    ExpectLevels(Expected(a, 0, 12));
    float loudest = 0;
    // Scans every frame the palette holds, so a louder value outside the twelve frames compared
    // above would be found too.
    for (int f = 0; f < fTimeline->FrameCapacity(); ++f)
        loudest = std::max(loudest, fTimeline->WaveformAt(f));
    EXPECT_NEAR(loudest, 1 / 1.1f, 1e-5);
}

TEST_F(TimelineAudioTest, ASelectedSoundCountsAloneAndOtherwiseAllSoundsAdd)
{
    const std::vector<float> a = {0.2f, 0.2f, 0.6f, 0.1f};
    const std::vector<float> b = {0.5f, 0.1f, 0.1f, 0.1f, 0.3f, 0.3f};
    AudioLayer* first = AddSound("a.wav", a);
    AddSound("b.wav", b);

    Doc()->SetSelLayer(first);
    fTimeline->UpdateAudioWaveform();
    ExpectLevels(Expected(a, 0, 10));

    // With a layer selected that is no sound, both files count. The sums are 0.7, 0.3, 0.7, 0.2,
    // 0.3 and 0.3, and the peak is taken from these sums, not from either file. b is the longer
    // one, so adding a stays within the vector.
    Doc()->SetSelLayer(fBase);
    fTimeline->UpdateAudioWaveform();
    std::vector<float> sum(b);
    for (size_t i = 0; i < a.size(); ++i)
        sum[i] += a[i];
    ExpectLevels(Expected(sum, 0, 10));
}

TEST_F(TimelineAudioTest, ADelayedSoundAddsNothingBeforeItsStart)
{
    const std::vector<float> a = {0.3f, 0.6f, 0.9f, 0.3f};
    AudioLayer* layer = AddSound("a.wav", a);
    // An offset of -10 delays the sound by 10 frames, so its first frame is heard at frame 11.
    layer->SetTimingOffset(-10);
    fTimeline->UpdateAudioWaveform();
    for (int f = 0; f <= 10; ++f)
        EXPECT_EQ(fTimeline->WaveformAt(f), 0.0f) << f;
    ExpectLevels(Expected(a, 10, 20));
}

TEST_F(TimelineAudioTest, TheLastHeldFrameNeverGetsALevel)
{
    const int capacity = fTimeline->FrameCapacity();
    // The sound is longer than the palette can hold, so silence in the last frame cannot come from
    // the sound having ended.
    AddSound("long.wav", std::vector<float>(capacity + 20, 0.5f));
    fTimeline->UpdateAudioWaveform();
    EXPECT_GT(fTimeline->WaveformAt(capacity - 2), 0.0f);
    EXPECT_EQ(fTimeline->WaveformAt(capacity - 1), 0.0f);
}

TEST_F(TimelineAudioTest, HiddenOrSilentSoundsGiveNoStrip)
{
    struct Case {
        const char* what;
        bool hidden;
        bool silent;
    };
    const Case cases[] = {{"hidden", true, false}, {"silent", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioLayer* layer = AddSound(std::string(c.what) + ".wav", {0.5f, 0.5f});
        layer->SetVisible(!c.hidden);
        if (c.silent)
            layer->fAudioLevel.SetValue(0, 0.0f);
        fTimeline->UpdateAudioWaveform();
        EXPECT_FALSE(fTimeline->HasWaveform());
        EXPECT_EQ(fTimeline->WaveformAt(2), 0.0f);
        // The layer is taken out before it is deleted, so the document keeps no pointer to it and
        // the next case starts without this sound.
        Doc()->RemoveLayer(layer, false);
        delete layer;
    }
}

TEST_F(TimelineAudioTest, ALevelOfAHalfHalvesTheContribution)
{
    const std::vector<float> a = {0.4f, 0.4f, 0.4f, 0.4f};
    // b is silent while a plays, so the two never mix. Its 0.4 sets the peak, and a at half level
    // gives 0.2 / (0.4 * 1.1), which is 0.5 / 1.1.
    const std::vector<float> b = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4f};
    AudioLayer* half = AddSound("a.wav", a);
    AddSound("b.wav", b);
    half->fAudioLevel.SetValue(0, 0.5f);
    fTimeline->UpdateAudioWaveform();
    // Frames 1 to 4 play a at half level, frame 7 plays b at full level.
    EXPECT_NEAR(fTimeline->WaveformAt(2), 0.5f / 1.1f, 2e-4);
    EXPECT_NEAR(fTimeline->WaveformAt(7), 1.0f / 1.1f, 2e-4);
}
