/*
 * Checks in-place image filters pixel by pixel: colour filters, noise, alpha adjustments,
 * turbulence and shadows. A typical test builds a small image, keeps a copy of its pixels, runs
 * the filter through Get() and compares the result with a table of cases or with a formula
 * recomputed in the test. Where noise or turbulence is involved, the expected values come from a
 * second generator with the same seed or from RV_Math called directly. The shadow tests share a
 * fixture with an opaque white image and measure how dark its pixels become, mostly by comparing
 * positions with each other. Since the filters overwrite their input, a copy has to be taken
 * before the call.
 */
#include "rv_base/rv_imageops.h"

#include "image_fixture.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Pixels 0 … 255 of red, green and blue in turn, with varied alpha.
void Ramp(TestImage& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            // The factors 7, 13 and 29 are odd, so over 256 consecutive pixels each channel takes
            // every value from 0 to 255 exactly once. A 16 × 16 image therefore covers all inputs
            // of a channel filter; a 7 × 5 one covers 35 of them. Pixel 37 has green 37 · 7 = 259,
            // which wraps to 3.
            const uint32_t i = uint32_t(y * img.Width() + x);
            img.Set(x, y, Px(i & 0xFF, (i * 7) & 0xFF, (i * 13) & 0xFF, (i * 29) & 0xFF));
        }
}

// Every colour channel of every pixel through f(channel); alpha kept.
template <class F>
void ExpectChannelsMapped(const std::vector<uint32_t>& before, const TestImage& after, F f)
{
    const std::vector<uint32_t> now = after.Pixels();
    // The walk follows the size of the copy, in the same row order as Pixels(). The assertion
    // stops at the first wrong pixel, but it returns from this helper alone and the calling test
    // goes on.
    for (size_t i = 0; i < before.size(); ++i) {
        const uint32_t v = before[i];
        ASSERT_EQ(Px(f(R(v)), f(G(v)), f(B(v)), A(v)), now[i]) << "pixel " << i;
    }
}

// Rounds to the nearest integer with halves going away from zero, because the cast to int
// truncates: 2.5 gives int(3.0) = 3 and -2.5 gives -int(3.0) = -3. Zero takes the second branch
// and stays 0.
int Round(float v)
{
    return v > 0 ? int(v + 0.5f) : -int(0.5f - v);
}

// ---- Colour filters ------------------------------------------------------------------------------

TEST(RV_ImageOpsFilter, GreyLevelsDesaturateAndThreshold)
{
    // The greys agree with (2 · red + 2 · green + blue) / 5: pure red gives 510 / 5 = 102, pure
    // blue 255 / 5 = 51, and (10, 20, 30) gives 90 / 5 = 18. The alphas vary to show that both
    // filters keep them.
    const struct {
        uint32_t pixel;
        int level;
        uint32_t grey;
    } rows[] = {
        {Px(255, 0, 0, 9), 102, 102},  {Px(255, 0, 0, 9), 103, 102},       {Px(0, 0, 255, 200), 51, 51},
        {Px(10, 20, 30, 0), 1000, 18}, {Px(255, 255, 255, 255), 255, 255}, {Px(0, 0, 0, 1), 0, 0},
    };
    for (const auto& row : rows) {
        TestImage d(1, 1, 32, row.pixel);
        RV_ImageOps::Desaturate(d.Get());
        EXPECT_EQ(Px(row.grey, row.grey, row.grey, A(row.pixel)), d.At(0, 0));

        // Threshold gets its own fresh image, since Desaturate has already overwritten the first
        // one.
        TestImage t(1, 1, 32, row.pixel);
        RV_ImageOps::Threshold(t.Get(), row.level);
        // The comparison includes the level itself: grey 102 turns white at level 102 and black at
        // 103. A level of 1000 lies above any grey, so the pixel turns black; at level 0 even
        // black would pass.
        const uint32_t v = int(row.grey) >= row.level ? 255 : 0;
        EXPECT_EQ(Px(v, v, v, A(row.pixel)), t.At(0, 0)) << row.level;
    }
}

TEST(RV_ImageOpsFilter, InvertAndTheAlphaSetters)
{
    TestImage img(7, 5);
    Ramp(img);
    const std::vector<uint32_t> before = img.Pixels();
    RV_ImageOps::Invert(img.Get());
    ExpectChannelsMapped(before, img, [](uint32_t c) { return 255 - c; });

    // Ramp depends on the image size alone, so filling again restores exactly the pixels held in
    // before, which stays valid as the reference.
    Ramp(img);
    RV_ImageOps::InvertAlpha(img.Get());
    // Alpha is the lowest byte of a pixel, so the mask 0xFFFFFF00 keeps the three colour channels.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ((before[i] & 0xFFFFFF00u) | (255 - A(before[i])), img.Pixels()[i]);

    // This runs on the image that InvertAlpha has just changed. The copy still serves as reference
    // because the colours must be untouched and the old alpha must no longer matter.
    RV_ImageOps::SetAlpha(img.Get(), 77);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ((before[i] & 0xFFFFFF00u) | 77u, img.Pixels()[i]);
}

TEST(RV_ImageOpsFilter, BrightenFollowsItsTwoSegments)
{
    // Inputs 0 to 127 rise from 0 to a knee, and 128 to 255 rise from the knee to 255, so 127 and
    // 128 give the same output. With amount 0 the knee is 0, and 191 becomes 63 / 127 · 255 =
    // 126.5 before rounding, just below the half, hence 126. Amount 5 acts like 2, whose knee is
    // 254: input 1 gives 2, not 5. Amount -1 gives the same values as 1.
    const struct {
        float amount;
        uint32_t in;
        uint32_t out;
    } rows[] = {
        {1.0f, 127, 127}, {1.0f, 128, 127}, {-1.0f, 127, 127}, {-1.0f, 128, 127},
        {1.0f, 0, 0},     {1.0f, 255, 255}, {0.0f, 127, 0},    {0.0f, 128, 0},
        {0.0f, 255, 255}, {0.0f, 191, 126}, {2.0f, 127, 254},  {2.0f, 64, 128},
        {2.0f, 128, 254}, {2.0f, 255, 255}, {5.0f, 1, 2},      {5.0f, 200, 255},
    };
    for (const auto& row : rows) {
        TestImage img(1, 1, 32, Px(row.in, row.in, row.in, 33));
        RV_ImageOps::Brighten(img.Get(), row.amount);
        EXPECT_EQ(Px(row.out, row.out, row.out, 33), img.At(0, 0)) << row.amount << " " << row.in;
    }

    // Every input against the formula, for a knee that is not whole.
    TestImage img(16, 16);
    Ramp(img);
    const std::vector<uint32_t> before = img.Pixels();
    RV_ImageOps::Brighten(img.Get(), 1.3f);
    // The knee lies at 165.1, so 127 and 128 both come out as 165, while 255 gives 89.9 + 165.1 =
    // 255. A fractional knee shows whether rounding happens after the whole sum or earlier.
    const float m = 1.3f * 127.0f;
    ExpectChannelsMapped(before, img, [m](uint32_t c) {
        const float v = c <= 127 ? float(c) / 127.0f * m : float(c - 128) / 127.0f * (255.0f - m) + m;
        return uint32_t(std::min(255, std::max(0, Round(v))));
    });
}

TEST(RV_ImageOpsFilter, PosterizeLevels)
{
    // The pairs sit on both sides of the band edges, which lie at 256 · k / levels, rounded. For 3
    // levels the edges are 85.33 and 170.67, so 85 already belongs to the middle band and 170
    // still does. The outputs are 256 · k / (levels - 1), rounded and capped at 255: for 4 levels
    // 0, 85, 171 and 255.
    const struct {
        int levels;
        std::vector<std::pair<uint32_t, uint32_t>> map;  // channel in, channel out
    } rows[] = {
        {2, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
        {4, {{0, 0}, {63, 0}, {64, 85}, {127, 85}, {128, 171}, {191, 171}, {192, 255}, {255, 255}}},
        {3, {{84, 0}, {85, 128}, {170, 128}, {171, 255}}},
    };
    for (const auto& row : rows) {
        for (const auto& io : row.map) {
            TestImage img(1, 1, 32, Px(io.first, io.first, io.first, 5));
            RV_ImageOps::Posterize(img.Get(), row.levels, nullptr);
            EXPECT_EQ(Px(io.second, io.second, io.second, 5), img.At(0, 0))
                << row.levels << " levels, " << io.first;
        }
    }

    // The optional last argument receives the grey of each level, one entry per level, with alpha
    // 255. In the same call the channels are mapped independently: 200 falls in band 3, 30 in band
    // 0 and 100 in band 1.
    rgb_color greys[4] = {};
    TestImage img(1, 1, 32, Px(200, 30, 100, 7));
    RV_ImageOps::Posterize(img.Get(), 4, greys);
    EXPECT_EQ(Px(255, 0, 85, 7), img.At(0, 0));
    const uint8_t values[4] = {0, 85, 171, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(values[i], greys[i].r);
        EXPECT_EQ(values[i], greys[i].g);
        EXPECT_EQ(values[i], greys[i].b);
        EXPECT_EQ(255, greys[i].a);
    }
}

TEST(RV_ImageOpsFilter, PosterizeUsesAtMostSixtyFourLevelsAndNeedsTwo)
{
    // The array has more entries than the 100 levels asked for, and a recognisable filler, so that
    // writes past entry 63 would show.
    rgb_color greys[101];
    for (rgb_color& g : greys)
        g = rgb_color{1, 2, 3, 4};
    TestImage img(16, 16);
    Ramp(img);
    RV_ImageOps::Posterize(img.Get(), 100, greys);
    EXPECT_EQ(0, greys[0].r);
    EXPECT_EQ(4, greys[1].r);  // round(256 / 63)
    EXPECT_EQ(255, greys[63].r);
    EXPECT_EQ(1, greys[64].r);  // untouched beyond 64 levels
    // Ramp gives red all 256 values here, so each level in use must turn up at least once;
    // counting the distinct reds gives the number of levels actually applied.
    std::vector<bool> seen(256, false);
    for (uint32_t v : img.Pixels())
        seen[R(v)] = true;
    int distinct = 0;
    for (int i = 0; i < 256; ++i)
        distinct += seen[i];
    EXPECT_EQ(64, distinct);

    // A single level would leave nothing to divide by in 256 / (levels - 1), so the image is
    // expected back unchanged.
    TestImage one(4, 4);
    Ramp(one);
    const std::vector<uint32_t> before = one.Pixels();
    RV_ImageOps::Posterize(one.Get(), 1, nullptr);
    EXPECT_EQ(before, one.Pixels());
}

TEST(RV_ImageOpsFilter, TintImage)
{
    // M[weight][value] is the table of scaled channel values. The expected blend adds two lookups
    // whose weights sum to 255, which reproduces the rounding of each term instead of that of an
    // exact formula.
    const auto& M = RV_ImageOps::gAlphaMask;
    TestImage img(3, 2, 32, Px(10, 100, 250, 40));
    RV_ImageOps::TintImage(img.Get(), rgb_color{200, 0, 50, 0});
    EXPECT_EQ(Px(10, 100, 250, 40), img.At(1, 1));  // alpha 0: nothing

    RV_ImageOps::TintImage(img.Get(), rgb_color{200, 0, 50, 255});
    EXPECT_EQ(Px(200, 0, 50, 40), img.At(2, 0));  // opaque: the colour, alpha kept

    // Tint alpha 128 weighs the tint by 128 and the old pixel by 127. The pixel's own alpha of 40
    // plays no part in the blend and comes back unchanged.
    TestImage half(2, 2, 32, Px(10, 100, 250, 40));
    RV_ImageOps::TintImage(half.Get(), rgb_color{200, 0, 50, 128});
    EXPECT_EQ(Px(M[128][200] + M[127][10], M[128][0] + M[127][100], M[128][50] + M[127][250], 40),
              half.At(1, 0));

    // 2-byte images blend as the one-pixel tints do; an opaque tint stores the packed colour.
    for (const int depth : {15, 16}) {
        TestImage img16(3, 1, depth, 0);
        const uint16_t start = depth == 15 ? 0x1234 & 0x7FFF : 0xBEEF;
        for (int x = 0; x < 3; ++x)
            img16.Set(x, 0, start);
        const rgb_color c{200, 90, 50, 100};
        RV_ImageOps::TintImage(img16.Get(), c);
        // The expected value starts from the same packed pixel and goes through the one-pixel
        // function, so the test ties the two routines together without repeating the blend
        // formula.
        unsigned short expected = start;
        if (depth == 15)
            RV_ImageOps::TintPixel15(&expected, c);
        else
            RV_ImageOps::TintPixel16(&expected, c);
        EXPECT_EQ(expected, img16.At(2, 0)) << depth;

        // An opaque tint replaces whatever the previous tint left, so the same image can be used
        // again. The channels 200, 90 and 50 pack to 25, 11 and 6 at 15 bits; at 16 bits green
        // keeps six bits and becomes 22.
        const rgb_color opaque{200, 90, 50, 255};
        RV_ImageOps::TintImage(img16.Get(), opaque);
        EXPECT_EQ(depth == 15 ? ((200 >> 3) << 10) | ((90 >> 3) << 5) | (50 >> 3)
                              : ((200 >> 3) << 11) | ((90 >> 2) << 5) | (50 >> 3),
                  img16.At(0, 0))
            << depth;
    }
}

TEST(RV_ImageOpsFilter, OtherDepthsAreLeftAlone)
{
    // Just the middle row gets values, each pixel a different one, so that a changed, moved or
    // blended pixel alters the bytes. All calls run on this one image and are compared once at the
    // end; a failure does not tell which of them wrote.
    TestImage img(5, 3, 16, 0);
    for (int x = 0; x < 5; ++x)
        img.Set(x, 1, uint16_t(0x1111 * (x + 1)));
    const std::vector<uint8_t> before = img.Bytes();
    RV_ImageOps::Invert(img.Get());
    RV_ImageOps::Brighten(img.Get(), 0.5f);
    RV_ImageOps::Desaturate(img.Get());
    RV_ImageOps::Threshold(img.Get(), 10);
    RV_ImageOps::Posterize(img.Get(), 3, nullptr);
    RV_RandomNumberGenerator random;
    RV_ImageOps::AddNoise(img.Get(), 9, false, random);
    RV_ImageOps::SetAlpha(img.Get(), 3);
    RV_ImageOps::InvertAlpha(img.Get());
    RV_ImageOps::RescaleAlpha(img.Get(), 0, 255, 100);
    RV_ImageOps::PrepForBlackAlpha(img.Get());
    RV_ImageOps::Turbulate(img.Get(), 3, 1, 3, 1, 3, 1, 0);
    RV_ImageOps::DropShadow(img.Get(), RV_Rect(1, 1, 2, 2), 2, 100);
    RV_ImageOps::InsetShadow(img.Get(), RV_Rect(0, 0, 4, 2), 1, 100);
    EXPECT_EQ(before, img.Bytes());

    // TintImage does handle 2-byte images, so it is tried at 24 bits instead, where a tint that is
    // neither transparent nor opaque must leave the zero bytes alone.
    TestImage img24(4, 2, 24, 0);
    RV_ImageOps::TintImage(img24.Get(), rgb_color{1, 2, 3, 200});
    EXPECT_EQ(std::vector<uint8_t>(img24.Bytes().size(), 0), img24.Bytes());
}

// ---- Noise -----------------------------------------------------------------------------------

int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

TEST(RV_ImageOpsFilter, AddNoiseDrawsFromTheGeneratorInChannelOrder)
{
    for (const bool mono : {false, true}) {
        SCOPED_TRACE(mono);
        TestImage img(9, 4);
        img.Randomize(17);
        const std::vector<uint32_t> before = img.Pixels();
        RV_RandomNumberGenerator random;
        random.Seed(4242);
        // The C library generator is seeded, the filter runs, and the next draw is kept. Seeding
        // again and drawing must give the same number; had the filter called random() or
        // srandom(), the two draws would normally differ.
        srandom(77);
        RV_ImageOps::AddNoise(img.Get(), 60, mono, random);
        const long next = ::random();
        srandom(77);
        EXPECT_EQ(next, ::random()) << "the process's generator is neither read nor advanced";

        // A second generator with the same seed replays the draws the filter made, so the
        // comparison depends on their number and order as well as on their values.
        RV_RandomNumberGenerator reference;
        reference.Seed(4242);
        const std::vector<uint32_t> after = img.Pixels();
        for (size_t i = 0; i < before.size(); ++i) {
            const uint32_t v = before[i];
            // Separate statements fix the order of the draws as red, green, blue. A draw whose
            // remainder is 47 shifts the channel by 47 - 30 = +17. In mono mode a pixel uses a
            // single draw for all three channels, so the stream advances by one per pixel instead
            // of three.
            int d[3];
            d[0] = reference.Random() % 60 - 30;
            d[1] = mono ? d[0] : reference.Random() % 60 - 30;
            d[2] = mono ? d[0] : reference.Random() % 60 - 30;
            ASSERT_EQ(Px(Clamp(int(R(v)) + d[0]), Clamp(int(G(v)) + d[1]), Clamp(int(B(v)) + d[2]), A(v)),
                      after[i])
                << i;
        }
    }
}

TEST(RV_ImageOpsFilter, AddNoiseOfAmplitudeOneOrLessChangesNothing)
{
    // By the formula of the test above, amplitude 1 gives a remainder of 0 minus 0, hence no
    // change, while amplitude 0 would mean a remainder by zero. Zero and negative amplitudes
    // therefore have to end before that step.
    for (const int amplitude : {1, 0, -4}) {
        TestImage img(6, 6);
        img.Randomize(3);
        const std::vector<uint32_t> before = img.Pixels();
        RV_RandomNumberGenerator random;
        RV_ImageOps::AddNoise(img.Get(), amplitude, false, random);
        EXPECT_EQ(before, img.Pixels()) << amplitude;
    }
}

// ---- Alpha adjustments ---------------------------------------------------------------------------

TEST(RV_ImageOpsFilter, RescaleAlpha)
{
    // Alpha runs linearly from 0 at low to the maximum at high, rounded and held between 0 and
    // 255: in the fourth row 150 lies half way and gives 127.5, so 128. With low above high the
    // ramp is reversed, and 254 gives 128 / 255 = 0.502, so 1. Equal ends make a step that
    // includes the end itself: 89 gives 0, 90 gives 200. A negative maximum yields 0.
    const struct {
        int low, high, maximum;
        std::vector<std::pair<uint32_t, uint32_t>> map;
    } rows[] = {
        {0, 255, 128, {{255, 128}, {1, 1}, {0, 0}, {128, 64}}},
        {255, 0, 128, {{255, 0}, {0, 128}, {254, 1}}},
        {0, 255, 255, {{0, 0}, {77, 77}, {255, 255}}},
        {100, 200, 255, {{50, 0}, {100, 0}, {150, 128}, {200, 255}, {250, 255}}},
        {0, 255, 400, {{100, 157}, {200, 255}}},  // a maximum above 255 clamps to 255
        {90, 90, 200, {{89, 0}, {90, 200}, {255, 200}}},
        {0, 255, -5, {{255, 0}}},
    };
    for (const auto& row : rows) {
        for (const auto& io : row.map) {
            TestImage img(1, 1, 32, Px(1, 2, 3, io.first));
            RV_ImageOps::RescaleAlpha(img.Get(), row.low, row.high, row.maximum);
            EXPECT_EQ(Px(1, 2, 3, io.second), img.At(0, 0))
                << row.low << "," << row.high << "," << row.maximum << ": " << io.first;
        }
    }
}

TEST(RV_ImageOpsFilter, PrepForBlackAlphaUnpremultiplies)
{
    // Colour is divided by alpha / 255 and truncated: 64 · 255 / 128 = 127.5 becomes 127, and 50
    // at alpha 51 is multiplied by 5. With alpha 0 there is nothing to divide by and the colour
    // stays.
    const struct {
        uint32_t in, out;
    } rows[] = {
        {Px(64, 0, 128, 128), Px(127, 0, 255, 128)},
        {Px(64, 10, 20, 0), Px(64, 10, 20, 0)},
        {Px(64, 10, 20, 255), Px(64, 10, 20, 255)},
        {Px(50, 50, 50, 51), Px(250, 250, 250, 51)},
    };
    for (const auto& row : rows) {
        TestImage img(1, 1, 32, row.in);
        RV_ImageOps::PrepForBlackAlpha(img.Get());
        EXPECT_EQ(row.out, img.At(0, 0));
    }
}

// Every alpha with every colour value: transparent and opaque pixels stay, the others divide through
// the table, v · (255 / a) in single precision.
TEST(RV_ImageOpsFilter, PrepForBlackAlphaOverEveryAlphaAndValue)
{
    RV_ImageOps::InitAlphaTables();
    TestImage img(256, 256);
    // The row is the alpha and the column the red value; green runs the opposite way and blue at
    // half speed, so one 256 × 256 image holds all pairs of alpha and red.
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            img.Set(v, a, Px(uint32_t(v), uint32_t(255 - v), uint32_t(v / 2), uint32_t(a)));
    RV_ImageOps::PrepForBlackAlpha(img.Get());
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            const uint32_t r = uint32_t(v), g = uint32_t(255 - v), b = uint32_t(v / 2);
            // The factor 255 / a is computed first and then multiplied, in float, since another
            // order could truncate to a neighbouring value. Results are capped: value 2 at alpha 1
            // gives 510, hence 255. At alpha 255 the factor is 1 and needs no case of its own.
            auto straight = [a](uint32_t c) {
                return a == 0 ? c : std::min(uint32_t(float(c) * (255.0f / float(a))), 255u);
            };
            ASSERT_EQ(img.At(v, a), Px(straight(r), straight(g), straight(b), uint32_t(a)))
                << "alpha " << a << " value " << v;
        }
}

// ---- Turbulence ----------------------------------------------------------------------------------

TEST(RV_ImageOpsFilter, TurbulateWithoutAmplitudesCopiesTheImage)
{
    TestImage img(13, 7);
    img.Randomize(5);
    const std::vector<uint32_t> before = img.Pixels();
    // The three amplitudes, for displacement, colour and alpha, are each followed by their own
    // setting. The third is tiny but not zero, which shows that such an amplitude counts as none.
    RV_ImageOps::Turbulate(img.Get(), 0, 1, 0, 1, 0.0000005f, 1, 3);
    EXPECT_EQ(before, img.Pixels());
}

TEST(RV_ImageOpsFilter, TurbulateRoughensColourAndAlphaOfVisiblePixels)
{
    TestImage img(12, 9);
    img.Randomize(8);
    img.Set(3, 3, Px(200, 100, 50, 0));  // transparent: untouched
    const std::vector<uint32_t> before = img.Pixels();
    // The displacement amplitude is 0, so each pixel keeps its place and can be compared with its
    // own old value. The phase of 11 does not appear in the expected values: it has no effect on
    // colour and alpha.
    RV_ImageOps::Turbulate(img.Get(), 0, 1, 40, 2, 30, 3, 11);
    // Both coordinates are divided by the height, which keeps the noise equally fine in both
    // directions when the image is not square. Column 11 lies at 11 / 9 = 1.22.
    const float h = 9.0f;
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 12; ++j) {
            const uint32_t v = before[size_t(i * 12 + j)];
            if (A(v) == 0) {
                EXPECT_EQ(v, img.At(j, i));
                continue;
            }
            const RV_Vector3 q(float(j) / h, float(i) / h, 0.0f);
            const RV_Vector3 d = RV_Math::TurbulenceVector(q, 40, 2);
            const float a = RV_Math::Turbulence(q, 30, 3);
            // Each noise value is rounded on its own, added to the old channel and then clamped.
            // Adding first and rounding later could differ for negative noise at exact halves.
            EXPECT_EQ(Px(Clamp(int(R(v)) + Round(d.x)), Clamp(int(G(v)) + Round(d.y)),
                         Clamp(int(B(v)) + Round(d.z)), Clamp(int(A(v)) + Round(a))),
                      img.At(j, i))
                << j << "," << i;
        }
    }
}

TEST(RV_ImageOpsFilter, TurbulateDisplacesFromNearbyPixelsByItsPhase)
{
    TestImage first(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            first.Set(x, y, Px(uint32_t(x), uint32_t(y), 7, 255));  // each pixel names its place
    // The copies must be made before the first Turbulate call, as that call overwrites the pattern
    // they are read from.
    TestImage second(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            second.Set(x, y, first.At(x, y));

    TestImage again(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            again.Set(x, y, first.At(x, y));

    RV_ImageOps::Turbulate(first.Get(), 3, 1, 0, 1, 0, 1, 5);
    RV_ImageOps::Turbulate(second.Get(), 3, 1, 0, 1, 0, 1, 6);
    RV_ImageOps::Turbulate(again.Get(), 3, 1, 0, 1, 0, 1, 5);
    bool moved = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Red and green hold the column and row the pixel came from, so their difference from
            // x and y is the displacement itself.
            const uint32_t v = first.At(x, y);
            // Turbulence of amplitude 3 over ten octaves sums to less than 6; centred by 1.5.
            EXPECT_LE(std::abs(int(R(v)) - x), 6) << x << "," << y;
            EXPECT_LE(std::abs(int(G(v)) - y), 6) << x << "," << y;
            // The bounds above would also hold for an image that never changed, so at least one
            // pixel has to have moved.
            moved |= R(v) != uint32_t(x) || G(v) != uint32_t(y);
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_NE(first.Pixels(), second.Pixels());  // another phase displaces differently
    EXPECT_EQ(first.Pixels(), again.Pixels());   // the same phase the same, wherever it runs
}

// ---- Shadows -------------------------------------------------------------------------------------

// Shadows composite black without touching alpha: over opaque white, a pixel's shade is the shadow
// alpha that reached it (255 - red).
class ShadowTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts from opaque white with
    // shade 0 everywhere. The image is large enough for the rectangles used here and their shadows
    // to fit without clipping.
    ShadowTest() : fImage(48, 44, 32, Px(255, 255, 255, 255)) {}
    int Shade(int x, int y) const { return 255 - int(R(fImage.At(x, y))); }
    int MaxShade() const
    {
        int m = 0;
        for (int y = 0; y < fImage.Height(); ++y)
            for (int x = 0; x < fImage.Width(); ++x)
                m = std::max(m, Shade(x, y));
        return m;
    }
    TestImage fImage;
};

TEST_F(ShadowTest, DropShadowLiesBelowAndRightOfTheRectangle)
{
    const RV_Rect r(5, 6, 30, 27);
    const int s = 4;
    RV_ImageOps::DropShadow(fImage.Get(), r, s, 128);
    for (int y = 0; y < fImage.Height(); ++y) {
        for (int x = 0; x < fImage.Width(); ++x) {
            // Both corners of a rectangle belong to it, so the shadow begins at bottom + 1 = 28
            // and reaches bottom + 2s = 35. The two bands overlap in the corner below and to the
            // right. The rectangle itself lies in neither, so the check below also demands that
            // nothing is painted under it.
            const bool below = y > r.bottom && y <= r.bottom + 2 * s && x >= r.left && x <= r.right + 2 * s;
            const bool beside = x > r.right && x <= r.right + 2 * s && y >= r.top && y <= r.bottom + 2 * s;
            if (!below && !beside) {
                ASSERT_EQ(0, Shade(x, y)) << x << "," << y;
            }
            EXPECT_EQ(A(fImage.At(x, y)), 255u);
            EXPECT_EQ(R(fImage.At(x, y)), B(fImage.At(x, y)));  // black over white: grey
        }
    }
    // Column 15 is far enough from both ends for the band to have its full strength. Directly
    // under the rectangle that is more than half of the given alpha of 128.
    const int top = Shade(15, r.bottom + 1);
    EXPECT_GT(top, 64);
    EXPECT_LE(MaxShade(), 128);
    // Fades away from the rectangle, and along the band the tiles join without seams.
    EXPECT_GT(top, Shade(15, r.bottom + s));
    EXPECT_GT(Shade(15, r.bottom + s), Shade(15, r.bottom + 2 * s - 1));
    for (int x = r.left + 2 * s; x <= r.right - s; ++x)
        for (int k = 1; k <= 2 * s; ++k)
            ASSERT_EQ(Shade(r.left + 2 * s, r.bottom + k), Shade(x, r.bottom + k)) << x << "," << k;
    // The band beside is the band below turned about the diagonal.
    for (int k = 1; k <= 2 * s; ++k)
        EXPECT_EQ(Shade(15, r.bottom + k), Shade(r.right + k, 16)) << k;
    // Its left end, moved by s, is soft.
    EXPECT_LT(Shade(r.left + 1, r.bottom + 1), Shade(r.left + 2 * s, r.bottom + 1));
}

TEST_F(ShadowTest, DropShadowAlphaIsTheGivenAlpha)
{
    RV_ImageOps::DropShadow(fImage.Get(), RV_Rect(2, 2, 30, 30), 3, 254);
    const int nearlyOpaque = MaxShade();
    EXPECT_GT(nearlyOpaque, 200);
    EXPECT_LE(nearlyOpaque, 254);

    TestImage other(48, 44, 32, Px(255, 255, 255, 255));
    RV_ImageOps::DropShadow(other.Get(), RV_Rect(2, 2, 30, 30), 3, 255);
    // Alpha 255 must not behave as a special case: the first row under the rectangle has to be as
    // dark as the darkest pixel at alpha 254, give or take 2.
    EXPECT_GE(255 - int(R(other.At(15, 31))), nearlyOpaque - 2);
}

TEST_F(ShadowTest, DropShadowWithoutSizeOrAlphaDrawsNothing)
{
    // One unchanged copy covers four calls: size zero, negative size and alpha zero for the drop
    // shadow, and size zero for the inset shadow.
    const std::vector<uint32_t> before = fImage.Pixels();
    RV_ImageOps::DropShadow(fImage.Get(), RV_Rect(2, 2, 20, 20), 0, 128);
    RV_ImageOps::DropShadow(fImage.Get(), RV_Rect(2, 2, 20, 20), -3, 128);
    RV_ImageOps::DropShadow(fImage.Get(), RV_Rect(2, 2, 20, 20), 3, 0);
    RV_ImageOps::InsetShadow(fImage.Get(), RV_Rect(2, 2, 20, 20), 0, 128);
    EXPECT_EQ(before, fImage.Pixels());
}

TEST_F(ShadowTest, InsetShadowBandsTheInsideOfTheEdges)
{
    const RV_Rect r(3, 2, 39, 40);  // 37 × 39: the edge tiles end in partial tiles
    const int s = 4;
    RV_ImageOps::InsetShadow(fImage.Get(), r, s, 64);
    EXPECT_LE(MaxShade(), 64);
    EXPECT_GT(Shade(20, r.top), 32);
    for (int y = 0; y < fImage.Height(); ++y)
        for (int x = 0; x < fImage.Width(); ++x)
            if (!r.Contains(RV_Point(x, y))) {
                ASSERT_EQ(0, Shade(x, y)) << x << "," << y;
            }
    // The band is 2s = 8 pixels deep. Rows 2 to 9 may be dark at the top edge, row 10 must be
    // white again, and so must the middle of the rectangle.
    EXPECT_EQ(0, Shade(20, 20));
    EXPECT_GE(Shade(20, r.top), Shade(20, r.top + s));
    EXPECT_EQ(0, Shade(20, r.top + 2 * s));

    // The same band along all four edges, joined without seams between the corners.
    for (int k = 0; k < 2 * s; ++k) {
        // One value per depth k, taken just past the corner, is the reference for all four edges.
        // With inclusive corners the k-th pixel from the right is right - k, so k = 0 is the edge
        // pixel itself.
        const int band = Shade(r.left + 2 * s, r.top + k);
        for (int x = r.left + 2 * s; x <= r.right - 2 * s; ++x) {
            ASSERT_EQ(band, Shade(x, r.top + k)) << x << "," << k;
            ASSERT_EQ(band, Shade(x, r.bottom - k)) << x << "," << k;
        }
        for (int y = r.top + 2 * s; y <= r.bottom - 2 * s; ++y) {
            ASSERT_EQ(band, Shade(r.left + k, y)) << y << "," << k;
            ASSERT_EQ(band, Shade(r.right - k, y)) << y << "," << k;
        }
    }
    // Mirrored corners.
    for (int k = 0; k < 2 * s; ++k)
        for (int m = 0; m < 2 * s; ++m) {
            const int corner = Shade(r.left + k, r.top + m);
            EXPECT_EQ(corner, Shade(r.right - k, r.top + m));
            EXPECT_EQ(corner, Shade(r.left + k, r.bottom - m));
            EXPECT_EQ(corner, Shade(r.right - k, r.bottom - m));
        }
}

TEST_F(ShadowTest, InsetShadowOfANarrowRectangleOverlapsItsCorners)
{
    // The corners reach 2s = 8 pixels inwards, so those on the left cover columns 10 to 17 and
    // those on the right 13 to 20. Column 15 lies in both.
    const RV_Rect r(10, 10, 20, 22);  // 11 × 13, narrower than 4s
    RV_ImageOps::InsetShadow(fImage.Get(), r, 4, 100);
    for (int y = 0; y < fImage.Height(); ++y)
        for (int x = 0; x < fImage.Width(); ++x)
            if (!r.Contains(RV_Point(x, y))) {
                ASSERT_EQ(0, Shade(x, y)) << x << "," << y;
            }
    EXPECT_GT(Shade(15, 10), 0);
    // The overlapping corners darken the middle of the edges more than one corner alone does.
    TestImage single(48, 44, 32, Px(255, 255, 255, 255));
    // In this 31 pixel wide rectangle the right corners start at column 33, so column 15 is shaded
    // by the left corner alone and gives the value to beat.
    RV_ImageOps::InsetShadow(single.Get(), RV_Rect(10, 10, 40, 40), 4, 100);
    EXPECT_GT(Shade(15, 10), 255 - int(R(single.At(15, 10))));
}

}  // namespace
