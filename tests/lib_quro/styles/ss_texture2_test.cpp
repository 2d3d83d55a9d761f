// The image texture: the movie frame for the document's time, the placement by the handles, the
// two fill modes and gathering, on a small frame with textures and a movie the tests write.
#include "lib_quro/styles/ss_texture2.h"

#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/xgraphics.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/qtwriter.h"
#include "rv_movieio/rv_movieio.h"
#include "rv_movieio/rv_moviewriter.h"
#include "styles_test_util.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using meshtest::Read;
using meshtest::Written;
using stylestest::At;
using stylestest::Pixel;
using stylestest::Word;

constexpr int kW = 120, kH = 60;  // 30 pixels to the layer unit
constexpr int kMovieFrames = 30;

int Grey(int frame)
{
    return 10 + 8 * frame;
}

TEST(Texture2, MovieFrameForTheDocumentsTime)
{
    struct Row {
        const char* name;
        float movieFps;
        int frames;
        float docFps;
        int time;
        int expected;
    } rows[] = {
        {"half the rate", 15.0f, 30, 30.0f, 10, 5},           {"same rate", 30.0f, 30, 30.0f, 12, 12},
        {"past the end", 30.0f, 30, 30.0f, 100, 29},          {"before the start", 30.0f, 30, 30.0f, -5, 0},
        {"halves round up", 15.0f, 30, 30.0f, 3, 2},          {"no document rate", 30.0f, 30, 0.0f, 10, 0},
        {"negative document rate", 30.0f, 30, -24.0f, 10, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SS_Texture2::MovieFrame(row.movieFps, row.frames, row.docFps, row.time), row.expected)
            << row.name;
}

TEST(Texture2, TokensAndDefaults)
{
    RegisterShapeStyles();
    SS_Texture2 t;
    EXPECT_EQ(t.StyleID(), 10);
    EXPECT_TRUE(t.IsPositionDependent());
    EXPECT_TRUE(t.CanDisplayOnCanvas());
    EXPECT_EQ(t.CountChannels(), 0);
    t.fPath = RV_Path("/some where/tex.png");
    t.fFillMode = 1;
    const std::string text = Written([&](RV_IoStream* s) { t.Save(s); });
    SS_StoredEffect stored(10);
    ASSERT_TRUE(Read(text, 31, [&](RV_IoStream* s) { return stored.Load(s); }).ok);
    EXPECT_EQ(Written([&](RV_IoStream* s) { stored.Save(s); }), text);
    SS_Texture2 copy;
    ASSERT_TRUE(Read(text, 31, [&](RV_IoStream* s) { return copy.Load(s); }).ok);
    EXPECT_STREQ(copy.fPath, "/some where/tex.png");
    EXPECT_EQ(copy.fFillMode, 1);
    EXPECT_FALSE(Read("\"a.png\" ", 31, [&](RV_IoStream* s) { return copy.Load(s); }).ok);
}

class Texture2RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterShapeStyles();
        RV_ImageIo::InitImageLoader();
        fDoc.SetShape(kW, kH);
        fDoc.SetFps(30.0f);
        Reset();
    }
    void Reset()
    {
        stylestest::Fill(fImage, kW, kH, [](int, int) { return Word(1, 2, 3, 255); });
        stylestest::Fill(fScratch, kW, kH, [](int x, int y) { return Word(x, y, 9, 77); });
        fG.AttachToImage(fImage);
    }
    // The box spans x -2 ... 2 and y -h ... h; without a shape the handles are its centre and the
    // middle of its top, so the texture is 1.5 h high.
    void Render(SS_Texture2& t, bool rendering, float h = 1.0f, MeshLayer* layer = nullptr)
    {
        RV_BBox box;
        box.AccumulatePoint(RV_Vector2(-2.0f, -h));
        box.AccumulatePoint(RV_Vector2(2.0f, h));
        fG.SetViewMode(RV_viewMode::kCentred);  // layer units: the frame is 2 high, y up
        fG.BeginDraw();
        t.Process2(&fG, fImage.Image(), RV_Rect(0, 0, kW - 1, kH - 1), box, fScratch, &fDoc, layer, 1.0f,
                   nullptr, rendering);
        fG.EndDraw();
    }
    // An 8 x 8 texture: red, green on top (texture rows 0 ... 3), blue, white below, left to right.
    std::string Quadrants()
    {
        RV_BaseImage image;
        stylestest::Fill(image, 8, 8, [](int x, int y) {
            if (y < 4)
                return x < 4 ? Word(255, 0, 0, 255) : Word(0, 255, 0, 255);
            return x < 4 ? Word(0, 0, 255, 255) : Word(255, 255, 255, 255);
        });
        const std::string path = fFolder.File("quadrants.png");
        EXPECT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 100), 0);
        return path;
    }
    // 30 flat grey frames at the rate, lossless.
    std::string Movie(float fps)
    {
        const std::string path = fFolder.File("grey.mov");
        RV_BaseImage frame;
        stylestest::Fill(frame, 16, 16, [](int, int) { return 0u; });
        QTWriter::KeepSettings(QTCompression{0x706E6720, 24, 3});  // 'png ': lossless
        RV_MovieWriter writer;
        EXPECT_EQ(writer.Open(path.c_str(), fps, kMovieFrames, &frame, 0, nullptr, true), 0);
        for (int i = 0; i < kMovieFrames; i++) {
            stylestest::Fill(frame, 16, 16, [i](int, int) { return Word(Grey(i), Grey(i), Grey(i), 255); });
            writer.AddFrame(frame.Image());
        }
        writer.Close();
        QTWriter::KeepSettings(QTCompression{0x6D703476, 24, 3});
        return path;
    }

    TempFolder fFolder;
    QuroDoc fDoc;
    RV_BaseImage fImage, fScratch;
    XGraphics fG;
};

TEST_F(Texture2RenderTest, MovieFramesFollowTheDocumentsTime)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "no movie library";
    SS_Texture2 t;
    t.fPath = RV_Path(Movie(15.0f).c_str());
    fDoc.SetCurFrame(10);
    Render(t, true);
    EXPECT_TRUE(t.fMovie);
    EXPECT_EQ(t.fMovieFrame, 5);
    EXPECT_NEAR(At(fImage.Image(), kW / 2, kH / 2).r, Grey(5), 1);

    // A layer's timing offset moves the time; past the end the last frame stays.
    SS_Texture2 offset;
    offset.fPath = RV_Path(Movie(30.0f).c_str());
    std::unique_ptr<QuroLayer> owned(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
    auto* layer = dynamic_cast<MeshLayer*>(owned.get());
    ASSERT_NE(layer, nullptr);
    layer->SetTimingOffset(12);
    fDoc.SetCurFrame(0);
    Reset();
    Render(offset, true, 1.0f, layer);
    EXPECT_EQ(offset.fMovieFrame, 12);
    EXPECT_NEAR(At(fImage.Image(), kW / 2, kH / 2).g, Grey(12), 1);
    fDoc.SetCurFrame(100);
    Reset();
    Render(offset, true, 1.0f, layer);
    EXPECT_EQ(offset.fMovieFrame, kMovieFrames - 1);
    EXPECT_NEAR(At(fImage.Image(), kW / 2, kH / 2).b, Grey(kMovieFrames - 1), 1);
}

// Left of the texture (u above 1): tiling starts the texture over, "Don't Repeat" extends its edge.
TEST_F(Texture2RenderTest, DontRepeatSmearsTheEdges)
{
    const std::string path = Quadrants();
    // Column 53: x = -0.22, u = 0.64, inside; column 23: x = -1.22, u = 1.31; row 10: v = 0.93, the
    // lower half. u grows to the left: the texture's right half lies left of the handle.
    struct Row {
        int fillMode;
        int column;
        rgb_color expected;
    } rows[] = {{0, 53, {255, 255, 255, 255}},
                {1, 53, {255, 255, 255, 255}},
                {0, 23, {0, 0, 255, 255}},
                {1, 23, {255, 255, 255, 255}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.fillMode << " column " << row.column);
        Reset();
        SS_Texture2 t;
        t.fPath = RV_Path(path.c_str());
        t.fFillMode = row.fillMode;
        Render(t, false);
        const Pixel p = At(fImage.Image(), row.column, 10);
        EXPECT_EQ(p.r, row.expected.r);
        EXPECT_EQ(p.g, row.expected.g);
        EXPECT_EQ(p.b, row.expected.b);
        EXPECT_EQ(p.a, 255);
    }
}

// Right of the centre the tiled texture's lower left (blue) comes first, then the texture starts
// over with its lower right (white): that column's distance from the centre doubles when the
// handles lie twice as far apart.
TEST_F(Texture2RenderTest, TwiceTheHandleDistanceDoublesTheSize)
{
    const std::string path = Quadrants();
    int repeat[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        Reset();
        SS_Texture2 t;
        t.fPath = RV_Path(path.c_str());
        Render(t, false, i == 0 ? 0.5f : 1.0f);
        bool blue = false;
        for (int x = kW / 2; x < kW && !repeat[i]; x++) {
            const Pixel p = At(fImage.Image(), x, 24);
            blue = blue || (p.b == 255 && p.r == 0);
            if (blue && p.r == 255 && p.g == 255 && p.b == 255)
                repeat[i] = x - kW / 2;
        }
    }
    EXPECT_GT(repeat[0], 5);
    EXPECT_NEAR(repeat[1], 2 * repeat[0], 2);
}

TEST_F(Texture2RenderTest, MissingFilesDrawNothing)
{
    SS_Texture2 t;
    t.fPath = RV_Path(fFolder.File("none.png").c_str());
    Render(t, true);
    EXPECT_EQ(At(fImage.Image(), kW / 2, kH / 2).r, 1);
    SS_Texture2 empty;
    Render(empty, true);
    EXPECT_EQ(At(fImage.Image(), kW / 2, kH / 2).g, 2);
}

TEST_F(Texture2RenderTest, GatheringCopiesTheFileAndPointsAtTheCopy)
{
    SS_Texture2 t;
    t.fPath = RV_Path(Quadrants().c_str());
    TempFolder target;
    t.GatherMediaFiles(&fDoc, target.Path().c_str());
    EXPECT_EQ(std::string(t.fPath), target.File("Images/quadrants.png"));
    EXPECT_TRUE(std::filesystem::exists(target.File("Images/quadrants.png")));
}

}  // namespace
