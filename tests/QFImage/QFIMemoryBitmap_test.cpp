// Memory bitmaps: what Create makes for each sample format, bitmaps over caller memory, and the float
// rows of the float bitmaps.
#include "QFImage/QFIMemoryBitmap.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

TEST(QFIMemoryBitmap, CreateMakesOwnedBitmapsOfEachFormat)
{
    struct Case {
        const char* name;
        // Plain function pointers let one loop drive three classes. The lambdas capture nothing
        // and spell out the QFImage* return type, which this conversion requires.
        QFImage* (*create)(uint32_t, uint32_t);
        uint32_t bitsPerPixel;
        int32_t channels;
        // Rows are packed without padding: 5 pixels of 4, 12 and 16 bytes make 20, 60 and 80.
        int32_t rowBytes;  // for width 5
        QFImage::eChannelOrder order;
        int32_t pixelType;
    };
    // The two float formats differ in channel order as well as in channel count: 96 is BGR, 128 is
    // RGBA.
    const Case cases[] = {
        {"32", [](uint32_t w, uint32_t h) -> QFImage* { return QFIMemoryBitmap32::Create(w, h); }, 32, 4, 20,
         QFImage::eOrderBGRA, 0},
        {"96", [](uint32_t w, uint32_t h) -> QFImage* { return QFIMemoryBitmap96::Create(w, h); }, 96, 3, 60,
         QFImage::eOrderBGR, 4},
        {"128", [](uint32_t w, uint32_t h) -> QFImage* { return QFIMemoryBitmap128::Create(w, h); }, 128, 4,
         80, QFImage::eOrderRGBA, 4},
    };
    for (const Case& c : cases) {
        // The caller owns what Create returns.
        std::unique_ptr<QFImage> image(c.create(5, 3));
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->Width(), 5u) << c.name;
        EXPECT_EQ(image->Height(), 3u) << c.name;
        EXPECT_EQ(image->BPP(), c.bitsPerPixel) << c.name;
        EXPECT_EQ(image->Channels(), c.channels) << c.name;
        EXPECT_EQ(image->RowBytes(), c.rowBytes) << c.name;
        EXPECT_EQ(image->Order(), c.order) << c.name;
        EXPECT_EQ(image->PixelType(), c.pixelType) << c.name;
        EXPECT_FALSE(image->UpsideDown()) << c.name;
        EXPECT_EQ(image->DpiX(), 0) << c.name;
        ASSERT_NE(image->RawData(), nullptr) << c.name;
        // Row 2 starts two full rows into the data, 40 bytes for the 32-bit case, because these
        // bitmaps are stored top row first.
        EXPECT_EQ(image->ScanLine(2), image->RawData() + 2 * c.rowBytes) << c.name;
        // Rows of more than 2^31 bytes cannot be described, so they are not allocated.
        EXPECT_EQ(c.create(0x40000000u, 1), nullptr) << c.name;
    }
}

// A bitmap without pixels still knows its order and pixel type, and asking it for a float row
// gives null.
TEST(QFIMemoryBitmap, DefaultBitmapsAreEmpty)
{
    QFIMemoryBitmap32 bitmap;
    EXPECT_EQ(bitmap.Width(), 0u);
    EXPECT_EQ(bitmap.Height(), 0u);
    EXPECT_EQ(bitmap.RawData(), nullptr);
    EXPECT_EQ(bitmap.Order(), QFImage::eOrderBGRA);
    EXPECT_EQ(bitmap.PixelType(), 0);
    EXPECT_FALSE(bitmap.UpsideDown());
    QFIMemoryBitmap128 floats;
    EXPECT_EQ(floats.RawData(), nullptr);
    EXPECT_EQ(floats.ScanLineFloat(0), nullptr);
}

TEST(QFIMemoryBitmap, BitmapOverCallerMemoryLeavesItAlone)
{
    // Two rows of 24 bytes: five pixels take 20, leaving 4 bytes of padding that must stay
    // untouched too.
    std::vector<uint8_t> memory(2 * 24, 0x3C);
    {
        // The inner scope destroys the bitmap before the memory is compared, so a destructor that
        // wrote to the caller's pixels would be noticed. Stride, direction and order come from the
        // arguments, here RGBA instead of the default BGRA.
        auto bitmap = std::make_unique<QFIMemoryBitmap32>(5, 2, memory.data(), 24, true, QFImage::eOrderRGBA);
        EXPECT_EQ(bitmap->RawData(), memory.data());
        EXPECT_EQ(bitmap->RowBytes(), 24);
        EXPECT_TRUE(bitmap->UpsideDown());
        EXPECT_EQ(bitmap->Order(), QFImage::eOrderRGBA);
        EXPECT_EQ(bitmap->BPP(), 32u);
        ASSERT_NE(bitmap->ScanLineFloat(1), nullptr);  // a line buffer of its own, freed with it
    }
    EXPECT_EQ(memory, std::vector<uint8_t>(2 * 24, 0x3C));
    std::vector<float> floats(6, 0.25f);
    {
        // Two pixels of three floats fill the 24-byte row exactly.
        QFIMemoryBitmap96 bitmap(2, 1, floats.data(), 24, false, QFImage::eOrderBGR);
        EXPECT_EQ(bitmap.PixelType(), 4);
        EXPECT_EQ(bitmap.Channels(), 3);
    }
    EXPECT_EQ(floats, std::vector<float>(6, 0.25f));
}

TEST(QFIMemoryBitmap, FloatBitmapsGiveAlphaRedGreenBlueRows)
{
    // One pixel each: 96 holds blue 0.1, green 0.2, red 0.3; 128 holds red, green, blue, alpha.
    std::vector<float> bgr = {0.1f, 0.2f, 0.3f};
    // The source has no alpha, so the float row gets 1.0 in front and has four values per pixel,
    // not three.
    QFIMemoryBitmap96 rgb(1, 1, bgr.data(), 12, false, QFImage::eOrderBGR);
    const float* row = rgb.ScanLineFloat(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::vector<float>(row, row + 4), (std::vector<float>{1.0f, 0.3f, 0.2f, 0.1f}));
    std::vector<float> rgba = {0.5f, 0.6f, 0.7f, 0.8f};
    // Here alpha exists and moves from last place to first: 0.5, 0.6, 0.7, 0.8 becomes 0.8, 0.5,
    // 0.6, 0.7.
    QFIMemoryBitmap128 four(1, 1, rgba.data(), 16, false, QFImage::eOrderRGBA);
    row = four.ScanLineFloat(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::vector<float>(row, row + 4), (std::vector<float>{0.8f, 0.5f, 0.6f, 0.7f}));
}
