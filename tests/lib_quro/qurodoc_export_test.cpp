#include "lib_quro/qurodoc.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_writeerror.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/audio_test_util.h"
#include "tests/lib_quro/render_test_util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// Scene header
// ---------------------------------------------------------------------------------------------------

TEST(QuroDocExport, PovRayHeaderOfADefaultCamera)
{
    QuroDoc doc;
    doc.SetShape(640, 480);
    doc.SetBackCol(rgb_color{255, 0, 51, 255});
    RV_MemStream out;
    out.OpenWrite();
    doc.Export(&out, QURO_EXPORT_POVRAY);
    // The string is built from the stream's size, so it does not depend on a terminating zero in
    // the buffer.
    const std::string text(out.RawData(), static_cast<size_t>(out.FileSize()));
    // Camera at (0, 0, 1.7321) looking 5 units ahead; 60 degrees widened by 640 / 480; the light
    // (-1, 1, 2) normalised.
    const std::string expected =
        "// -w320 -h240\n"
        "// -w640 -h480 +a0.3\n"
        "\n"
        "global_settings {\n"
        "\tcharset ascii\n"
        "\tambient_light rgb <3, 3, 3>\n"
        "}\n"
        "\n"
        "background { color <1, 0, 0.2> }\n"
        "\n"
        "camera {\n"
        "\tlocation <0, 0, 1.7321>\n"
        "\tlook_at <0, 0, -3.2679>\n"
        "\tright <-1.333333, 0, 0>\n"
        "\tangle 75.178185\n"  // the width's angle of a 60-degree height at 4:3
        "}\n"
        "\n"
        "light_source {\n"
        "\t<-0.408248, 0.408248, 0.816497>\n"
        "\tcolor rgb <1, 1, 1>\n"
        "\tparallel\n"
        "\tpoint_at <0, 0, 0>\n"
        "}\n"
        "\n";
    EXPECT_EQ(text, expected);
}

TEST(QuroDocExport, CameraZoomAndTurnReachTheHeader)
{
    QuroDoc doc;
    // A square frame leaves the angle unwidened, so zoom 2 shows up as exactly 60 / 2 = 30
    // degrees.
    doc.SetShape(400, 400);
    doc.fCameraZoom.SetValue(0, 2.0f);
    doc.fCameraPanTilt.SetValue(0, RV_Vector2(0.0f, 1.5707964f));
    doc.SetCurFrame(0);
    RV_MemStream out;
    out.OpenWrite();
    doc.Export(&out, QURO_EXPORT_POVRAY);
    const std::string text(out.RawData(), static_cast<size_t>(out.FileSize()));
    EXPECT_NE(text.find("\tangle 30\n"), std::string::npos) << text;
    // (0, 0, -5) turned a quarter about y points along -x.
    EXPECT_NE(text.find("\tlook_at <-5, 0, 1.7321>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tright <-1, 0, 0>\n"), std::string::npos) << text;

    // 2 atan(tan(fov / 2) W / H): the 60-degree height of a 16:9 frame is 91.49 degrees wide.
    doc.SetShape(1920, 1080);
    doc.fCameraZoom.SetValue(0, 1.0f);
    doc.SetCurFrame(0);
    // A second stream keeps the first header out of the text that is searched.
    RV_MemStream wide;
    wide.OpenWrite();
    doc.Export(&wide, QURO_EXPORT_POVRAY);
    const std::string wideText(wide.RawData(), static_cast<size_t>(wide.FileSize()));
    // The search text stops in the middle of the number, so the digits after 91.4928 are not
    // pinned.
    EXPECT_NE(wideText.find("\tangle 91.4928"), std::string::npos) << wideText;
}

TEST(QuroDocExport, ObjExportWritesNoHeader)
{
    QuroDoc doc;
    RV_MemStream out;
    out.OpenWrite();
    doc.Export(&out, QURO_EXPORT_OBJ);
    // The document has no layers, so any byte in the stream would have to come from a header.
    EXPECT_EQ(out.FileSize(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Soundtrack
// ---------------------------------------------------------------------------------------------------

struct WavData {
    // libsndfile expects the format field to be 0 when a file is opened for reading, so the record
    // starts zeroed; sf_open then fills it in.
    SF_INFO info = {};
    // In a stereo mix frame f has its left sample at 2 * f and its right one at 2 * f + 1, which
    // is how the tests below index it.
    std::vector<float> samples;  // interleaved
};

bool ReadWav(const std::string& path, WavData* out)
{
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &out->info);
    if (!file)
        return false;
    // The buffer is sized in samples, frames times channels, while sf_readf_float counts in
    // frames. It delivers 16-bit samples as floats between -1 and 1, so they compare directly with
    // the levels written.
    out->samples.resize(static_cast<size_t>(out->info.frames * out->info.channels));
    sf_readf_float(file, out->samples.data(), out->info.frames);
    sf_close(file);
    return true;
}

// An audio layer of a constant-level sound, placed without the camera so its stereo position is its
// x translation.
AudioLayer* SoundLayer(const TempFolder& folder, const char* name, int rate, int channels, float level,
                       double seconds = 2.0)
{
    // The checks are EXPECT and not ASSERT because the fatal kind needs a function that returns
    // void. The default two seconds outlast the one-second mixes, so the sound does not end inside
    // them.
    const std::string path = folder.File(name);
    EXPECT_TRUE(audiotest::WriteWav(path, seconds, rate, channels, level));
    auto* layer = new AudioLayer();
    EXPECT_EQ(layer->SetAudioFile(path.c_str()), 0);
    layer->SetImmuneToCamera(true);
    return layer;
}

// Two steps of a 16-bit sample, about 0.00006, which leaves room for rounding once when the sound
// is stored and once when the mix is.
constexpr float kPcmTolerance = 2.0f / 32768.0f;

TEST(QuroDocSoundtrack, OneSecondAt24FpsIs44100StereoFrames)
{
    TempFolder folder;
    QuroDoc doc;
    doc.SetFps(24.0f);
    doc.AddLayer(SoundLayer(folder, "mono.wav", 44100, 1, 0.5f));
    const std::string out = folder.File("mix.wav");
    // Both ends of the frame range are included: frames 1 to 24 are 24 frames, one second at 24
    // fps.
    ASSERT_TRUE(doc.ExportSoundtrack(out.c_str(), 1, 24));
    WavData wav;
    ASSERT_TRUE(ReadWav(out, &wav));
    EXPECT_EQ(wav.info.frames, 44100);
    EXPECT_EQ(wav.info.channels, 2);
    EXPECT_EQ(wav.info.samplerate, 44100);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The mono sound reaches both channels at every sample.
    for (size_t i = 0; i < wav.samples.size(); ++i)
        ASSERT_NEAR(wav.samples[i], 0.5f, kPcmTolerance) << "sample " << i;
}

TEST(QuroDocSoundtrack, RefusesWhatItCannotWrite)
{
    TempFolder folder;
    // Only a file that cannot be made is a failure to tell: the others have nothing to mix.
    struct Row {
        // The file name is relative to the temporary folder. An error of 0 means that the export
        // returned false without a system error to report.
        const char* name;
        bool withSound;
        int start, end;
        const char* file;
        int error;
    };
    const Row rows[] = {
        {"empty range", true, 5, 4, "a.wav", 0},
        {"no audio layers", false, 1, 24, "b.wav", 0},
        {"folder that does not exist", true, 1, 24, "missing/c.wav", ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuroDoc doc;
        if (row.withSound)
            doc.AddLayer(SoundLayer(folder, "s.wav", 44100, 1, 0.5f));
        const std::string out = folder.File(row.file);
        RV_WriteError error;
        EXPECT_FALSE(doc.ExportSoundtrack(out.c_str(), row.start, row.end, &error));
        // A refused export must not leave an empty or partial file behind.
        EXPECT_FALSE(TempFolder::Exists(out));
        EXPECT_EQ(error.error, row.error) << error.Reason();
        if (row.error != 0) {
            // At() names the failed step together with the full path, so a message built from it
            // tells which file was meant.
            EXPECT_EQ(error.At(), "open of " + out);
        }
    }
}

// Stereo position p < 0 scales the right by 1 + p / 2 and leaves the left alone; p > 0 the reverse.
TEST(QuroDocSoundtrack, StereoPositionScalesTheFarSide)
{
    struct Row {
        const char* name;
        float x;
        float left, right;
    };
    // At 1.5 the left side is scaled by 1 - 0.75, so 0.4 becomes 0.1. At -2.5 the formula would
    // give -0.25 for the right side; it stops at 0, so the sound is silenced and not inverted.
    const Row rows[] = {
        {"centre", 0.0f, 0.4f, 0.4f},
        {"left -1", -1.0f, 0.4f, 0.2f},
        {"right 1.5", 1.5f, 0.1f, 0.4f},
        {"beyond -2", -2.5f, 0.4f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        QuroDoc doc;
        AudioLayer* layer = SoundLayer(folder, "mono.wav", 44100, 1, 0.4f);
        // Positioning is switched on for the layer here; the x translation then acts as the stereo
        // position p.
        layer->SetSpatialPositioning(true);
        layer->fTranslation.SetValue(0, RV_Vector3(row.x, 0.0f, 0.0f));
        doc.AddLayer(layer);
        const std::string out = folder.File("mix.wav");
        ASSERT_TRUE(doc.ExportSoundtrack(out.c_str(), 1, 12));
        WavData wav;
        ASSERT_TRUE(ReadWav(out, &wav));
        ASSERT_EQ(wav.info.frames, 22050);
        // The first frame, one inside and the last of the 22,050 are checked, so a gain that fades
        // in or drifts would be noticed.
        for (size_t f : {size_t(0), size_t(1000), size_t(22049)}) {
            EXPECT_NEAR(wav.samples[2 * f], row.left, kPcmTolerance) << f;
            EXPECT_NEAR(wav.samples[2 * f + 1], row.right, kPcmTolerance) << f;
        }
    }
}

// A 22,050 Hz stereo sound is resampled to the output rate and fills the mix without gaps; its
// channels stay apart.
TEST(QuroDocSoundtrack, SlowerSoundIsStretchedToTheOutputRate)
{
    TempFolder folder;
    const std::string path = folder.File("stereo.wav");
    {
        SF_INFO info = {};
        info.samplerate = 22050;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        // Twice 22,050 floats are one second of stereo. The two channels differ in size and in
        // sign, so swapped or blended channels cannot pass.
        std::vector<float> frames(22050 * 2);
        for (size_t i = 0; i < frames.size(); i += 2) {
            frames[i] = 0.25f;
            frames[i + 1] = -0.5f;
        }
        sf_writef_float(file, frames.data(), 22050);
        // Closing completes the WAV file, which has to happen before the layer opens it below.
        sf_close(file);
    }
    QuroDoc doc;
    auto* layer = new AudioLayer();
    ASSERT_EQ(layer->SetAudioFile(path.c_str()), 0);
    doc.AddLayer(layer);
    const std::string out = folder.File("mix.wav");
    ASSERT_TRUE(doc.ExportSoundtrack(out.c_str(), 1, 24));
    WavData wav;
    ASSERT_TRUE(ReadWav(out, &wav));
    ASSERT_EQ(wav.info.frames, 44100);
    // The resampling filter rings where the sound starts and ends; between, the levels hold.
    float worst = 0.0f;
    // The loop keeps the largest error and its frame instead of checking each sample, so a failure
    // gives one line that says where it is worst.
    size_t worstAt = 0;
    for (size_t f = 0; f < size_t(wav.info.frames); ++f) {
        const float e =
            std::max(std::fabs(wav.samples[2 * f] - 0.25f), std::fabs(wav.samples[2 * f + 1] + 0.5f));
        // The first and last 1,000 frames are left out, as the filter needs sound on both sides to
        // hold a level.
        if (f >= 1000 && f + 1000 < size_t(wav.info.frames) && e > worst) {
            worst = e;
            worstAt = f;
        }
    }
    // Resampling gets twice the slack of a plain mix: eight 16-bit steps, about 0.00024.
    EXPECT_LE(worst, 4 * kPcmTolerance) << "at frame " << worstAt;
}

// A 523 Hz tone at 22,050 Hz is resampled, not held: the mix is within 60 dB of sox's very high
// quality resampler (sample-and-hold gave 25.6 dB).
TEST(QuroDocSoundtrack, OtherRatesAreResampledAsSoxDoes)
{
    // The reference comes from an outside program, so the test is skipped, not failed, on a
    // machine without it.
    if (!testtools::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed (tools/install-deps)";
    TempFolder folder;
    const std::string tone = folder.File("tone.wav");
    {
        SF_INFO info = {};
        info.samplerate = 22050;
        info.channels = 1;
        // The tone is stored as floats, so 16-bit rounding of the source adds no noise to either
        // result.
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(tone.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(22050);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * float(std::sin(2 * M_PI * 523.0 * double(i) / 22050.0));
        sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
    }
    const std::string reference = folder.File("sox.wav");
    // The reference is written as 32-bit floats to keep its own rounding out of the comparison.
    const testtools::ToolResult sox = testtools::RunTool(
        {"sox", tone, "-b", "32", "-e", "floating-point", reference, "rate", "-v", "44100"});
    ASSERT_EQ(sox.status, 0) << sox.out;

    QuroDoc doc;
    auto* layer = new AudioLayer();
    ASSERT_EQ(layer->SetAudioFile(tone.c_str()), 0);
    layer->SetImmuneToCamera(true);
    doc.AddLayer(layer);
    const std::string out = folder.File("mix.wav");
    ASSERT_TRUE(doc.ExportSoundtrack(out.c_str(), 1, 24));
    WavData ours, theirs;
    ASSERT_TRUE(ReadWav(out, &ours));
    ASSERT_TRUE(ReadWav(reference, &theirs));
    ASSERT_EQ(ours.info.frames, 44100);
    // The reference may differ slightly in length, but it must cover the compared range, which
    // ends at frame 43,899.
    ASSERT_GE(theirs.info.frames, 44000);
    // Away from the tone's two ends, where each resampler's filter rings on its own.
    double signal = 0, noise = 0;
    for (sf_count_t f = 200; f < 43900; ++f) {
        const double want = theirs.samples[size_t(f)];
        // The reference is mono and is indexed by frame; the mix is stereo, so its left sample for
        // the same frame is at twice the index.
        const double got = ours.samples[size_t(2 * f)];
        // A mono sound must reach both channels with identical values, so no tolerance is used.
        EXPECT_EQ(ours.samples[size_t(2 * f)], ours.samples[size_t(2 * f + 1)]);
        signal += want * want;
        noise += (got - want) * (got - want);
    }
    // This is signal power over error power in decibels. At 60 dB the error has a millionth of the
    // tone's power, a thousandth of its amplitude. The lower bound on noise prevents a division by
    // zero if the two match exactly.
    const double db = 10 * std::log10(signal / std::max(noise, 1e-30));
    // The measured figure goes into the test report, so a slow loss of quality can be seen while
    // the test still passes.
    RecordProperty("snr_db", std::to_string(db));
    EXPECT_GE(db, 60.0);
}

// Up to 64 sources are mixed: 64 quiet layers and a loud 65th give the quiet sum only.
TEST(QuroDocSoundtrack, The65thAudioLayerIsLeftOut)
{
    TempFolder folder;
    QuroDoc doc;
    for (int i = 0; i < 64; ++i)
        doc.AddLayer(SoundLayer(folder, "quiet.wav", 44100, 1, 0.005f, 0.5));
    // This layer is added last, so it is the one beyond the limit. Mixed in, it would raise the
    // level from 0.32 to 0.82.
    doc.AddLayer(SoundLayer(folder, "loud.wav", 44100, 1, 0.5f, 0.5));
    const std::string out = folder.File("mix.wav");
    ASSERT_TRUE(doc.ExportSoundtrack(out.c_str(), 1, 6));
    WavData wav;
    ASSERT_TRUE(ReadWav(out, &wav));
    ASSERT_EQ(wav.info.frames, 11025);
    // Sample 200 is the left side of frame 100. The tolerance is wider than kPcmTolerance because
    // the rounding of 64 sources can add up.
    EXPECT_NEAR(wav.samples[200], 64 * 0.005f, 0.002f);
}

// Sums beyond full scale clip instead of wrapping round; a sound ends in silence; hidden and
// silent layers are left out.
TEST(QuroDocSoundtrack, ClipsEndsAndSkips)
{
    TempFolder folder;
    QuroDoc doc;
    doc.AddLayer(SoundLayer(folder, "a.wav", 44100, 1, 0.8f, 0.5));
    doc.AddLayer(SoundLayer(folder, "b.wav", 44100, 1, 0.8f, 0.5));
    // The hidden and the silent layer use the default two seconds, so either of them would still
    // be heard at frame 30,000, after the half-second sounds have ended at 22,050.
    AudioLayer* hidden = SoundLayer(folder, "c.wav", 44100, 1, 0.8f);
    hidden->SetVisible(false);
    doc.AddLayer(hidden);
    AudioLayer* silent = SoundLayer(folder, "d.wav", 44100, 1, 0.8f);
    silent->fAudioLevel.SetValue(0, 0.0f);
    doc.AddLayer(silent);
    const std::string out = folder.File("mix.wav");
    ASSERT_TRUE(doc.ExportSoundtrack(out.c_str(), 1, 24));
    WavData wav;
    ASSERT_TRUE(ReadWav(out, &wav));
    ASSERT_EQ(wav.info.frames, 44100);
    // The two sounds add up to 1.6. Clipping gives full scale, where a wrapped 16-bit value would
    // come out negative, near -0.4.
    EXPECT_GT(wav.samples[2 * 100], 0.99f) << "clipped at full scale";
    EXPECT_NEAR(wav.samples[2 * 30000], 0.0f, kPcmTolerance) << "after the half-second sounds";
}

// A layer's timing offset moves its sound: at offset 12 (24 fps) the sound is half a second in at
// the first frame, so a one-second sound ends half-way through the mix.
TEST(QuroDocSoundtrack, TimingOffsetShiftsTheSound)
{
    TempFolder folder;
    QuroDoc doc;
    AudioLayer* layer = SoundLayer(folder, "one.wav", 44100, 1, 0.5f, 1.0);
    // Twelve frames at 24 fps are half a second, so half of the one-second sound is left and it
    // stops at sample frame 22,050. The checks at 21,000 and 23,500 lie on either side of that
    // point.
    layer->SetTimingOffset(12);
    doc.AddLayer(layer);
    const std::string out = folder.File("mix.wav");
    ASSERT_TRUE(doc.ExportSoundtrack(out.c_str(), 1, 24));
    WavData wav;
    ASSERT_TRUE(ReadWav(out, &wav));
    ASSERT_EQ(wav.info.frames, 44100);
    EXPECT_NEAR(wav.samples[2 * 1000], 0.5f, kPcmTolerance);
    EXPECT_NEAR(wav.samples[2 * 21000], 0.5f, kPcmTolerance);
    EXPECT_NEAR(wav.samples[2 * 23500], 0.0f, kPcmTolerance);
}

// ---------------------------------------------------------------------------------------------------
// Illustrator import (the application's importer is stood in for by one that adds a square)
// ---------------------------------------------------------------------------------------------------

int gImporterCalls = 0;
// The importer is a plain function pointer and cannot carry state, so what it was given is kept in
// globals. SetUp resets the call count but not this height, so it has meaning only after a call.
int gImporterHeight = 0;

// A filled square from (0, 0) to (4, 2) in the mesh, whatever the file holds.
void SquareImporter(M_Mesh* mesh, RV_IoStream&, int docHeight, bool, void (*)(bool, float), bool)
{
    ++gImporterCalls;
    gImporterHeight = docHeight;
    // The index is taken before AddCurve, when the number of curves equals the index the new one
    // will get. The mesh may already hold curves, so 0 would not do.
    const int curveIndex = mesh->GetNumCurves();
    M_Curve* curve = mesh->AddCurve();
    const RV_Vector2 corners[4] = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
    for (int c = 0; c < 4; c++)
        curve->AddPoint(mesh->NewPoint(corners[c], 0), c, 0);
    // Closing the curve joins the last corner to the first, which gives the fourth edge that the
    // shape uses below.
    curve->fClosed = true;
    M_Shape* shape = new M_Shape(0);
    for (int e = 0; e < 4; e++)
        shape->AddEdge(curveIndex, e, 0);
    // The shape is marked as filled but gets no colour here, so a colour found on it later was set
    // by the import.
    shape->fHasFill = true;
    mesh->AddShape(shape);
}

// One entry for each progress call, in order: whether it reported the end, and the fraction done.
std::vector<std::pair<bool, float>> gProgress;

void RecordProgress(bool done, float fraction)
{
    gProgress.emplace_back(done, fraction);
}

class QuroDocImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        gImporterCalls = 0;
        gProgress.clear();
        // The file needs to exist so that it can be opened; its content does not matter, since
        // SquareImporter ignores the stream.
        fFile = fFolder.Write("art.ai", "%!PS-Adobe-3.0\n");
    }
    // The importer is static and outlives each document, so without this it would still be
    // installed for the tests that follow.
    void TearDown() override { QuroDoc::SetIllustratorImporter(nullptr); }

    TempFolder fFolder;
    std::string fFile;
};

TEST_F(QuroDocImport, NewLayerWithNothingSelectedGoesToTheBottom)
{
    QuroDoc::SetIllustratorImporter(SquareImporter);
    QuroDoc doc;
    doc.SetShape(640, 480);
    doc.AddLayer(new MeshLayer());
    // The import happens at frame 7, so the new layer is hidden at frame 0 and appears from the
    // frame at which it was brought in.
    doc.SetCurFrame(7);
    doc.ImportIllustrator(fFile.c_str(), false, nullptr, false, false, RecordProgress, false);
    ASSERT_EQ(gImporterCalls, 1);
    EXPECT_EQ(gImporterHeight, 480);
    ASSERT_EQ(doc.CountLayers(), 2);
    // Index 0 is the bottom of the list; the layer that was there before has moved up to 1.
    auto* layer = static_cast<MeshLayer*>(doc.Layer(0));
    EXPECT_EQ(doc.SelLayer(), layer);
    EXPECT_STREQ(layer->Name(), "art.ai");
    EXPECT_FALSE(layer->fVisibility.GetValue(0));
    EXPECT_TRUE(layer->fVisibility.GetValue(7));
    // The noise settings shrink with the document's height: at 480 they are 0.0125 and 0.1.
    EXPECT_FLOAT_EQ(layer->fNoiseAmp, 6.0f / 480.0f);
    EXPECT_FLOAT_EQ(layer->fNoiseScale, 48.0f / 480.0f);
    EXPECT_EQ(layer->QualityFlags() & QuroLayer::QUALITY_PATHS, 0) << "construction curves hidden";
    EXPECT_EQ(layer->Mesh()->GetNumShapes(), 1);
    EXPECT_TRUE(doc.IsDirty());
    // SquareImporter does not call the progress function it is given, so this single closing
    // report comes from ImportIllustrator itself.
    ASSERT_EQ(gProgress.size(), 1u);
    EXPECT_EQ(gProgress[0], std::make_pair(true, 1.0f));
}

TEST_F(QuroDocImport, SelectedVectorLayerReceivesTheShapesWithTheirColour)
{
    QuroDoc::SetIllustratorImporter(SquareImporter);
    QuroDoc doc;
    auto* target = new MeshLayer();
    rendertest::AddSquare(target, -1, -1, 1, 1, rgb_color{0, 0, 0, 255});
    doc.AddLayer(target);
    doc.SetSelLayer(target);
    rgb_color green{0, 200, 0, 255};
    // The second argument is false here, so the shapes go into the selected vector layer and no
    // new layer is made. The colour is passed by pointer; null, as in the other tests, asks for
    // none.
    doc.ImportIllustrator(fFile.c_str(), false, &green, false, false, nullptr, false);
    ASSERT_EQ(doc.CountLayers(), 1);
    ASSERT_EQ(target->Mesh()->GetNumShapes(), 2);
    const RV_ColorVector old = target->Mesh()->GetShape(0)->fMyStyle.fFillCol.GetValue(0);
    // The shape that was there keeps index 0 and the imported one follows it. Its green is 200 /
    // 255, about 0.784.
    const RV_ColorVector added = target->Mesh()->GetShape(1)->fMyStyle.fFillCol.GetValue(0);
    EXPECT_NEAR(old.g, 0.0f, 1e-3f) << "shapes that were there keep their fill";
    EXPECT_NEAR(added.g, 200.0f / 255.0f, 1e-2f);
}

// Normalising fits all points, old and new, into -1 ... 1 around their centre.
TEST_F(QuroDocImport, NormaliseFitsEveryPointIntoTheUnitSquare)
{
    QuroDoc::SetIllustratorImporter(SquareImporter);
    QuroDoc doc;
    auto* target = new MeshLayer();
    rendertest::AddSquare(target, -4, -1, -3, 0, rgb_color{0, 0, 0, 255});
    doc.AddLayer(target);
    doc.SetSelLayer(target);
    // A point is selected beforehand so that the last check shows the import clearing the old
    // selection.
    target->Mesh()->GetPoint(0)->fSelected = true;
    doc.ImportIllustrator(fFile.c_str(), false, nullptr, false, true, nullptr, false);
    // Box (-4, -1) ... (4, 2): centre (0, 0.5), larger side 8, scale 0.25.
    const M_Mesh* mesh = target->Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 8);
    const RV_Vector2 first = mesh->GetPoint(0)->fAnimPos.GetValue(0);
    // Points 0 to 3 belong to the old square and 4 to 7 to the imported one, so point 6 is its
    // corner (4, 2): (4 - 0) * 0.25 is 1 and (2 - 0.5) * 0.25 is 0.375.
    const RV_Vector2 last = mesh->GetPoint(6)->fAnimPos.GetValue(0);
    EXPECT_NEAR(first.x, -1.0f, 1e-5f);
    EXPECT_NEAR(first.y, -0.375f, 1e-5f);
    EXPECT_NEAR(last.x, 1.0f, 1e-5f);
    EXPECT_NEAR(last.y, 0.375f, 1e-5f);
    EXPECT_FALSE(mesh->GetPoint(0)->fSelected);
}

// A new layer is put right above the selected layer, inside its group.
TEST_F(QuroDocImport, NewLayerJoinsTheSelectedLayersGroup)
{
    QuroDoc::SetIllustratorImporter(SquareImporter);
    QuroDoc doc;
    auto* group = new GroupLayer();
    doc.AddLayer(group);
    auto* below = new MeshLayer();
    auto* above = new MeshLayer();
    group->AddLayer(below, false);
    group->AddLayer(above, false);
    doc.SetSelLayer(below);
    // The second argument is true, which makes a new layer even though the selected vector layer
    // could have taken the shapes.
    doc.ImportIllustrator(fFile.c_str(), true, nullptr, false, false, nullptr, false);
    ASSERT_EQ(group->CountLayers(), 3);
    EXPECT_EQ(group->Layer(0), below);
    EXPECT_EQ(group->Layer(2), above);
    EXPECT_EQ(doc.SelLayer(), group->Layer(1));
    // The new layer is counted in the group, so the document still has one top-level layer.
    EXPECT_EQ(doc.CountLayers(), 1);
}

TEST_F(QuroDocImport, NothingImportedLeavesTheDocumentAsItWas)
{
    struct Row {
        const char* name;
        bool withImporter;
        bool missingFile;
        float progress;
    };
    // The closing report differs by cause: with no importer the fraction is 1, with a file that
    // cannot be opened it is 0. A caller waiting for the end gets it in both cases.
    const Row rows[] = {
        {"no importer installed", false, false, 1.0f},
        {"file that cannot be opened", true, true, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once for the whole test, so the record is emptied again for each row.
        gProgress.clear();
        QuroDoc::SetIllustratorImporter(row.withImporter ? SquareImporter : nullptr);
        QuroDoc doc;
        const std::string path = row.missingFile ? fFolder.File("none.ai") : fFile;
        doc.ImportIllustrator(path.c_str(), true, nullptr, false, false, RecordProgress, false);
        EXPECT_EQ(doc.CountLayers(), 0);
        // An import that added nothing must not mark the document as changed.
        EXPECT_FALSE(doc.IsDirty());
        ASSERT_EQ(gProgress.size(), 1u);
        EXPECT_EQ(gProgress[0], std::make_pair(true, row.progress));
    }
}

}  // namespace
