/*
 * Checks the image blits that combine pixels: the alpha tables, ten blend modes, alpha-only
 * operations, clipping, tiling and one-pixel tints. Hand-worked cases come first; then
 * ReferencePixel, a plain one-pixel version of the blending rules, serves as the yardstick for
 * whole images of random or exhaustive pixels. The same comparison is run for the scalar, SSE2 and
 * AVX2 loops that the processor supports, and results must agree to the bit. Expected values are
 * often written with the mask table itself, so the table is first checked against integer
 * arithmetic. Blits write into their destination, so tests that need the old pixels keep a copy.
 */
#include "rv_base/rv_imageops.h"

#include "image_fixture.h"
#include "rv_base/rv_colorops.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A reference to the live table, not a copy. It is symmetric, so either index may be the alpha.
const auto& M = RV_ImageOps::gAlphaMask;

using BlendFn = void (*)(const RV_image*, const RV_image*, int, int, bool);

// The ten layer blending modes by code.
const BlendFn kModes[10] = {
    RV_ImageOps::BlitAlpha, RV_ImageOps::BlitMultiply,   RV_ImageOps::BlitScreen, RV_ImageOps::BlitOverlay,
    RV_ImageOps::BlitAdd,   RV_ImageOps::BlitDifference, RV_ImageOps::BlitHue,    RV_ImageOps::BlitSaturation,
    RV_ImageOps::BlitColor, RV_ImageOps::BlitLuminosity,
};

// Blends a single pixel and returns the destination afterwards. One pixel cannot fill a vector
// register, so whole-register loops need the wider images used further down.
uint32_t BlendOne(BlendFn fn, uint32_t s, uint32_t d, bool setAlpha)
{
    TestImage src(1, 1, 32, s), dst(1, 1, 32, d);
    fn(src.Get(), dst.Get(), 0, 0, setAlpha);
    return dst.At(0, 0);
}

// ---- Alpha tables ---------------------------------------------------------------------------

TEST(RV_ImageOpsTables, MaskIsTheTruncatedProduct)
{
    // The test does not build the tables itself; they must be ready by the time it runs.
    EXPECT_TRUE(RV_ImageOps::gAlphaInit);
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            // The product is cut, not rounded: 128 * 100 / 255 is 50.2 and gives 50, and 127 * 100
            // / 255 is 49.8 and gives 49.
            ASSERT_EQ(M[a][v], a * v / 255) << "a " << a << " v " << v;
            ASSERT_EQ(M[a][v], M[v][a]);
        }
    }
}

TEST(RV_ImageOpsTables, BlackIsTheSinglePrecisionInverse)
{
    // Undoes the mask: entry [a][v] is about 255 * v / a, capped at 255. Row 0 has no quotient and
    // hands v back unchanged.
    const auto& black = RV_ImageOps::gAlphaBlack;
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(black[0][v], v);
    // The exact quotient is 255, but the single-precision result falls just short of it and is cut
    // to 254. In the same way 255 * 79 / 237 is exactly 85 and the table holds 84.
    EXPECT_EQ(black[7][7], 254);
    EXPECT_EQ(black[14][14], 254);
    EXPECT_EQ(black[252][252], 254);
    EXPECT_EQ(black[237][79], 84);
    EXPECT_EQ(black[128][64], 127);
    EXPECT_EQ(black[255][200], 200);
    int below = 0;
    for (int a = 1; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            // The cap matters once v exceeds a: for v 200 and a 100 the quotient is 510.
            const int exact = std::min(255, 255 * v / a);
            ASSERT_GE(exact, black[a][v]);
            ASSERT_LE(exact - black[a][v], 1);
            below += exact != black[a][v];
        }
    }
    // Pins the count of entries that are one too low. Exact integer division would make it 0 and
    // change blend results, so a rewrite of the table must reproduce these 34 as well.
    EXPECT_EQ(below, 34);
}

TEST(RV_ImageOpsTables, InitIsIdempotent)
{
    // A repeated call must leave the tables usable; 128 * 255 / 255 is 128.
    RV_ImageOps::InitAlphaTables();
    EXPECT_TRUE(RV_ImageOps::gAlphaInit);
    EXPECT_EQ(M[128][255], 128);
}

// ---- Blend modes ----------------------------------------------------------------------------

struct ModeCase {
    const char* name;
    // Index into kModes.
    int mode;
    uint32_t src;
    uint32_t dst;
    uint32_t expected;  // set-alpha true
};

TEST(RV_ImageOpsBlend, ModesGiveTheirBlendValues)
{
    // Opaque sources unless stated; the colour is the blend value b itself.
    const ModeCase kModeCases[] = {
        {"normal opaque", 0, Px(10, 20, 30, 255), Px(200, 100, 50, 40), Px(10, 20, 30, 255)},
        {"normal half", 0, Px(255, 0, 100, 128), Px(0, 255, 100, 255),
         Px(M[128][255], M[127][255], M[128][100] + M[127][100], 255)},
        {"multiply by white keeps dst", 1, Px(255, 255, 255, 255), Px(12, 130, 250, 255),
         Px(12, 130, 250, 255)},
        {"multiply", 1, Px(128, 64, 0, 255), Px(200, 200, 200, 255), Px(M[128][200], M[64][200], 0, 255)},
        {"screen by black keeps dst", 2, Px(0, 0, 0, 255), Px(12, 130, 250, 255), Px(12, 130, 250, 255)},
        {"screen", 2, Px(128, 255, 0, 255), Px(128, 10, 77, 255), Px(255 - M[127][127], 255, 77, 255)},
        {"overlay dark and light halves", 3, Px(255, 0, 100, 255), Px(127, 128, 200, 255),
         Px(253, 2, 255 - ((155 * 55) >> 7), 255)},
        {"add saturates", 4, Px(200, 10, 0, 255), Px(100, 20, 0, 255), Px(255, 30, 0, 255)},
        {"difference", 5, Px(10, 200, 50, 255), Px(100, 20, 50, 255), Px(90, 180, 0, 255)},
        {"hue of green on grey keeps grey", 6, Px(0, 255, 0, 255), Px(100, 100, 100, 255),
         Px(100, 100, 100, 255)},
        // Red has lightness 128 (127.5 rounded), one step above the middle: its darkest channel is 1.
        {"hue of green on red", 6, Px(0, 255, 0, 255), Px(255, 0, 0, 255), Px(1, 255, 1, 255)},
        {"saturation of grey on red", 7, Px(90, 90, 90, 255), Px(255, 0, 0, 255), Px(128, 128, 128, 255)},
        {"color of green on grey", 8, Px(0, 255, 0, 255), Px(100, 100, 100, 255), Px(0, 200, 0, 255)},
        {"luminosity of white on red", 9, Px(255, 255, 255, 255), Px(255, 0, 0, 255), Px(255, 255, 255, 255)},
        {"luminosity of black on red", 9, Px(0, 0, 0, 255), Px(255, 0, 0, 255), Px(0, 0, 0, 255)},
        {"transparent source changes nothing", 3, Px(255, 255, 255, 0), Px(1, 2, 3, 4), Px(1, 2, 3, 4)},
    };
    // In the half-alpha case the third channel is 100 on both sides yet gives 50 + 49 = 99, since
    // the two products are cut separately. Overlay at the split gives (255 * 127) >> 7 = 253 for
    // destination 127, 255 - 253 = 2 for 128, and 255 - 66 = 189 for 200.
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        const uint32_t got = BlendOne(kModes[c.mode], c.src, c.dst, true);
        // Compared channel by channel so that a failure names the one that is off.
        EXPECT_EQ(R(got), R(c.expected));
        EXPECT_EQ(G(got), G(c.expected));
        EXPECT_EQ(B(got), B(c.expected));
        EXPECT_EQ(A(got), A(c.expected));
    }
}

// The plain one-pixel definition of every mode: blend value b per channel, lerp by the source alpha,
// the over rule for the alpha with set-alpha.
uint32_t ChannelBlend(int mode, uint32_t s, uint32_t d)
{
    switch (mode) {
        case 1:
            return M[s][d];
        case 2:
            // Multiplies the inverted values and inverts back. For 128 over 128 that is 255 - 127
            // * 127 / 255 = 255 - 63 = 192.
            return 255 - M[255 - s][255 - d];
        case 3:
            // The shift by 7 divides by 128, so the product is roughly doubled. The split at 127
            // keeps both halves inside a byte: 255 * 127 >> 7 is at most 253, and the upper half
            // therefore never drops below 2.
            return d <= 127 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
        case 4:
            return std::min(255u, s + d);
        case 5:
            // The larger operand comes first because the values are unsigned and the other order
            // would wrap round.
            return s > d ? s - d : d - s;
        default:
            // Mode 0 uses the source as it is. Modes 6 to 9 also end here, but ReferencePixel
            // replaces their three values.
            return s;
    }
}

uint32_t ReferencePixel(int mode, uint32_t s, uint32_t d, bool setAlpha)
{
    const uint32_t sa = A(s), da = A(d);
    // An alpha of 0 returns the whole old pixel, its alpha included, whatever the mode and
    // setAlpha are.
    if (sa == 0)
        return d;
    uint32_t b[3] = {ChannelBlend(mode, R(s), R(d)), ChannelBlend(mode, G(s), G(d)),
                     ChannelBlend(mode, B(s), B(d))};
    // Modes 6 to 9 cannot be worked out per channel. Both colours go to HSV, some components are
    // taken from the source, the rest stay with the destination, and the mix is turned back.
    if (mode >= 6) {
        uint8_t sh, ss, sv, dh, ds, dv, r, g, bl;
        RV_ColorOps::Rgb2Hsv(R(s), G(s), B(s), &sh, &ss, &sv);
        RV_ColorOps::Rgb2Hsv(R(d), G(d), B(d), &dh, &ds, &dv);
        // Mode 6 takes the hue, 7 the saturation, 8 both of these, and 9 the value alone.
        const bool hue = mode == 6 || mode == 8, sat = mode == 7 || mode == 8, val = mode == 9;
        RV_ColorOps::Hsv2Rgb(hue ? sh : dh, sat ? ss : ds, val ? sv : dv, &r, &g, &bl);
        b[0] = r;
        b[1] = g;
        b[2] = bl;
    }
    const uint32_t dc[3] = {R(d), G(d), B(d)};
    // Works in place on b. An opaque source skips the lerp, which would change nothing: M[255][v]
    // is v and M[0][v] is 0.
    for (int c = 0; c < 3; ++c)
        if (sa != 255)
            b[c] = M[sa][b[c]] + M[255 - sa][dc[c]];
    // Without setAlpha the destination alpha passes through. With it, source 128 over 128 gives
    // 128 + 128 * 127 / 255 = 128 + 63 = 191.
    uint32_t a = da;
    if (setAlpha)
        a = sa > 254 ? 255 : std::min(255u, da + M[sa][255 - da]);
    return Px(b[0], b[1], b[2], a);
}

// Every mode and both set-alpha settings against the definition, on random pixels.
TEST(RV_ImageOpsBlend, ModesMatchTheDefinitionOnRandomPixels)
{
    // A fixed seed makes a failure repeatable, and the trace prints it beside the failing pixel.
    const unsigned seed = 20240611;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // 37 is no multiple of 4 or 8, so a row leaves pixels over after whole SSE2 or AVX2 registers.
    constexpr int kW = 37, kH = 5;
    for (int mode = 0; mode < 10; ++mode) {
        for (bool setAlpha : {false, true}) {
            TestImage src(kW, kH), dst(kW, kH);
            // The blit overwrites dst, so the old pixels are saved row by row for the reference.
            std::vector<uint32_t> before;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    uint32_t s = random();
                    // Plenty of the special alphas 0 and 255.
                    if (x % 5 == 0)
                        s &= 0xFFFFFF00u;
                    // Alpha is the low byte of the pixel word. Columns with x % 5 of 0 are
                    // transparent and those with 1 opaque; the rest keep a random alpha.
                    if (x % 5 == 1)
                        s |= 0xFF;
                    src.Set(x, y, s);
                    dst.Set(x, y, uint32_t(random()));
                    before.push_back(dst.At(x, y));
                }
            }
            kModes[mode](src.Get(), dst.Get(), 0, 0, setAlpha);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(dst.At(x, y),
                              ReferencePixel(mode, src.At(x, y), before[size_t(y * kW + x)], setAlpha))
                        << "mode " << mode << " set-alpha " << setAlpha << " at " << x << "," << y;
        }
    }
}

// The four-pixel loop against the tables over every alpha and value, and every pair of channels.
TEST(RV_ImageOpsBlend, EveryAlphaAndValueLerpsLikeTheTable)
{
    // The row is the source alpha k and the column the value v, so 256 x 256 pixels meet every
    // pair once.
    TestImage src(256, 256), dst(256, 256);
    for (uint32_t k = 0; k < 256; ++k)
        for (uint32_t v = 0; v < 256; ++v) {
            src.Set(int(v), int(k), Px(v, 255 - v, v, k));
            // The destination's third channel is 0, which leaves M[k][v] alone in that channel of
            // the result.
            dst.Set(int(v), int(k), Px(255 - v, v, 0, 255 - k));
        }
    RV_ImageOps::BlitAlpha(src.Get(), dst.Get(), 0, 0, true);
    for (uint32_t k = 0; k < 256; ++k)
        for (uint32_t v = 0; v < 256; ++v) {
            // As 255 - da is k, the new alpha is 255 - k + k * k / 255; k = 128 gives 127 + 64 =
            // 191. The formulas hold without special cases at both ends: k = 0 returns the old
            // pixel and k = 255 the source.
            const uint32_t da = 255 - k;
            const uint32_t expected = Px(M[k][v] + M[255 - k][255 - v], M[k][255 - v] + M[255 - k][v],
                                         M[k][v], std::min(255u, da + M[k][255 - da]));
            ASSERT_EQ(dst.At(int(v), int(k)), expected) << "alpha " << k << " value " << v;
        }
}

// The instruction sets of the channel modes' loops, in rising order.
const struct {
    // Compared with `>` against the best available set below, so the order of the enumerators
    // matters as well as that of this list.
    RVi_Simd simd;
    const char* name;
} kSets[] = {{RVi_Simd::kScalar, "one pixel"}, {RVi_Simd::kSse2, "SSE2"}, {RVi_Simd::kAvx2, "AVX2"}};

// Each instruction set's loop over random colours, every source alpha (one per row, so whole
// registers of transparent and of opaque sources occur too) and random ones, on widths that leave
// a partial register at the end of every row: 3 pixels after whole AVX2 registers, 4 (one SSE2
// register) and 7 (an SSE2 register and 3 more).
TEST(RV_ImageOpsBlend, EveryInstructionSetMatchesTheOnePixelDefinition)
{
    const unsigned seed = 20261217;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (const int kW : {67, 68, 71}) {
        SCOPED_TRACE(testing::Message() << "width " << kW);
        // Rows 0 to 255 use their own number as source alpha, so a whole row shares one alpha;
        // rows 256 to 511 keep random ones.
        constexpr int kH = 512;
        std::mt19937 random(seed);
        // `before` is never drawn on. It is the common start for each set, mode and setAlpha
        // value, and the reference reads the old pixels from it.
        TestImage src(kW, kH), before(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t colour = uint32_t(random());
                src.Set(x, y, y < 256 ? (colour & 0xFFFFFF00u) | uint32_t(y) : colour);
                before.Set(x, y, uint32_t(random()));
            }
        for (const auto& set : kSets) {
            // Running instructions the processor lacks would crash the test program, so such a set
            // is passed over with a note in the output.
            if (set.simd > RVi_BestSimd()) {
                std::printf("  %s: not on this processor, not tested\n", set.name);
                continue;
            }
            SCOPED_TRACE(set.name);
            for (int mode = 0; mode < 10; ++mode)
                for (bool setAlpha : {false, true}) {
                    TestImage dst(kW, kH);
                    // Gives this run a fresh copy of the old pixels, alpha included.
                    RV_ImageOps::Blit(before.Get(), dst.Get(), 0, 0);
                    // Names the instruction set outright, so the slower loops are tested on a
                    // processor that would manage a faster one.
                    RVi_CompositeWith(set.simd, mode, src.Get(), dst.Get(), 0, 0, setAlpha);
                    for (int y = 0; y < kH; ++y)
                        for (int x = 0; x < kW; ++x)
                            ASSERT_EQ(dst.At(x, y),
                                      ReferencePixel(mode, src.At(x, y), before.At(x, y), setAlpha))
                                << "mode " << mode << " set-alpha " << setAlpha << " at " << x << "," << y;
                }
        }
    }
}

// Normal and add by each instruction set over every source alpha (the row) and every value v (the
// column) in each byte: the destination alpha is v, and the colour channels take, in turn, source 0
// over v, v over 0 and v over v, so every alpha meets every destination and every blend value in
// every byte position, a saturating sum included.
TEST(RV_ImageOpsBlend, NormalAndAddOverEveryAlphaAndValue)
{
    // Three blocks of 256 rows, one for each turn; within a block the row is the source alpha and
    // the column is v.
    TestImage src(256, 3 * 256), before(256, 3 * 256);
    for (uint32_t turn = 0; turn < 3; ++turn)
        for (uint32_t sa = 0; sa < 256; ++sa)
            for (uint32_t v = 0; v < 256; ++v) {
                // Turn 0 gives the channels 0 over v, v over 0 and v over v. The next turns shift
                // this by one channel, so each byte position sees all three pairs. In mode 4, v
                // over v saturates from 128 on, where the sum is 256.
                const uint32_t s[3] = {0, v, v}, d[3] = {v, 0, v};
                const int y = int(turn * 256 + sa);
                src.Set(int(v), y, Px(s[turn], s[(turn + 1) % 3], s[(turn + 2) % 3], sa));
                before.Set(int(v), y, Px(d[turn], d[(turn + 1) % 3], d[(turn + 2) % 3], v));
            }
    const std::vector<uint32_t> sp = src.Pixels(), dp = before.Pixels();
    for (int mode : {0, 4})
        for (bool setAlpha : {false, true}) {
            // Worked out once for a mode and setAlpha value, then shared by the instruction sets.
            // Pixel i lies at column i % 256 and row i / 256.
            TestImage expected(256, 3 * 256);
            for (size_t i = 0; i < sp.size(); ++i)
                expected.Set(int(i % 256), int(i / 256), ReferencePixel(mode, sp[i], dp[i], setAlpha));
            for (const auto& set : kSets) {
                if (set.simd > RVi_BestSimd())
                    continue;
                TestImage dst(256, 3 * 256);
                RV_ImageOps::Blit(before.Get(), dst.Get(), 0, 0);
                RVi_CompositeWith(set.simd, mode, src.Get(), dst.Get(), 0, 0, setAlpha);
                for (int y = 0; y < 3 * 256; ++y) {
                    // Comparing whole rows first keeps the run short. The pixel loop is reached
                    // when a row differs, and there it finds and names the first wrong pixel.
                    if (std::memcmp(dst.RowPtr(y), expected.RowPtr(y), 256 * 4) == 0)
                        continue;
                    for (int x = 0; x < 256; ++x)
                        ASSERT_EQ(dst.At(x, y), expected.At(x, y))
                            << set.name << " mode " << mode << " set-alpha " << setAlpha << " alpha "
                            << y % 256 << " value " << x;
                }
            }
        }
}

TEST(RV_ImageOpsBlend, ChannelModesOverEveryPair)
{
    // Modes 1 to 5 are those with a per-channel formula of their own.
    for (int mode = 1; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        auto b = [mode](uint32_t s, uint32_t d) { return ChannelBlend(mode, s, d); };
        TestImage src(256, 256), dst(256, 256);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                // The source is opaque, so the result is the blend value itself with no lerp. Over
                // the image the channels meet the pairs (x, y), (y, x) and (255 - x, y), each
                // covering all 65536 combinations.
                src.Set(int(x), int(y), Px(x, y, 255 - x, 255));
                dst.Set(int(x), int(y), Px(y, x, y, 9));
            }
        // With setAlpha false the destination alpha must stay 9 although the source is opaque.
        kModes[mode](src.Get(), dst.Get(), 0, 0, false);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                ASSERT_EQ(dst.At(int(x), int(y)), Px(b(x, y), b(y, x), b(255 - x, y), 9)) << x << "," << y;
    }
}

struct AlphaCase {
    const char* name;
    uint32_t sa, da;
    bool setAlpha;
    uint32_t expected;
};

TEST(RV_ImageOpsBlend, SetAlphaFollowsTheOverRule)
{
    const AlphaCase cases[] = {
        {"opaque keeps dst alpha without set-alpha", 255, 17, false, 17},
        {"opaque makes it opaque with set-alpha", 255, 17, true, 255},
        {"half over nothing", 128, 0, true, 128},
        {"half over half", 128, 128, true, 128u + M[128][127]},
        {"transparent source leaves alpha", 0, 30, true, 30},
    };
    // The alpha rule does not depend on the mode, so each case runs through all ten functions and
    // looks at the alpha alone.
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (BlendFn fn : kModes)
            EXPECT_EQ(A(BlendOne(fn, Px(50, 60, 70, c.sa), Px(1, 2, 3, c.da), c.setAlpha)), c.expected);
    }
    // The half over half case once more with the number written out, so it does not lean on the
    // table.
    EXPECT_EQ(A(BlendOne(RV_ImageOps::BlitAlpha, Px(0, 0, 0, 128), Px(0, 0, 0, 128), true)), 191u);
}

TEST(RV_ImageOpsBlend, TwoImagesOfAnotherDepthAreCopied)
{
    for (int depth : {16, 15, 8}) {
        SCOPED_TRACE(depth);
        for (BlendFn fn : kModes) {
            // The fill is cut to what a pixel can hold: at 8 bits 0x1234 becomes 0x34 and 0x0F0F
            // becomes 0x0F.
            TestImage src(3, 2, depth, 0x1234 & (depth == 8 ? 0xFF : 0xFFFF)),
                dst(3, 2, depth, 0x0F0F & (depth == 8 ? 0xFF : 0xFFFF));
            // Drawn one pixel to the right: column 0 keeps its fill, columns 1 and 2 take the
            // source. A plain copy is expected from every mode, as there is no alpha to blend by.
            fn(src.Get(), dst.Get(), 1, 0, true);
            EXPECT_EQ(dst.At(0, 0), 0x0F0F & (depth == 8 ? 0xFFu : 0xFFFFu));
            EXPECT_EQ(dst.At(1, 1), src.At(0, 0));
            EXPECT_EQ(dst.At(2, 0), src.At(0, 0));
        }
    }
    // Mixed depths do nothing.
    TestImage src(2, 2, 32, Px(1, 2, 3, 255)), dst(2, 2, 16, 0x5555);
    RV_ImageOps::BlitMultiply(src.Get(), dst.Get(), 0, 0, true);
    RV_ImageOps::Blit(src.Get(), dst.Get(), 0, 0);
    EXPECT_EQ(dst.At(1, 1), 0x5555u);
}

// ---- Clipping -------------------------------------------------------------------------------

struct ClipCase {
    const char* name;
    int x, y;
};

TEST(RV_ImageOpsBlend, BlitsClipToBothImages)
{
    // Source 8 x 3 whose pixel (i, j) is 100 + 10 · j + i; destination 10 x 4 of zeros.
    const ClipCase cases[] = {
        {"inside", 1, 1},
        {"left", -5, 0},
        {"above", 2, -2},
        {"right and below", 6, 2},
        {"beyond the left", -8, 0},
        {"beyond the bottom", 0, 4},
        {"beyond the right", 10, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage src(8, 3), dst(10, 4);
        // The pixels within a source row differ and so do the rows, so a copy from the wrong
        // column is noticed.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 8; ++i)
                src.Set(i, j, Px(100 + 10 * j + i, 0, 0, 255));
        RV_ImageOps::Blit(src.Get(), dst.Get(), c.x, c.y);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 10; ++x) {
                // Goes back from the destination to the source. For offset (6, 2), destination (9,
                // 3) comes from source (3, 1). Pixels with no source must still be 0, which also
                // catches writes outside the overlap.
                const int i = x - c.x, j = y - c.y;
                const bool covered = i >= 0 && i < 8 && j >= 0 && j < 3;
                ASSERT_EQ(dst.At(x, y), covered ? src.At(i, j) : 0u) << x << "," << y;
            }
        }
    }
}

TEST(RV_ImageOpsBlend, NegativeOffsetStartsInsideTheSource)
{
    TestImage src(10, 1), dst(10, 1);
    for (int i = 0; i < 10; ++i)
        src.Set(i, 0, Px(i, 0, 0, 255));
    // Drawing at -5 must skip five source pixels, not just shorten the row: destination 0 takes
    // source 5. Destination 5 would need source 10, which does not exist, so it stays 0.
    RV_ImageOps::BlitAlpha(src.Get(), dst.Get(), -5, 0, true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(R(dst.At(i, 0)), uint32_t(i + 5));
    EXPECT_EQ(dst.At(5, 0), 0u);
}

// ---- Other alpha-combining blits --------------------------------------------------------------

struct PixelCase {
    const char* name;
    // The shared signature lets one table hold all these blits. BlitAlphaMod needs two more
    // arguments, so the three small functions below fix them.
    void (*fn)(const RV_image*, const RV_image*, int, int);
    uint32_t src, dst, expected;
};

void AlphaMod0(const RV_image* s, const RV_image* d, int x, int y)
{
    // An offset of 0 leaves the alphas 100 and 100, which add up to 200.
    RV_ImageOps::BlitAlphaMod(s, d, x, y, 0, true);
}
void AlphaModUp(const RV_image* s, const RV_image* d, int x, int y)
{
    // Source alpha 100 plus 200 passes 255 and counts as opaque, so the colour is copied whole;
    // with false the destination alpha stays.
    RV_ImageOps::BlitAlphaMod(s, d, x, y, 200, false);
}
void AlphaModDown(const RV_image* s, const RV_image* d, int x, int y)
{
    // One more than the source alpha of 100 used in the table, so the sum is -1 and the pixel is
    // skipped.
    RV_ImageOps::BlitAlphaMod(s, d, x, y, -101, true);
}

TEST(RV_ImageOpsBlend, AlphaCombiningBlits)
{
    // Behind half coverage the destination's alpha does the weighting: the first channel is 50 +
    // 99 = 149 and the new alpha is 128 + 127 * 10 / 255 = 132. The source alpha of 10 plays no
    // part in the colour. MaskImage scales alpha by the red channel: 128 on 200 gives 100.
    const PixelCase cases[] = {
        {"behind an opaque pixel", RV_ImageOps::BlitAlphaBehind, Px(9, 9, 9, 255), Px(1, 2, 3, 255),
         Px(1, 2, 3, 255)},
        {"behind nothing takes the whole source", RV_ImageOps::BlitAlphaBehind, Px(9, 8, 7, 6),
         Px(1, 2, 3, 0), Px(9, 8, 7, 6)},
        {"behind half coverage", RV_ImageOps::BlitAlphaBehind, Px(200, 0, 100, 10), Px(100, 50, 0, 128),
         Px(M[128][100] + M[127][200], M[128][50], M[127][100], 128 + M[127][10])},
        {"mask skips transparent dst", RV_ImageOps::BlitAlphaMask, Px(9, 9, 9, 255), Px(1, 2, 3, 0),
         Px(1, 2, 3, 0)},
        {"mask keeps dst alpha", RV_ImageOps::BlitAlphaMask, Px(9, 9, 9, 255), Px(1, 2, 3, 5),
         Px(9, 9, 9, 5)},
        {"mask lerps", RV_ImageOps::BlitAlphaMask, Px(255, 0, 0, 64), Px(0, 255, 0, 5),
         Px(M[64][255], M[191][255], 0, 5)},
        {"mod adds alpha saturating", AlphaMod0, Px(0, 0, 0, 100), Px(0, 0, 0, 100), Px(0, 0, 0, 200)},
        {"mod up copies colour, keeps alpha", AlphaModUp, Px(7, 8, 9, 100), Px(1, 1, 1, 33), Px(7, 8, 9, 33)},
        {"mod below zero skips", AlphaModDown, Px(7, 8, 9, 100), Px(1, 1, 1, 33), Px(1, 1, 1, 33)},
        {"min of alphas", RV_ImageOps::BlitAlphaMin, Px(7, 8, 9, 100), Px(1, 1, 1, 33), Px(7, 8, 9, 33)},
        {"copy alpha", RV_ImageOps::CopyAlpha, Px(7, 8, 9, 100), Px(1, 1, 1, 33), Px(1, 1, 1, 100)},
        {"mask image by red", RV_ImageOps::MaskImage, Px(128, 0, 0, 0), Px(1, 1, 1, 200),
         Px(1, 1, 1, M[128][200])},
        {"mask image white keeps", RV_ImageOps::MaskImage, Px(255, 0, 0, 0), Px(1, 1, 1, 200),
         Px(1, 1, 1, 200)},
        {"mask image black clears", RV_ImageOps::MaskImage, Px(0, 255, 255, 255), Px(1, 1, 1, 200),
         Px(1, 1, 1, 0)},
        {"subtract alpha", RV_ImageOps::SubtractAlpha, Px(0, 0, 0, 50), Px(1, 1, 1, 200), Px(1, 1, 1, 150)},
        {"subtract alpha floors at 0", RV_ImageOps::SubtractAlpha, Px(0, 0, 0, 250), Px(1, 1, 1, 200),
         Px(1, 1, 1, 0)},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage src(1, 1, 32, c.src), dst(1, 1, 32, c.dst);
        c.fn(src.Get(), dst.Get(), 0, 0);
        EXPECT_EQ(dst.At(0, 0), c.expected);
    }
    // BlitAlpha on the pair of the mod case: the over rule gives 160, not 200.
    EXPECT_EQ(A(BlendOne(RV_ImageOps::BlitAlpha, Px(0, 0, 0, 100), Px(0, 0, 0, 100), true)), 160u);
}

TEST(RV_ImageOpsBlend, AlphaScaleTakesAnEightBitMask)
{
    TestImage mask(2, 1, 8), dst(2, 1, 32, Px(5, 6, 7, 200));
    // Mask bytes multiply the destination alpha: 128 on 200 leaves 100 and 255 leaves 200. The
    // colour is not touched.
    mask.Set(0, 0, 128);
    mask.Set(1, 0, 255);
    RV_ImageOps::BlitAlphaScale(mask.Get(), dst.Get(), 0, 0);
    EXPECT_EQ(dst.At(0, 0), Px(5, 6, 7, M[128][200]));
    EXPECT_EQ(dst.At(1, 0), Px(5, 6, 7, 200));
    // A 32-bit "mask" does nothing.
    TestImage wrong(2, 1, 32, 0);
    // This image is all zeros, so reading it as a mask would clear the alpha; 200 must survive.
    RV_ImageOps::BlitAlphaScale(wrong.Get(), dst.Get(), 0, 0);
    EXPECT_EQ(dst.At(1, 0), Px(5, 6, 7, 200));
}

// ---- Built-in images ------------------------------------------------------------------------

// Constant data, already in the final byte order: writing into it would fault.
const uint32_t kBuiltinPixels[2 * 3] = {Px(1, 0, 0, 255), Px(2, 0, 0, 255), Px(3, 0, 0, 255),
                                        Px(4, 0, 0, 255), Px(5, 0, 0, 255), Px(6, 0, 0, 255)};

RV_image BuiltinImage()
{
    RV_image image;
    // RV_image holds a non-const pointer, hence the cast. The image may be used as a source but
    // not as a destination.
    image.pixels = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(kBuiltinPixels));
    image.width = 3;
    image.height = 2;
    image.depth = 32;
    image.pixelBytes = 4;
    // Zero stands for rows packed without padding, here 3 * 4 = 12 bytes.
    image.rowBytes = 0;
    return image;
}

TEST(RV_ImageOpsBlend, BuiltinImagesAreReadWithPackedRows)
{
    const RV_image builtin = BuiltinImage();
    TestImage dst(3, 2);
    // The source is passed with its row bytes still 0, so the blit has to work out the packed
    // length itself. Pixels of the second row would come out wrong otherwise.
    RV_ImageOps::Blit(&builtin, dst.Get(), 0, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst.At(i % 3, i / 3), kBuiltinPixels[i]);

    TestImage blended(3, 2, 32, Px(0, 0, 0, 0));
    RV_ImageOps::BlitOverlay(&builtin, blended.Get(), 0, 0, true);
    EXPECT_EQ(A(blended.At(2, 1)), 255u);

    // Uses a copy of its own because CorrectBuiltin writes the row length into the structure it is
    // given and returns that same pointer.
    RV_image corrected = BuiltinImage();
    EXPECT_EQ(RV_ImageOps::CorrectBuiltin(&corrected), &corrected);
    EXPECT_EQ(corrected.rowBytes, 12);
    EXPECT_EQ(std::memcmp(corrected.pixels, kBuiltinPixels, sizeof(kBuiltinPixels)), 0);
    RV_ImageOps::CorrectBuiltin(&corrected);  // a second call changes nothing
    EXPECT_EQ(corrected.rowBytes, 12);
}

// ---- Tiling ---------------------------------------------------------------------------------

TEST(RV_ImageOpsBlend, TilesStartLeftOfTheOffset)
{
    // Neither side of the destination is a multiple of the tile, so tiles are cut at the edges.
    // With the offsets below, pixel (0, 0) takes source (5, 2).
    TestImage src(10, 3), dst(33, 7);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 10; ++i)
            src.Set(i, j, Px(i, j, 0, 255));
    RV_ImageOps::TileImage(src.Get(), dst.Get(), 25, 4);
    // x 25 becomes -5, y 4 becomes -2: every destination pixel is source ((x + 5) % 10, (y + 2) % 3).
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(dst.At(x, y), src.At((x + 5) % 10, (y + 2) % 3)) << x << "," << y;

    TestImage over(33, 7, 32, Px(0, 0, 0, 0));
    // At -3 the first pixel shows source column 3. The source is opaque but the alpha stays 0,
    // since this form leaves the destination alpha alone.
    RV_ImageOps::TileImageAlpha(src.Get(), over.Get(), -3, 0);
    EXPECT_EQ(over.At(0, 0), Px(3, 0, 0, 0));  // set-alpha false

    TestImage modded(33, 7, 32, Px(0, 0, 0, 9));
    // Source alpha 255 with -255 added comes to 0, so nothing is drawn.
    RV_ImageOps::TileImageAlphaMod(src.Get(), modded.Get(), -255, 0, 0);
    EXPECT_EQ(modded.At(12, 1), Px(0, 0, 0, 9));  // k = 0 everywhere

    // The 4 x 4 mask is all zeros and clears the alpha wherever it reaches. Offset 1 becomes -3,
    // so tiles start at -3, 1 and 5 and just cover pixels 0 to 8; both corners are checked.
    TestImage mask(4, 4, 8, 0), scaled(9, 9, 32, Px(1, 1, 1, 255));
    RV_ImageOps::TileImageAlphaScale(mask.Get(), scaled.Get(), 1, 1);
    EXPECT_EQ(scaled.At(0, 0), Px(1, 1, 1, 0));
    EXPECT_EQ(scaled.At(8, 8), Px(1, 1, 1, 0));
}

// ---- One-pixel tints ------------------------------------------------------------------------

TEST(RV_ImageOpsBlend, TintPixel32)
{
    unsigned int p = Px(10, 20, 30, 77);
    RV_ImageOps::TintPixel32(&p, rgb_color{200, 100, 50, 255});
    EXPECT_EQ(p, Px(200, 100, 50, 77));  // opaque: colour replaced, alpha kept

    p = Px(10, 20, 30, 77);
    RV_ImageOps::TintPixel32(&p, rgb_color{200, 100, 50, 0});
    EXPECT_EQ(p, Px(10, 20, 30, 255));  // transparent: colour kept, made opaque

    p = Px(0, 255, 100, 100);
    // The three cases fit one alpha rule, pixel alpha plus 255 minus tint alpha, capped at 255: 77
    // + 0 = 77, 77 + 255 capped to 255, and 100 + 127 = 227. This is not the over rule of the
    // blits.
    RV_ImageOps::TintPixel32(&p, rgb_color{255, 0, 100, 128});
    EXPECT_EQ(p, Px(M[128][255], M[127][255], M[128][100] + M[127][100], 227));
}

TEST(RV_ImageOpsBlend, TintPixel16And15)
{
    unsigned short p16 = 0xFFFF;
    RV_ImageOps::TintPixel16(&p16, rgb_color{255, 0, 0, 255});
    EXPECT_EQ(p16, 0xF800);
    p16 = 0x001F;  // blue 31 widens to 248
    RV_ImageOps::TintPixel16(&p16, rgb_color{0, 0, 0, 128});
    // 127 * 248 / 255 is cut to 123, and 123 >> 3 gives blue 15.
    EXPECT_EQ(p16, M[127][248] >> 3);

    unsigned short p15 = 0x8000;  // spare bit set, black
    RV_ImageOps::TintPixel15(&p15, rgb_color{0, 255, 0, 255});
    // Green 31 << 5 is 0x03E0; the spare top bit is gone from the result.
    EXPECT_EQ(p15, 0x03E0);
    p15 = 0x7C00;
    RV_ImageOps::TintPixel15(&p15, rgb_color{0, 0, 255, 128});
    // Red 31 widens to 248 and is weighted to 123, whose top five bits give 15 << 10; blue is 128
    // >> 3 = 16. The whole pixel is 0x3C10.
    EXPECT_EQ(p15, ((M[127][248] & 0xF8) << 7) | (M[128][255] >> 3));
}

TEST(RV_ImageOpsBlend, TintPixel8MapsThroughThePalette)
{
    const RV_Palette* system = RV_Palette::SystemPalette();
    // Indices are looked up instead of written as numbers, so the test does not depend on where
    // the palette keeps black and white.
    const uint8_t white = system->IndexFromColor(255, 255, 255);
    const uint8_t black = system->IndexFromColor(0, 0, 0);
    unsigned char p = black;
    // With no palette passed, the result has to be the system palette's own index for white.
    RV_ImageOps::TintPixel8(&p, rgb_color{255, 255, 255, 255});
    EXPECT_EQ(p, white);
    p = black;
    // A fully transparent tint must map black back to the same index, this time with the palette
    // passed in.
    RV_ImageOps::TintPixel8(&p, rgb_color{255, 255, 255, 0}, system->Palette());
    EXPECT_EQ(p, black);
}

}  // namespace
