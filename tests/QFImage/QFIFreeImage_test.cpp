// The FreeImage back end on files ImageMagick writes: the 32-bit and float rows of each sample
// format, the single decode between ImageSize and Image, accurate JPEG decoding, the converting
// blit and resizing.
#include "QFImage/QFIFreeImage.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <FreeImage.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using qfimage_test::MagickTest;

namespace {

// Random RGBA bytes with a fixed seed; alpha 255 unless withAlpha.
std::vector<uint8_t> RandomRgba(int pixels, uint32_t seed, bool withAlpha)
{
    // The standard fixes the sequence mt19937 gives for a seed, so each run and platform sees the
    // same pixels and a failing case can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size_t(pixels) * 4);
    // Alpha slots draw nothing from the generator when withAlpha is false, so one seed gives
    // different colours in the two modes: pixel 1's red is the fourth draw without alpha and the
    // fifth with it.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i % 4 == 3 && !withAlpha) ? 255 : uint8_t(random());
    return bytes;
}

// Fixture that turns the raw pointers handed out by the format and its sources into owned ones.
// Tests that look at the source itself call Open; those that only need the picture call Decode.
class QFIFreeImageTest : public MagickTest {
protected:
    // Null means the format refused the file. Nothing is asserted here because some tests expect
    // the refusal.
    std::unique_ptr<QFImageSource> Open(const std::string& path)
    {
        return std::unique_ptr<QFImageSource>(mFormat.SourceFromFile(path.c_str()));
    }
    // The source is destroyed on return, so the image must not lean on it afterwards. A refused
    // file and a failed decode both come back as null; a test that has to tell them apart uses
    // Open.
    std::unique_ptr<QFImage> Decode(const std::string& path)
    {
        std::unique_ptr<QFImageSource> source = Open(path);
        return std::unique_ptr<QFImage>(source ? source->Image(0) : nullptr);
    }

    QFIFreeImageFormat mFormat;
};

}  // namespace

// Random pixels are written raw, converted by ImageMagick into the case's format, and read twice:
// by ImageMagick as the reference and by the back end under test. Comparing two readings of one
// file keeps losses made while writing it out of the result.
TEST_F(QFIFreeImageTest, EightBitRowsMatchImageMagicksDecode)
{
    // Each file: its 32-bit rows as blue, green, red, alpha against ImageMagick's own 8-bit decode
    // (16-bit files within one step: we take the high byte, ImageMagick rounds).
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // An empty prefix leaves the choice of format to the file's extension.
        const char* prefix;  // output format named before the path
        bool alpha;
        int tolerance;
        // In this table 0 goes with the 8-bit files and 1 with the 16-bit ones; the float images
        // further down report 4.
        int pixelType;
    };
    const Case cases[] = {
        {"rgb.png", {}, "PNG24:", false, 0, 0},
        {"rgba.png", {}, "PNG32:", true, 0, 0},
        {"grey.png",
         {"-colorspace", "Gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8"},
         "",
         false,
         0,
         0},
        {"palette.png", {"-colors", "16"}, "PNG8:", false, 0, 0},
        {"rgb16.png", {}, "PNG48:", false, 1, 1},
        {"rgba16.png", {}, "PNG64:", true, 1, 1},
        {"rgb.bmp", {"-type", "TrueColor"}, "BMP3:", false, 0, 0},
        {"rgb.tif", {"-type", "TrueColor"}, "", false, 0, 0},
    };
    const int width = 7, height = 3;
    for (const Case& c : cases) {
        // Formats without alpha get opaque input, so that both readings can be expected to show
        // 255 there.
        const std::vector<uint8_t> input = RandomRgba(width * height, 7, c.alpha);
        const std::string raw = File(std::string(c.name) + ".rgba");
        qfimage_test::WriteFile(raw, input.data(), input.size());
        // Raw RGBA has no header, so size and depth must come before it on the command line, and
        // the literal 7x3 has to follow width and height if those change.
        std::vector<std::string> args = {"-size", "7x3", "-depth", "8", "rgba:" + raw};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.prefix + File(c.name));
        std::string output;
        ASSERT_TRUE(qfimage_test::Convert(args, &output)) << c.name << ": " << output;
        const std::string path = File(c.name);
        // The reference is read back from the converted file, not taken from input: the grey and
        // 16-colour cases no longer hold the input's colours.
        const std::vector<uint8_t> reference = qfimage_test::MagickRgba(mFolder, path);
        // 7 x 3 pixels of 4 bytes make 84. The loops below index reference without further checks,
        // so a different size must stop the test here.
        ASSERT_EQ(reference.size(), input.size()) << c.name;

        std::unique_ptr<QFImage> image = Decode(path);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->Width(), uint32_t(width)) << c.name;
        EXPECT_EQ(image->Height(), uint32_t(height)) << c.name;
        EXPECT_EQ(image->PixelType(), c.pixelType) << c.name;
        EXPECT_EQ(image->Order(), QFImage::eOrderBGRA) << c.name;
        // The raw input states no resolution, and 72 is what the image must report for these
        // files.
        EXPECT_EQ(image->DpiX(), 72) << c.name;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = reinterpret_cast<const uint8_t*>(image->ScanLine32(uint32_t(y)));
            ASSERT_NE(row, nullptr) << c.name;
            for (int x = 0; x < width; ++x) {
                // Both sides count rows from the top. Pixel (2, 1) starts at (1 * 7 + 2) * 4 =
                // byte 36 of the reference.
                const uint8_t* want = &reference[(size_t(y) * width + x) * 4];
                const uint8_t* got = row + 4 * x;
                const int order[4] = {2, 1, 0, 3};  // our byte k holds ImageMagick's channel order[k]
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[k], want[order[k]], c.tolerance)
                        << c.name << " " << x << "," << y << " " << k;
            }
        }
        // The height itself is one past the last row, and asking for it must give null instead of
        // a pointer beyond the picture.
        EXPECT_EQ(image->ScanLine32(uint32_t(height)), nullptr) << c.name;
    }
}

// Grey has one sample a pixel, which both row formats must spread over three colour channels and
// complete with an opaque alpha: the bytes put alpha last, the floats put it first.
TEST_F(QFIFreeImageTest, SixteenBitGreyGivesHighBytesAndSamplesOver65525)
{
    const uint16_t samples[] = {0, 0x1234, 0xFFFF, 0x8080};
    uint8_t bigEndian[8];
    for (int i = 0; i < 4; ++i) {
        // Shifting the bytes out by hand gives the same file on any host. The order must agree
        // with the MSB option passed to the conversion.
        bigEndian[2 * i] = uint8_t(samples[i] >> 8);
        bigEndian[2 * i + 1] = uint8_t(samples[i]);
    }
    qfimage_test::WriteFile(File("grey.raw"), bigEndian, sizeof bigEndian);
    std::string output;
    ASSERT_TRUE(qfimage_test::Convert(
        {"-size", "4x1", "-depth", "16", "-endian", "MSB", "gray:" + File("grey.raw"), "-define",
         "png:bit-depth=16", "-define", "png:color-type=0", File("grey16.png")},
        &output))
        << output;
    std::unique_ptr<QFImage> image = Decode(File("grey16.png"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->BPP(), 16u);
    EXPECT_EQ(image->PixelType(), 1);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image->ScanLine32(0));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 4; ++i) {
        // Only the high byte counts, without rounding: 0x1234 gives 0x12 in blue, green and red.
        const uint8_t v = uint8_t(samples[i] >> 8);
        EXPECT_EQ(std::vector<uint8_t>(bytes + 4 * i, bytes + 4 * i + 4),
                  (std::vector<uint8_t>{v, v, v, 255}))
            << i;
    }
    const float* floats = image->ScanLineFloat(0);
    ASSERT_NE(floats, nullptr);
    for (int i = 0; i < 4; ++i) {
        const float v = float(samples[i]) / 65525.0f;
        EXPECT_EQ(floats[4 * i], 1.0f) << i;
        for (int k = 1; k < 4; ++k)
            EXPECT_FLOAT_EQ(floats[4 * i + k], v) << i;
    }
    // Index 8 + 1 is the red of pixel 2, whose sample is 0xFFFF: 65535 / 65525 is about 1.00015,
    // so callers cannot assume that float rows of 16-bit images end at 1.
    EXPECT_GT(floats[8 + 1], 1.0f) << "full scale reads slightly above 1";
}

// The chain is raw floats, a compressed float TIFF, and then two readings of it. FreeImage's own
// load supplies the exact values, because the conversion may move them a little from those in rgb.
TEST_F(QFIFreeImageTest, FloatTiffHasAlphaOneAndClampedBytes)
{
    const float rgb[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.125f, 0.9f, 0.3f, 0.6f};
    // The conversion is told to read these floats as little-endian, which is how they lie in
    // memory on a little-endian host.
    qfimage_test::WriteFile(File("f.raw"), rgb, sizeof rgb);
    std::string output;
    ASSERT_TRUE(qfimage_test::Convert({"-size",
                                       "3x1",
                                       "-depth",
                                       "32",
                                       "-define",
                                       "quantum:format=floating-point",
                                       "-endian",
                                       "LSB",
                                       "rgb:" + File("f.raw"),
                                       "-type",
                                       "TrueColor",
                                       "-compress",
                                       "zip",
                                       "-define",
                                       "tiff:predictor=3",
                                       "-define",
                                       "quantum:format=floating-point",
                                       "-depth",
                                       "32",
                                       File("f.tif")},
                                      &output))
        << output;
    // The floats as the file holds them, read through FreeImage itself.
    FIBITMAP* reference = FreeImage_Load(FIF_TIFF, File("f.tif").c_str(), 0);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(FreeImage_GetImageType(reference), FIT_RGBF);
    std::vector<float> stored(9);
    // One row of three pixels with three floats each. FreeImage numbers rows from the bottom,
    // which makes no difference with a single row.
    std::memcpy(stored.data(), FreeImage_GetScanLine(reference, 0), sizeof(float) * 9);
    FreeImage_Unload(reference);

    std::unique_ptr<QFImage> image = Decode(File("f.tif"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->PixelType(), 4);
    // Three channels of 32 bits: the alpha in the float rows is added by the image and not counted
    // here.
    EXPECT_EQ(image->BPP(), 96u);
    const float* floats = image->ScanLineFloat(0);
    ASSERT_NE(floats, nullptr);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(floats[4 * x], 1.0f);
        for (int k = 0; k < 3; ++k) {
            // Exact equality, since a float row must pass the file's values on without arithmetic.
            // The 1 skips the alpha that leads each pixel.
            EXPECT_EQ(floats[4 * x + 1 + k], stored[3 * x + k]);
            // One step of a 16-bit value is about 0.000015, so this allows a few such steps but
            // not a wrong sample.
            EXPECT_NEAR(stored[3 * x + k], rgb[3 * x + k], 1e-4);
        }
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image->ScanLine32(0));
    ASSERT_NE(bytes, nullptr);
    for (int x = 0; x < 3; ++x) {
        // Bytes are cut off, not rounded: 0.5 * 255 = 127.5 gives 127. The stored float must be
        // used, as 0.6 * 255 lies right at 153 and a tiny change would give 152.
        EXPECT_EQ(bytes[4 * x], uint8_t(stored[3 * x + 2] * 255.0f));
        EXPECT_EQ(bytes[4 * x + 1], uint8_t(stored[3 * x + 1] * 255.0f));
        EXPECT_EQ(bytes[4 * x + 2], uint8_t(stored[3 * x] * 255.0f));
        EXPECT_EQ(bytes[4 * x + 3], 255);
    }
}

TEST_F(QFIFreeImageTest, OutOfRangeFloatsClampToBytes)
{
    // ImageMagick's 16-bit build clamps floats, so this file is written by FreeImage itself.
    FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGBAF, 2, 1);
    ASSERT_NE(bitmap, nullptr);
    // The values cover a negative, NaN, two above 1, exactly 1 and one just below it, so both ends
    // of the clamp are met.
    const float pixels[] = {-0.5f, 2.0f, NAN, 0.5f, 1.0f, 0.999f, 0.0f, 4.0f};  // R, G, B, A twice
    std::memcpy(FreeImage_GetScanLine(bitmap, 0), pixels, sizeof pixels);
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, bitmap, File("wide.tif").c_str(), 0));
    FreeImage_Unload(bitmap);
    std::unique_ptr<QFImage> image = Decode(File("wide.tif"));
    ASSERT_NE(image, nullptr);
    // Pixel 0 has red -0.5, green 2, blue NaN and alpha 0.5, which become 0, 255, 0 and 127; in
    // pixel 1, green 0.999 * 255 = 254.7 gives 254.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image->ScanLine32(0));
    ASSERT_NE(bytes, nullptr);
    // Blue, green, red, alpha: NaN and negatives give 0, values above 1 give 255.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
              (std::vector<uint8_t>{0, 255, 0, 127, 0, 254, 255, 255}));
    // Float rows are not clamped and keep -0.5, 2 and 4. Index 3 holds the NaN and is left out,
    // since NaN never compares equal to itself.
    const float* floats = image->ScanLineFloat(0);
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats[0], 0.5f);
    EXPECT_EQ(floats[1], -0.5f);
    EXPECT_EQ(floats[2], 2.0f);
    EXPECT_EQ(floats[4], 4.0f);
}

// A 16-bit pixel may spend 5 or 6 bits on green, and only the file's masks tell which. A reader
// that assumed one layout would get red and green wrong in the other case.
TEST_F(QFIFreeImageTest, SixteenBitBitmapsFollowTheirGreenMask)
{
    // Words written through FreeImage with the masks of each layout; bytes expand as c x 255 / max.
    struct Case {
        const char* name;
        unsigned red, green, blue;
        int greenBits;
    };
    const Case cases[] = {
        {"565.bmp", FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK, 6},
        {"555.bmp", FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK, 5},
    };
    const uint16_t channels[3][3] = {{31, 0, 1}, {16, 7, 30}, {0, 31, 31}};  // red, green (5-bit scale), blue
    for (const Case& c : cases) {
        FIBITMAP* bitmap = FreeImage_AllocateT(FIT_BITMAP, 3, 1, 16, c.red, c.green, c.blue);
        ASSERT_NE(bitmap, nullptr);
        uint16_t* words = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(bitmap, 0));
        for (int x = 0; x < 3; ++x) {
            // Green is listed on a 5-bit scale and doubled for the 6-bit layout, so 31 becomes 62
            // and not the full 63.
            const uint16_t green = c.greenBits == 6 ? uint16_t(channels[x][1] * 2) : channels[x][1];
            // Red moves up one bit when green has six. Pixel 1 is 16, 14, 30 in the 565 layout: 16
            // << 11 | 14 << 5 | 30 = 0x81DE.
            words[x] = uint16_t(c.greenBits == 6 ? (channels[x][0] << 11) | (green << 5) | channels[x][2]
                                                 : (channels[x][0] << 10) | (green << 5) | channels[x][2]);
        }
        ASSERT_TRUE(FreeImage_Save(FIF_BMP, bitmap, File(c.name).c_str(), 0)) << c.name;
        FreeImage_Unload(bitmap);
        std::unique_ptr<QFImage> image = Decode(File(c.name));
        ASSERT_NE(image, nullptr) << c.name;
        ASSERT_EQ(image->BPP(), 16u) << c.name;
        const uint8_t* row = reinterpret_cast<const uint8_t*>(image->ScanLine32(0));
        ASSERT_NE(row, nullptr) << c.name;
        // 63 or 31. The doubled green 62 gives 62 * 255 / 63 = 250, while the same entry in the
        // 555 layout gives 31 * 255 / 31 = 255.
        const int greenMax = (1 << c.greenBits) - 1;
        for (int x = 0; x < 3; ++x) {
            const int green = c.greenBits == 6 ? channels[x][1] * 2 : channels[x][1];
            // Integer division drops the remainder: blue 30 gives 7650 / 31 = 246.
            EXPECT_EQ(row[4 * x], channels[x][2] * 255 / 31) << c.name << " " << x;
            EXPECT_EQ(row[4 * x + 1], green * 255 / greenMax) << c.name << " " << x;
            EXPECT_EQ(row[4 * x + 2], channels[x][0] * 255 / 31) << c.name << " " << x;
            EXPECT_EQ(row[4 * x + 3], 255) << c.name << " " << x;
        }
    }
}

// A caller usually asks for the size and then for the picture. Deleting the file between the two
// calls shows that the second uses the first one's decode, which is then given away.
TEST_F(QFIFreeImageTest, ImageSizeThenImageDecodesOnce)
{
    const std::string path = FromRgba(RandomRgba(6 * 4, 3, false), 6, 4, "once.png", {}, "PNG24:");
    std::unique_ptr<QFImageSource> source = Open(path);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Count(), 1);
    EXPECT_STREQ(source->Type(), "");
    uint32_t width = 0, height = 0, bits = 0;
    // ImageSize returns 0 for success and 1 for failure, as the second call below shows.
    ASSERT_EQ(source->ImageSize(0, width, height, bits), 0);
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(bits, 24u);
    // The file goes: the image still comes, from the bitmap ImageSize decoded.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    std::unique_ptr<QFImage> image(source->Image(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 6u);
    // The cache was handed over: the next request decodes again and fails.
    EXPECT_EQ(source->Image(0), nullptr);
    EXPECT_EQ(source->ImageSize(0, width, height, bits), 1);
    // Row 3, the last of the four, is first requested after the source is gone, so the image must
    // own what it needs to build it.
    source.reset();
    EXPECT_NE(image->ScanLine32(3), nullptr) << "an image outlives its source";
}

TEST_F(QFIFreeImageTest, CutFileFailsToDecode)
{
    // A cut PNG is found by its decode; a cut raw BMP already by its header, before any decode.
    const struct {
        const char* name;
        const char* prefix;
        bool source;
    } cases[] = {{"cut.png", "", true}, {"cut.bmp", "BMP3:", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            FromRgba(RandomRgba(16 * 16, 5, false), 16, 16, c.name, {"-type", "TrueColor"}, c.prefix);
        std::string bytes = TempFolder::Read(path);
        // 60 bytes reach past the PNG's signature and 25-byte header chunk, so its size is still
        // readable. In the BMP they cover the 54-byte headers and 6 bytes of pixels where 768 are
        // needed.
        bytes.resize(60);
        qfimage_test::WriteFile(path, bytes.data(), bytes.size());
        std::unique_ptr<QFImageSource> source = Open(path);
        ASSERT_EQ(source != nullptr, c.source);
        if (!source)
            continue;
        uint32_t width = 0, height = 0, bits = 0;
        // Both calls must fail in turn: a failed decode in ImageSize must not leave anything for
        // Image to hand out.
        EXPECT_EQ(source->ImageSize(0, width, height, bits), 1);
        EXPECT_EQ(source->Image(0), nullptr);
    }
}

// FreeImage can decode a JPEG quickly or accurately with slightly different results. The image
// must match the accurate load byte for byte, and the picture must be one on which the two loads
// differ.
TEST_F(QFIFreeImageTest, JpegDecodesAccurately)
{
    std::vector<uint8_t> rgba(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &rgba[(size_t(y) * 32 + x) * 4];
            p[0] = uint8_t(x * 8 ^ y * 5);
            // Products beyond 255 wrap, which gives hard edges: 31 * 31 * 3 = 2883 is stored as
            // 67. Smooth areas would give the two decoders less to disagree on.
            p[1] = uint8_t((x * y) * 3);
            p[2] = uint8_t(y * 8 + (x & 3) * 40);
            p[3] = 255;
        }
    const std::string path = FromRgba(rgba, 32, 32, "photo.jpg", {"-quality", "60"});
    FIBITMAP* accurate = FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_ACCURATE);
    FIBITMAP* fast = FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_FAST);
    ASSERT_NE(accurate, nullptr);
    ASSERT_NE(fast, nullptr);
    const size_t rowBytes = 32 * 3;
    // FreeImage counts rows from the bottom and QFImage from the top, so row 0 here is FreeImage's
    // row 31. The 96 bytes of 24-bit pixels are compared unconverted.
    auto same = [&](FIBITMAP* bitmap, QFImage& image) {
        for (uint32_t y = 0; y < 32; ++y)
            if (std::memcmp(FreeImage_GetScanLine(bitmap, int(31 - y)), image.ScanLine(y), rowBytes) != 0)
                return false;
        return true;
    };
    std::unique_ptr<QFImage> image = Decode(path);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(same(accurate, *image));
    // Without this check the test would still pass on a picture both modes decode alike, and would
    // then say nothing about the mode in use.
    EXPECT_FALSE(same(fast, *image)) << "the two decodings differ on this picture";
    FreeImage_Unload(accurate);
    FreeImage_Unload(fast);
}

// Three blits from one 24-bit image: a whole picture into BGRA, a rectangle into RGBA, and one
// into a float bitmap, which must be left as it was.
TEST_F(QFIFreeImageTest, BlitConvertsDepthIntoThirtyTwoBitsOnly)
{
    const std::vector<uint8_t> input = RandomRgba(5 * 3, 11, false);
    const std::string path = FromRgba(input, 5, 3, "rgb24.png", {}, "PNG24:");
    std::unique_ptr<QFImage> image = Decode(path);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->BPP(), 24u);

    std::vector<uint8_t> pixels(5 * 3 * 4, 0);
    QFIMemoryBitmap32 bgra(5, 3, pixels.data(), 20, true, QFImage::eOrderBGRA);
    image->BlitTo(&bgra);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* want = &input[(size_t(y) * 5 + x) * 4];
            // Rows are fetched through ScanLine because this bitmap is made with the flag the RGBA
            // one below leaves false; only there is the buffer indexed directly from the top.
            const uint8_t* got = bgra.ScanLine(uint32_t(y)) + 4 * x;
            EXPECT_EQ(std::vector<uint8_t>(got, got + 4),
                      (std::vector<uint8_t>{want[2], want[1], want[0], 255}))
                << x << "," << y;
        }
    std::vector<uint8_t> rgbaPixels(5 * 3 * 4, 0);
    QFIMemoryBitmap32 rgba(5, 3, rgbaPixels.data(), 20, false, QFImage::eOrderRGBA);
    // The rectangle reads top 1, left 1, bottom 2, right 3 with the last two exclusive, so just
    // pixels (1, 1) and (2, 1) are copied.
    image->BlitTo(&rgba, QFIRect{1, 1, 2, 3});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* got = &rgbaPixels[(size_t(y) * 5 + x) * 4];
            const bool inside = y == 1 && x >= 1 && x < 3;
            const uint8_t* want = &input[(size_t(y) * 5 + x) * 4];
            EXPECT_EQ(
                std::vector<uint8_t>(got, got + 4),
                inside ? (std::vector<uint8_t>{want[0], want[1], want[2], 255}) : std::vector<uint8_t>(4, 0))
                << x << "," << y;
        }

    // -1 cannot come from converted pixels, so any write shows. A row takes 5 * 3 * 4 = 60 bytes.
    std::vector<float> floats(5 * 3 * 3, -1.0f);
    QFIMemoryBitmap96 rgbFloat(5, 3, floats.data(), 60, false, QFImage::eOrderBGR);
    image->BlitTo(&rgbFloat);
    EXPECT_EQ(floats, std::vector<float>(floats.size(), -1.0f));
}

TEST_F(QFIFreeImageTest, ResizeBoxFiltersAndKeepsRowsConsistent)
{
    std::vector<uint8_t> input(4 * 2 * 4);
    // i runs over both rows of four, so i % 4 is the column: 0 and 1 are dark, 2 and 3 bright.
    for (int i = 0; i < 8; ++i) {  // two columns a colour
        const uint8_t level = i % 4 < 2 ? 40 : 200;
        uint8_t* p = &input[size_t(i) * 4];
        p[0] = p[1] = p[2] = level;
        p[3] = 255;
    }
    const std::string path = FromRgba(input, 4, 2, "wide.png", {}, "PNG32:");
    std::unique_ptr<QFImage> image = Decode(path);
    ASSERT_NE(image, nullptr);
    // Asking for a float row before the resize shows that the later request is not answered from
    // rows of the old size.
    ASSERT_NE(image->ScanLineFloat(0), nullptr);
    image->Resize(16, 3);
    EXPECT_EQ(image->Width(), 16u);
    EXPECT_EQ(image->Height(), 3u);
    EXPECT_EQ(image->RowBytes(), 64);
    const uint8_t* row = reinterpret_cast<const uint8_t*>(image->ScanLine32(2));
    ASSERT_NE(row, nullptr);
    // Each source column covers four of the sixteen new ones, so the outermost pixels lie in flat
    // colour and keep their exact level whatever happens at the edge in the middle.
    EXPECT_EQ(row[0], 40);
    EXPECT_EQ(row[4 * 15], 200);
    const float* floats = image->ScanLineFloat(2);
    ASSERT_NE(floats, nullptr);
    // For this 8-bit image the first float of a pixel is a colour, scaled by 255, and not the
    // alpha 1 that leads the rows of the 16-bit grey and float images above.
    EXPECT_FLOAT_EQ(floats[4 * 15], 200 / 255.0f);
    image->Resize(0, 0);  // FreeImage refuses: nothing changes
    EXPECT_EQ(image->Width(), 16u);
}

// Text, an absent file and a null path must each give a null source. A destination is created even
// for a path that does not exist yet, but it rejects a null frame with -1 and names no types.
TEST(QFIFreeImage, FormatRefusesFilesFreeImageDoesNotKnowAndAlwaysGivesADestination)
{
    TempFolder folder("qfimage-test");
    QFIFreeImageFormat format;
    EXPECT_TRUE(format.IsSource());
    EXPECT_TRUE(format.IsDestination());
    EXPECT_EQ(format.SourceFromFile(folder.Write("text.txt", "just some words").c_str()), nullptr);
    EXPECT_EQ(format.SourceFromFile(folder.File("missing.png").c_str()), nullptr);
    EXPECT_EQ(format.SourceFromFile(nullptr), nullptr);
    std::unique_ptr<QFImageDestination> destination(format.DestinationFromFile(folder.File("x.png").c_str()));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->AppendFrame(nullptr), -1);
    EXPECT_EQ(destination->Types(), nullptr);
    EXPECT_FALSE(destination->CanSaveTiled());
}
