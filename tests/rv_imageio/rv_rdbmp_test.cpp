/*
 * Checks that RV_ImageIo reads BMP files to the right pixels or refuses them with
 * RV_ERR_FILE_NOT_OPENED. A table sorts the corpus files into readable ones, compared with a
 * reference PNG, and refused ones. A saved and reloaded image ties the BMP row order to that of
 * Targa. Byte vectors assembled by MakeBmp and written to the fixture's temporary directory cover
 * colour map limits and damaged headers. The fixture initialises the loader before each test.
 */
#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/corpus.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using imageio_test::Rgba;
using imageio_test::TempDir;
using imageio_test::ToRgba;

namespace {

const std::string kBmpImages = "../shared/corpora/bmp/images/";
const std::string kBmpReference = "../shared/corpora/bmp/reference/";

class BmpReaderTest : public ::testing::Test {
protected:
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
    TempDir fDir;
};

// What the reader does with each corpus file: null means read to the reference, else why it is
// refused. It reads uncompressed bottom-up 8-bit colour-mapped and 24-bit files with 12-, 40- or
// 64-byte info headers.
const char* const kRead = nullptr;
// Keyed by file name, and compared with the directory as a set, so a file added to the corpus
// needs an entry here. A non-null text both marks the file as refused and becomes part of the
// failure message.
const std::map<std::string, const char*> kBmpCorpus = {
    {"Core_8_Bit.bmp", kRead},
    {"Info_8_Bit.bmp", kRead},
    {"Info_R8_G8_B8.bmp", kRead},
    {"pal8badindex.bmp", kRead},
    {"pal8os2-hs.bmp", kRead},
    {"pal8os2-sz.bmp", kRead},
    {"rgb24.bmp", kRead},

    {"Core_1_Bit.bmp", "1 bit per pixel"},
    {"Core_4_Bit.bmp", "4 bits per pixel"},
    {"Info_1_Bit.bmp", "1 bit per pixel"},
    {"Info_4_Bit.bmp", "4 bits per pixel"},
    {"pal2.bmp", "2 bits per pixel"},
    {"pal2color.bmp", "2 bits per pixel"},
    {"Info_1_Bit_Top_Down.bmp", "top-down rows (negative height)"},
    {"Info_4_Bit_Top_Down.bmp", "top-down rows (negative height)"},
    {"Info_8_Bit_Top_Down.bmp", "top-down rows (negative height)"},
    {"Info_R8_G8_B8_Top_Down.bmp", "top-down rows (negative height)"},
    {"Info_A8_R8_G8_B8.bmp", "32 bits per pixel"},
    {"Info_A8_R8_G8_B8_Top_Down.bmp", "32 bits per pixel"},
    {"Info_X1_R5_G5_B5.bmp", "16 bits per pixel"},
    {"Info_X1_R5_G5_B5_Top_Down.bmp", "16 bits per pixel"},
    {"rgb16.bmp", "16 bits per pixel"},
    {"rgb16-231.bmp", "16 bits per pixel, bit fields"},
    {"rgb16-565.bmp", "16 bits per pixel, bit fields"},
    {"rgb32.bmp", "32 bits per pixel"},
    {"rgb32-111110.bmp", "32 bits per pixel, bit fields"},
    {"rgb32bf.bmp", "32 bits per pixel, bit fields"},
    {"rgba32abf.bmp", "32 bits per pixel, alpha bit fields"},
    {"V3_A1_R5_G5_B5.bmp", "56-byte info header"},
    {"V3_A1_R5_G5_B5_Top_Down.bmp", "56-byte info header"},
    {"V3_A4_R4_G4_B4.bmp", "56-byte info header"},
    {"V3_A4_R4_G4_B4_Top_Down.bmp", "56-byte info header"},
    {"V3_R5_G6_B5.bmp", "56-byte info header"},
    {"V3_R5_G6_B5_Top_Down.bmp", "56-byte info header"},
    {"V3_X4_R4_G4_B4.bmp", "56-byte info header"},
    {"V3_X4_R4_G4_B4_Top_Down.bmp", "56-byte info header"},
    {"V3_X8_R8_G8_B8.bmp", "56-byte info header"},
    {"V3_X8_R8_G8_B8_Top_Down.bmp", "56-byte info header"},
    {"V4_24_Bit.bmp", "108-byte info header"},
    {"V4_A8_R8_G8_B8.bmp", "108-byte info header"},
    {"V4_R5_G6_B5.bmp", "108-byte info header"},
    {"pal8v4.bmp", "108-byte info header"},
    {"V5_24_Bit.bmp", "124-byte info header"},
    {"V5_A1_R5_G5_B5.bmp", "124-byte info header"},
    {"V5_A8_R8_G8_B8_Rgb.bmp", "124-byte info header"},
    {"pal8v5.bmp", "124-byte info header"},
    {"rgb24prof.bmp", "124-byte info header"},
    {"rgb24prof2.bmp", "124-byte info header"},
    {"rgba16-1924.bmp", "124-byte info header"},
    {"rgba32.bmp", "124-byte info header"},
    {"rgba32-61754.bmp", "124-byte info header"},
    {"imagemagick_invalid_run_length_issue_2321.bmp", "124-byte info header, run-length encoded"},
    {"pal4rle.bmp", "run-length encoded"},
    {"pal4rlecut.bmp", "run-length encoded"},
    {"pal4rletrns.bmp", "run-length encoded"},
    {"pal8rle.bmp", "run-length encoded"},
    {"rgb24rle24.bmp", "run-length encoded"},
    {"pal8os2sp.bmp", "OS/2 file with a short colour map: pixel offset before the 256-entry map ends"},
};

// Compares colour with the reference and demands alpha 255 of our pixels, whatever alpha the
// reference has. The size assertions return from this function before the loop could index a
// reference of another size.
void ExpectSameRgbOpaque(const Rgba& got, const Rgba& reference)
{
    ASSERT_EQ(got.width, reference.width);
    ASSERT_EQ(got.height, reference.height);
    // Counted rather than expected per pixel, so a wrong image gives one failure instead of
    // thousands.
    int mismatches = 0;
    for (int y = 0; y < got.height; y++) {
        for (int x = 0; x < got.width; x++) {
            const uint8_t* p = got.At(x, y);
            if (memcmp(p, reference.At(x, y), 3) != 0 || p[3] != 255)
                mismatches++;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(BmpReaderTest, CorpusFilesReadToTheirReferenceOrAreRefused)
{
    VELMORA_REQUIRE_CORPUS();
    const std::vector<std::string> files = imageio_test::ListFiles(kBmpImages, ".bmp");
    // Equal counts, together with the lookup of each listed name below, mean that the table and
    // the directory hold the same names.
    ASSERT_EQ(files.size(), kBmpCorpus.size());
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const auto entry = kBmpCorpus.find(name);
        ASSERT_NE(entry, kBmpCorpus.end()) << "not in the table";
        RV_BaseImage image;
        const int result = RV_ImageIo::LoadImage((kBmpImages + name).c_str(), &image, 0, false);
        if (entry->second) {
            SCOPED_TRACE(entry->second);
            EXPECT_EQ(result, RV_ERR_FILE_NOT_OPENED);
            continue;
        }
        ASSERT_EQ(result, RV_OK);
        Rgba reference;
        // The reference name keeps the .bmp suffix: rgb24.bmp is compared with rgb24.bmp.png.
        ASSERT_TRUE(imageio_test::DecodeReferencePng(kBmpReference + name + ".png", &reference));
        ExpectSameRgbOpaque(ToRgba(image), reference);
    }
}

// Both files are written from one image, so rows that come out flipped in just one of the formats
// make the pixel arrays differ. The 9 by 7 size gives an odd row length.
TEST_F(BmpReaderTest, BottomUpBmpAndTopLeftTargaReadToTheSameRows)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(9, 7, 32), RV_OK);
    imageio_test::FillPattern(&image);
    const std::string bmp = fDir.File("same.bmp");
    const std::string tga = fDir.File("same.tga");
    ASSERT_EQ(RV_ImageIo::SaveImage(bmp.c_str(), &image, RV_ImageIo::Format_BMP, 0), RV_OK);
    ASSERT_EQ(RV_ImageIo::SaveImage(tga.c_str(), &image, RV_ImageIo::Format_TGA, 0), RV_OK);
    RV_BaseImage fromBmp;
    RV_BaseImage fromTga;
    ASSERT_EQ(RV_ImageIo::LoadImage(bmp.c_str(), &fromBmp, 0, false), RV_OK);
    ASSERT_EQ(RV_ImageIo::LoadImage(tga.c_str(), &fromTga, 0, false), RV_OK);
    EXPECT_EQ(ToRgba(fromBmp).pixels, ToRgba(fromTga).pixels);
}

// A 40-byte-header BMP: 8-bit with the given colour map, or 24-bit; rows as given (bottom-up).
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int bits, uint32_t colors,
                             const std::vector<uint8_t>& map, const std::vector<uint8_t>& rows)
{
    // 14 bytes of file header and 40 of info header. Fields not set below stay zero, among them
    // the compression field, which means uncompressed.
    std::vector<uint8_t> b(54, 0);
    // Stores a value in little-endian order, as BMP requires, whatever the host's byte order: 62
    // becomes 3E 00 00 00.
    auto put4 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // Offset of the pixel rows from the start of the file. With the two-entry map of 8 bytes it is
    // 62; without a map it is 54.
    put4(10, uint32_t(54 + map.size()));
    put4(14, 40);
    put4(18, uint32_t(width));
    put4(22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    // Number of colour map entries in use. It is independent of the map's actual size, which lets
    // a test declare 300 colours and supply none.
    put4(46, colors);
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), rows.begin(), rows.end());
    // The file size is filled in last because it is known only once map and rows are appended: 54
    // + 8 + 4 = 66 for the colour map test.
    put4(2, uint32_t(b.size()));
    return b;
}

TEST_F(BmpReaderTest, ColourMapIndicesBeyondTheMapReadBlack)
{
    // Two map entries (blue, green, red, unused); pixels 0, 1, 7 in one padded row.
    const std::vector<uint8_t> map = {10, 20, 30, 0, 40, 50, 60, 0};
    // Rows are padded to a multiple of 4 bytes, so three pixels need one extra byte; the last 0 is
    // not a pixel.
    const std::vector<uint8_t> rows = {0, 1, 7, 0};
    const std::string path = fDir.File("map.bmp");
    ASSERT_TRUE(imageio_test::WriteFileBytes(path, MakeBmp(3, 1, 8, 2, map, rows)));
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
    // Pixels in memory are alpha, red, green, blue, the reverse of the map's order: entry 10, 20,
    // 30 reads as ff 1e 14 0a. Index 7 has no entry in the two-entry map and must give opaque
    // black.
    EXPECT_EQ(memcmp(image.PixelPtr(0, 0), "\xff\x1e\x14\x0a", 4), 0);
    EXPECT_EQ(memcmp(image.PixelPtr(1, 0), "\xff\x3c\x32\x28", 4), 0);
    EXPECT_EQ(memcmp(image.PixelPtr(2, 0), "\xff\x00\x00\x00", 4), 0);
}

TEST_F(BmpReaderTest, DamagedHeadersAreRefusedBeforeAllocating)
{
    // The first case declares 10000 rows of 30000 bytes, 300 million in all, over 4 bytes of data.
    // The second needs 4 rows of 12 bytes, 48 in all, and has 40, so the shortage is less than one
    // row.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"huge size over a short file", MakeBmp(10000, 10000, 24, 0, {}, {1, 2, 3, 4})},
        {"rows cut short", MakeBmp(4, 4, 24, 0, {}, std::vector<uint8_t>(40, 9))},
        {"more than 256 colours", MakeBmp(1, 1, 8, 300, {}, {0, 0, 0, 0})},
        {"zero width", MakeBmp(0, 1, 24, 0, {}, {0, 0, 0, 0})},
        {"not a BMP", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"header only", {'B', 'M', 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fDir.File("bad.bmp");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, c.bytes));
        RV_BaseImage image;
        EXPECT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_ERR_FILE_NOT_OPENED);
        // A refusal must also leave the caller's image uninitialised, not half set up.
        EXPECT_FALSE(image.IsValid());
    }
}

}  // namespace
