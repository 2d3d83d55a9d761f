/*
 * Draws single lines through the environment-mapped scanner into a small fixture bucket and
 * compares pixels along them with values worked out from map, texture and colour. Aim points a
 * scanner at the fixture's bucket, clip and depth buffer before anything is drawn. The map then
 * goes into texture slot 2 and an ordinary texture into slot 0. The last test also draws while
 * slot 2 is empty, where no pixel may change.
 */
#include "PlatformBasics/PB_3d/PB_LineScannerEnv.h"

#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A 256 x 256 environment map filled with one value, or by a function of the column.
struct EnvMap {
    // The bucket is set on this vector's memory. A test rewrites the pixels after construction and
    // expects the scanner to see them, so the vector must not be resized while the bucket is in
    // use.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(256 * 256);
    CPB_PixelBucket bucket{};
    explicit EnvMap(uint32_t value)
    {
        std::fill(pixels.begin(), pixels.end(), value);
        bucket.Set(pixels.data(), 1024, 256, 256, 32, true);
    }
};

void Aim(CPB_LineScannerEnv& ls, PB_ScanFixture& f)
{
    ls.mBucket = f.Bucket();
    ls.mClip = CPB_Rect{0, 0, f.Width(), f.Height()};
    ls.mZBuffer = f.ZBuffer();
    // Cleared as the context clears it: the anti-aliased test compares unsigned.
    f.FillDepth(0);
}

}  // namespace

TEST(PB_LineScannerEnv, WhiteOverHalfLight)
{
    // Light 0x80 leaves a colour as it is: white is level 31, and 31 * 8 = 0xF8 is what each
    // 32-bit channel shows.
    EnvMap map(0xFF808080u);
    for (int bits : {32, 16}) {
        for (int aa = 0; aa < 2; ++aa) {
            PB_ScanFixture f(64, 32, bits);
            CPB_LineScannerEnv ls;
            Aim(ls, f);
            ls.SetAntiAlias(uint8_t(aa));
            ls.SetTexture(&map.bucket, 2);
            CPB_Point3d white{1, 1, 1};
            ls.SetColor(&white);
            EXPECT_EQ(ls.mEnvColorRow[0], 31 * 256);
            EXPECT_EQ(ls.mEnvColorRowHalf[0], 31 * 128);
            CPB_Point3d p0{10.0f, 8.5f, 0.0f}, e0{0.5f, 0.5f, 0.0f}, p1{40.0f, 8.5f, 0.0f},
                e1{0.5f, 0.5f, 0.0f};
            ls.RealLineTo(p0, e0, p1, e1);
            const uint32_t p = f.Pixel(25, 8);
            if (bits == 32 && !aa)
                EXPECT_EQ(p, 0xF8F8F8u);
            else if (bits == 32)
                EXPECT_NEAR(int(p & 0xFF), 0xF8, 1);
            else
                EXPECT_NEAR(int(p & 0x1F), 31, 1) << "aa " << aa;
            EXPECT_TRUE(f.GuardsIntact());
        }
    }
}

TEST(PB_LineScannerEnv, CoordinatesClampAtTheStartThenWrap)
{
    EnvMap map(0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            map.pixels[size_t(y) * 256 + x] = x < 128 ? 0xFF000000u : 0xFF808080u;
    PB_ScanFixture f(64, 32, 32);
    CPB_LineScannerEnv ls;
    Aim(ls, f);
    ls.SetAntiAlias(0);
    ls.SetTexture(&map.bucket, 2);
    CPB_Point3d white{1, 1, 1};
    ls.SetColor(&white);
    // u from 1.5 (clamped to just under 1: column 255) stepping a quarter of the map a pixel.
    CPB_Point3d p0{10.0f, 8.0f, 0.0f}, e0{1.5f, -0.5f, 0.0f}, p1{30.0f, 8.0f, 0.0f}, e1{6.5f, 0.5f, 0.0f};
    // The step comes from the ends as given, (6.5 - 1.5) / 20 = 0.25. Taken from the clamped start
    // it would be about 0.275, or 70 columns, and pixel 12 would already fall in the lit half.
    ls.RealLineTo(p0, e0, p1, e1);
    // Coordinates carry 17 fraction bits, so the map's width is 256 << 17 = 0x2000000 and the
    // clamp stops one unit below it: 0x1FFFFFF >> 17 = 255.
    EXPECT_EQ(ls.mU, 0x1FFFFFF);
    EXPECT_EQ(ls.mV, 0);
    EXPECT_EQ(f.Pixel(10, 8), 0xF8F8F8u) << "column 255";
    // Then columns 255 + 64k wrap: 63 (dark), 127 (dark), 191 (lit), 255 (lit) ...
    EXPECT_EQ(f.Pixel(11, 8), bm_32[31 * 256]);
    EXPECT_EQ(f.Pixel(12, 8), bm_32[31 * 256]);
    EXPECT_EQ(f.Pixel(13, 8), 0xF8F8F8u);
}

TEST(PB_LineScannerEnv, TexturedLines)
{
    EnvMap map(0xFF808080u);
    std::vector<uint32_t> texels(16 * 16, 0x00808080u);
    CPB_PixelBucket t{};
    t.Set(texels.data(), 64, 16, 16, 32, true);
    CPB_Point3d p0{10.0f, 8.0f, 0.0f}, e0{0.5f, 0.5f, 0}, p1{40.0f, 8.0f, 0.0f}, e1{0.5f, 0.5f, 0};
    CPB_Point2d uv0{0, 0}, uv1{1, 1};
    CPB_Point3d dim{0.25f, 0.25f, 0.25f};
    for (int mode = 0; mode < 2; ++mode) {
        PB_ScanFixture f(64, 32, 32);
        CPB_LineScannerEnv ls;
        Aim(ls, f);
        ls.SetAntiAlias(0);
        ls.SetTexture(&map.bucket, 2);
        ls.SetTexture(&t, 0);
        // Mode 1 multiplies texel and colour before the lookup: (128 * 65) >> 11 = 4, so light 128
        // is read from row 4 instead of row 128 >> 3 = 16.
        ls.mEnvTextureMode = uint8_t(mode);
        ls.SetColor(&dim);
        ls.RealLineTo(p0, e0, uv0, p1, e1, uv1);
        // Off: the texel alone (row 16 of 31 at light 128 gives 128); on: times a quarter.
        const uint32_t expected = mode ? bm_32[((128 * 65) >> 11) * 256 + 128] * 0x010101u : 0x808080u;
        EXPECT_EQ(f.Pixel(25, 8), expected) << "mode " << mode;
    }
    // No map, or a texture that is not 32 bits: nothing.
    std::vector<uint8_t> bytes(16 * 16, 0x80);
    CPB_PixelBucket t8{};
    t8.Set(bytes.data(), 16, 16, 16, 8, true);
    PB_ScanFixture f(64, 32, 32);
    CPB_LineScannerEnv ls;
    Aim(ls, f);
    ls.SetTexture(&t, 0);
    // Slot 0 holds a usable texture here but slot 2 is empty, so both the textured and the plain
    // form must draw nothing.
    ls.RealLineTo(p0, e0, uv0, p1, e1, uv1);
    ls.RealLineTo(p0, e0, p1, e1);
    ls.SetTexture(&map.bucket, 2);
    ls.SetTexture(&t8, 0);
    ls.RealLineTo(p0, e0, uv0, p1, e1, uv1);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(f.Pixel(x, 8), 0u);
}
