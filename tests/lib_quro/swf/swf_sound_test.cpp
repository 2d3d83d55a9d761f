// MP3 sound streams: which files give a stream, the stream head and the blocks of each frame as
// swf-parser reads them, and the stream ffprobe finds (mp3, its rate, channels and length). The MP3
// files are encoded by ffmpeg from a sine tone in the test.
#include "lib_quro/swf/swf.h"

#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using swftest::Json;

// A movie of frames at fps with the stream set before the first frame (or after `late` frames).
std::string WriteSoundMovie(const TempFolder& folder, const std::string& mp3, float fps, int frames,
                            int late = 0, int level = 9)
{
    SWFSoundStream_s* stream = newSWFSoundStreamFromPath(mp3.c_str());
    if (!stream)
        return "";
    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setRate(movie, fps);
    SWFMovie_setDimension(movie, 32, 32);
    for (int i = 0; i < frames; i++) {
        if (i == late) {
            SWFMovie_setSoundStream(movie, stream);
            SWFMovie_setSoundStream(movie, stream);  // the first stream stays the only one
        }
        SWFMovie_nextFrame(movie);
    }
    destroySWFSoundStream(stream);  // the movie read what it needs
    const std::string path = folder.File("sound" + std::to_string(level) + ".swf");
    const int written = SWFMovie_save(movie, path.c_str(), level);
    destroySWFMovie(movie);
    return written > 0 ? path : "";
}

// A block's sample count and seek samples, from the first bytes of its data.
void BlockCounts(const Json& block, long& samples, long& seek)
{
    const std::string& head = block["data"]["head"].string;
    const auto byte = [&](int i) { return std::stol(head.substr(2 * i, 2), nullptr, 16); };
    samples = byte(0) | (byte(1) << 8);
    seek = static_cast<int16_t>(byte(2) | (byte(3) << 8));
}

// Decoded samples before the first sound sample, from ffprobe's start time of the file (it reads the
// encoder delay from the file's LAME tag and adds the decoder's 529); 0 without ffprobe.
long SkipOf(const std::string& mp3, int rate)
{
    const testtools::ToolResult r = testtools::RunTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", mp3});
    return r.status == 0 ? std::lround(std::atof(r.out.c_str()) * rate) : 0;
}

TEST(SwfSound, LayerThreeAtTheThreeRatesStreams)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    struct Row {
        int rate, channels;
        long samplesPerFrame;
        long swfRate;  // the head's rate as swf-parser names it
    } rows[] = {
        {44100, 2, 1152, 44000},
        {22050, 1, 576, 22000},
        {11025, 2, 576, 11000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        const std::string mp3 = folder.File("tone" + std::to_string(row.rate) + ".mp3");
        std::string why;
        if (!swftest::MakeAudio(mp3, row.rate, row.channels, 2.0, why))
            GTEST_SKIP() << why;
        // 24 frames at 24 fps: about one second of the two. ffprobe loses the end of a compressed
        // file's data (its last inflated piece), so it reads the plain one.
        const std::string compressed = WriteSoundMovie(folder, mp3, 24, 24);
        const std::string path = WriteSoundMovie(folder, mp3, 24, 24, 0, 0);
        ASSERT_FALSE(compressed.empty());
        ASSERT_FALSE(path.empty());

        Json swf, inflated;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(compressed, inflated, error)) << error;
        ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
        EXPECT_EQ(swftest::TagsOfType(inflated["tags"], "SoundStreamBlock").size(),
                  swftest::TagsOfType(swf["tags"], "SoundStreamBlock").size());
        EXPECT_FALSE(swftest::HasUnparsedTags(swf["tags"]));
        const std::vector<const Json*> heads = swftest::TagsOfType(swf["tags"], "SoundStreamHead");
        ASSERT_EQ(heads.size(), 1u);
        const Json& head = *heads[0];
        EXPECT_EQ(head["streamFormat"].Int(), 2);  // MP3
        EXPECT_EQ(head["streamSoundRate"].Int(), row.swfRate);
        EXPECT_EQ(head["playbackSoundRate"].Int(), row.swfRate);
        EXPECT_EQ(head["streamSoundType"].Int(), row.channels == 2 ? 1 : 0);
        EXPECT_EQ(head["streamSoundSize"].Int(), 16);
        EXPECT_EQ(head["streamSampleCount"].Int(), std::lround(row.rate / 24.0));
        // The samples a decoder gives before the tone starts: ffprobe's start time of the file.
        const long skip = SkipOf(mp3, row.rate);
        EXPECT_GT(skip, 529);
        EXPECT_EQ(head["latencySeek"].Int(), skip);

        // One block at most per frame, each a whole number of MP3 frames; counted from the first
        // sound sample (decoded sample skip), the sum never runs ahead of the frames' time and lags
        // less than one MP3 frame. The first block's seek samples skip the decoder's lead-in.
        long total = 0;
        int frame = 0;
        int blocks = 0;
        for (const Json& tag : swf["tags"].items) {
            if (tag["type"].string == "ShowFrame") {
                frame++;
                continue;
            }
            if (tag["type"].string != "SoundStreamBlock")
                continue;
            blocks++;
            long samples = 0, seek = 0;
            BlockCounts(tag, samples, seek);
            EXPECT_GT(samples, 0);
            EXPECT_EQ(samples % row.samplesPerFrame, 0);
            const double frameStart = std::floor(frame * row.rate / 24.0) + skip;
            EXPECT_EQ(seek, static_cast<long>(frameStart) - total) << frame;
            if (blocks == 1) {
                EXPECT_EQ(seek, skip);
            }
            total += samples;
            EXPECT_LE(total, std::floor((frame + 1) * row.rate / 24.0) + skip) << frame;
            EXPECT_GE(seek, 0);
            EXPECT_LT(seek, blocks == 1 ? skip + 1 : row.samplesPerFrame);
        }
        EXPECT_LE(blocks, 24);
        EXPECT_GT(total, row.rate + skip - row.samplesPerFrame);
        EXPECT_LE(total, row.rate + skip);

        if (!testtools::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
        std::vector<swftest::ProbedStream> streams;
        std::string output;
        ASSERT_TRUE(swftest::Probe(path, streams, output)) << output;
        ASSERT_EQ(streams.size(), 1u) << output;
        EXPECT_EQ(streams[0].codecType, "audio");
        EXPECT_EQ(streams[0].codecName, "mp3");
        EXPECT_EQ(streams[0].sampleRate, row.rate);
        EXPECT_EQ(streams[0].channels, row.channels);
        // Every MP3 frame the blocks carry: the decoder's lead-in and about one second of sound.
        EXPECT_EQ(streams[0].packets, total / row.samplesPerFrame);
        EXPECT_NEAR(static_cast<double>(streams[0].packets * row.samplesPerFrame - skip) / row.rate, 1.0,
                    0.06);
    }
}

// The encoder's information frame at the start of the file is not sound: the first block begins
// with the first sound frame, and ffmpeg decodes the movie's sound from its first milliseconds.
TEST(SwfSound, TheInformationFrameIsLeftOut)
{
    TempFolder folder;
    const std::string mp3 = folder.File("tone.mp3");
    std::string why;
    if (!swftest::MakeAudio(mp3, 44100, 1, 1.0, why))
        GTEST_SKIP() << why;
    const std::vector<uint8_t> file = swftest::ReadBytes(mp3);
    const std::string text(file.begin(), file.end());
    ASSERT_NE(text.find("Info"), std::string::npos) << "ffmpeg wrote no information frame";
    const std::string path = WriteSoundMovie(folder, mp3, 24, 24, 0, 0);
    ASSERT_FALSE(path.empty());
    const swftest::RawSwf swf = swftest::ReadRawSwf(path);
    ASSERT_TRUE(swf.ok);
    std::string sound;
    for (const auto& tag : swf.tags) {
        if (tag.first == 19)
            sound.append(tag.second.begin() + 4, tag.second.end());
    }
    ASSERT_GT(sound.size(), 64u);
    EXPECT_EQ(sound.find("Info"), std::string::npos);
    EXPECT_EQ(sound.find("Lavc"), std::string::npos);

    if (!testtools::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps)";
    const std::string pcm = folder.File("sound.raw");
    const testtools::ToolResult decoded =
        testtools::RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "s16le", "-ac", "1", pcm});
    ASSERT_EQ(decoded.status, 0) << decoded.out;
    const std::vector<uint8_t> samples = swftest::ReadBytes(pcm);
    size_t first = 0;
    while (first + 1 < samples.size() && std::abs(int16_t(samples[first] | samples[first + 1] << 8)) < 1000)
        first += 2;
    // ffmpeg does not honour seek samples: it still plays the lead-in (about 25 ms) that they tell
    // a player to skip, but no longer a silent information frame before it (51 ms in all).
    RecordProperty("first_audible_ms", std::to_string(first / 2 * 1000.0 / 44100));
    EXPECT_LT(first / 2, size_t(44100 * 30 / 1000)) << "first audible sample " << first / 2;
}

TEST(SwfSound, AStreamSetLaterStartsInThatFrame)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    const std::string mp3 = folder.File("tone.mp3");
    std::string why;
    if (!swftest::MakeAudio(mp3, 44100, 1, 1.0, why))
        GTEST_SKIP() << why;
    const std::string path = WriteSoundMovie(folder, mp3, 12, 6, 2);
    ASSERT_FALSE(path.empty());
    Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
    int frame = 0, headFrame = -1, firstBlockFrame = -1;
    for (const Json& tag : swf["tags"].items) {
        const std::string& type = tag["type"].string;
        if (type == "ShowFrame")
            frame++;
        else if (type == "SoundStreamHead")
            headFrame = frame;
        else if (type == "SoundStreamBlock" && firstBlockFrame < 0)
            firstBlockFrame = frame;
    }
    EXPECT_EQ(headFrame, 2);
    EXPECT_EQ(firstBlockFrame, 2);
    EXPECT_EQ(swftest::TagsOfType(swf["tags"], "SoundStreamHead").size(), 1u);
}

TEST(SwfSound, OtherAudioAndDamagedFilesGiveNoStream)
{
    TempFolder folder;
    const std::string good = folder.File("good.mp3");
    std::string why;
    if (!swftest::MakeAudio(good, 22050, 1, 1.0, why))
        GTEST_SKIP() << why;
    const std::vector<uint8_t> bytes = swftest::ReadBytes(good);
    ASSERT_GT(bytes.size(), 1000u);
    SWFSoundStream_s* stream = newSWFSoundStreamFromPath(good.c_str());
    EXPECT_NE(stream, nullptr);
    destroySWFSoundStream(stream);

    // The first frame header, after the ID3v2 tag ffmpeg writes.
    size_t first = 0;
    if (bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3')
        first = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
    ASSERT_LT(first + 4, bytes.size());
    ASSERT_EQ(bytes[first], 0xFF);

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows;
    rows.push_back({"cut inside a frame", std::vector<uint8_t>(bytes.begin(), bytes.begin() + first + 10)});
    rows.push_back({"the last frame cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 7)});
    std::vector<uint8_t> lostSync = bytes;
    lostSync[first] = 0x00;
    rows.push_back({"a damaged frame header", lostSync});
    std::vector<uint8_t> junk = bytes;
    junk.insert(junk.end(), {'j', 'u', 'n', 'k'});
    rows.push_back({"junk after the frames", junk});
    rows.push_back({"only a tag", std::vector<uint8_t>(bytes.begin(), bytes.begin() + first)});
    rows.push_back({"empty", {}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bad = folder.File("bad.mp3");
        ASSERT_TRUE(swftest::WriteBytes(bad, row.bytes));
        SWFSoundStream_s* s = newSWFSoundStreamFromPath(bad.c_str());
        EXPECT_EQ(s, nullptr);
        destroySWFSoundStream(s);
    }

    // Layer III at other rates, other layers and other formats.
    struct Encoded {
        const char* name;
        int rate;
        const char* codec;
        const char* container;
    } others[] = {
        {"layer III at 48,000 Hz", 48000, "libmp3lame", "mp3"},
        {"layer III at 32,000 Hz", 32000, "libmp3lame", "mp3"},
        {"layer III at 16,000 Hz", 16000, "libmp3lame", "mp3"},
        {"layer II at 44,100 Hz", 44100, "mp2", "mp2"},
        {"WAV", 44100, "pcm_s16le", "wav"},
    };
    for (const Encoded& other : others) {
        SCOPED_TRACE(other.name);
        const std::string file = folder.File("other.bin");
        if (!swftest::MakeAudio(file, other.rate, 1, 0.5, why, other.codec, other.container)) {
            std::printf("skipped %s: %s\n", other.name, why.c_str());
            continue;
        }
        SWFSoundStream_s* s = newSWFSoundStreamFromPath(file.c_str());
        EXPECT_EQ(s, nullptr);
        destroySWFSoundStream(s);
    }
    EXPECT_EQ(newSWFSoundStreamFromPath(nullptr), nullptr);
    EXPECT_EQ(newSWFSoundStreamFromPath("/nonexistent/a.mp3"), nullptr);
}

TEST(SwfSound, AFileDamagedAfterTheCheckAttachesNothing)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    const std::string mp3 = folder.File("tone.mp3");
    std::string why;
    if (!swftest::MakeAudio(mp3, 44100, 2, 0.5, why))
        GTEST_SKIP() << why;
    SWFSoundStream_s* stream = newSWFSoundStreamFromPath(mp3.c_str());
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> bytes = swftest::ReadBytes(mp3);
    bytes.resize(bytes.size() - 7);
    ASSERT_TRUE(swftest::WriteBytes(mp3, bytes));

    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setSoundStream(movie, stream);
    SWFMovie_setSoundStream(nullptr, stream);
    SWFMovie_setSoundStream(movie, nullptr);
    SWFMovie_nextFrame(movie);
    destroySWFSoundStream(stream);
    const std::string path = folder.File("silent.swf");
    ASSERT_GT(SWFMovie_save(movie, path.c_str(), 0), 0);
    destroySWFMovie(movie);
    Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
    EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "SoundStreamHead").empty());
    EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "SoundStreamBlock").empty());
    EXPECT_EQ(swftest::TagsOfType(swf["tags"], "ShowFrame").size(), 1u);
}

}  // namespace
