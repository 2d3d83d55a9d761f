// The simple image facade: loads through the registry into ARGB32 memory, the save formats and
// their flags (read back by ImageMagick), buffers, Alloc and Radiance output.
#include "QFImage/EzImage.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <FreeImage.h>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using qfimage_test::MagickTest;

namespace {

class EzImageTest : public MagickTest {};

// A 4 x 3 ARGB32 picture whose pixel (x, y) is blue x * 60, green y * 100, red 7, alpha 200.
std::vector<uint8_t> Picture()
{
    // Each pixel lies in memory as blue, green, red, alpha, and a row takes 4 * 4 = 16 bytes, the
    // row size passed to the save calls below.
    std::vector<uint8_t> pixels(4 * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &pixels[size_t(y * 4 + x) * 4];
            p[0] = uint8_t(x * 60);
            p[1] = uint8_t(y * 100);
            p[2] = 7;
            p[3] = 200;
        }
    return pixels;
}

}  // namespace

TEST_F(EzImageTest, LoadsThroughTheRegistryIntoArgbRowsEitherWayUp)
{
    // Five pixels of 3 bytes make 15, not a multiple of 4, so a mix-up between the packed and the
    // padded row size would show in the second row. The alpha of 90 is dropped on the way into the
    // file, which is why 255 is expected back.
    std::vector<uint8_t> rgba(5 * 3 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 ? 90 : uint8_t(i * 13);
    const std::string path = FromRgba(rgba, 5, 3, "rgb.png", {"-alpha", "off"}, "PNG24:");
    EzImage ez;
    ASSERT_EQ(ez.Load(path.c_str()), 0);
    EXPECT_EQ(ez.mWidth, 5u);
    EXPECT_EQ(ez.mHeight, 3u);
    EXPECT_EQ(ez.mBitsPerPixel, 24u);
    ASSERT_NE(ez.mImage, nullptr);
    for (bool bottomFirst : {false, true}) {
        std::vector<uint8_t> dest(3 * 24, 0xEE);  // rows of 24 bytes: 4 past each row stay
        ASSERT_EQ(ez.CopyToARGB32(reinterpret_cast<char*>(dest.data()), 24, bottomFirst), 0);
        for (int y = 0; y < 3; ++y) {
            // With bottomFirst the picture's row 0 is found in the last of the three destination
            // rows, at byte 48.
            const uint8_t* row = &dest[size_t(bottomFirst ? 2 - y : y) * 24];
            for (int x = 0; x < 5; ++x) {
                const uint8_t* want = &rgba[size_t(y * 5 + x) * 4];
                EXPECT_EQ(std::vector<uint8_t>(row + 4 * x, row + 4 * x + 4),
                          (std::vector<uint8_t>{want[2], want[1], want[0], 255}))
                    << bottomFirst << " " << x << "," << y;
            }
            EXPECT_EQ(row[20], 0xEE);
        }
    }
}

TEST_F(EzImageTest, UnknownFilesLeaveTheFacadeEmpty)
{
    EzImage ez;
    EXPECT_EQ(ez.Load(mFolder.Write("words.txt", "not a picture at all").c_str()), 1);
    EXPECT_EQ(ez.mWidth, 0u);
    EXPECT_EQ(ez.mHeight, 0u);
    EXPECT_EQ(ez.Load(File("missing.png").c_str()), 1);
    EXPECT_EQ(ez.Load(nullptr), 1);
    EXPECT_EQ(ez.LoadFreeImage(File("missing.png").c_str()), 1);
    // CanLoad answers true for the text file that Load has just turned down and false for a valid
    // PNG, so callers must go by this sense and not by the name.
    EXPECT_TRUE(EzImage::CanLoad(File("words.txt").c_str()));
    const std::string png = FromRgba(std::vector<uint8_t>(4, 1), 1, 1, "one.png");
    EXPECT_FALSE(EzImage::CanLoad(png.c_str()));
}

TEST_F(EzImageTest, LoadFreeImageKeepsFreeImagesRowOrder)
{
    std::vector<uint8_t> rgba(2 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 ? 255 : uint8_t(i * 20);
    const std::string path = FromRgba(rgba, 2, 2, "four.png", {}, "PNG24:");
    EzImage ez;
    ASSERT_EQ(ez.LoadFreeImage(path.c_str()), 0);
    // The file has 24 bits per pixel, but LoadFreeImage leaves 32-bit pixels in mRaw, so a row of
    // two takes 8 bytes and the added alpha is 255.
    EXPECT_EQ(ez.mBitsPerPixel, 32u);
    EXPECT_EQ(ez.mRowBytes, 8);
    ASSERT_NE(ez.mRaw, nullptr);
    // The first raw row is the bottom one.
    EXPECT_EQ(ez.mRaw[0], rgba[8 + 2]);
    // The picture's second row starts at byte 2 * 4 = 8. Its red, 8 * 20 = 160, lands in raw byte
    // 2 and its blue, 10 * 20 = 200, in raw byte 0.
    EXPECT_EQ(ez.mRaw[2], rgba[8]);
    EXPECT_EQ(ez.mRaw[3], 255);
}

TEST(EzImage, AllocTakesWholeBytesAndCopiesItsRows)
{
    EzImage ez;
    EXPECT_EQ(ez.Alloc(10, 10, 12), 1);
    // The refused call has already stored its depth, so after a failed Alloc mBitsPerPixel does
    // not tell what memory there is.
    EXPECT_EQ(ez.mBitsPerPixel, 12u);
    ASSERT_EQ(ez.Alloc(10, 10, 32), 0);
    EXPECT_EQ(ez.mRowBytes, 40);
    for (int i = 0; i < 400; ++i)
        ez.mRaw[i] = uint8_t(i);
    // The destination rows are 48 bytes for 40 bytes of pixels. The filler shows that the 8 bytes
    // after each row are left alone, and the pixel bytes, alpha included, are copied unchanged.
    std::vector<uint8_t> dest(10 * 48, 0xEE);
    ASSERT_EQ(ez.CopyToARGB32(reinterpret_cast<char*>(dest.data()), 48, false), 0);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(std::memcmp(&dest[size_t(y) * 48], ez.mRaw + y * 40, 40), 0) << y;
        EXPECT_EQ(dest[size_t(y) * 48 + 40], 0xEE) << y;
    }
    // The table names a source byte for each byte of the pixel: the first pixel 1, 0, 3, 0 becomes
    // 3, 0, 1, 0. Swapping bytes 0 and 2 turns red-first pixels into blue-first ones and back.
    const uint8_t swap[4] = {2, 1, 0, 3};
    std::vector<uint8_t> source(400, 0);
    source[0] = 1;
    source[2] = 3;
    ASSERT_EQ(ez.PermuteBlit(source.data(), 40, swap), 0);
    EXPECT_EQ(ez.mRaw[0], 3);
    EXPECT_EQ(ez.mRaw[2], 1);
    EzImage empty;
    uint32_t word = 0x12345678;
    // Without an image the copy reports an error and must leave the destination as it was.
    EXPECT_NE(empty.CopyToARGB32(reinterpret_cast<char*>(&word), 4, false), 0);
    EXPECT_EQ(word, 0x12345678u);
}

TEST(EzImage, FormatNamesAndFlagTables)
{
    struct Case {
        const char* name;
        int fif;
        int flagsIn, flagsOut;
    };
    // JPEG flags are a quality held between 10 and 100, with 0x2000, FreeImage's progressive bit,
    // added: 5 becomes 10 and 150 becomes 100. Names are matched exactly and in lower case, so
    // "JPG" and "jpeg" are unknown and their flags stay at 42.
    const Case cases[] = {
        {"png", FIF_PNG, 77, 0},
        {"tif", FIF_TIFF, 5, 0},
        {"bmp", FIF_BMP, 0, 1},
        {"jpg", FIF_JPEG, 5, 10 | 0x2000},
        {"jpg", FIF_JPEG, 150, 100 | 0x2000},
        {"jpg", FIF_JPEG, 55, 55 | 0x2000},
        {"tga", FIF_TARGA, 3, 0},
        {"hdr", FIF_HDR, 3, 0},
        {"xpm", FIF_XPM, 3, 0},
        {"pbm", FIF_PBM, 3, 0},
        {"pgm", FIF_PGM, 3, 0},
        {"JPG", -1, 42, 42},
        {"psd", -1, 42, 42},
        {"jpeg", -1, 42, 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EzImage_FiformatFromFormat(c.name), c.fif) << c.name;
        int flags = c.flagsIn;
        EzImage::EnforceCompressionForFormat(c.name, flags);
        EXPECT_EQ(flags, c.flagsOut) << c.name << " " << c.flagsIn;
    }
    EXPECT_EQ(EzImage_FiformatFromFormat(nullptr), -1);
    int flags = 9;
    EzImage::EnforceCompressionForFormat(nullptr, flags);
    EXPECT_EQ(flags, 9);
    bool unpremultiply = false;
    // The flag starts out false, so this shows that "tif" does not switch it on; the same variable
    // then shows that "png" does.
    EzImage::EnforceUnpremultiplyForFormat("tif", unpremultiply);
    EXPECT_FALSE(unpremultiply);
    EzImage::EnforceUnpremultiplyForFormat("png", unpremultiply);
    EXPECT_TRUE(unpremultiply);
}

TEST_F(EzImageTest, SavesReadBackInImageMagick)
{
    std::vector<uint8_t> pixels = Picture();
    struct Case {
        const char* name;
        const char* format;
        int flags;
        const char* identify;  // identify -format
        std::string expected;
    };
    // The JPEG rows show that SaveARGBAs puts the flags through the same limits as
    // EnforceCompressionForFormat: a request of 5 is written with quality 10. The interlace value
    // shows that the file is progressive.
    const Case cases[] = {
        {"low.jpg", "jpg", 5, "%Q %[interlace]", "10 JPEG"},
        {"high.jpg", "jpg", 150, "%Q %[interlace]", "100 JPEG"},
        {"dpi.png", "png", 0, "%w %h", "4 3"},
        {"dpi.tif", "tif", 0, "%w %h %[channels]", "4 3 srgba"},
        {"dpi.bmp", "bmp", 0, "%w %h %z", "4 3 8"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(EzImage::SaveARGBAs(File(c.name).c_str(), c.format, pixels.data(), 4, 3, 16, true, false,
                                      c.flags, false, 72.0f, 72.0f),
                  0)
            << c.name;
        EXPECT_EQ(qfimage_test::Identify({"-format", c.identify, File(c.name)}), c.expected) << c.name;
    }
    // 72 dpi is 2,835 dots per metre, read back as 72 pixels per inch.
    FIBITMAP* png = FreeImage_Load(FIF_PNG, File("dpi.png").c_str(), 0);
    ASSERT_NE(png, nullptr);
    // 72 / 0.0254 is 2834.6, which rounds to 2835. Going back gives slightly more than 72, hence
    // the rounding in the ImageMagick expression below.
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(png), 2835u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(png), 2835u);
    FreeImage_Unload(png);
    EXPECT_EQ(qfimage_test::Identify(
                  {"-units", "PixelsPerInch", "-format", "%[fx:int(resolution.x+0.5)]", File("dpi.png")}),
              "72");
    // The saved PNG holds the picture, top row first, alpha as given.
    const std::vector<uint8_t> read = qfimage_test::MagickRgba(mFolder, File("dpi.png"));
    // The loop indexes both arrays by the size of read, so the sizes must agree first.
    // ImageMagick's bytes are red first and the picture's blue first, so bytes 0 and 2 change
    // places in the comparison.
    ASSERT_EQ(read.size(), pixels.size());
    for (size_t i = 0; i < read.size(); i += 4)
        EXPECT_EQ((std::vector<uint8_t>{read[i], read[i + 1], read[i + 2], read[i + 3]}),
                  (std::vector<uint8_t>{pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]}))
            << i / 4;

    // The result tells the cause: 6 for a format name the facade does not write, 1 for missing
    // pixels and 4 for a file that cannot be created.
    EXPECT_EQ(EzImage::SaveARGBAs(File("x.jpg").c_str(), "JPG", pixels.data(), 4, 3, 16, true, false, 0,
                                  false, 72, 72),
              6);
    EXPECT_EQ(
        EzImage::SaveARGBAs(File("x.png").c_str(), "png", nullptr, 4, 3, 16, true, false, 0, false, 72, 72),
        1);
    EXPECT_EQ(EzImage::SaveARGBAs(File("no/folder/x.png").c_str(), "png", pixels.data(), 4, 3, 16, true,
                                  false, 0, false, 72, 72),
              4);
    EXPECT_EQ(EzImage::SaveARGBAs(File("x.exr").c_str(), "exr", pixels.data(), 4, 3, 16, true, false, 0,
                                  false, 72, 72),
              6);
    // An unknown format is refused without leaving an empty file behind.
    EXPECT_FALSE(TempFolder::Exists(File("x.exr")));
}

TEST_F(EzImageTest, PhotoshopSavesChangeTheCallersAlpha)
{
    std::vector<uint8_t> pixels = Picture();
    // The true before the two resolutions makes the alpha opaque, and this happens in the caller's
    // own pixels, so a caller that needs its alpha afterwards must pass a copy.
    ASSERT_EQ(EzImage::SaveARGBAs(File("full.psd").c_str(), "psd", pixels.data(), 4, 3, 16, true, false, 0,
                                  true, 300, 300),
              0);
    for (size_t i = 3; i < pixels.size(); i += 4)
        EXPECT_EQ(pixels[i], 255);
    // A fresh picture is needed because the first save has overwritten the alpha in pixels. Here
    // the flag before the compression value inverts it: 255 - 200 = 55.
    std::vector<uint8_t> inverted = Picture();
    ASSERT_EQ(EzImage::SaveARGBAs(File("inverted.psd").c_str(), "psd", inverted.data(), 4, 3, 16, true, true,
                                  0, false, 72, 72),
              0);
    EXPECT_EQ(inverted[3], 55);
    EXPECT_EQ(qfimage_test::Identify({"-format", "%w %h %x\n", File("full.psd") + "[0]"}).substr(0, 4),
              "4 3 ");
    const std::vector<uint8_t> read = qfimage_test::MagickRgba(mFolder, File("full.psd") + "[0]");
    ASSERT_EQ(read.size(), pixels.size());
    // The pixels come back red first, so byte 0 is the red of 7 and byte 4 + 2 is the blue of the
    // second pixel, 1 * 60.
    EXPECT_EQ(read[0], 7);
    EXPECT_EQ(read[4 + 2], 60);
    EXPECT_EQ(EzImage::SaveARGBAs(File("no/folder/x.psd").c_str(), "psd", pixels.data(), 4, 3, 16, true,
                                  false, 0, false, 72, 72),
              4);
}

TEST_F(EzImageTest, BufferSavesHoldTheFile)
{
    std::vector<uint8_t> pixels = Picture();
    uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(EzImage::SaveARGBAsToBuffer(&data, &size, "bmp", pixels.data(), 4, 3, 16, true, false, 0, false,
                                          72, 72),
              0);
    // The caller owns the returned buffer and releases it with delete[]. Holding it here also
    // keeps it from leaking if a later call changes data.
    std::unique_ptr<uint8_t[]> owned(data);
    // A BMP starts with a 14-byte file header and a 40-byte info header, so more than 54 bytes
    // means there are pixels too. The bit depth lies 14 bytes into the second header, at byte 28.
    ASSERT_GT(size, 54u);
    EXPECT_EQ(data[0], 'B');
    EXPECT_EQ(data[1], 'M');
    EXPECT_EQ(data[28], 24) << "24 bits per pixel";
    qfimage_test::WriteFile(File("buffer.bmp"), data, size);
    EXPECT_EQ(qfimage_test::Identify({"-format", "%w %h", File("buffer.bmp")}), "4 3");
    EXPECT_EQ(EzImage::SaveARGBAsToBuffer(nullptr, &size, "bmp", pixels.data(), 4, 3, 16, true, false, 0,
                                          false, 72, 72),
              4);
    EXPECT_EQ(EzImage::SaveARGBAsToBuffer(&data, nullptr, "bmp", pixels.data(), 4, 3, 16, true, false, 0,
                                          false, 72, 72),
              4);
    // "psd" is refused here although SaveARGBAs writes it to a file.
    for (const char* format : {"psd", "exr", "gif"})
        EXPECT_EQ(EzImage::SaveARGBAsToBuffer(&data, &size, format, pixels.data(), 4, 3, 16, true, false, 0,
                                              false, 72, 72),
                  6)
            << format;
}

TEST_F(EzImageTest, HdrSavesFloatRowsImageMagickReads)
{
    std::vector<float> floats(9 * 2 * 4);
    // The fixed seed gives the same floats on each run, from 0 to 0.999 in steps of a thousandth.
    std::mt19937 random(4);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(random() % 1000) / 1000.0f;
    QFIMemoryBitmap128 image(9, 2, floats.data(), 9 * 16, false, QFImage::eOrderRGBA);
    // The float rows of this bitmap are alpha, red, green, blue; the file keeps red, green, blue.
    ASSERT_EQ(EzImage::SaveHDR(File("out.hdr").c_str(), &image), 0);
    std::string output;
    // Setting the colour space relabels the pixels without converting them, so the raw floats come
    // out as the file holds them. Little-endian 32-bit output can then be copied straight into
    // floats.
    ASSERT_TRUE(qfimage_test::Convert(
        {File("out.hdr"), "-set", "colorspace", "sRGB", "-define", "quantum:format=floating-point", "-depth",
         "32", "-endian", "LSB", "rgb:" + File("out.raw")},
        &output))
        << output;
    const std::string bytes = TempFolder::Read(File("out.raw"));
    ASSERT_EQ(bytes.size(), 9u * 2 * 3 * 4);
    std::vector<float> read(9 * 2 * 3);
    std::memcpy(read.data(), bytes.data(), bytes.size());
    for (size_t p = 0; p < 18; ++p)
        for (int c = 0; c < 3; ++c) {
            // The first three floats of each pixel are compared with the red, green and blue read
            // back; the fourth is left out.
            const float want = floats[p * 4 + size_t(c)];
            // RGBE keeps 8 bits of the largest channel's mantissa.
            EXPECT_NEAR(read[p * 3 + size_t(c)], want, 1.0f / 128 + 2.0f / 65535) << p << " " << c;
        }
    EXPECT_EQ(EzImage::SaveHDR(File("no/folder/x.hdr").c_str(), &image), 4);
}
