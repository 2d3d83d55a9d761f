// An audio layer's sound in an SWF movie (draw mode 5): an MP3 of layer III at 11,025, 22,050 or
// 44,100 Hz becomes the movie's sound stream at layer frame 1, read back by swf-parser and ffprobe;
// other sounds, other frames and damaged files give no stream and the movie is still written.
#include "lib_quro/audiolayer.h"

#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/swf/swf.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using swftest::Json;

// Draws the layer in draw mode 5 at document frames 1 ... frames, one SWF frame each, and saves the
// movie uncompressed (ffprobe reads all of it).
std::string WriteFrames(const TempFolder& folder, QuroDoc* doc, AudioLayer* layer, int frames)
{
    RV_BaseImage image;
    image.Initialize(32, 24, 32);
    XGraphics g;
    g.AttachToImage(image);
    g.SetViewMode(RV_viewMode::kCentred);
    // Both the graphics and the render options are given this movie, and this function alone
    // creates and destroys it. Rate and size are set before the first frame is drawn.
    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setRate(movie, 24);
    SWFMovie_setDimension(movie, 32, 24);
    g.SetFlashWriter(movie);
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fSwfMovie = movie;
    // Mode and status are made anew on each pass, so nothing that DrawMe leaves in them reaches
    // the next frame.
    for (int f = 1; f <= frames; f++) {
        doc->SetCurFrame(f);
        QuroLayerDrawMode mode;
        mode.fType = kDrawSwf;
        QuroDrawStatus status;
        g.BeginDraw();
        layer->DrawMe(doc, &g, nullptr, &mode, nullptr, &status, &options);
        g.EndDraw();
        SWFMovie_nextFrame(movie);
    }
    const std::string path = folder.File("sound.swf");
    // The result is held while the movie is destroyed, so a failed save frees it too. A result of
    // zero or less comes back as an empty path, which both tests check for.
    const int written = SWFMovie_save(movie, path.c_str(), 0);
    destroySWFMovie(movie);
    return written > 0 ? path : std::string();
}

}  // namespace

TEST(AudioLayerSwf, AnMp3AtLayerFrameOneIsTheMoviesSoundStream)
{
    SWF_NEED_PARSER();
    TempFolder folder;
    const std::string mp3 = folder.File("voice.mp3");
    std::string why;
    if (!swftest::MakeAudio(mp3, 22050, 1, 1.0, why))
        GTEST_SKIP() << why;
    QuroDoc doc;
    // One second of sound at 24 fps fills the 24 frames drawn below, so the stream should span the
    // whole movie.
    doc.SetFps(24);
    auto* layer = new AudioLayer();
    doc.AddLayer(layer, true);
    ASSERT_EQ(layer->SetAudioFile(mp3.c_str()), 0);
    const std::string path = WriteFrames(folder, &doc, layer, 24);
    ASSERT_FALSE(path.empty());
    // The movie is already destroyed here, so the layer's stream has to outlive it.
    EXPECT_NE(layer->SWFSoundStream(), nullptr) << "the layer keeps its stream";

    Json swf;
    std::string error;
    ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
    EXPECT_EQ(swftest::TagsOfType(swf["tags"], "SoundStreamHead").size(), 1u);
    // An MP3 frame lasts 576 / 22,050 s, about 26 ms, and a movie frame about 42 ms, so a block
    // for each of the 24 frames is expected. The bounds let two go without one.
    const size_t blocks = swftest::TagsOfType(swf["tags"], "SoundStreamBlock").size();
    EXPECT_GE(blocks, 22u);
    EXPECT_LE(blocks, 24u);

    // This check comes after the parser's, so the tag counts are still tested on a machine without
    // ffprobe.
    if (!testtools::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    std::vector<swftest::ProbedStream> streams;
    std::string output;
    ASSERT_TRUE(swftest::Probe(path, streams, output)) << output;
    ASSERT_EQ(streams.size(), 1u) << output;
    EXPECT_EQ(streams[0].codecName, "mp3");
    EXPECT_EQ(streams[0].sampleRate, 22050);
    // 576 samples an MP3 frame at 22,050 Hz: about a second of them.
    EXPECT_NEAR(streams[0].packets * 576.0 / 22050.0, 1.0, 0.1);
}

// Each row misses one condition for a stream and goes through the same steps: encode, cut, load,
// draw four frames, read back. With an offset of 5, document frames 1 to 4 are layer frames 6 to
// 9, so layer frame 1 is never drawn.
TEST(AudioLayerSwf, OtherSoundsFramesAndDamagedFilesGiveNoStream)
{
    SWF_NEED_PARSER();
    struct Row {
        const char* name;
        const char* file;
        int rate;
        const char* codec;
        const char* container;
        int timingOffset;  // layer frame = document frame + offset
        double keep;       // the part of the encoded file kept
    } rows[] = {
        {"a WAV file", "tone.wav", 44100, "pcm_s16le", "wav", 0, 1.0},
        {"layer III at 48,000 Hz", "high.mp3", 48000, "libmp3lame", "mp3", 0, 1.0},
        {"a truncated MP3", "cut.mp3", 44100, "libmp3lame", "mp3", 0, 0.63},
        {"an MP3 whose frame 1 lies before the frames written", "early.mp3", 44100, "libmp3lame", "mp3", 5,
         1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string encoded = folder.File(std::string("encoded.") + row.container);
        std::string why;
        // A row whose sound can't be made is reported and passed over, so the other rows still
        // run; GTEST_SKIP would leave the whole test.
        if (!swftest::MakeAudio(encoded, row.rate, 1, 0.5, why, row.codec, row.container)) {
            std::printf("skipped %s: %s\n", row.name, why.c_str());
            continue;
        }
        std::vector<uint8_t> bytes = swftest::ReadBytes(encoded);
        // The cast rounds down: 1,001 bytes at 0.63 leave 630, while 1.0 keeps the file whole.
        bytes.resize(static_cast<size_t>(bytes.size() * row.keep));
        const std::string file = folder.File(row.file);
        ASSERT_TRUE(swftest::WriteBytes(file, bytes));
        QuroDoc doc;
        doc.SetFps(24);
        auto* layer = new AudioLayer();
        doc.AddLayer(layer, true);
        // The result isn't asserted, because one row loads a damaged file; the checks below look
        // at the stream and the movie.
        layer->SetAudioFile(file.c_str());
        layer->SetTimingOffset(row.timingOffset);
        const std::string path = WriteFrames(folder, &doc, layer, 4);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(layer->SWFSoundStream(), nullptr);
        Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
        EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "SoundStreamHead").empty());
        EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "SoundStreamBlock").empty());
        EXPECT_EQ(swftest::TagsOfType(swf["tags"], "ShowFrame").size(), 4u);
    }
}
