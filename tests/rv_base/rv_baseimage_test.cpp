/*
 * Checks how RV_BaseImage allocates, keeps, replaces and describes its pixel buffer. Initialize
 * either reuses the buffer when size and depth are unchanged or releases it through the virtual
 * Free and sets up a new one, and on failure it leaves the image empty. FillImage hands out an
 * RV_image descriptor that points into the image's own buffer, for the whole image or for a
 * clipped rectangle. ExpectNoPixels states what an empty image looks like and is shared by the
 * tests of new, freed and failed images.
 */
#include "rv_base/rv_baseimage.h"

#include "rv_base/rv_rect.h"
#include "rv_base/rv_result.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// The getters answer -1 for an image without pixels, so a caller can tell it from any real size. A
// descriptor filled from such an image holds width 0 instead.
void ExpectNoPixels(const RV_BaseImage& image)
{
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.Bits(), nullptr);
    EXPECT_EQ(image.Width(), -1);
    EXPECT_EQ(image.Height(), -1);
    EXPECT_EQ(image.PixelBits(), -1);
    EXPECT_EQ(image.PixelBytes(), -1);
    EXPECT_EQ(image.RowBytes(), -1);
}

TEST(RV_BaseImage, NewImageHasNoPixels)
{
    RV_BaseImage image;
    ExpectNoPixels(image);
    RV_image d;
    // A value the image cannot have, so the later check for 0 proves that the descriptor was
    // overwritten although the call returned an error.
    d.width = 77;
    EXPECT_EQ(image.FillImage(&d), RV_ERR_NO_PIXELS);
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_EQ(d.width, 0);  // copied anyway
    EXPECT_EQ(static_cast<const RV_image*>(image), image.Image());
}

TEST(RV_BaseImage, InitializePadsRowsToFourBytes)
{
    // A row is width times pixel bytes, rounded up to a multiple of 4: 10 pixels of 3 bytes take
    // 30 and become 32, and 5 pixels of 2 bytes take 10 and become 12. Depth 15 uses 2 bytes per
    // pixel, like depth 16, but is still reported as 15.
    struct Case {
        int width, height, depth;
        int pixelBytes, rowBytes;
    } cases[] = {
        {10, 10, 24, 3, 32}, {3, 1, 8, 1, 4},   {1, 1, 24, 3, 4}, {5, 3, 15, 2, 12},
        {7, 2, 16, 2, 16},   {3, 3, 32, 4, 12}, {4, 1, 8, 1, 4},
    };
    for (const Case& k : cases) {
        RV_BaseImage image;
        ASSERT_EQ(image.Initialize(k.width, k.height, k.depth), RV_OK)
            << k.width << "x" << k.height << "@" << k.depth;
        EXPECT_TRUE(image.IsValid());
        EXPECT_EQ(image.Width(), k.width);
        EXPECT_EQ(image.Height(), k.height);
        EXPECT_EQ(image.PixelBits(), k.depth);
        EXPECT_EQ(image.PixelBytes(), k.pixelBytes);
        EXPECT_EQ(image.RowBytes(), k.rowBytes) << k.width << "x" << k.height << "@" << k.depth;
        EXPECT_EQ(image.Bits(), image.Image()->pixels);
        // Every byte of the buffer is addressable (the sanitizer build checks the last one).
        image.RowPtr(k.height - 1)[k.rowBytes - 1] = 0xAB;
    }
}

TEST(RV_BaseImage, BadSizesAndDepthsLeaveNoPixels)
{
    // Bad arguments and oversized rows give different errors. INT_MAX / 4 + 1 is 536870912 pixels,
    // and at 4 bytes each the row is 2147483648 bytes, one more than an int can hold, so the size
    // has to be checked before it is stored.
    struct Case {
        const char* name;
        int width, height, depth;
        int result;
    } cases[] = {
        {"depth 12", 5, 5, 12, RV_ERR_BAD_ARGUMENT},
        {"depth 0", 5, 5, 0, RV_ERR_BAD_ARGUMENT},
        {"zero width", 0, 5, 32, RV_ERR_BAD_ARGUMENT},
        {"zero height", 5, 0, 32, RV_ERR_BAD_ARGUMENT},
        {"negative width", -1, 5, 32, RV_ERR_BAD_ARGUMENT},
        {"row too long to describe", INT_MAX, 1, 32, RV_ERR_NO_MEMORY},
        {"row just too long", INT_MAX / 4 + 1, 1, 32, RV_ERR_NO_MEMORY},
    };
    for (const Case& k : cases) {
        RV_BaseImage fresh;
        EXPECT_EQ(fresh.Initialize(k.width, k.height, k.depth), k.result) << k.name;
        ExpectNoPixels(fresh);

        // An image that already had pixels must lose them when Initialize fails. Otherwise it
        // would go on showing the old size after the caller asked for another.
        RV_BaseImage used;
        ASSERT_EQ(used.Initialize(3, 3, 32), RV_OK);
        EXPECT_EQ(used.Initialize(k.width, k.height, k.depth), k.result) << k.name << " (had pixels)";
        ExpectNoPixels(used);
    }
}

TEST(RV_BaseImage, SameSizeKeepsPixelsAnotherSizeReplacesThem)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(5, 3, 32), RV_OK);
    uint8_t* first = image.Bits();
    // Marks all 60 bytes (3 rows of 20) with their index, so cleared or replaced contents would be
    // noticed below.
    for (int i = 0; i < 3 * image.RowBytes(); ++i)
        first[i] = static_cast<uint8_t>(i);

    // The same width, height and depth keep the buffer and its contents, so Initialize does not
    // clear an image that is used again.
    ASSERT_EQ(image.Initialize(5, 3, 32), RV_OK);
    EXPECT_EQ(image.Bits(), first);
    for (int i = 0; i < 3 * image.RowBytes(); ++i)
        ASSERT_EQ(image.Bits()[i], static_cast<uint8_t>(i));

    // A change of depth alone counts as another size: 5 pixels of 2 bytes take 10, padded to 12
    // bytes a row instead of 20.
    ASSERT_EQ(image.Initialize(5, 3, 16), RV_OK);
    EXPECT_EQ(image.PixelBits(), 16);
    EXPECT_EQ(image.RowBytes(), 12);
}

// Initialize releases through the virtual Free, so a derived image frees its own buffer.
class CountingImage : public RV_BaseImage {
public:
    // Counts the call, then passes it on, because the base version is the one that lets go of the
    // pixels.
    void Free() override
    {
        ++freeCalls;
        RV_BaseImage::Free();
    }
    int freeCalls = 0;
};

TEST(RV_BaseImage, InitializeFreesThroughTheDerivedImage)
{
    CountingImage image;
    ASSERT_EQ(image.Initialize(3, 5, 8), RV_OK);
    // Serves as the baseline, since the test leaves open whether the first Initialize also calls
    // Free.
    const int afterFirst = image.freeCalls;
    ASSERT_EQ(image.Initialize(3, 5, 8), RV_OK);
    EXPECT_EQ(image.freeCalls, afterFirst);  // kept: nothing freed
    ASSERT_EQ(image.Initialize(7, 5, 8), RV_OK);
    EXPECT_EQ(image.freeCalls, afterFirst + 1);
}

TEST(RV_BaseImage, FreeDropsThePixels)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(9, 7, 24), RV_OK);
    image.Free();
    ExpectNoPixels(image);
    RV_image d;
    EXPECT_EQ(image.FillImage(&d), RV_ERR_NO_PIXELS);
    // The missing pixels are reported before the rectangle matters, and the descriptor's pixel
    // pointer stays null.
    EXPECT_EQ(image.FillImage(&d, RV_Rect(0, 0, 2, 2)), RV_ERR_NO_PIXELS);
    EXPECT_EQ(d.pixels, nullptr);
    image.Free();                                  // twice is harmless
    ASSERT_EQ(image.Initialize(9, 7, 24), RV_OK);  // and it can be used again
}

TEST(RV_BaseImage, PixelAndRowPointers)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(7, 5, 24), RV_OK);
    EXPECT_EQ(image.RowPtr(3) - image.Bits(), 3 * image.RowBytes());
    // Seven pixels of 3 bytes take 21, padded to 24, so pixel (4, 2) lies 2 * 24 + 4 * 3 = 60
    // bytes into the buffer.
    EXPECT_EQ(image.PixelPtr(4, 2) - image.Bits(), 2 * image.RowBytes() + 4 * 3);
}

TEST(RV_BaseImage, FillImageCopiesTheWholeDescriptor)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(11, 3, 16), RV_OK);
    RV_image d;
    ASSERT_EQ(image.FillImage(&d), RV_OK);
    // The descriptor borrows the image's memory and copies no pixels, so it must not be used once
    // the image is freed or given another size.
    EXPECT_EQ(d.pixels, image.Bits());
    EXPECT_EQ(d.width, 11);
    EXPECT_EQ(d.height, 3);
    EXPECT_EQ(d.depth, 16);
    EXPECT_EQ(d.pixelBytes, 2);
    EXPECT_EQ(d.rowBytes, 24);
    EXPECT_EQ(image.FillImage(nullptr), RV_ERR_BAD_ARGUMENT);
}

TEST(RV_BaseImage, FillImageWithARectangleDescribesTheClippedPart)
{
    RV_BaseImage image;  // 101 × 99, so right and bottom are 100 and 98
    ASSERT_EQ(image.Initialize(101, 99, 32), RV_OK);
    // Right and bottom edges belong to the rectangle: -5 to 4 is clipped to 0 to 4, which is 5
    // pixels, and 90 to 200 becomes 90 to 100 across (11) and 90 to 98 down (9). Reversed corners
    // are put in order first. A rectangle that misses the image returns an error but still
    // describes the whole image, so callers have to look at the result.
    struct Case {
        const char* name;
        RV_Rect r;
        int result;
        int x, y, width, height;  // expected origin and size
    } cases[] = {
        {"overhangs the top left", RV_Rect(-5, -5, 4, 4), RV_OK, 0, 0, 5, 5},
        {"reversed", RV_Rect(4, 4, -5, -5), RV_OK, 0, 0, 5, 5},
        {"one pixel", RV_Rect(10, 20, 10, 20), RV_OK, 10, 20, 1, 1},
        {"overhangs the bottom right", RV_Rect(90, 90, 200, 200), RV_OK, 90, 90, 11, 9},
        {"last pixel", RV_Rect(100, 98, 150, 150), RV_OK, 100, 98, 1, 1},
        {"the whole image and more", RV_Rect(-1, -1, 101, 99), RV_OK, 0, 0, 101, 99},
        {"outside", RV_Rect(200, 200, 300, 300), RV_ERR_BAD_ARGUMENT, 0, 0, 101, 99},
        {"just right of it", RV_Rect(101, 0, 120, 10), RV_ERR_BAD_ARGUMENT, 0, 0, 101, 99},
        {"just above it", RV_Rect(0, -10, 10, -1), RV_ERR_BAD_ARGUMENT, 0, 0, 101, 99},
    };
    for (const Case& k : cases) {
        // A new descriptor for each case, so that values from the case before cannot make a check
        // pass.
        RV_image d;
        EXPECT_EQ(image.FillImage(&d, k.r), k.result) << k.name;
        EXPECT_EQ(d.pixels, image.PixelPtr(k.x, k.y)) << k.name;
        EXPECT_EQ(d.width, k.width) << k.name;
        EXPECT_EQ(d.height, k.height) << k.name;
        // Rows stay 101 * 4 = 404 bytes apart however narrow the part is. Stepping by the part's
        // own width would land in the wrong row.
        EXPECT_EQ(d.rowBytes, image.RowBytes()) << k.name;  // the parent's rows
        EXPECT_EQ(d.depth, 32) << k.name;
        EXPECT_EQ(d.pixelBytes, 4) << k.name;
    }
    RV_image d;
    EXPECT_EQ(image.FillImage(nullptr, RV_Rect(0, 0, 1, 1)), RV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(image.FillImage(&d, RV_Rect(0, 0, 1, 1)), RV_OK);
}

}  // namespace
