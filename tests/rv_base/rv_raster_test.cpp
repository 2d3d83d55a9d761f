/*
 * Checks the polygon rasteriser by drawing small shapes into test images and comparing the pixels
 * with independently worked values. Most tests give a polygon in pixels, turn it into a view-unit
 * record with MakePoly and send it to the fixed-point walker (DrawPoly) or the float walker
 * (DrawPoly_f); span tests call Scanline and Scanline_f directly. The two walkers sample x at
 * different places, pixel centres and pixel corners, so expectations are computed per walker.
 * Coverage tests count fills in the alpha channel. The shading tables are shared by all
 * rasterisers and built by the first SetDest, so a test that reads them has to call SetDest
 * beforehand.
 */
#include "rv_base/rv_raster.h"

#include "image_fixture.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_palette.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Packs alpha into the lowest byte and blue into the highest, so Argb(255, 200, 100, 50) is
// 0x3264C8FF. Channels are not masked: a value above 255 spills into the next channel up.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (b << 24) | (g << 16) | (r << 8) | a;
}

// Converts to 16.16 fixed point, truncating toward zero, so Fixed(-3.2) is -209715 and lies a hair
// to the right of -3.2. The value has to stay within about ±32768 to fit 32 bits.
int32_t Fixed(double v)
{
    return static_cast<int32_t>(v * 65536.0);
}

struct Point {
    float x, y;
};

// A polygon given in pixels (y down) as a record in view units of an image of that size; colour and
// shade 1, texture coordinates 0.
RV_poly MakePoly(uint8_t mode, const std::vector<Point>& pixels, int width, int height)
{
    RV_poly p;
    p.mode = mode;
    p.count = static_cast<int32_t>(pixels.size());
    const float hw = width * 0.5f, hh = height * 0.5f;
    // There is no check against the record's capacity, so callers must not pass more points than
    // it has vertices.
    for (size_t i = 0; i < pixels.size(); ++i) {
        float* v = p.vertex[i];
        // Both axes are divided by half the height, which keeps view units square. In a 20 x 10
        // image hw is 10 and hh is 5, so pixel (6, 3) becomes (-0.8, 0.4).
        v[RV_poly::kX] = (pixels[i].x - hw) / hh;
        v[RV_poly::kY] = (hh - pixels[i].y) / hh;
        v[RV_poly::kShade] = 1.0f;
        // Relies on the colour slots from kR to kA being consecutive. Record colours run from 0 to
        // 1, while the span functions take the same slots in the range 0 to 255.
        for (int k = RV_poly::kR; k <= RV_poly::kA; ++k)
            v[k] = 1.0f;
    }
    return p;
}

// Where the rasteriser puts a record's vertices, computed the same way in single precision.
std::vector<Point> PixelsOf(const RV_poly& p, int width, int height)
{
    // Undoes MakePoly from the stored floats instead of reusing the pixel coordinates, so the
    // rounding of the conversion is part of the reference too.
    const float hw = width * 0.5f, hh = height * 0.5f;
    std::vector<Point> out;
    for (int i = 0; i < p.count; ++i)
        out.push_back({p.vertex[i][RV_poly::kX] * hh + hw, hh - p.vertex[i][RV_poly::kY] * hh});
    return out;
}

// Reference coverage of a convex polygon by the pixel-centre rule: row j when top < j + 0.5 <= bottom,
// pixel i when the left boundary is strictly left of i + 0.5 and the right one at or right of it
// (pixel corners instead of centres in x for the float walker). 1 covered, 0 not, -1 too close to a
// boundary to tell (within eps pixels).
std::vector<int> ReferenceCoverage(const std::vector<Point>& v, int width, int height, bool cornersInX,
                                   double eps)
{
    std::vector<int> cov(static_cast<size_t>(width) * height, 0);
    double top = 1e30, bottom = -1e30;
    for (const Point& p : v) {
        top = std::min(top, double(p.y));
        bottom = std::max(bottom, double(p.y));
    }
    for (int j = 0; j < height; ++j) {
        const double cy = j + 0.5;
        // A row whose centre nearly touches the top or bottom could go either way after rounding,
        // so the whole row is marked undecided.
        if (std::fabs(cy - top) < eps || std::fabs(cy - bottom) < eps) {
            for (int i = 0; i < width; ++i)
                cov[j * width + i] = -1;
            continue;
        }
        if (!(top < cy && cy <= bottom))
            continue;
        // The limits start inverted. A row that no edge crosses keeps xl above xr, and no pixel
        // passes the test below.
        double xl = 1e30, xr = -1e30;
        for (size_t e = 0; e < v.size(); ++e) {
            const Point& a = v[e];
            // The modulo adds the closing edge from the last vertex back to the first.
            const Point& b = v[(e + 1) % v.size()];
            const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            // A horizontal edge would divide by zero in the interpolation; its end points are
            // already supplied by the neighbouring edges.
            if (a.y == b.y || cy < y0 || cy > y1)
                continue;
            const double x = a.x + (cy - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            // Taking the smallest and largest crossing is enough because the polygon is convex. A
            // row through a vertex meets two edges at the same x, which does no harm to a minimum
            // or maximum.
            xl = std::min(xl, x);
            xr = std::max(xr, x);
        }
        for (int i = 0; i < width; ++i) {
            // With limits 10.2 and 12.2, centres 10.5 and 11.5 select pixels 10 and 11, while the
            // corner rule selects 11 and 12.
            const double cx = cornersInX ? i : i + 0.5;
            if (std::fabs(cx - xl) < eps || std::fabs(cx - xr) < eps)
                cov[j * width + i] = -1;
            else
                cov[j * width + i] = (xl < cx && cx <= xr) ? 1 : 0;
        }
    }
    return cov;
}

// The counting fill: mode 13 with a one-texel texture of alpha 1 adds 1 to the alpha of every pixel it
// covers (the destination starts transparent).
struct CountingRaster {
    // The counter texture is a member because the rasteriser keeps pointers to its rows after
    // SetTexture. The target image has to outlive this object for the same kind of reason: drawing
    // happens later, through raster.
    CountingRaster(TestImage& target) : counter(1, 1, 32)
    {
        // The alpha of 1 does the counting: a pixel filled twice ends with alpha 2, a missed one
        // with 0. The colour plays no part in the count.
        counter.Set(0, 0, Argb(1, 10, 20, 30));
        raster.SetDest(target.Get(), nullptr);
        raster.SetTexture(counter.Get());
    }
    RV_Raster raster;
    TestImage counter;
};

class RasterProbe : public RV_Raster {
public:
    // Exposes the row table without passing on ownership; the pointer may go stale at the next
    // SetTexture.
    uint8_t* const* TextureRows() const { return fTextureRows.get(); }
};

// ---- Span limits ---------------------------------------------------------------------------------------

struct SpanCase {
    const char* name;
    double left, right;
    std::vector<int> fixedPixels;  // filled by Scanline
    std::vector<int> floatPixels;  // filled by Scanline_f
};

// Feeds the same limits to both walkers and collects the columns they fill. The left limit is
// exclusive and the right one inclusive: from 10.5 to 12.5 the centre of pixel 10 is dropped and
// that of pixel 12 kept, giving 11 and 12.
TEST(RasterSpans, LimitsFollowThePixelCentreAndCornerRules)
{
    const SpanCase cases[] = {
        {"10.2 to 12.2", 10.2, 12.2, {10, 11}, {11, 12}},
        {"10.5 to 12.5", 10.5, 12.5, {11, 12}, {11, 12}},
        {"10.5 to 10.5", 10.5, 10.5, {}, {}},
        {"10.4 to 10.5", 10.4, 10.5, {10}, {}},
        {"past the right edge", 17.2, 40.0, {17, 18, 19}, {18, 19}},
        {"wholly left", -9.0, -0.6, {}, {}},
        {"wholly right", 20.5, 30.0, {}, {}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Three rows, with the span on the middle one, so that a write to a neighbouring row is
        // noticed.
        TestImage fixedImage(20, 3, 32), floatImage(20, 3, 32);
        RV_Raster fixedRaster, floatRaster;
        fixedRaster.SetDest(fixedImage.Get(), nullptr);
        floatRaster.SetDest(floatImage.Get(), nullptr);
        // Mode 0 takes its colour from SetColor. The float span is drawn in mode 3, which reads
        // the colour slots of its end points, filled below.
        fixedRaster.SetColor(255, 255, 255);
        int first[RV_poly::kSlots] = {}, second[RV_poly::kSlots] = {};
        first[RV_poly::kX] = Fixed(c.left);
        second[RV_poly::kX] = Fixed(c.right);
        fixedRaster.Scanline(1, first, second, 0);
        float firstF[RV_poly::kSlots] = {}, secondF[RV_poly::kSlots] = {};
        firstF[RV_poly::kX] = static_cast<float>(c.left);
        secondF[RV_poly::kX] = static_cast<float>(c.right);
        for (int k = RV_poly::kR; k <= RV_poly::kA; ++k)
            firstF[k] = secondF[k] = 255.0f;
        floatRaster.Scanline_f(1, firstF, secondF, 3);
        std::vector<int> fixedFilled, floatFilled;
        for (int x = 0; x < 20; ++x) {
            if (fixedImage.At(x, 1) != 0)
                fixedFilled.push_back(x);
            if (floatImage.At(x, 1) != 0)
                floatFilled.push_back(x);
            // The OR of the four neighbouring pixels is zero exactly when none of them was
            // touched.
            EXPECT_EQ(fixedImage.At(x, 0) | fixedImage.At(x, 2) | floatImage.At(x, 0) | floatImage.At(x, 2),
                      0u);
        }
        EXPECT_EQ(fixedFilled, c.fixedPixels);
        EXPECT_EQ(floatFilled, c.floatPixels);
    }
}

// A span that begins left of the image must move its attributes forward to pixel 0, not start
// there with the values of its left end.
TEST(RasterSpans, SpanEnteringFromTheLeftAdvancesItsAttributes)
{
    TestImage image(12, 1, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    // Pixels -3 ... 6 have their centres in (-3.2, 6.8]; red steps by 10 per pixel from 0 to 90.
    int first[RV_poly::kSlots] = {}, second[RV_poly::kSlots] = {};
    first[RV_poly::kX] = Fixed(-3.2);
    second[RV_poly::kX] = Fixed(6.8);
    second[RV_poly::kR] = Fixed(90.0);
    raster.Scanline(0, first, second, 2);
    // Ten pixels make nine steps, and 90 / 9 is 10 per pixel. Pixels -3, -2 and -1 are cut off, so
    // pixel 0 starts at 30 and pixel 6 reaches 90.
    for (int x = 0; x <= 6; ++x)
        EXPECT_EQ(image.At(x, 0), Argb(255, 30 + 10 * x, 0, 0)) << "pixel " << x;
    EXPECT_EQ(image.At(7, 0), 0u);

    // The float span interpolates exactly at the pixel positions: pixel i gets 10 (i + 3.25).
    TestImage floatImage(12, 1, 32);
    RV_Raster floatRaster;
    floatRaster.SetDest(floatImage.Get(), nullptr);
    float firstF[RV_poly::kSlots] = {}, secondF[RV_poly::kSlots] = {};
    firstF[RV_poly::kX] = -3.25f;
    secondF[RV_poly::kX] = 6.75f;
    firstF[RV_poly::kA] = secondF[RV_poly::kA] = 255.0f;
    secondF[RV_poly::kR] = 100.0f;
    floatRaster.Scanline_f(0, firstF, secondF, 3);
    // The limits are 10 pixels apart and red rises by 100, so the slope is 10. Pixel 0 gets 10 ·
    // 3.25 = 32.5, stored as 32.
    for (int x = 0; x <= 6; ++x)
        EXPECT_EQ(floatImage.At(x, 0), Argb(255, 32 + 10 * x, 0, 0)) << "pixel " << x;
}

// Compares the span's step and its wrapped 32-bit sums with 64-bit arithmetic, for end values
// whose difference can be as large as 65520.0 in 16.16, about twice what a signed 32-bit number
// holds.
TEST(RasterSpans, StepsAreTheTruncatedQuotientEvenBeyond32Bits)
{
    const unsigned seed = 99173u;
    // The seed is printed and also traced, so a failing run can be repeated from its output.
    std::printf("[ seed ] RasterSpans.StepsAreTheTruncatedQuotientEvenBeyond32Bits: %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> value(-0x7FF80000, 0x7FF80000);
    std::uniform_int_distribution<int32_t> length(1, 65520);
    // The outer two are -32760.0 and 32760.0 in 16.16; the others sit around zero and around one
    // whole unit.
    const int64_t edges[] = {-0x7FF80000, 0x7FF80000, 0, 1, -1, 65535, -65536};
    for (int i = 0; i < 20000; ++i) {
        // The first 49 rounds go through all ordered pairs of the seven edge values, i % 7
        // choosing the start and i / 7 the end. The lengths used there run from 1 to 54001 and
        // include the one-pixel span, which has no steps at all.
        const int32_t len = i < 49 ? (i % 7) * 9000 + 1 : length(rng);
        const int32_t a = i < 49 ? static_cast<int32_t>(edges[i % 7]) : value(rng);
        const int32_t b = i < 49 ? static_cast<int32_t>(edges[i / 7]) : value(rng);
        // Pixels xl = -(len - 1) / 2 ... xl + len - 1: the span enters from the left of the image.
        const int32_t xl = -(len - 1) / 2;
        int32_t first[RV_poly::kSlots] = {}, second[RV_poly::kSlots] = {};
        // Multiplied rather than shifted because xl can be negative. The start lies half a pixel
        // before the centre of pixel xl, so that pixel belongs to the span.
        first[RV_poly::kX] = xl * 65536;
        // Adding half a pixel puts the limit exactly on the centre of the last pixel, which the
        // inclusive right side still takes in.
        second[RV_poly::kX] = (xl + len - 1) * 65536 + 0x8000;
        first[RV_poly::kZ] = a;
        second[RV_poly::kZ] = b;
        RVi_FixedSpan<RVi_SlotBit(RV_poly::kZ)> span;
        // The width of 70000 exceeds every length drawn here, so only the left side is clipped.
        ASSERT_TRUE(span.Setup(70000, first, second));
        ASSERT_EQ(span.x0, 0);
        ASSERT_EQ(span.count, xl + len);
        const int64_t steps = len - 1;
        // The subtraction has to be done in 64 bits, and a single-pixel span must not divide by
        // zero. Division truncates toward zero, for negative slopes too.
        const int64_t expected = steps == 0 ? 0 : (static_cast<int64_t>(b) - a) / steps;
        ASSERT_EQ(static_cast<int32_t>(span.step[RV_poly::kZ]), static_cast<int32_t>(expected))
            << a << " to " << b << " over " << steps;
        // Values reached by wrapped 32-bit sums are the exact 64-bit ones: at pixel 0 and the last.
        ASSERT_EQ(span.Value(RV_poly::kZ), static_cast<int64_t>(a) - xl * expected);
        // Unsigned sums wrap modulo 2^32 without undefined behaviour. The true end value lies
        // between a and b and so fits 32 signed bits, which is why the wrapped sum turns back into
        // exactly that value.
        uint32_t v = span.val[RV_poly::kZ];
        v += span.step[RV_poly::kZ] * static_cast<uint32_t>(span.count - 1);
        ASSERT_EQ(static_cast<int32_t>(v), static_cast<int64_t>(a) + expected * steps);
    }
}

// ---- Colours, formats and shading tables -------------------------------------------------------------

TEST(RasterFormats, FlatShadedAndGouraudPixelsInEveryFormat)
{
    const RV_Palette* system = RV_Palette::SystemPalette();
    const uint8_t index = system->IndexFromColor(200, 100, 50);
    {
        // The shading tables are built by the first SetDest; the expectations below read them.
        TestImage warm(1, 1, 32);
        // This has to come before the cases array, whose initialisers copy entries out of the
        // shading tables.
        RV_Raster first;
        first.SetDest(warm.Get(), nullptr);
    }
    struct Case {
        const char* name;
        int depth;
        uint8_t mode;
        uint32_t expected;
    };
    // The 16-bit flat colour works out as 25 << 10 | 12 << 5 | 6 = 25990. The Gouraud rows expect
    // white because MakePoly sets the vertex colours to 1, so the colour given to SetColor has no
    // say there.
    const Case cases[] = {
        {"flat 32", 32, 0, Argb(255, 200, 100, 50)},
        {"flat 16 is 5-5-5", 16, 0, (200u >> 3) << 10 | (100u >> 3) << 5 | (50u >> 3)},
        {"flat 8 is the palette index", 8, 0, index},
        {"shaded 32 uses the palette entry", 32, 1, RV_Raster::gShadingTable32[index][127]},
        {"shaded 16", 16, 1, RV_Raster::gShadingTable15[index][127]},
        {"shaded 8", 8, 1, RV_Raster::gShadingTable8[index][127]},
        {"gouraud 32", 32, 2, Argb(255, 255, 255, 255)},
        {"gouraud 16", 16, 2, 0x7FFFu},
        {"gouraud 8", 8, 2, system->IndexFromColor(255, 255, 255)},
        {"gouraud with alpha 32", 32, 3, Argb(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(8, 8, c.depth);
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        raster.SetColor(200, 100, 50);
        RV_poly p = MakePoly(c.mode, {{1, 1}, {7, 1}, {7, 7}, {1, 7}}, 8, 8);
        for (int i = 0; i < 4; ++i)
            p.vertex[i][RV_poly::kShade] = 0.5f;  // 127.5 -> 127
        raster.DrawPoly(&p);
        const uint32_t got = image.At(4, 4);
        EXPECT_EQ(got, c.expected);
        // The square starts at pixel 1, so the corner pixel shows whether anything was drawn
        // outside it.
        const uint32_t outside = image.At(0, 0);
        EXPECT_EQ(outside, 0u);
    }
}

TEST(RasterFormats, ThirtyTwoBitPixelsAreAlphaRedGreenBlueInMemory)
{
    TestImage image(4, 4, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    raster.SetColor(0x11, 0x22, 0x33);
    RV_poly p = MakePoly(0, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 4, 4);
    raster.DrawPoly(&p);
    // Read byte by byte, so the check covers the order in memory and not just the value of a
    // 32-bit word.
    const uint8_t* px = image.PixelPtr(2, 2);
    EXPECT_EQ(px[0], 0xFF);
    EXPECT_EQ(px[1], 0x11);
    EXPECT_EQ(px[2], 0x22);
    EXPECT_EQ(px[3], 0x33);
}

TEST(RasterShadingTables, BlackAtZeroEntryAtHalfWhiteAtFull)
{
    TestImage image(2, 2, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    ASSERT_TRUE(RV_Raster::gTablesInit.load());
    const RV_palette* system = RV_Palette::SystemPalette()->Palette();
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RV_Raster::gShadingTable32[i][0], Argb(255, 0, 0, 0));
        // The mask drops the palette entry's own low byte and puts an alpha of 255 in its place;
        // the three colour channels must come through unchanged at shade 128.
        EXPECT_EQ(RV_Raster::gShadingTable32[i][128], (system->entries[i] & 0xFFFFFF00u) | 0xFFu);
        EXPECT_EQ(RV_Raster::gShadingTable32[i][255], Argb(255, 255, 255, 255));
        EXPECT_EQ(RV_Raster::gShadingTable15[i][255], 0x7FFF);
        const rgb_color c = RV_ColorOps::UnpackColor32(system->entries[i]);
        // Below 128 each channel is c · j / 128, truncated.
        const uint32_t r64 = c.r * 64u / 128u, g64 = c.g * 64u / 128u, b64 = c.b * 64u / 128u;
        // At shade 64 a channel of 200 becomes 200 · 64 / 128 = 100.
        EXPECT_EQ(RV_Raster::gShadingTable32[i][64], Argb(255, r64, g64, b64));
        // The 8-bit table holds the palette index found for the already shaded colour. The lookup
        // is indexed by 5-5-5 bits: a shaded colour of 100, 50, 25 reads entry 12 << 10 | 6 << 5 |
        // 3.
        EXPECT_EQ(RV_Raster::gShadingTable8[i][64],
                  system->lookup[(r64 >> 3) << 10 | (g64 >> 3) << 5 | (b64 >> 3)]);
    }
}

TEST(RasterShadingTables, ComeFromTheSystemPaletteWhateverTheFirstCallerPasses)
{
    // Another destination palette: the tables still hold the system palette's colours.
    RV_Palette grey;
    ASSERT_EQ(grey.InitializeGeneric(true), 0);
    TestImage image(2, 2, 8);
    RV_Raster raster;
    // The grey palette belongs to this destination alone. Whether this call builds the tables or
    // finds them built by an earlier test, their contents must be the same.
    raster.SetDest(image.Get(), grey.Palette());
    const RV_palette* system = RV_Palette::SystemPalette()->Palette();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(RV_Raster::gShadingTable32[i][128], (system->entries[i] & 0xFFFFFF00u) | 0xFFu);
}

TEST(RasterShadingTables, RasterisersOnSeveralThreadsDrawLikeOne)
{
    // Each thread its own rasteriser and image; the shared tables are built once and only read.
    const int w = 48, h = 40;
    // Everything a thread changes is local to it or in its own image; the captured w and h are
    // constants.
    auto render = [&](TestImage& image) {
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        for (int i = 0; i < 20; ++i) {
            // Over the 20 rounds the channels stay between 0 and 228, so the narrowing casts lose
            // nothing.
            raster.SetColor(static_cast<unsigned char>(12 * i), static_cast<unsigned char>(200 - 7 * i), 90);
            // Alternates between mode 1, which reads the shared tables, and mode 2, which uses the
            // vertex colours.
            RV_poly p = MakePoly(i % 2 == 0 ? 1 : 2,
                                 {{1.0f + i, 2.0f}, {46.0f, 3.0f + i}, {20.0f - i * 0.5f, 38.0f}}, w, h);
            for (int k = 0; k < 3; ++k)
                p.vertex[k][RV_poly::kShade] = 0.1f * k + 0.02f * i;
            p.vertex[1][RV_poly::kG] = 0.3f;
            raster.DrawPoly(&p);
        }
    };
    std::vector<std::unique_ptr<TestImage>> images;
    for (int t = 0; t < 5; ++t)
        images.push_back(std::make_unique<TestImage>(w, h, 32));
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so the image has to be wrapped in std::ref to be drawn
    // into directly.
    for (int t = 1; t < 5; ++t)
        threads.emplace_back(render, std::ref(*images[t]));
    for (std::thread& t : threads)
        t.join();
    // The reference image is drawn after the join. If nothing in the process has called SetDest
    // before, the table build therefore happens while the four threads are starting, not ahead of
    // them on this thread.
    render(*images[0]);
    for (int t = 1; t < 5; ++t)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(images[t]->At(x, y), images[0]->At(x, y))
                    << "thread " << t << " at " << x << ", " << y;
}

// ---- Fill rule and shared edges -------------------------------------------------------------------------

TEST(RasterFillRule, BottomCentreRowIsFilledTopCentreRowIsNot)
{
    TestImage image(16, 16, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    // Vertices at pixel centres: rows 2.5 (top) and 9.5 (bottom), a wide base so row 9 has pixels.
    RV_poly p = MakePoly(0, {{2.5f, 2.5f}, {13.5f, 9.5f}, {2.5f, 9.5f}}, 16, 16);
    raster.DrawPoly(&p);
    // Looks for a filled pixel anywhere in the row, because the triangle is narrow near its top:
    // row 3 runs from 2.5 to about 4.07.
    auto rowFilled = [&](int y) {
        for (int x = 0; x < 16; ++x)
            if (image.At(x, y) != 0)
                return true;
        return false;
    };
    // Row 2 has its centre exactly on the top vertex and is excluded; row 9 has its centre exactly
    // on the base and is included. Two shapes stacked at such a height therefore share no row and
    // leave no gap.
    EXPECT_FALSE(rowFilled(2));
    EXPECT_TRUE(rowFilled(3));
    EXPECT_TRUE(rowFilled(9));
    EXPECT_FALSE(rowFilled(10));
}

// Compares the fill counts with 1 for covered, 0 for empty and a negative number for undecided. A
// failed ASSERT returns from this helper only, and the calling test goes on.
void ExpectCountsMatch(const TestImage& image, const std::vector<int>& expected, const char* what)
{
    const int w = image.Width(), h = image.Height();
    int checked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int count = A(image.At(x, y));
            // Tested before undecided pixels are skipped, so a double fill is caught even next to
            // an edge, where the expected count is unknown.
            ASSERT_LE(count, 1) << what << ": pixel (" << x << ", " << y << ") filled twice";
            const int e = expected[y * w + x];
            if (e < 0)
                continue;
            ++checked;
            ASSERT_EQ(count, e) << what << ": pixel (" << x << ", " << y << ")";
        }
    // Guards against a reference that marks the whole image undecided, which would pass without
    // comparing anything.
    EXPECT_GT(checked, 0);
}

// Whether p is inside triangle abc, boundary included within eps pixels.
bool InsideClosed(Point p, Point a, Point b, Point c, double eps)
{
    // The cross product divided by the edge length is the signed distance from the edge's line, so
    // eps can be given in pixels. An edge of zero length divides by 1 instead.
    auto side = [](Point u, Point v, Point q) {
        const double len = std::hypot(double(v.x) - u.x, double(v.y) - u.y);
        return ((double(v.x) - u.x) * (double(q.y) - u.y) - (double(v.y) - u.y) * (double(q.x) - u.x)) /
               (len > 0 ? len : 1.0);
    };
    const double d0 = side(a, b, p), d1 = side(b, c, p), d2 = side(c, a, p);
    // Both sign patterns are accepted, so the triangle may be given in either winding order.
    return (d0 >= -eps && d1 >= -eps && d2 >= -eps) || (d0 <= eps && d1 <= eps && d2 <= eps);
}

double DistanceToSegment(Point p, Point a, Point b)
{
    const double vx = double(b.x) - a.x, vy = double(b.y) - a.y;
    const double len2 = vx * vx + vy * vy;
    // Projects p onto the line as a fraction of the segment; the clamp below then limits it to the
    // two end points. For the segment (0, 0) to (2, 0) and p = (3, 4), t goes from 1.5 to 1 and
    // the distance is measured from (2, 0). A zero-length segment counts as the point a.
    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * vx - p.x, a.y + t * vy - p.y);
}

TEST(RasterFillRule, TrianglesSharingAnEdgeFillItsPixelsExactlyOnce)
{
    const unsigned seed = 20240611u;
    std::printf("[ seed ] RasterFillRule.TrianglesSharingAnEdgeFillItsPixelsExactlyOnce: %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-6.0f, 70.0f);
    const int w = 64, h = 48;
    const double eps = 0.01;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // A, C shared; B and D on opposite sides of AC.
        Point a{coord(rng), coord(rng) * 0.7f}, c{coord(rng), coord(rng) * 0.7f};
        Point b{coord(rng), coord(rng) * 0.7f}, d{coord(rng), coord(rng) * 0.7f};
        // Twice the signed area of the triangle A, C, p. The sign tells the side of AC, and the
        // threshold of 20 below leaves out triangles smaller than 10 square pixels.
        const auto cross = [&](Point p) { return (c.x - a.x) * (p.y - a.y) - (c.y - a.y) * (p.x - a.x); };
        if (std::fabs(cross(b)) < 20.0f || std::fabs(cross(d)) < 20.0f)
            continue;
        // A point and its reflection lie on opposite sides of AC at equal distance, so this brings
        // D across without changing the area. Rounding could still spoil the sign, hence the
        // second test.
        if ((cross(b) > 0) == (cross(d) > 0))
            d = {a.x + c.x - d.x, a.y + c.y - d.y};  // reflect through AC's midpoint
        if ((cross(b) > 0) == (cross(d) > 0))
            continue;
        for (int walker = 0; walker < 2; ++walker) {
            TestImage image(w, h, 32);
            CountingRaster counting(image);
            RV_poly t1 = MakePoly(13, {a, b, c}, w, h);
            // The shared edge runs from A to C here and from C to A in the first triangle, so both
            // walkers must place it identically in either direction.
            RV_poly t2 = MakePoly(13, {a, c, d}, w, h);
            if (walker == 0) {
                counting.raster.DrawPoly(&t1);
                counting.raster.DrawPoly(&t2);
            } else {
                counting.raster.DrawPoly_f(&t1);
                counting.raster.DrawPoly_f(&t2);
            }
            // Pixels away from the four outer edges: once inside the union, else never.
            const std::vector<Point> p1 = PixelsOf(t1, w, h), p2 = PixelsOf(t2, w, h);
            std::vector<int> expected(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The sampling point follows the walker: the pixel centre for the fixed one,
                    // the left end of the pixel at half height for the float one.
                    const Point q{walker == 0 ? x + 0.5f : float(x), y + 0.5f};
                    // Only AB, BC, CD and DA are measured. Leaving AC out keeps the pixels along
                    // the shared edge under test.
                    const double near =
                        std::min({DistanceToSegment(q, p1[0], p1[1]), DistanceToSegment(q, p1[1], p1[2]),
                                  DistanceToSegment(q, p2[1], p2[2]), DistanceToSegment(q, p2[2], p2[0])});
                    // Near a vertex height the top and bottom rule decides about an entire row,
                    // and rounding could tip it, so such rows are left undecided.
                    bool nearRow = false;
                    for (const Point& v : {p1[0], p1[1], p1[2], p2[2]})
                        nearRow = nearRow || std::fabs(q.y - v.y) < eps;
                    if (near < eps || nearRow)
                        expected[y * w + x] = -1;
                    else
                        expected[y * w + x] = InsideClosed(q, p1[0], p1[1], p1[2], eps) ||
                                              InsideClosed(q, p2[0], p2[1], p2[2], eps);
                }
            ExpectCountsMatch(image, expected, walker == 0 ? "fixed" : "float");
        }
    }
}

TEST(RasterFillRule, FanAroundACentreCoversEveryPixelOnce)
{
    const int w = 41, h = 37;
    TestImage image(w, h, 32);
    CountingRaster counting(image);
    // The centre lies inside the image, so all seven triangles meet at a visible point, where gaps
    // and double fills are most likely to appear.
    const Point centre{20.3f, 18.6f};
    const int n = 7;
    std::vector<Point> rim;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * M_PI * i / n + 0.1;
        rim.push_back({static_cast<float>(centre.x + 30.0 * std::cos(angle)),
                       static_cast<float>(centre.y + 30.0 * std::sin(angle))});
    }
    for (int i = 0; i < n; ++i) {
        // The modulo joins the last rim point to the first and closes the fan. Neighbouring
        // triangles share a spoke, which must be filled by one of them.
        RV_poly t = MakePoly(13, {centre, rim[i], rim[(i + 1) % n]}, w, h);
        counting.raster.DrawPoly(&t);
    }
    // The rim lies outside the image: every pixel is covered exactly once.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(A(image.At(x, y)), 1) << "pixel (" << x << ", " << y << ")";
}

TEST(RasterFillRule, RandomTrianglesMatchThePointInTriangleReference)
{
    const unsigned seed = 777001u;
    std::printf("[ seed ] RasterFillRule.RandomTrianglesMatchThePointInTriangleReference: %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // Vertices can fall up to 10 pixels outside the image on every side, so clipping is exercised
    // together with the fill rule.
    std::uniform_real_distribution<float> coordX(-10.0f, 77.0f), coordY(-10.0f, 55.0f);
    const int w = 67, h = 45;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "triangle " << round);
        const std::vector<Point> tri = {
            {coordX(rng), coordY(rng)}, {coordX(rng), coordY(rng)}, {coordX(rng), coordY(rng)}};
        for (int walker = 0; walker < 2; ++walker) {
            TestImage image(w, h, 32);
            CountingRaster counting(image);
            RV_poly p = MakePoly(13, tri, w, h);
            if (walker == 0)
                counting.raster.DrawPoly(&p);
            else
                counting.raster.DrawPoly_f(&p);
            // A triangle is convex, as the reference requires. Pixels within 0.004 of a boundary
            // come back as -1 and are passed over below.
            const std::vector<int> expected = ReferenceCoverage(PixelsOf(p, w, h), w, h, walker == 1, 0.004);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int e = expected[y * w + x];
                    if (e >= 0) {
                        ASSERT_EQ(A(image.At(x, y)), e)
                            << (walker == 0 ? "fixed" : "float") << " pixel (" << x << ", " << y << ")";
                    }
                }
        }
    }
}

TEST(RasterFillRule, LargeCoordinatesStepIn64Bits)
{
    // Spans 30,000 pixels wide: their 16.16 differences do not fit 32 bits. Red falls from 255 at the
    // left vertex to 0 at the right one.
    const int w = 64, h = 32;
    TestImage image(w, h, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    // Single coordinates still fit 16.16, since 30000 · 65536 is below 2^31, but the top edge is
    // 60000 pixels wide and its difference is not.
    const std::vector<Point> tri = {{-30000.0f, -30000.0f}, {30000.0f, -30000.0f}, {32.0f, 30000.0f}};
    RV_poly p = MakePoly(2, tri, w, h);
    p.vertex[1][RV_poly::kR] = 0.0f;
    p.vertex[2][RV_poly::kR] = 0.5f;
    raster.DrawPoly(&p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Barycentric red at the pixel centre.
            const double px = x + 0.5, py = y + 0.5;
            // Weight of the bottom vertex, from 0 at the top edge to 1 at the vertex itself.
            const double l2 = (py + 30000.0) / 60000.0;
            // Weight of the right vertex: the distance from the left edge, which at this height
            // has moved from -30000 toward 32 by the fraction l2, over the full width.
            const double l1 = (px - (-30000.0 + l2 * 30032.0)) / 60000.0;
            // For pixel (0, 0) the weights are about 0.250, 0.250 and 0.500, which gives a red of
            // about 127.6. The tolerance of 2 below allows for truncated steps and the rounding of
            // the positions.
            const double red = 255.0 * (1.0 - l1 - l2) + 127.5 * l2;
            const uint32_t word = image.At(x, y);
            ASSERT_EQ(word & 0xFFu, 255u) << x << ", " << y;
            ASSERT_NEAR(double((word >> 8) & 0xFF), red, 2.0) << x << ", " << y;
        }

    // Beyond ±32760 pixels the float walker serves.
    TestImage far(w, h, 32);
    RV_Raster floatRaster;
    floatRaster.SetDest(far.Get(), nullptr);
    RV_poly huge = MakePoly(3, {{-1.0e6f, -1.0e6f}, {1.0e6f, -1.0e6f}, {0.0f, 1.0e6f}}, w, h);
    floatRaster.DrawPoly_f(&huge);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(far.At(x, y), Argb(255, 255, 255, 255)) << x << ", " << y;
}

// ---- Records, box and settings ------------------------------------------------------------------------

TEST(RasterRecord, DrawingTwiceDrawsInTheSamePlaceAndLeavesTheRecordAlone)
{
    TestImage once(16, 16, 32), twice(16, 16, 32);
    RV_Raster a, b;
    a.SetDest(once.Get(), nullptr);
    b.SetDest(twice.Get(), nullptr);
    RV_poly p = MakePoly(0, {{3, 2}, {12, 5}, {6, 13}}, 16, 16);
    const RV_poly copy = p;
    a.DrawPoly(&p);
    b.DrawPoly(&p);
    b.DrawPoly(&p);
    // The second image must still equal the first afterwards, so the float walker may not add or
    // change a pixel for this mode 0 record either.
    b.DrawPoly_f(&p);
    // A bytewise comparison shows any change to a vertex, even one that would compare equal as a
    // float, such as a changed sign of zero.
    EXPECT_EQ(std::memcmp(&p.vertex, &copy.vertex, sizeof p.vertex), 0);
    EXPECT_EQ(p.count, copy.count);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(once.At(x, y), twice.At(x, y));
}

TEST(RasterRecord, BadRecordsDrawNothing)
{
    TestImage image(8, 8, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    RV_poly none = MakePoly(0, {}, 8, 8);
    RV_poly tooMany = MakePoly(0, {{0, 0}, {8, 0}, {8, 8}, {0, 8}}, 8, 8);
    // The vertices are valid, so it is the count alone that has to make the rasteriser turn the
    // record down.
    tooMany.count = 9;
    RV_poly negative = tooMany;
    negative.count = -1;
    RV_poly notANumber = MakePoly(0, {{0, 0}, {8, 0}, {8, 8}}, 8, 8);
    // One bad coordinate is enough to spoil a record, even though its other vertices are ordinary.
    notANumber.vertex[1][RV_poly::kX] = std::numeric_limits<float>::quiet_NaN();
    RV_poly infinite = MakePoly(0, {{0, 0}, {8, 0}, {8, 8}}, 8, 8);
    infinite.vertex[2][RV_poly::kY] = std::numeric_limits<float>::infinity();
    for (RV_poly* p : {&none, &tooMany, &negative, &notANumber, &infinite}) {
        raster.DrawPoly(p);
        raster.DrawPoly_f(p);
    }
    raster.DrawPoly(nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.At(x, y), 0u);
    float a, b, c, d;
    // A refused record must leave the bounding box empty as well, not just the pixels.
    EXPECT_FALSE(raster.GetBBox(&a, &b, &c, &d));
}

TEST(RasterBox, ClearedOutsideHalfOutsideAndGouraud)
{
    TestImage image(20, 10, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    float minX, minY, maxX, maxY, minZ, maxZ;
    // Before anything is drawn there is no box and no depth range, which both functions report by
    // returning false.
    EXPECT_FALSE(raster.GetBBox(&minX, &minY, &maxX, &maxY));
    EXPECT_FALSE(raster.GetZRange(&minZ, &maxZ));

    const std::vector<std::vector<Point>> outside = {
        {{2, -9}, {8, -9}, {5, -1}},  // above
        {{2, 11}, {8, 11}, {5, 19}},  // below
        {{-9, 2}, {-1, 2}, {-5, 8}},  // left
        {{21, 2}, {29, 2}, {25, 8}},  // right
    };
    for (const auto& tri : outside) {
        RV_poly p = MakePoly(0, tri, 20, 10);
        raster.DrawPoly(&p);
    }
    EXPECT_FALSE(raster.GetBBox(&minX, &minY, &maxX, &maxY));
    EXPECT_FALSE(raster.GetZRange(&minZ, &maxZ));

    // The corners span x from -4 to 6 and y from 2 to 14; clipped to the 20 x 10 image the box
    // becomes 0 to 6 and 2 to 10.
    RV_poly half = MakePoly(0, {{-4, 2}, {6, 3}, {5, 14}}, 20, 10);
    half.vertex[0][RV_poly::kZ] = 0.5f;
    half.vertex[1][RV_poly::kZ] = -0.25f;
    raster.DrawPoly(&half);
    EXPECT_TRUE(raster.GetBBox(&minX, &minY, &maxX, &maxY));
    EXPECT_FLOAT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(minY, 2.0f);
    EXPECT_FLOAT_EQ(maxX, 6.0f);
    EXPECT_FLOAT_EQ(maxY, 10.0f);
    EXPECT_TRUE(raster.GetZRange(&minZ, &maxZ));
    // Depth is reported scaled by 32768: -0.25 gives -8192 and 0.5 gives 16384.
    EXPECT_FLOAT_EQ(minZ, -8192.0f);
    EXPECT_FLOAT_EQ(maxZ, 16384.0f);

    raster.ClearBBox();
    RV_poly gouraud = MakePoly(2, {{3, 1}, {9, 1}, {9, 7}}, 20, 10);
    gouraud.vertex[0][RV_poly::kZ] = 0.5f;
    raster.DrawPoly(&gouraud);
    EXPECT_TRUE(raster.GetBBox(&minX, &minY, &maxX, &maxY));
    EXPECT_FLOAT_EQ(minX, 3.0f);
    EXPECT_FLOAT_EQ(maxY, 7.0f);
    // The Gouraud polygon has a nonzero z at one vertex and updates the box, yet the range stays
    // empty: mode 2 does not record depth, and ClearBBox has removed the earlier range.
    EXPECT_FALSE(raster.GetZRange(&minZ, &maxZ));
}

TEST(RasterSettings, ScanDoublingFillsEvenRowsOnly)
{
    for (bool useFloat : {false, true}) {
        TestImage image(10, 10, 32);
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        raster.SetScanDoubling(true);
        RV_poly p = MakePoly(3, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 10, 10);
        if (useFloat)
            raster.DrawPoly_f(&p);
        else
            raster.DrawPoly(&p);
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(image.At(5, y) != 0, y % 2 == 0) << "row " << y << (useFloat ? " float" : " fixed");
    }
}

// ---- Textures --------------------------------------------------------------------------------------------

// A 32-bit texture whose texel (x, y) has the given alpha and colour (x · 40, y · 40, 7).
void FillTexture(TestImage& t, uint32_t alpha)
{
    // Argb does not mask its channels, so a texture filled this way may be at most 7 texels wide
    // and high; at index 7 the value 280 would spill over.
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x)
            t.Set(x, y, Argb(alpha, x * 40, y * 40, 7));
}

// One span over pixels 0 ... 3 of row 0 with u, v from the given texel coordinates.
void TextureSpan(RV_Raster& raster, uint8_t mode, double u0, double u1, double v)
{
    int first[RV_poly::kSlots] = {}, second[RV_poly::kSlots] = {};
    first[RV_poly::kX] = Fixed(0.0);
    // The right limit lies on the centre of pixel 3, so there are four pixels and three steps: u
    // is u0 at pixel 0 and u1 at pixel 3. Going from 0 to 3 reads one texel per pixel.
    second[RV_poly::kX] = Fixed(3.5);
    first[RV_poly::kU] = Fixed(u0);
    second[RV_poly::kU] = Fixed(u1);
    first[RV_poly::kV] = second[RV_poly::kV] = Fixed(v);
    raster.Scanline(0, first, second, mode);
}

TEST(RasterTextures, CopyMixDifferenceAndKeyedModes)
{
    TestImage texture(4, 2, 32);
    FillTexture(texture, 1);
    struct Case {
        const char* name;
        uint8_t mode;
        uint32_t before;    // destination pixel before
        uint32_t expected;  // at pixel 1 (texel (1, 1))
    };
    const uint32_t t = Argb(1, 40, 40, 7);
    const uint32_t d = Argb(255, 100, 20, 9);
    // The half mix halves both words first, the mask removing the bit shifted in from the
    // neighbouring channel: red gives 20 + 50 = 70 and alpha 0 + 127. The difference takes
    // absolute values, |40 - 100| = 60 and |40 - 20| = 20, and keeps alpha at 255.
    const Case cases[] = {
        {"copy", 9, d, t},
        {"half mix over transparent writes the texel", 10, Argb(0, 100, 20, 9), t},
        {"half mix over opaque averages", 10, d, ((t >> 1) & 0x7F7F7F7Fu) + ((d >> 1) & 0x7F7F7F7Fu)},
        {"difference over transparent writes the texel", 11, Argb(0, 100, 20, 9), t},
        {"difference over opaque", 11, d, Argb(255, 60, 20, 2)},
        {"keyed writes a texel of alpha 1", 12, d, t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(4, 1, 32);
        for (int x = 0; x < 4; ++x)
            image.Set(x, 0, c.before);
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        raster.SetTexture(texture.Get());
        TextureSpan(raster, c.mode, 0.0, 3.0, 1.0);
        EXPECT_EQ(image.At(1, 0), c.expected);
    }
}

TEST(RasterTextures, KeyedFloatNeedsHalfAlphaAndBlendSaturatesAlpha)
{
    TestImage texture(4, 1, 32);
    FillTexture(texture, 1);
    TestImage image(4, 1, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    raster.SetTexture(texture.Get());
    float first[RV_poly::kSlots] = {}, second[RV_poly::kSlots] = {};
    // By the corner rule this covers pixels 0 to 3, so all four are attempted; a texel alpha of 1
    // is too low for the float walker, though the fixed one writes it.
    first[RV_poly::kX] = -0.5f;
    second[RV_poly::kX] = 3.0f;
    second[RV_poly::kU] = 3.0f;
    raster.Scanline_f(0, first, second, 12);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(image.At(x, 0), 0u);

    // Mode 13: destination alpha 200 and texel alpha 100 give alpha 255.
    FillTexture(texture, 100);
    for (int x = 0; x < 4; ++x)
        image.Set(x, 0, Argb(200, 0, 0, 0));
    TextureSpan(raster, 13, 0.0, 3.0, 0.0);
    // The sum of 300 stops at 255 instead of wrapping to 44.
    EXPECT_EQ(image.At(2, 0) & 0xFFu, 255u);
    EXPECT_EQ((image.At(2, 0) >> 8) & 0xFFu, 80u * 100u / 255u);  // M[100][80] + M[155][0]
}

TEST(RasterTextures, UnclampedCoordinatesMapToTheBorderTexels)
{
    TestImage texture(4, 4, 32);
    FillTexture(texture, 255);
    struct Case {
        const char* name;
        float u, v;
        int column, row;
    };
    // Coordinates are scaled by the texture size, so 1.0 becomes 4, one past the last texel, and
    // has to be brought back to 3.
    const Case cases[] = {
        {"1.0 is the last column and row", 1.0f, 1.0f, 3, 3},
        {"beyond 1 is clamped", 7.0f, 1.5f, 3, 3},
        {"negative is the first column and row", -0.5f, -3.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(8, 8, 32);
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        raster.SetTexture(texture.Get());
        RV_poly p = MakePoly(9, {{0, 0}, {8, 0}, {8, 8}, {0, 8}}, 8, 8);
        for (int i = 0; i < 4; ++i) {
            // All vertices get the same coordinates, so the whole square reads a single texel and
            // its two opposite corners can be checked against it.
            p.vertex[i][RV_poly::kU] = c.u;
            p.vertex[i][RV_poly::kV] = c.v;
        }
        raster.DrawPoly(&p);
        EXPECT_EQ(image.At(0, 0), texture.At(c.column, c.row));
        EXPECT_EQ(image.At(7, 7), texture.At(c.column, c.row));
    }
}

// A texture drawn over a rectangle of its own size gives back its texels unchanged: texel j's centre
// lies on pixel j's centre, also at the right and bottom edge (u = width there). The float walker puts
// pixel centres on integer x, so its rectangle starts half a pixel to the left.
TEST(RasterTextures, ATextureAtItsOwnSizeLandsPixelForPixel)
{
    constexpr int kW = 6, kH = 5;
    TestImage texture(kW, kH, 32);
    // Full alpha makes the blending modes replace the destination, so they can be held to the same
    // result as the copy.
    FillTexture(texture, 255);
    struct Case {
        const char* name;
        bool floatWalker;
        uint8_t mode;
        bool repeat;
    };
    const Case cases[] = {
        {"fixed copy", false, 9, false},
        {"fixed blend", false, 13, false},
        {"fixed copy, repeating", false, 9, true},
        {"float nearest", true, 13, false},
        {"float bilinear", true, 14, false},
        {"float nearest, repeating", true, 13, true},
        {"float bilinear, repeating", true, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(kW, kH, 32);
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        raster.SetTexture(texture.Get());
        raster.AllowRepeatingTextures(c.repeat);
        // From -0.5 to 5.5 the corner rule fills pixels 0 to 5, and u at pixel i is (i + 0.5) / 6,
        // the centre of texel i. There the bilinear modes must return that texel alone, without
        // any share of its neighbours.
        const float left = c.floatWalker ? -0.5f : 0.0f;
        RV_poly p = MakePoly(c.mode, {{left, 0}, {left + kW, 0}, {left + kW, kH}, {left, kH}}, kW, kH);
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            p.vertex[i][RV_poly::kU] = uv[i][0];
            p.vertex[i][RV_poly::kV] = uv[i][1];
        }
        if (c.floatWalker)
            raster.DrawPoly_f(&p);
        else
            raster.DrawPoly(&p);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(image.At(x, y), texture.At(x, y)) << x << "," << y;
    }
}

TEST(RasterTextures, RepeatingWrapsNearestTexels)
{
    TestImage texture(3, 1, 32);  // not a power of two: the modulo path
    FillTexture(texture, 255);
    TestImage image(4, 1, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    raster.SetTexture(texture.Get());
    raster.AllowRepeatingTextures(true);
    TextureSpan(raster, 9, -2.0, 4.0, 0.0);  // u = -2, 0, 2, 4 at pixels 0 ... 3
    // Columns are taken modulo 3 with a result that is not negative: -2 becomes 1, where the plain
    // C++ remainder would stay -2, and 4 becomes 1.
    const int expectedColumn[4] = {1, 0, 2, 1};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(image.At(x, 0), texture.At(expectedColumn[x], 0)) << "pixel " << x;
}

TEST(RasterTextures, SampleTextureTransparentAndWrappingCases)
{
    TestImage texture(4, 2, 32);
    FillTexture(texture, 0);
    RV_Raster raster;
    TestImage image(2, 2, 32);
    raster.SetDest(image.Get(), nullptr);
    raster.SetTexture(texture.Get());
    rgb_color c;
    // The texels here still carry colour, but with alpha 0 around the sampling point the result
    // must be zero in every channel.
    raster.SampleTexture(Fixed(1.5), Fixed(0.5), &c);
    EXPECT_EQ((std::array<int, 4>{c.r, c.g, c.b, c.a}), (std::array<int, 4>{0, 0, 0, 0}));

    FillTexture(texture, 255);
    raster.SampleTexture(Fixed(1.5), Fixed(0.0), &c);
    // In this function whole coordinates are texel positions: u = 1.5 lies midway between column 1
    // (red 40) and column 2 (red 80), giving 60. The bilinear spans instead put a texel's centre
    // at j + 0.5.
    EXPECT_EQ((std::array<int, 4>{c.r, c.g, c.b, c.a}), (std::array<int, 4>{60, 0, 7, 255}));

    // u = -0.25 with repeating: between the last column (3, red 120) and the first (0), 3/4 of the way.
    raster.AllowRepeatingTextures(true);
    raster.SampleTexture(Fixed(-0.25), Fixed(0.0), &c);
    // Column 3 contributes a quarter and column 0 the rest: 120 / 4 + 0 = 30.
    EXPECT_EQ(c.r, 30);
    EXPECT_EQ(c.a, 255);
}

TEST(RasterTextures, BilinearBlendAndCallbackModes)
{
    TestImage texture(2, 1, 32);
    texture.Set(0, 0, Argb(255, 0, 0, 0));
    texture.Set(1, 0, Argb(255, 200, 0, 0));
    TestImage image(4, 1, 32);
    RV_Raster raster;
    raster.SetDest(image.Get(), nullptr);
    raster.SetTexture(texture.Get());
    // Texel j's centre is at j + 0.5: u = .5, .75, 1, 1.25 read a quarter of the way on each pixel.
    TextureSpan(raster, 14, 0.5, 1.25, 0.5);
    EXPECT_EQ(image.At(0, 0), Argb(255, 0, 0, 0));
    // At u = 1 the position is midway between the centres 0.5 and 1.5, so half of 200 is read; at
    // 1.25 it is three quarters, 150.
    EXPECT_EQ(image.At(2, 0), Argb(255, 100, 0, 0));
    EXPECT_EQ(image.At(3, 0), Argb(255, 150, 0, 0));

    // Modes 5 and 6 hand the caller's own u and v to the callback.
    struct Seen {
        // The starting value of -1 differs from the coordinates passed below, so a callback that
        // is not called is noticed.
        float u = -1, v = -1;
    } seen;
    // The lambda captures nothing and reaches its state through the data pointer, so seen has to
    // live until drawing is done.
    auto callback = [](float u, float v, void* data) {
        Seen* s = static_cast<Seen*>(data);
        s->u = u;
        s->v = v;
        return rgb_color{10, 20, 30, 40};
    };
    raster.SetTextureCallback(callback, &seen);
    RV_poly p = MakePoly(5, {{0, 0}, {4, 0}, {4, 1}, {0, 1}}, 4, 1);
    for (int i = 0; i < 4; ++i) {
        p.vertex[i][RV_poly::kU] = 0.25f;
        p.vertex[i][RV_poly::kV] = 0.75f;
    }
    raster.DrawPoly_f(&p);
    EXPECT_FLOAT_EQ(seen.u, 0.25f);
    EXPECT_FLOAT_EQ(seen.v, 0.75f);
    // The returned colour is stored as it is, with its alpha of 40 and no blending.
    EXPECT_EQ(image.At(2, 0), Argb(40, 10, 20, 30));
}

TEST(RasterTextures, TexturesOfTheWrongPixelSizeAreRefused)
{
    TestImage bytes(4, 4, 8), words(4, 4, 32);
    for (int y = 0; y < 4; ++y)
        std::memset(bytes.RowPtr(y), 0xFF, 4);
    FillTexture(words, 255);
    struct Case {
        const char* name;
        uint8_t mode;
        bool floatWalker;
        const TestImage* texture;
    };
    const Case cases[] = {
        {"shaded index texture given 32-bit texels", 7, false, &words},
        {"copy given 8-bit texels", 9, false, &bytes},
        {"bilinear given 8-bit texels", 14, false, &bytes},
        {"float bilinear given 8-bit texels", 14, true, &bytes},
        {"float keyed given 8-bit texels", 12, true, &bytes},
        {"no texture at all", 13, false, nullptr},
        {"callback mode without a callback", 5, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage image(8, 8, 32);
        // A new rasteriser per case keeps a texture or callback from an earlier one out of the
        // cases that test their absence.
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        raster.SetTexture(c.texture ? c.texture->Get() : nullptr);
        RV_poly p = MakePoly(c.mode, {{0, 0}, {8, 0}, {8, 8}, {0, 8}}, 8, 8);
        for (int i = 0; i < 4; ++i)
            p.vertex[i][RV_poly::kU] = p.vertex[i][RV_poly::kV] = 0.9f;
        if (c.floatWalker)
            raster.DrawPoly_f(&p);
        else
            raster.DrawPoly(&p);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(image.At(x, y), 0u);
    }
}

TEST(RasterTextures, ShadedIndexTextureOnEveryFormat)
{
    TestImage texture(2, 2, 8);
    // All texels hold index 17, so the result depends on the shade alone and not on the texture
    // coordinates.
    for (int y = 0; y < 2; ++y)
        std::memset(texture.RowPtr(y), 17, 2);
    for (int depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        TestImage image(4, 4, depth);
        RV_Raster raster;
        raster.SetDest(image.Get(), nullptr);
        raster.SetTexture(texture.Get());
        RV_poly p = MakePoly(7, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 4, 4);
        for (int i = 0; i < 4; ++i)
            p.vertex[i][RV_poly::kShade] = 0.5f;  // 127.5 -> 127
        raster.DrawPoly(&p);
        if (depth == 32)
            EXPECT_EQ(image.At(2, 2), RV_Raster::gShadingTable32[17][127]);
        else if (depth == 16)
            EXPECT_EQ(image.At(2, 2), RV_Raster::gShadingTable15[17][127]);
        else
            EXPECT_EQ(image.At(2, 2), RV_Raster::gShadingTable8[17][127]);
    }
}

TEST(RasterTextures, RowTableIsKeptForTheSameHeightAndReplacedForAnother)
{
    // The first two textures differ in width but share the height of 8, which is what the row
    // table depends on; the third has 5 rows.
    TestImage a(4, 8, 32), b(6, 8, 32), c(4, 5, 32);
    RasterProbe raster;
    raster.SetTexture(a.Get());
    uint8_t* const* rows = raster.TextureRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[3], a.RowPtr(3));
    raster.SetTexture(b.Get());
    EXPECT_EQ(raster.TextureRows(), rows);
    // The same array must now point into the second texture: reuse applies to the allocation, not
    // to its contents.
    EXPECT_EQ(rows[3], b.RowPtr(3));
    raster.SetTexture(c.Get());
    ASSERT_NE(raster.TextureRows(), nullptr);
    // The table is fetched again here, because the earlier pointer may refer to an array that has
    // been released.
    EXPECT_EQ(raster.TextureRows()[4], c.RowPtr(4));
    raster.SetTexture(nullptr);
    EXPECT_EQ(raster.TextureRows(), nullptr);
}

}  // namespace
