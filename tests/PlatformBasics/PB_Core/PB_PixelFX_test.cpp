/*
 * Tests copying, depth conversion, scaling, blurring and halving of pixel buckets on tiny images
 * whose results can be worked out by hand. Image supplies zeroed storage and a bucket over it, and
 * its accessors count rows from the top whatever the memory order. The blur is compared with a
 * slow direct sum that uses the same weight table, while the other tests compare with fixed
 * values. Calls report 1 for success and 0 for refusal, and a blur with nothing to do counts as
 * success.
 */
#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A bucket over its own storage, rows padded by `pad` bytes.
struct Image {
    // The bucket points into bytes, so an Image must not be copied or its vector resized: the
    // bucket would go on using the old storage.
    Image(int w, int h, int depth, bool topDown = true, int pad = 0)
        : bytes(size_t((w * depth / 8 + pad) * h), 0)
    {
        bucket.Set(bytes.data(), w * depth / 8 + pad, w, h, depth, topDown);
    }
    // Going through row0 and rowStride keeps y = 0 the top row for bottom-up storage too, where
    // the stride runs backwards through memory.
    uint8_t* At(int x, int y) { return bucket.row0 + y * bucket.rowStride + x * bucket.components; }
    uint32_t Word(int x, int y)
    {
        uint32_t w;
        // Copies four bytes whatever the depth, so Word and SetWord suit 32-bit images only;
        // memcpy also avoids any alignment demand on the byte storage.
        std::memcpy(&w, At(x, y), 4);
        return w;
    }
    void SetWord(int x, int y, uint32_t w) { std::memcpy(At(x, y), &w, 4); }
    std::vector<uint8_t> bytes;
    CPB_PixelBucket bucket;
};

TEST(PB_PixelFX, RefusesMissingOrEmptyBuckets)
{
    CPB_PixelFX fx;
    Image a(2, 2, 32);
    CPB_PixelBucket empty;
    empty.Clear();
    EXPECT_EQ(fx.BucketBlit(nullptr, nullptr, &a.bucket, nullptr, 1, 0), 0);
    EXPECT_EQ(fx.BucketBlit(&a.bucket, nullptr, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(fx.BucketBlit(&a.bucket, nullptr, &empty, nullptr, 1, 0), 0);
    EXPECT_EQ(fx.BucketBlit(&empty, nullptr, &a.bucket, nullptr, 1, 0), 0);
}

TEST(PB_PixelFX, CopiesWholeBucketsAcrossRowOrders)
{
    Image src(3, 2, 32);
    // The opposite row order and a pitch of 3 * 4 + 4 = 16 bytes mean that a copy treating the
    // image as one run of memory would misplace pixels.
    Image dst(3, 2, 32, false, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.SetWord(x, y, 0xFF000000u | uint32_t(y * 16 + x));
    CPB_PixelFX fx;
    EXPECT_EQ(fx.BucketBlit(&dst.bucket, nullptr, &src.bucket, nullptr, 1, 0), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.Word(x, y), 0xFF000000u | uint32_t(y * 16 + x));
    // Bottom-up storage: row 0 is the last row in memory.
    EXPECT_EQ(dst.bucket.row0, dst.bytes.data() + 16);
}

TEST(PB_PixelFX, ConvertsDepths)
{
    struct Case {
        const char* name;
        int depth;
        uint32_t in;
        std::vector<uint8_t> bytes;  // the stored pixel
        uint32_t back;               // read back into 32 bits
    };
    // Full red gives 0.299 * 255 = 76 and half green 0.587 * 128 = 75, and reading grey back
    // repeats it in three bytes under an alpha of 0xFF. For 5-5-5, red 0xF8 becomes 31, green 0x04
    // becomes 0 and blue 0x08 becomes 1, so the word is 0x7C01, stored low byte first.
    const Case cases[] = {
        {"grey of red", 8, 0xFFFF0000u, {76}, 0xFF4C4C4Cu},
        {"grey of white", 8, 0xFFFFFFFFu, {255}, 0xFFFFFFFFu},
        {"grey of green", 8, 0x80008000u, {75}, 0xFF4B4B4Bu},
        {"24-bit", 24, 0x12345678u, {0x78, 0x56, 0x34}, 0xFF345678u},
        {"16-bit 5-5-5", 16, 0xFFF80408u, {0x01, 0x7C}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image src(1, 1, 32);
        src.SetWord(0, 0, c.in);
        Image mid(1, 1, c.depth);
        CPB_PixelFX fx;
        ASSERT_EQ(fx.BucketBlit(&mid.bucket, nullptr, &src.bucket, nullptr, 1, 0), 1);
        EXPECT_EQ(std::vector<uint8_t>(mid.At(0, 0), mid.At(0, 0) + c.bytes.size()), c.bytes);
        // Only the stored bytes are checked for 16 bits, so that case's read-back value of 0 is
        // never compared.
        if (c.depth == 16)
            continue;
        Image back(1, 1, 32);
        ASSERT_EQ(fx.BucketBlit(&back.bucket, nullptr, &mid.bucket, nullptr, 1, 0), 1);
        EXPECT_EQ(back.Word(0, 0), c.back);
    }
}

TEST(PB_PixelFX, SixteenBitLayoutsRoundTripFullFields)
{
    const int32_t formats[] = {0, kPB_Format655, kPB_Format556, kPB_Format565};
    for (int32_t format : formats) {
        SCOPED_TRACE(format);
        Image src(1, 1, 32), mid(1, 1, 16), back(1, 1, 32);
        mid.bucket.pixelFormat = format;
        // Red and blue are full and green is empty, so every layout can hold this colour exactly.
        // Widening must turn a full field of 31 or 63 into 255; a bare shift of 31 would give 248.
        src.SetWord(0, 0, 0xFFFF00FFu);
        CPB_PixelFX fx;
        fx.BucketBlit(&mid.bucket, nullptr, &src.bucket, nullptr, 0, 0);
        fx.BucketBlit(&back.bucket, nullptr, &mid.bucket, nullptr, 0, 0);
        EXPECT_EQ(back.Word(0, 0), 0xFFFF00FFu);
    }
}

TEST(PB_PixelFX, ScalesWhenAskedAndClipsOtherwise)
{
    Image src(2, 2, 32);
    src.SetWord(0, 0, 1);
    src.SetWord(1, 0, 2);
    src.SetWord(0, 1, 3);
    src.SetWord(1, 1, 4);
    Image big(4, 4, 32);
    CPB_PixelFX fx;
    EXPECT_EQ(fx.BucketBlit(&big.bucket, nullptr, &src.bucket, nullptr, 1, 0), 1);
    // Each target pixel takes the source pixel under its centre: x = 1 maps to 1.5 * 2 / 4 = 0.75,
    // column 0, and x = 2 maps to 1.25, column 1.
    const uint32_t scaled[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(big.Word(x, y), scaled[y][x]) << x << "," << y;

    Image unscaled(4, 4, 32);
    // With the scale argument at 0 the 2 x 2 source lands in the top-left corner and the rest of
    // the target keeps its zeros.
    fx.BucketBlit(&unscaled.bucket, nullptr, &src.bucket, nullptr, 0, 0);
    EXPECT_EQ(unscaled.Word(1, 1), 4u);
    EXPECT_EQ(unscaled.Word(2, 2), 0u);

    // 4x4 down to 2x2 samples pixel centres; a destination rectangle past the edge is clipped.
    Image small(2, 2, 32);
    // Only the rectangle's first pixel falls inside the 2 x 2 target. The scale must come from the
    // unclipped rectangle: 0.5 * 4 / 2 = 1 picks big(1, 1), which is 1, while a ratio taken after
    // clipping would give 0.5 * 4 / 1 = 2 and pick a 4.
    CPB_Rect to{1, 1, 3, 3};
    fx.BucketBlit(&small.bucket, &to, &big.bucket, nullptr, 1, 0);
    EXPECT_EQ(small.Word(0, 0), 0u);
    EXPECT_EQ(small.Word(1, 1), 1u);
    EXPECT_EQ(small.Word(1, 0), 0u);
}

TEST(PB_PixelFX, SourceRectangleSelectsThePart)
{
    Image src(3, 1, 8);
    src.At(0, 0)[0] = 10;
    src.At(1, 0)[0] = 20;
    src.At(2, 0)[0] = 30;
    Image dst(1, 1, 8);
    // Rectangles run left, top, right, bottom with the last two exclusive, so this is the single
    // pixel at x = 2.
    CPB_Rect from{2, 0, 3, 1};
    CPB_PixelFX fx;
    fx.BucketBlit(&dst.bucket, nullptr, &src.bucket, &from, 1, 0);
    EXPECT_EQ(dst.At(0, 0)[0], 30);
}

unsigned AddBytes(unsigned s, unsigned d)
{
    return s + d;
}

TEST(PB_PixelFX, CombineGetsSourceThenDestination)
{
    Image src(1, 1, 32), dst(1, 1, 32);
    // The two words share no set bit, so 0x102 can only appear if both reached the proc.
    src.SetWord(0, 0, 0x00000100u);
    dst.SetWord(0, 0, 0x00000002u);
    CPB_PixelFX fx;
    EXPECT_EQ(fx.GetChopProc(), nullptr);
    fx.SetChopProc(&AddBytes);
    fx.BucketBlit(&dst.bucket, nullptr, &src.bucket, nullptr, 1, 0);
    EXPECT_EQ(dst.Word(0, 0), 0x00000102u);
}

// ---------------------------------------------------------------------------------------------
// Gaussian blur

// The blur as one direct 2D sum in doubles: weight w[i] * w[j] for the sample at (x + i, y + j)
// of the rectangle, edges repeated or wrapped.
uint32_t ReferenceBlur(Image& img, const CPB_Rect& r, const CPB_PixelFX::SGaussTable& t, bool wrap, int x,
                       int y)
{
    const int w = r.Width(), h = r.Height(), hw = t.halfWidth;
    // The remainder of a negative number is negative in C++, hence the second step: for v = -4 and
    // n = 3 it goes -1, then 2. This also holds when the kernel is several times wider than the
    // rectangle.
    auto place = [wrap](int v, int n) { return wrap ? ((v % n) + n) % n : std::min(std::max(v, 0), n - 1); };
    double c[4] = {0, 0, 0, 0};
    for (int j = -hw; j <= hw; ++j) {
        for (int i = -hw; i <= hw; ++i) {
            uint32_t v = img.Word(r.left + place(x - r.left + i, w), r.top + place(y - r.top + j, h));
            // Weights are fixed point with 65536 as one, so a product of two is divided by 65536
            // squared, 4294967296.
            double wt = double(t.weights[size_t(i + hw)]) * t.weights[size_t(j + hw)] / 4294967296.0;
            for (int k = 0; k < 4; ++k)
                c[k] += wt * ((v >> (8 * k)) & 0xFF);
        }
    }
    // The weights add up to one and none is negative, so each rounded byte stays within 255 and
    // cannot spill into its neighbour.
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
        out |= uint32_t(std::lround(c[k])) << (8 * k);
    return out;
}

// Allows one step of rounding in each byte. Comparing whole words would not do: 0x0100 and 0x00FF
// differ by 1 as numbers but by 255 in the low byte.
bool Near(uint32_t a, uint32_t b)
{
    for (int k = 0; k < 32; k += 8)
        if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 1)
            return false;
    return true;
}

TEST(PB_PixelFXGauss, RefusalsAndNoOps)
{
    CPB_PixelFX fx;
    Image grey(3, 3, 8), rgb(3, 3, 32);
    rgb.SetWord(1, 1, 0xFFFFFFFFu);
    CPB_PixelBucket empty;
    empty.Clear();
    EXPECT_EQ(fx.BucketGauss32(nullptr, nullptr, 2.0f, nullptr), 0);
    EXPECT_EQ(fx.BucketGauss32(&empty, nullptr, 2.0f, nullptr), 0);
    grey.At(1, 1)[0] = 200;
    EXPECT_EQ(fx.BucketGauss32(&grey.bucket, nullptr, 2.0f, nullptr), 0);
    // A blur would have spread the 200 into this corner, so 0 shows that the refused bucket was
    // left untouched.
    EXPECT_EQ(grey.At(0, 0)[0], 0);
    // A radius that asks for no blur is a success that changes nothing, unlike a bad bucket. NaN
    // is listed because it fails every ordered comparison, so a plain test for radius <= 0 would
    // let it through.
    for (float radius : {0.0f, -1.0f, std::nanf("")}) {
        EXPECT_EQ(fx.BucketGauss32(&rgb.bucket, nullptr, radius, nullptr), 1);
        EXPECT_EQ(rgb.Word(0, 0), 0u);
    }
    CPB_PixelFX::SGaussTable t;
    EXPECT_FALSE(CPB_PixelFX::BuildGaussTable(0.0f, t));
    EXPECT_TRUE(t.weights.empty());
}

TEST(PB_PixelFXGauss, KernelsSumToOneAndFlatAreasStayFlat)
{
    for (float radius : {0.3f, 1.0f, 2.5f, 40.0f, 1e9f}) {
        SCOPED_TRACE(radius);
        CPB_PixelFX::SGaussTable t;
        ASSERT_TRUE(CPB_PixelFX::BuildGaussTable(radius, t));
        EXPECT_LE(t.halfWidth, CPB_PixelFX::kMaxGaussTaps);
        EXPECT_EQ(t.weights.size(), size_t(2 * t.halfWidth + 1));
        uint64_t sum = 0;
        for (uint32_t w : t.weights)
            sum += w;
        // The sum must be exact, not merely close: with 65535 a flat area could darken by a step,
        // which the flat images below would show.
        EXPECT_EQ(sum, 65536u);
        for (int i = 0; i < t.halfWidth; ++i)
            EXPECT_EQ(t.weights[size_t(i)], t.weights[t.weights.size() - 1 - size_t(i)]);
        // The huge radius is there for the limit on halfWidth; only the table is checked for it.
        if (radius > 100.0f)
            continue;
        for (uint8_t wrap : {0, 1}) {
            Image img(5, 4, 32);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    img.SetWord(x, y, 0x80C0FF10u);
            CPB_PixelFX fx;
            fx.mWrap = wrap;
            EXPECT_EQ(fx.BucketGauss32(&img.bucket, nullptr, radius, nullptr), 1);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(img.Word(x, y), 0x80C0FF10u) << x << "," << y;
        }
    }
}

TEST(PB_PixelFXGauss, MatchesADirectSumInsideTheRectangleOnly)
{
    const unsigned seed = 20261217u;
    SCOPED_TRACE(seed);
    struct Case {
        float radius;
        uint8_t wrap;
        bool topDown;
        CPB_Rect rect;
    };
    // Radius 9 on a rectangle 3 wide makes the kernel pass the edges more than once, and the last
    // case is one row high, so its vertical neighbours all come from that same row.
    const Case cases[] = {
        {1.5f, 0, true, {0, 0, 7, 5}},  {1.5f, 1, true, {0, 0, 7, 5}}, {3.0f, 0, false, {1, 1, 6, 4}},
        {3.0f, 1, false, {1, 1, 6, 4}}, {9.0f, 1, true, {2, 0, 5, 5}}, {0.6f, 0, true, {0, 2, 7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " wrap " << int(c.wrap) << " rect " << c.rect.left
                                        << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
        std::mt19937 rng(seed);
        // The blur works in place, so the reference needs an unblurred copy. The padded, sometimes
        // bottom-up image and the tight copy agree because both are addressed through At.
        Image img(7, 5, 32, c.topDown, 4), before(7, 5, 32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                uint32_t v = static_cast<uint32_t>(rng());
                img.SetWord(x, y, v);
                before.SetWord(x, y, v);
            }
        CPB_PixelFX::SGaussTable t;
        // The reference shares these weights, so this test is about the summing and the edges; the
        // kernel's sum and symmetry are tested above.
        CPB_PixelFX::BuildGaussTable(c.radius, t);
        CPB_PixelFX fx;
        fx.mWrap = c.wrap;
        ASSERT_EQ(fx.BucketGauss32(&img.bucket, &c.rect, c.radius, nullptr), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                uint32_t expected =
                    inside ? ReferenceBlur(before, c.rect, t, c.wrap == 1, x, y) : before.Word(x, y);
                EXPECT_TRUE(Near(img.Word(x, y), expected))
                    << x << "," << y << std::hex << " got " << img.Word(x, y) << " want " << expected;
            }
    }
}

TEST(PB_PixelFXGauss, WrapBringsTheOppositeEdgeIn)
{
    for (uint8_t wrap : {0, 1}) {
        Image img(6, 1, 32);
        // Radius 2 reaches two pixels. From x = 5 and x = 4 the offsets +1 and +2 land on 6, which
        // wraps to the lit pixel 0; without wrapping they stop at the black pixel 5.
        img.SetWord(0, 0, 0x000000FFu);
        CPB_PixelFX fx;
        fx.mWrap = wrap;
        fx.BucketGauss32(&img.bucket, nullptr, 2.0f, nullptr);
        EXPECT_EQ(img.Word(5, 0) != 0, wrap == 1);
        EXPECT_EQ(img.Word(4, 0) == 0, wrap == 0);
    }
}

TEST(PB_PixelFXGauss, GivenTablesAreUsedOrRebuilt)
{
    Image a(5, 5, 32), b(5, 5, 32);
    a.SetWord(2, 2, 0xFFFFFFFFu);
    b.SetWord(2, 2, 0xFFFFFFFFu);
    CPB_PixelFX fx;
    CPB_PixelFX::SGaussTable t;
    CPB_PixelFX::BuildGaussTable(1.0f, t);
    fx.BucketGauss32(&a.bucket, nullptr, 2.0f, &t);  // made for another radius: rebuilt
    EXPECT_EQ(t.radius, 2.0f);
    EXPECT_EQ(t.halfWidth, 2);
    fx.BucketGauss32(&b.bucket, nullptr, 2.0f, nullptr);
    // A table rebuilt in the caller's storage must blur exactly like one made inside the call.
    EXPECT_EQ(a.bytes, b.bytes);
}

// ---------------------------------------------------------------------------------------------
// 2x down-sampling

TEST(PB_PixelFXDownSample, AveragesTwoByTwoBlocksPerField)
{
    struct Case {
        const char* name;
        int depth;
        std::vector<uint8_t> block;  // the four source pixels: top-left, top-right, bottom-left, bottom-right
        std::vector<uint8_t> out;
    };
    // Each field is summed over the block and divided by 4, rounding down: 10 + 20 + 30 + 43 = 103
    // gives 25. One white 16-bit pixel in four gives 31 / 4 = 7 per field, 0x1CE7, so the fields
    // must be averaged apart.
    const Case cases[] = {
        {"8-bit", 8, {10, 20, 30, 43}, {25}},
        {"8-bit truncates", 8, {1, 1, 1, 0}, {0}},
        {"32-bit bytes", 32, {0, 4, 8, 255, 4, 4, 8, 255, 0, 4, 8, 0, 3, 4, 11, 0}, {1, 4, 8, 127}},
        {"16-bit white", 16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}},
        {"16-bit one white", 16, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {0xE7, 0x1C}},  // 0x1CE7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bpp = size_t(c.depth / 8);
        // A 5 x 3 source: its 2 x 2 blocks at (0, 0) and (2, 0) both hold the case's pixels.
        Image src(5, 3, c.depth, false);
        // Bit 0 of i picks the column and bit 1 the row, matching the order of the pixels in
        // block.
        for (int block = 0; block < 2; ++block)
            for (int i = 0; i < 4; ++i)
                std::memcpy(src.At(2 * block + (i & 1), i >> 1), c.block.data() + size_t(i) * bpp, bpp);
        Image dst(4, 4, c.depth);
        // The odd last column and row have no full block, so 5 x 3 yields 2 x 1 pixels; the fill
        // value exposes a write anywhere else.
        std::fill(dst.bytes.begin(), dst.bytes.end(), 0x5A);
        ASSERT_EQ(PB_2XDownSample(&src.bucket, &dst.bucket), 1);
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(std::vector<uint8_t>(dst.At(x, 0), dst.At(x, 0) + bpp), c.out) << x;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (y > 0 || x > 1) {
                    EXPECT_EQ(dst.At(x, y)[0], 0x5A) << "written outside at " << x << "," << y;
                }
    }
}

TEST(PB_PixelFXDownSample, SmallerDestinationLimitsTheOutput)
{
    // The source could yield 2 x 2 pixels, but the target has room for one.
    Image src(4, 4, 8), dst(1, 1, 8);
    std::fill(src.bytes.begin(), src.bytes.end(), 100);
    EXPECT_EQ(PB_2XDownSample(&src.bucket, &dst.bucket), 1);
    EXPECT_EQ(dst.At(0, 0)[0], 100);
}

TEST(PB_PixelFXDownSample, Refusals)
{
    // An image one pixel wide or high holds no 2 x 2 block, 24 bits is refused even when both
    // depths agree, and differing depths are refused as well.
    Image narrow(1, 4, 32), flat(4, 1, 32), rgb24(4, 4, 24), dst32(4, 4, 32), dst8(4, 4, 8), src32(4, 4, 32);
    CPB_PixelBucket empty;
    empty.Clear();
    EXPECT_EQ(PB_2XDownSample(&narrow.bucket, &dst32.bucket), 0);
    EXPECT_EQ(PB_2XDownSample(&flat.bucket, &dst32.bucket), 0);
    EXPECT_EQ(PB_2XDownSample(&rgb24.bucket, &rgb24.bucket), 0);
    EXPECT_EQ(PB_2XDownSample(&src32.bucket, &dst8.bucket), 0);
    EXPECT_EQ(PB_2XDownSample(nullptr, &dst32.bucket), 0);
    EXPECT_EQ(PB_2XDownSample(&src32.bucket, &empty), 0);
}

}  // namespace
