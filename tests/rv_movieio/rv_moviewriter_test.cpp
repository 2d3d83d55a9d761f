#include "rv_movieio/rv_moviewriter.h"

#include "rv_base/rv_replacingfile.h"
#include "rv_movieio/qtwriter.h"
#include "rv_movieio/rv_movieio.h"
#include "tests/common/failing_calls.h"
#include "tests/common/small_disk.h"
#include "tests/rv_movieio/media_tools.h"
#include "tests/rv_movieio/movie_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using mediatest::FourCC;
using mediatest::MovieTest;
using mediatest::Probe;
using Names = std::vector<std::string>;

TEST_F(MovieTest, FormatListHasOneMovieFormat)
{
    EXPECT_TRUE(RV_QuickTimeAvailable());
    EXPECT_EQ(RV_CountMovieFormats(), 1);
    EXPECT_STREQ(RV_GetMovieFormatName(0), "QuickTime Movie");
    EXPECT_STREQ(RV_GetMovieFormatExtension(0), "mov");
    EXPECT_STREQ(RV_GetMovieFormatName(1), "Movie Format Error");
    EXPECT_STREQ(RV_GetMovieFormatExtension(-1), "");
    EXPECT_TRUE(RV_MovieWriter::ChooseCompression(0, 10, 10, nullptr));
    EXPECT_FALSE(RV_MovieWriter::ChooseCompression(1, 10, 10, nullptr));
}

TEST(MovieWriter, FrameDurationIn600ths)
{
    const struct {
        float fps;
        int units;
    } rows[] = {{24, 25}, {30, 20}, {25, 24}, {12, 50}, {29.97f, 20}, {7, 86}};
    for (const auto& row : rows)
        EXPECT_EQ(QTWriter::FrameDuration(row.fps), row.units) << row.fps;
}

// ffprobe counts 25 MPEG-4 frames lasting 1 s, and ffmpeg decodes the file without an error.
TEST_F(MovieTest, IndependentReaderSeesTheFramesAndTheirTimes)
{
    SKIP_WITHOUT_TOOL("ffprobe");
    TempFolder folder;
    const std::string path = folder.File("x.mov");
    ASSERT_TRUE(mediatest::WriteFlatMovie(path, 25, 25.0f, 32, 24));
    EXPECT_EQ(
        Probe(path, "v:0", "stream=codec_name,width,height,time_base,nb_read_frames:format=duration", true),
        "mpeg4\n32\n24\n1/600\n25\n1.000000");
    const mediatest::ToolResult decode =
        mediatest::RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "null", "-"});
    EXPECT_EQ(decode.status, 0) << decode.out;
    EXPECT_EQ(decode.out, "");
    // Only the movie is left: the temporary video file beside it is gone.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"x.mov"});

    const std::string slow = folder.File("slow.mov");
    ASSERT_TRUE(mediatest::WriteFlatMovie(slow, 3, 12.0f, 32, 24));
    EXPECT_EQ(Probe(slow, "v:0", "packet=duration"), "50\n50\n50");
}

// Each codec code writes its codec; the 4:2:0 codecs pad odd sizes to even ones.
TEST_F(MovieTest, CodecsByTheirCodes)
{
    SKIP_WITHOUT_TOOL("ffprobe");
    const struct {
        const char* code;
        int depth;
        int step;
        const char* codec;
        const char* size;
    } rows[] = {
        {"mp4v", 24, 0, "mpeg4", "42\n32"}, {"avc1", 24, 5, "h264", "42\n32"},
        {"jpeg", 24, 2, "mjpeg", "42\n32"}, {"png ", 24, 3, "png", "41\n31"},
        {"rle ", 32, 4, "qtrle", "41\n31"}, {"what", 24, 1, "mpeg4", "42\n32"},
    };
    TempFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const std::string path = folder.File("codec.mov");
        ASSERT_TRUE(mediatest::WriteFlatMovie(path, 2, 10.0f, 41, 31,
                                              QTCompression{FourCC(row.code), row.depth, row.step}));
        EXPECT_EQ(Probe(path, "v:0", "stream=codec_name,width,height,nb_read_frames", true),
                  std::string(row.codec) + "\n" + row.size + "\n2");
    }
    QTWriter::KeepSettings(QTCompression{FourCC("mp4v"), 24, 3});
}

// A frame of the coded size goes to the encoder as it is, one of an odd size through its padded
// copy: the same picture both ways decodes to the same frames (ffmpeg's framemd5), for each 4:2:0
// codec. The even frames are the odd ones with their last column and row repeated by hand.
TEST_F(MovieTest, PaddedAndCodedSizeFramesDecodeAlike)
{
    SKIP_WITHOUT_TOOL("ffmpeg");
    constexpr int kW = 41, kH = 31, kFrames = 3;
    auto pixel = [](int x, int y, int f) {
        const int cx = std::min(x, kW - 1), cy = std::min(y, kH - 1);
        return rgb_color{uint8_t((cx * 37 + f * 50) & 255), uint8_t((cy * 23 + cx * 5) & 255),
                         uint8_t((cx ^ cy) * 7 & 255), 255};
    };
    auto write = [&](const std::string& path, int width, int height) {
        RV_BaseImage frame;
        RV_MovieWriter writer;
        if (frame.Initialize(width, height, 32) != 0 ||
            writer.Open(path.c_str(), 10.0f, kFrames, &frame, 0, nullptr, true) != 0)
            return false;
        for (int f = 0; f < kFrames; f++) {
            for (int y = 0; y < height; y++) {
                uint8_t* p = frame.PixelPtr(0, y);
                for (int x = 0; x < width; x++, p += 4) {
                    const rgb_color c = pixel(x, y, f);
                    p[0] = c.a;
                    p[1] = c.r;
                    p[2] = c.g;
                    p[3] = c.b;
                }
            }
            writer.AddFrame(frame.Image());
        }
        return writer.Close() == 0;
    };
    auto decoded = [](const std::string& path) {
        const mediatest::ToolResult r =
            mediatest::RunTool({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "framemd5", "-"});
        EXPECT_EQ(r.status, 0) << r.out;
        // The md5 lines only: the header names the input.
        std::string sums;
        for (size_t at = 0; at < r.out.size();) {
            const size_t end = std::min(r.out.find('\n', at), r.out.size());
            if (r.out[at] != '#')
                sums += r.out.substr(at, end - at) + "\n";
            at = end + 1;
        }
        return sums;
    };
    TempFolder folder;
    for (const char* code : {"mp4v", "jpeg"}) {
        SCOPED_TRACE(code);
        QTWriter::KeepSettings(QTCompression{FourCC(code), 24, 3});
        const std::string odd = folder.File("odd.mov");
        const std::string even = folder.File("even.mov");
        ASSERT_TRUE(write(odd, kW, kH));
        ASSERT_TRUE(write(even, kW + 1, kH + 1));
        const std::string sums = decoded(odd);
        EXPECT_EQ(std::count(sums.begin(), sums.end(), '\n'), kFrames);
        EXPECT_EQ(decoded(even), sums);
    }
    QTWriter::KeepSettings(QTCompression{FourCC("mp4v"), 24, 3});
}

// The sum of a movie's video packet sizes as ffprobe lists them; 0 when it cannot read the movie.
long VideoBytes(const std::string& path)
{
    const std::string sizes = Probe(path, "v:0", "packet=size");
    long total = 0;
    size_t at = 0;
    while (at < sizes.size()) {
        total += std::strtol(sizes.c_str() + at, nullptr, 10);
        const size_t line = sizes.find('\n', at);
        at = line == std::string::npos ? sizes.size() : line + 1;
    }
    return total;
}

// The average PSNR (dB) of a movie's frames against the raw frames, by ffmpeg's psnr filter.
double PsnrAgainst(const std::string& movie, const std::string& raw, const std::string& size)
{
    const mediatest::ToolResult r =
        mediatest::RunTool({"ffmpeg",   "-v",       "info",
                            "-nostdin", "-i",       movie,
                            "-f",       "rawvideo", "-pix_fmt",
                            "argb",     "-s",       size,
                            "-r",       "24",       "-i",
                            raw,        "-lavfi",   "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
                            "-f",       "null",     "-"},
                           60);
    const size_t at = r.out.find("average:");
    return r.status == 0 && at != std::string::npos ? std::strtod(r.out.c_str() + at + 8, nullptr) : 0.0;
}

// The quality step reaches every frame: at step 3 (quantiser 4) the MPEG-4 video is within 10 % of
// the size ffmpeg's own "-qscale:v 4" gives the same frames, and decodes about as close to them.
TEST_F(MovieTest, TheQualityStepIsEveryFramesQuantiser)
{
    SKIP_WITHOUT_TOOL("ffprobe");
    SKIP_WITHOUT_TOOL("ffmpeg");
    constexpr int kW = 320, kH = 240, kFrames = 24;
    TempFolder folder;
    const std::string raw = folder.File("frames.argb");
    const std::string ours = folder.File("ours.mov");
    const std::string theirs = folder.File("ffmpeg.mov");
    QTWriter::KeepSettings(QTCompression{FourCC("mp4v"), 24, 3});
    RV_BaseImage frame;
    ASSERT_EQ(frame.Initialize(kW, kH, 32), 0);
    RV_MovieWriter writer;
    ASSERT_EQ(writer.Open(ours.c_str(), 24.0f, kFrames, &frame, 0, nullptr, true), 0);
    FILE* out = std::fopen(raw.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (int f = 0; f < kFrames; f++) {
        // A soft gradient under a moving disc with a textured rim: detail the quantiser must code.
        for (int y = 0; y < kH; y++) {
            uint8_t* p = frame.PixelPtr(0, y);
            for (int x = 0; x < kW; x++, p += 4) {
                const int dx = x - (60 + 8 * f), dy = y - 120;
                const bool disc = dx * dx + dy * dy < 50 * 50;
                p[0] = 255;
                p[1] = uint8_t(disc ? 230 - ((x ^ y) & 31) : x * 255 / kW);
                p[2] = uint8_t(disc ? 60 + ((x * y) & 63) : y * 255 / kH);
                p[3] = uint8_t(disc ? 40 : 128 + ((x + y + 4 * f) & 63));
            }
        }
        writer.AddFrame(frame.Image());
        for (int y = 0; y < kH; y++)
            ASSERT_EQ(std::fwrite(frame.PixelPtr(0, y), 4, kW, out), size_t(kW));
    }
    writer.Close();
    ASSERT_EQ(std::fclose(out), 0);
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "rawvideo", "-pix_fmt", "argb", "-s", size, "-r", "24", "-i", raw,
                                   "-c:v", "mpeg4", "-qscale:v", "4", "-pix_fmt", "yuv420p", "-sws_flags",
                                   "bilinear", theirs}));

    EXPECT_EQ(Probe(ours, "v:0", "stream=codec_name,nb_read_frames", true), "mpeg4\n24");
    EXPECT_EQ(Probe(theirs, "v:0", "stream=codec_name,nb_read_frames", true), "mpeg4\n24");
    const long ourBytes = VideoBytes(ours);
    const long theirBytes = VideoBytes(theirs);
    ASSERT_GT(theirBytes, 0);
    // ffmpeg converts to 4:2:0 with the writer's bilinear filter, so the frames it codes are ours.
    EXPECT_NEAR(double(ourBytes), double(theirBytes), 0.1 * double(theirBytes));
    const double ourPsnr = PsnrAgainst(ours, raw, size);
    const double theirPsnr = PsnrAgainst(theirs, raw, size);
    EXPECT_GT(ourPsnr, 30.0);
    EXPECT_GT(ourPsnr, theirPsnr - 1.0) << "ffmpeg's " << theirPsnr << " dB";
}

// A soundtrack is cut to the video: a 10-s sound on a 4-s movie lasts 4 s, a 2-s sound stays 2 s.
// It is 16-bit PCM at the sound's rate and channels.
TEST_F(MovieTest, SoundtrackIsCutToTheVideo)
{
    SKIP_WITHOUT_TOOL("ffprobe");
    SKIP_WITHOUT_TOOL("ffmpeg");
    TempFolder folder;
    const struct {
        const char* seconds;
        double expected;
    } rows[] = {{"10", 4.0}, {"2", 2.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        const std::string wav = folder.File("sound.wav");
        ASSERT_TRUE(mediatest::Ffmpeg(
            {"-f", "lavfi", "-i", std::string("sine=frequency=440:sample_rate=8000:duration=") + row.seconds,
             "-ac", "2", wav}));
        const std::string path = folder.File("x.mov");
        RV_BaseImage frame;
        ASSERT_EQ(frame.Initialize(16, 16, 32), 0);
        RV_ImageOps::Clear(frame.Image(), rgb_color{10, 20, 30, 255});
        RV_MovieWriter writer;
        ASSERT_EQ(writer.Open(path.c_str(), 5.0f, 20, &frame, 0, nullptr, true), 0);
        for (int i = 0; i < 20; i++)
            writer.AddFrame(frame.Image());
        writer.AddSoundtrack(wav.c_str());
        writer.Close();
        char expected[64];
        snprintf(expected, sizeof expected, "pcm_s16le\n8000\n2\n%.6f", row.expected);
        EXPECT_EQ(Probe(path, "a:0", "stream=codec_name,sample_rate,channels,duration"), expected);
        EXPECT_EQ(Probe(path, "v:0", "stream=nb_read_frames", true), "20");
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"sound.wav", "x.mov"}));
    }
}

// A movie gets the mode a new file gets under the user's umask, with a soundtrack or without; a
// movie written over an existing file keeps that file's mode.
TEST_F(MovieTest, MoviesHaveTheModeOfANewFile)
{
    SKIP_WITHOUT_TOOL("ffmpeg");
    TempFolder folder;
    const std::string wav = folder.File("sound.wav");
    ASSERT_TRUE(
        mediatest::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", wav}));
    const struct {
        mode_t umask;
        bool sound;
        mode_t before;  // 0: no file there yet
        mode_t expected;
    } rows[] = {
        {022, false, 0, 0644}, {022, true, 0, 0644},     {027, false, 0, 0640},
        {077, true, 0, 0600},  {022, false, 0604, 0604},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << row.umask << " sound " << row.sound);
        const std::string path = folder.File("x.mov");
        std::remove(path.c_str());
        if (row.before) {
            FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            chmod(path.c_str(), row.before);
        }
        const mode_t saved = umask(row.umask);
        RV_BaseImage frame;
        ASSERT_EQ(frame.Initialize(16, 16, 32), 0);
        RV_MovieWriter writer;
        const int opened = writer.Open(path.c_str(), 5.0f, 2, &frame, 0, nullptr, true);
        if (opened == 0) {
            writer.AddFrame(frame.Image());
            writer.AddFrame(frame.Image());
            if (row.sound)
                writer.AddSoundtrack(wav.c_str());
            writer.Close();
        }
        umask(saved);
        ASSERT_EQ(opened, 0);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.expected);
        char octal[16];
        snprintf(octal, sizeof octal, "%o\n", unsigned(row.expected));
        EXPECT_EQ(mediatest::RunTool({"stat", "-c", "%a", path}).out, octal);
    }
}

// Opens that cannot succeed create nothing but what the caller asked for; a sound that cannot be
// read leaves the movie without sound.
TEST_F(MovieTest, FailedOpensAndMissingSounds)
{
    TempFolder folder;
    RV_BaseImage frame;
    ASSERT_EQ(frame.Initialize(8, 8, 32), 0);
    RV_BaseImage empty;
    RV_MovieWriter writer;
    EXPECT_EQ(writer.Open(folder.File("a.mov").c_str(), 25.0f, 1, &frame, 1, nullptr, true), -1);
    EXPECT_EQ(writer.Open(folder.File("no/such/folder/a.mov").c_str(), 25.0f, 1, &frame, 0, nullptr, true),
              -1);
    EXPECT_EQ(writer.Open(folder.File("b.mov").c_str(), 0.0f, 1, &frame, 0, nullptr, true), -1);
    EXPECT_EQ(writer.Open(folder.File("b.mov").c_str(), 25.0f, 1, &empty, 0, nullptr, true), -1);
    EXPECT_EQ(writer.Open(nullptr, 25.0f, 1, &frame, 0, nullptr, true), -1);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.AddFrame(frame.Image()), 1);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});

    const std::string path = folder.File("c.mov");
    ASSERT_EQ(writer.Open(path.c_str(), 25.0f, 1, &frame, 0, nullptr, true), 0);
    writer.AddFrame(frame.Image());
    writer.AddSoundtrack(folder.File("missing.wav").c_str());
    writer.AddSoundtrack("");
    writer.Close();
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"c.mov"});
    if (mediatest::HaveTool("ffprobe")) {
        EXPECT_EQ(Probe(path, "v:0", "stream=nb_read_frames", true), "1");
        EXPECT_EQ(Probe(path, "a", "stream=codec_name"), "");
    }
}

// A movie's temporary that cannot take the output's mode would take the output's name as 0600: the
// open fails, told with the call, and leaves nothing (the older movie stays as it was).
TEST_F(MovieTest, ATemporaryThatCannotTakeItsModeFailsTheOpen)
{
    TempFolder folder;
    const std::string path = folder.File("x.mov");
    std::ofstream(path, std::ios::binary) << "the old movie";
    chmod(path.c_str(), 0644);
    RV_BaseImage frame;
    ASSERT_EQ(frame.Initialize(16, 16, 32), 0);
    QTWriter::KeepSettings(QTCompression{FourCC("png "), 24, 3});
    RV_MovieWriter writer;
    testtools::ArmFailingCall(testtools::FailingCall::kFchmod, 1, EPERM);
    const int opened = writer.Open(path.c_str(), 1.0f, 1, &frame, 0, nullptr, true);
    testtools::DisarmFailingCalls();
    EXPECT_EQ(opened, -1);
    const std::string says =
        "Output could not be written: x.mov (Operation not permitted); it failed at fchmod of " +
        RV_HiddenPrefix(path, "tmp");
    const std::string message = writer.FailureMessage("x.mov");
    EXPECT_EQ(message.substr(0, says.size()), says) << message;
    writer.Close();
    EXPECT_EQ(TempFolder::Read(path), "the old movie");
    EXPECT_EQ(folder.Entries(), (Names{"x.mov"}));
}

// Where the settings store was last asked to save, and how often.
std::thread::id gSavedOn;
int gSaves = 0;

// A movie opened in the background (the libraries, the encoder and the file on a thread of their
// own) is the movie Open writes, byte for byte; frames prepared on another thread wait for the open.
// Its settings reach the preferences once, on the caller's thread. An open that fails says why,
// takes no frames and leaves nothing behind.
TEST_F(MovieTest, AnOpenInTheBackgroundWritesTheSameMovie)
{
    TempFolder folder;
    QTWriter::KeepSettings(QTCompression{FourCC("mp4v"), 24, 3});
    ASSERT_TRUE(mediatest::WriteFlatMovie(folder.File("in-place.mov"), 5, 24.0f, 64, 48));
    QTWriter::SetSettingsStore({nullptr, [](const QTCompression&) {
                                    gSavedOn = std::this_thread::get_id();
                                    gSaves++;
                                }});
    gSaves = 0;
    RV_BaseImage frame;
    ASSERT_EQ(frame.Initialize(64, 48, 32), 0);
    RV_MovieWriter writer;
    writer.OpenInBackground(folder.File("background.mov").c_str(), 24.0f, &frame, 0);
    for (int i = 0; i < 5; i++) {
        RV_ImageOps::Clear(frame.Image(), mediatest::FrameColour(i));
        QTReadyFrame ready;
        bool prepared = false;
        std::thread worker([&]() { prepared = writer.PrepareFrame(frame.Image(), &ready); });
        worker.join();
        ASSERT_TRUE(prepared) << "frame " << i;
        writer.AddReadyFrame(&ready);
    }
    EXPECT_EQ(writer.OpenResult(), 0);
    EXPECT_EQ(writer.WhyNotWriting(), "");
    EXPECT_EQ(writer.Close(), 0);
    QTWriter::SetSettingsStore({});
    EXPECT_EQ(gSaves, 1);
    EXPECT_EQ(gSavedOn, std::this_thread::get_id());
    const auto bytes = [&](const char* name) {
        std::ifstream in(folder.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ASSERT_FALSE(bytes("in-place.mov").empty());
    EXPECT_TRUE(bytes("background.mov") == bytes("in-place.mov"));

    RV_MovieWriter failing;
    failing.OpenInBackground(folder.File("no/such/folder/a.mov").c_str(), 24.0f, &frame, 0);
    QTReadyFrame ready;
    EXPECT_FALSE(failing.PrepareFrame(frame.Image(), &ready));
    EXPECT_EQ(failing.OpenResult(), -1);
    EXPECT_FALSE(failing.IsOpen());
    EXPECT_EQ(failing.ErrorText(), "No such file or directory");
    EXPECT_EQ(failing.WhyNotWriting(), "No such file or directory");
    EXPECT_EQ(failing.AddFrame(frame.Image()), 1);
    EXPECT_EQ(failing.Close(), -7);
    // Nothing the writer can report: still refused, with a reason for the caller to give.
    failing.OpenInBackground(folder.File("c.mov").c_str(), 24.0f, &frame, 1);
    EXPECT_EQ(failing.OpenResult(), -1);
    EXPECT_EQ(failing.WhyNotWriting(), "the movie could not be opened");
    EXPECT_EQ(folder.Entries(), (Names{"background.mov", "in-place.mov"}));
}

// Frames of noise that the 'png ' codec cannot shrink much: a few fill a small disk.
void FillWithNoise(RV_BaseImage* frame, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < frame->Height(); y++) {
        uint8_t* p = frame->RowPtr(y);
        for (int x = 0; x < frame->Width() * 4; x++) {
            state = state * 1664525u + 1013904223u;
            p[x] = (x & 3) == 0 ? 255 : uint8_t(state >> 24);
        }
    }
}

// A disk that fills while the frames go in, or only when the soundtrack's copy is made, fails the
// movie with the system's reason: the movie that was there stays byte for byte, no temporary is
// left, and the writer writes nothing after the failure.
TEST_F(MovieTest, AFullDiskKeepsTheOldMovie)
{
    SKIP_WITHOUT_TOOL("ffmpeg");
    TempFolder folder;
    const std::string wav = folder.File("sound.wav");
    ASSERT_TRUE(mediatest::Ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2", wav}));
    QTWriter::KeepSettings(QTCompression{FourCC("png "), 24, 3});
    const struct {
        const char* name;
        int frames;
        bool sound;
        int kilobytes;  // the disk
    } rows[] = {
        {"the frames fill it", 40, false, 128},
        // About 180 KB of video fit; its copy with 3 s of sound (530 KB more) does not fit beside it.
        {"the soundtrack's copy fills it", 3, true, 512},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testtools::SmallDisk disk(folder.File("disk"), row.kilobytes);
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
        const std::string path = folder.File("disk/x.mov");
        ASSERT_TRUE(mediatest::WriteFlatMovie(path, 2, 5.0f, 16, 16, QTCompression{FourCC("png "), 24, 3}));
        const std::string before = TempFolder::Read(path);
        ASSERT_FALSE(before.empty());

        RV_BaseImage frame;
        ASSERT_EQ(frame.Initialize(160, 120, 32), 0);
        RV_MovieWriter writer;
        ASSERT_EQ(writer.Open(path.c_str(), 1.0f, row.frames, &frame, 0, nullptr, true), 0);
        int added = 0;
        for (; added < row.frames && !writer.Failed(); added++) {
            FillWithNoise(&frame, uint32_t(added));
            writer.AddFrame(frame.Image());
        }
        if (row.sound) {
            EXPECT_FALSE(writer.Failed()) << "the video alone should fit";
            writer.AddSoundtrack(wav.c_str());
        }
        EXPECT_EQ(writer.Close(), -7);
        EXPECT_TRUE(writer.Failed());
        EXPECT_EQ(writer.ErrorText(), "No space left on device");
        EXPECT_TRUE(TempFolder::Read(path) == before) << "the old movie changed";
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder.File("disk")))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{"x.mov"});
        // A writer that failed is done: a further frame writes nothing.
        writer.AddFrame(frame.Image());
        EXPECT_TRUE(TempFolder::Read(path) == before);
    }
}

// Each failed call of a movie's close is told with its own reason, the call and what it was given,
// taken where it failed; the old movie stays until the rename, and a folder that fails its sync
// after it is told as a movie saved but not flushed, the new movie in place.
TEST_F(MovieTest, EachFailedCallOfAMoviesCloseIsToldWithItsOwnReason)
{
    TempFolder folder;
    const std::string path = folder.File("x.mov");
    const std::string temporary = RV_HiddenPrefix(folder.Path() + "/x.mov", "tmp");
    const std::string notWritten = "Output could not be written: x.mov (";
    const struct {
        const char* name;
        testtools::FailingCall call;
        int n;
        int error;
        std::string says;  // the message, up to a temporary's six letters
        bool inPlace;
    } rows[] = {
        {"the last bytes' write", testtools::FailingCall::kWrite, 1, ENOSPC,
         notWritten + "No space left on device); it failed at write of " + temporary, false},
        {"the movie's close", testtools::FailingCall::kClose, 1, EIO,
         notWritten + "Input/output error); it failed at close of " + temporary, false},
        {"the movie's sync", testtools::FailingCall::kFsync, 1, EIO,
         notWritten + "Input/output error); it failed at fsync of " + temporary, false},
        {"the rename", testtools::FailingCall::kRename, 1, EROFS,
         notWritten + "Read-only file system); it failed at rename of " + path, false},
        {"the folder's sync", testtools::FailingCall::kFsync, 2, EIO,
         "Saved, but the folder could not be flushed: " + folder.Path() + "/ (Input/output error)", true},
    };
    QTWriter::KeepSettings(QTCompression{FourCC("png "), 24, 3});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(path, std::ios::binary) << "the old movie";
        RV_BaseImage frame;
        ASSERT_EQ(frame.Initialize(16, 16, 32), 0);
        RV_MovieWriter writer;
        ASSERT_EQ(writer.Open(path.c_str(), 1.0f, 1, &frame, 0, nullptr, true), 0);
        writer.AddFrame(frame.Image());
        if (row.call == testtools::FailingCall::kWrite)
            testtools::ArmFailingWrite(folder.Path().c_str(), row.n, row.error);
        else if (row.call == testtools::FailingCall::kClose)
            testtools::ArmFailingClose(folder.Path().c_str(), row.n, row.error);
        else
            testtools::ArmFailingCall(row.call, row.n, row.error);
        EXPECT_EQ(writer.Close(), -7);
        testtools::DisarmFailingCalls();
        const std::string message = writer.FailureMessage("x.mov");
        EXPECT_EQ(message.substr(0, row.says.size()), row.says);
        EXPECT_EQ(message.size(), row.says.size() + (row.says.back() == '-' ? 6 : 0)) << message;
        EXPECT_EQ(writer.WriteError().inPlace, row.inPlace);
        const std::string now = TempFolder::Read(path);
        if (row.inPlace)
            EXPECT_EQ(now.substr(4, 4), "ftyp") << "the new movie is not in place";
        else
            EXPECT_EQ(now, "the old movie");
        EXPECT_EQ(folder.Entries(), (Names{"x.mov"}));
    }
}

// An export of a name removes the temporaries of that name that a killed export left, and no
// others: not a live export's (it holds a lock on its own), not another name's, not a user's own
// hidden file named as temporaries once were.
TEST_F(MovieTest, StaleTemporariesOfTheNameGo)
{
    TempFolder folder;
    const Names left = {".x.mov.velmora-tmp-Ab12Cd", ".x.mov.velmora-tmp-zzzzzz"};
    for (const std::string& name : left)
        folder.Write(name, "part of a movie");
    folder.Write(".x.mov.velmora-tmp-live00", "being written");
    folder.Write(".y.mov.velmora-tmp-Ab12Cd", "another movie's");
    folder.Write(".x.mov.velmora-tmp-Ab12C", "not a temporary: five characters");
    folder.Write(".x.mov.backup", "the user's");
    folder.Write(".x.mov.Ab12Cd", "the user's too");
    const int live = open(folder.File(".x.mov.velmora-tmp-live00").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(mediatest::WriteFlatMovie(folder.File("x.mov"), 2, 5.0f, 16, 16));
    close(live);
    EXPECT_EQ(folder.Entries(), (Names{".x.mov.Ab12Cd", ".x.mov.backup", ".x.mov.velmora-tmp-Ab12C",
                                       ".x.mov.velmora-tmp-live00", ".y.mov.velmora-tmp-Ab12Cd", "x.mov"}));
}

}  // namespace
