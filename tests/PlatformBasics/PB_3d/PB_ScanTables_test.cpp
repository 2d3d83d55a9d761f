/*
 * Pins down the lookup tables the scanners share and the state of a newly built 3D scanner. The
 * dither matrix and the reciprocal table are process-wide, so a test that changes one must put it
 * back, whereas texture and bucket set-up is tried on a local scanner.
 */
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

#include "PlatformBasics/PB_3d/PB_Scanner3d.h"

#include <gtest/gtest.h>

TEST(PB_ScanTables, EnvironmentDitherFollowsTheAmount)
{
    // The process-wide matrix: this test restores amount 0 when it ends.
    ModifyDitherEnv(0);
    EXPECT_EQ(gEnvDitherAmt, 0);
    EXPECT_EQ(gEnvDitherMatrix[0], 32768u);
    const uint32_t base[16] = {8, 184, 104, 216, 152, 40, 248, 82, 200, 120, 168, 24, 88, 232, 56, 136};
    ModifyDitherEnv(-12);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gEnvDitherMatrix[i], base[i]) << i;
    // The expected entries shift with the amount: entry 0 is 8 << 12 = 32768 at amount 0 and 8 at
    // -12, and entry 1 drops from 184 to 184 >> 3 = 23 at -15.
    ModifyDitherEnv(-15);
    EXPECT_EQ(gEnvDitherMatrix[1], 23u);
    EXPECT_EQ(gEnvDitherAmt, -15);
    gEnvDitherMatrix[1] = 1;  // the same amount again rebuilds nothing
    ModifyDitherEnv(-15);
    EXPECT_EQ(gEnvDitherMatrix[1], 1u);
    ModifyDitherEnv(0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gEnvDitherMatrix[i], gDitherMatrix[i]) << i;
}

TEST(PB_ScanTables, ReciprocalsAndBits)
{
    // Built by the process's free-standing scanner before main.
    ASSERT_NE(_scandivptr, nullptr);
    // The pointer sits mid-table so that negative divisors index directly, from -1024 to 1023.
    // Entry d holds 32 / d, with 0 standing in at d = 0.
    EXPECT_EQ(_scandivptr, _scandivtable + 1024);
    EXPECT_EQ(_scandivptr[0], 0.0f);
    EXPECT_EQ(_scandivptr[1], 32.0f);
    EXPECT_EQ(_scandivptr[-1], -32.0f);
    EXPECT_EQ(_scandivptr[3], 10.666667f);
    EXPECT_EQ(_scandivptr[-3], -10.666667f);
    EXPECT_EQ(_scandivptr[-1024], -0.03125f);
    EXPECT_EQ(_scandivptr[1023], 32.0f / 1023.0f);

    // The result is the position of the highest set bit, 255 giving 7 and 256 giving 8; 0 counts
    // like 1.
    const struct {
        unsigned n, bits;
    } cases[] = {{0, 0},           {1, 0}, {2, 1}, {3, 1}, {4, 2}, {255, 7}, {256, 8}, {0x80000000u, 31},
                 {0xFFFFFFFFu, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(LameCountBits(c.n), c.bits) << c.n;
}

TEST(PB_Scanner3d, ConstructedEmpty)
{
    EXPECT_EQ(scan3d.mDrawFlags, 14u);
    EXPECT_EQ(scan3d.mTexScaleU, 1.0f);
    EXPECT_EQ(scan3d.mTexScaleV, 1.0f);
    EXPECT_EQ(scan3d.mUTexScale, 1.0f);
    EXPECT_EQ(scan3d.mZBuffer, nullptr);
    EXPECT_FALSE(scan3d.mBucket.valid);
    EXPECT_FALSE(scan3d.mTextureBucket.valid);

    CPB_Scanner3d s;
    uint32_t texels[64 * 32] = {};
    CPB_PixelBucket texture;
    texture.Set(texels, 64 * 4, 64, 32, 32, true);
    // Set before SetTexture, which works the scale into mUTexScale: 63 * 2 * 0.25 = 31.5, against
    // 31 * 0.25 = 7.75 for v.
    s.mTexScaleU = 2.0f;
    s.SetTexture(&texture);
    EXPECT_EQ(s.mUMask, 63u);
    EXPECT_EQ(s.mVMask, 31u);
    EXPECT_FLOAT_EQ(s.mUTexScale, 63 * 2.0f * 0.25f);
    EXPECT_FLOAT_EQ(s.mVTexScale, 31 * 0.25f);
    s.SetTexture(nullptr);
    EXPECT_FALSE(s.mTextureBucket.valid);
    s.SetBucket(&texture);
    EXPECT_EQ(s.mClip.right, 64);
    EXPECT_EQ(s.mClip.bottom, 32);
}
