/*
 * Checks how a sound file becomes samples in memory and how times map onto them. Each test puts
 * its input files in a temporary folder, opens them by path and compares rates, counts and window
 * amplitudes with known values. Counts and sample indexes are in interleaved samples, so one
 * second of 44100 Hz stereo is 88200. MP3s and movies are made with ffmpeg, and a file that cannot
 * be read must leave an object that answers with zeros.
 */
#include "rv_movieio/rv_soundextractor.h"

#include "tests/rv_movieio/media_tools.h"
#include "tests/rv_movieio/movie_fixture.h"
#include "tests/rv_movieio/sound_fixture.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace {

using mediatest::MovieTest;
using mediatest::WriteWav;

// The time is rounded to a whole frame first and then multiplied by the channels, so an unclamped
// stereo result is even: -0.00002 s is -0.882 frames, which becomes frame -1 and sample -2.
// Clamping limits the result to 0 through NumSamples() - 1, hence 88199 for 3.0 s, while without
// it 1.0 s gives 88200, one past the last sample.
TEST(SoundExtractor, TimeToSampleRoundsToFramesAndClamps)
{
    TempFolder folder;
    ASSERT_TRUE(WriteWav(folder.File("stereo.wav"), 44100, 2, std::vector<float>(2 * 44100, 0.1f)));
    ASSERT_TRUE(WriteWav(folder.File("mono.wav"), 8000, 1, std::vector<float>(8000, 0.1f)));
    RV_SoundExtractor stereo(folder.File("stereo.wav").c_str());
    RV_SoundExtractor mono(folder.File("mono.wav").c_str());
    ASSERT_TRUE(stereo.IsValid());
    ASSERT_TRUE(mono.IsValid());
    EXPECT_EQ(stereo.SampleRate(), 44100);
    EXPECT_EQ(stereo.NumSamples(), 88200);
    EXPECT_FLOAT_EQ(stereo.Duration(), 1.0f);
    const struct {
        const RV_SoundExtractor* sound;
        double t;
        bool clamp;
        int expected;
    } rows[] = {
        {&stereo, 1.0, false, 88200},   {&stereo, 0.00001, false, 0}, {&stereo, 0.5, false, 44100},
        {&stereo, -0.00002, false, -2}, {&stereo, -1.0, true, 0},     {&stereo, 3.0, true, 88199},
        {&mono, 100.0, true, 7999},     {&mono, 0.5, false, 4000},    {&mono, 0.00006, false, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.sound->TimeToSample(row.t, row.clamp), row.expected) << row.t;
}

// Samples above 1.001 are skipped but still count in the divisor; an empty window gives 0.
TEST(SoundExtractor, AmplitudesOverWindows)
{
    TempFolder folder;
    ASSERT_TRUE(WriteWav(folder.File("a.wav"), 8000, 1, {0.5f, 1.5f, -0.25f, 0.0f, 1.0f, -1.0f}));
    RV_SoundExtractor sound(folder.File("a.wav").c_str());
    ASSERT_TRUE(sound.IsValid());
    const double three = 3.0 / 8000;
    EXPECT_FLOAT_EQ(sound.GetMaxAmplitude(0.0, three), 0.5f);
    // Magnitudes are averaged, not signed values: (0.5 + 0.25) / 3, with 1.5 left out of the sum.
    EXPECT_FLOAT_EQ(sound.GetAmplitude(0.0, three), 0.25f);
    EXPECT_FLOAT_EQ(sound.GetRMSAmplitude(0.0, three), std::sqrt((0.25f + 0.0625f) / 3.0f));
    // This window covers 1.5, -0.25, 0.0 and 1.0; full scale is within the 1.001 limit, so it
    // counts.
    EXPECT_FLOAT_EQ(sound.GetMaxAmplitude(1.0 / 8000, 4.0 / 8000), 1.0f);
    for (double length : {0.0, -1.0}) {
        EXPECT_EQ(sound.GetMaxAmplitude(0.0, length), 0.0f);
        EXPECT_EQ(sound.GetAmplitude(0.0, length), 0.0f);
        EXPECT_EQ(sound.GetRMSAmplitude(0.0, length), 0.0f);
    }
    // Only skipped samples: the peak's starting value.
    EXPECT_FLOAT_EQ(sound.GetMaxAmplitude(1.0 / 8000, 1.0 / 8000), -1000000.0f);
}

TEST_F(MovieTest, SoundsOfOtherFormatsAndMoviesDecode)
{
    SKIP_WITHOUT_TOOL("ffmpeg");
    TempFolder folder;
    const std::string mp3 = folder.File("tone.mp3");
    const std::string movie = folder.File("tone.mov");
    const std::string silent = folder.File("silent.mov");
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1",
                                   "-ac", "2", "-c:a", "libmp3lame", mp3}));
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16:r=10:d=1", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "mpeg4", "-c:a",
                                   "aac", "-shortest", movie}));
    ASSERT_TRUE(
        mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16:r=10:d=1", "-c:v", "mpeg4", silent}));
    const struct {
        std::string path;
        int rate, channels;
    } rows[] = {{mp3, 22050, 2}, {movie, 48000, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        RV_SoundExtractor sound(row.path.c_str());
        ASSERT_TRUE(sound.IsValid());
        EXPECT_EQ(sound.SampleRate(), row.rate);
        EXPECT_EQ(sound.Channels(), row.channels);
        // MP3 and AAC code sound in fixed-size blocks, so the decoded length may differ a little
        // from one second.
        EXPECT_NEAR(sound.Duration(), 1.0, 0.1);
        EXPECT_EQ(sound.NumSamples(), int(sound.fInfo.frames) * row.channels);
        // ffmpeg's sine has amplitude 1/8 (less after mixing to stereo).
        EXPECT_GT(sound.GetMaxAmplitude(0.2, 0.5), 0.05f);
        EXPECT_LT(sound.GetMaxAmplitude(0.2, 0.5), 0.2f);
    }
    // A movie with only a picture track counts as invalid too.
    RV_SoundExtractor none(silent.c_str());
    EXPECT_FALSE(none.IsValid());
}

TEST(SoundExtractor, UnreadableFilesAreInvalid)
{
    TempFolder folder;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the file is opened below.
    std::ofstream(folder.File("bad.wav")) << "RIFF....WAVEfmt garbage";
    for (const std::string& path : {folder.File("bad.wav"), folder.File("missing.wav"), std::string("")}) {
        RV_SoundExtractor sound(path.c_str());
        EXPECT_FALSE(sound.IsValid()) << path;
        EXPECT_EQ(sound.Duration(), 0.0f);
        EXPECT_EQ(sound.NumSamples(), 0);
        // Clamping is off here, so the zero does not come from the clamp.
        EXPECT_EQ(sound.TimeToSample(1.0, false), 0);
        EXPECT_EQ(sound.GetMaxAmplitude(0.0, 1.0), 0.0f);
    }
    RV_SoundExtractor null(nullptr);
    EXPECT_FALSE(null.IsValid());
}

}  // namespace
