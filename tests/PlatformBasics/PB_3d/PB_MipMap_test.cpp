/*
 * Checks how a mip chain is sized, filled and chosen from. Small textures owned by the tests are
 * wrapped in pixel buckets, a map is built on each, and its levels are compared with tables,
 * hand-worked averages and ImageMagick's half-scale result. Level numbers count the base as 0, so
 * level n is entry n - 1 of the level array. The selection tests set texture gradients on a
 * scanner by hand and read back the level, shift and masks that SelectMIP leaves there.
 */
#include "PlatformBasics/PB_3d/PB_MipMap.h"

#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// A texture of 32-bit pixels the test owns.
struct MipTexture {
    std::vector<uint32_t> pixels;
    // The bucket points into the vector above, and a map built on it shares those pixels as its
    // base level, so the texture has to outlive both.
    CPB_PixelBucket bucket{};
    MipTexture(int w, int h) : pixels(static_cast<size_t>(w) * h)
    {
        bucket.Set(pixels.data(), w * 4, w, h, 32, true);
    }
};

// Writes the low three bytes of each pixel as red, green and blue and drops the top byte:
// 0xFF102030 becomes 10 20 30. Returns false if the file can't be opened or if closing it, which
// flushes buffered data, fails.
bool WritePAM(const std::string& path, const CPB_PixelBucket& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", b.width,
                 b.height);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint32_t p;
            // Rows are reached from row0 by a signed stride, so a bucket whose rows run backwards
            // in memory works too.
            std::memcpy(&p, b.row0 + static_cast<ptrdiff_t>(y) * b.rowStride + x * 4, 4);
            const uint8_t rgb[3] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                    static_cast<uint8_t>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    return std::fclose(f) == 0;
}

}  // namespace

TEST(PB_MipMap, LevelChains)
{
    const struct {
        int w, h;
        // Each side is halved rounding down but held at 2 or more, so 25 x 5 gives 12 x 2 and a
        // width of 1 grows to 2. The longer side sets the count: 257 takes one level more than
        // 256, which repeats 2 x 2.
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {256, 256, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}}},
        {257, 257, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {2, 2}}},
        {2, 2, {}},
        {3, 3, {{2, 2}}},
        {100, 20, {{50, 10}, {25, 5}, {12, 2}, {6, 2}, {3, 2}, {2, 2}}},
        {1, 64, {{2, 32}, {2, 16}, {2, 8}, {2, 4}, {2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        MipTexture t(c.w, c.h);
        CPB_MipMap map(&t.bucket);
        EXPECT_EQ(map.mValid, 1);
        ASSERT_EQ(map.LevelCount(), static_cast<int>(c.levels.size()));
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(map.mLevels[static_cast<int>(i)]->mBucket.width, c.levels[i].first) << i;
            EXPECT_EQ(map.mLevels[static_cast<int>(i)]->mBucket.height, c.levels[i].second) << i;
        }
        EXPECT_EQ(map.mBias, 1.0f);
        EXPECT_FLOAT_EQ(map.mScaleU, c.w * 0.75f / 256);
        EXPECT_EQ(map.mBase.pixels, t.bucket.pixels);
    }
}

TEST(PB_MipMap, LevelsAreBoxReductionsAndThinTexturesStayUnfilled)
{
    MipTexture t(4, 4);
    // The largest multiplier is 60, so the largest byte is 3 * 60 = 180 and no channel carries
    // into the next. The average of four pixels is then the average of their multipliers.
    for (int i = 0; i < 16; ++i)
        t.pixels[i] = 0x00010203u * static_cast<uint32_t>(i * 4);
    CPB_MipMap map(&t.bucket);
    ASSERT_EQ(map.LevelCount(), 1);
    uint32_t level1[4];
    std::memcpy(level1, map.mLevels[0]->mBucket.row0, 8);
    std::memcpy(level1 + 2, map.mLevels[0]->mBucket.row0 + map.mLevels[0]->mBucket.rowStride, 8);
    // Top-left block: indices 0, 1, 4, 5 -> multiplier 4 * (0 + 1 + 4 + 5) / 4 = 10.
    EXPECT_EQ(level1[0], 0x00010203u * 10);

    MipTexture thin(1, 64);
    CPB_MipMap thinMap(&thin.bucket);
    ASSERT_EQ(thinMap.LevelCount(), 5);
    CPB_PixelBucket& first = thinMap.mLevels[0]->mBucket;
    // The marker bytes survive the second ComputeMips only if it leaves this level alone.
    std::memset(first.row0, 0xAB, 8);
    thinMap.ComputeMips(nullptr);
    EXPECT_EQ(first.row0[0], 0xAB);  // the first reduction refuses a source one pixel wide
}

TEST(PB_MipMap, LineFactorAndLevelPicks)
{
    MipTexture t(256, 256);
    CPB_MipMap map(&t.bucket);
    // For 256 x 256 this is 2048 / 362.04 * 0.25, about 1.414.
    EXPECT_NEAR(map.mLineBase, 2048 / std::sqrt(2.0 * 256 * 256) * 0.25, 1e-5);
    EXPECT_NEAR(map.mLineBase, 1.414, 1e-3);
    EXPECT_EQ(map.mLineScale, map.mLineBase);
    MipTexture big(2048, 2048);
    CPB_MipMap bigMap(&big.bucket);
    // The same formula would give about 0.177 for 2048 x 2048; the expected 0.25 shows that the
    // factor has a lower limit.
    EXPECT_EQ(bigMap.mLineBase, 0.25f);

    map.PickMip(-5);
    EXPECT_EQ(map.mLevel, 0);
    EXPECT_EQ(map.mCurrent, &map.mBase);
    // Requests outside the chain are clamped: 99 ends at level 7, the last of seven, stored at
    // index 6.
    map.PickMip(99);
    EXPECT_EQ(map.mLevel, 7);
    EXPECT_EQ(map.mCurrent, &map.mLevels[6]->mBucket);

    CPB_MipMap empty(static_cast<CPB_PixelBucket*>(nullptr));
    EXPECT_EQ(empty.mValid, 0);
    EXPECT_EQ(empty.mBase.pixels, nullptr);
    EXPECT_EQ(empty.LevelCount(), 0);
    empty.ComputeMips(&t.bucket);  // invalid: nothing happens
    EXPECT_EQ(empty.mBase.pixels, nullptr);
}

TEST(PB_MipMap, SelectMIPFollowsTheGradients)
{
    MipTexture t(256, 64), bump(64, 64);
    CPB_MipMap map(&t.bucket), second(&bump.bucket);
    CPB_ScannerGouraud s;
    s.SetTexture(&t.bucket, 0);
    s.mMipMap = &map;
    // With all four gradients at zero the base level is chosen. Later steps change only mDUDX, so
    // that one value decides the level.
    s.mDUDX = s.mDVDX = s.mDUDY = s.mDVDY = 0;
    SelectMIP(&s);
    EXPECT_EQ(s.mTextureShift, 0);
    EXPECT_EQ(s.mTexture, &map.mBase);
    EXPECT_EQ(s.mUMask, 255u);

    // m = 8 / 256 * 0.75 * 256 = 6: exponent 2, level 2 + 7 clamped to the last (7).
    s.mDUDX = 8;
    s.mMipMap2 = &second;
    SelectMIP(&s);
    EXPECT_EQ(s.mTextureShift, 7);
    EXPECT_EQ(s.mUMask, 255u >> 7);
    // The masks are the base size less one, shifted by the level: 255 >> 7 leaves 1 and 63 >> 7
    // leaves 0.
    EXPECT_EQ(s.mVMask, 63u >> 7);
    EXPECT_EQ(s.mTexture, &map.mLevels[6]->mBucket);
    EXPECT_EQ(second.mLevel, 5);  // 2 + its own 5 levels
    EXPECT_EQ(s.mTexture2, &second.mLevels[4]->mBucket);

    // su = 0.03 * 0.75 = 0.0225, between 1/64 and 1/32: exponent -6, level -6 + 7 = 1.
    s.mMipMap2 = nullptr;
    s.mDUDX = 0.03f;
    SelectMIP(&s);
    EXPECT_EQ(s.mTextureShift, 1);
    EXPECT_EQ(s.mUMask, 127u);
}

TEST(PB_MipMap, FirstLevelAgreesWithImageMagicksHalfScale)
{
    if (!testtools::HaveTool("convert") || !testtools::HaveTool("compare") ||
        !testtools::HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // A photo-like texture: smooth waves with fine texture on top.
    MipTexture t(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Red stays within 27 to 243, green within 37 to 227 and blue within 0 to 255, so the
            // byte masks below never wrap a value into a false edge.
            const int r = static_cast<int>(127 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03)) +
                          ((x * 7 + y * 13) % 17);
            const int g =
                static_cast<int>(127 + 90 * std::cos(x * 0.021 + y * 0.04)) + ((x * 5 + y * 3) % 11);
            const int b = (x + y) / 2;
            t.pixels[static_cast<size_t>(y) * 256 + x] = 0xFF000000u | static_cast<uint32_t>(r & 0xFF) << 16 |
                                                         static_cast<uint32_t>(g & 0xFF) << 8 |
                                                         static_cast<uint32_t>(b & 0xFF);
        }
    CPB_MipMap map(&t.bucket);
    ASSERT_EQ(map.LevelCount(), 7);
    TempFolder dir;
    const std::string level0 = dir.Path() + "/level0.pam", level1 = dir.Path() + "/level1.pam",
                      half = dir.Path() + "/half.pam";
    ASSERT_TRUE(WritePAM(level0, map.mBase));
    ASSERT_TRUE(WritePAM(level1, map.mLevels[0]->mBucket));
    testtools::ToolResult res = testtools::RunTool({"convert", level0, "-scale", "50%", half});
    ASSERT_EQ(res.status, 0) << res.out;
    // compare exits with 1 when the images differ at all, so its status is not asserted. Output
    // without a metric is caught by the search for the parenthesis instead.
    res = testtools::RunTool({"compare", "-metric", "PAE", level1, half, "null:"});
    // PAE prints "<absolute> (<fraction>)"; a box filter that truncates differs by at most one level.
    const size_t open = res.out.find('(');
    ASSERT_NE(open, std::string::npos) << res.out;
    // The small margin covers rounding in the printed text: 1 / 255 may appear as 0.00392157,
    // slightly above the true value.
    EXPECT_LE(std::stod(res.out.substr(open + 1)), 1.0 / 255 + 1e-6) << res.out;
    for (int i = 0; i < map.LevelCount(); ++i) {
        const std::string path = dir.Path() + "/l" + std::to_string(i + 1) + ".pam";
        ASSERT_TRUE(WritePAM(path, map.mLevels[i]->mBucket));
        res = testtools::RunTool({"identify", "-format", "%wx%h", path});
        ASSERT_EQ(res.status, 0) << res.out;
        const int side = 128 >> i;
        EXPECT_EQ(res.out, std::to_string(side) + "x" + std::to_string(side));
    }
}
