/*
 * Loads Targa files through RV_ImageIo::LoadImage and compares the returned code and the pixels
 * with what is expected. The corpus test walks a folder and looks up each file in kTgaCorpus,
 * which gives either a reference PNG with a tolerance or a reason for refusal. The other tests
 * build small files with MakeTga and write them into the fixture's temporary folder first, because
 * the loader is given a path. The fixture initialises the loaders before each test.
 */
#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using imageio_test::Rgba;
using imageio_test::TempDir;
using imageio_test::ToRgba;

namespace {

const std::string kTgaImages = "../shared/corpora/tga/images/";
const std::string kTgaReference = "../shared/corpora/tga/reference/";

// Google Test builds a new fixture for each test, so InitImageLoader runs again for every test in
// the process and each test gets its own folder.
class TargaReaderTest : public ::testing::Test {
protected:
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
    TempDir fDir;
};

// Exactly one of reference and refused is set in each row of the table; the tolerance counts only
// when there is a reference.
struct Expectation {
    const char* reference;  // reference PNG (its colours; our Targa pixels are opaque), or null
    int tolerance;          // per channel
    const char* refused;    // why the reader refuses the file, or null
};

// Colour maps must hold 24-bit entries starting at index 0; every other variant the corpus has
// is read. utc16 has no reference of its own: it is the picture of utc24 at 5 bits per channel.
const std::map<std::string, Expectation> kTgaCorpus = {
    {"b5-attrib.tga", {"b5-attrib.tga.png", 0, nullptr}},
    {"b5-noattrib.tga", {"b5-noattrib.tga.png", 0, nullptr}},
    {"bottom_left.tga", {"bottom_left.tga.png", 0, nullptr}},
    {"bottom_right.tga", {"bottom_right.tga.png", 0, nullptr}},
    {"top_left.tga", {"top_left.tga.png", 0, nullptr}},
    {"top_right.tga", {"top_right.tga.png", 0, nullptr}},
    {"cbw8.tga", {"cbw8.tga.png", 0, nullptr}},
    {"ubw8.tga", {"ubw8.tga.png", 0, nullptr}},
    {"ctc24.tga", {"ctc24.tga.png", 0, nullptr}},
    {"utc24.tga", {"utc24.tga.png", 0, nullptr}},
    {"utc32.tga", {"utc32.tga.png", 0, nullptr}},
    {"utc16.tga", {"utc24.tga.png", 8, nullptr}},
    {"b5-cmap.tga", {nullptr, 0, "15-bit colour-map entries"}},
    {"b5-unused-cmap.tga", {nullptr, 0, "15-bit colour-map entries"}},
    {"ccm8.tga", {nullptr, 0, "16-bit colour-map entries"}},
    {"ucm8.tga", {nullptr, 0, "16-bit colour-map entries"}},
    {"cmap_offset.tga", {nullptr, 0, "colour map starting at index 39"}},
};

TEST_F(TargaReaderTest, CorpusFilesReadToTheirReferenceOrAreRefused)
{
    VELMORA_REQUIRE_CORPUS();
    const std::vector<std::string> files = imageio_test::ListFiles(kTgaImages, ".tga");
    // Equal counts here and the lookup of each name below together tie the folder to the table: a
    // file added without a row, or a row whose file is gone, fails the test.
    ASSERT_EQ(files.size(), kTgaCorpus.size());
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const auto entry = kTgaCorpus.find(name);
        ASSERT_NE(entry, kTgaCorpus.end()) << "not in the table";
        const Expectation& e = entry->second;
        RV_BaseImage image;
        const int result = RV_ImageIo::LoadImage((kTgaImages + name).c_str(), &image, 0, false);
        if (e.refused) {
            SCOPED_TRACE(e.refused);
            EXPECT_EQ(result, RV_ERR_FILE_NOT_OPENED);
            continue;
        }
        ASSERT_EQ(result, RV_OK);
        Rgba reference;
        ASSERT_TRUE(imageio_test::DecodeReferencePng(kTgaReference + e.reference, &reference));
        const Rgba got = ToRgba(image);
        ASSERT_EQ(got.width, reference.width);
        ASSERT_EQ(got.height, reference.height);
        // The largest difference is gathered over the whole picture, so a bad file gives one
        // failure with its size and not one for each pixel.
        int worst = 0;
        bool opaque = true;
        for (int y = 0; y < got.height; y++) {
            for (int x = 0; x < got.width; x++) {
                for (int c = 0; c < 3; c++)
                    worst = std::max(worst, std::abs(got.At(x, y)[c] - reference.At(x, y)[c]));
                opaque &= got.At(x, y)[3] == 255;
            }
        }
        EXPECT_LE(worst, e.tolerance);
        EXPECT_TRUE(opaque);
    }
}

// An 18-byte Targa header followed by the given bytes.
std::vector<uint8_t> MakeTga(int type, int width, int height, int bits, int descriptor,
                             const std::vector<uint8_t>& data)
{
    // Bytes not set below stay zero: no identification field, no colour map and an origin of 0, 0.
    // Sizes are stored low byte first, so a width of 60000 (0xEA60) becomes 0x60, 0xEA.
    std::vector<uint8_t> b(18, 0);
    b[2] = uint8_t(type);
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    b[16] = uint8_t(bits);
    b[17] = uint8_t(descriptor);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// File pixels are blue, green, red, while the loaded image holds alpha, red, green, blue: the
// bytes 1, 2, 3 must come out as 255, 3, 2, 1. Header 0x83 has the top bit set for a run, and its
// low seven bits plus one give 4 pixels; 0x01 announces 2 raw pixels.
TEST_F(TargaReaderTest, RunLengthPacketsCrossRowEnds)
{
    // 3 × 2, 24 bits, run-length encoded. A run of 4 pixels covers row 0 and the first pixel of
    // row 1; a raw packet of 2 gives the rest.
    const std::vector<uint8_t> data = {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    const uint8_t a[4] = {255, 3, 2, 1};
    const uint8_t b[4] = {255, 6, 5, 4};
    const uint8_t c[4] = {255, 9, 8, 7};
    // The file order is a a a, then a b c. A bottom-left origin puts the first stored row at y =
    // 1, and a top-right origin reverses each row, so a b c is expected as c b a.
    const struct {
        const char* name;
        int descriptor;
        const uint8_t* rows[2][3];
    } cases[] = {
        {"top-left origin", 0x20, {{a, a, a}, {a, b, c}}},
        {"bottom-left origin", 0x00, {{a, b, c}, {a, a, a}}},
        {"top-right origin", 0x30, {{a, a, a}, {c, b, a}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const std::string path = fDir.File("rle.tga");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, MakeTga(10, 3, 2, 24, t.descriptor, data)));
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                EXPECT_EQ(memcmp(image.PixelPtr(x, y), t.rows[y][x], 4), 0) << x << "," << y;
    }
}

TEST_F(TargaReaderTest, SixteenBitChannelsExpandToEightBits)
{
    // x rrrrr ggggg bbbbb little-endian: red 31, green 1, blue 16.
    const uint16_t pixel = (31 << 10) | (1 << 5) | 16;
    const std::string path = fDir.File("16.tga");
    // The value is 0x7C30, written as 0x30, 0x7C. The three channels differ, so swapped bytes or
    // swapped red and blue would show in the result.
    ASSERT_TRUE(imageio_test::WriteFileBytes(
        path, MakeTga(2, 1, 1, 16, 0x20, {uint8_t(pixel), uint8_t(pixel >> 8)})));
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
    // (v × 255 + 15) / 31: 31 → 255, 1 → 8, 16 → 132.
    EXPECT_EQ(memcmp(image.PixelPtr(0, 0), "\xff\xff\x08\x84", 4), 0);
}

TEST_F(TargaReaderTest, DamagedFilesAreRefused)
{
    // The huge sizes promise far more than the file holds: 60000 × 2000 × 3 is 360,000,000 bytes
    // against 3. The bottom-up case needs 4 × 4 × 3 = 48 bytes and has 40. In the run-length case
    // cut short, 0x7F announces 128 raw pixels, or 384 bytes, with 79 left.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"huge uncompressed over a short file", MakeTga(2, 60000, 2000, 24, 0, {1, 2, 3}),
         RV_ERR_FILE_NOT_OPENED},
        {"huge run-length over a short file", MakeTga(10, 10000, 10000, 24, 0, {0xFF, 1, 2, 3}),
         RV_ERR_FILE_NOT_OPENED},
        {"unknown image type", MakeTga(4, 2, 2, 24, 0, std::vector<uint8_t>(12, 0)), RV_ERR_FILE_NOT_OPENED},
        {"interlaced", MakeTga(2, 2, 2, 24, 0x40, std::vector<uint8_t>(12, 0)), RV_ERR_FILE_NOT_OPENED},
        {"12 bits per pixel", MakeTga(2, 2, 2, 12, 0, std::vector<uint8_t>(12, 0)), RV_ERR_FILE_NOT_OPENED},
        {"colour-mapped without a map", MakeTga(1, 2, 2, 8, 0, std::vector<uint8_t>(4, 0)),
         RV_ERR_FILE_NOT_OPENED},
        {"zero height", MakeTga(2, 2, 0, 24, 0, {}), RV_ERR_FILE_NOT_OPENED},
        {"header cut short", {0, 0, 2, 0, 0}, RV_ERR_FILE_NOT_OPENED},
        // Passes the header checks; the packets then run past the end of the file.
        {"run-length data cut short", MakeTga(10, 64, 64, 24, 0x20, std::vector<uint8_t>(80, 0x7F)),
         RV_ERR_UNREADABLE_FILE},
        {"bottom-up rows cut short", MakeTga(2, 4, 4, 24, 0, std::vector<uint8_t>(40, 1)),
         RV_ERR_FILE_NOT_OPENED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fDir.File("bad.tga");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, c.bytes));
        RV_BaseImage image;
        EXPECT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), c.result);
    }
}

}  // namespace
