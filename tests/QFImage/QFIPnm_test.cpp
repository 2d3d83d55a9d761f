// The PNM reader: valid plain and raw files of every kind load with the rows FreeImage's own decode
// gave them, and damaged ones are refused before anything reads past the file.
#include "QFImage/QFIPnm.h"

#include "QFImage/EzImage.h"
#include "QFImage/QFIFreeImage.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <FreeImage.h>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets its own temporary folder as a member, so files of one test are not seen by
// another. Both tests write their cases under one fixed name there, each case replacing the last.
class QFIPnmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no case tries to
        // write into a folder that was not made.
        ASSERT_TRUE(mFolder.Made());
        QFImageWorld::World();  // FreeImage initialised, for the reference decode
    }
    TempFolder mFolder;
};

// Big-endian 16-bit samples as bytes.
std::string Words(const std::vector<uint32_t>& samples)
{
    // High byte first, as raw files with a maxval above 255 store samples: 0x1234 becomes 0x12,
    // 0x34. Samples must fit 16 bits, since the narrowing to char drops anything higher.
    std::string bytes;
    for (uint32_t v : samples) {
        bytes.push_back(char(v >> 8));
        bytes.push_back(char(v & 0xFF));
    }
    return bytes;
}

std::string Bytes(const std::vector<uint32_t>& samples)
{
    // One byte a sample, for raw files with a maxval up to 255. A larger value would silently lose
    // its high bits.
    std::string bytes;
    for (uint32_t v : samples)
        bytes.push_back(char(v));
    return bytes;
}

// The bytes blue, green, red, alpha a pixel of samples (grey when one) of maxval shows as, and its
// floats: 8-bit pictures scale to 255 (truncated), their floats are those bytes over 255 in the
// same places; deeper ones scale to 65535 (truncated) and show their high byte, their floats are
// alpha, red, green, blue, the 16-bit value over 65525.
void Expected(const uint32_t* sample, int samples, uint32_t maxValue, uint8_t bgra[4], float argb[4])
{
    uint32_t rgb[3];
    // A grey sample is used for red, green and blue alike, so the scaling below needs no case of
    // its own for it.
    for (int k = 0; k < 3; ++k)
        rgb[k] = sample[samples == 3 ? k : 0];
    for (int k = 0; k < 3; ++k) {
        if (maxValue <= 255) {
            // The division truncates: with maxval 15, sample 7 gives 255 * 7 / 15 = 119 and 8
            // gives 136. The index 2 - k turns the file's red, green, blue order into blue, green,
            // red.
            const uint8_t byte = uint8_t(255 * rgb[k] / maxValue);
            bgra[2 - k] = byte;
            argb[2 - k] = byte / 255.0f;
        } else {
            // With maxval 1000, sample 333 gives 65535 * 333 / 1000 = 21823, which is 0x553F, so
            // the byte shown is 0x55. Scaling straight to 255 could give another byte, so the
            // order of the two steps matters.
            const uint32_t word = uint32_t(uint64_t(65535) * rgb[k] / maxValue);
            bgra[2 - k] = uint8_t(word >> 8);
            argb[1 + k] = float(word) / 65525.0f;
        }
    }
    bgra[3] = 255;
    // Alpha is exactly 1 at both depths, but sits last for 8-bit pictures and first for deeper
    // ones.
    argb[maxValue <= 255 ? 3 : 0] = 1.0f;
}

}  // namespace

TEST_F(QFIPnmTest, ValidFilesLoadAsFreeImageDecodedThem)
{
    // One valid file with what it must load as. The pixels are kept as the file's own sample
    // values, and the loop below derives the expected bytes and floats from them with Expected.
    struct Case {
        const char* name;
        std::string bytes;
        int width, height, samples;    // samples a pixel: 1 bitmap or grey, 3 RGB
        uint32_t maxValue;             // 1 for bitmaps
        std::vector<uint32_t> pixels;  // in file order; for bitmaps 1 is black
        uint32_t bitsPerPixel;
        int pixelType;
        bool freeImageRead = true;  // FreeImage took the run of digits 010110 for one number
    };
    const std::vector<uint32_t> bits = {0, 1, 0, 1, 1, 0};
    const std::vector<uint32_t> grey = {0, 17, 128, 254, 255, 1};
    // Six pixels of three samples each, two rows of three. Red, green and blue differ in most
    // pixels, so a swapped channel order shows up.
    const std::vector<uint32_t> rgb = {255, 0, 10, 20, 30, 40, 0, 0, 0, 255, 255, 255, 7, 128, 200, 1, 2, 3};
    const std::vector<uint32_t> grey16 = {0, 0x1234, 0xFFFF, 0x8080, 0x00FF, 0xFF00};
    const std::vector<uint32_t> rgb16 = {0xFFFF, 0,  0x1234, 0x4321, 0x8000, 0x7FFF,
                                         0,      1,  2,      0xFEFE, 0xABCD, 0x0101,
                                         9,      99, 999,    9999,   0xC000, 0x3000};
    // A maxval between 255 and 65535 takes the 16-bit path but still needs scaling, which the
    // 65535 cases cannot show because there the scale leaves samples unchanged.
    const std::vector<uint32_t> rgb1000 = {0,   1,   333, 500,  999, 1000, 7, 77, 777,
                                           250, 750, 3,   1000, 0,   1,    2, 3,  4};
    const std::vector<uint32_t> grey15 = {0, 1, 7, 8, 14, 15};
    // Plain and raw cases share pixel lists, so the same picture is tested in both spellings. The
    // raw bitmap packs each row into its own byte, high bit first: 0x40 is 0 1 0 and 0xC0 is 1 1
    // 0. In the plain 16-bit case 4660 is 0x1234 and 32896 is 0x8080.
    const Case cases[] = {
        {"plain bitmap with comments", "P1\n# made by hand\n3 2 # size\n0 1 0\n1 1 0\n", 3, 2, 1, 1, bits, 1,
         0},
        {"plain bitmap without separators", "P1 3 2 010110", 3, 2, 1, 1, bits, 1, 0, false},
        {"raw bitmap", std::string("P4\n#c\n3 2\n") + "\x40\xC0", 3, 2, 1, 1, bits, 1, 0},
        {"plain grey 255", "P2\n# grey\n3 2\n255\n0 17 128\n# between rows\n254 255 1\n", 3, 2, 1, 255, grey,
         8, 0},
        {"raw grey 255", "P5 3 2\n#c\n255\n" + Bytes(grey), 3, 2, 1, 255, grey, 8, 0},
        {"plain grey 15", "P2 3 2 15 0 1 7 8 14 15\n", 3, 2, 1, 15, grey15, 8, 0},
        {"plain RGB 255", "P3\n3 2\n255\n255 0 10 20 30 40 0 0 0\n255 255 255 7 128 200 1 2 3\n", 3, 2, 3,
         255, rgb, 24, 0},
        {"raw RGB 255", "P6\n# c\n3 2\n255\n" + Bytes(rgb), 3, 2, 3, 255, rgb, 24, 0},
        {"plain grey 65535", "P2 3 2 65535\n0 4660 65535 32896 255 65280\n", 3, 2, 1, 65535, grey16, 16, 1},
        {"raw grey 65535", "P5\n# deep\n3 2\n65535\n" + Words(grey16), 3, 2, 1, 65535, grey16, 16, 1},
        {"raw RGB 65535", "P6 3 2 65535\n" + Words(rgb16), 3, 2, 3, 65535, rgb16, 48, 1},
        {"plain RGB 1000", "P3 3 2 1000\n0 1 333 500 999 1000 7 77 777 250 750 3 1000 0 1 2 3 4\n", 3, 2, 3,
         1000, rgb1000, 48, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write("picture.pnm", c.bytes);
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
        // The picture must come from the PNM source itself. Without this check a source of another
        // type could pass the comparisons below while the PNM reader went untested.
        ASSERT_NE(dynamic_cast<QFIPnmSource*>(source.get()), nullptr);
        uint32_t width = 0, height = 0, bpp = 0;
        ASSERT_EQ(source->ImageSize(0, width, height, bpp), 0);
        EXPECT_EQ(width, uint32_t(c.width));
        EXPECT_EQ(height, uint32_t(c.height));
        EXPECT_EQ(bpp, c.bitsPerPixel);
        std::unique_ptr<QFImage> image(source->Image(0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->BPP(), c.bitsPerPixel);
        EXPECT_EQ(image->PixelType(), c.pixelType);

        // The old path: FreeImage's own decode of the same (valid) file.
        const std::string reference =
            mFolder.Write("reference.pnm", c.freeImageRead ? c.bytes : "P1 3 2 0 1 0 1 1 0\n");
        FIBITMAP* before = FreeImage_Load(FreeImage_GetFileType(reference.c_str(), 0), reference.c_str(), 0);
        ASSERT_NE(before, nullptr);
        QFIFreeImage old(before);
        EXPECT_EQ(old.BPP(), image->BPP());
        EXPECT_EQ(old.PixelType(), image->PixelType());

        for (int y = 0; y < c.height; ++y) {
            std::vector<uint8_t> bytes(size_t(c.width) * 4);
            // The row is copied out before the float row is asked for, so the later comparisons do
            // not depend on how long the returned pointer stays valid.
            std::memcpy(bytes.data(), image->ScanLine32(uint32_t(y)), bytes.size());
            const float* floats = image->ScanLineFloat(uint32_t(y));
            ASSERT_NE(floats, nullptr);
            const std::vector<float> floatRow(floats, floats + 4 * c.width);
            EXPECT_EQ(std::memcmp(bytes.data(), old.ScanLine32(uint32_t(y)), bytes.size()), 0) << y;
            // The float rows must match bit for bit here, while the check against computed values
            // below allows a few units in the last place for rounding.
            EXPECT_EQ(std::memcmp(floatRow.data(), old.ScanLineFloat(uint32_t(y)), floatRow.size() * 4), 0)
                << y;
            for (int x = 0; x < c.width; ++x) {
                uint8_t bgra[4];
                float argb[4];
                // Index of the pixel's first sample: in a 3-wide RGB picture, pixel x 1 of row 1
                // starts at (3 + 1) * 3 = 12, the sample 7 of the RGB list.
                const size_t at = (size_t(y) * c.width + x) * c.samples;
                if (c.maxValue == 1) {
                    // Bitmaps store 1 for black, the reverse of grey samples, so the bit is
                    // flipped first: a 0 in the file becomes 1 of maxval 1 and is expected as 255.
                    const uint32_t white = c.pixels[at] == 0 ? 1 : 0;
                    Expected(&white, 1, 1, bgra, argb);
                } else {
                    Expected(&c.pixels[at], c.samples, c.maxValue, bgra, argb);
                }
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(bytes[4 * x + k], bgra[k]) << x << "," << y << " byte " << k;
                    EXPECT_FLOAT_EQ(floatRow[4 * x + k], argb[k]) << x << "," << y << " float " << k;
                }
            }
        }
        EzImage ez;
        ASSERT_EQ(ez.Load(path.c_str()), 0);
        std::vector<uint8_t> argb(size_t(c.width) * c.height * 4);
        // The buffer is packed, width * 4 bytes a row without padding, so row y starts at y *
        // width * 4 in the comparison below.
        ASSERT_EQ(ez.CopyToARGB32(reinterpret_cast<char*>(argb.data()), unsigned(c.width * 4), false), 0);
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(
                std::memcmp(&argb[size_t(y) * c.width * 4], old.ScanLine32(uint32_t(y)), size_t(c.width) * 4),
                0)
                << y;
    }
}

TEST_F(QFIPnmTest, DamagedFilesAreRefusedWithoutReachingFreeImage)
{
    // The bitmap that overran FreeImage's buffers was a 153-byte PBM; each of these lies in its header
    // or its samples in another way.
    std::string shortRows =
        "P4\n# 153 bytes: the header claims 640 rows of 64 pixels, the file holds 17\n64 640\n";
    // The filler brings the file to exactly 153 bytes, while 640 rows of 8 bytes would need 5120.
    // The header text has to stay shorter than 153 characters, because the subtraction is unsigned
    // and would wrap.
    shortRows += std::string(153 - shortRows.size(), '\x55');
    ASSERT_EQ(shortRows.size(), 153u);
    struct Case {
        const char* name;
        std::string bytes;
        bool header;  // the header passes; the samples are refused when decoded
    };
    // Several cases sit just past a limit. 4294967297 is 2^32 + 1 and would wrap to a width of 1.
    // The 65536-wide bitmap has all its 8192 bytes, so a lack of data cannot be what refuses it.
    // The cut RGB file has 11 of 12 bytes, the cut 16-bit one 3 of 4. The last case pads its text
    // with spaces past the seven characters four samples need at least, so the missing sample is
    // found only in decoding.
    const Case cases[] = {
        {"a 153-byte bitmap claiming more rows than it holds", shortRows, false},
        {"a width past 32 bits", "P4\n4294967297 1\n\xff\xff", false},
        {"a width past the image limits", "P4 65536 1\n" + std::string(8192, 'x'), false},
        {"2^27 pixels and more", "P5 40000 40000 255\n" + std::string(64, 'x'), false},
        {"a negative height", "P1 2 -2\n0 1 1 0\n", false},
        {"a zero width", "P5 0 2 255\n", false},
        {"maxval 0", "P5 2 1 0\nxx", false},
        {"maxval past 16 bits", "P5 1 1 65536\nxx", false},
        {"no header end", "P6 2 2", false},
        {"a comment without end", "P2 2 2 #" + std::string(100, 'c'), false},
        {"raw samples cut", "P6 2 2 255\n" + std::string(11, 'x'), false},
        {"sixteen-bit samples cut", "P5 2 1 65535\n\x01\x02\x03", false},
        {"a plain sample above maxval", "P2 2 1 15\n3 16\n", true},
        {"a raw sample above maxval", "P5 2 1 100\n\x05\xC8", true},
        {"a plain sample that is not a number", "P3 1 1 255\n1 2 x\n", true},
        {"a plain bitmap digit 2", "P1 2 1\n0 2\n", true},
        {"plain samples cut", "P2 4 1 255\n1 2 3      ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mFolder.Write("damaged.pbm", c.bytes);
        QFIPnmHeader header;
        const char* why = nullptr;
        EXPECT_EQ(QFI_ReadPnmHeader(path.c_str(), header, &why), c.header);
        // Checked for accepted headers too, so the reader has to set the text pointer whatever its
        // result.
        ASSERT_NE(why, nullptr);
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path.c_str()));
        EXPECT_EQ(source != nullptr, c.header);
        // A file whose header passes still gets a source; the bad sample is found only when the
        // picture is decoded, and then no image comes back.
        if (source) {
            EXPECT_EQ(source->Image(0), nullptr);
        }
        // Neither the FreeImage format nor a decode by type gives the file to FreeImage.
        EXPECT_EQ(QFIFreeImageFormat().SourceFromFile(path.c_str()), nullptr);
        // The type is forced instead of detected, so even a file whose signature does not match
        // it, such as a P5 file given as FIF_PBM, must be refused.
        for (int type : {FIF_PBM, FIF_PBMRAW, FIF_PGMRAW, FIF_PPMRAW})
            EXPECT_EQ(QFI_DecodeFreeImage(type, path.c_str(), 0), nullptr);
        EzImage ez;
        EXPECT_EQ(ez.Load(path.c_str()), 1);
    }
}
