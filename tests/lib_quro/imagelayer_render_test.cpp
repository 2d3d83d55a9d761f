#include "lib_quro/imagelayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/qurodoc.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/lib_quro/image_test_util.h"
#include "tests/rv_movieio/movie_fixture.h"
#include "tests/rv_platform/rv_platform_fixture.h"

#include <gtest/gtest.h>
#include <string>

using imagetest::Argb;

namespace {

class ImageRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RV_ImageIo::InitImageLoader(); }
    void SetUp() override
    {
        ASSERT_TRUE(fFolder.Made());
        fDoc.SetShape(kW, kH);
        fDoc.SetFps(30.0f);
    }
    std::string File(const char* name) const { return fFolder.Path() + "/" + name; }
    // 1-pixel stripes: columns alternate red and blue, every third row green.
    static uint32_t Stripe(int x, int y)
    {
        if (y % 3 == 0)
            return Argb(255, 0, 200, 0);
        return x % 2 ? Argb(255, 0, 0, 255) : Argb(255, 255, 0, 0);
    }
    ImageLayer* StripeLayer(QuroLayer* parent = nullptr)
    {
        EXPECT_TRUE(imagetest::WritePng(File("stripes.png"), kW, kH, Stripe));
        auto* layer = new ImageLayer();
        layer->SetImmuneToCamera(true);
        if (parent) {
            layer->SetParent(parent);
            layer->SetDoc(&fDoc);
        } else {
            fDoc.AddLayer(layer);
        }
        EXPECT_EQ(layer->SetSourceImage(File("stripes.png").c_str()), 0);
        return layer;
    }

    static constexpr int kW = 37;
    static constexpr int kH = 21;
    TempFolder fFolder{"imagerender"};
    QuroDoc fDoc;
};

}  // namespace

TEST_F(ImageRenderTest, IdentityWithNearestSamplingGivesThePngsPixels)
{
    ImageLayer* layer = StripeLayer();
    layer->SetSamplingMode(0);
    imagetest::Frame frame(kW, kH);
    frame.Render(*layer, &fDoc);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(frame.At(x, y), Stripe(x, y)) << x << "," << y;
}

TEST_F(ImageRenderTest, AntialiasingSupersamplesAndReducesTheImage)
{
    ImageLayer* layer = StripeLayer();
    layer->SetSamplingMode(0);
    struct Row {
        bool extraSmooth;
        int factor;
    } rows[] = {{false, 2}, {true, 4}};
    for (const Row& row : rows) {
        imagetest::Frame frame(kW, kH);
        frame.options.fAntialias = true;
        frame.options.fExtraSmooth = row.extraSmooth;
        frame.Render(*layer, &fDoc);
        EXPECT_EQ(frame.scratch.Width(), kW * row.factor);
        EXPECT_EQ(frame.scratch.Height(), kH * row.factor);
        // Every pixel is covered by the image; inside, a stripe keeps its own colour after the
        // box reduction and the sharpening (neighbours differ, so only the area average is known).
        EXPECT_EQ(frame.CountOpaque(), kW * kH);
        uint64_t red = 0, green = 0;
        for (int y = 1; y < kH - 1; y++) {
            for (int x = 1; x < kW - 1; x++) {
                red += (frame.At(x, y) >> 8) & 0xFF;
                green += (frame.At(x, y) >> 16) & 0xFF;
            }
        }
        EXPECT_GT(red, 0u);
        EXPECT_GT(green, 0u);
    }
}

TEST_F(ImageRenderTest, BilinearSamplingBlendsNeighbours)
{
    ImageLayer* layer = StripeLayer();
    layer->SetSamplingMode(1);
    layer->fRotationZ.SetValue(0, 0.3f);
    imagetest::Frame frame(kW, kH);
    frame.Render(*layer, &fDoc);
    int mixed = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const uint32_t p = frame.At(x, y);
            const int r = (p >> 8) & 0xFF, b = p >> 24;
            mixed += r > 20 && b > 20;
        }
    EXPECT_GT(mixed, kW * kH / 4);
}

TEST_F(ImageRenderTest, InABoneLayerWithoutBonesItIsOneQuad)
{
    BoneLayer bones;
    bones.SetDoc(&fDoc);
    ImageLayer* inBones = StripeLayer(&bones);
    inBones->SetSamplingMode(0);
    ASSERT_EQ(bones.Skeleton()->GetNumBones(), 0);
    imagetest::Frame frame(kW, kH);
    frame.Render(*inBones, &fDoc);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(frame.At(x, y), Stripe(x, y)) << x << "," << y;
    delete inBones;
}

// Without an application there is no resource picture: the layer keeps its source and draws nothing.
TEST_F(ImageRenderTest, UnreadableSourceWithoutResourcesDrawsNothing)
{
    auto* layer = new ImageLayer();
    fDoc.AddLayer(layer);
    EXPECT_NE(layer->SetSourceImage(File("missing.png").c_str()), 0);
    EXPECT_STREQ(layer->SourceImage(), File("missing.png").c_str());
    imagetest::Frame frame(kW, kH);
    frame.Render(*layer, &fDoc);
    EXPECT_EQ(frame.CountOpaque(), 0);
}

TEST_F(ImageRenderTest, MovieWithATimingOffsetWaitsForItsFirstFrame)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "the movie library lacks the mov format or MPEG-4";
    const std::string movie = File("clip.mov");
    ASSERT_TRUE(mediatest::WriteFlatMovie(movie, 8, 30.0f, 16, 16));
    auto* layer = new ImageLayer();
    layer->SetImmuneToCamera(true);
    fDoc.AddLayer(layer);
    ASSERT_EQ(layer->SetSourceImage(movie.c_str()), 0);
    layer->SetTimingOffset(-10);  // delayed by 10: movie frame 0 is due at document frame 11
    struct Row {
        int frame;
        bool shows;
    } rows[] = {{0, false}, {5, false}, {10, false}, {11, true}, {18, true}, {19, false}};
    for (const Row& row : rows) {
        fDoc.SetCurFrame(row.frame);
        imagetest::Frame frame(kW, kH);
        frame.Render(*layer, &fDoc);
        EXPECT_EQ(frame.CountOpaque() > 0, row.shows) << row.frame;
        if (row.shows) {
            EXPECT_TRUE(mediatest::NearColour(frame.image.PixelPtr(kW / 2, kH / 2),
                                              mediatest::FrameColour(row.frame - 11), 24))
                << row.frame;
        }
    }
    // Without an offset, document frame 0 shows the first movie frame.
    layer->SetTimingOffset(0);
    fDoc.SetCurFrame(0);
    imagetest::Frame first(kW, kH);
    first.Render(*layer, &fDoc);
    EXPECT_TRUE(mediatest::NearColour(first.image.PixelPtr(kW / 2, kH / 2), mediatest::FrameColour(0), 24));
}

// With the application's resources the unreadable source renders the missing-image picture.
class ImageRenderAppTest : public RV_PlatformTest {};

TEST_F(ImageRenderAppTest, UnreadableSourceRendersTheMissingImagePicture)
{
    RV_ImageIo::InitImageLoader();
    std::filesystem::copy_file(treepaths::InSource("share/velmora/missing_img.png"),
                               ShareDir() + "/missing_img.png");
    RV_App app("Velmora", "8.0.1", false);
    QuroDoc doc;
    doc.SetShape(64, 64);
    auto* layer = new ImageLayer();
    layer->SetImmuneToCamera(true);
    layer->SetSamplingMode(0);
    doc.AddLayer(layer);
    EXPECT_NE(layer->SetSourceImage((fRoot + "/gone.png").c_str()), 0);
    imagetest::Frame frame(64, 64);
    frame.Render(*layer, &doc);
    const RV_image* picture = app.ResourceImage("missing_img");
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->width, 64);
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5)
            EXPECT_EQ(frame.At(x, y) & 0xFF, imagetest::PixelAt(picture, x, y) & 0xFF) << x << "," << y;
    EXPECT_EQ(frame.At(30, 30), imagetest::PixelAt(picture, 30, 30));
    EXPECT_TRUE(fBackend.Alerts().empty());
}
