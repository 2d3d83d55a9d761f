#include "PlatformBasics/PB_3d/PB_EdgeStages.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

TEST(PB_TextureStages, AddressAndFetch)
{
    std::vector<uint32_t> texels(256 * 256);
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = i;
    const uint8_t* row0 = reinterpret_cast<const uint8_t*>(texels.data());
    const struct {
        const char* name;
        int32_t u, v;
        int32_t lv;
        uint32_t mask;
        uint32_t column, row;
    } cases[] = {
        {"start values", 5 << 17 | 123, 7 << 17, 0, 255, 5, 7},
        {"u = -1 reads the last column", -1, 0, 0, 255, 255, 0},
        {"level 1 at half the coordinate", 100 << 17, 50 << 17, 1, 127, 50, 25},
        {"far outside repeats", 1000 << 17, -(3 << 17), 0, 255, 1000 & 255, 253},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const int32_t u = PB_TexAffineStart(k.u, 0, 0, 0, 0, k.lv),
                      v = PB_TexAffineStart(k.v, 0, 0, 0, 0, k.lv);
        EXPECT_EQ(PB_TexColumn(u, k.mask), k.column);
        EXPECT_EQ(PB_TexColumn(v, k.mask), k.row);
        EXPECT_EQ(PB_FetchTexel32(row0, 256 * 4, k.column, k.row), k.row * 256 + k.column);
    }
    // Bottom-up: a negative stride walks up from the last row.
    EXPECT_EQ(PB_FetchTexel32(row0 + 255 * 1024, -1024, 3, 1), 254u * 256 + 3);
    std::vector<uint8_t> bytes(16 * 4);
    bytes[2 * 16 + 5] = 77;
    EXPECT_EQ(PB_FetchTexel8(bytes.data(), 16, 5, 2), 77);
    // Affine start: ref + dx step + dy step, then the level shift.
    EXPECT_EQ(PB_TexAffineStart(1000, 10, 100, 3, 2, 1), (1000 + 30 + 200) >> 1);
}

TEST(PB_TextureStages, PerspectiveRuns)
{
    const struct {
        int32_t step;
        int shift;
    } thresholds[] = {{0, 6},    {31, 6},     {-31, 6},    {32, 5},      {2047, 5},
                      {2048, 4}, {524287, 4}, {524288, 3}, {-524288, 3}, {INT32_MIN, 3}};
    for (const auto& t : thresholds)
        EXPECT_EQ(PB_PerspectiveRunShift(t.step), t.shift) << t.step;

    // Constant z: u exact at both ends of every run, stepping linearly between.
    SPB_PerspectiveSpan s{0.5f, 0.5f * 10.0f / 256, 0, 0, 0.5f * 1.0f / 256, 0, 0, 0};
    std::vector<int32_t> us;
    PB_PerspectiveRuns(s, 0, 70, [&](int32_t, int32_t u, int32_t) { us.push_back(u); });
    ASSERT_EQ(us.size(), 70u);  // zStepX 0: one run over the whole span
    EXPECT_EQ(us[0], 10 << 17);
    EXPECT_NEAR(us[64], 74 << 17, 1 << 10);

    // Runs of 64 on a 70-pixel span: the second run of 6 carries on from the first run's sum and
    // steps towards the exact value at x0 + 128, 64 pixels on, with z changing along the row.
    s.zStepX = 5;
    s.dz = 1e-3f;
    us.clear();
    PB_PerspectiveRuns(s, 10, 80, [&](int32_t, int32_t u, int32_t) { us.push_back(u); });
    ASSERT_EQ(us.size(), 70u);
    float zEnd = s.z, uzEnd = s.uz;
    for (int run = 0; run < 2; ++run)
        zEnd += 64.0f * s.dz, uzEnd += 64.0f * s.du;
    const int32_t uAt128 = static_cast<int32_t>(double(uzEnd * (1.0f / zEnd)) * 33554432.0);
    const int32_t step2 = (uAt128 - us[64]) >> 6;
    for (int x = 65; x < 70; ++x)
        EXPECT_EQ(us[x] - us[x - 1], step2) << x;
    EXPECT_NE(step2, us[1] - us[0]);  // a run of its own

    // A run end at z = 0 or NaN gives -2^31, which the masks keep inside the texture.
    EXPECT_EQ(PB_PerspectiveFix(std::numeric_limits<float>::infinity()), INT32_MIN);
    EXPECT_EQ(PB_PerspectiveFix(std::nanf("")), INT32_MIN);
    EXPECT_LE(PB_TexColumn(INT32_MIN, 255), 255u);
}

TEST(PB_TextureStages, LightUnlitAndWeights)
{
    PB_Set16BitShifts(5, 5, 5);
    InitMultiplyTables(1);
    // Colour 0.5 (accumulator 2^24) keeps the top five bits x 8; colour 0 gives black.
    EXPECT_EQ(PB_TexLight32(0x00FFFFFFu, 1 << 24, 1 << 24, 1 << 24, bm_32), 0x00F8F8F8u);
    EXPECT_EQ(PB_TexLight32(0x00FFFFFFu, 0, 0, 0, bm_32), 0u);
    // Accumulators outside the table rows are clamped.
    EXPECT_EQ(PB_TexLight32(0x00FFFFFFu, -5, 1 << 30, 0, bm_32),
              PB_TexLight32(0x00FFFFFFu, 0, 255 << 17, 0, bm_32));
    EXPECT_EQ(PB_TexLight16(0x00FFFFFFu, 1 << 24, 1 << 24, 1 << 24, 0, rm_16, gm_16, bm_16), 0x7FFF);
    EXPECT_EQ(PB_TexUnlit16(0x00FF8040u), 0x7E08);

    uint8_t identity[256];
    for (int i = 0; i < 256; ++i)
        identity[i] = uint8_t(i);
    EXPECT_EQ(PB_TexWeight(identity, 0, 256), 0u);
    EXPECT_EQ(PB_TexWeight(identity, 255, 256), 255u);
    EXPECT_EQ(PB_TexWeight(identity, 128, 256), 128u);
    EXPECT_EQ(PB_TexWeight(identity, 255, 128), 127u);
    // The coverage jitter stays within half a texel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_LT(std::abs(PB_CoverageJitter(x, y)), 1 << 16) << x << "," << y;
}
