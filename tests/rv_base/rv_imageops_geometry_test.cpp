/*
 * Checks the operations that move, fill, scale, sample or convert pixels, from sub-images and
 * clears through stretching, turning and mirroring to depth conversion with and without dither.
 * Tests fill a source with a pattern in which a pixel's colour tells its position, run one
 * operation and compare the destination with the source pixel or blend it should hold. Framed
 * places the destination inside a larger image with guard pixels around it, so that writes past an
 * edge show up. For interpolation and dither the tests recompute the fixed-point positions, or
 * walk the dither table in the order the conversion uses it, which makes them sensitive to
 * rounding and to the order of steps.
 */
#include "rv_base/rv_imageops.h"

#include "image_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace rv_imageops_geometry_test {

namespace {

// Every pixel a distinct opaque colour from its position.
void FillPattern(TestImage& img)
{
    // The factors 7 and 13 are odd, so red repeats after 256 columns and green after 256 rows, not
    // sooner. In the small images used here a pixel's red alone names its column and its green
    // alone its row, which is why some tests compare a single channel.
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            img.Set(x, y,
                    Px(uint32_t(x * 7 + 1) & 0xFF, uint32_t(y * 13 + 2) & 0xFF, uint32_t(x + y) & 0xFF, 255));
}

// M[weight][value] gives a scaled channel value. Expected blends add two lookups from this same
// table, so that they carry the rounding of each term.
const auto& M = RV_ImageOps::gAlphaMask;

// A guard frame around a part: the operations under test may write only inside it.
struct Framed {
    static constexpr uint32_t kGuard = 0xDEADBEEF;
    // This image owns the pixels. The member inner is a view into them, with the same row stride,
    // so it is valid just as long as this image lives, and copying a Framed would leave the view
    // on the old pixels.
    TestImage whole;
    RV_image inner;
    int margin;

    Framed(int width, int height, int margin_, int depth = 32)
        : whole(width + 2 * margin_, height + 2 * margin_, depth, depth == 32 ? kGuard : 0xBEEF),
          margin(margin_)
    {
        // Corners are inclusive, hence the - 1. A non-fatal check is used because GoogleTest's
        // fatal assertions return from the function and cannot be used in a constructor.
        EXPECT_EQ(
            RV_ImageOps::FillImage(
                whole.Get(), RV_Rect(margin, margin, margin + width - 1, margin + height - 1), &inner, false),
            RV_OK);
    }
    // Reads the surrounding image, not the view, and reports whether all pixels outside the inner
    // part still hold the guard value. What lies inside is not looked at.
    bool FrameIntact() const
    {
        const int pixelBytes = whole.Get()->pixelBytes;
        // Shallow pixels keep just the low bytes of the guard: 0xEF with one byte, 0xBEEF with two
        // or three. Four bytes are handled first, since shifting a 32-bit one by 32 would be
        // undefined.
        const uint32_t guard = pixelBytes == 4 ? kGuard : 0xBEEF & ((1u << (8 * pixelBytes)) - 1);
        for (int y = 0; y < whole.Height(); ++y)
            for (int x = 0; x < whole.Width(); ++x) {
                const bool inside =
                    x >= margin && x < margin + inner.width && y >= margin && y < margin + inner.height;
                if (!inside && whole.At(x, y) != guard)
                    return false;
            }
        return true;
    }
};

// ---- Sub-images and fills -------------------------------------------------------------------

struct SubCase {
    const char* name;
    // Both corners belong to the rectangle, and they may be reversed or lie outside the image.
    RV_Rect rect;
    // When set, a rectangle outside the image is pulled onto its nearest edge pixels instead of
    // being refused.
    bool clamp;
    int result;
    RV_Rect part;  // expected, when the result is 0
};

TEST(RV_ImageOpsGeometry, FillImageDescribesTheClippedPart)
{
    // In a 10 × 10 image the last pixel is 9, so the corners 20 and 30 both clamp to 9 and leave
    // one pixel. The rectangle from -5 to 3 is cut to 0 to 3, four pixels each way. Reversed
    // corners are sorted first: 6 and 2 become columns 2 to 6.
    const SubCase cases[] = {
        {"overlapping the origin", RV_Rect(-5, -5, 3, 3), false, RV_OK, RV_Rect(0, 0, 3, 3)},
        {"outside", RV_Rect(20, 20, 30, 30), false, RV_ERR_BAD_ARGUMENT, RV_Rect()},
        {"outside, clamped", RV_Rect(20, 20, 30, 30), true, RV_OK, RV_Rect(9, 9, 9, 9)},
        {"reversed corners", RV_Rect(6, 7, 2, 1), false, RV_OK, RV_Rect(2, 1, 6, 7)},
        {"clamped negative", RV_Rect(-9, -3, -1, -1), true, RV_OK, RV_Rect(0, 0, 0, 0)},
    };
    TestImage image(10, 10);
    FillPattern(image);
    for (const SubCase& c : cases) {
        SCOPED_TRACE(c.name);
        RV_image part;
        ASSERT_EQ(RV_ImageOps::FillImage(image.Get(), c.rect, &part, c.clamp), c.result);
        if (c.result != RV_OK) {
            // After a refusal the part still describes the whole parent image, with its pixels and
            // its width of 10, and is not left unset.
            EXPECT_EQ(part.pixels, image.Get()->pixels);
            EXPECT_EQ(part.width, 10);
            continue;
        }
        EXPECT_EQ(part.width, c.part.Width());
        EXPECT_EQ(part.height, c.part.Height());
        // The part is a view, so it steps from row to row by the parent's stride, however narrow
        // it is.
        EXPECT_EQ(part.rowBytes, image.Get()->rowBytes);
        uint32_t first;
        // The pixel pointer addresses bytes; copying four of them avoids reading through a pointer
        // of another type.
        std::memcpy(&first, part.pixels, 4);
        EXPECT_EQ(first, image.At(c.part.left, c.part.top));
    }
}

TEST(RV_ImageOpsGeometry, FillRectFillsOnlyTheRectangle)
{
    TestImage image(6, 5, 32, Px(1, 1, 1, 1));
    // The rectangle runs to 9 in an image of 6 × 5, so it is clipped to columns 4 and 5 of rows 3
    // and 4. That still counts as success; failure is for a rectangle with no pixel inside, such
    // as the one starting at column 7 below.
    EXPECT_EQ(RV_ImageOps::FillRect(image.Get(), RV_Rect(4, 3, 9, 9), rgb_color{9, 8, 7, 6}), RV_OK);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(image.At(x, y), (x >= 4 && y >= 3) ? Px(9, 8, 7, 6) : Px(1, 1, 1, 1));
    EXPECT_EQ(RV_ImageOps::FillRect(image.Get(), RV_Rect(7, 0, 8, 1), rgb_color{0, 0, 0, 0}),
              RV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(image.At(5, 0), Px(1, 1, 1, 1));
}

struct ClearCase {
    const char* name;
    int depth;
    rgb_color colour;
    // The pixel's bytes read as a little-endian number, so the byte stored first is the lowest
    // one.
    uint32_t expected;
};

TEST(RV_ImageOpsGeometry, ClearPacksTheColourForTheDepth)
{
    // Channels lose their low bits by shifting: grey 128 becomes 16 in each of the three 5-bit
    // fields, and full green fills six bits at depth 16, 63 << 5 = 0x07E0. At 8 bits the colour
    // turns into an index, which is asked of the system palette instead of being written down.
    const ClearCase cases[] = {
        {"15-bit red", 15, {255, 0, 0, 255}, 0x7C00},
        {"16-bit red", 16, {255, 0, 0, 255}, 0xF800},
        {"16-bit green", 16, {0, 255, 0, 255}, 0x07E0},
        {"15-bit grey", 15, {128, 128, 128, 255}, (16u << 10) | (16u << 5) | 16u},
        {"16-bit black", 16, {0, 0, 0, 255}, 0},
        {"24-bit is blue, green, red", 24, {1, 2, 3, 255}, 0x010203},
        {"32-bit", 32, {1, 2, 3, 4}, Px(1, 2, 3, 4)},
        {"32-bit zero", 32, {0, 0, 0, 0}, 0},
        {"8-bit white", 8, {255, 255, 255, 255}, RV_Palette::SystemPalette()->IndexFromColor(255, 255, 255)},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        Framed framed(3, 2, 1, c.depth);
        RV_ImageOps::Clear(&framed.inner, c.colour);
        const int pixelBytes = framed.inner.pixelBytes;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Starting from zero matters, since fewer than four bytes are copied at the lower
                // depths and the rest must compare as zero. At 24 bits the bytes 3, 2, 1 in memory
                // read back as 0x010203.
                uint32_t v = 0;
                std::memcpy(&v, framed.inner.pixels + y * framed.inner.rowBytes + x * pixelBytes,
                            size_t(pixelBytes));
                EXPECT_EQ(v, c.expected);
            }
        EXPECT_TRUE(framed.FrameIntact());
    }
}

// Every run length from none to past three 32-byte steps, at every word offset a row can start
// on: the run's words hold the value and not a byte around it changes.
template <class Word>
void ExpectRunsFillExactly(Word v)
{
    constexpr size_t kGuard = 24;
    // The limit is 100 bytes whatever the word size: 100 runs of bytes, 50 of 16-bit words and 25
    // of 32-bit words, besides the empty run. Starts 0 to 7 shift the first word through the
    // alignments that a wide store may have to cope with.
    for (size_t start = 0; start < 8; ++start)
        for (size_t count = 0; count <= 100 / sizeof(Word); ++count) {
            // There are 24 untouched words before and after the run. The filler is narrowed to the
            // word size, 0x5a for bytes, and differs from all three fill values.
            std::vector<Word> buffer(kGuard + start + count + kGuard, static_cast<Word>(0x5a5a5a5a));
            const std::vector<Word> before = buffer;
            RVi_FillRun(buffer.data() + kGuard + start, count, v);
            for (size_t i = 0; i < buffer.size(); ++i) {
                const bool inside = i >= kGuard + start && i < kGuard + start + count;
                ASSERT_EQ(buffer[i], inside ? v : before[i]) << sizeof(Word) << "-byte words, start " << start
                                                             << ", count " << count << ", word " << i;
            }
        }
}

TEST(RV_ImageOpsGeometry, FillRunFillsItsWordsAndNothingElse)
{
    ExpectRunsFillExactly<uint8_t>(0xc3);
    ExpectRunsFillExactly<uint16_t>(0x1234);
    ExpectRunsFillExactly<uint32_t>(0x89abcdefu);
}

TEST(RV_ImageOpsGeometry, HasNonZeroAlpha)
{
    TestImage image(7, 5, 32, Px(9, 9, 9, 0));
    RV_Rect bounds;
    // Without a visible pixel the bounds come back inverted, left 7 + 10 and top 5 + 10 against
    // right and bottom of -10. A caller can recognise the empty result by left being greater than
    // right. The bounds pointer may also be null.
    EXPECT_FALSE(RV_ImageOps::HasNonZeroAlpha(image.Get(), &bounds));
    EXPECT_EQ(bounds.left, 17);
    EXPECT_EQ(bounds.top, 15);
    EXPECT_EQ(bounds.right, -10);
    EXPECT_EQ(bounds.bottom, -10);
    EXPECT_FALSE(RV_ImageOps::HasNonZeroAlpha(image.Get(), nullptr));

    // The two pixels lie on opposite diagonals, so the box has to take left and bottom from one
    // and top and right from the other. An alpha of 1 is enough to count.
    image.Set(2, 3, Px(0, 0, 0, 1));
    image.Set(5, 1, Px(0, 0, 0, 200));
    EXPECT_TRUE(RV_ImageOps::HasNonZeroAlpha(image.Get(), nullptr));
    EXPECT_TRUE(RV_ImageOps::HasNonZeroAlpha(image.Get(), &bounds));
    EXPECT_EQ(bounds.left, 2);
    EXPECT_EQ(bounds.top, 1);
    EXPECT_EQ(bounds.right, 5);
    EXPECT_EQ(bounds.bottom, 3);

    // A 16-bit image has no alpha of this kind and counts as visible, even when its pixels are all
    // zero.
    TestImage shallow(3, 3, 16, 0);
    EXPECT_TRUE(RV_ImageOps::HasNonZeroAlpha(shallow.Get(), nullptr));
}

// ---- Stretching -----------------------------------------------------------------------------

TEST(RV_ImageOpsGeometry, NearestStretchRepeatsPixels)
{
    TestImage src(2, 2), dst(4, 4);
    FillPattern(src);
    // Doubling both sides turns each source pixel into a block of 2 × 2, so the source position is
    // half the destination position, rounded down.
    RV_ImageOps::StretchBlit(src.Get(), dst.Get(), 0, 0, 4, 4, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.At(x, y), src.At(x / 2, y / 2));

    // Smoothing is for 32-bit sources only: 16-bit ones are point-sampled either way.
    TestImage src16(2, 1, 16), dst16(4, 1, 16);
    src16.Set(0, 0, 0x1111);
    src16.Set(1, 0, 0xEEEE);
    RV_ImageOps::StretchBlit(src16.Get(), dst16.Get(), 0, 0, 4, 1, true);
    EXPECT_EQ(dst16.At(1, 0), 0x1111u);
    EXPECT_EQ(dst16.At(2, 0), 0xEEEEu);
}

TEST(RV_ImageOpsGeometry, SmoothStretchInterpolatesAcrossRows)
{
    TestImage src(2, 1), dst(4, 1);
    src.Set(0, 0, 0);
    src.Set(1, 0, 0xFFFFFFFF);
    RV_ImageOps::StretchBlit(src.Get(), dst.Get(), 0, 0, 4, 1, true);
    // Across, the step is (source width - 1) / destination width = 1 / 4, so the four columns sit
    // at 0, 0.25, 0.5 and 0.75 and the last one does not reach full white. All four bytes of a
    // pixel blend alike, alpha included, which the factor 0x01010101 expresses.
    const uint32_t expected[4] = {0, 64, 128, 192};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.At(x, 0), expected[x] * 0x01010101u) << x;
}

TEST(RV_ImageOpsGeometry, SmoothStretchFillsRowsBetweenKeyRows)
{
    // One column, black above white, doubled in height: key rows 0 and 2 copy their source rows; row 1
    // (source row 0.5) blends them by k = 128; row 3 (source row 1.5) blends the last key row with itself.
    TestImage src(1, 2), dst(1, 4);
    src.Set(0, 0, Px(0, 0, 0, 255));
    src.Set(0, 1, Px(255, 255, 255, 255));
    RV_ImageOps::StretchBlit(src.Get(), dst.Get(), 0, 0, 1, 4, true);
    EXPECT_EQ(R(dst.At(0, 0)), 0u);
    // The upper row is black and adds nothing, so the white row's share remains. In row 3 both
    // shares come from the white row and are looked up separately, which need not add up to
    // exactly 255.
    EXPECT_EQ(R(dst.At(0, 1)), uint32_t(M[128][255]));
    EXPECT_EQ(R(dst.At(0, 2)), 255u);
    EXPECT_EQ(R(dst.At(0, 3)), uint32_t(M[127][255] + M[128][255]));
    EXPECT_EQ(A(dst.At(0, 1)), 255u);

    // Enlarged 3 x 3 -> 21 x 11: the rows between two key rows blend those rows by their own fraction.
    TestImage small(3, 3), big(21, 11);
    // The middle row is overwritten below with strongly different values and an alpha of 77, so
    // that the blends between rows, alpha included, are easy to tell from a plain copy.
    FillPattern(small);
    for (int x = 0; x < 3; ++x)
        small.Set(x, 1, Px(250, 3, 128, 77));
    RV_ImageOps::StretchBlit(small.Get(), big.Get(), 0, 0, 21, 11, true);
    // Positions are fixed-point numbers with 16 fraction bits; 3 / 11 becomes 17873 after
    // truncation. The multiples of it make rows 0, 4 and 8 the key rows, where the whole part
    // changes.
    const int64_t stepY = int64_t(3.0f / 11.0f * 65536.0f);
    int upper = 0;
    for (int y = 1; y < 11; ++y) {
        const int64_t fy = stepY * y;
        // A key row holds a horizontally interpolated source row and serves as the upper row for
        // those after it. It is not checked itself, because the rows in between are compared with
        // it.
        if ((fy >> 16) != ((fy - stepY) >> 16)) {
            upper = y;
            continue;
        }
        // Looks ahead for the next key row. Rows 9 and 10 find none, so the lower row stays equal
        // to the upper one and row 8 is blended with itself.
        int lower = upper;
        for (int n = y + 1; n < 11; ++n)
            if (((stepY * n) >> 16) != (fy >> 16)) {
                lower = n;
                break;
            }
        // The weight is the top eight bits of the fraction: row 1 has position 17873, so k = 69
        // and the upper row weighs 186.
        const uint32_t k = uint32_t(fy >> 8) & 0xFF;
        for (int x = 0; x < 21; ++x)
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t u = (big.At(x, upper) >> shift) & 0xFF, l = (big.At(x, lower) >> shift) & 0xFF;
                ASSERT_EQ((big.At(x, y) >> shift) & 0xFF, uint32_t(M[255 - k][u] + M[k][l])) << x << "," << y;
            }
    }

    // A source 4 rows high stretched to 3 rows: the positions 0, 1.33, 2.67 give source rows 0, 1, 2.
    TestImage tall(3, 4), shrunk(3, 3);
    FillPattern(tall);
    RV_ImageOps::StretchBlit(tall.Get(), shrunk.Get(), 0, 0, 3, 3, true);
    // The whole part of the position changes with each destination row, so all three are key rows
    // and the fractions .33 and .67 cause no blending. Column 0 sits exactly on a source pixel,
    // which leaves green to name the source row.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(G(shrunk.At(0, y)), G(tall.At(0, y))) << y;
}

TEST(RV_ImageOpsGeometry, HalfSizeStretchTakesWholeSourceRows)
{
    TestImage src(8, 8), dst(4, 4);
    FillPattern(src);
    RV_ImageOps::StretchBlit(src.Get(), dst.Get(), 0, 0, 4, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Row y takes source row 2y; across, position x · 7/4 interpolates two neighbours.
            const int64_t fx = int64_t(x) * int64_t(7.0f / 4.0f * 65536.0f);
            const uint32_t k = uint32_t(fx >> 8) & 0xFF;
            const uint32_t p0 = src.At(int(fx >> 16), 2 * y), p1 = src.At(int(fx >> 16) + 1, 2 * y);
            EXPECT_EQ(G(dst.At(x, y)), uint32_t(M[255 - k][G(p0)] + M[k][G(p1)]));
            EXPECT_EQ(R(dst.At(x, y)), uint32_t(M[255 - k][R(p0)] + M[k][R(p1)]));
        }
}

struct StretchCase {
    const char* name;
    // The target rectangle within a destination of 9 × 7; it may start at negative positions and
    // be larger than the destination.
    int x, y, width, height;
};

TEST(RV_ImageOpsGeometry, StretchesStayInsideTheDestination)
{
    // These cover clipping on each side. The third rectangle leaves just 3 columns and 2 rows
    // visible, and the last begins at column 9, one past the end, so nothing may be drawn.
    const StretchCase cases[] = {
        {"inside", 1, 1, 5, 4},
        {"over every edge", -7, -5, 30, 25},
        {"off the left and top", -20, -20, 23, 22},
        {"enlarged past right and bottom", 6, 5, 40, 40},
        {"shrunk", 2, 2, 3, 2},
        {"one pixel", 4, 3, 1, 1},
        {"outside", 9, 0, 4, 4},
    };
    for (const StretchCase& c : cases) {
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (smooth ? " smooth" : " nearest"));
            TestImage src(13, 11);
            FillPattern(src);
            Framed framed(9, 7, 3);
            RV_ImageOps::StretchBlit(src.Get(), &framed.inner, c.x, c.y, c.width, c.height, smooth);
            EXPECT_TRUE(framed.FrameIntact());
            // The compositing variant gets a frame of its own, so a stray write can be traced to
            // one of the two functions.
            Framed alpha(9, 7, 3);
            RV_ImageOps::StretchBlitAlpha(src.Get(), &alpha.inner, c.x, c.y, c.width, c.height, smooth, true);
            EXPECT_TRUE(alpha.FrameIntact());
        }
    }
}

TEST(RV_ImageOpsGeometry, StretchPositionsDoNotOverflowAtLargeOffsets)
{
    // A 40,000-pixel row shown at its own size from x = -39,990: the source position of the first
    // destination column is 39,990 · 65,536, beyond 32 bits.
    constexpr int kWide = 40000;
    TestImage src(kWide, 1), dst(10, 1);
    // Red and green together hold the column number, so a position wrapped by overflow cannot pass
    // by accident. Column 39,990 has red 54 and green 156, since 156 · 256 + 54 = 39,990.
    for (int i = 0; i < kWide; ++i)
        src.Set(i, 0, Px(uint32_t(i) & 0xFF, uint32_t(i >> 8) & 0xFF, 0, 255));
    RV_ImageOps::StretchBlit(src.Get(), dst.Get(), -39990, 0, kWide, 1, false);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(dst.At(x, 0), src.At(39990 + x, 0)) << x;
}

TEST(RV_ImageOpsGeometry, StretchBlitAlphaComposites)
{
    // The source is half transparent red over blue with alpha 0. The colours mix by the source
    // alpha, 128 parts of red to 127 of blue, whatever the destination's alpha, and the result
    // takes on alpha 128.
    TestImage src(1, 1, 32, Px(255, 0, 0, 128)), dst(2, 2, 32, Px(0, 0, 255, 0));
    RV_ImageOps::StretchBlitAlpha(src.Get(), dst.Get(), 0, 0, 2, 2, false, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dst.At(i % 2, i / 2), Px(M[128][255], 0, M[127][255], 128));
}

// ---- Turning and mirroring ------------------------------------------------------------------

TEST(RV_ImageOpsGeometry, QuarterTurns)
{
    TestImage src(3, 2), turned(2, 3), back(3, 2);
    FillPattern(src);
    RV_ImageOps::Rotate90(src.Get(), turned.Get());
    // Clockwise: the bottom-left pixel goes to the top-left.
    EXPECT_EQ(turned.At(0, 0), src.At(0, 1));
    EXPECT_EQ(turned.At(1, 0), src.At(0, 0));
    EXPECT_EQ(turned.At(0, 2), src.At(2, 1));
    // Turning back must restore the source exactly, which checks the second direction at all
    // positions without a rule of its own.
    RV_ImageOps::RotateMinus90(turned.Get(), back.Get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(back.At(x, y), src.At(x, y));

    // A destination larger than needed gets only the part the turned source covers.
    Framed big(4, 5, 2);
    // The inner part is 4 × 5; the two turned images cover 2 × 3 of it. Its last pixel, at (3, 4)
    // inside a margin of 2, must still hold the guard colour it was created with.
    RV_ImageOps::Rotate90(src.Get(), &big.inner);
    RV_ImageOps::RotateMinus90(src.Get(), &big.inner);
    EXPECT_EQ(big.whole.At(2 + 3, 2 + 4), Framed::kGuard);
}

TEST(RV_ImageOpsGeometry, FlipsAndHalfTurn)
{
    TestImage src(5, 3);
    FillPattern(src);
    TestImage work(5, 3);
    // The flips work in place, so they run on a copy while the source stays as reference.
    RV_ImageOps::Blit(src.Get(), work.Get(), 0, 0);
    RV_ImageOps::FlipH(work.Get());
    // With five columns the first and last change places and the middle one, column 2, stays where
    // it is.
    EXPECT_EQ(work.At(0, 1), src.At(4, 1));
    EXPECT_EQ(work.At(2, 1), src.At(2, 1));
    RV_ImageOps::FlipV(work.Get());
    EXPECT_EQ(work.At(0, 0), src.At(4, 2));
    // A flip in both directions equals a half turn, so another half turn brings back the source.
    RV_ImageOps::Rotate180(work.Get());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(work.At(x, y), src.At(x, y));

    // Mirroring a part leaves the rest of its parent alone, at any depth.
    for (int depth : {32, 16}) {
        Framed framed(3, 4, 2, depth);
        // The part has one colour, so a flip cannot be seen inside it; this loop tests the frame
        // alone, with 4-byte and 2-byte pixels.
        RV_ImageOps::Clear(&framed.inner, rgb_color{1, 2, 3, 4});
        RV_ImageOps::FlipV(&framed.inner);
        RV_ImageOps::FlipH(&framed.inner);
        EXPECT_TRUE(framed.FrameIntact());
    }
}

TEST(RV_ImageOpsGeometry, SwizzleGivesRedGreenBlueAlphaBytes)
{
    TestImage image(2, 1, 32, Px(1, 2, 3, 4));
    RV_ImageOps::SwizzleForOpenGL(image.Get());
    // The four channels have different values, and reading single bytes shows their order in
    // memory independently of how a pixel is packed into a number.
    const uint8_t* bytes = image.Get()->pixels;
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 4);
}

// ---- Sampling -------------------------------------------------------------------------------

TEST(RV_ImageOpsGeometry, SampleImage)
{
    TestImage image(4, 3);
    FillPattern(image);
    for (bool wrap : {false, true}) {
        // Whole coordinates hit a pixel exactly and return it unblended, with or without wrapping.
        EXPECT_EQ(RV_ImageOps::SampleImage(image.Get(), 2.0f, 1.0f, wrap), image.At(2, 1));
        EXPECT_EQ(RV_ImageOps::SampleImage(image.Get(), 0.0f, 0.0f, wrap), image.At(0, 0));
    }
    // Half way between columns 1 and 2 of row 0.
    const uint32_t mid = RV_ImageOps::SampleImage(image.Get(), 1.5f, 0.0f, false);
    // The + 1 rounds halves up: columns 1 and 2 have red 8 and 15, and (23 + 1) / 2 = 12.
    EXPECT_EQ(R(mid), (R(image.At(1, 0)) + R(image.At(2, 0)) + 1) / 2);

    // Wrapped, x = -0.5 lies between the last and the first column; clamped, it is the first column.
    const uint32_t wrapped = RV_ImageOps::SampleImage(image.Get(), -0.5f, 0.0f, true);
    EXPECT_EQ(R(wrapped), (R(image.At(3, 0)) + R(image.At(0, 0)) + 1) / 2);
    EXPECT_EQ(RV_ImageOps::SampleImage(image.Get(), -0.5f, 0.0f, false), image.At(0, 0));
    // Far outside, each coordinate is clamped on its own, to the last column and the first row.
    // Wrapping below must work over many periods and for negative positions: -3999 is column 1 of
    // 4, and 23 is row 2 of 3.
    EXPECT_EQ(RV_ImageOps::SampleImage(image.Get(), 1e9f, -1e9f, false), image.At(3, 0));
    EXPECT_EQ(RV_ImageOps::SampleImage(image.Get(), -4.0f * 1000 + 1.0f, 3.0f * 7 + 2.0f, true),
              image.At(1, 2));

    TestImage clear(2, 2, 32, Px(200, 200, 200, 0));
    // Among transparent pixels the result is zero in all channels, so the grey of 200 hidden under
    // alpha 0 does not leak out. An image that is not 32 bits deep gives zero as well.
    EXPECT_EQ(RV_ImageOps::SampleImage(clear.Get(), 0.5f, 0.5f, false), 0u);
    TestImage shallow(2, 2, 16, 0xFFFF);
    EXPECT_EQ(RV_ImageOps::SampleImage(shallow.Get(), 0.5f, 0.5f, false), 0u);
}

// ---- Depth conversion -----------------------------------------------------------------------

struct ConvertCase {
    const char* name;
    uint32_t pixel;
    // The expected values for 5-6-5 bits without alpha and for 5-5-5 bits with alpha in the top
    // bit.
    uint16_t to565, to1555;
};

TEST(RV_ImageOpsGeometry, ConversionsWithoutDither)
{
    // In the last row 0x0F and 0x07 lose their low bits. Green 0x07 keeps a bit at six bits, 0x04,
    // but none at five, so the second value has no green part. Green with alpha 127 and black with
    // 128 sit on both sides of the alpha limit.
    const ConvertCase cases[] = {
        {"white", Px(255, 255, 255, 255), 0xFFFF, 0xFFFF},
        {"red", Px(255, 0, 0, 255), 0xF800, 0xFC00},
        {"green", Px(0, 255, 0, 127), 0x07E0, 0x03E0},
        {"alpha 128 sets bit 15", Px(0, 0, 0, 128), 0x0000, 0x8000},
        {"low bits dropped", Px(0x0F, 0x07, 0x0F, 0), (0x08 << 8) | (0x04 << 3) | 1, (0x08 << 7) | 1},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage src(1, 1, 32, c.pixel), dst16(1, 1, 16), dst15(1, 1, 15);
        RV_ImageOps::Dither32To16(src.Get(), dst16.Get(), false);
        RV_ImageOps::Dither32To15(src.Get(), dst15.Get(), false);
        EXPECT_EQ(dst16.At(0, 0), c.to565);
        EXPECT_EQ(dst15.At(0, 0), c.to1555);
    }
}

TEST(RV_ImageOpsGeometry, DitheredConversionsAddTheTableInOrder)
{
    constexpr int kW = 7, kH = 60;  // 420 pixels: the table position wraps several times
    TestImage src(kW, kH), dst16(kW, kH, 16), dst15(kW, kH, 15);
    // A fixed seed gives std::mt19937 the same sequence on all platforms, so the pixels are the
    // same in each run.
    std::mt19937 random(5);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            src.Set(x, y, uint32_t(random()));
    RV_ImageOps::Dither32To16(src.Get(), dst16.Get(), true);
    RV_ImageOps::Dither32To15(src.Get(), dst15.Get(), true);
    // The table is checked after the conversions have run and before it is used for the expected
    // values. Entries from 0 to 7 stay within the three low bits that a 5-bit channel drops.
    ASSERT_TRUE(RV_ImageOps::gNumDither);
    const int32_t* table = RV_ImageOps::gDither16;
    for (int i = 0; i < RV_ImageOps::kNumDither; ++i)
        ASSERT_TRUE(table[i] >= 0 && table[i] <= 7);
    // A single walk through the table serves both results, so each conversion has to start again
    // at the first entry and not where the one before it stopped.
    int position = 0;
    auto next = [&] {
        const int32_t e = table[position];
        position = (position + 1) % RV_ImageOps::kNumDither;
        return uint32_t(e);
    };
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = src.At(x, y);
            // The initialisers of one declaration run from left to right, so the draws go to red,
            // green and blue in that order; as arguments of one call their order would not be
            // fixed. The sum is capped: 250 + 7 gives 255 and does not spill into the next field.
            const uint32_t r = std::min(255u, R(p) + next()), g = std::min(255u, G(p) + next()),
                           b = std::min(255u, B(p) + next());
            ASSERT_EQ(dst16.At(x, y), ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)) << x << "," << y;
            ASSERT_EQ(dst15.At(x, y),
                      ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3) | (A(p) >= 128 ? 0x8000 : 0));
        }
    }
}

TEST(RV_ImageOpsGeometry, ConversionToPaletteIndices)
{
    const RV_palette* palette = RV_Palette::SystemPalette()->Palette();
    // The lookup table is indexed by five bits per channel, red highest: (10, 200, 30) becomes 1,
    // 25 and 3, which is entry 1024 + 800 + 3 = 1827.
    auto index = [&](uint32_t r, uint32_t g, uint32_t b) {
        return uint32_t(palette->lookup[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)]);
    };
    TestImage src(3, 1), dst(3, 1, 8);
    src.Set(0, 0, Px(255, 255, 255, 12));
    src.Set(1, 0, Px(255, 255, 255, 13));
    src.Set(2, 0, Px(10, 200, 30, 255));
    // Without dither the limit for a transparent pixel is low, 13, while the dithered conversion
    // in the next test draws it at 128.
    RV_ImageOps::Dither32To8(src.Get(), dst.Get(), false);
    EXPECT_EQ(dst.At(0, 0), 0u);  // alpha below 13
    EXPECT_EQ(dst.At(1, 0), index(255, 255, 255));
    EXPECT_EQ(dst.At(2, 0), index(10, 200, 30));

    TestImage back(3, 1);
    RV_ImageOps::Dither8To32(dst.Get(), back.Get());
    EXPECT_EQ(back.At(1, 0), palette->entries[index(255, 255, 255)]);
}

TEST(RV_ImageOpsGeometry, DitheredPaletteConversion)
{
    // 3 x 4: the inner pixels (column 1 of rows 0 to 2) diffuse their error, the first and last column
    // and the last row take random dither, one table value each in row order, transparent ones too.
    const RV_palette* palette = RV_Palette::SystemPalette()->Palette();
    constexpr int kW = 3, kH = 4;
    TestImage src(kW, kH), dst(kW, kH, 8);
    std::mt19937 random(11);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            src.Set(x, y, uint32_t(random()) | 0x80);
    src.Set(2, 0, Px(40, 50, 60, 100));  // transparent edge pixel
    src.Set(1, 2, Px(40, 50, 60, 100));  // transparent inner pixel: still diffuses, writes 0
    // The palette is passed explicitly here, and the same one gives the expected indices below.
    RV_ImageOps::Dither32To8(src.Get(), dst.Get(), true, palette);

    auto lookup = [&](uint32_t r, uint32_t g, uint32_t b) {
        return palette->lookup[(r << 10) | (g << 5) | b];
    };
    const int32_t* table = RV_ImageOps::gDither16;
    // No wrap is needed in this walk: the first three rows take two draws each and the last row
    // three, nine in all.
    int position = 0;
    // Kept from row to row, since the error of an inner pixel reaches the one in the row below.
    // With one inner column, the shares that go sideways or diagonally land on edge pixels, which
    // take table dither instead, so the share of 5 / 16 straight down is the one to follow.
    int32_t carried[3] = {0, 0, 0};  // error reaching the inner pixel below, (error · 5) >> 4
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const uint32_t p = src.At(x, y);
            if (x == 1 && y < kH - 1) {
                int32_t v[3] = {int32_t(R(p)) + carried[0], int32_t(G(p)) + carried[1],
                                int32_t(B(p)) + carried[2]};
                // The sum is clamped before the lookup, and the error below is measured from the
                // clamped value, so overshoot is not passed on.
                for (int32_t& c : v)
                    c = std::min(255, std::max(0, c));
                const uint8_t index = lookup(uint32_t(v[0]) >> 3, uint32_t(v[1]) >> 3, uint32_t(v[2]) >> 3);
                const uint32_t chosen = palette->entries[index];
                const int32_t got[3] = {int32_t(R(chosen)), int32_t(G(chosen)), int32_t(B(chosen))};
                // Scaling comes before the shift, which rounds downwards: an error of 3 gives 15
                // >> 4 = 0, but -3 gives -15 >> 4 = -1.
                for (int c = 0; c < 3; ++c)
                    carried[c] = ((v[c] - got[c]) * 5) >> 4;
                // The error was carried before this check on purpose: a transparent inner pixel
                // writes index 0 and still influences the pixel below it.
                EXPECT_EQ(dst.At(x, y), A(p) >= 128 ? index : 0u);
                continue;
            }
            // The draw comes before the alpha test, so a transparent edge pixel uses up an entry
            // too; otherwise all later edge pixels would be off by one. All three channels share
            // this one value, unlike in the 16-bit conversions.
            const uint32_t e = uint32_t(table[position++]);
            if (A(p) < 128) {
                EXPECT_EQ(dst.At(x, y), 0u);
                continue;
            }
            // The dither is added before the low bits are dropped, and the result is capped at
            // five bits: (255 + 7) >> 3 would be 32, which would run into the next field of the
            // index.
            auto c5 = [&](uint32_t c) { return std::min(31u, (c + e) >> 3); };
            EXPECT_EQ(dst.At(x, y), lookup(c5(R(p)), c5(G(p)), c5(B(p))));
        }
    }
}

TEST(RV_ImageOpsGeometry, ErrorDiffusionKeepsTheMeanColour)
{
    // A mid grey that the palette does not hold: the inner pixels mix neighbouring entries so that
    // their mean stays close to it.
    constexpr int kN = 40;
    const RV_palette* palette = RV_Palette::SystemPalette()->Palette();
    TestImage src(kN, kN, 32, Px(90, 140, 200, 255)), dst(kN, kN, 8);
    RV_ImageOps::Dither32To8(src.Get(), dst.Get(), true);
    double sum[3] = {0, 0, 0};
    int n = 0;
    // The outermost rows and columns are left out because they are not diffused, which leaves 38 ·
    // 38 = 1444 pixels to average.
    for (int y = 1; y < kN - 1; ++y)
        for (int x = 1; x < kN - 1; ++x, ++n) {
            const uint32_t c = palette->entries[dst.At(x, y)];
            sum[0] += R(c);
            sum[1] += G(c);
            sum[2] += B(c);
        }
    // A single palette entry could be further off than this, but the mean over many pixels has to
    // come within 6 steps of each channel of the source colour.
    EXPECT_NEAR(sum[0] / n, 90, 6);
    EXPECT_NEAR(sum[1] / n, 140, 6);
    EXPECT_NEAR(sum[2] / n, 200, 6);
}

}  // namespace

}  // namespace rv_imageops_geometry_test
