/*
 * Checks the scan routines that light a texture or plain colour through a 256 x 256 environment
 * map, for 32-bit and 16-bit targets. The routines are found by mask in two tables, whose keys are
 * checked first. The small lookup steps are then tried alone, and whole routines on tiny blocks
 * with pixels worked out by hand. Random spans compare each table row with a reference. A scanner
 * needs its target, edges, map and textures in place before a routine is called, and the tests
 * that check lit pixels first set the 16-bit shifts and the multiply tables.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/PlatformBasics/PB_3d/PB_RandomSpans.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"
#include "tests/PlatformBasics/PB_3d/PB_SpanReference.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pb_edgescanenv_test {

namespace {

constexpr int32_t kTexel = 1 << 17;  // one map texel of the environment coordinates at the default shift

bool Is16(const SPB_EdgeScannerRow& row)
{
    return row.pixelClass == kPB_Pixel16Texel32Env16;
}

// Both destination depths' members.
std::vector<SPB_EdgeScannerRow> EnvMembers()
{
    std::vector<SPB_EdgeScannerRow> all(PB_EnvMembers32().begin(), PB_EnvMembers32().end());
    all.insert(all.end(), PB_EnvMembers16().begin(), PB_EnvMembers16().end());
    return all;
}

// Finds a routine by its 32-bit mask for either target: the 16-bit bits are added here, so a
// caller names both twins with the same number. The result is null when the table has no such row.
PB_ScanProc Member(bool dest16, uint32_t mask)
{
    const auto& rows = dest16 ? PB_EnvMembers16() : PB_EnvMembers32();
    return PB_FindEdgeScanner(rows.data(), rows.size(),
                              dest16 ? kPB_Pixel16Texel32Env16 : kPB_Pixel32Texel32Env32, kPB_ScannerTexture,
                              dest16 ? mask | kPB_ES_Dest16 : mask);
}

// A 256 x 256 environment map, all `fill` except the texels set afterwards.
struct EnvMap {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(256 * 256);
    CPB_PixelBucket bucket{};
    explicit EnvMap(uint32_t fill)
    {
        for (uint32_t& p : pixels)
            p = fill;
        // The row pitch is 256 texels of 4 bytes, or 1024. The bucket refers to the vector's
        // storage, so changes made later through At are seen, and the map must outlive any scanner
        // using it.
        bucket.Set(pixels.data(), 1024, 256, 256, 32, true);
    }
    uint32_t& At(int column, int row) { return pixels[size_t(row) * 256 + column]; }
};

}  // namespace

TEST(PB_EdgeScanEnv, MemberTableHoldsEachRowOnceWithItsTwin)
{
    std::set<std::tuple<int, int, uint32_t>> keys;
    std::set<PB_ScanProc> procs;
    for (const SPB_EdgeScannerRow& row : EnvMembers()) {
        EXPECT_TRUE(keys.insert({row.pixelClass, row.scannerClass, row.mask}).second) << std::hex << row.mask;
        EXPECT_TRUE(procs.insert(row.proc).second) << "every key is its own member";
        EXPECT_EQ(row.scannerClass, kPB_ScannerTexture);
        // Comparing with the whole constant requires every one of its bits; a plain nonzero test
        // would accept a part of them.
        EXPECT_EQ(Is16(row), (row.mask & kPB_ES_Dest16) == kPB_ES_Dest16);
        EXPECT_NE(row.mask & kPB_ES_Env, 0u);
        // Each 32-bit row needs a 16-bit twin, or switching the target depth would leave a mask
        // without a routine.
        if (!Is16(row)) {
            EXPECT_NE(Member(true, row.mask), nullptr) << std::hex << row.mask;
        }
        // The blending cores take no 0x20 suffix of their own; the others take all twelve.
        if (row.mask & (kPB_ES_TexelAlpha | kPB_ES_EnvAlpha)) {
            EXPECT_NE(row.mask & kPB_ES_Blend, 0u);
        }
    }
    EXPECT_EQ(keys.size(), kPB_EnvMemberCount);
    for (uint32_t core : {0x414001u, 0x414D01u, 0x41CD01u, 0x434D01u, 0x43CD01u})
        for (uint32_t suffix :
             {0x0u, 0x4u, 0x8u, 0xCu, 0x20u, 0x24u, 0x28u, 0x2Cu, 0x40u, 0x44u, 0x48u, 0x4Cu})
            EXPECT_NE(Member(false, core | suffix), nullptr) << std::hex << (core | suffix);
    // These cores already contain 0x20, so the suffixes that carry it would only name the same
    // masks again. That leaves eight of the twelve.
    for (uint32_t core : {0x614021u, 0x614D21u, 0x61CD21u, 0x1414021u, 0x1414D21u, 0x141CD21u})
        for (uint32_t suffix : {0x0u, 0x4u, 0x8u, 0xCu, 0x40u, 0x44u, 0x48u, 0x4Cu})
            EXPECT_NE(Member(false, core | suffix), nullptr) << std::hex << (core | suffix);
}

TEST(PB_EdgeScanEnv, LookupPointStages)
{
    // s at 255.9 texels with a jitter of 0.2 texel reads column 0: the map repeats.
    EXPECT_EQ(PB_EnvTexel(uint32_t(255.9 * kTexel), uint32_t(0.2 * kTexel), 17, 0), 0u);
    // 255.9 + 0.05 stays below 256 and keeps column 255, whereas the 0.2 above passes 256 and
    // wraps to 0.
    EXPECT_EQ(PB_EnvTexel(uint32_t(255.9 * kTexel), uint32_t(0.05 * kTexel), 17, 0), 255u);
    // A negative push moves left across column 0.
    EXPECT_EQ(PB_EnvTexel(uint32_t(3 * kTexel), 0, 17, -28), 231u);
    // The cut only where the coordinate stays along the row.
    EXPECT_EQ(PB_EnvStart(uint32_t(10.9 * kTexel), 0, 17), uint32_t(10 * kTexel));
    // With a step the fraction is kept, since it decides where the next column begins. Without one
    // it is cut: from 10.9 a jitter of 0.2 would reach column 11, but from 10.0 any jitter below
    // one texel stays in 10.
    EXPECT_EQ(PB_EnvStart(uint32_t(10.9 * kTexel), 1, 17), uint32_t(10.9 * kTexel));
    // 16-bit light index: light 255 with dither 7 is 65, light 128 without dither neutral 32.
    EXPECT_EQ(PB_EnvIndex16(255, 7), 65u);
    // The index is (light + dither) >> 2, so 128 gives 32 and 255 with 7 gives 262 >> 2 = 65.
    EXPECT_EQ(PB_EnvIndex16(128, 0), 32u);
    // The largest jitter at the default shift stays below one map texel.
    for (uint32_t j : gDitherMatrix)
        EXPECT_LT(j >> 3, uint32_t(kTexel));
    // Row 1, column 2 of the 4 x 4 matrix; the 16-bit case further down relies on this 7 at pixel
    // (2, 1).
    EXPECT_EQ(gDitherMatrix[1 * 4 + 2] >> 17, 7u);
}

TEST(PB_EdgeScanEnv, MemberStagesOnShortRows)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    uint32_t texel = 0x00FFFFFF;
    CPB_PixelBucket texture{};
    texture.Set(&texel, 4, 1, 1, 32, true);
    // The bump texture is this single byte. Its bucket refers to the variable, so each case
    // changes the bump by assigning to it.
    uint8_t bumpByte = 0;
    CPB_PixelBucket bump{};
    bump.Set(&bumpByte, 1, 1, 1, 8, true);
    // Light 128 is neutral, so a colour passes with its low three bits cut: 255 gives 31 x 8 =
    // 0xF8. With an environment colour of 128 the texel 255 first drops to 127, then to 15 x 8 =
    // 0x78. The bump rows shift the lookup: 3 - 28 wraps to column 231, and 250 - 28 is row 222.
    const struct {
        const char* name;
        uint32_t mask;
        int colour[3];
        uint8_t textureMode, bumpByte;
        double s, t;            // map texels at every pixel (steps 0)
        int litColumn, litRow;  // the one map texel with light 128 (alpha 0xFF), the rest 0
        bool inverted;          // alpha table
        uint32_t mapAlpha;      // alpha byte of the lit texel
        uint32_t expected;      // every pixel of the 8 x 4 block (before: 0x00102030)
    } cases[] = {
        {"a coordinate that stays reads one column whatever the jitter",
         0x414001,
         {255, 255, 255},
         0,
         0,
         10.9,
         5.5,
         10,
         5,
         false,
         0xFF,
         0x00F8F8F8},
        {"environment only: (colour >> 3) x 8",
         0x414001,
         {255, 128, 0},
         0,
         0,
         10.5,
         5.5,
         10,
         5,
         false,
         0xFF,
         0x00F88000},
        {"texel 0x00FFFFFF lit 128 keeps its top five bits",
         0x414D01,
         {255, 255, 255},
         0,
         0,
         10.5,
         5.5,
         10,
         5,
         false,
         0xFF,
         0x00F8F8F8},
        {"the environment colour scales the texel first",
         0x414D01,
         {128, 128, 128},
         1,
         0,
         10.5,
         5.5,
         10,
         5,
         false,
         0xFF,
         0x00787878},
        {"bump byte 0x7F moves the row by 32",
         0x434D01,
         {255, 255, 255},
         0,
         0x7F,
         100.5,
         50.5,
         100,
         82,
         false,
         0xFF,
         0x00F8F8F8},
        {"bump byte 0x00 moves both by -28",
         0x434D01,
         {255, 255, 255},
         0,
         0x00,
         100.5,
         50.5,
         72,
         22,
         false,
         0xFF,
         0x00F8F8F8},
        {"bump offsets wrap past the map edge",
         0x434D01,
         {255, 255, 255},
         0,
         0x00,
         3.5,
         250.5,
         231,
         222,
         false,
         0xFF,
         0x00F8F8F8},
        {"map alpha 0, identity table: unchanged",
         0x1414021,
         {255, 255, 255},
         0,
         0,
         10.5,
         5.5,
         10,
         5,
         false,
         0,
         0x00102030},
        {"map alpha 0, inverted table: stored",
         0x1414021,
         {255, 255, 255},
         0,
         0,
         10.5,
         5.5,
         10,
         5,
         true,
         0,
         0x00F8F8F8},
        {"environment only with texel alpha, identity table: nothing",
         0x614021,
         {255, 255, 255},
         0,
         0,
         10.5,
         5.5,
         10,
         5,
         false,
         0xFF,
         0x00102030},
        {"environment only with texel alpha, inverted table: stored",
         0x614021,
         {255, 255, 255},
         0,
         0,
         10.5,
         5.5,
         10,
         5,
         true,
         0xFF,
         0x00F8F8F8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rest of the map is black, so a lookup that lands one texel off produces a dark pixel
        // instead of the expected one.
        EnvMap map(0xFF000000);
        map.At(c.litColumn, c.litRow) = c.mapAlpha << 24 | 0x808080;
        PB_ScanFixture f(8, 4, 32);
        f.FillPixels(0x00102030);
        CPB_ScannerEnv s;
        f.Attach(s, 0xE, 256);
        s.SetAlphaTableInvert(c.inverted ? 1 : 0);
        // The small addition keeps rounding from dropping a channel by one when it is scaled back:
        // 128 becomes 128.0256 and is cut to 128. The assertion below confirms it for the middle
        // channel.
        CPB_Point3d colour{c.colour[0] / 256.0f + 1e-4f, c.colour[1] / 256.0f + 1e-4f,
                           c.colour[2] / 256.0f + 1e-4f};
        s.SetColor(&colour);
        ASSERT_EQ(s.mEnvColor[1], c.colour[1]);
        s.mEnvTextureMode = c.textureMode;
        s.mEnvBucket = map.bucket;
        s.mTexture = &texture;
        // Zero masks hold every texture coordinate on the single texel.
        s.mUMask = s.mVMask = 0;
        bumpByte = c.bumpByte;
        s.mTexture2 = &bump;
        s.mRefX = s.mRefY = 0;
        s.mRefR = int32_t(c.s * kTexel), s.mRefG = int32_t(c.t * kTexel);
        // With no steps the coordinate is the same at every pixel, so the whole block must come
        // out in one colour despite the jitter.
        s.mRStepX = s.mRStepY = s.mGStepX = s.mGStepY = 0;
        s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
        // Edge positions count 4096 to a pixel. One unit short of 8 pixels covers columns 0 to 7
        // and does not touch an eighth.
        s.mEdgeX[1] = 8 * 4096 - 1, s.mEdgeStep[1] = 0;
        const PB_ScanProc proc = Member(false, c.mask);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(proc(&s, 0, 1, 0, 4), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(f.Pixel(x, y), c.expected)
                    << std::hex << f.Pixel(x, y) << " at " << std::dec << x << ", " << y;
        EXPECT_TRUE(f.GuardsIntact());
    }
}

TEST(PB_EdgeScanEnv, SixteenBitLightIndexWithTheDither)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    EnvMap map(0x00FFFFFF);  // light 255 everywhere
    PB_ScanFixture f(4, 4, 16);
    f.FillPixels(0x1234);
    CPB_ScannerEnv s;
    f.Attach(s, 0xE, 256);
    CPB_Point3d white{1.0f, 1.0f, 1.0f};
    s.SetColor(&white);
    s.mEnvBucket = map.bucket;
    s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
    s.mEdgeX[1] = 4 * 4096 - 1, s.mEdgeStep[1] = 0;
    ASSERT_EQ(Member(true, 0x414001)(&s, 0, 1, 0, 4), 4);
    // Pixel (2, 1) has the dither 7: index (255 + 7) >> 2 = 65; pixel (0, 0) has 0: index 63.
    const uint32_t row = 31 * 128;
    // The tables hold 128 light entries for each five-bit channel value, so full white starts at
    // 31 x 128 = 3968 and the dithered pixel reads entry 4033.
    EXPECT_EQ(f.Pixel(2, 1), rm_16[row + 65] | gm_16[row + 65] | bm_16[row + 65]);
    EXPECT_EQ(f.Pixel(0, 0), rm_16[row + 63] | gm_16[row + 63] | bm_16[row + 63]);
}

TEST(PB_EdgeScanEnv, RandomSpansOfEveryMemberMatchTheReference)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    const uint32_t seed = 0xE1215A1u;
    std::printf("random environment spans: seed %#x\n", seed);
    std::mt19937 gen(seed);
    // The members share one generator, so the spans of a member depend on those drawn for the rows
    // before it. The first mismatch ends the test.
    for (const SPB_EdgeScannerRow& row : EnvMembers()) {
        std::string where;
        ASSERT_TRUE(PB_RandomMemberSpansMatch(row, gen, 3, &where))
            << std::hex << "member " << row.mask << ": " << where;
    }
}

TEST(PB_EdgeScanEnv, MissingMapOrSecondTextureDrawsNothing)
{
    PB_ScanFixture f(8, 2, 32);
    f.FillPixels(0x00102030);
    uint32_t texel = 0x00FFFFFF;
    CPB_PixelBucket texture{};
    texture.Set(&texel, 4, 1, 1, 32, true);
    CPB_ScannerEnv s;
    f.Attach(s, 0xE, 256);
    s.mTexture = &texture;
    s.mUMask = s.mVMask = 0;
    s.mEdgeX[0] = 0, s.mEdgeStep[0] = 0;
    s.mEdgeX[1] = 8 * 4096 - 1, s.mEdgeStep[1] = 0;
    // The routine still reports its two rows as done, so a caller that goes by the return value
    // carries on as after a normal draw.
    EXPECT_EQ(Member(false, 0x414001)(&s, 0, 1, 0, 2), 2);  // no map
    EnvMap map(0x00808080);
    s.mEnvBucket = map.bucket;
    // The span is set again so that the second call does not depend on what the first left in the
    // edges. With the map now present, the second texture is all that is lacking.
    s.mEdgeX[0] = 0, s.mEdgeX[1] = 8 * 4096 - 1;
    EXPECT_EQ(Member(false, 0x434D01)(&s, 0, 1, 0, 2), 2);  // no second texture
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(f.Pixel(x, 1), 0x00102030u);
    EXPECT_TRUE(f.GuardsIntact());
}

}  // namespace pb_edgescanenv_test
