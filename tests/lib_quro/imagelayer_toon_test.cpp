// The image layer's toon effect on tiny pictures the tests draw, against references computed here
// (a plain Sobel with the border repeated, the colour round trip through HSV bytes).
#include "lib_quro/imagelayer.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_movieio/rv_movieio.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/image_test_util.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

using imagetest::Argb;
using imagetest::PixelAt;

namespace {

constexpr int kW = 17;
constexpr int kH = 13;

struct Settings {
    int minEdge = 216, maxEdge = 220, gray = 96, black = 32, saturation = 0, lightness = 0, quantize = 0;
};

void Configure(ImageLayer& layer, const Settings& s)
{
    layer.SetToonEffect(true, s.minEdge, s.maxEdge, s.gray, s.black, s.saturation, s.lightness, s.quantize);
}

void Draw(RV_BaseImage& image, const std::function<uint32_t(int, int)>& colour)
{
    ASSERT_EQ(image.Initialize(kW, kH, 32), 0);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            *reinterpret_cast<uint32_t*>(image.PixelPtr(x, y)) = colour(x, y);
}

// The colour bytes after the trip through HSV with saturation and value raised.
uint32_t ThroughHsv(uint32_t p, int saturation = 0, int lightness = 0)
{
    const uint8_t r = (p >> 8) & 0xFF, g = (p >> 16) & 0xFF, b = p >> 24;
    uint8_t h, s, v, r2, g2, b2;
    RV_ColorOps::Rgb2Hsv(r, g, b, &h, &s, &v);
    s = uint8_t(std::clamp(s + saturation, 0, 255));
    v = uint8_t(std::clamp(v + lightness, 0, 255));
    RV_ColorOps::Hsv2Rgb(h, s, v, &r2, &g2, &b2);
    return Argb(p & 0xFF, r2, g2, b2);
}

// Sum of the positive and negative parts of both Sobel gradients of one channel, border repeated,
// limited to 255.
int SobelEdge(const RV_BaseImage& image, int x, int y, int channel)
{
    auto at = [&](int dx, int dy) {
        const int cx = std::clamp(x + dx, 0, kW - 1), cy = std::clamp(y + dy, 0, kH - 1);
        return int(image.PixelPtr(cx, cy)[channel]);
    };
    const int gy = at(-1, 1) + 2 * at(0, 1) + at(1, 1) - at(-1, -1) - 2 * at(0, -1) - at(1, -1);
    const int gx = at(1, -1) + 2 * at(1, 0) + at(1, 1) - at(-1, -1) - 2 * at(-1, 0) - at(-1, 1);
    return std::min(255, std::abs(gy) + std::abs(gx));
}

int EdgeIndex(const RV_BaseImage& image, int x, int y)
{
    return (40 * (255 - SobelEdge(image, x, y, 1)) + 40 * (255 - SobelEdge(image, x, y, 2)) +
            20 * (255 - SobelEdge(image, x, y, 3))) /
           100;
}

bool IsBlack(uint32_t p)
{
    return (p & 0xFFFFFF00u) == 0;
}

}  // namespace

TEST(ImageLayerToon, UniformImageDrawsNoOutline)
{
    ImageLayer layer;
    Settings s;
    s.quantize = 6;
    Configure(layer, s);
    const uint32_t colour = Argb(255, 200, 150, 100);
    RV_BaseImage image;
    Draw(image, [&](int, int) { return colour; });
    layer.ApplyToonEffect(&image);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(PixelAt(image.Image(), x, y), ThroughHsv(colour)) << x << "," << y;
}

TEST(ImageLayerToon, EdgeThresholdsChooseWhichPixelsAreOutlined)
{
    // White left of column 8, red from it on: the median keeps the straight edge, so W is the image.
    RV_BaseImage original;
    Draw(original, [](int x, int) { return x < 8 ? Argb(255, 255, 255, 255) : Argb(255, 255, 0, 0); });
    struct Row {
        const char* name;
        int minEdge, maxEdge;
    } rows[] = {{"none", 0, 0}, {"at or below 200", 200, 200}, {"defaults", 216, 220}};
    for (const Row& row : rows) {
        ImageLayer layer;
        Settings s;
        s.minEdge = row.minEdge;
        s.maxEdge = row.maxEdge;
        s.gray = s.black = 0;
        Configure(layer, s);
        RV_BaseImage image;
        Draw(image, [&](int x, int y) { return PixelAt(original.Image(), x, y); });
        layer.ApplyToonEffect(&image);
        int outlined = 0;
        for (int y = 0; y < kH; y++) {
            for (int x = 0; x < kW; x++) {
                const int index = EdgeIndex(original, x, y);
                const bool expectOutline = !(row.minEdge == 0 && row.maxEdge == 0) && index <= row.minEdge;
                const uint32_t p = PixelAt(image.Image(), x, y);
                const uint32_t plain = ThroughHsv(PixelAt(original.Image(), x, y));
                if (expectOutline) {
                    EXPECT_TRUE(IsBlack(p)) << row.name << " " << x << "," << y;
                    outlined++;
                } else if (index > row.maxEdge || (row.minEdge == 0 && row.maxEdge == 0)) {
                    EXPECT_EQ(p, plain) << row.name << " " << x << "," << y;
                }
            }
        }
        if (row.minEdge > 0) {
            EXPECT_EQ(outlined, 2 * kH) << row.name;  // the two columns beside the edge
        }
    }
}

TEST(ImageLayerToon, QuantizeZeroKeepsTheMedianColours)
{
    RV_BaseImage original, median;
    Draw(original, [](int x, int y) { return Argb(255, 120 + 7 * x, 40 + 11 * y, (x * y * 13) % 256); });
    ASSERT_EQ(median.Initialize(kW, kH, 32), 0);
    RV_ImageOps::MedianFilter(original.Image(), median.Image(), 5);
    Settings s;
    s.minEdge = s.maxEdge = s.gray = s.black = 0;
    ImageLayer layer;
    Configure(layer, s);
    RV_BaseImage image;
    Draw(image, [&](int x, int y) { return PixelAt(original.Image(), x, y); });
    layer.ApplyToonEffect(&image);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(PixelAt(image.Image(), x, y), ThroughHsv(PixelAt(median.Image(), x, y)))
                << x << "," << y;

    // Posterised to two tones (and the palette's black and white) there are at most four colours.
    s.quantize = 1;
    ImageLayer posterised;
    Configure(posterised, s);
    Draw(image, [&](int x, int y) { return PixelAt(original.Image(), x, y); });
    posterised.ApplyToonEffect(&image);
    std::set<uint32_t> colours;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            colours.insert(PixelAt(image.Image(), x, y));
    EXPECT_LE(colours.size(), 4u);
}

TEST(ImageLayerToon, DarkThresholdsBlackenAndShade)
{
    const uint32_t dark = Argb(255, 20, 20, 20);
    struct Row {
        const char* name;
        int gray, black;
        uint32_t expected;
    } rows[] = {
        {"black threshold 0 makes nothing black", 96, 0, Argb(255, 15, 15, 15)},  // 20 x 192 / 255
        {"red below the black threshold", 96, 32, Argb(255, 0, 0, 0)},
        {"neither", 0, 0, Argb(255, 20, 20, 20)},
    };
    for (const Row& row : rows) {
        ImageLayer layer;
        Settings s;
        s.gray = row.gray;
        s.black = row.black;
        Configure(layer, s);
        RV_BaseImage image;
        Draw(image, [&](int, int) { return dark; });
        layer.ApplyToonEffect(&image);
        EXPECT_EQ(PixelAt(image.Image(), 3, 4), row.expected) << row.name;
    }
}

TEST(ImageLayerToon, PreviewKeepsTheSlowStepsWhenOnlySaturationChanges)
{
    RV_ImageIo::InitImageLoader();
    TempFolder folder("toon");
    ASSERT_TRUE(folder.Made());
    const std::string png = folder.Path() + "/photo.png";
    auto colour = [](int x, int y) {
        return x < 8 ? Argb(255, 200, 60, 40) : Argb(255, 90 + 5 * y, 140, 200);
    };
    ASSERT_TRUE(imagetest::WritePng(png, kW, kH, colour));

    ImageLayer layer;
    Settings s;
    Configure(layer, s);
    layer.BeginToonPreview();
    ASSERT_EQ(layer.SetSourceImage(png.c_str()), 0);
    // Loading applied the effect: the columns beside the edge are outlined.
    EXPECT_TRUE(IsBlack(PixelAt(layer.Image().Image(), 7, 5)));

    // A new saturation applies at once from the caches of the original picture: the result is the
    // effect applied afresh to the original, not to the effect's own output.
    layer.SetToonEffect(true, s.minEdge, s.maxEdge, s.gray, s.black, 80, s.lightness, s.quantize);
    ASSERT_TRUE(layer.Image().IsValid());
    ImageLayer reference;
    Settings saturated = s;
    saturated.saturation = 80;
    Configure(reference, saturated);
    RV_BaseImage expected;
    Draw(expected, colour);
    reference.ApplyToonEffect(&expected);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(PixelAt(layer.Image().Image(), x, y), PixelAt(expected.Image(), x, y)) << x << "," << y;

    int values[7] = {};
    EXPECT_TRUE(layer.HasToonEffect(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                                    &values[6]));
    EXPECT_EQ(values[0], 216);
    EXPECT_EQ(values[4], 80);
    // Without a preview a change frees the image so that it is loaded again.
    layer.EndToonPreview();
    layer.SetToonEffect(true, s.minEdge, s.maxEdge, s.gray, s.black, 10, s.lightness, s.quantize);
    EXPECT_FALSE(layer.Image().IsValid());
}

// Every movie frame the layer reads gets the effect: a lossless movie from ffmpeg of frames with an
// edge that moves a column a frame shows, at each document frame, the effect applied to the frame
// drawn here.
TEST(ImageLayerToon, EveryMovieFrameReadGetsTheEffect)
{
    if (RV_InitQuickTime() != 0)
        GTEST_SKIP() << "the movie library cannot read movies in this run";
    if (!testtools::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    RV_ImageIo::InitImageLoader();
    TempFolder folder("toonmovie");
    ASSERT_TRUE(folder.Made());
    constexpr int kFrames = 4;
    auto colour = [](int frame) {
        return [frame](int x, int y) {
            return x < 5 + 2 * frame ? Argb(255, 230, 220, 40) : Argb(255, 40 + 6 * y, 90, 200);
        };
    };
    for (int i = 0; i < kFrames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%02d.png", i);
        ASSERT_TRUE(imagetest::WritePng(folder.Path() + name, kW, kH, colour(i)));
    }
    const std::string movie = folder.Path() + "/edge.mov";
    const testtools::ToolResult made =
        testtools::RunTool({"ffmpeg", "-v", "error", "-y", "-framerate", "24", "-i",
                            folder.Path() + "/frame%02d.png", "-c:v", "qtrle", movie},
                           60);
    ASSERT_EQ(made.status, 0) << made.out;

    QuroDoc doc;
    doc.SetShape(kW, kH);
    doc.SetFps(24.0f);
    ImageLayer* layer = new ImageLayer();
    doc.AddLayer(layer);
    Settings s;
    s.saturation = 60;
    s.quantize = 6;
    Configure(*layer, s);
    ASSERT_EQ(layer->SetSourceImage(movie.c_str()), 0);
    ASSERT_TRUE(layer->MovieOpen());
    for (int f = 1; f <= kFrames; f++) {
        SCOPED_TRACE(f);
        doc.SetCurFrame(f);
        ImageLayer reference;
        Configure(reference, s);
        RV_BaseImage expected;
        Draw(expected, colour(f - 1));
        reference.ApplyToonEffect(&expected);
        const RV_image* shown = layer->Image().Image();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->width, kW);
        ASSERT_EQ(shown->height, kH);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                ASSERT_EQ(PixelAt(shown, x, y), PixelAt(expected.Image(), x, y)) << x << "," << y;
        // The outline runs beside this frame's edge.
        EXPECT_TRUE(IsBlack(PixelAt(shown, 4 + 2 * (f - 1), kH / 2)));
        EXPECT_FALSE(IsBlack(PixelAt(shown, 0, kH / 2)));
    }
}
