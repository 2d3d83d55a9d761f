/*
 * Runs an image layer against still pictures, a movie and PSD files that the tests write
 * themselves, and compares sizes, timing, saved text, masking and channels with values worked out
 * by hand. Setting the source reads the picture at once; a later LoadImage derives a shape that
 * was reset, or reads freed pixels again and applies the masking points to them. Layers in the
 * fixture's document take their scale and frame rate from it, so the expected numbers depend on
 * its size and rate. Tests of the text section and the channel list use a layer without a
 * document.
 */
#include "lib_quro/imagelayer.h"

#include "lib_quro/qurodoc.h"
#include "rv_imageio/rv_imagecache.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/image_test_util.h"
#include "tests/lib_quro/layer_text_util.h"
#include "tests/rv_movieio/movie_fixture.h"

#include <gtest/gtest.h>
#include <string>

using imagetest::Argb;

namespace {

// The document is two layer units high whatever its pixel size, so at 640 x 480 one unit is 240
// pixels. Movie timing is measured against its 30 frames per second.
class ImageLayerTest : public ::testing::Test {
protected:
    // Once for the suite, as the tests' pictures cannot be read before the loader is set up.
    static void SetUpTestSuite() { RV_ImageIo::InitImageLoader(); }
    void SetUp() override
    {
        ASSERT_TRUE(fFolder.Made());
        fDoc.SetShape(640, 480);
        fDoc.SetFps(30.0f);
    }
    std::string File(const char* name) const { return fFolder.Path() + "/" + name; }
    // The document owns the layer, so the pointer holds until the fixture is destroyed and must
    // not be deleted by a test.
    ImageLayer* AddLayer()
    {
        auto* layer = new ImageLayer();
        fDoc.AddLayer(layer);
        return layer;
    }

    // Declared before the document, so it is destroyed after it and a movie file held by a layer
    // is let go first.
    TempFolder fFolder{"imagelayer"};
    QuroDoc fDoc;
};

}  // namespace

TEST_F(ImageLayerTest, StillImageTakesOneDocumentPixelPerImagePixel)
{
    ASSERT_TRUE(
        imagetest::WritePng(File("wide.png"), 640, 480, [](int, int) { return Argb(255, 10, 20, 30); }));
    ImageLayer* layer = AddLayer();
    EXPECT_EQ(layer->SetSourceImage(File("wide.png").c_str()), 0);
    float w = 0, h = 0;
    layer->GetShape(&w, &h);
    // 640 x 2 / 480 = 2.6667: the width uses the same scale as the height, which fills the
    // document's two units.
    EXPECT_NEAR(w, 2.6667f, 1e-4f);
    EXPECT_FLOAT_EQ(h, 2.0f);
    EXPECT_EQ(layer->PixelWidth(), 640);
    EXPECT_FALSE(layer->IsMovieLayer());
    // -1 stands for no end of its own: a still lasts as long as the document.
    EXPECT_EQ(layer->LayerDuration(), -1);
    EXPECT_EQ(layer->MovieFps(), 0.0f);
    layer->SetMovieFps(12.0f);  // no movie: nothing changes
    EXPECT_EQ(layer->MovieFps(), 0.0f);
    EXPECT_EQ(layer->PlaybackRate(), 1.0f);
    // Defaults of a new layer: warped by bones, not panned.
    EXPECT_EQ(layer->LayerParentBone(), -3);
    EXPECT_FALSE(layer->SpatialPositioning());
}

// A shape reset to (-1, -1) after the pixels were read (as Import does) is derived again at the
// next load for drawing, which finds the pixels already there; a shape the user set stays.
TEST_F(ImageLayerTest, AShapeResetAfterLoadingIsDerivedAgainFromThePicture)
{
    ASSERT_TRUE(
        imagetest::WritePng(File("four3.png"), 400, 300, [](int, int) { return Argb(255, 10, 20, 30); }));
    ImageLayer* layer = AddLayer();
    ASSERT_EQ(layer->SetSourceImage(File("four3.png").c_str()), 0);
    // A negative side means "derive this one".
    layer->SetShape(-1, -1);
    EXPECT_EQ(layer->LoadImage(32, &fDoc), 0);
    float w = 0, h = 0;
    layer->GetShape(&w, &h);
    // 300 pixels at 240 to the unit give 1.25, and the 4:3 picture is then 1.6667 wide.
    EXPECT_FLOAT_EQ(h, 300.0f * 2.0f / 480.0f);
    EXPECT_FLOAT_EQ(w, h * 4.0f / 3.0f);

    layer->SetShape(-1, 2.0f);  // the tracing image's form: the height given, the width derived
    EXPECT_EQ(layer->LoadImage(32, &fDoc), 0);
    layer->GetShape(&w, &h);
    EXPECT_FLOAT_EQ(h, 2.0f);
    // With the height given, the width follows from the picture's proportions and not from the
    // document's scale: 2 x 400 / 300 = 2.6667.
    EXPECT_FLOAT_EQ(w, 8.0f / 3.0f);

    // A square does not fit the 4:3 picture, so a load that derived the shape again would show.
    layer->SetShape(1.0f, 1.0f);
    EXPECT_EQ(layer->LoadImage(32, &fDoc), 0);
    layer->GetShape(&w, &h);
    EXPECT_FLOAT_EQ(w, 1.0f);
    EXPECT_FLOAT_EQ(h, 1.0f);
}

TEST_F(ImageLayerTest, LayerAndImageCoordinatesMapBothWays)
{
    ImageLayer* layer = AddLayer();
    // Starts at a value no mapping here produces, so an untouched result can be told from a
    // computed one.
    RV_Vector2 out(7, 7);
    layer->LayerToImage(RV_Vector2(0, 0), out);
    EXPECT_EQ(out.x, 7.0f);  // no image: unchanged
    ASSERT_TRUE(imagetest::WritePng(File("s.png"), 64, 48, [](int, int) { return Argb(255, 1, 2, 3); }));
    ASSERT_EQ(layer->SetSourceImage(File("s.png").c_str()), 0);
    layer->SetShape(4.0f, 2.0f);
    layer->LayerToImage(RV_Vector2(1.0f, 0.5f), out);
    // The layer's origin is its centre with y up, the image's its top left corner with y down. At
    // 16 pixels a unit across and 24 down, (1 + 2) x 16 = 48 and (1 - 0.5) x 24 = 12.
    EXPECT_FLOAT_EQ(out.x, 48.0f);
    EXPECT_FLOAT_EQ(out.y, 12.0f);
    RV_Vector2 back;
    layer->ImageToLayer(out, back);
    EXPECT_FLOAT_EQ(back.x, 1.0f);
    EXPECT_FLOAT_EQ(back.y, 0.5f);
}

TEST_F(ImageLayerTest, MovieTimingFollowsTheDocumentRate)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "the movie library lacks the mov format or MPEG-4";
    const std::string movie = File("clip.mov");
    ASSERT_TRUE(mediatest::WriteFlatMovie(movie, 100, 15.0f, 16, 16));
    ImageLayer* layer = AddLayer();
    ASSERT_EQ(layer->SetSourceImage(movie.c_str()), 0);
    ASSERT_TRUE(layer->MovieOpen());
    EXPECT_TRUE(layer->IsMovieLayer());
    EXPECT_FLOAT_EQ(layer->MovieFps(), 15.0f);
    // Document frames count from 1 and movie frames from 0. At 15 against 30 frames per second
    // frame f lies at (f - 1) / 2, and halves round up: 0, 0.5, 1, 1.5, 2 become 0, 1, 1, 2, 2.
    const int expected[] = {0, 1, 1, 2, 2};
    for (int f = 1; f <= 5; f++) {
        fDoc.SetCurFrame(f);
        EXPECT_EQ(layer->CurMovieFrame(), expected[f - 1]) << f;
        EXPECT_EQ(layer->LastMovieFrame(), expected[f - 1]) << f;
    }
    // Counted in document frames: 100 movie frames x 30 / 15 = 200.
    EXPECT_EQ(layer->MovieDuration(), 200);
    EXPECT_EQ(layer->LayerDuration(), 200);
    layer->SetMovieLooping(true);
    // A looping movie has no end, so the layer reports -1 like a still, while the movie's own
    // duration stays finite.
    EXPECT_EQ(layer->LayerDuration(), -1);
    layer->SetMovieFps(30.0f);
    // Playback rate is the set rate over the file's own, 30 / 15 = 2, which halves the duration to
    // 100 document frames.
    EXPECT_FLOAT_EQ(layer->PlaybackRate(), 2.0f);
    EXPECT_EQ(layer->MovieDuration(), 100);
    // The movie's path is the layer's sound file (this one has no sound track).
    EXPECT_STREQ(layer->AudioFile(), movie.c_str());
    EXPECT_TRUE(layer->IsVideoType());
}

TEST_F(ImageLayerTest, SectionRoundTripsAndReadsMissingQuantizeAsZero)
{
    ImageLayer layer;
    // The file need not exist: the section keeps the path, and saving and loading it do not depend
    // on pixels.
    layer.SetSourceImage("/no/such/picture.png");
    layer.SetShape(1.5f, 0.75f);
    layer.SetSamplingMode(1);
    layer.SetMovieLooping(true);
    layer.AddMaskingPoint(RV_Vector2(0.25f, -0.5f), 12, true);
    layer.FinalizeMaskingPoint();
    const std::string text = layertext::SaveLayer(layer);
    for (const char* line :
         {"### image layer values", "sampling_mode 1", "shape 1.5 0.75", "num_masking_points 1",
          "\t\t0.25 -0.5 12 true", "toon_quantize 6", "### audio layer values"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("audio_text"), std::string::npos);

    ImageLayer copy;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(copy, text, &error)) << error;
    // Saving the copy again compares the whole section at once, so a value that is written but not
    // read back shows up without a check of its own.
    EXPECT_EQ(layertext::SaveLayer(copy), text);
    EXPECT_EQ(copy.CountMaskingPoints(), 1);
    EXPECT_EQ(copy.SamplingMode(), 1);

    std::string noQuantize = text;
    // Removes the entire line, from its tab to its newline, so that the rest still parses.
    noQuantize.erase(noQuantize.find("\ttoon_quantize"), std::string("\ttoon_quantize 6\n").size());
    ImageLayer old;
    ASSERT_TRUE(layertext::LoadLayer(old, noQuantize, &error)) << error;
    // Index 6 is the quantize setting, counted from 0 in the order SetToonEffect takes them. A new
    // layer has 6, but a section without the line must read as 0, so the loader may not leave the
    // default standing.
    EXPECT_EQ(old.ToonSetting(6), 0);
}

TEST_F(ImageLayerTest, SectionReadErrorsCarryTheirPositionCodes)
{
    // The codes are fixed text in the error messages and do not count lines of the input. Breaking
    // off after a point's first number gives 529, after its second 530, so each value read has its
    // own code.
    struct Row {
        const char* text;
        const char* code;
    } rows[] = {
        {"{\nnum_masking_points -1\n}\n", "line 526."},
        {"{\nnum_masking_points 65537\n}\n", "line 526."},
        {"{\nnum_masking_points 2\n0 0 5 true\n0.5 0.25\n}\n", "line 530."},
        {"{\nnum_masking_points 1\n0.5\n}\n", "line 529."},
        {"{\nshape 1\n}\n", "line 516."},
        {"{\nsampling_mode x\n}\n", "line 509."},
        {"{\nspatial_positioning maybe\n}\n", "line 563."},
        {"{\naudio_text \"a\"\n}\n", "Unknown keyword: audio_text"},
    };
    for (const Row& row : rows) {
        ImageLayer layer;
        std::string error;
        EXPECT_FALSE(layertext::LoadLayer(layer, row.text, &error)) << row.text;
        EXPECT_NE(error.find(row.code), std::string::npos) << row.text << ": " << error;
        // The unknown keyword row has no position code, so the source name is asked for only in
        // the other rows.
        if (std::string(row.code).find("line") == 0) {
            EXPECT_NE(error.find("In code file lib_quro/imagelayer, "), std::string::npos) << error;
        }
    }
}

TEST_F(ImageLayerTest, PsdLayerIsPlacedWhereItLiesInTheDocument)
{
    const std::string psd = File("art.psd");
    // Each entry is left, top, right, bottom and a colour. Index 2, counted from 0, is the red
    // square from (16, 8) to (32, 24), with right and bottom exclusive: 16 x 16 pixels.
    ASSERT_TRUE(imagetest::WritePsd(
        psd, 64, 48, {{0, 0, 64, 48, 255, 255, 255}, {0, 0, 8, 8, 0, 0, 255}, {16, 8, 32, 24, 255, 0, 0}}));
    // Same size as the PSD, so a pixel of the file falls on the same pixel of the frame.
    fDoc.SetShape(64, 48);
    ImageLayer* layer = AddLayer();
    layer->SetImmuneToCamera(true);
    ASSERT_EQ(layer->SetSourceImage((psd + "*2*").c_str()), 0);
    EXPECT_EQ(layer->PsdLayerIndex(), 2);
    EXPECT_EQ(layer->PixelWidth(), 16);
    float w = 0, h = 0;
    layer->GetShape(&w, &h);
    EXPECT_FLOAT_EQ(h, 16.0f * 2 / 48);
    EXPECT_FLOAT_EQ(w, 16.0f * 2 / 48);

    imagetest::Frame frame(64, 48);
    frame.Render(*layer, &fDoc);
    EXPECT_EQ(frame.At(16, 8), Argb(255, 255, 0, 0));
    EXPECT_EQ(frame.At(31, 23), Argb(255, 255, 0, 0));
    // The low byte of a pixel is its alpha. These three lie one pixel outside the left, right and
    // top sides, so a placement off by one fails.
    EXPECT_EQ(frame.At(15, 8) & 0xFF, 0u);
    EXPECT_EQ(frame.At(32, 23) & 0xFF, 0u);
    EXPECT_EQ(frame.At(16, 7) & 0xFF, 0u);
    EXPECT_EQ(frame.CountOpaque(), 16 * 16);

    // Loaded again with the same bounds, the user's own translation stays.
    layer->fTranslation.SetValue(0, RV_Vector3(0.3f, 0.1f, 0.0f));
    layer->ClearMaskingPoints();  // frees the image
    // The reload must not place the layer from its PSD bounds a second time, or the translation
    // set above would be lost.
    ASSERT_EQ(layer->LoadImage(32, &fDoc), 0);
    EXPECT_FLOAT_EQ(layer->fTranslation.GetValue(0).x, 0.3f);
    EXPECT_FLOAT_EQ(layer->fTranslation.GetValue(0).y, 0.1f);
}

// Each adjustment floods from the backup, so the cleared area depends on the last tolerance only.
TEST_F(ImageLayerTest, AdjustingAMaskingPointNeverAccumulatesClears)
{
    // Columns of rising grey: a tolerance of t clears about t columns from the seed at the left.
    ASSERT_TRUE(imagetest::WritePng(File("ramp.png"), 40, 8,
                                    [](int x, int) { return Argb(255, x * 6, x * 6, x * 6); }));
    ImageLayer* layer = AddLayer();
    ASSERT_EQ(layer->SetSourceImage(File("ramp.png").c_str()), 0);
    layer->SetShape(4.0f, 0.8f);
    // Counts pixels whose alpha byte is 0. It gives 0 while the layer holds no pixels, as right
    // after the first masking point.
    auto cleared = [&] {
        int n = 0;
        for (int y = 0; y < layer->PixelHeight(); y++)
            for (int x = 0; x < layer->PixelWidth(); x++)
                n += layer->Image().PixelPtr(x, y)[0] == 0;
        return n;
    };
    // The shape is 10 pixels to a unit: (-1.95 + 2) x 10 = 0.5 across and (0.4 - 0) x 10 = 4 down.
    const RV_Vector2 leftEdge(-1.95f, 0.0f);  // image pixel (0.5, 4)
    layer->AddMaskingPoint(leftEdge, 30, false);
    EXPECT_EQ(cleared(), 0);  // the first point frees the shared pixels
    ASSERT_EQ(layer->LoadImage(32, &fDoc), 0);
    const int first = cleared();
    EXPECT_GT(first, 0);
    // Fewer cleared pixels are possible only if the earlier ones are restored first; a flood over
    // the current picture could only add to them.
    layer->AdjustMaskingPointTolerance(6);
    const int lower = cleared();
    EXPECT_LT(lower, first);
    layer->AdjustMaskingPointTolerance(30);
    EXPECT_EQ(cleared(), first);
    layer->AdjustMaskingPointTolerance(30);
    EXPECT_EQ(cleared(), first);
    layer->FinalizeMaskingPoint();
    EXPECT_EQ(layer->CurrentMaskingPoint(), -1);
    EXPECT_EQ(cleared(), first);
    // The shared copy of the file is untouched.
    RV_CachedImage shared;
    // Asks the cache for the same file, to show that masking worked on the layer's own copy: the
    // seed's pixel is cleared in the layer but still opaque here.
    ASSERT_EQ(RV_ImageCache::Instance()->LoadImage(File("ramp.png").c_str(), &shared, 0, true), 0);
    EXPECT_EQ(shared.PixelPtr(0, 0)[0], 255);
}

TEST_F(ImageLayerTest, ChannelListAddsTheTrackingSlotsBeforeTheAudioOnes)
{
    ImageLayer layer;
    EXPECT_EQ(layer.NumChannels(), 30);
    QuroLayerChannel tracking, selected, level;
    layer.GetChannelInfo(0, &tracking);
    layer.GetChannelInfo(1, &selected);
    layer.GetChannelInfo(2, &level);
    EXPECT_EQ(tracking.channelID, 10090);
    EXPECT_FALSE(tracking.showsInGraph);
    EXPECT_EQ(selected.channelID, 10091);
    EXPECT_TRUE(selected.selectionBased);
    EXPECT_EQ(level.channelID, 10085);
    // The tracking slot is listed with an ID but has no channel object behind it, so callers must
    // expect null.
    EXPECT_EQ(layer.Channel(0, 0, nullptr), nullptr);
    EXPECT_EQ(layer.Channel(2, 0, nullptr), &layer.fAudioLevel);
    EXPECT_EQ(layer.Channel(4, 0, nullptr), &layer.fTranslation);
}

TEST_F(ImageLayerTest, GatherKeepsThePsdSuffix)
{
    const std::string psd = File("art.psd");
    ASSERT_TRUE(imagetest::WritePsd(psd, 8, 8, {{0, 0, 8, 8, 1, 2, 3}}));
    ImageLayer* layer = AddLayer();
    layer->SetSourceImage((psd + "*0*").c_str());
    const std::string target = File("gathered");
    std::filesystem::create_directory(target);
    layer->GatherMediaFiles(target.c_str());
    // The suffix belongs to the layer's path and not to the file name: the copy on disk is plain
    // art.psd, and without the suffix the layer would no longer say which PSD layer it shows.
    EXPECT_EQ(std::string(layer->SourceImage()), target + "/Images/art.psd*0*");
    EXPECT_TRUE(std::filesystem::exists(target + "/Images/art.psd"));
}
