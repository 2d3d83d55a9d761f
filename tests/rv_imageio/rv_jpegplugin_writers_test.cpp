/*
 * Saves pattern images as BMP and Targa through RV_ImageIo and checks the written bytes against
 * the pixels in memory. A pixel in memory is alpha, red, green, blue, while both formats store
 * blue first, so the loops pair file byte 0 with pixel byte 3 and count down from there. Files go
 * into the fixture's TempDir after SetUp has called InitImageLoader. Two tests also load the file
 * again and expect the same colours with alpha 255.
 */
#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using imageio_test::TempDir;

namespace {

// Joins four bytes with the lowest first, so 78, 0, 0, 0 reads as 78. The caller must make sure
// that at + 3 lies inside the vector, which the size assertions before each use do.
uint32_t Get4(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint32_t Get2(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

class SimpleWritersTest : public ::testing::Test {
protected:
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
    TempDir fDir;
};

TEST_F(SimpleWritersTest, BmpRowsArePaddedToFourBytes)
{
    // A row takes three bytes per pixel rounded up to a multiple of four: width 5 needs 15 and
    // gets 16, while width 4 needs 12 and gets no padding.
    const struct {
        int width, rowBytes;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {8, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const int height = 5;
        RV_BaseImage image;
        ASSERT_EQ(image.Initialize(c.width, height, 32), RV_OK);
        imageio_test::FillPattern(&image);
        const std::string path = fDir.File("rows.bmp");
        ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_BMP, 0), RV_OK);
        const std::vector<uint8_t> bytes = imageio_test::ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), size_t(54 + c.rowBytes * height));
        EXPECT_EQ(Get4(bytes, 2), uint32_t(54 + c.rowBytes * height));
    }
}

TEST_F(SimpleWritersTest, BmpOfWidthThreeHasTheDocumentedLayout)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(3, 2, 32), RV_OK);
    imageio_test::FillPattern(&image);
    const std::string path = fDir.File("three.bmp");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_BMP, 0), RV_OK);
    const std::vector<uint8_t> b = imageio_test::ReadFileBytes(path);
    ASSERT_EQ(b.size(), 54u + 12u * 2u);

    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Offset 2 holds the whole file size, 54 + 2 * 12 = 78, and offset 10 the start of the pixels.
    // The height at offset 22 is positive, which in BMP means that rows run from bottom to top.
    const struct {
        size_t at;
        uint32_t value;
    } fields[] = {{2, 78}, {6, 0},  {10, 54}, {14, 40}, {18, 3}, {22, 2},
                  {30, 0}, {34, 0}, {38, 0},  {42, 0},  {46, 0}, {50, 0}};
    for (const auto& f : fields)
        EXPECT_EQ(Get4(b, f.at), f.value) << "offset " << f.at;
    EXPECT_EQ(Get2(b, 26), 1u);
    EXPECT_EQ(Get2(b, 28), 24u);

    // File row 0 is the image's last row: blue, green, red per pixel, then 3 bytes of padding.
    for (int fileRow = 0; fileRow < 2; fileRow++) {
        const int y = 1 - fileRow;
        for (int x = 0; x < 3; x++) {
            const uint8_t* p = image.PixelPtr(x, y);
            const size_t at = 54 + fileRow * 12 + x * 3;
            EXPECT_EQ(b[at], p[3]);
            EXPECT_EQ(b[at + 1], p[2]);
            EXPECT_EQ(b[at + 2], p[1]);
        }
        for (int pad = 9; pad < 12; pad++)
            EXPECT_EQ(b[54 + fileRow * 12 + pad], 0);
    }

    // Our reader gives the colours back, opaque.
    RV_BaseImage back;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &back, 0, false), RV_OK);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++) {
            EXPECT_EQ(back.PixelPtr(x, y)[0], 255);
            EXPECT_EQ(memcmp(back.PixelPtr(x, y) + 1, image.PixelPtr(x, y) + 1, 3), 0);
        }
    }
}

TEST_F(SimpleWritersTest, TargaIsTopLeftThirtyTwoBitAndReadsBackOpaque)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(5, 3, 32), RV_OK);
    imageio_test::FillPattern(&image);
    std::vector<uint8_t> before(image.Bits(), image.Bits() + image.RowBytes() * 3);
    const std::string path = fDir.File("out.tga");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_TGA, 0), RV_OK);
    EXPECT_EQ(memcmp(image.Bits(), before.data(), before.size()), 0);

    const std::vector<uint8_t> b = imageio_test::ReadFileBytes(path);
    ASSERT_EQ(b.size(), 18u + 5u * 3u * 4u);
    // Type 2 is uncompressed true colour, and 0x20 in the last byte puts the first row at the top.
    // The low four bits of that byte are 0, so the header declares no alpha bits although the
    // alpha byte is stored. That agrees with the 255 expected on reading back.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 32, 0x20};
    EXPECT_EQ(memcmp(b.data(), header, 18), 0);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 5; x++) {
            const uint8_t* p = image.PixelPtr(x, y);
            const uint8_t* q = &b[18 + (y * 5 + x) * 4];
            EXPECT_EQ(q[0], p[3]);
            EXPECT_EQ(q[1], p[2]);
            EXPECT_EQ(q[2], p[1]);
            EXPECT_EQ(q[3], p[0]);
        }
    }

    RV_BaseImage back;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &back, 0, false), RV_OK);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(back.PixelPtr(x, y)[0], 255);
            EXPECT_EQ(memcmp(back.PixelPtr(x, y) + 1, image.PixelPtr(x, y) + 1, 3), 0);
        }
    }
}

TEST_F(SimpleWritersTest, SizesTheFormatsCannotHoldAreNotWritten)
{
    RV_BaseImage wide;
    // 70000 is above 65535, the largest width the header can state.
    ASSERT_EQ(wide.Initialize(70000, 1, 32), RV_OK);  // Targa sizes have 16 bits
    EXPECT_EQ(RV_ImageIo::SaveImage(fDir.File("wide.tga").c_str(), &wide, RV_ImageIo::Format_TGA, 0),
              RV_ERR_FILE_NOT_WRITTEN);
}

}  // namespace
