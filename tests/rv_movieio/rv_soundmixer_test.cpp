/*
 * Drives mixing, recording and playback mostly without sound hardware, by calling the PortAudio
 * callbacks directly on plain buffers. Small subclasses replace the stream hooks, and the object
 * under test goes in as the callback's user data, so its time moves on by the frames a test asks
 * for. The mixer tests fill a sound, add it as a track, start playing, run the callback and
 * compare samples and clock. Sounds are declared before the mixers that point to them, so they
 * outlive them.
 */
#include "rv_movieio/rv_soundmixer.h"

#include "rv_movieio/rv_audio.h"
#include "rv_movieio/rv_soundextractor.h"
#include "rv_movieio/rv_soundplayer.h"
#include "rv_movieio/rv_soundrecorder.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/rv_movieio/sound_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using mediatest::FillSound;

// A mixer whose stream "opens" without a device: the tests run its callback on buffers.
class BufferMixer : public RV_SoundMixer {
protected:
    // Opening fails with no tracks, so a test must add one before it starts playback.
    bool OpenStream() override { return CountTracks() > 0; }
    void StartStream() override {}
};

// Runs the callback over frames output frames; the interleaved stereo output.
std::vector<float> Mix(RV_SoundMixer* mixer, int frames)
{
    // The -9 filler is no value a test expects, so a frame the callback leaves unwritten cannot
    // pass for silence.
    std::vector<float> out(size_t(frames) * 2, -9.0f);
    for (int at = 0; at < frames; at += RV_SoundMixer::kFramesPerBuffer) {
        const int n = std::min(RV_SoundMixer::kFramesPerBuffer, frames - at);
        // Zero is PortAudio's paContinue; it is expected even when the mixer is stopped or reaches
        // its end during the buffer.
        EXPECT_EQ(RV_SoundMixer::MixCallback(nullptr, out.data() + size_t(at) * 2, n, nullptr, 0, mixer), 0);
    }
    return out;
}

// Samples 1, 2, 3, ... / 1e6: every index is recognisable in the output.
std::vector<float> Ramp(int count)
{
    std::vector<float> samples(count);
    for (int i = 0; i < count; i++)
        samples[i] = (i + 1) / 1.0e6f;
    return samples;
}

TEST(SoundMixer, LaterStartIsSilentThenOnBothChannels)
{
    RV_SoundExtractor mono;
    FillSound(&mono, 44100, 1, std::vector<float>(44100, 0.25f));
    BufferMixer mixer;
    ASSERT_NE(mixer.AddTrack(&mono, 2.0, nullptr), nullptr);
    mixer.Play();
    mixer.SetCurTime(0.0);
    ASSERT_TRUE(mixer.IsPlaying());
    // The track starts at frame 88200, which is frame 136 of a 256-frame buffer, so silence and
    // sound meet inside one callback.
    const std::vector<float> out = Mix(&mixer, 2 * 44100 + 512);
    for (int f = 0; f < 2 * 44100; f += 997) {
        ASSERT_EQ(out[2 * f], 0.0f) << f;
        ASSERT_EQ(out[2 * f + 1], 0.0f) << f;
    }
    // Steps of 997 end at frame 87736, so the last silent frame, 88199, is checked by itself.
    EXPECT_EQ(out[2 * (2 * 44100 - 1)], 0.0f);
    for (int f = 2 * 44100; f < 2 * 44100 + 512; f++) {
        ASSERT_EQ(out[2 * f], 0.25f) << f;
        ASSERT_EQ(out[2 * f + 1], 0.25f) << f;
    }
    EXPECT_NEAR(mixer.CurrentTime(), (2 * 44100 + 512) / 44100.0, 1e-9);
}

TEST(SoundMixer, HalfRateSoundAdvancesEverySecondFrame)
{
    RV_SoundExtractor slow;
    FillSound(&slow, 22050, 1, Ramp(1000));
    BufferMixer mixer;
    RV_SoundTrack* track = mixer.AddTrack(&slow, 0.0, nullptr);
    ASSERT_NE(track, nullptr);
    EXPECT_DOUBLE_EQ(track->fRateRatio, 0.5);
    mixer.Play();
    const std::vector<float> out = Mix(&mixer, 512);
    // Each source sample is held for two output frames, not interpolated: frames 0 and 1 give ramp
    // value 1, frames 2 and 3 give 2.
    for (int f = 0; f < 512; f++)
        ASSERT_FLOAT_EQ(out[2 * f], (f / 2 + 1) / 1.0e6f) << f;
}

// Volume, stereo position, and a stereo sound's own channels.
TEST(SoundMixer, VolumeAndStereoPosition)
{
    RV_SoundExtractor stereo;
    FillSound(&stereo, 44100, 2, {0.2f, 0.4f, 0.2f, 0.4f, 0.2f, 0.4f, 0.2f, 0.4f});
    // The position lowers just the opposite channel: 1.0 halves the left and 3.0 silences it,
    // while -1.0 halves the right and -2.5 silences it. A volume of 0.0005 is treated as silence;
    // plain scaling would leave 0.0001 on the left.
    const struct {
        float volume, position;
        float left, right;
    } rows[] = {
        {1.0f, 0.0f, 0.2f, 0.4f},  {0.0005f, 0.0f, 0.0f, 0.0f},    {0.5f, 0.0f, 0.1f, 0.2f},
        {1.0f, 1.0f, 0.1f, 0.4f},  {1.0f, -2.5f, 0.2f, 0.0f},      {1.0f, 3.0f, 0.0f, 0.4f},
        {1.0f, -1.0f, 0.2f, 0.2f}, {1.0f, 0.0000005f, 0.2f, 0.4f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "volume " << row.volume << " position " << row.position);
        BufferMixer mixer;
        RV_SoundTrack* track = mixer.AddTrack(&stereo, 0.0, nullptr);
        track->fVolume = row.volume;
        track->fStereoPosition = row.position;
        mixer.Play();
        const std::vector<float> out = Mix(&mixer, 6);
        EXPECT_FLOAT_EQ(out[0], row.left);
        EXPECT_FLOAT_EQ(out[1], row.right);
        // The sound has four frames, so index 8, the left sample of frame 4, is the first without
        // data.
        EXPECT_EQ(out[8], 0.0f);  // past the sound's end
    }
}

TEST(SoundMixer, TracksAddUpAndMuteKeepsTime)
{
    RV_SoundExtractor a;
    RV_SoundExtractor b;
    FillSound(&a, 44100, 1, std::vector<float>(4410, 0.25f));
    FillSound(&b, 44100, 2, std::vector<float>(8820, 0.5f));
    BufferMixer mixer;
    mixer.AddTrack(&a, 0.0, nullptr);
    mixer.AddTrack(&b, 0.0, nullptr);
    mixer.Play();
    EXPECT_FLOAT_EQ(Mix(&mixer, 256)[0], 0.75f);
    mixer.Mute(true);
    EXPECT_EQ(Mix(&mixer, 256)[0], 0.0f);
    mixer.Mute(false);
    // Both buffers count, the muted one included: 2 * 256 frames.
    EXPECT_NEAR(mixer.CurrentTime(), 512 / 44100.0, 1e-9);
    // A track is removed by its sound, and the tracks after it move down, so b takes index 0.
    mixer.RemoveTrack(&a);
    ASSERT_EQ(mixer.CountTracks(), 1);
    EXPECT_EQ(mixer.Track(0)->fSound, &b);
    EXPECT_EQ(mixer.Track(1), nullptr);
    EXPECT_FLOAT_EQ(Mix(&mixer, 256)[0], 0.5f);
    mixer.Stop();
    EXPECT_FALSE(mixer.IsPlaying());
    EXPECT_EQ(mixer.CurrentTime(), 0.0);
    EXPECT_EQ(Mix(&mixer, 256)[0], 0.0f);
}

TEST(SoundMixer, SegmentEndsPlayback)
{
    RV_SoundExtractor sound;
    FillSound(&sound, 44100, 2, Ramp(2 * 44100 * 2));
    BufferMixer mixer;
    mixer.AddTrack(&sound, 0.0, nullptr);
    // Playback starts at 1.0 s, stereo sample 88200, and lasts 0.5 s or 22050 frames. The first 86
    // buffers cover 22016 of them, leaving 34 for the next, so the end falls inside a buffer: its
    // frame 33 is the last with sound.
    mixer.PlaySegment(1.0, 0.5, 1.0);
    ASSERT_TRUE(mixer.IsPlaying());
    std::vector<float> out = Mix(&mixer, 22016);  // 86 buffers: before 1.5 s
    EXPECT_FLOAT_EQ(out[0], (88200 + 1) / 1.0e6f);
    EXPECT_TRUE(mixer.IsPlaying());
    out = Mix(&mixer, 256);
    EXPECT_FALSE(mixer.IsPlaying());
    EXPECT_NE(out[2 * 33], 0.0f);  // frame 22,049 of the segment
    EXPECT_EQ(out[2 * 34], 0.0f);  // 1.5 s: the end
}

TEST(SoundMixer, TrackLimitTimesAndRateMultiplier)
{
    RV_SoundExtractor sound;
    FillSound(&sound, 44100, 1, {0.1f, 0.1f});
    BufferMixer mixer;
    mixer.SetRateMultiplier(3.0);
    // The same sound may be added repeatedly; each call takes one of the 64 places, and the call
    // after that returns null.
    for (int i = 0; i < 64; i++)
        ASSERT_NE(mixer.AddTrack(&sound, 0.0, nullptr), nullptr) << i;
    EXPECT_EQ(mixer.AddTrack(&sound, 0.0, nullptr), nullptr);
    EXPECT_EQ(mixer.CountTracks(), 64);
    mixer.RemoveAllTracks();
    EXPECT_EQ(mixer.CountTracks(), 0);

    // Times are rounded to a frame and doubled for the two channels, so results are even: 1.5 /
    // 88200 s is 0.75 frames, which becomes frame 1 and sample 2. Times below zero give 0.
    const struct {
        double t;
        int sample;
    } rows[] = {{1.0, 88200}, {0.00001, 0}, {-1.0, 0}, {0.5 / 88200, 0}, {1.5 / 88200, 2}, {2.5 / 88200, 2}};
    for (const auto& row : rows)
        EXPECT_EQ(RV_SoundMixer::TimeToSample(row.t), row.sample) << row.t;
    EXPECT_DOUBLE_EQ(RV_SoundMixer::SampleToTime(88200), 1.0);
}

// A multiplier set with no track changes nothing: the sound plays at its own pace.
TEST(SoundMixer, RateMultiplierNeedsATrack)
{
    RV_SoundExtractor sound;
    FillSound(&sound, 44100, 1, Ramp(100));
    BufferMixer mixer;
    mixer.SetRateMultiplier(2.0);
    mixer.AddTrack(&sound, 0.0, nullptr);
    mixer.Play();
    EXPECT_FLOAT_EQ(Mix(&mixer, 4)[6], 4 / 1.0e6f);
    // With a track present the multiplier takes effect: output frame 3 reads source index 6, whose
    // ramp value is 7. Play() also starts again from time zero, or the index would be higher.
    mixer.SetRateMultiplier(2.0);
    mixer.Play();
    EXPECT_FLOAT_EQ(Mix(&mixer, 4)[6], 7 / 1.0e6f);
}

// Without a sound device the library starts, but no stream opens: nothing plays or records.
TEST(Audio, WithoutADeviceNothingPlays)
{
    RV_InitAudio();
    RV_SoundExtractor sound;
    FillSound(&sound, 44100, 1, std::vector<float>(100, 0.1f));
    RV_SoundMixer mixer;
    mixer.AddTrack(&sound, 0.0, nullptr);
    if (Pa_GetDefaultOutputDevice() != paNoDevice)
        GTEST_SKIP() << "this machine has a sound device";
    mixer.Play();
    EXPECT_FALSE(mixer.IsPlaying());
    mixer.PlaySegment(0.0, 1.0, 1.0);
    EXPECT_FALSE(mixer.IsPlaying());

    RV_SoundRecorder recorder(-1);
    EXPECT_EQ(recorder.SampleRate(), 44100);
    recorder.Record();
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(recorder.SoundData()->NumSamples(), 0);
}

TEST(SoundRecorder, RateChoice)
{
    // The rate nearest 44100 wins in these rows, from above (96000) or below (22050), and the
    // fraction goes: 44110.4 becomes 44110. An empty list falls back to 44100.
    const struct {
        std::vector<double> rates;
        int chosen;
    } rows[] = {
        {{8000, 44100, 48000}, 44100}, {{96000, 192000}, 96000}, {{}, 44100},
        {{8000, 22050}, 22050},        {{44100}, 44100},         {{48000}, 48000},
        {{11025, 44110.4}, 44110},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RV_SoundRecorder::ChooseSampleRate(row.rates), row.chosen);
}

class BufferRecorder : public RV_SoundRecorder {
public:
    BufferRecorder() : RV_SoundRecorder(-1) {}

protected:
    bool OpenStream() override { return true; }
    void StartStream() override {}
    void StopStream() override {}
};

// Whole seconds of one value, in buffers of 4,410 frames (the callback takes any buffer size).
void Feed(RV_SoundRecorder* recorder, int seconds, float value)
{
    constexpr int kFrames = 4410;
    std::vector<float> buffer(kFrames, value);
    const int64_t total = int64_t(seconds) * recorder->SampleRate();
    for (int64_t at = 0; at < total; at += kFrames) {
        const unsigned long n = std::min<int64_t>(kFrames, total - at);
        RV_SoundRecorder::RecordCallback(buffer.data(), nullptr, n, nullptr, 0, recorder);
    }
}

TEST(SoundRecorder, RecordsIntoItsBufferUpTo320Seconds)
{
    BufferRecorder recorder;
    Feed(&recorder, 1, 0.5f);  // not recording: dropped
    EXPECT_EQ(recorder.SoundData()->NumSamples(), 0);
    recorder.Record();
    ASSERT_TRUE(recorder.IsRecording());
    Feed(&recorder, 3, 0.5f);
    EXPECT_NEAR(recorder.CurrentTime(), 3.0, 1e-9);
    recorder.Stop();
    // Stop() resets the clock but keeps the recorded samples.
    EXPECT_EQ(recorder.CurrentTime(), 0.0);
    RV_SoundExtractor* data = recorder.SoundData();
    EXPECT_EQ(data->fInfo.frames, 132300);
    EXPECT_EQ(data->NumSamples(), 132300);
    EXPECT_EQ(data->SampleRate(), 44100);
    EXPECT_EQ(data->Channels(), 1);
    EXPECT_FLOAT_EQ(data->GetMaxAmplitude(0.0, 3.0), 0.5f);

    // A new recording replaces the old one from the start, so the first sample becomes 0.25, and
    // input past 320 seconds adds nothing to the count.
    recorder.Record();
    Feed(&recorder, 330, 0.25f);
    EXPECT_EQ(recorder.SoundData()->NumSamples(), 320 * 44100);
    EXPECT_FLOAT_EQ(recorder.SoundData()->Buffer()[0], 0.25f);
}

class BufferPlayer : public RV_SoundPlayer {
public:
    using RV_SoundPlayer::RV_SoundPlayer;

protected:
    bool OpenStream() override { return IsValid(); }
    void StartStream() override {}
    void StopStream() override {}
};

// All frames go through a single callback call, so a loop's wrap or the sound's end falls inside
// the buffer.
std::vector<float> Play(RV_SoundPlayer* player, int frames, int channels)
{
    std::vector<float> out(size_t(frames) * channels);
    RV_SoundPlayer::PlayCallback(nullptr, out.data(), frames, nullptr, 0, player);
    return out;
}

TEST(SoundPlayer, PlaysLoopsAndSegmentsOnBuffers)
{
    RV_InitAudio();
    TempFolder folder;
    ASSERT_TRUE(mediatest::WriteWav(folder.File("p.wav"), 10, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    BufferPlayer player(folder.File("p.wav").c_str());
    // Without the audio library even a readable file gives an invalid player.
    if (!RV_AudioAvailable()) {
        EXPECT_FALSE(player.IsValid());
        GTEST_SKIP() << "the audio library did not start";
    }
    ASSERT_TRUE(player.IsValid());
    EXPECT_DOUBLE_EQ(player.Duration(), 0.5);
    EXPECT_EQ(player.TimeToSample(9.0), 4);

    player.Play(true);
    EXPECT_EQ(Play(&player, 7, 1), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.1f, 0.2f}));
    EXPECT_TRUE(player.IsPlaying());

    // Play() rewinds: the loop above stopped two frames in, yet the output begins at 0.1 again.
    player.Play(false);
    EXPECT_EQ(Play(&player, 7, 1), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.0f, 0.0f}));
    EXPECT_FALSE(player.IsPlaying());

    // At 10 Hz the segment is frames 1 and 2 (0.2 and 0.3); at rate 0.5 each is output twice, then
    // playback ends.
    player.PlaySegment(0.1, 0.2, 0.5f);
    EXPECT_EQ(Play(&player, 5, 1), (std::vector<float>{0.2f, 0.2f, 0.3f, 0.3f, 0.0f}));
    EXPECT_FALSE(player.IsPlaying());

    // The window runs to TimeToSample(start + length) inclusive.
    EXPECT_FLOAT_EQ(player.GetMaxAmplitude(0.0, 0.2), 0.3f);
    // Inclusive means frames 0 to 2: (0.1 + 0.2 + 0.3) / 3 is 0.2.
    EXPECT_FLOAT_EQ(player.GetAmplitude(0.0, 0.2), 0.2f);

    RV_SoundPlayer plain(folder.File("p.wav").c_str());
    if (Pa_GetDefaultOutputDevice() == paNoDevice) {
        plain.Play(false);
        EXPECT_FALSE(plain.IsPlaying());
    }
}

}  // namespace
