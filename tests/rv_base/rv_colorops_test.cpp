/*
 * Pins down the exact results of the colour conversions: packing into 32, 16, 15 and 8 bits, the
 * byte form of hue, saturation and lightness, and the float colour RV_ColorVector. Most tests walk
 * a table of named cases, while the conversions with rounding risks are also swept over large
 * parts of their input range. The Bytes and Floats helpers turn a colour into an array, so one
 * comparison covers all four channels, alpha last. Floats are mostly compared exactly, which works
 * because the expected values are computed with the same operations.
 */
#include "rv_base/rv_colorops.h"

#include "rv_base/rv_colorvector.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace rv_colorops_test {

namespace {

// The channels are widened to int because GoogleTest prints byte-sized values as characters, which
// would make a failure hard to read.
std::array<int, 4> Bytes(rgb_color c)
{
    return {c.r, c.g, c.b, c.a};
}

std::array<int, 4> Bytes(hsv_color c)
{
    return {c.h, c.s, c.v, c.a};
}

std::array<float, 4> Floats(const RV_ColorVector& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Three channel values, in red, green, blue order or in hue, saturation, lightness order,
// depending on the column that holds them.
struct Triple {
    int x, y, z;
};

// ---- Pixel packing ----

TEST(RV_ColorOps, PackColor32PutsAlphaInTheLowByteAndStoresARGB)
{
    const rgb_color c = RV_ColorOps::RgbColor(1, 2, 3, 4);
    const uint32_t word = RV_ColorOps::PackColor32(c);
    // Blue 3 goes to bits 24 to 31, green 2 to bits 16 to 23, red 1 to bits 8 to 15 and alpha 4 to
    // the low byte.
    EXPECT_EQ(word, 3u * (1u << 24) + 2u * (1u << 16) + 1u * (1u << 8) + 4u);

    // Copies the word out to see its byte order in memory. A little-endian machine stores the low
    // byte first, which gives alpha, red, green, blue: 4, 1, 2, 3.
    uint8_t memory[4];
    std::memcpy(memory, &word, 4);
    EXPECT_EQ((std::array<int, 4>{memory[0], memory[1], memory[2], memory[3]}),
              (std::array<int, 4>{4, 1, 2, 3}));

    EXPECT_EQ(Bytes(RV_ColorOps::UnpackColor32(word)), Bytes(c));
    EXPECT_EQ(Bytes(RV_ColorOps::UnpackColor32(0xFFFFFFFFu)), Bytes(RV_ColorOps::White));
}

TEST(RV_ColorOps, PackColor16And15KeepTheTopBitsOfEachChannel)
{
    // The 16-bit form keeps 5, 6 and 5 bits of red, green and blue, the 15-bit form 5 of each. For
    // 8, 8, 8 red and blue become 8 >> 3 = 1, while green is 8 >> 2 = 2 in its six-bit field and 1
    // in the five-bit one. Green 4 therefore sets a bit in the 16-bit form and vanishes in the
    // 15-bit one. Bits are cut off, not rounded.
    struct Case {
        const char* name;
        rgb_color c;
        unsigned pack16, pack15;
    } cases[] = {
        {"white", {255, 255, 255, 255}, 0xFFFF, 0x7FFF},
        {"black", {0, 0, 0, 255}, 0, 0},
        {"red", {255, 0, 0, 255}, 0xF800, 0x7C00},
        {"green", {0, 255, 0, 255}, 0x07E0, 0x03E0},
        {"blue", {0, 0, 255, 255}, 0x001F, 0x001F},
        {"one in each 5-bit field", {8, 8, 8, 0}, (1 << 11) + (2 << 5) + 1, 1 + 32 + 1024},
        {"low bits dropped", {7, 3, 7, 255}, 0, 0},
        {"green's sixth bit", {0, 4, 0, 255}, 1 << 5, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(RV_ColorOps::PackColor16(k.c), k.pack16) << k.name;
        EXPECT_EQ(RV_ColorOps::PackColor15(k.c), k.pack15) << k.name;
    }
}

TEST(RV_ColorOps, PackColor8IndexesTheSystemPalette)
{
    // The palette runs from white at index 0 to black at 255, the reverse of what the brightness
    // would suggest.
    EXPECT_EQ(RV_ColorOps::PackColor8(RV_ColorOps::White), 0);
    EXPECT_EQ(RV_ColorOps::PackColor8(RV_ColorOps::Black), 255);
    // Red is cube entry 0·36 + 5·6 + 5; alpha plays no part.
    EXPECT_EQ(RV_ColorOps::PackColor8(RV_ColorOps::RgbColor(255, 0, 0, 0)), 35);
    EXPECT_EQ(RV_ColorVector(1, 0, 0).As8bitColor(), 35);
}

TEST(RV_ColorOps, MakersAndInvert)
{
    EXPECT_EQ(Bytes(RV_ColorOps::HsvColor(1, 2, 3, 4)), (std::array<int, 4>{1, 2, 3, 4}));
    // Each colour channel becomes 255 minus itself, so 100 gives 155, and alpha passes through
    // unchanged.
    EXPECT_EQ(Bytes(RV_ColorOps::InvertColor(0, 100, 255, 7)), (std::array<int, 4>{255, 155, 0, 7}));
}

// ---- Hue form ----

TEST(RV_ColorOps, Rgb2HsvGivesHueSaturationLightness)
{
    // The hue circle is scaled to 255, so green is 255 / 3 = 85 and orange 128 / 6, about 21.
    // Lightness is (max + min) / 2, and 127.5 rounds up to 128. For 10, 20, 30 the lightness is
    // 20, the saturation 20 / 40 of 255 rounded to 128, and the hue 3.5 / 6 of 255 rounded to 149.
    struct Case {
        const char* name;
        Triple rgb, hsv;
    } cases[] = {
        {"green", {0, 255, 0}, {85, 255, 128}},
        {"blue", {0, 0, 255}, {170, 255, 128}},
        {"red", {255, 0, 0}, {0, 255, 128}},
        {"orange", {255, 128, 0}, {21, 255, 128}},
        {"grey keeps its red byte", {100, 100, 100}, {0, 0, 100}},
        {"white", {255, 255, 255}, {0, 0, 255}},
        {"black", {0, 0, 0}, {0, 0, 0}},
        {"hue rounding to 255 wraps to 0", {255, 0, 1}, {0, 255, 128}},
        {"dark colour uses d / (max + min)", {10, 20, 30}, {149, 128, 20}},
    };
    for (const Case& k : cases) {
        // No case expects 99, so an output that was never written fails the check.
        unsigned char h = 99, s = 99, v = 99;
        RV_ColorOps::Rgb2Hsv(k.rgb.x, k.rgb.y, k.rgb.z, &h, &s, &v);
        EXPECT_EQ(h, k.hsv.x) << k.name;
        EXPECT_EQ(s, k.hsv.y) << k.name;
        EXPECT_EQ(v, k.hsv.z) << k.name;
    }
    const rgb_color green{0, 255, 0, 42};
    EXPECT_EQ(Bytes(RV_ColorOps::Rgb2Hsv(green)), (std::array<int, 4>{85, 255, 128, 42}));
}

// Hue 255 would be a second name for hue 0, because the circle closes there. Steps of 3 reach both
// 0 and 255 in every channel, so the pure colours and the near-red ones that round up to the wrap
// are among those tried.
TEST(RV_ColorOps, Rgb2HsvNeverProducesHue255)
{
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                unsigned char h, s, v;
                RV_ColorOps::Rgb2Hsv(r, g, b, &h, &s, &v);
                ASSERT_NE(h, 255) << r << "," << g << "," << b;
            }
}

TEST(RV_ColorOps, Hsv2RgbGivesRedGreenBlue)
{
    // Saturated colours do not come back exactly. Their lightness 127.5 was stored as 128, so the
    // smallest channel returns as 2 * 128 - 255 = 1 instead of 0. Value 0 or 255 decides the
    // colour alone, whatever the hue and saturation, and with no saturation the hue is ignored.
    struct Case {
        const char* name;
        Triple hsv, rgb;
    } cases[] = {
        {"green back", {85, 255, 128}, {1, 255, 1}},
        {"red back", {0, 255, 128}, {255, 1, 1}},
        {"dark colour", {149, 128, 20}, {10, 20, 30}},
        {"value 255 is white", {40, 200, 255}, {255, 255, 255}},
        {"value 255 is white at hue 255", {255, 0, 255}, {255, 255, 255}},
        {"value 0 is black", {40, 200, 0}, {0, 0, 0}},
        {"no saturation is grey", {170, 0, 100}, {100, 100, 100}},
        {"hue 255 counts as 0", {255, 255, 128}, {255, 1, 1}},
    };
    for (const Case& k : cases) {
        // As in the other direction, 99 is a result no case expects.
        unsigned char r = 99, g = 99, b = 99;
        RV_ColorOps::Hsv2Rgb(k.hsv.x, k.hsv.y, k.hsv.z, &r, &g, &b);
        EXPECT_EQ(r, k.rgb.x) << k.name;
        EXPECT_EQ(g, k.rgb.y) << k.name;
        EXPECT_EQ(b, k.rgb.z) << k.name;
    }
    const hsv_color dark{149, 128, 20, 9};
    EXPECT_EQ(Bytes(RV_ColorOps::Hsv2Rgb(dark)), (std::array<int, 4>{10, 20, 30, 9}));
}

TEST(RV_ColorOps, GreysSurviveTheRoundTrip)
{
    // A grey has saturation 0 and its channel value as lightness, so nothing is rounded on the way
    // and all 256 of them must return exactly.
    for (int v = 0; v < 256; ++v) {
        const rgb_color grey{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 255};
        EXPECT_EQ(Bytes(RV_ColorOps::Hsv2Rgb(RV_ColorOps::Rgb2Hsv(grey))), Bytes(grey)) << v;
    }
}

// The blend modes convert only the bytes one side gives; each part must equal Rgb2Hsv's byte.
TEST(RV_ColorOps, PartsOfRgb2HsvMatchTheWholeConversion)
{
    // Trying every colour would take over 16 million rounds. Blue takes all 256 values when r + g
    // is a multiple of 5 and otherwise only the 16 multiples of 17 from 0 to 255, which leaves
    // about 4 million.
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; b += (r + g) % 5 == 0 ? 1 : 17) {
                unsigned char whole[3];
                RV_ColorOps::Rgb2Hsv(uint8_t(r), uint8_t(g), uint8_t(b), &whole[0], &whole[1], &whole[2]);
                // Every part writes to its usual place in a three-byte array: hue at 0, saturation
                // at 1, lightness at 2. The 7s around it show whether a conversion also touched a
                // byte it was not asked for.
                uint8_t hue[3] = {7, 7, 7}, saturation[3] = {7, 7, 7}, lightness[3] = {7, 7, 7};
                RVi_Rgb2HsvParts<kRVi_Hue>(uint8_t(r), uint8_t(g), uint8_t(b), hue);
                RVi_Rgb2HsvParts<kRVi_Saturation>(uint8_t(r), uint8_t(g), uint8_t(b), saturation);
                RVi_Rgb2HsvParts<kRVi_Lightness>(uint8_t(r), uint8_t(g), uint8_t(b), lightness);
                ASSERT_EQ(hue[0], whole[0]) << r << "," << g << "," << b;
                ASSERT_EQ(saturation[1], whole[1]) << r << "," << g << "," << b;
                ASSERT_EQ(lightness[2], whole[2]) << r << "," << g << "," << b;
                // Bytes not asked for are left alone.
                ASSERT_EQ(hue[1], 7);
                ASSERT_EQ(hue[2], 7);
                ASSERT_EQ(saturation[0], 7);
                ASSERT_EQ(lightness[0], 7);
            }
}

TEST(RV_ColorOps, NamedColours)
{
    EXPECT_EQ(Bytes(RV_ColorOps::Magenta), (std::array<int, 4>{255, 0, 255, 255}));
    EXPECT_EQ(Bytes(RV_ColorOps::TextBackground), (std::array<int, 4>{215, 214, 197, 255}));
    EXPECT_EQ(Bytes(RV_ColorOps::ThumbGradient2), (std::array<int, 4>{101, 126, 145, 255}));
}

// ---- Float colour ----

TEST(RV_ColorVector, ConstructionAndSet)
{
    // A default colour is opaque white, not black or clear, and leaving out alpha means 1.
    EXPECT_EQ(Floats(RV_ColorVector()), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(Floats(RV_ColorVector(0.1f, 0.2f, 0.3f)), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1}));
    // Bytes are divided by 255, so 51 becomes 0.2 and 102 becomes 0.4.
    EXPECT_EQ(Floats(RV_ColorVector(rgb_color{255, 0, 51, 102})), (std::array<float, 4>{1, 0, 0.2f, 0.4f}));

    RV_ColorVector c;
    c.Set(0.5f, 0.25f, 0.0f, 0.0f);
    EXPECT_EQ(Floats(c), (std::array<float, 4>{0.5f, 0.25f, 0, 0}));
    // Set with three values does not keep the old alpha: it was 0 from the call above and goes
    // back to 1.
    c.Set(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(c.a, 1.0f);
    c.Set(RV_ColorVector(0, 0, 0, 0));
    EXPECT_TRUE(c.IsBlack() && c.IsTransparent());
}

TEST(RV_ColorVector, ByteConversionRoundsHalfAwayFromZeroAndClamps)
{
    // Channels outside 0 to 1 are clamped at conversion, so 2 gives 255 and -1 gives 0, and 0.5 *
    // 255 = 127.5 rounds up to 128.
    const RV_ColorVector c(2, -1, 0.5f, 1);
    EXPECT_EQ(Bytes(c.AsColorStruct()), (std::array<int, 4>{255, 0, 128, 255}));
    EXPECT_EQ(Bytes(static_cast<rgb_color>(c)), (std::array<int, 4>{255, 0, 128, 255}));

    // RVi_ColorByte takes a value already scaled to 0 to 255. The case just below half catches
    // adding 0.5 and truncating: in float arithmetic 0.49999997 + 0.5 rounds to 1. The huge values
    // and the NaN must be sorted out before the cast, since converting a float that does not fit
    // an integer type is undefined in C++.
    struct Case {
        const char* name;
        float v;
        int byte;
    } cases[] = {
        {"half rounds up", 127.5f, 128},
        {"just below half", 0.49999997f, 0},
        {"254.5", 254.5f, 255},
        {"above range", 300.0f, 255},
        {"huge", 1e30f, 255},
        {"negative", -0.7f, 0},
        {"huge negative", -1e30f, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(RVi_ColorByte(k.v), k.byte) << k.name;
}

TEST(RV_ColorVector, EveryByteSurvivesTheFloatRoundTrip)
{
    for (int v = 0; v < 256; ++v) {
        // Green runs down while red and blue run up, so swapped channels would show too.
        const rgb_color c{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v),
                          255};
        EXPECT_EQ(Bytes(RV_ColorVector(c).AsColorStruct()), Bytes(c)) << v;
    }
}

TEST(RV_ColorVector, PixelForms)
{
    const RV_ColorVector c(1, 2.0f / 255, 3.0f / 255, 4.0f / 255);
    // The float forms must give the same word as packing the equivalent bytes: 2 / 255 has to
    // return to byte 2 despite the float division.
    EXPECT_EQ(c.As32bitColor(), RV_ColorOps::PackColor32(rgb_color{255, 2, 3, 4}));
    EXPECT_EQ(RV_ColorVector(1, 1, 1).As16bitColor(), 0xFFFF);
    EXPECT_EQ(RV_ColorVector(1, 1, 1).As15bitColor(), 0x7FFF);
    EXPECT_EQ(RV_ColorVector(1, 0, 0).As15bitColor(), 0x7C00);
}

TEST(RV_ColorVector, ArithmeticKeepsTheLeftAlpha)
{
    // The two alphas differ, so a result of 0.5 can only have come from the left operand. The sums
    // may leave the 0 to 1 range: 0.6 + 0.5 stays at about 1.1.
    const RV_ColorVector left(0.2f, 0.4f, 0.6f, 0.5f);
    const RV_ColorVector right(0.1f, 0.1f, 0.5f, 1.0f);
    EXPECT_EQ(Floats(left + right), (std::array<float, 4>{0.2f + 0.1f, 0.4f + 0.1f, 0.6f + 0.5f, 0.5f}));
    EXPECT_EQ(Floats(left - right), (std::array<float, 4>{0.2f - 0.1f, 0.4f - 0.1f, 0.6f - 0.5f, 0.5f}));
    EXPECT_EQ(Floats(left * right), (std::array<float, 4>{0.2f * 0.1f, 0.4f * 0.1f, 0.6f * 0.5f, 0.5f}));
    EXPECT_EQ(Floats(left * 2.0f), (std::array<float, 4>{0.4f, 0.8f, 1.2f, 0.5f}));
    EXPECT_EQ(Floats(2.0f * left), (std::array<float, 4>{0.4f, 0.8f, 1.2f, 0.5f}));
    EXPECT_EQ(Floats(left / 2.0f), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.5f}));
    // The scalar written first still divides.
    EXPECT_EQ(Floats(2.0f / left), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.5f}));

    RV_ColorVector c = left;
    // The compound operators return the colour itself, so calls can be chained.
    EXPECT_EQ(&(c += right), &c);
    EXPECT_EQ(c.a, 0.5f);
    c -= right;
    c *= right;
    // Adding and then subtracting the same float may not give the start value back exactly, so the
    // expected numbers repeat the same steps in the same order.
    EXPECT_EQ(Floats(c), (std::array<float, 4>{(0.2f + 0.1f - 0.1f) * 0.1f, (0.4f + 0.1f - 0.1f) * 0.1f,
                                               (0.6f + 0.5f - 0.5f) * 0.5f, 0.5f}));
    c = left;
    c *= 4.0f;
    c /= 2.0f;
    EXPECT_EQ(Floats(c), (std::array<float, 4>{0.4f, 0.8f, 1.2f, 0.5f}));
}

TEST(RV_ColorVector, NormalizeInvertAndMagnitude)
{
    // Normalize clamps each channel, alpha included, to 0 to 1. It does not scale the colour to
    // length 1 as the word would mean for a vector.
    RV_ColorVector c(1.5f, -0.5f, 0.5f, 2.0f);
    c.Normalize();
    EXPECT_EQ(Floats(c), (std::array<float, 4>{1, 0, 0.5f, 1}));

    // Invert takes each colour channel from 1 and leaves alpha at 0.3.
    RV_ColorVector d(0.25f, 1.0f, 0.0f, 0.3f);
    d.Invert();
    EXPECT_EQ(Floats(d), (std::array<float, 4>{0.75f, 0, 1, 0.3f}));

    const RV_ColorVector m(3, 4, 0, 100);  // arithmetic forms are not clamped; alpha not counted
    EXPECT_EQ(m.SquaredMag(), 25.0f);
    EXPECT_EQ(m.Mag(), 5.0f);
}

TEST(RV_ColorVector, Predicates)
{
    // The limits are tight: 2e-6 is no longer black and 0.9999 is neither white nor opaque, while
    // channels above 1 still count as white. Alpha has no say in black, so a clear black is both
    // black and transparent, and a half-clear colour is neither opaque nor transparent.
    struct Case {
        const char* name;
        RV_ColorVector c;
        bool black, white, opaque, transparent;
    } cases[] = {
        {"default", RV_ColorVector(), false, true, true, false},
        {"clear black", RV_ColorVector(0, 0, 0, 0), true, false, false, true},
        {"nearly black", RV_ColorVector(0, 0, 2e-6f, 0.5f), false, false, false, false},
        {"nearly white", RV_ColorVector(1, 0.9999f, 1, 0.9999f), false, false, false, false},
        {"over white", RV_ColorVector(1.5f, 2, 1, 1), false, true, true, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.c.IsBlack(), k.black) << k.name;
        EXPECT_EQ(k.c.IsWhite(), k.white) << k.name;
        EXPECT_EQ(k.c.IsOpaque(), k.opaque) << k.name;
        EXPECT_EQ(k.c.IsTransparent(), k.transparent) << k.name;
    }
}

}  // namespace

}  // namespace rv_colorops_test
