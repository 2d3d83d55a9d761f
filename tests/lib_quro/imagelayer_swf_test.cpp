// Image layers written to SWF movies through the render manager and read back by swf-parser (and
// ffprobe for the bitmap): one bitmap and one clip built once and placed every frame with the
// layer's scale, mirroring and opacity; sources that give no bitmap show nothing and the rest of the
// movie is written.
#include "lib_quro/imagelayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "lib_quro/swf/swf.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using swftest::Json;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Fixture for a 320 x 240 document of three frames. A layer added by the helpers belongs to the
// document, and Render turns the whole document into a movie file and reads that file back as
// JSON, so the tests look at the written tags and not at the renderer's state.
class ImageLayerSwf : public ::testing::Test {
protected:
    // Also called by hand at the top of each table row: the new document replaces the old one,
    // which takes the previous row's layers with it, while the temporary folder and its files
    // stay. A layer pointer from an earlier row must not be used after this.
    void SetUp() override
    {
        RV_ImageOps::InitAlphaTables();
        doc = std::make_unique<QuroDoc>();
        doc->SetShape(kWidth, kHeight);
        // Both ends are rendered, so frames 1 to 3 give the three ShowFrame tags and three
        // placements the tests count.
        doc->SetStartFrame(1);
        doc->SetEndFrame(3);
        ASSERT_EQ(target.Initialize(kWidth, kHeight, 32), 0);
    }

    ImageLayer* AddImage(const std::string& path)
    {
        auto* layer = new ImageLayer();
        layer->SetName("Photo");
        doc->AddLayer(layer, true);
        // The result is dropped on purpose: some tests hand in broken files and still need the
        // layer in the document when it is rendered.
        layer->SetSourceImage(path.c_str());
        return layer;
    }
    // A filled triangle: the part of the movie that does not depend on the image.
    void AddVector()
    {
        auto* layer = new MeshLayer();
        layer->SetName("Ink");
        doc->AddLayer(layer, true);
        meshtest::MakeCurve(*layer->Mesh(), {{-0.5f, -0.5f}, {0.0f, -0.5f}, {0.0f, 0.0f}}, true);
        meshtest::MakeShape(*layer->Mesh(), {{0, 0}, {0, 1}, {0, 2}})->SetCurFrame(0);
    }

    // Renders the document's frames into a movie saved at the level; false with the reason.
    ::testing::AssertionResult Render(Json& swf, int level = 9, std::string* savedPath = nullptr)
    {
        // The movie is created and destroyed here; the manager only gets a pointer to it through
        // the options. It is destroyed before the first early return, so a failed render or save
        // does not leak it.
        SWFMovie_s* movie = newSWFMovie();
        SWFMovie_setDimension(movie, kWidth, kHeight);
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = doc.get();
        options.fTarget = &target;
        options.fStartFrame = doc->StartFrame();
        options.fEndFrame = doc->EndFrame();
        options.fSwfMovie = movie;
        std::string message;
        {
            // The inner block ends the manager before the movie is saved and destroyed, so the
            // manager never outlives the movie it writes to. The error text is copied into a
            // string because it has to survive the manager.
            QuroRenderMgr mgr;
            mgr.SetOptions(&options);
            // Tick returns true while there is more to do, so the empty loop runs the render to
            // its end.
            while (mgr.Tick()) {}
            message = mgr.ErrorMessage();
        }
        // The level is part of the name: levels 0 and 9 give image0.swf and image9.swf. A second
        // render at the same level in one test overwrites the first, whose JSON has been read by
        // then.
        const std::string path = folder.File("image" + std::to_string(level) + ".swf");
        const int written = SWFMovie_save(movie, path.c_str(), level);
        destroySWFMovie(movie);
        if (!message.empty())
            return ::testing::AssertionFailure() << message;
        if (written <= 0)
            return ::testing::AssertionFailure() << "save gave " << written;
        if (savedPath)
            *savedPath = path;
        std::string error;
        if (!swftest::ReadSwf(path, swf, error))
            return ::testing::AssertionFailure() << error;
        // A tag the parser could not read would be missing from the counts by type, so it fails
        // the render here instead of misleading a later check.
        if (swftest::HasUnparsedTags(swf["tags"]))
            return ::testing::AssertionFailure() << "a tag was not understood";
        return ::testing::AssertionSuccess();
    }

    // The placements of the movie's clip (sprite) in the main timeline.
    static std::vector<const Json*> ClipPlacements(const Json& swf)
    {
        // The pointers lead into the JSON passed in, which must outlive the result. With no clip
        // or more than one the list is empty, so a caller expecting three placements fails then
        // too.
        std::vector<const Json*> places;
        const std::vector<const Json*> sprites = swftest::TagsOfType(swf["tags"], "DefineSprite");
        if (sprites.size() != 1)
            return places;
        for (const Json* place : swftest::TagsOfType(swf["tags"], "PlaceObject")) {
            if ((*place)["characterId"].Int() == (*sprites[0])["id"].Int())
                places.push_back(place);
        }
        return places;
    }

    // Declared before the document so that it is destroyed after it: the source files are still
    // there while the layers go.
    TempFolder folder;
    std::unique_ptr<QuroDoc> doc;
    RV_BaseImage target;
};

}  // namespace

TEST_F(ImageLayerSwf, AJpegLayerIsOneBitmapAndOneClipPlacedEveryFrame)
{
    SWF_NEED_PARSER();
    const std::string jpeg = folder.File("photo.jpg");
    ASSERT_TRUE(swftest::WriteTestImage(jpeg, 40, 30, true));
    ImageLayer* layer = AddImage(jpeg);
    // Keyed at frame 0, before the first rendered frame, so the one value holds for all three.
    layer->fAlpha.SetValue(0, 0.5f);
    Json swf;
    std::string plain;
    // Saved at level 0, and the path is kept because ffprobe reads the same file at the end of the
    // test.
    ASSERT_TRUE(Render(swf, 0, &plain));
    const Json& tags = swf["tags"];
    const std::vector<const Json*> bitmaps = swftest::TagsOfType(tags, "DefineBitmap");
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ((*bitmaps[0])["mediaType"].string, "image/jpeg");
    EXPECT_EQ((*bitmaps[0])["width"].Int(), 40);
    const std::vector<const Json*> sprites = swftest::TagsOfType(tags, "DefineSprite");
    ASSERT_EQ(sprites.size(), 1u);
    const std::vector<const Json*> labels = swftest::TagsOfType((*sprites[0])["tags"], "FrameLabel");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ((*labels[0])["name"].string, "Photo");
    // The rectangle in image pixels round the clip's origin, filled with the clipped bitmap.
    const std::vector<const Json*> shapes = swftest::TagsOfType(tags, "DefineShape");
    ASSERT_EQ(shapes.size(), 1u);
    const Json& fill = (*shapes[0])["shape"]["initialStyles"]["fill"][0];
    EXPECT_EQ(fill["type"].string, "Bitmap");
    EXPECT_EQ(fill["bitmapId"].Int(), (*bitmaps[0])["id"].Int());
    // Bounds are in twips, 20 to a pixel, and the origin is the picture's centre: 40 x 30 pixels
    // reach from -20 to 20 across (-400 twips) and to 15 down (300 twips).
    EXPECT_EQ((*shapes[0])["bounds"]["xMin"].Int(), -20 * 20);
    EXPECT_EQ((*shapes[0])["bounds"]["yMax"].Int(), 15 * 20);

    const std::vector<const Json*> places = ClipPlacements(swf);
    ASSERT_EQ(places.size(), 3u);
    for (const Json* place : places) {
        // One image pixel per document pixel: scale 1, centred in the frame, at half opacity.
        EXPECT_NEAR((*place)["matrix"]["scaleX"]["epsilons"].Int(), 65536, 2);
        // Scales are 16.16 fixed point, so 65536 is 1.0; the tolerance of 2 allows for rounding on
        // the way from floating point.
        EXPECT_NEAR((*place)["matrix"]["scaleY"]["epsilons"].Int(), 65536, 2);
        // The middle of the frame in twips: 160 x 20 = 3200 across and 120 x 20 = 2400 down.
        EXPECT_EQ((*place)["matrix"]["translateX"].Int(), kWidth / 2 * 20);
        EXPECT_EQ((*place)["matrix"]["translateY"].Int(), kHeight / 2 * 20);
        // Colour multipliers count in 1/256, so an opacity of 0.5 is 128.
        EXPECT_EQ((*place)["colorTransform"]["alphaMult"]["epsilons"].Int(), 128);
    }
    EXPECT_EQ(swftest::TagsOfType(tags, "ShowFrame").size(), 3u);

    // This part stands last because a skip leaves the test at once; the tag checks above have run
    // even where ffprobe is absent.
    if (!testtools::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed (tools/install-deps)";
    std::vector<swftest::ProbedStream> streams;
    std::string output;
    ASSERT_TRUE(swftest::Probe(plain, streams, output)) << output;
    ASSERT_EQ(streams.size(), 1u) << output;
    EXPECT_EQ(streams[0].codecName, "mjpeg");
    EXPECT_EQ(streams[0].width, 40);
    EXPECT_EQ(streams[0].height, 30);
}

TEST_F(ImageLayerSwf, AFlippedLayerHasANegativeXScaleAndAPngIsLossless)
{
    SWF_NEED_PARSER();
    struct Row {
        const char* name;
        bool jpeg;
        bool flipped;
        const char* mediaType;
        int scaleXSign;
    } rows[] = {
        {"JPEG", true, false, "image/jpeg", 1},
        {"JPEG, flipped", true, true, "image/jpeg", -1},
        {"PNG, flipped", false, true, "image/x-swf-lossless2", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts the row with an empty document. With the previous row's layer still in it there
        // would be two clips, and ClipPlacements would return nothing.
        SetUp();
        const std::string path = folder.File(row.jpeg ? "a.jpg" : "a.png");
        ASSERT_TRUE(swftest::WriteTestImage(path, 24, 16, row.jpeg));
        ImageLayer* layer = AddImage(path);
        layer->fFlipH.SetValue(0, row.flipped);
        Json swf;
        ASSERT_TRUE(Render(swf));
        const std::vector<const Json*> bitmaps = swftest::TagsOfType(swf["tags"], "DefineBitmap");
        ASSERT_EQ(bitmaps.size(), 1u);
        // A PNG row asks only that the picture was not stored as a JPEG, which would lose pixels.
        if (row.jpeg)
            EXPECT_EQ((*bitmaps[0])["mediaType"].string, row.mediaType);
        else
            EXPECT_NE((*bitmaps[0])["mediaType"].string, "image/jpeg");
        const std::vector<const Json*> places = ClipPlacements(swf);
        ASSERT_EQ(places.size(), 3u);
        for (const Json* place : places) {
            // A flip shows as -65536 across, which is -1.0, with the height scale left at 1.0.
            EXPECT_NEAR((*place)["matrix"]["scaleX"]["epsilons"].Int(), row.scaleXSign * 65536, 2);
            EXPECT_NEAR((*place)["matrix"]["scaleY"]["epsilons"].Int(), 65536, 2);
            // Measured from 180 degrees, a flip turns nothing.
            EXPECT_NEAR((*place)["matrix"]["rotateSkew0"]["epsilons"].Int(), 0, 2);
        }
    }
}

TEST_F(ImageLayerSwf, SourcesThatGiveNoBitmapShowNothingAndTheRestIsWritten)
{
    SWF_NEED_PARSER();
    struct Row {
        const char* name;
        const char* file;
        bool jpegInside;
        double keep;  // the part of the written file kept; 1 keeps it whole
    } rows[] = {
        {"a JPEG named as a PNG, which the PNG reader refuses", "wrong.png", true, 1.0},
        {"a truncated JPEG", "cut.jpg", true, 0.6},
        {"a truncated PNG", "cut.png", false, 0.6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const std::string path = folder.File(row.file);
        const std::string whole = folder.File(row.jpegInside ? "whole.jpg" : "whole.png");
        ASSERT_TRUE(swftest::WriteTestImage(whole, 64, 48, row.jpegInside));
        std::vector<uint8_t> bytes = swftest::ReadBytes(whole);
        // The cast drops the fraction: 1001 bytes at 0.6 keep 600. The start of the file stays
        // intact, so the header is there and the data breaks off later.
        bytes.resize(static_cast<size_t>(bytes.size() * row.keep));
        ASSERT_TRUE(swftest::WriteBytes(path, bytes));
        // Needed in every row, since SetUp has just thrown away the previous document and its
        // triangle.
        AddVector();
        ImageLayer* layer = AddImage(path);
        Json swf;
        ASSERT_TRUE(Render(swf));
        EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "DefineBitmap").empty());
        EXPECT_EQ(layer->SWFClip(), nullptr);
        // The vector layer's clip is still there, placed in every frame.
        const std::vector<const Json*> sprites = swftest::TagsOfType(swf["tags"], "DefineSprite");
        ASSERT_EQ(sprites.size(), 1u);
        const std::vector<const Json*> labels = swftest::TagsOfType((*sprites[0])["tags"], "FrameLabel");
        ASSERT_EQ(labels.size(), 1u);
        // The name shows that the single clip is the triangle's and not the image layer's.
        EXPECT_EQ((*labels[0])["name"].string, "Ink");
        EXPECT_EQ(swftest::TagsOfType(swf["tags"], "DefineShape").size(), 1u);
        // Counts all placements, not just those of one clip: three frames with one placement each
        // leave none for the image layer.
        EXPECT_EQ(swftest::TagsOfType(swf["tags"], "PlaceObject").size(), 3u);
        EXPECT_EQ(swftest::TagsOfType(swf["tags"], "ShowFrame").size(), 3u);
    }
}

// A source of another kind (here a PNG named as a GIF, read for display by its contents) gets the
// clip with an empty rectangle.
TEST_F(ImageLayerSwf, AnotherKindOfSourcePlacesAnEmptyRectangle)
{
    SWF_NEED_PARSER();
    const std::string other = folder.File("plain.gif");
    ASSERT_TRUE(swftest::WriteTestImage(other, 20, 10, false));
    ImageLayer* layer = AddImage(other);
    // The test needs a source that loads for display although its name fits neither bitmap format.
    // A width other than 20 means the reader refused it, and there would be nothing to test.
    if (layer->PixelWidth() != 20)
        GTEST_SKIP() << "the image reader does not read a PNG named as a GIF";
    Json swf;
    ASSERT_TRUE(Render(swf));
    EXPECT_TRUE(swftest::TagsOfType(swf["tags"], "DefineBitmap").empty());
    const std::vector<const Json*> shapes = swftest::TagsOfType(swf["tags"], "DefineShape");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ((*shapes[0])["shape"]["initialStyles"]["fill"].Size(), 0u);
    // Unlike the broken files, this layer keeps its clip and is placed in all three frames; only
    // the fill is absent.
    EXPECT_EQ(ClipPlacements(swf).size(), 3u);
}
