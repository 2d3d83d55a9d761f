/*
 * Runs the quantizer on small images held in a scan fixture and reads the changed pixels back,
 * since Quantize works in place on the fixture's bucket. Its second argument is the wanted number
 * of colours and its third a mode that decides by lightness which pixels take part. Selected
 * pixels come back with alpha 0 and unselected ones keep their whole word, so the expected values
 * differ in the top byte. The last test measures the error on a generated picture against
 * ImageMagick's own reduction to the same number of colours.
 */
#include "PlatformBasics/PB_3d/PB_WuQuantizer.h"

#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

// The returned temporary lives to the end of the full expression, so NewQuantizer()->Quantize(...)
// runs on a live object that is freed straight afterwards.
std::unique_ptr<WuColorQuantization> NewQuantizer()
{
    return std::make_unique<WuColorQuantization>();
}

// Gathers the distinct pixel words with alpha included, so the same colour with alpha 0 and alpha
// 255 counts as two entries.
std::set<uint32_t> Colours(const PB_ScanFixture& f)
{
    std::set<uint32_t> out;
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x)
            out.insert(f.Pixel(x, y));
    return out;
}

}  // namespace

TEST(PB_WuQuantizer, OneColourIsTheTruncatedMeanWithAlphaZero)
{
    // The fixture is built in both row orders; the mean must not depend on which way the rows run
    // in memory.
    for (bool topDown : {true, false}) {
        PB_ScanFixture f(3, 2, 32, topDown);
        const uint32_t pixels[6] = {0xFF0A1420, 0xFF0B1521, 0x80FF0000, 0x00000000, 0xFF010203, 0x12345678};
        int64_t sum[3] = {};
        for (int i = 0; i < 6; ++i) {
            f.SetPixel(i % 3, i / 3, pixels[i]);
            for (int c = 0; c < 3; ++c)
                sum[c] += (pixels[i] >> (16 - 8 * c)) & 255;
        }
        NewQuantizer()->Quantize(*f.Bucket(), 1, 0);
        // Integer division drops the fraction: red sums to 329, and 329 / 6 gives 54 where
        // rounding would give 55. The whole mean is 0x0036151F, and the mixed alphas of the input
        // leave no trace in it.
        const uint32_t mean = uint32_t(sum[0] / 6) << 16 | uint32_t(sum[1] / 6) << 8 | uint32_t(sum[2] / 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(f.Pixel(i % 3, i / 3), mean) << i;
        EXPECT_TRUE(f.GuardsIntact());
    }
}

TEST(PB_WuQuantizer, ModesSplitByLightness)
{
    // 256 is 200 + 56, the largest and the smallest channel; the middle one, 100, does not enter.
    EXPECT_EQ(WuColorQuantization::Lightness(200, 56, 100), 256);
    // The split lies between 255 and 256: at 256 mode 1 refuses the colour with -1 and mode 2
    // gives it a cell, and one step lower the answers swap.
    EXPECT_EQ(WuColorQuantization::ColorIndex(200, 56, 100, 1), -1);
    EXPECT_GE(WuColorQuantization::ColorIndex(200, 56, 100, 2), 0);
    EXPECT_GE(WuColorQuantization::ColorIndex(200, 55, 100, 1), 0);
    EXPECT_EQ(WuColorQuantization::ColorIndex(200, 55, 100, 2), -1);
    // White falls in the last cell of a grid with 33 steps per channel, index 35936, so a table of
    // 33 * 33 * 33 entries just holds it.
    EXPECT_EQ(WuColorQuantization::ColorIndex(255, 255, 255, 0), 33 * 33 * 33 - 1);

    // Mode 1 on white changes nothing; mode 2 takes the lightness-256 pixel only.
    PB_ScanFixture f(2, 2, 32);
    f.SetPixel(0, 0, 0xFFC83864);  // lightness 256
    f.SetPixel(1, 0, 0xFFC83764);  // 255
    f.SetPixel(0, 1, 0xFFFFFFFF);
    f.SetPixel(1, 1, 0x7FFFFFFF);
    // The same object serves both images below, so the second run must work after one that
    // selected no pixel.
    auto q = NewQuantizer();
    PB_ScanFixture white(2, 2, 32);
    white.FillPixels(0xFFFFFFFF);
    q->Quantize(*white.Bucket(), 4, 1);
    EXPECT_EQ(Colours(white), std::set<uint32_t>{0xFFFFFFFF});
    // Only the pixel of lightness 255 is selected here, so the mean equals that pixel's colour and
    // clearing its alpha is the one visible change.
    q->Quantize(*f.Bucket(), 1, 1);
    EXPECT_EQ(f.Pixel(0, 0), 0xFFC83864u);  // not selected: alpha kept
    EXPECT_EQ(f.Pixel(1, 0), 0x00C83764u);  // its own mean, alpha 0
    EXPECT_EQ(f.Pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(f.Pixel(1, 1), 0x7FFFFFFFu);
}

TEST(PB_WuQuantizer, FewerCellsThanColoursKeepTheirColours)
{
    PB_ScanFixture f(8, 8, 32);
    const uint32_t palette[3] = {0xFF102030, 0xFF80F000, 0xFF0000FF};
    // As 7 leaves remainder 1 when divided by 3, the palette simply cycles 0, 1, 2 and each colour
    // fills 21 or 22 pixels.
    for (int i = 0; i < 64; ++i)
        f.SetPixel(i % 8, i / 8, palette[(i * 7) % 3]);
    NewQuantizer()->Quantize(*f.Bucket(), 16, 0);
    // Three colours fit in the 16 allowed, so none are merged: each mean is taken over equal
    // pixels and is exact, with only the alpha cleared.
    EXPECT_EQ(Colours(f), (std::set<uint32_t>{0x00102030, 0x0080F000, 0x000000FF}));
    // Counts outside 1..256 are clamped: 0 behaves as 1.
    NewQuantizer()->Quantize(*f.Bucket(), 0, 0);
    EXPECT_EQ(Colours(f).size(), 1u);
    PB_ScanFixture sixteen(4, 4, 16);
    sixteen.FillPixels(0x1234);
    NewQuantizer()->Quantize(*sixteen.Bucket(), 4, 0);  // not 32-bit: left alone
    EXPECT_EQ(sixteen.Pixel(3, 3), 0x1234u);
}

TEST(PB_WuQuantizer, SixteenColoursAgainstImageMagick)
{
    if (!testtools::HaveTool("identify") || !testtools::HaveTool("compare") ||
        !testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // A photo-like image: smooth colour fields, a few soft blobs and mild noise.
    constexpr int kSize = 256;
    PB_ScanFixture f(kSize, kSize, 32);
    // The fixed seed gives the same noise on each run, which keeps the error figures repeatable.
    std::mt19937 gen(0x149);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double sky = std::exp(-((x - 70.0) * (x - 70.0) + (y - 60.0) * (y - 60.0)) / 3000.0);
            const double leaf = std::exp(-((x - 190.0) * (x - 190.0) + (y - 170.0) * (y - 170.0)) / 2500.0);
            // The cast to int comes before the - 4 because gen() is unsigned: a remainder of 0
            // would otherwise wrap instead of giving -4. The noise spans -4 to 4, and the result
            // is clamped to a byte.
            auto channel = [&](double v) {
                const int c = int(v + int(gen() % 9) - 4);
                return uint32_t(c < 0 ? 0 : c > 255 ? 255 : c);
            };
            // Separate statements fix the order in which red, green and blue draw their noise; as
            // arguments of one call the order would be unspecified.
            const uint32_t r = channel(40 + 150 * sky + 0.3 * x + 30 * leaf);
            const uint32_t g = channel(60 + 90 * sky + 140 * leaf + 0.2 * y);
            const uint32_t b = channel(90 + 120 * sky * (1 - leaf) + 0.25 * (255 - y));
            f.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
        }
    TempFolder dir;
    const std::string original = dir.Path() + "/original.pam", ours = dir.Path() + "/ours.pam",
                      theirs = dir.Path() + "/theirs.pam";
    // The original has to be written first, because Quantize overwrites the fixture's pixels.
    ASSERT_TRUE(f.WritePAM(original));
    NewQuantizer()->Quantize(*f.Bucket(), 16, 0);
    ASSERT_TRUE(f.WritePAM(ours));
    // The %k format prints the number of unique colours in the image.
    testtools::ToolResult res = testtools::RunTool({"identify", "-format", "%k", ours});
    ASSERT_EQ(res.status, 0) << res.out;
    EXPECT_LE(std::atoi(res.out.c_str()), 16) << res.out;
    // +dither turns dithering off, so both results map pixels to colours without spreading the
    // error.
    res = testtools::RunTool({"convert", original, "+dither", "-colors", "16", theirs});
    ASSERT_EQ(res.status, 0) << res.out;
    // compare prints "absolute (normalized)" on its error stream and exits 1 when images differ.
    auto rmse = [&](const std::string& image) {
        const testtools::ToolResult r =
            testtools::RunTool({"compare", "-metric", "RMSE", image, original, "null:"});
        // atof stops at the space before the bracket and so yields the absolute figure.
        return std::atof(r.out.c_str());
    };
    const double oursError = rmse(ours), theirsError = rmse(theirs);
    std::printf("RMSE after 16 colours: ours %.1f, ImageMagick's %.1f\n", oursError, theirsError);
    // Without a leading number atof gives 0, which would make the ratio check below meaningless.
    EXPECT_GT(theirsError, 0.0);
    EXPECT_LE(oursError, 1.5 * theirsError);
}
