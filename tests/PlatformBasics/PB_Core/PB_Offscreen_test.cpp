/*
 * Tests offscreen images through their pixel bucket, which describes the storage by size, depth
 * and row layout. Allocation fills the bucket, and freeing or a zero size leaves it empty, so
 * later calls must fail without touching their outputs. Drawing and blitting then work on that
 * same storage.
 */
#include "PlatformBasics/PB_Core/PB_Offscreen.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Writes one 32-bit pixel straight into the storage without a bounds check, so x and y must lie
// inside a 32-bit image.
void SetWord(CPB_Offscreen& o, int x, int y, uint32_t w)
{
    std::memcpy(o.mBucket.row0 + y * o.mBucket.rowStride + x * 4, &w, 4);
}

TEST(PB_Offscreen, DepthSelectsTheStorage)
{
    struct Case {
        unsigned depth;
        int32_t bits;
        int32_t rowBytes;  // for width 3
    };
    // Depths other than 8 and 24 become 32. Rows are padded to four bytes: three pixels take 3
    // bytes at depth 8 and are stored in 4, and 9 bytes at depth 24 are stored in 12.
    const Case cases[] = {{8, 8, 4}, {24, 24, 12}, {1, 32, 12}, {0, 32, 12}, {32, 32, 12}, {16, 32, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        CPB_Offscreen o(3, 2, c.depth, 1, 0);
        ASSERT_TRUE(o.mAllocated);
        EXPECT_TRUE(o.mBucket.valid);
        EXPECT_EQ(o.mBucket.depth, c.bits);
        EXPECT_EQ(o.mBucket.rowBytes, c.rowBytes);
        EXPECT_EQ(o.mBucket.width, 3);
        EXPECT_EQ(o.mBucket.height, 2);
        EXPECT_EQ(o.mBucket.row0, o.mBucket.pixels);
        // The skip is the padding after the last pixel: 1, 3 and 0 bytes for depths 8, 24 and 32.
        EXPECT_EQ(o.mBucket.rowSkip, c.rowBytes - 3 * c.bits / 8);
    }
}

TEST(PB_Offscreen, ZeroSizeLeavesAnEmptyBucket)
{
    CPB_Offscreen o(0, 5, 32, 1, 0);
    EXPECT_FALSE(o.mAllocated);
    EXPECT_EQ(o.mBucket.pixels, nullptr);
    EXPECT_EQ(o.mBucket.width, 0);
    EXPECT_FALSE(o.mBucket.valid);
    EXPECT_EQ(o.BeginPlatformDrawing(), nullptr);
    PB_Pixel32 p{1, 2, 3, 4};
    EXPECT_FALSE(o.GetPixel(0, 0, p));
    EXPECT_EQ(p.alpha, 1);
    // The requested height is still reported although nothing was allocated.
    EXPECT_EQ(o.GetHeight(), 5u);
}

TEST(PB_Offscreen, AllocReplacesAndFreeEmpties)
{
    CPB_Offscreen o(4, 4, 32, 1, 0);
    EXPECT_TRUE(o.Alloc(8, 2, 32, 1, 0));
    CPB_Rect r;
    o.GetRect(&r);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_EQ(o.mBucket.width, 8);
    o.Free();
    EXPECT_FALSE(o.mAllocated);
    // Freeing an already empty image must do no harm.
    o.Free();
    EXPECT_FALSE(o.Alloc(0, 0, 32, 1, 0));
}

TEST(PB_Offscreen, GetPixelReadsTheWord)
{
    CPB_Offscreen o(2, 2, 32, 1, 0);
    // Alpha sits in the top byte of the word, followed by red, green and blue.
    SetWord(o, 1, 1, 0x80102030u);
    PB_Pixel32 p{};
    ASSERT_TRUE(o.GetPixel(1, 1, p));
    EXPECT_EQ(p.alpha, 0x80);
    EXPECT_EQ(p.red, 0x10);
    EXPECT_EQ(p.green, 0x20);
    EXPECT_EQ(p.blue, 0x30);
    EXPECT_FALSE(o.GetPixel(2, 0, p));
    EXPECT_FALSE(o.GetPixel(-1, 0, p));
}

TEST(PB_Offscreen, DrawingStateIsCounted)
{
    CPB_Offscreen o(2, 2, 32, 1, 0);
    CPB_PlatformContext* ctx = o.BeginPlatformDrawing();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(o.BeginPlatformDrawing(), ctx);
    EXPECT_EQ(ctx->saveCount, 2);
    EXPECT_TRUE(o.EndPlatformDrawing());
    EXPECT_TRUE(o.EndPlatformDrawing());
    // One call more than was begun still returns true, and the count stops at 0 instead of going
    // negative.
    EXPECT_TRUE(o.EndPlatformDrawing());
    EXPECT_EQ(ctx->saveCount, 0);
}

TEST(PB_Offscreen, BlitScalesIntoAnotherImage)
{
    CPB_Offscreen src(1, 1, 32, 1, 0);
    SetWord(src, 0, 0, 0xFF00FF00u);
    CPB_Offscreen dest(3, 3, 8, 1, 0);
    CPB_Rect to{0, 0, 2, 2};
    EXPECT_TRUE(src.Blit(&dest, &to, nullptr));
    PB_Pixel32 p{};
    dest.GetPixel(1, 1, p);
    // Pure green becomes a grey of 150 in the 8-bit image: 151 * 255 is 38505, and the shift by 8
    // drops the fraction.
    EXPECT_EQ(p.red, (151 * 255) >> 8);
    // The right and bottom edges are exclusive, so pixel 2, 2 lies outside the target and stays 0.
    dest.GetPixel(2, 2, p);
    EXPECT_EQ(p.red, 0);
    // The cast picks the overload that takes a context, since Blit also accepts an image pointer.
    EXPECT_FALSE(src.Blit(static_cast<CPB_PlatformContext*>(nullptr), &to, nullptr));
    CPB_Offscreen empty(0, 0, 32, 1, 0);
    EXPECT_FALSE(empty.Blit(&dest, &to, nullptr));
}

}  // namespace
