/*
 * Draws lines and points into small buckets and checks the pixels, the depths, the scanner's own
 * fields and what its hooks report. Aim must run before a draw, since it supplies the bucket, the
 * clip and the optional depth buffer. Three tests hold the scanner against an independent result:
 * a double-precision clip, images made by ImageMagick, and a replay of the hook's weights. Random
 * inputs come from fixed seeds, so a failing line comes back on the next run.
 */
#include "PlatformBasics/PB_3d/PB_LineScanner.h"

#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// A line scanner aimed at a fixture's whole bucket, without depth unless asked.
void Aim(CPB_LineScanner& ls, PB_ScanFixture& f, bool depth = false)
{
    ls.mBucket = f.Bucket();
    ls.mClip = CPB_Rect{0, 0, f.Width(), f.Height()};
    ls.mZBuffer = depth ? f.ZBuffer() : nullptr;
}

struct Hit {
    int x, y;
    unsigned weight;
};
// The pixel hook has no context argument, so its hits land in this global. Clear it before
// recording, or hits from an earlier line are checked as well. The pick callback does get a
// context and fills the caller's own vector.
std::vector<Hit> gHits;
void RecordPixel(int x, int y, unsigned weight, uint32_t)
{
    gHits.push_back({x, y, weight});
}

struct PickHit {
    int depth, x, y;
    uint32_t id, sub;
};
void RecordPick(int depth, uint32_t id, uint32_t sub, int x, int y, void* context)
{
    static_cast<std::vector<PickHit>*>(context)->push_back({depth, x, y, id, sub});
}

// Counts pixels that are not zero, so it finds drawn pixels only over a cleared bucket and with a
// colour other than black.
int CountSet(const PB_ScanFixture& f)
{
    int n = 0;
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x)
            n += f.Pixel(x, y) != 0;
    return n;
}

}  // namespace

TEST(PB_LineScanner, LengthAndAxis)
{
    PB_ScanFixture f(64, 64, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    ls.SetColor(0xFFFFFFu);
    ls.RealLineTo(10.0f, 10.0f, 10.0f, 10.0f);
    EXPECT_EQ(CountSet(f), 0);
    // 45 degrees: y-major, so the start's minor coordinate is x at the bottom of the first row.
    ls.RealLineTo(10.5f, 10.25f, 20.5f, 20.25f);
    // From y = 10.25 to the bottom of row 10 at y = 11 is 0.75, so x = 10.5 + 0.75 = 11.25, held
    // with 16 fraction bits. An x-major line would start from y = 10.75, so the value also pins
    // how the tie is decided.
    EXPECT_EQ(ls.mMinorStart, int32_t(11.25 * 65536));
    EXPECT_GT(CountSet(f), 0);
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(PB_LineScanner, HorizontalAntiAliasedEnds)
{
    PB_ScanFixture f(64, 64, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    gHits.clear();
    ls.mPixelHook = RecordPixel;
    ls.RealLineTo(10.5f, 20.5f, 30.0f, 20.5f);
    // Half a pixel with 16 fraction bits. Around y = 20.5 the band runs from 20 to 21 and fills
    // row 20 exactly, which is why other rows may be reported only with weight 0.
    EXPECT_EQ(ls.mHalfWidth, 0x8000);
    EXPECT_EQ(CountSet(f), 0) << "the hook takes the pixels";
    ASSERT_FALSE(gHits.empty());
    for (const Hit& h : gHits) {
        ASSERT_GE(h.x, 10);
        ASSERT_LE(h.x, 30);
        if (h.x == 30) {
            EXPECT_EQ(h.weight, 0u) << "whole end x1 covers nothing of column 30";
        } else if (h.x == 10) {
            EXPECT_EQ(h.weight, h.y == 20 ? 128u : 0u) << "half of the first column";
        } else {
            EXPECT_EQ(h.weight, h.y == 20 ? 255u : 0u) << h.x << "," << h.y;
        }
    }
}

TEST(PB_LineScanner, OpacityAndWeightTables)
{
    PB_ScanFixture f(64, 64, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    ls.SetAntiAlias(0);
    ls.SetAlpha(128u);
    ls.SetColor(0xFFFFFFu);
    ls.RealLineTo(5.0f, 8.0f, 40.0f, 8.0f);
    // On a black background 255 * 64 / 256 = 63.75, cut to 63 = 0x3F.
    EXPECT_EQ(f.Pixel(20, 8), 0x3F3F3Fu) << "opacity 128 blends with weight 64";

    unsigned char t[256];
    for (int i = 0; i < 256; ++i)
        t[i] = 255;
    // The last entry differs from the rest so that the two uses of the table can be told apart:
    // the opacity is read from entry 255, while the weight at 100 follows the other entries, (255
    // * 100) >> 8 = 99. Using 128 there would give 50.
    t[255] = 128;
    ls.SetAlpha(t);
    EXPECT_EQ(ls.mOpacity, 128u);
    EXPECT_EQ(ls.mCoverageAlpha[100], (255 * 100) >> 8);
    ls.SetAlpha(128u);
    EXPECT_EQ(ls.mCoverageAlpha[100], (255 * 100) >> 8) << "same opacity: the table's weights stay";
    // Opacity is capped at 256. Full coverage then weighs 255 in the 256-step table and 31 in the
    // 32-step one, one short of the step count in both.
    ls.SetAlpha(300u);
    EXPECT_EQ(ls.mOpacity, 256u);
    EXPECT_EQ(ls.mCoverageAlpha[256], 255);
    EXPECT_EQ(ls.mCoverageAlpha16[32], 31);
}

TEST(PB_LineScanner, DashFromTheFirstColumn)
{
    PB_ScanFixture f(64, 8, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    ls.SetAntiAlias(0);
    ls.SetColor(0xFFu);
    // A column is drawn when its distance from the line's first column has bit 4 clear, giving
    // four on and four off. Counted from column 0 the row would begin with only two drawn pixels,
    // since 12 already has that bit set.
    ls.mDashMask = 4;
    ls.RealLineTo(10.0f, 3.0f, 33.0f, 3.0f);
    std::string row;
    for (int x = 10; x < 34; ++x)
        row += f.Pixel(x, 3) ? '#' : '.';
    EXPECT_EQ(row, "####....####....####....");
}

TEST(PB_LineScanner, Points)
{
    PB_ScanFixture f(32, 32, 32);
    CPB_LineScanner ls;
    Aim(ls, f, true);
    ls.SetColor(0x00FF00u);
    // The arms reach two pixels from the centre, so a centre in column 1 would put one in column
    // -1. The whole point is dropped, not trimmed.
    ls.PlotPoint(1.5f, 10.0f);  // ix = left + 1
    EXPECT_EQ(CountSet(f), 0);

    f.FillDepth(0x7FFFFFFF);
    // Depth has 27 fraction bits, and a pixel passes when its biased depth is at least the stored
    // one. The fill of 0x7FFFFFFF therefore blocks the point everywhere except at the one pixel
    // lowered to exactly this value.
    const int32_t zt = int32_t(0.25 * 134217728.0) + zbiasValue;
    f.SetDepth(11, 11, zt);  // one of nine at its depth
    ls.PlotPoint(10.0f, 10.0f, 0.25f);
    // One passing pixel of the central nine is enough to draw all thirteen: the nine and four
    // arms. The depth of all nine is then overwritten, even where the stored value had blocked it.
    EXPECT_EQ(CountSet(f), 13);
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 11; ++x)
            EXPECT_EQ(f.Depth(x, y), zt);
    EXPECT_EQ(f.Pixel(10, 10), 0x00FF00u);
    EXPECT_EQ(f.Pixel(12, 10), 0x003F00u) << "arms a quarter";

    f.FillPixels(0);
    f.FillDepth(0x7FFFFFFF);
    ls.PlotPoint(20.0f, 20.0f, 0.25f);
    EXPECT_EQ(CountSet(f), 0) << "behind all nine";
    // This form skips the depth test although a depth buffer is still attached and filled with the
    // blocking value.
    ls.PlotPoint(20.0f, 20.0f);  // no depth
    EXPECT_EQ(CountSet(f), 13);
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(PB_LineScanner, TexturesAndBits)
{
    std::vector<uint32_t> texels(100 * 64);
    CPB_PixelBucket t{};
    t.Set(texels.data(), 400, 100, 64, 32, true);
    CPB_LineScanner ls;
    // A width of 100 is not a power of two, so wrapping with a mask cannot work and the texture is
    // refused. At 64 the mask is 64 - 1 = 63.
    ls.SetTexture(&t, 0);
    EXPECT_EQ(ls.mTexture, nullptr);
    t.Set(texels.data(), 256, 64, 64, 32, true);
    ls.SetTexture(&t, 0);
    EXPECT_EQ(ls.mTexture, &t);
    EXPECT_EQ(ls.mUMask, 63u);
    ls.mUMask = 7;
    ls.RestoreTexture();
    EXPECT_EQ(ls.mUMask, 63u);
    ls.mTextureScaleU = 2.0f;
    ls.UpdateTextureScale();
    EXPECT_FLOAT_EQ(ls.mUScale, 2.0f / 256.0f);

    // The result is the position of the highest set bit counted from one, not the number of set
    // bits: 256 has a single bit set but gives 9.
    const unsigned cases[][2] = {{0, 0}, {1, 1}, {3, 2}, {255, 8}, {256, 9}, {0xFFFFFFFFu, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(LLameCountBits(c[0]), c[1]) << c[0];
}

TEST(PB_LineScanner, OtherDepthsDrawNothing)
{
    std::vector<uint8_t> pixels(32 * 32 * 3, 0);
    // Three bytes a pixel make rows of 32 * 3 = 96 bytes. The scanner has to leave such a bucket
    // untouched for lines and points alike.
    CPB_PixelBucket b{};
    b.Set(pixels.data(), 96, 32, 32, 24, true);
    CPB_LineScanner ls;
    ls.mBucket = &b;
    ls.mClip = CPB_Rect{0, 0, 32, 32};
    ls.SetColor(0xFFFFFFu);
    ls.RealLineTo(2.0f, 2.0f, 30.0f, 20.0f);
    ls.PlotPoint(10.0f, 10.0f);
    for (uint8_t p : pixels)
        ASSERT_EQ(p, 0);
}

TEST(PB_LineScanner, PickModeReportsTheClippedStart)
{
    PB_ScanFixture f(64, 64, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    std::vector<PickHit> hits;
    ls.mPicking = 1;
    ls.mPickProc = RecordPick;
    ls.mPickContext = &hits;
    ls.mPickID = 7, ls.mPickSubID = 9;
    // The line enters the clip at x = 0, so that is the position reported, not the given start at
    // -10. A line makes one hit however many pixels it covers, and pick mode writes none of them.
    ls.RealLineTo(-10.0f, 5.0f, 20.0f, 5.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].x, 0);
    EXPECT_EQ(hits[0].y, 5);
    EXPECT_EQ(hits[0].id, 7u);
    EXPECT_EQ(hits[0].sub, 9u);
    ls.RealLineTo(-10.0f, 5.0f, -2.0f, 5.0f);
    EXPECT_EQ(hits.size(), 1u) << "a rejected line is no hit";
    ls.PlotPoint(30.0f, 30.0f);
    EXPECT_EQ(hits.size(), 2u);
    EXPECT_EQ(CountSet(f), 0);
}

// The four-value clipper against a double-precision Liang-Barsky clip.
TEST(PB_LineScanner, ClipperAgainstLiangBarsky)
{
    PB_ScanFixture f(64, 48, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    ls.mClip = CPB_Rect{4, 6, 60, 40};
    std::mt19937 gen(152);
    // The ends range 40 pixels beyond the bucket on every side, so the lines include ones that
    // miss the clip, cross it or lie inside.
    std::uniform_real_distribution<float> cx(-40.0f, 104.0f), cy(-40.0f, 88.0f);
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        float x0 = cx(gen), y0 = cy(gen), x1 = cx(gen), y1 = cy(gen);
        const double dx = double(x1) - x0, dy = double(y1) - y0;
        double t0 = 0, t1 = 1;
        bool in = true;
        // A negative p means the line moves inward across that edge, and q is the start's distance
        // inside it. From x0 = -16 to x1 = 24 the left edge gives p = -40, q = -20 and r = 0.5,
        // and the line enters at -16 + 0.5 * 40 = 4.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0 - 4.0, 60.0 - x0, y0 - 6.0, 40.0 - y0};
        for (int k = 0; k < 4 && in; ++k) {
            // A line parallel to an edge never crosses it, so only the side it lies on counts.
            // Skipping ahead also avoids the division by zero.
            if (p[k] == 0) {
                in = q[k] >= 0;
                continue;
            }
            const double r = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            in = t0 <= t1;
        }
        // Lines that graze a corner are left out: float and double may decide them differently.
        if (in && (t1 - t0) * std::hypot(dx, dy) < 1e-2)
            continue;
        // Work out the expected ends before the call: ClipRealLine writes the clipped ends back
        // into its arguments. The originals are kept for the failure message.
        const double ex0 = x0 + t0 * dx, ey0 = y0 + t0 * dy, ex1 = x0 + t1 * dx, ey1 = y0 + t1 * dy;
        const float ox0 = x0, oy0 = y0, ox1 = x1, oy1 = y1;
        const bool ours = ls.ClipRealLine(x0, y0, x1, y1);
        ASSERT_EQ(ours, in) << ox0 << "," << oy0 << " " << ox1 << "," << oy1;
        if (!in)
            continue;
        ++accepted;
        // The clipper may hand the ends back exchanged.
        const bool same = std::hypot(x0 - ex0, y0 - ey0) < std::hypot(x0 - ex1, y0 - ey1);
        const double ax = same ? ex0 : ex1, ay = same ? ey0 : ey1, bx = same ? ex1 : ex0,
                     by = same ? ey1 : ey0;
        // Float error grows with the coordinate, so the tolerance does too: 1e-4 up to 16, and
        // 3.75e-4 at 60.
        const double tol = 1e-4 * std::max(1.0, std::max(std::fabs(ax), std::fabs(ay)) / 16.0);
        EXPECT_NEAR(x0, ax, tol);
        EXPECT_NEAR(y0, ay, tol);
        EXPECT_NEAR(x1, bx, tol);
        EXPECT_NEAR(y1, by, tol);
    }
    // Keeps the test from passing with few ends compared, since rejected and grazing lines skip
    // the checks above.
    EXPECT_GT(accepted, 500);
}

namespace {

// Sum of the gray levels of a binary PGM, -1 when it cannot be read.
double PgmSum(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    in >> magic >> w >> h >> maxv;
    // Skips the single whitespace byte between the header and the pixels. Left in place, it would
    // be read as the first pixel and shift all the others.
    in.get();
    if (magic != "P5" || w <= 0 || h <= 0 || maxv != 255)
        return -1;
    std::vector<unsigned char> data(size_t(w) * h);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    // A short file counts as unreadable too, so a partly written image cannot yield a plausible
    // sum.
    if (!in)
        return -1;
    double sum = 0;
    for (unsigned char v : data)
        sum += v;
    return sum;
}

}  // namespace

// Anti-aliased lines one pixel wide carry about as much light as a one-pixel-wide band:
// ImageMagick's stroke of width 16 drawn without anti-aliasing at 16 times the size and
// box-filtered down. Its anti-aliased stroke of width 1 spreads over a wider band (a sixth more
// light than the band); that ratio is printed, not held.
TEST(PB_LineScanner, AntiAliasedIntensityAgainstImageMagick)
{
    if (!testtools::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder dir;
    std::mt19937 gen(1520);
    std::uniform_real_distribution<float> c(8.0f, 120.0f);
    // Draws the same line with ImageMagick and returns its light. At scale 16 the canvas is 2048
    // pixels square and the stroke 16 wide, and the box filter averages each 16 x 16 block into
    // one pixel. At scale 1 the stroke is anti-aliased and not resized.
    auto magick = [&](const std::string& out, float x0, float y0, float x1, float y1, int scale) {
        // ImageMagick puts pixel centres on whole coordinates; ours are at half pixels.
        char draw[160];
        // The shift is applied after scaling because it is half a pixel of the enlarged canvas:
        // 10.5 becomes 167.5 at scale 16 and 10 at scale 1.
        std::snprintf(draw, sizeof draw, "line %.4f,%.4f %.4f,%.4f", x0 * scale - 0.5, y0 * scale - 0.5,
                      x1 * scale - 0.5, y1 * scale - 0.5);
        const std::string size = std::to_string(128 * scale) + "x" + std::to_string(128 * scale);
        std::vector<std::string> argv = {"convert", "-size", size, "xc:black"};
        // In ImageMagick the plus form switches the setting off. It has to come before -draw,
        // because the arguments take effect in order.
        if (scale > 1)
            argv.push_back("+antialias");
        for (const char* a : {"-fill", "none", "-stroke", "white", "-strokewidth"})
            argv.push_back(a);
        argv.push_back(std::to_string(scale));
        argv.push_back("-draw");
        argv.push_back(draw);
        if (scale > 1)
            for (const char* a : {"-filter", "box", "-resize", "128x128"})
                argv.push_back(a);
        for (const char* a : {"-colorspace", "gray", "-depth", "8"})
            argv.push_back(a);
        argv.push_back(out);
        const testtools::ToolResult r = testtools::RunTool(argv, 60);
        EXPECT_EQ(r.status, 0) << r.out;
        return PgmSum(out);
    };
    for (int i = 0; i < 8; ++i) {
        float x0 = c(gen), y0 = c(gen), x1 = c(gen), y1 = c(gen);
        if (std::hypot(x1 - x0, y1 - y0) < 48.0f) {
            // Cancels the loop's increment, so a line that is too short is replaced by the next
            // random one and eight lines are still compared.
            --i;
            continue;
        }
        PB_ScanFixture f(128, 128, 32);
        CPB_LineScanner ls;
        Aim(ls, f);
        ls.SetColor(0xFFFFFFu);
        ls.RealLineTo(x0, y0, x1, y1);
        double ours = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                ours += f.Pixel(x, y) & 0xFF;
        const std::string base = dir.Path() + "/line" + std::to_string(i);
        const double band = magick(base + "-band.pgm", x0, y0, x1, y1, 16);
        const double stroke = magick(base + "-stroke.pgm", x0, y0, x1, y1, 1);
        // Catches the -1 of an unreadable image as well as an empty one, before either sum is used
        // as a divisor.
        ASSERT_GT(band, 0);
        ASSERT_GT(stroke, 0);
        std::printf("line %.2f,%.2f %.2f,%.2f: ours / band %.3f, ours / anti-aliased stroke %.3f\n", x0, y0,
                    x1, y1, ours / band, ours / stroke);
        // The band is a little wider than a pixel (about 1/16) and the coverage estimate of a slanted
        // line leaves out one sample at the end rows of a three-row column (up to a twelfth).
        EXPECT_GT(ours / band, 0.88);
        EXPECT_LT(ours / band, 1.05);
    }
}

// NaN and infinite coordinates, depths and colours draw nothing outside the bucket and never trap.
TEST(PB_LineScanner, BadNumbersDrawNothingOutside)
{
    const float nan = std::nanf(""), inf = INFINITY;
    for (int bits : {16, 32}) {
        PB_ScanFixture f(32, 32, bits);
        CPB_LineScanner ls;
        Aim(ls, f, true);
        f.FillDepth(0);
        ls.SetColor(0xFFFFFFu);
        const float bad[][4] = {
            {nan, 5, 20, 5}, {5, 5, inf, 9}, {-inf, 3, inf, 30}, {1e30f, 1e30f, -1e30f, 4}};
        for (const auto& b : bad) {
            ls.RealLineTo(b[0], b[1], b[2], b[3]);
            // The points are built afresh for each row, so nothing a call does to its arguments
            // carries over. Each bad row goes through the plain, depth, colour and exact depth
            // forms.
            CPB_Point3d p0{b[0], b[1], 0.5f}, p1{b[2], b[3], 0.5f}, c0{nan, inf, -inf}, c1{1e30f, 0, 0};
            ls.RealLineTo(p0, p1);
            ls.RealLineTo(p0, c0, p1, c1);
            ls.RealLineTo(b[0], b[1], 0.5f, b[2], b[3], 0.5f);
        }
        const float points[][2] = {{nan, 5}, {5, inf}, {-inf, 3}, {1e30f, 4}, {5, -1e30f}};
        for (const auto& q : points) {
            ls.PlotPoint(q[0], q[1]);
            ls.PlotPoint(q[0], q[1], nan);
        }
        EXPECT_EQ(CountSet(f), 0);
        // Good ends with bad depths and colours still stay inside.
        CPB_Point3d p0{3, 4, nan}, p1{28, 20, inf}, c0{nan, inf, -inf}, c1{1e30f, 0, 0};
        // These lines may draw, since their x and y are good. Only the guards are checked after
        // them, not the pixel count.
        ls.RealLineTo(p0, p1);
        ls.RealLineTo(p0, c0, p1, c1);
        CPB_Point3d huge{1e30f, -1e30f, nan};
        ls.SetColor(&huge);
        // Channels are clamped one by one: 1e30 gives 255, -1e30 gives 0, and NaN also gives 0.
        EXPECT_EQ(ls.mColor, 0xFF0000u);
        EXPECT_TRUE(f.GuardsIntact());
    }
}

// Anti-aliased lines written into a 32-bit bucket equal the pixel hook's weights blended in order
// (per byte d + floor((s - d) * w / 256)), whether the band touches the clip or not.
TEST(PB_LineScanner, BucketMatchesTheHookWeights)
{
    std::mt19937 gen(15210);
    std::uniform_real_distribution<float> c(-8.0f, 72.0f);
    for (int i = 0; i < 300; ++i) {
        PB_ScanFixture f(64, 64, 32), ref(64, 64, 32);
        // Both buckets start from the same random content, so any difference at the end comes from
        // the blending.
        f.FillRandom(uint32_t(i), 0, 0);
        ref.FillRandom(uint32_t(i), 0, 0);
        CPB_LineScanner ls;
        Aim(ls, f);
        ls.mClip = CPB_Rect{3, 5, 60, 57};
        // Runs through the opacities 128 to 256 and starts again at i = 129. The recorded weights
        // already include the opacity, so the replay below does not apply it again.
        ls.SetAlpha(unsigned(128 + i % 129));
        const uint32_t colour = 0x00FFFFFFu & uint32_t(gen());
        ls.SetColor(colour);
        const float x0 = c(gen), y0 = c(gen), x1 = c(gen), y1 = c(gen);
        ls.RealLineTo(x0, y0, x1, y1);
        gHits.clear();
        // Set only after the first draw, because a hooked scanner hands its pixels over instead of
        // writing them. The second call repeats the same line with the same state.
        ls.mPixelHook = RecordPixel;
        ls.RealLineTo(x0, y0, x1, y1);
        // The order of the hits matters: if a pixel is reported twice, the second blend starts
        // from the result of the first.
        for (const Hit& h : gHits) {
            const uint32_t d = ref.Pixel(h.x, h.y);
            uint32_t out = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                const int dv = int(d >> sh & 0xFF), sv = int(colour >> sh & 0xFF);
                // Rounding is downward, not toward zero, which shows when the colour is darker
                // than the background. With d = 200, s = 0 and w = 100 the product is -78.125, so
                // 79 is taken off and 121 remains, where truncation would leave 122.
                out |= uint32_t(dv + int(std::floor((sv - dv) * int(h.weight) / 256.0))) << sh;
            }
            ref.SetPixel(h.x, h.y, out);
        }
        std::string where;
        ASSERT_TRUE(f.SameAs(ref, &where))
            << "line " << i << " " << x0 << "," << y0 << " " << x1 << "," << y1 << ": " << where;
    }
}
