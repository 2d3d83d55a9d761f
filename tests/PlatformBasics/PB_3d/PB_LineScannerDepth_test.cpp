#include "PlatformBasics/PB_3d/PB_LineScanner.h"
#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace pb_linescannerdepth_test {

namespace {

void Aim(CPB_LineScanner& ls, PB_ScanFixture& f, bool depth = true)
{
    ls.mBucket = f.Bucket();
    ls.mClip = CPB_Rect{0, 0, f.Width(), f.Height()};
    ls.mZBuffer = depth ? f.ZBuffer() : nullptr;
}

int32_t Z(double z)
{
    return int32_t(z * 134217728.0);
}

}  // namespace

// The 32-bit depth lines add the depth bias, the 16-bit ones do not.
TEST(PB_LineScannerDepth, DepthBiasBy16And32Bits)
{
    const int32_t own = Z(0.25);
    const struct {
        int bits;
        int32_t stored;
        bool drawn;
    } cases[] = {{32, own + zbiasValue, true},
                 {32, own + zbiasValue + 1, false},
                 {16, own, true},
                 {16, own + 1, false}};
    for (const auto& c : cases) {
        for (int aa = 0; aa < 2; ++aa) {
            PB_ScanFixture f(64, 32, c.bits);
            CPB_LineScanner ls;
            Aim(ls, f);
            ls.SetAntiAlias(uint8_t(aa));
            ls.SetColor(0xFFFFFFu);
            f.FillDepth(c.stored);
            CPB_Point3d p0{10.0f, 10.5f, 0.25f}, p1{30.0f, 10.5f, 0.25f};
            ls.RealLineTo(p0, p1);
            EXPECT_EQ(f.Pixel(20, 10) != 0, c.drawn)
                << c.bits << " bits, stored " << c.stored << ", aa " << aa;
            EXPECT_TRUE(f.GuardsIntact());
        }
    }
}

// Short depth lines take their reciprocal from the table's 1/16-pixel cell; seen in the depth
// written at the line's second column.
TEST(PB_LineScannerDepth, ShortLinesUseTheTableReciprocal)
{
    SetupTable();  // the first line would fill it; the entries are read before any line is drawn
    EXPECT_NEAR(gDivTable[1040], 0.9697f, 1e-4f);
    EXPECT_NEAR(gDivTable[1008], -1.0323f, 1e-4f);
    const struct {
        CPB_Point3d p0, p1;
        double r;
    } cases[] = {{{21.0f, 10.0f, 0.5f}, {20.0f, 10.0f, 0.0f}, 16.0 / 16.5},
                 {{20.0f, 10.0f, 0.0f}, {21.0f, 10.0f, 0.5f}, -16.0 / 15.5}};
    for (const auto& c : cases) {
        PB_ScanFixture f(64, 32, 32);
        CPB_LineScanner ls;
        Aim(ls, f);
        ls.SetAntiAlias(0);
        ls.mZWrite = 1;
        f.FillDepth(INT_MIN);
        CPB_Point3d p0 = c.p0, p1 = c.p1;
        ls.RealLineTo(p0, p1);
        // dz / dx is 0.5 either way; the step is r * dz with dz = z0 - z1.
        const double step = c.r * (double(c.p0.z) - c.p1.z);
        EXPECT_EQ(f.Depth(20, 10), zbiasValue);
        EXPECT_NEAR(f.Depth(21, 10), step * 134217728.0 + zbiasValue, 64.0) << c.r;
        // The exact form divides.
        f.FillDepth(INT_MIN);
        ls.RealLineTo(c.p0.x, c.p0.y, c.p0.z, c.p1.x, c.p1.y, c.p1.z);
        EXPECT_NEAR(f.Depth(21, 10), 0.5 * 134217728.0 + zbiasValue, 64.0);
    }
}

TEST(PB_LineScannerDepth, ZWriteAndTheMargin)
{
    PB_ScanFixture f(32, 32, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    ls.SetColor(0xFFu);
    f.FillDepth(INT_MIN);
    CPB_Point3d p0{-5.0f, -3.0f, 0.1f}, p1{40.0f, 35.0f, 0.1f};
    ls.RealLineTo(p0, p1);
    EXPECT_EQ(f.Depth(16, 16), INT_MIN) << "no depth write by default";
    // Clipped one pixel inside the bucket: row 0, column 0, the last row and column stay clear.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(f.Pixel(i, 0), 0u);
        EXPECT_EQ(f.Pixel(0, i), 0u);
        EXPECT_EQ(f.Pixel(i, 31), 0u);
        EXPECT_EQ(f.Pixel(31, i), 0u);
    }
    EXPECT_NE(f.Pixel(16, 16) | f.Pixel(17, 16) | f.Pixel(15, 16), 0u);
    EXPECT_TRUE(f.GuardsIntact());
    // No depth buffer: the 2D line.
    PB_ScanFixture g(32, 32, 32, true, false);
    Aim(ls, g, false);
    ls.RealLineTo(p0, p1);
    EXPECT_NE(g.Pixel(0, 2) | g.Pixel(1, 2) | g.Pixel(2, 2), 0u) << "the 2D line keeps no margin";
}

TEST(PB_LineScannerDepth, ColourLineChannels)
{
    for (int bits : {32, 16}) {
        PB_ScanFixture f(64, 32, bits);
        CPB_LineScanner ls;
        Aim(ls, f);
        ls.SetAntiAlias(0);
        f.FillDepth(INT_MIN);
        CPB_Point3d p0{10.0f, 8.0f, 0.0f}, c0{1, 0, 0}, p1{20.0f, 8.0f, 0.0f}, c1{0, 0, 1};
        ls.RealLineTo(p0, c0, p1, c1);
        EXPECT_EQ(ls.mU, 0x1FFFFFF);
        EXPECT_EQ(ls.mV, 0);
        EXPECT_EQ(ls.mBlue, 0);
        if (bits == 32) {
            EXPECT_EQ(f.Pixel(10, 8), 0xFF0000u);
            const uint32_t mid = f.Pixel(15, 8);
            EXPECT_NEAR(int(mid >> 16), 0x80, 1);
            EXPECT_EQ((mid >> 8) & 0xFF, 0u);
            EXPECT_NEAR(int(mid & 0xFF), 0x80, 1);
            EXPECT_EQ(f.Pixel(20, 8), 0x0000FFu);
        } else {
            EXPECT_EQ(f.Pixel(10, 8) >> 10, 31u) << "saturated, not spilt into bit 15";
            EXPECT_EQ(f.Pixel(20, 8), 31u);
        }
        // mZWrite: the colour line without anti-aliasing writes its depth.
        ls.mZWrite = 1;
        CPB_Point3d q0{10.0f, 12.0f, 0.5f}, q1{20.0f, 12.0f, 0.5f};
        ls.RealLineTo(q0, c0, q1, c1);
        EXPECT_EQ(f.Depth(15, 12), Z(0.5) + (bits == 32 ? zbiasValue : 0));
        EXPECT_TRUE(f.GuardsIntact());
    }
}

TEST(PB_LineScannerDepth, TexturedColourLines)
{
    std::vector<uint32_t> texels(16 * 16, 0x00336699u);
    CPB_PixelBucket t{};
    t.Set(texels.data(), 64, 16, 16, 32, true);
    for (int aa = 0; aa < 2; ++aa) {
        PB_ScanFixture f(64, 32, 32);
        CPB_LineScanner ls;
        Aim(ls, f);
        ls.SetAntiAlias(uint8_t(aa));
        ls.SetTexture(&t, 0);
        f.FillDepth(INT_MIN);
        CPB_Point3d p0{10.0f, 8.5f, 0.0f}, c0{0, 0, 0}, p1{40.0f, 8.5f, 0.0f}, c1{1, 1, 0};
        ls.RealLineTo(p0, c0, p1, c1);
        const uint32_t p = f.Pixel(25, 8);
        if (!aa) {
            EXPECT_EQ(p, 0x00336699u);
        }
        for (int s : {16, 8, 0})
            EXPECT_NEAR(int((p >> s) & 0xFF), int((0x00336699u >> s) & 0xFF), 1) << "aa " << aa;
    }
    // A texture that is not 32 bits: the c points are colours.
    std::vector<uint8_t> bytes(16 * 16, 0x80);
    CPB_PixelBucket t8{};
    t8.Set(bytes.data(), 16, 16, 16, 8, true);
    PB_ScanFixture f(64, 32, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    ls.SetAntiAlias(0);
    ls.SetTexture(&t8, 0);
    ASSERT_EQ(ls.mTexture, &t8);
    f.FillDepth(INT_MIN);
    CPB_Point3d p0{10.0f, 8.0f, 0.0f}, c0{0, 1, 0}, p1{40.0f, 8.0f, 0.0f}, c1{0, 1, 0};
    ls.RealLineTo(p0, c0, p1, c1);
    EXPECT_EQ(f.Pixel(25, 8), 0x00FF00u);
}

// A mip-mapped textured line reads the level its steps call for and gets its own texture back.
TEST(PB_LineScannerDepth, MipLevelOfALine)
{
    std::vector<uint32_t> texels(64 * 64, 0x00FFFFFFu);
    CPB_PixelBucket t{};
    t.Set(texels.data(), 256, 64, 64, 32, true);
    CPB_MipMap map(&t);
    ASSERT_TRUE(map.mValid);
    PB_ScanFixture f(64, 32, 32);
    CPB_LineScanner ls;
    Aim(ls, f);
    ls.SetTexture(&t, 0);
    ls.mMipMap = &map;
    ls.mUStep = ls.mVStep = 16 << 17;  // 16 texels a pixel both ways
    ls.mU = ls.mV = 64 << 17;
    SelectMIP(&map, &ls);
    EXPECT_GT(map.mLevel, 0);
    EXPECT_EQ(ls.mTexture, map.mCurrent);
    EXPECT_EQ(ls.mUMask, 63u >> map.mLevel);
    EXPECT_EQ(ls.mU, (64 << 17) >> map.mLevel);
    ls.RestoreTexture();
    f.FillDepth(INT_MIN);
    CPB_Point3d p0{10.0f, 8.0f, 0.0f}, c0{0, 0, 0}, p1{40.0f, 8.0f, 0.0f}, c1{8, 8, 0};
    ls.RealLineTo(p0, c0, p1, c1);
    EXPECT_EQ(ls.mTexture, &t);
    EXPECT_EQ(ls.mUMask, 63u);
    EXPECT_NE(f.Pixel(25, 8), 0u);
}

}  // namespace pb_linescannerdepth_test
