/*
 * Checks how Initialize sizes an image, when it keeps the pixels and when it leaves the image
 * empty.
 */
#include "rv_platform/rv_platformimage.h"

#include <gtest/gtest.h>

TEST(RV_PlatformImage, InitializeMakesA32BitImageAndKeepsItForTheSameSize)
{
    RV_PlatformImage image;
    EXPECT_FALSE(image.IsValid());
    ASSERT_EQ(image.Initialize(100, 50, 8), 0);
    EXPECT_EQ(image.Width(), 100);
    EXPECT_EQ(image.Height(), 50);
    EXPECT_EQ(image.PixelBits(), 32);
    EXPECT_EQ(image.PixelBytes(), 4);
    // 100 pixels of 4 bytes make 400; a row may be longer through padding.
    EXPECT_GE(image.RowBytes(), 400);
    uint8_t* pixels = image.Bits();
    pixels[0] = 77;
    EXPECT_EQ(image.Initialize(100, 50, 24), 0);
    EXPECT_EQ(image.Bits(), pixels);
    EXPECT_EQ(pixels[0], 77);  // not cleared
    EXPECT_EQ(image.NativeJunk(), pixels);
}

TEST(RV_PlatformImage, ANonPositiveSizeLeavesItEmpty)
{
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{0, 10}, Case{10, 0}, Case{-3, 5}}) {
        RV_PlatformImage image;
        // Starts valid, so a failed call must also give up the old pixels.
        ASSERT_EQ(image.Initialize(8, 8, 32), 0);
        EXPECT_EQ(image.Initialize(c.width, c.height, 32), -3);
        EXPECT_FALSE(image.IsValid());
        image.Draw(nullptr, 0, 0);  // nothing to draw, nowhere
    }
}

TEST(RV_PlatformImage, AHugeSizeFailsCleanly)
{
    RV_PlatformImage image;
    // One row alone needs 2^30 * 4 = 2^32 bytes, which an int can't hold.
    EXPECT_EQ(image.Initialize(1 << 30, 1 << 30, 32), -5);
    EXPECT_FALSE(image.IsValid());
}
