#include "QEngine/QEVideoShaderNode.h"

#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEVideoShaderFFmpegMovie.h"
#include "raytrace/QR_VideoNodeStandIn.h"
#include "raytrace/QR_World.h"
#include "tests/rv_movieio/media_tools.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A movie whose frames are made here: frame n's pixel (x, y) is 0xaa rr 00 nn with rr and aa the
// column's bytes from `columns` and `alphas` (0xFF without one) and nn = n; every frame change is
// counted.
class SyntheticMovie : public QEVideoShaderMovie {
public:
    SyntheticMovie(uint32_t width, uint32_t height, int frames, std::vector<uint8_t> columns = {},
                   std::vector<uint8_t> alphas = {})
        : QEVideoShaderMovie("synthetic"), mColumns(std::move(columns)), mAlphas(std::move(alphas))
    {
        mWidth = width;
        mHeight = height;
        mFrameCount = frames;
        mValid = CreateQuenfelPixmap(nullptr) ? 1 : 0;
    }
    bool GotoFrame(int n) override
    {
        ++gotos;
        shown = n;
        auto* words = static_cast<uint32_t*>(mPixmap->pixelData);
        for (uint32_t y = 0; y < mHeight; ++y)
            for (uint32_t x = 0; x < mWidth; ++x) {
                const uint32_t r = x < mColumns.size() ? mColumns[x] : 0;
                const uint32_t a = x < mAlphas.size() ? mAlphas[x] : 0xFF;
                words[y * mWidth + x] = (a << 24) | (r << 16) | (uint32_t(n) & 0xFF);
            }
        return true;
    }
    int gotos = 0;
    int shown = 0;

private:
    std::vector<uint8_t> mColumns;
    std::vector<uint8_t> mAlphas;
};

// A renderer node of kind "movie" with the kind's stored values, editable per test.
struct MovieRecord {
    MovieRecord()
    {
        const float values[15][3] = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1},
                                     {0, 0, 1},  {1, 0, 0}, {4, 0, 0}, {1, 1, 1}, {0, 0, 1},
                                     {0, 0, 0},  {0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 0, 0}};
        const int32_t types[15] = {kSMPString,  kSMPBoolean, kSMPValue, kSMPValue,   kSMPValue,
                                   kSMPValue,   kSMPMenu,    kSMPMenu,  kSMPColor,   kSMPBoolean,
                                   kSMPBoolean, kSMPBoolean, kSMPValue, kSMPInteger, kSMPBoolean};
        for (int i = 0; i < 15; ++i) {
            inputs[i] = SMP_input{};
            inputs[i].inputType = types[i];
            inputs[i].nodeIndex = -1;
            inputs[i].theColor = {values[i][0], values[i][1], values[i][2]};
        }
        inputs[0].theString = path;
        node.numNodes = 1;
        node.nodes = &node;
        node.inputSize = 15;
        node.inputs = inputs;
        std::strcpy(node.componentName, "movie");
    }
    void Set(int input, float value) { inputs[input].theColor.r = value; }
    void SetPath(const std::string& text) { std::snprintf(path, sizeof path, "%s", text.c_str()); }

    char path[512] = "";
    SMP_input inputs[15];
    SMP_node node{};
};

enum {
    kAutoFit = 1,
    kUScale,
    kVScale,
    kUOffset,
    kVOffset,
    kCoords,
    kMapped,
    kBackground,
    kMirrorU = 10,
    kStrength = 12,
    kFrame,
    kLoop
};

struct World {
    World() : world(std::make_unique<QR_World>())
    {
        world->exposure.gamma = 1;
        world->privateGlobals.imageScale[0] = world->privateGlobals.imageScale[1] = 1;
        world->rasterBounds = QR_Rect{0, 0, 100, 100};
        At(0.5f, 0.5f);
    }
    void At(float s, float t)
    {
        world->privateGlobals.globals.s = s;
        world->privateGlobals.globals.t = t;
        world->privateGlobals.globals.ds = world->privateGlobals.globals.dt = 0;
    }
    std::unique_ptr<QR_World> world;
};

TEST(QEVideoShaderMovie, FramesPastTheEndLoopOrShowWhite)
{
    SyntheticMovie movie(2, 2, 10);
    World w;
    MovieRecord rec;
    rec.inputs[kFrame].nodeIndex = 5;  // outside the tree: the stored frame number
    struct Case {
        int frame;
        bool loop;
        int picture;  // 0: white
    } cases[] = {{9, false, 9},  {10, false, 0}, {10, true, 1}, {11, true, 2},
                 {19, true, 10}, {20, true, 1},  {-1, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        rec.Set(kFrame, float(c.frame));
        rec.Set(kLoop, c.loop ? 1.0f : 0.0f);
        movie.shown = 0;
        const QR_rgbColor out = movie.ShaderNode(w.world.get(), &rec.node, 0);
        if (c.picture == 0) {
            EXPECT_EQ(out.r, 1.0f);
            EXPECT_EQ(out.b, 1.0f);
        } else {
            EXPECT_NEAR(out.b, c.picture / 255.0f, 1e-5f);
            EXPECT_NEAR(out.r, 0.0f, 1e-6f);
        }
    }
}

TEST(QEVideoShaderMovie, LookUpsAtOneFrameDecodeOnceAndFollowTheWorldFrame)
{
    SyntheticMovie movie(2, 2, 10);
    World w;
    MovieRecord rec;  // "Frame_Number" unlinked: the world's frame
    w.world->frameNumber = 4;
    movie.ShaderNode(w.world.get(), &rec.node, 0);
    movie.ShaderNode(w.world.get(), &rec.node, 0);
    EXPECT_EQ(movie.gotos, 1);
    EXPECT_EQ(movie.shown, 4);
    EXPECT_EQ(movie.CurrentFrame(), 4);
}

TEST(QEVideoShaderMovie, RenderThreadsSeeTheFrameTheyAskFor)
{
    SyntheticMovie movie(2, 2, 10);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&movie, &wrong, k] {
            World w;
            MovieRecord rec;
            rec.inputs[kFrame].nodeIndex = 5;
            for (int i = 0; i < 2000; ++i) {
                const int frame = 1 + (i + k) % 9;
                rec.Set(kFrame, float(frame));
                if (std::fabs(movie.ShaderNode(w.world.get(), &rec.node, 0).b - frame / 255.0f) > 1e-5f)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(QEVideoShaderMovie, HostRateBelowOneCountsAsThirty)
{
    SyntheticMovie movie(2, 2, 10);
    World w;
    MovieRecord rec;
    w.world->host.movieFPS = [] { return 0.0f; };
    w.world->frameNumber = 1;
    movie.ShaderNode(w.world.get(), &rec.node, 0);
    EXPECT_EQ(movie.FrameRate(), 30);
    w.world->host.movieFPS = [] { return 24.0f; };
    movie.ShaderNode(w.world.get(), &rec.node, 0);
    EXPECT_EQ(movie.FrameRate(), 24);
}

// Columns 0..4 carry red bytes 0, 64, 128, 191, 255: the red of a sample tells its u.
TEST(QEVideoShaderMovie, CoordinatesScaleShiftTileMirrorAndClamp)
{
    const std::vector<uint8_t> columns{0, 64, 128, 191, 255};
    SyntheticMovie movie(5, 2, 10, columns);
    World w;
    w.world->frameNumber = 1;
    const float blue[3] = {0, 0, 1};
    struct Case {
        const char* what;
        float s;
        std::vector<std::pair<int, float>> inputs;
        int column;  // -1: the background
    } cases[] = {
        {"scale 0 acts as 1", 0.5f, {{kUScale, 0}}, 2},
        {"scale -2 acts as 1", 0.5f, {{kUScale, -2}}, 2},
        {"offset 0.25", 0.5f, {{kUOffset, 0.25f}}, 1},
        {"mirror 1.25", 1.25f, {{kMirrorU, 1}}, 3},
        {"mirror -0.25", -0.25f, {{kMirrorU, 1}}, 3},
        {"mirror -1.25", -1.25f, {{kMirrorU, 1}}, 3},
        {"mirror -2.25", -2.25f, {{kMirrorU, 1}}, 1},
        {"no wrapping 1.5", 1.5f, {{kMapped, 1}}, -1},
        {"clamped 1.5", 1.5f, {{kMapped, 3}}, 4},
        {"coordinates swapped: u from t", 0.9f, {{kCoords, 2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieRecord rec;
        rec.inputs[kBackground].theColor = {blue[0], blue[1], blue[2]};
        for (auto [input, value] : c.inputs)
            rec.Set(input, value);
        w.At(c.s, 0.5f);
        const QR_rgbColor out = movie.ShaderNode(w.world.get(), &rec.node, 0);
        if (c.column < 0) {
            EXPECT_EQ(out.r, 0.0f);
            EXPECT_EQ(out.b, 1.0f);
        } else {
            EXPECT_NEAR(out.r, columns[size_t(c.column)] / 255.0f, 1e-4f);
        }
    }
    MovieRecord faded;
    faded.Set(kStrength, 0);
    w.At(0.3f, 0.4f);
    const QR_rgbColor white = movie.ShaderNode(w.world.get(), &faded.node, 0);
    EXPECT_EQ(white.r, 1.0f);
    EXPECT_EQ(white.g, 1.0f);
    EXPECT_EQ(white.b, 1.0f);
}

// Shown as a decal (Image_Mapped 2), the background comes through where the picture is transparent.
TEST(QEVideoShaderMovie, DecalsShowTheBackgroundThroughTransparentTexels)
{
    SyntheticMovie movie(3, 2, 10, {200, 200, 200}, {255, 0, 128});
    World w;
    w.world->frameNumber = 1;
    struct Case {
        float s;
        float mapped;
        float red, green;  // expected
    } cases[] = {
        {0.0f, 2, 200 / 255.0f, 0},                                // opaque: the picture
        {0.5f, 2, 0, 1},                                           // clear: the background
        {1.0f, 2, 128 / 255.0f * 200 / 255.0f, 1 - 128 / 255.0f},  // half and half
        {0.5f, 4, 200 / 255.0f, 0},                                // tiled: no decal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + " mapped " + std::to_string(c.mapped));
        MovieRecord rec;
        rec.Set(kMapped, c.mapped);
        rec.inputs[kBackground].theColor = {0, 1, 0};
        w.At(c.s, 0.5f);
        const QR_rgbColor out = movie.ShaderNode(w.world.get(), &rec.node, 0);
        EXPECT_NEAR(out.r, c.red, 2e-3f);
        EXPECT_NEAR(out.g, c.green, 2e-3f);
    }
}

TEST(QEVideoShaderMovie, AutoFitCentresTheMovieOnTheOutputAspect)
{
    World w;
    w.world->frameNumber = 1;
    SyntheticMovie wide(640, 480, 10);
    MovieRecord rec;
    rec.Set(kAutoFit, 1);
    rec.Set(kMapped, 1);
    rec.inputs[kBackground].theColor = {0, 0, 1};
    w.At(0.5f, 0.0f);  // v = (0 - 0.125) / 0.75: outside
    EXPECT_EQ(wide.ShaderNode(w.world.get(), &rec.node, 0).b, 1.0f);
    w.At(0.5f, 0.13f);  // v = 0.0067: inside, frame 1's blue byte
    EXPECT_NEAR(wide.ShaderNode(w.world.get(), &rec.node, 0).b, 1 / 255.0f, 1e-5f);

    // One pixel wide never fits: U_Scale 2 maps s = 1.5 to u = 0.75.
    SyntheticMovie thin(1, 4, 10, {200});
    rec.Set(kUScale, 2);
    w.At(1.5f, 0.5f);
    EXPECT_NEAR(thin.ShaderNode(w.world.get(), &rec.node, 0).r, 200 / 255.0f, 1e-4f);
}

TEST(QEVideoShaderFFmpegMovie, FrameCountFromDurationAndTimeBase)
{
    EXPECT_EQ(QEVideoShaderFFmpegMovie::FrameCountOf(1200, 1, 600), 60);
    EXPECT_EQ(QEVideoShaderFFmpegMovie::FrameCountOf(1200, 0, 600), 1);
    EXPECT_EQ(QEVideoShaderFFmpegMovie::FrameCountOf(1200, 1, 0), 1);
    EXPECT_EQ(QEVideoShaderFFmpegMovie::FrameCountOf(19, 1, 600), 0);  // under 1/30 s
    EXPECT_EQ(QEVideoShaderFFmpegMovie::FrameCountOf(INT64_C(1) << 40, 1, 1000),
              INT32_MAX);  // never negative
}

// Movie files made by ffmpeg: frame n of `greys` is the uniform grey 20 n; `edge` has a white top row.
class MovieFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!mediatest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps)";
        ASSERT_FALSE(folder.Path().empty());
        greys = folder.Path() + "/greys.mov";
        ASSERT_TRUE(
            mediatest::Ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=16x16:r=30,format=gray,geq=lum='20*(N+1)'",
                               "-frames:v", "10", "-c:v", "png", greys}));
    }
    TempFolder folder{"velmora-movie"};
    std::string greys;
};

uint32_t Pixel(const QEVideoShaderMovie& movie, uint32_t x, uint32_t y)
{
    return static_cast<const uint32_t*>(movie.Pixmap()->pixelData)[y * movie.Width() + x];
}

TEST_F(MovieFiles, FramesDecodeToTheirPicturesForwardAndBack)
{
    std::unique_ptr<QEVideoShaderMovie> movie(QEVideoShaderMovie::Create(greys.c_str()));
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Valid());
    EXPECT_EQ(movie->Width(), 16u);
    EXPECT_EQ(movie->Height(), 16u);
    EXPECT_EQ(movie->FrameCount(), 10);
    EXPECT_EQ(mediatest::Probe(greys, "v:0", "stream=nb_read_frames", true), "10");
    EXPECT_EQ(Pixel(*movie, 3, 3), 0x80808080u);  // before any frame: byte 128
    for (int n : {1, 2, 5, 10, 3, 0, 40}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(movie->GotoFrame(n));
        const int picture = n < 1 ? 1 : n > 10 ? 10 : n;
        const uint32_t grey = uint32_t(20 * picture);
        EXPECT_EQ(Pixel(*movie, 7, 9), 0xFF000000u | grey << 16 | grey << 8 | grey);
    }
    auto* source = dynamic_cast<QEVideoShaderFFmpegMovie*>(movie.get());
    ASSERT_NE(source, nullptr);
    const int64_t decoded = source->DecodedPictures();
    EXPECT_TRUE(movie->GotoFrame(10));  // already shown: nothing converted
    EXPECT_EQ(source->DecodedPictures(), decoded);
}

TEST_F(MovieFiles, TopRowLandsInTheLastRowAndClipLengthsCount)
{
    const std::string edge = folder.Path() + "/edge.mov";
    ASSERT_TRUE(
        mediatest::Ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=8x4:r=30,format=gray,geq=lum='if(lt(Y,1),255,0)'",
                           "-frames:v", "2", "-c:v", "png", edge}));
    std::unique_ptr<QEVideoShaderMovie> movie(QEVideoShaderMovie::Create(edge.c_str()));
    ASSERT_TRUE(movie && movie->Valid());
    ASSERT_TRUE(movie->GotoFrame(1));
    EXPECT_EQ(Pixel(*movie, 2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*movie, 2, 0), 0xFF000000u);

    const std::string twoSeconds = folder.Path() + "/two.mov";
    ASSERT_TRUE(mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=8x8:r=30:d=2", "-c:v", "png",
                                   "-video_track_timescale", "600", twoSeconds}));
    EXPECT_EQ(mediatest::Probe(twoSeconds, "v:0", "stream=time_base"), "1/600");
    EXPECT_EQ(mediatest::Probe(twoSeconds, "v:0", "stream=nb_read_frames", true), "60");
    std::unique_ptr<QEVideoShaderMovie> two(QEVideoShaderMovie::Create(twoSeconds.c_str()));
    ASSERT_TRUE(two && two->Valid());
    EXPECT_EQ(two->FrameCount(), 60);

    const std::string blink = folder.Path() + "/blink.mov";
    ASSERT_TRUE(mediatest::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=red:s=8x8:r=60", "-frames:v", "1", "-c:v", "png", blink}));
    std::unique_ptr<QEVideoShaderMovie> shortClip(QEVideoShaderMovie::Create(blink.c_str()));
    ASSERT_TRUE(shortClip && shortClip->Valid());
    EXPECT_EQ(shortClip->FrameCount(), 0);
    World w;
    MovieRecord rec;
    w.world->frameNumber = 1;
    const QR_rgbColor out = shortClip->ShaderNode(w.world.get(), &rec.node, 0);
    EXPECT_EQ(out.g, 1.0f);  // never a frame: white
}

TEST_F(MovieFiles, MissingFilesOpenNothingAndOtherFilesAreInvalid)
{
    EXPECT_EQ(QEVideoShaderMovie::Create((folder.Path() + "/none.mov").c_str()), nullptr);
    EXPECT_EQ(QEVideoShaderMovie::Create(""), nullptr);
    const std::string text = folder.Path() + "/notes.mov";
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a movie\n", f);
    std::fclose(f);
    std::unique_ptr<QEVideoShaderMovie> movie(QEVideoShaderMovie::Create(text.c_str()));
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->Valid());
    World w;
    MovieRecord rec;
    EXPECT_EQ(movie->ShaderNode(w.world.get(), &rec.node, 0).r, 1.0f);

    // A list that would open other files is no movie.
    const std::string list = folder.Path() + "/list.mov";
    f = std::fopen(list.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "ffconcat version 1.0\nfile '%s'\n", greys.c_str());
    std::fclose(f);
    std::unique_ptr<QEVideoShaderMovie> listed(QEVideoShaderMovie::Create(list.c_str()));
    ASSERT_NE(listed, nullptr);
    EXPECT_FALSE(listed->Valid());
}

TEST_F(MovieFiles, NodesShareOneMovieAndRendersKeepTheirReference)
{
    ASSERT_TRUE(QEQuenfelInterface::AddStdShaderNodes());
    std::unique_ptr<QEVideoShaderNode> a(
        dynamic_cast<QEVideoShaderNode*>(QEQuenfelInterface::CreateShaderNode("movie")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->NumInputs(), 15);
    std::unique_ptr<QEVideoShaderNode> b(static_cast<QEVideoShaderNode*>(a->Clone()));
    a->ImageSourceInput()->SetTheString(greys.c_str());
    b->ImageSourceInput()->SetTheString(greys.c_str());
    a->UpdateKorvuMaterial();
    b->UpdateKorvuMaterial();
    ASSERT_NE(a->Movie(), nullptr);
    EXPECT_EQ(a->Movie(), b->Movie());
    EXPECT_EQ(a->Movie()->RefCount(), 2);
    MovieRecord rec;
    rec.SetPath(greys);
    QEVideoShaderNode::Touch(&rec.node);
    EXPECT_EQ(a->Movie()->RefCount(), 2);  // found in the table

    // Letter case only: the node keeps its movie.
    std::string upper = greys;
    upper.replace(upper.size() - 4, 4, ".MOV");
    b->ImageSourceInput()->SetTheString(upper.c_str());
    b->UpdateKorvuMaterial();
    EXPECT_EQ(b->Movie(), a->Movie());

    // Emptied: the movie is given back; the last holder's release takes it out of the table.
    const int before = QEVideoShaderNode::TableCount();
    b->ImageSourceInput()->SetTheString("");
    b->UpdateKorvuMaterial();
    EXPECT_EQ(b->Movie(), nullptr);
    EXPECT_EQ(a->Movie()->RefCount(), 1);
    a->ImageSourceInput()->SetTheString("");
    a->UpdateKorvuMaterial();
    EXPECT_EQ(QEVideoShaderNode::TableCount(), before - 1);
    EXPECT_EQ(QEVideoShaderNode::TableLookup(greys.c_str()), nullptr);
    rec.SetPath("");
    World w;
    const QR_rgbColor black = QEVideoShaderNode::ShaderNode(w.world.get(), &rec.node, 0);
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);

    // A render that opens the movie first keeps its reference: two nodes make 3.
    const std::string copy = folder.Path() + "/render-first.mov";
    ASSERT_TRUE(mediatest::Ffmpeg({"-i", greys, "-c", "copy", copy}));
    rec.SetPath(copy);
    TouchQEVideoShaderNode(&rec.node);  // the renderer's entry reaches the movie node
    QEVideoShaderMovie* rendered = QEVideoShaderNode::TableLookup(copy.c_str());
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->RefCount(), 1);
    a->ImageSourceInput()->SetTheString(copy.c_str());
    b->ImageSourceInput()->SetTheString(copy.c_str());
    a->UpdateKorvuMaterial();
    b->UpdateKorvuMaterial();
    EXPECT_EQ(a->Movie(), rendered);
    EXPECT_EQ(rendered->RefCount(), 3);
    w.world->frameNumber = 2;
    w.world->exposure.gamma = 1;
    w.world->privateGlobals.imageScale[0] = w.world->privateGlobals.imageScale[1] = 1;
    const QR_rgbColor grey = QEVideoShaderNode::ShaderNode(w.world.get(), &rec.node, 0);
    EXPECT_NEAR(grey.g, 40 / 255.0f, 1e-4f);
    w.world->exposure.gamma = 0.5f;  // the exposure gamma applies to the picture
    w.world->frameNumber = 3;
    EXPECT_NEAR(QEVideoShaderNode::ShaderNode(w.world.get(), &rec.node, 0).g, std::sqrt(60 / 255.0f), 1e-4f);

    // The render's reference is never given back by the program; the test gives it back so that
    // the nodes' releases close the movie.
    rendered->Decrement();
    a.reset();
    b.reset();
    EXPECT_EQ(QEVideoShaderNode::TableLookup(copy.c_str()), nullptr);
}

}  // namespace
