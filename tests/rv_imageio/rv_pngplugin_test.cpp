/*
 * Tests the PNG reader and writer, partly through RV_ImageIo and partly through the plugin's own
 * PNG_ functions. Most write tests build an image with fixed arithmetic, save it and compare the
 * pixels with those of another decoder, which needs ToRgba because images in memory hold alpha
 * first. Read tests use the PngSuite files or damage a good file byte by byte and expect an error
 * code. A handle from PNG_StartImgRead has to be ended by PNG_CancelImgRead or PNG_FinishImgRead.
 */
#include "rv_imageio/rv_pngplugin.h"

#include "imageio_test_support.h"
#include "psd_test_support.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/corpus.h"
#include "zlib_png_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using imageio_test::Rgba;
using imageio_test::TempDir;
using imageio_test::ToRgba;

namespace {

// The path is relative, so it is resolved against the directory the tests are started from.
const std::string kPngSuite = "../shared/corpora/png/";

class PngPluginTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test of the fixture, so InitImageLoader has to bear being
    // called many times in one process.
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
    TempDir fDir;
};

TEST_F(PngPluginTest, TypeTables)
{
    EXPECT_EQ(PNG_ReadTypeCount(), 1);
    EXPECT_STREQ(PNG_GetReadType(0), "image/png");
    EXPECT_STREQ(PNG_GetReadExtn(0), "png");
    // An index equal to the count, like a negative one, has to give null and not read past the
    // table.
    EXPECT_EQ(PNG_GetReadType(1), nullptr);
    EXPECT_EQ(PNG_WriteTypeCount(), 1);
    EXPECT_STREQ(PNG_GetWriteName(0), "PNG");
    EXPECT_STREQ(PNG_GetWriteExtn(0), "png");
    EXPECT_EQ(PNG_GetWriteExtn(-1), nullptr);
}

TEST_F(PngPluginTest, WrittenAndReadBackGivesTheSameBytesAlphaIncluded)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(7, 5, 32), RV_OK);  // odd width: rows padded in memory only
    imageio_test::FillPattern(&image);
    const std::string path = fDir.File("round.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 0), RV_OK);

    RV_BaseImage back;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &back, 0, false), RV_OK);
    ASSERT_EQ(back.Width(), 7);
    ASSERT_EQ(back.Height(), 5);
    // Rows are compared one at a time over 7 * 4 = 28 bytes, which leaves out whatever lies
    // between the end of one row and the start of the next.
    for (int y = 0; y < 5; y++)
        EXPECT_EQ(memcmp(back.RowPtr(y), image.RowPtr(y), 7 * 4), 0) << "row " << y;

    // The file is plain 8-bit RGBA: libpng's own reader sees the same colours.
    Rgba reference;
    ASSERT_TRUE(imageio_test::DecodeReferencePng(path, &reference));
    EXPECT_EQ(reference.pixels, ToRgba(image).pixels);
}

// A frame-like image (flat areas, soft edges, noise, transparent pixels with colour): ImageMagick,
// a reader independent of libpng's, decodes the written file to the same bytes.
TEST_F(PngPluginTest, ImageMagickReadsTheWrittenPixels)
{
    const std::string convert = "/usr/bin/convert";
    if (access(convert.c_str(), X_OK) != 0)
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps installs it)";
    constexpr int kW = 301, kH = 157;
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(kW, kH, 32), RV_OK);
    // The seed is fixed and the unsigned multiplication wraps at 32 bits, so each run produces the
    // same picture and a failure can be repeated.
    uint32_t noise = 12345;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint8_t* p = image.PixelPtr(x, y);
            noise = noise * 1103515245u + 12345u;
            if (x < 100) {
                p[0] = 255, p[1] = 200, p[2] = 40, p[3] = 90;  // flat
            } else if (x < 200) {
                // The cast keeps the low eight bits, so the ramp starts again after 255: at x =
                // 150, y = 10 the sum is 310 and the alpha becomes 54.
                p[0] = uint8_t(x * 2 + y), p[1] = uint8_t(y), p[2] = uint8_t(x), p[3] = 7;  // soft ramp
            } else {
                std::memcpy(p, &noise, 4);  // noise
            }
            // Alpha is cleared after the colour has been set, so these pixels are transparent but
            // still carry colour. A writer that dropped the colour of clear pixels would fail the
            // comparison at the end.
            if ((x + y) % 17 == 0)
                p[0] = 0;  // clear, coloured
        }
    const std::string path = fDir.File("frame.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 0), RV_OK);
    const std::string raw = fDir.File("frame.rgba");
    std::string output;
    int status = -1;
    // The RGBA: output is a bare run of four bytes per pixel with no header, here 301 * 157 * 4 =
    // 189028 bytes. That is why ReadRawRgba has to be told the size.
    ASSERT_TRUE(imageio_test::RunProgram({convert, path, "-depth", "8", "RGBA:" + raw}, &output, &status));
    ASSERT_EQ(status, 0) << output;
    Rgba decoded;
    ASSERT_TRUE(imageio_test::ReadRawRgba(raw, kW, kH, &decoded));
    EXPECT_EQ(decoded.pixels, ToRgba(image).pixels);
}

// The filter byte of every row of an 8-bit RGBA file, from its data chunks inflated by zlib.
std::vector<int> RowFilters(const std::string& path, int width, int height)
{
    const std::vector<uint8_t> bytes = imageio_test::ReadFileBytes(path);
    std::vector<uint8_t> stream;
    // The walk starts after the 8-byte signature. A chunk is a 4-byte length with the high byte
    // first, a 4-byte type, the data and a 4-byte checksum, hence 12 bytes besides the data. The
    // header chunk has 13 data bytes, so the first step goes from 8 to 33.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 |
                              size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // A PNG may split its compressed data over several IDAT chunks. They form one zlib stream,
        // so they have to be joined in file order before inflating.
        if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0)
            stream.insert(stream.end(), bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        at += 12 + length;
    }
    // Each inflated row starts with its filter byte, followed by four bytes per pixel: 2561 bytes
    // for a width of 640.
    const size_t stride = 1 + 4 * size_t(width);
    std::vector<uint8_t> raw(stride * height);
    uLongf rawSize = raw.size();
    std::vector<int> filters;
    // If the data does not inflate to exactly the expected size, the result is an empty vector.
    // The caller compares it with one entry per row, so that shows up as a failed test.
    if (uncompress(raw.data(), &rawSize, stream.data(), stream.size()) != Z_OK || rawSize != raw.size())
        return filters;
    for (int y = 0; y < height; y++)
        filters.push_back(raw[y * stride]);
    return filters;
}

// Frames of flat colour go unfiltered and photographs with Up, as with zlib: the files decode to
// the same pixels as those of the zlib writer. (Sizes: the render tests compare the star frame's.)
TEST_F(PngPluginTest, DeflatedWithTheZlibWritersFiltersToTheSamePixels)
{
    constexpr int kW = 640, kH = 360;
    // filterByte is the number found in the file for each row, where PNG defines 0 as None and 2
    // as Up. libpngFilter is libpng's flag for the same filter, handed to the reference writer.
    struct Case {
        const char* name;
        bool photograph;
        int filterByte;
        int libpngFilter;
    } cases[] = {{"flat frame", false, 0, PNG_FILTER_NONE}, {"photograph", true, 2, PNG_FILTER_UP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_BaseImage image;
        ASSERT_EQ(image.Initialize(kW, kH, 32), RV_OK);
        // Starting from the same seed in both cases keeps each case independent of the one before
        // it.
        uint32_t noise = 99;
        struct Disc {
            double x, y, r;
            uint8_t red, green, blue;
        };
        std::vector<Disc> discs;
        for (int i = 0; i < 40; i++) {
            // Two generator steps make one disc: the first gives the centre and the blue, the
            // second the radius, red and green. Radii run from 8 to 57.
            noise = noise * 1103515245u + 12345u;
            const uint32_t n = noise;
            noise = noise * 1103515245u + 12345u;
            discs.push_back({double(n % kW), double((n >> 16) % kH), 8.0 + (noise >> 8) % 50,
                             uint8_t(noise >> 24), uint8_t(noise >> 16), uint8_t(n >> 8)});
        }
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                uint8_t* p = image.PixelPtr(x, y);
                noise = noise * 1103515245u + 12345u;
                if (c.photograph) {
                    // The top four bits give a grain of 0 to 15. Red then stays between 28 and
                    // 243, but green and blue can wrap near the right and bottom edges: 254 + 15 =
                    // 269 is stored as 13.
                    const int grain = int(noise >> 28);
                    p[0] = 255;
                    p[1] = uint8_t(128 + 100 * std::sin(x * 0.031 + y * 0.017) + grain);
                    p[2] = uint8_t(x * 255 / kW + grain);
                    p[3] = uint8_t(y * 255 / kH + grain);
                } else {
                    // Discs of flat colour with a soft rim on a clear background, the last on top.
                    p[0] = p[1] = p[2] = p[3] = 0;
                    for (const Disc& disc : discs) {
                        const double d = std::hypot(x - disc.x, y - disc.y);
                        if (d >= disc.r + 2)
                            continue;
                        // The rim is two pixels wide and fades linearly: one pixel outside the
                        // radius the alpha is 255 * 1 / 2 = 127.
                        const int a = d < disc.r ? 255 : int(255 * (disc.r + 2 - d) / 2);
                        // Taking the larger alpha keeps the soft rim of an upper disc from cutting
                        // a see-through ring into the disc below it, while the colour is replaced
                        // by that of the upper disc.
                        p[0] = uint8_t(std::max<int>(p[0], a));
                        p[1] = disc.red, p[2] = disc.green, p[3] = disc.blue;
                    }
                }
            }
        const std::string ours = fDir.File("ours.png");
        const std::string zlib = fDir.File("zlib.png");
        ASSERT_EQ(RV_ImageIo::SaveImage(ours.c_str(), &image, RV_ImageIo::Format_PNG, 0), RV_OK);
        ASSERT_TRUE(imageio_test::WritePngThroughZlib(zlib.c_str(), *image.Image(), c.libpngFilter, 4));
        // One expected entry per row: a single row with another filter fails the test, as does the
        // empty vector that RowFilters returns on failure.
        EXPECT_EQ(RowFilters(ours, kW, kH), std::vector<int>(kH, c.filterByte));
        Rgba a, b;
        ASSERT_TRUE(imageio_test::DecodeReferencePng(ours, &a));
        ASSERT_TRUE(imageio_test::DecodeReferencePng(zlib, &b));
        EXPECT_EQ(a.pixels, b.pixels);
        // Comparing the two files with each other would miss an error common to both writers, so
        // the pixels are also checked against the source image.
        EXPECT_EQ(a.pixels, ToRgba(image).pixels);
    }
}

// A premultiplied frame is made straight in the file, as PrepForBlackAlpha makes it, and the image
// in memory keeps its premultiplied colour.
TEST_F(PngPluginTest, PremultipliedColourIsWrittenStraightAndTheImageKept)
{
    constexpr int kW = 97, kH = 31;
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(kW, kH, 32), RV_OK);
    uint32_t noise = 7;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint8_t* p = image.PixelPtr(x, y);
            noise = noise * 1103515245u + 12345u;
            p[0] = (x % 5 == 0) ? 0 : uint8_t(noise >> 24);  // some clear pixels
            // Colours are scaled by alpha so that none exceeds it: a raw 200 at alpha 128 becomes
            // 200 * 128 / 255 = 100. Clear pixels get 40, 80 and 120 instead, which no
            // premultiplied pixel of alpha 0 could have, so their treatment is tested too.
            for (int i = 1; i < 4; i++)
                p[i] = p[0] == 0 ? uint8_t(i * 40) : uint8_t(((noise >> (i * 7)) & 0xFF) * p[0] / 255);
        }
    // This copy serves twice. It first shows that saving left the source alone, and is then
    // converted itself to give the expected file content, so the comparison with the source has to
    // come before PrepForBlackAlpha.
    RV_BaseImage before;
    ASSERT_EQ(before.Initialize(kW, kH, 32), RV_OK);
    RV_ImageOps::Blit(image.Image(), before.Image(), 0, 0);
    const std::string path = fDir.File("straight.png");
    // The last argument tells the writer that the colours are premultiplied.
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 0, true), RV_OK);
    EXPECT_EQ(ToRgba(image).pixels, ToRgba(before).pixels);

    RV_ImageOps::PrepForBlackAlpha(before.Image());
    Rgba decoded;
    ASSERT_TRUE(imageio_test::DecodeReferencePng(path, &decoded));
    EXPECT_EQ(decoded.pixels, ToRgba(before).pixels);
}

TEST_F(PngPluginTest, AlphaReportFollowsTheColourType)
{
    VELMORA_REQUIRE_CORPUS();
    const struct {
        const char* file;
        bool hasAlpha;
    } cases[] = {
        {"tbrn2c08.png", false},  // RGB with a transparency chunk: per-pixel alpha, no alpha type
        {"tp1n3p08.png", false},  // palette with a transparency chunk
        {"basn4a08.png", true},  {"basn6a16.png", true}, {"basn0g16.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        unsigned long handle = 0;
        long width = 0;
        long height = 0;
        // Starting from the opposite of the expected answer means the test passes only if the call
        // really sets the flag.
        bool hasAlpha = !c.hasAlpha;
        ASSERT_TRUE(
            PNG_StartImgRead(0, (kPngSuite + c.file).c_str(), 0, &handle, &width, &height, &hasAlpha));
        EXPECT_EQ(hasAlpha, c.hasAlpha);
        EXPECT_EQ(width, 32);
        // No pixels are read here, so the handle has to be given up explicitly.
        PNG_CancelImgRead(0, handle);
    }
}

TEST_F(PngPluginTest, PaletteTransparencyBecomesPerPixelAlpha)
{
    VELMORA_REQUIRE_CORPUS();
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage((kPngSuite + "tp1n3p08.png").c_str(), &image, 0, false), RV_OK);
    const Rgba got = ToRgba(image);
    bool clear = false;
    bool opaque = false;
    // ToRgba puts alpha last, so the alphas are at 3, 7, 11 and so on. Both extremes have to
    // occur, since an image read as wholly opaque or wholly clear would mean the transparency
    // chunk was not applied per pixel.
    for (size_t i = 3; i < got.pixels.size(); i += 4) {
        clear |= got.pixels[i] == 0;
        opaque |= got.pixels[i] == 255;
    }
    EXPECT_TRUE(clear);
    EXPECT_TRUE(opaque);
}

TEST_F(PngPluginTest, SixteenBitGreyLoadsAsOpaqueEightBitRgb)
{
    VELMORA_REQUIRE_CORPUS();
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage((kPngSuite + "basn0g16.png").c_str(), &image, 0, false), RV_OK);
    const Rgba got = ToRgba(image);
    for (int y = 0; y < got.height; y++) {
        for (int x = 0; x < got.width; x++) {
            const uint8_t* p = got.At(x, y);
            // Grey turned into RGB must have three equal channels. This does not check the level
            // itself, which is left to the comparison with libpng over the whole suite.
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[0], p[2]);
            ASSERT_EQ(p[3], 255);
        }
    }
}

TEST_F(PngPluginTest, FailedWriteLeavesTheImageAsItWas)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(4, 3, 32), RV_OK);
    imageio_test::FillPattern(&image);
    // The copy covers whole rows, RowBytes() times the height of 3, so a change anywhere in the
    // pixel memory is noticed and not just one in the visible pixels.
    std::vector<uint8_t> before(image.Bits(), image.Bits() + image.RowBytes() * 3);
    EXPECT_EQ(
        RV_ImageIo::SaveImage(fDir.File("no/such/folder.png").c_str(), &image, RV_ImageIo::Format_PNG, 0),
        RV_ERR_FILE_NOT_WRITTEN);
    EXPECT_EQ(memcmp(image.Bits(), before.data(), before.size()), 0);
}

TEST_F(PngPluginTest, DestinationMustMatchTheAnnouncedImage)
{
    VELMORA_REQUIRE_CORPUS();
    unsigned long handle = 0;
    long width = 0;
    long height = 0;
    bool hasAlpha = false;
    ASSERT_TRUE(
        PNG_StartImgRead(0, (kPngSuite + "basn2c08.png").c_str(), 0, &handle, &width, &height, &hasAlpha));
    RV_BaseImage small;
    // One column too few, 31 for an announced 32, is enough to make the destination wrong.
    ASSERT_EQ(small.Initialize(int(width) - 1, int(height), 32), RV_OK);
    RV_image dest;
    small.FillImage(&dest);
    EXPECT_FALSE(PNG_FinishImgRead(0, handle, &dest));  // the handle is released all the same
}

TEST_F(PngPluginTest, TinyFileAnnouncingAHugeImageIsRefusedBeforeAllocating)
{
    VELMORA_REQUIRE_CORPUS();
    // A valid header for 11000 × 11000 RGBA (within the size cap) over the data of a 32 × 32 file.
    std::vector<uint8_t> bytes = imageio_test::ReadFileBytes(kPngSuite + "basn6a08.png");
    ASSERT_GT(bytes.size(), 33u);
    // Width and height follow the signature, chunk length and chunk type, so they start at 8 + 4 +
    // 4 = 16, each with the high byte first. 0x2AF8 is 11000, and such an image would take 11000 *
    // 11000 * 4 = 484000000 bytes.
    const uint8_t size[8] = {0, 0, 0x2A, 0xF8, 0, 0, 0x2A, 0xF8};
    memcpy(&bytes[16], size, 8);
    // Fix the header's CRC so that only the size check can refuse it.
    uint32_t crc = 0xFFFFFFFFu;
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from 12
    // to 28. It is stored right behind them, at 29.
    for (int i = 12; i < 29; i++) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    memcpy(&bytes[29], crcBytes, 4);
    const std::string path = fDir.File("huge.png");
    ASSERT_TRUE(imageio_test::WriteFileBytes(path, bytes));

    RV_BaseImage image;
    EXPECT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_ERR_FILE_NOT_OPENED);
    EXPECT_FALSE(image.IsValid());
}

// An ancillary chunk stated longer than libpng's chunk limit is only warned about, and libpng
// would then allocate the stated length. The chunk goes after the header (read while opening) or
// before the end (read while decoding); the file ends long before the stated length.
TEST_F(PngPluginTest, OverlongAncillaryChunksAreRefusedWithoutHugeAllocations)
{
    if (!imageio_test::LargestAllocation::Available())
        GTEST_SKIP() << "allocation sizes are seen only with the sanitizer runtime (VELMORA_SANITIZE)";
    RV_BaseImage source;
    ASSERT_EQ(source.Initialize(5, 3, 32), RV_OK);
    imageio_test::FillPattern(&source);
    const std::string written = fDir.File("small.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(written.c_str(), &source, RV_ImageIo::Format_PNG, 0), RV_OK);
    const std::vector<uint8_t> valid = imageio_test::ReadFileBytes(written);
    // The header chunk is 4 bytes of length, 4 of type, 13 of data and 4 of checksum, 25 in all.
    const size_t afterHeader = 8 + 25;           // signature, IHDR chunk
    // The end chunk has no data and so takes just the 12 bytes around it. The assertion below
    // confirms the position, since the inserted chunk must land exactly between two others.
    const size_t beforeEnd = valid.size() - 12;  // IEND chunk
    ASSERT_EQ(memcmp(&valid[beforeEnd + 4], "IEND", 4), 0);

    const struct {
        const char* type;
        uint32_t length;
    } chunks[] = {
        {"tEXt", 0x7FFFFFFF}, {"zTXt", 0x7FFFFFFF}, {"iTXt", 0x7FFFFFFF},
        {"iTXt", 0x40000000}, {"eXIf", 0x7FFFFFFF}, {"sPLT", 0x7FFFFFFF},
    };
    for (const auto& chunk : chunks) {
        for (const size_t at : {afterHeader, beforeEnd}) {
            SCOPED_TRACE(std::string(chunk.type) + " of " + std::to_string(chunk.length) +
                         (at == afterHeader ? " after the header" : " before the end"));
            const uint32_t n = chunk.length;
            std::vector<uint8_t> bytes(valid.begin(), valid.begin() + ptrdiff_t(at));
            const uint8_t header[8] = {uint8_t(n >> 24),       uint8_t(n >> 16),
                                       uint8_t(n >> 8),        uint8_t(n),
                                       uint8_t(chunk.type[0]), uint8_t(chunk.type[1]),
                                       uint8_t(chunk.type[2]), uint8_t(chunk.type[3])};
            bytes.insert(bytes.end(), header, header + 8);
            // Eight bytes stand in for the chunk's data: a keyword, its closing zero and some
            // filler. No checksum follows, because the stated length runs far past the rest of the
            // file anyway.
            bytes.insert(bytes.end(), {'k', 'e', 'y', 0, 0, 0, 0, 0});
            bytes.insert(bytes.end(), valid.begin() + ptrdiff_t(at), valid.end());
            const std::string path = fDir.File("overlong.png");
            ASSERT_TRUE(imageio_test::WriteFileBytes(path, bytes));

            const imageio_test::LargestAllocation largest;
            RV_BaseImage image;
            EXPECT_LT(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), 0);
            // The limit of 64 MiB is well above what a 5 × 3 image needs and far below the
            // smallest stated length, 0x40000000 or 1 GiB, so an allocation of the stated size
            // cannot pass unnoticed.
            EXPECT_LT(largest.Bytes(), size_t(64) << 20);
        }
    }
}

// Every PngSuite file: the valid ones decode to libpng's own expansion to 8-bit RGBA, and the
// deliberately corrupt ones (names beginning with "x") give an error code.
TEST_F(PngPluginTest, PngSuiteDecodesLikeLibpngAndRefusesCorruptFiles)
{
    VELMORA_REQUIRE_CORPUS();
    const std::vector<std::string> files = imageio_test::ListFiles(kPngSuite, ".png");
    // Without a lower limit, a missing or half-filled folder would let the loop pass after
    // checking little or nothing. The counts after the loop guard the two groups in the same way.
    ASSERT_GE(files.size(), 170u);
    int valid = 0;
    int corrupt = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string path = kPngSuite + name;
        RV_BaseImage image;
        const int result = RV_ImageIo::LoadImage(path.c_str(), &image, 0, false);
        if (name[0] == 'x') {
            corrupt++;
            // Any negative result will do, as the corrupt files are broken in different ways and
            // need not share one error code.
            EXPECT_LT(result, 0);
            continue;
        }
        valid++;
        ASSERT_EQ(result, RV_OK);
        Rgba reference;
        ASSERT_TRUE(imageio_test::DecodeReferencePng(path, &reference));
        const Rgba got = ToRgba(image);
        ASSERT_EQ(got.width, reference.width);
        ASSERT_EQ(got.height, reference.height);
        EXPECT_TRUE(got.pixels == reference.pixels);
    }
    EXPECT_EQ(corrupt, 14);
    EXPECT_GT(valid, 150);
}

}  // namespace
