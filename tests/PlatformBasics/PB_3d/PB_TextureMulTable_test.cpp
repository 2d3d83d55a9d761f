/*
 * Tests the tables that multiply a 5-bit channel level by a light value, and the packed four-pixel
 * blend. Table entries are checked at chosen points, in the pads on both sides and, for one
 * channel of each depth, against the formula in every column. Further tests check when a rebuild
 * takes effect, after a change of the 16-bit layout or of the tint. The tables are shared by the
 * whole program, so the test that changes the layout restores 5-5-5 when it ends.
 */
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"

#include "PlatformBasics/PB_Core/PB_Pixel16.h"
#include "tests/common/test_seed.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Starts before entries ahead of table, because the tables have pads at negative indices. 9216
// entries are 512 + 32 * 256 + 512, and 4608 are 256 + 32 * 128 + 256.
std::vector<uint32_t> Copy(const uint32_t* table, int before, int count)
{
    return std::vector<uint32_t>(table - before, table - before + count);
}

// Restores the 5-5-5 layout however a test ends.
struct Layout555 {
    ~Layout555()
    {
        // The layout has to be back before the tables are rebuilt, since the 16-bit entries take
        // their shifts from it.
        PB_Set16BitShifts(5, 5, 5);
        InitMultiplyTables(1);
    }
};

}  // namespace

TEST(PB_TextureMulTable, LightScalesTheChannelLevel)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    ASSERT_NE(bm_32, nullptr);
    EXPECT_EQ(bm_32[31 * 256 + 128], 248u);
    EXPECT_EQ(bm_32[31 * 256 + 255], 255u);
    EXPECT_EQ(bm_32[16 * 256 + 64], 64u);
    EXPECT_EQ(bm_32[0 * 256 + 200], 144u);  // additive light on black
    EXPECT_EQ(gm_32[31 * 256 + 128], 248u << 8);
    EXPECT_EQ(rm_32[31 * 256 + 128], 248u << 16);
    EXPECT_EQ(rm_16[31 * 128 + 32], 31u << 10);
    EXPECT_EQ(gm_16[7 * 128 + 32], 7u << 5);
    EXPECT_EQ(bm_16[20 * 128 + 16], 10u);
    EXPECT_EQ(bm_16[20 * 128 + 127], 31u);
    // The pads: below reads 0, above the full channel.
    EXPECT_EQ(bm_32[-1], 0u);
    EXPECT_EQ(bm_32[-512], 0u);
    EXPECT_EQ(bm_32[8192], 255u);
    EXPECT_EQ(bm_32[8192 + 511], 255u);
    EXPECT_EQ(rm_32[8192], 255u);  // the low byte for every channel
    EXPECT_EQ(rm_16[-256], 0u);
    EXPECT_EQ(rm_16[4096 + 255], 31u << 10);
    EXPECT_EQ(gm_16[4096], 31u << 5);
    // Every column of every row against the formula.
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 256; ++j) {
            // Up to column 128 the light scales the level, beyond it adds 2 per column up to 255.
            // Both formulas give 8 * i at column 128, so there is no jump: level 31 gives 248
            // there, and level 0 at column 200 gives 2 * 72 = 144.
            const int v = j < 128 ? i * j / 16 : std::min(8 * i + 2 * (j - 128), 255);
            ASSERT_EQ(bm_32[i * 256 + j], static_cast<uint32_t>(v)) << i << " " << j;
        }
        for (int j = 0; j < 128; ++j) {
            // The 16-bit rows turn from scaling to adding at column 32, where the level comes out
            // unchanged. Level 20 at column 127 would be 115 and is held at 31.
            const int w = j < 32 ? i * j / 32 : std::min(i + j - 32, 31);
            ASSERT_EQ(gm_16[i * 128 + j], static_cast<uint32_t>(w) << 5) << i << " " << j;
        }
    }
}

TEST(PB_TextureMulTable, RebuildsFollowTheSixteenBitLayoutOnly)
{
    Layout555 restore;
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    // Copies are needed, not pointers, because a rebuild may write into the same memory.
    const std::vector<uint32_t> table32 = Copy(bm_32, 512, 9216), red32 = Copy(rm_32, 512, 9216);
    const std::vector<uint32_t> red16 = Copy(rm_16, 256, 4608);
    const uint32_t* const where = bm_32;
    InitMultiplyTables(0);
    EXPECT_EQ(Copy(bm_32, 512, 9216), table32);
    EXPECT_EQ(Copy(rm_16, 256, 4608), red16);
    EXPECT_EQ(bm_32, where);

    PB_Set16BitShifts(5, 6, 5);
    InitMultiplyTables(0);  // built: force 0 keeps the old layout's tables
    EXPECT_EQ(Copy(rm_16, 256, 4608), red16);
    InitMultiplyTables(1);
    EXPECT_EQ(Copy(bm_32, 512, 9216), table32);
    EXPECT_EQ(Copy(rm_32, 512, 9216), red32);
    EXPECT_EQ(rm_16[31 * 128 + 32], 31u << 11);
    // The level has five bits and the green field six, so it is shifted by 6 instead of 5 and
    // fills the field's upper bits.
    EXPECT_EQ(gm_16[31 * 128 + 32], 31u << 6);
    EXPECT_EQ(bm_16[31 * 128 + 32], 31u);
    EXPECT_EQ(rm_16[4096], 31u << 11);
}

TEST(PB_TextureMulTable, TintScalesEachChannelAndRebuilds)
{
    CPB_TextureMulTable table;
    table.InitMultiplyTables(1, 0xFFFFFFFFu);
    EXPECT_EQ(table.blue32[31 * 256 + 128], 248u);
    table.InitMultiplyTables(0, 0x00FF7F00u);  // built: without force the tint waits
    EXPECT_EQ(table.blue32[31 * 256 + 128], 248u);
    // Each channel is scaled by its tint byte plus one, over 256. Red 0xFF gives 256 / 256 and
    // stays 248, green 0x7F gives 128 / 256 and becomes 124, and blue 0 gives 248 / 256, which is
    // cut to 0.
    table.InitMultiplyTables(1, 0x00FF7F00u);
    EXPECT_EQ(table.red32[31 * 256 + 128], (248u << 16));
    EXPECT_EQ(table.green32[31 * 256 + 128], ((248u << 8) * 128) >> 8);
    EXPECT_EQ(table.blue32[31 * 256 + 128], (248u * 1) >> 8);
}

TEST(PB_AlphaBlend32, EqualPixelsAndZeroWeightsReturnTheFirst)
{
    EXPECT_EQ(PB_AlphaBlend32(0x80FF2001u, 0x80FF2001u, 0x80FF2001u, 0x80FF2001u, 77, 200, 0x00FF00FF),
              0x80FF2001u);
    // With both weights 0 the other three pixels must have no influence, whatever they hold.
    EXPECT_EQ(PB_AlphaBlend32(0x12345678u, 0xFFFFFFFFu, 0, 0xA5A5A5A5u, 0, 0, 0x00FF00FF), 0x12345678u);
}

TEST(PB_AlphaBlend32, MatchesAPerByteBilinearBlend)
{
    const unsigned seed = testtools::TestSeed("VELMORA_ALPHABLEND_SEED", 6151u);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto lerp = [](int a, int b, int f) {
        // a + floor((b - a) f / 256), as a byte.
        const int d = (b - a) * f;
        // Plain division would truncate towards zero. From 10 to 9 with weight 1, d is -1 and the
        // floor gives -1, so the result is 9, not 10.
        return a + (d >= 0 ? d / 256 : -((-d + 255) / 256));
    };
    for (int n = 0; n < 20000; ++n) {
        // A braced list is evaluated from left to right, so a seed always yields the same four
        // pixels: two for the upper row, then two for the lower.
        const unsigned p[4] = {static_cast<unsigned>(rng()), static_cast<unsigned>(rng()),
                               static_cast<unsigned>(rng()), static_cast<unsigned>(rng())};
        // The weights include 256, at which the blend returns the second pixel exactly.
        const int fx = static_cast<int>(rng() % 257), fy = static_cast<int>(rng() % 257);
        unsigned expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            auto byte = [&](int k) { return static_cast<int>((p[k] >> shift) & 0xFF); };
            const int top = lerp(byte(0), byte(1), fx) & 0xFF, bottom = lerp(byte(2), byte(3), fx) & 0xFF;
            expected |= static_cast<unsigned>(lerp(top, bottom, fy) & 0xFF) << shift;
        }
        ASSERT_EQ(PB_AlphaBlend32(p[0], p[1], p[2], p[3], fx, fy, 0x00FF00FF), expected)
            << std::hex << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << std::dec << " " << fx << " "
            << fy;
    }
}
