/*
 * Checks the colours that pixmap lookups return, directly from texels, through a mip-map with a
 * texture cache, and from summed-area tables, along with the sphere map conversion and the gamma
 * helper. Tests fill the texels first and convert afterwards, because the summed-area conversion
 * changes the map in place, replacing its flags and texel layout. Expected values come from small
 * hand-made patterns or from sums over a separate copy of the texels. Outputs are often seeded
 * with odd values such as 9 or -1, so that a value left alone differs from one that was written.
 */
#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIMipMap.h"
#include "QFImage/QFITextureCache.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_PixMap.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

// Owns one pixmap's storage for the length of a test. Copying is deleted because two copies would
// both free the same pixels.
struct PixMap {
    QR_pixMap map{};
    PixMap(uint32_t flags, int width, int height)
    {
        // Bounds and flags go in before creation, which takes the size and texel layout from them.
        map.bounds = QR_Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
        map.flags = flags;
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(QR_pixMap_createPixMap(nullptr, &map, 0), 0);
    }
    ~PixMap() { QR_pixMap_destroyPixMap(&map); }
    PixMap(const PixMap&) = delete;
    PixMap& operator=(const PixMap&) = delete;
    // Works only on four-byte texels, and only before a summed-area conversion, which changes the
    // texel size.
    void SetColour(int x, int y, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
    {
        // On a little-endian machine this word lies in memory as blue, green, red, alpha.
        const uint32_t word = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        std::memcpy(static_cast<uint8_t*>(map.pixelData) + y * map.rowBytes + x * 4, &word, 4);
    }
};

TEST(QR_PixMapSample, BilinearLookupsWeighTheirFourTexels)
{
    PixMap row(QR_PIXMAP_COLOR, 4, 2);
    // Red runs 0, 60, 120, 180 and both rows are alike, so the vertical weight cannot affect the
    // result.
    for (int x = 0; x < 4; ++x) {
        row.SetColour(x, 0, 255, static_cast<uint8_t>(x * 60), 0, 0);
        row.SetColour(x, 1, 255, static_cast<uint8_t>(x * 60), 0, 0);
    }
    QR_rgbColor c{};
    float alpha = 0;
    // u = 1 on four texels: texels 2 and 3 with weight 1.
    QR_pixMap_samplePixel(&c, &alpha, 0, 0, 1.0f, 0, 3, 0, &row.map);
    EXPECT_NEAR(c.r, 180 / 255.0f, 1e-6);
    EXPECT_NEAR(alpha, 1.0f, 1e-6);
    // Half way between texels 1 and 2.
    QR_pixMap_samplePixel(&c, &alpha, 0, 0, 0.5f, 0, 1, 0, &row.map);
    // u = 0.5 over the three gaps between four texels is position 1.5, midway between 60 and 120.
    EXPECT_NEAR(c.r, 90 / 255.0f, 1e-6);

    // Gamma raises colour, never alpha.
    PixMap grey(QR_PIXMAP_COLOR, 2, 2);
    // No texel is set here: creation fills the storage with bytes of 128, which the expected
    // values rely on.
    grey.map.sourceGamma = 2.2f;
    QR_pixMap_sampleRegion(&c, &alpha, 0.5f, 0.5f, 1, 1, 0, 0, 0, 0, &grey.map, QR_point2{0, 0}, 0, nullptr);
    EXPECT_NEAR(c.g, std::pow(128 / 255.0, 2.2), 1e-6);
    EXPECT_NEAR(alpha, 128 / 255.0, 1e-6);

    // Float colour: alpha 1.
    PixMap floats(QR_PIXMAP_FLOAT_COLOR, 2, 1);
    // The midpoint averages the two texels: red (0.25 + 0.75) / 2 and blue (1 + 0) / 2 are both
    // 0.5.
    const float values[6] = {0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.0f};
    std::memcpy(floats.map.pixelData, values, sizeof values);
    QR_pixMap_sampleRegion(&c, &alpha, 0.5f, 0, 1, 1, 0, 0, 0, 0, &floats.map, QR_point2{0, 0}, 0, nullptr);
    EXPECT_NEAR(c.r, 0.5f, 1e-6);
    EXPECT_NEAR(c.b, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(alpha, 1.0f);

    // A map one texel wide reads its one column.
    PixMap thin(QR_PIXMAP_COLOR, 1, 1);
    thin.SetColour(0, 0, 255, 255, 0, 0);
    QR_pixMap_sampleRegion(&c, &alpha, 0.3f, 0.7f, 1, 1, 0, 0, 0, 0, &thin.map, QR_point2{0, 0}, 0, nullptr);
    EXPECT_NEAR(c.r, 1.0f, 1e-6);
}

TEST(QR_PixMapSample, EmptyAndUnsampledKindsLeaveTheColour)
{
    QR_pixMap empty{};
    QR_rgbColor c{0.1f, 0.2f, 0.3f};
    float alpha = 9;
    // A map without pixels leaves the colour as the caller had it but does write alpha, turning
    // the 9 into 0.
    QR_pixMap_sampleRegion(&c, &alpha, 0.5f, 0.5f, 1, 1, 0, 0, 0, 0, &empty, QR_point2{0, 0}, 0, nullptr);
    EXPECT_FLOAT_EQ(c.r, 0.1f);
    EXPECT_FLOAT_EQ(alpha, 0);

    // A mip-mapped texture without a cache goes the direct way: nothing, alpha 0.
    TempFolder folder;
    QFImage* image = QFIMemoryBitmap32::Create(8, 8);
    // The unique_ptr keeps ownership. The pixmap below only borrows the pointer, so it is not
    // passed to the destroy function, which could free it a second time.
    std::unique_ptr<QFIMipMap> mip(
        QFIMipMap::ConvertFromQFImageChar(&image, (folder.Path() + "/m.exr").c_str(), false));
    ASSERT_NE(mip, nullptr);
    QR_pixMap mapped{};
    mapped.bounds = QR_Rect{0, 0, 8, 8};
    mapped.flags = QR_PIXMAP_MIPMAP;
    mapped.pixelData = mip.get();
    alpha = 9;
    QR_pixMap_sampleRegion(&c, &alpha, 0.5f, 0.5f, 1, 1, 0, 0, 0, 0, &mapped, QR_point2{0, 0}, 0, nullptr);
    EXPECT_FLOAT_EQ(c.r, 0.1f);
    EXPECT_FLOAT_EQ(alpha, 0);
    // With a cache it answers alpha 1 for every filter mode.
    QFITextureCache cache;
    for (int mode : {0, 1, 3, 2}) {
        alpha = 0;
        QR_pixMap_sampleRegion(&c, &alpha, 0.5f, 0.5f, 2, 2, 0, 0, 0, 0, &mapped, QR_point2{0, 0}, mode,
                               &cache);
        EXPECT_FLOAT_EQ(alpha, 1.0f) << mode;
        // The image's pixels are never set here, so the test asks only for a finite colour, not a
        // particular one.
        EXPECT_TRUE(std::isfinite(c.r)) << mode;
    }
}

TEST(QR_PixMapSample, SummedAreaBoxesAverageOverTwoHundredFiftySix)
{
    PixMap big(QR_PIXMAP_COLOR, 16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            big.SetColour(x, y, 255, static_cast<uint8_t>(x * 10 + y), static_cast<uint8_t>(y), 255);
    }
    ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &big.map), 0);
    EXPECT_EQ(big.map.flags, QR_PIXMAP_SUMMED_AREA);
    // A table entry is three doubles, one running sum each for red, green and blue. Alpha is not
    // stored, and lookups answer 1 for it.
    EXPECT_EQ(big.map.chunkSize, 3 * static_cast<int>(sizeof(double)));
    QR_argbColor out{};
    QR_pixMap_getSummedAreaTableSample(&big.map, QR_Rect{0, 0, 1, 1}, &out);
    // A box leaves out its low edges, so 0..1 covers column 1 and row 1 alone. The sum is divided
    // by 256, not 255, so full white reads slightly below 1.
    EXPECT_FLOAT_EQ(out.r, (1 * 10 + 1) / 256.0f);  // texel (1, 1)
    EXPECT_FLOAT_EQ(out.g, 1 / 256.0f);
    EXPECT_FLOAT_EQ(out.a, 1);
    // A null map must still write an answer: red goes from 11 / 256 to 1.
    QR_pixMap_getSummedAreaTableSample(nullptr, QR_Rect{0, 0, 1, 1}, &out);
    EXPECT_FLOAT_EQ(out.r, 1);

    PixMap white(QR_PIXMAP_COLOR, 8, 8);
    std::memset(white.map.pixelData, 255, 8 * 8 * 4);
    ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &white.map), 0);
    // On a uniform map the box size has to cancel out. The first box holds 2 x 2 texels: 4 * 255 /
    // (4 * 256) = 255 / 256.
    for (const QR_Rect& box : {QR_Rect{1, 1, 3, 3}, QR_Rect{2, 4, 5, 6}, QR_Rect{0, 0, 7, 7}}) {
        QR_pixMap_getSummedAreaTableSample(&white.map, box, &out);
        EXPECT_FLOAT_EQ(out.r, 255 / 256.0f);
        EXPECT_FLOAT_EQ(out.b, 255 / 256.0f);
    }
    QR_rgbColor c{};
    float alpha = 0;
    QR_pixMap_sampleRegion(&c, &alpha, 0.5f, 0.5f, 3, 3, 0, 0, 0, 0, &white.map, QR_point2{0, 0}, 0, nullptr);
    EXPECT_FLOAT_EQ(c.g, 255 / 256.0f);
    EXPECT_FLOAT_EQ(alpha, 1);

    PixMap odd(QR_PIXMAP_COLOR_DEPTH, 2, 2);
    // This kind cannot be summed. The call returns 3 and leaves the texel size as it was.
    EXPECT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &odd.map), 3);
    EXPECT_EQ(odd.map.chunkSize, 8);
}

// A map with bounds and no pixels (a raster file that stops after its header) sums to black. It
// once got a zero table of its size: 3.16 GB for 65535 x 2048, 2.1 GB for a row past 2^31 bytes.
TEST(QR_PixMapSample, APixMapWithoutPixelsBecomesABlackTableWithoutStorage)
{
    const struct {
        uint32_t flags;
        int chunkSize;
        float width, height;
    } cases[] = {
        {QR_PIXMAP_COLOR, 4, 5, 3},
        {QR_PIXMAP_FLOAT_COLOR, 12, 5, 3},
        {QR_PIXMAP_COLOR, 4, 65535, 2048},
        {QR_PIXMAP_COLOR, 4, 89478486.0f, 1},  // 24 bytes a summed-area texel: a row past 2^31 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.width << " x " << c.height);
        QR_pixMap empty{};
        empty.bounds = QR_Rect{0, 0, c.width, c.height};
        empty.flags = c.flags;
        // Creation is skipped so that pixelData stays null, which means the texel size has to be
        // set by hand.
        empty.chunkSize = c.chunkSize;
        ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &empty), 0);
        EXPECT_EQ(empty.pixelData, nullptr);
        EXPECT_EQ(empty.flags, QR_PIXMAP_SUMMED_AREA);
        // In the widest case 24 bytes times the width exceeds the largest int, so a plain int
        // product would turn negative.
        EXPECT_GE(empty.rowBytes, 0);
        QR_argbColor out{};
        QR_pixMap_getSummedAreaTableSample(&empty, QR_Rect{0, 0, 4, 2}, &out);
        EXPECT_FLOAT_EQ(out.a, 1);
        EXPECT_FLOAT_EQ(out.r, 0);
        EXPECT_FLOAT_EQ(out.b, 0);
        QR_rgbColor colour{-1, -1, -1};
        float alpha = -1;
        QR_pixMap_sampleRegion(&colour, &alpha, 0.5f, 0.5f, 2, 2, 0, 0, 0, 0, &empty, QR_point2{}, 0,
                               nullptr);
        EXPECT_FLOAT_EQ(alpha, 1);
        EXPECT_FLOAT_EQ(colour.r, 0);
        EXPECT_FLOAT_EQ(colour.g, 0);
        QR_pixMap_destroyPixMap(&empty);
    }
    // A map of no extent stays a map that samples as nothing.
    QR_pixMap none{};
    // Zero bounds differ from the cases above: conversion succeeds, but a lookup then leaves the
    // colour alone and gives alpha 0 where those gave black with alpha 1.
    none.chunkSize = 4;
    ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &none), 0);
    QR_rgbColor colour{-1, -1, -1};
    float alpha = -1;
    QR_pixMap_sampleRegion(&colour, &alpha, 0.5f, 0.5f, 2, 2, 0, 0, 0, 0, &none, QR_point2{}, 0, nullptr);
    EXPECT_FLOAT_EQ(alpha, 0);
    EXPECT_FLOAT_EQ(colour.r, -1);
}

// The conversion walks bounds x chunk size bytes of the map's storage: a map whose bounds or chunk
// size grew after its storage was made (as a raster file's header after its pixels once did) was
// read past its block, and bounds of 8e88 were cast to int.
TEST(QR_PixMapSample, AMapWhosePixelsDoNotCoverItsBoundsIsRefusedUnchanged)
{
    // The sizes are checked in bytes: 2 x 1 texels made at 4 bytes hold 8, but need 24 at chunk
    // size 12. The last three cases have bounds that no int can hold; 8e88 is beyond float too and
    // parses as infinity.
    const struct {
        const char* name;
        int width, height;
        QR_Rect bounds;  // set after the storage is made
        int chunkSize;
    } cases[] = {
        {"1 x 1 grown to 64 x 64", 1, 1, {0, 0, 64, 64}, 4},
        {"1 x 1 grown to 1 x 2", 1, 1, {0, 0, 1, 2}, 4},
        {"2 x 1 read as chunk size 12", 2, 1, {0, 0, 2, 1}, 12},
        {"from 8e88", 1, 1, {std::strtof("8e88", nullptr), 0, 1, 1}, 4},
        {"to 3e9", 1, 1, {0, 0, 3e9f, 1}, 4},
        {"a height not a number", 1, 1, {0, 0, 1, std::nanf("")}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixMap map(QR_PIXMAP_COLOR, c.width, c.height);
        void* pixels = map.map.pixelData;
        // Changed only after creation, so the storage keeps its original size while the map claims
        // another.
        map.map.bounds = c.bounds;
        map.map.chunkSize = c.chunkSize;
        EXPECT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &map.map), 3);
        // A refusal must leave the original block in place, since the wrapper's destructor still
        // has to free it.
        EXPECT_EQ(map.map.pixelData, pixels);
        EXPECT_EQ(map.map.flags, QR_PIXMAP_COLOR);
        EXPECT_EQ(map.map.chunkSize, c.chunkSize);
    }
    // Storage the record did not make has no size it can check.
    std::vector<uint8_t> host(16, 0x40);
    QR_pixMap borrowed{};
    borrowed.bounds = QR_Rect{0, 0, 2, 2};
    borrowed.flags = QR_PIXMAP_COLOR;
    borrowed.chunkSize = 4;
    borrowed.rowBytes = 8;
    borrowed.pixelData = host.data();
    EXPECT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &borrowed), 3);
    EXPECT_EQ(borrowed.pixelData, host.data());
}

TEST(QR_PixMapSample, SummedAreaBoxesEqualABruteForceSum)
{
    const int w = 37, h = 23;
    // The fixed seed gives the same texels and boxes on each run, so a failure can be repeated.
    std::mt19937 random(162);
    PixMap map(QR_PIXMAP_COLOR, w, h);
    // The reference values are kept apart from the map, whose texels are gone once it holds sums.
    std::vector<int> red(w * h), green(w * h), blue(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            red[i] = random() % 256, green[i] = random() % 256, blue[i] = random() % 256;
            map.SetColour(x, y, 255, static_cast<uint8_t>(red[i]), static_cast<uint8_t>(green[i]),
                          static_cast<uint8_t>(blue[i]));
        }
    }
    ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &map.map), 0);
    for (int n = 0; n < 1000; ++n) {
        // left stays at or below w - 3 and right lies between left + 1 and w - 1, so no box is
        // empty or reaches past the table. The rows follow the same pattern.
        const int left = random() % (w - 2), top = random() % (h - 2);
        const int right = left + 1 + random() % (w - 1 - left), bottom = top + 1 + random() % (h - 1 - top);
        // The box's corners are in-range table entries: the sum covers columns left + 1 .. right
        // and rows top + 1 .. bottom, divided by its size times 256.
        double sums[3] = {0, 0, 0};
        for (int y = top + 1; y <= bottom; ++y) {
            for (int x = left + 1; x <= right; ++x) {
                sums[0] += red[y * w + x], sums[1] += green[y * w + x], sums[2] += blue[y * w + x];
            }
        }
        // For example, left 2, right 5, top 0 and bottom 2 cover 3 x 2 texels, a divisor of 6 *
        // 256 = 1536.
        const double divisor = (right - left) * (bottom - top) * 256.0;
        QR_argbColor out{};
        QR_pixMap_getSummedAreaTableSample(
            &map.map, QR_Rect{float(left), float(top), float(right), float(bottom)}, &out);
        ASSERT_NEAR(out.r, sums[0] / divisor, 1e-5) << left << "," << top << " " << right << "," << bottom;
        ASSERT_NEAR(out.g, sums[1] / divisor, 1e-5);
        ASSERT_NEAR(out.b, sums[2] / divisor, 1e-5);
    }
}

// Radiance texels far brighter than 2^32 / 255 once wrapped the sums (and overflowed the cast).
TEST(QR_PixMapSample, SummedAreaSumsHoldVeryBrightFloatTexels)
{
    const int w = 5, h = 4;
    // Even 1e8 * 255 = 2.55e10 is past 32 bits. The ordinary 7.5 sits among the huge values to mix
    // scales within a sum.
    const float bright[] = {1e8f, 3e9f, 4e13f, 7.5f};
    PixMap map(QR_PIXMAP_FLOAT_COLOR, w, h);
    std::vector<double> red(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float v = bright[(x + y) % 4];
            // The table sums whole steps of 1 / 255, rounded down: 7.5 * 255 = 1912.5 counts as
            // 1912. Double arithmetic keeps the large products from being rounded to float first.
            red[y * w + x] = std::floor(static_cast<double>(v) * 255.0);
            const float texel[3] = {v, 1.0f, 0.0f};
            std::memcpy(static_cast<uint8_t*>(map.map.pixelData) + y * map.map.rowBytes + x * 12, texel, 12);
        }
    }
    ASSERT_EQ(QR_pixMap_convertToSummedAreaTable(nullptr, &map.map), 0);
    for (const QR_Rect& box : {QR_Rect{0, 0, 1, 1}, QR_Rect{0, 0, 4, 3}, QR_Rect{1, 1, 3, 2}}) {
        double sum = 0;
        // Starting one past the low edge matches the box rule: 0, 0 to 4, 3 sums 4 x 3 = 12
        // texels.
        for (int y = static_cast<int>(box.ymin) + 1; y <= box.ymax; ++y) {
            for (int x = static_cast<int>(box.xmin) + 1; x <= box.xmax; ++x) {
                sum += red[y * w + x];
            }
        }
        const double want = sum / ((box.xmax - box.xmin) * (box.ymax - box.ymin) * 256.0);
        QR_argbColor out{};
        QR_pixMap_getSummedAreaTableSample(&map.map, box, &out);
        // The tolerance scales with the value, because a float result near 1e13 cannot meet a
        // fixed small error.
        EXPECT_NEAR(out.r, want, want * 1e-6) << box.xmax << "," << box.ymax;
        EXPECT_NEAR(out.g, 255 / 256.0, 1e-6);
    }
}

TEST(QR_PixMapSample, TheSphereMapReflectsTheEnvironmentInsideItsCircle)
{
    PixMap environment(QR_PIXMAP_COLOR, 4, 4);
    // With a uniform environment each reflected direction finds 200, so the result depends only on
    // whether a pixel lies inside the circle.
    std::memset(environment.map.pixelData, 200, 4 * 4 * 4);
    PixMap sphere(QR_PIXMAP_FLOAT_COLOR, 9, 9);
    EXPECT_EQ(QR_pixMap_convertToSphereMap(nullptr, &environment.map, &sphere.map), 0);
    const auto* f = static_cast<const float*>(sphere.map.pixelData);
    // Pixel (4.5, 4.5) is the centre: d = 0 there lies between the middle pixels; corners are black.
    EXPECT_NEAR(f[(4 * 9 + 4) * 3], 200 / 255.0f, 1e-5);
    EXPECT_FLOAT_EQ(f[0], 0);
    EXPECT_FLOAT_EQ(f[(9 * 9 - 1) * 3 + 2], 0);
    PixMap wide(QR_PIXMAP_FLOAT_COLOR, 9, 8);
    // A target that is not square is refused with 3, and so is using the same map as source and
    // target.
    EXPECT_EQ(QR_pixMap_convertToSphereMap(nullptr, &environment.map, &wide.map), 3);
    EXPECT_EQ(QR_pixMap_convertToSphereMap(nullptr, &sphere.map, &sphere.map), 3);

    double s = 0, t = 0;
    // The length of 2 shows that the direction is normalised: along +z the polar angle is 0, and
    // so is t.
    spheremap(QR_point3{0, 0, 2}, &s, &t);
    EXPECT_DOUBLE_EQ(t, 0);
    EXPECT_DOUBLE_EQ(s, 1);  // atan2(0, 0) = 0, not positive
    spheremap(QR_point3{0, 1, 0}, &s, &t);
    // A direction along +y is a quarter turn around the axis, s = 0.25, and halfway between the
    // poles, t = 0.5.
    EXPECT_NEAR(s, 0.25, 1e-9);
    EXPECT_NEAR(t, 0.5, 1e-9);
}

TEST(QR_PixMapSample, TheGammaPowerIsGuarded)
{
    EXPECT_EQ(QR_pixMap_gammaPower(0, 0), 0);
    // Plain pow would give infinity for 0 to the power -1 and NaN for -0.5 to the power 2.2. Both
    // return 0 here, while a negative base with a whole exponent keeps its usual result.
    EXPECT_EQ(QR_pixMap_gammaPower(0, -1), 0);
    EXPECT_EQ(QR_pixMap_gammaPower(-0.5, 2.2), 0);
    EXPECT_DOUBLE_EQ(QR_pixMap_gammaPower(-0.5, 2), 0.25);
    EXPECT_DOUBLE_EQ(QR_pixMap_gammaPower(0.5, 1), 0.5);
}

}  // namespace
