/*
 * Checks the JPEG plugin at two levels: directly through its JPEG_ functions, and through
 * RV_ImageIo, which finds it once the fixture has registered the plugins. Two helpers call libjpeg
 * themselves, one to write samples in a chosen colour space and one to decode a file, so the
 * plugin is measured against something other than itself. Corpus pictures are compared with that
 * decode and with a stored reference, and generated ones test scaling, colour conversion and
 * refusals. Lossy results are compared within a tolerance, while alpha is expected to be exactly
 * 255.
 */
#include "rv_imageio/rv_jpegplugin.h"

#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <vector>

using imageio_test::Rgba;
using imageio_test::TempDir;
using imageio_test::ToRgba;

namespace {

// Ends in a slash because file names are appended directly. The path is relative to the working
// directory.
const std::string kJpegCorpus = "../shared/corpora/jpeg/";

// Encodes samples (width × height × components) with libjpeg's defaults; for known-good input only.
void WriteSamplesJpeg(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
                      const std::vector<uint8_t>& samples)
{
    FILE* file = fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this helper; the calling test goes on and fails later, when it
    // loads the file.
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Must be set before the compressor is created, since creation can already report errors. The
    // standard handler ends the process on a fatal error, which is why this helper takes only good
    // input.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // Chooses the colour space of the file from in_color_space, so the input fields have to be set
    // first. It also resets the quality, so the quality call follows it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < height; y++) {
        // Widening y first makes the whole product size_t. libjpeg takes rows through a pointer to
        // non-const data but only reads them when compressing, hence the cast.
        JSAMPROW row = const_cast<JSAMPROW>(&samples[size_t(y) * width * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes out the data still buffered and the end marker, so it has to come before the
    // compressor is destroyed and the file closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(file);
}

class JpegPluginTest : public ::testing::Test {
protected:
    // RV_ImageIo needs the registration. The tests that call JPEG_ functions directly share it.
    void SetUp() override { RV_ImageIo::InitImageLoader(); }

    // Announced size of a JPEG read started with maxSize; the handle is cancelled.
    void StartSize(const std::string& path, long maxSize, long* width, long* height)
    {
        unsigned long handle = 0;
        // Starts as true so that the check below proves that the call wrote false.
        bool hasAlpha = true;
        ASSERT_TRUE(JPEG_StartImgRead(0, path.c_str(), maxSize, &handle, width, height, &hasAlpha));
        EXPECT_FALSE(hasAlpha);
        // Nothing was read from the handle, so it is given back by cancelling. The leading 0 is
        // the JPEG read type, the same as in the start call.
        JPEG_CancelImgRead(0, handle);
    }

    TempDir fDir;
};

TEST_F(JpegPluginTest, TypeTables)
{
    VELMORA_REQUIRE_CORPUS();
    EXPECT_EQ(JPEG_ReadTypeCount(), 4);
    const char* const mimes[] = {"image/jpeg", "image/x-bmp", "image/gif", "image/x-targa"};
    const char* const readExtensions[] = {"jpg", "bmp", "gif", "tga"};
    for (long i = 0; i < 4; i++) {
        EXPECT_STREQ(JPEG_GetReadType(i), mimes[i]);
        EXPECT_STREQ(JPEG_GetReadExtn(i), readExtensions[i]);
    }
    // An index past the end and a negative one both give a null pointer.
    EXPECT_EQ(JPEG_GetReadType(4), nullptr);
    EXPECT_EQ(JPEG_GetReadExtn(-1), nullptr);

    // GIF can be read but not written, so the numbering differs between the tables: Targa is type
    // 3 for reading and type 2 for writing.
    EXPECT_EQ(JPEG_WriteTypeCount(), 3);
    const char* const names[] = {"JPEG", "BMP", "Targa"};
    const char* const writeExtensions[] = {"jpg", "bmp", "tga"};
    for (long i = 0; i < 3; i++) {
        EXPECT_STREQ(JPEG_GetWriteName(i), names[i]);
        EXPECT_STREQ(JPEG_GetWriteExtn(i), writeExtensions[i]);
    }
    EXPECT_EQ(JPEG_GetWriteName(3), nullptr);

    unsigned long handle = 0;
    long width = 0;
    long height = 0;
    bool hasAlpha = false;
    // The file is a good JPEG, so the read can be refused only because type 4 is past the last
    // one.
    EXPECT_FALSE(
        JPEG_StartImgRead(4, (kJpegCorpus + "testorig.jpg").c_str(), 0, &handle, &width, &height, &hasAlpha));
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(2, 2, 32), RV_OK);
    RV_image d;
    image.FillImage(&d);
    // In the same way, the picture is valid and only write type 3 is out of range.
    EXPECT_FALSE(JPEG_WriteImgFile(3, fDir.File("x.jpg").c_str(), &d, false, 90));
}

// libjpeg's own decode with its default settings, as RGBA; for known-good files only.
Rgba DecodeWithLibjpeg(const std::string& path)
{
    Rgba out;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty result, which no decoded picture can equal.
    if (!file)
        return out;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Belongs between these two calls: reading the header sets a default colour space, and
    // starting the decoder fixes the choice.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    // Filling with 255 sets alpha in advance; the row copy below writes only the first three bytes
    // of each pixel.
    out.pixels.assign(size_t(out.width) * out.height * 4, 255);
    std::vector<uint8_t> row(size_t(out.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read because jpeg_read_scanlines advances output_scanline.
        const int y = int(cinfo.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < out.width; x++)
            memcpy(&out.pixels[(size_t(y) * out.width + x) * 4], &row[size_t(x) * 3], 3);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return out;
}

// Every file of the JPEG corpus folder (the BMPs there are 24-bit pictures of the same suite).
TEST_F(JpegPluginTest, CorpusFolderReadsOrIsRefused)
{
    VELMORA_REQUIRE_CORPUS();
    const struct {
        const char* name;
        int result;
        int width, height;
        const char* why;
    } cases[] = {
        {"testorig.jpg", RV_OK, 227, 149, "baseline, 2 × 2 chroma subsampling"},
        {"testimgint.jpg", RV_OK, 227, 149, "integer DCT encoding"},
        {"testimgari.jpg", RV_OK, 227, 149, "arithmetic coding"},
        {"monkey12.jpg", RV_ERR_FILE_NOT_OPENED, 0, 0, "12-bit samples: this libjpeg reads 8 bits"},
        {"shira_bird8.bmp", RV_OK, 192, 144, "24-bit BMP"},
        {"vgl_6434_0018a.bmp", RV_OK, 119, 96, "24-bit BMP"},
        {"vgl_6548_0026a.bmp", RV_OK, 128, 95, "24-bit BMP"},
    };
    // The folder is listed so that a picture added to it without a row in the table makes the
    // count differ and the test fail.
    std::vector<std::string> listed = imageio_test::ListFiles(kJpegCorpus, ".jpg");
    const std::vector<std::string> bmps = imageio_test::ListFiles(kJpegCorpus, ".bmp");
    listed.insert(listed.end(), bmps.begin(), bmps.end());
    ASSERT_EQ(listed.size(), sizeof cases / sizeof cases[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.why);
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage((kJpegCorpus + c.name).c_str(), &image, 0, false), c.result);
        // A refused file must leave no pixels behind, so the size and pixel checks are skipped for
        // it.
        if (c.result != RV_OK) {
            EXPECT_FALSE(image.IsValid());
            continue;
        }
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
        // The last pixel is the furthest one in the buffer; its alpha must be opaque because
        // neither JPEG nor 24-bit BMP stores any.
        EXPECT_EQ(image.PixelPtr(c.width - 1, c.height - 1)[0], 255);
    }
}

TEST_F(JpegPluginTest, TestorigDecodesLikeLibjpegAndCloseToItsReference)
{
    VELMORA_REQUIRE_CORPUS();
    const std::string path = kJpegCorpus + "testorig.jpg";
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
    const Rgba got = ToRgba(image);
    // Exact equality holds only while the plugin decodes with libjpeg's default settings. Another
    // DCT method or another way of upsampling would show up here.
    EXPECT_TRUE(got.pixels == DecodeWithLibjpeg(path).pixels);

    // The reference was made by a decoder that upsamples the half-size chroma differently from
    // this libjpeg (a triangle filter): up to 3 apart on about 3 % of the samples, whatever DCT
    // method is chosen. Most samples are within 1.
    Rgba reference;
    ASSERT_TRUE(imageio_test::ReadPpm(kJpegCorpus + "testorig.ppm", &reference));
    // Equal sizes are required before the loop, which uses one index for both pictures.
    ASSERT_EQ(got.width, reference.width);
    ASSERT_EQ(got.height, reference.height);
    int worst = 0;
    size_t withinOne = 0;
    for (size_t i = 0; i < got.pixels.size(); i++) {
        const int d = std::abs(int(got.pixels[i]) - int(reference.pixels[i]));
        worst = std::max(worst, d);
        // Counts samples at most 1 apart. The loop runs over all four channels, alpha included.
        withinOne += d <= 1 ? 1 : 0;
    }
    EXPECT_LE(worst, 3);
    // The limit of 96 % leaves a little room beside the roughly 3 % that are known to differ more.
    EXPECT_GT(double(withinOne) / got.pixels.size(), 0.96);
}

TEST_F(JpegPluginTest, IntegerAndArithmeticCodedVariantsDecode)
{
    VELMORA_REQUIRE_CORPUS();
    Rgba reference;
    ASSERT_TRUE(imageio_test::ReadPpm(kJpegCorpus + "testorig.ppm", &reference));
    for (const char* name : {"testimgint.jpg", "testimgari.jpg"}) {
        SCOPED_TRACE(name);
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage((kJpegCorpus + name).c_str(), &image, 0, false), RV_OK);
        const Rgba got = ToRgba(image);
        ASSERT_EQ(got.width, reference.width);
        ASSERT_EQ(got.height, reference.height);
        // The same picture, encoded separately: close to the reference on average.
        double total = 0;
        for (size_t i = 0; i < got.pixels.size(); i++)
            total += std::abs(int(got.pixels[i]) - int(reference.pixels[i]));
        // At 227 × 149 pixels with four channels there are 135292 samples, so the summed
        // difference has to stay below 541168. An average allows single samples to be further off,
        // as two separate encodings require.
        EXPECT_LT(total / got.pixels.size(), 4.0);
    }
}

TEST_F(JpegPluginTest, LargeJpegDecodesAtTheReducedScale)
{
    RV_BaseImage big;
    ASSERT_EQ(big.Initialize(3000, 2000, 32), RV_OK);
    imageio_test::FillPattern(&big);
    const std::string path = fDir.File("big.jpg");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &big, RV_ImageIo::Format_JPEG, 75), RV_OK);

    // These are the sizes announced by the decoder, before the final fitting. The scale is the
    // smallest of 1/8, 1/4, 1/2 and 1 that keeps the longer side at or above the limit, so the
    // later stretch only has to shrink. For 700, an eighth would give 375, which is too small, and
    // a quarter gives 750.
    const struct {
        long maxSize, width, height;
    } cases[] = {
        {300, 375, 250},     // 3000 >= 8 × 300: 1/8
        {700, 750, 500},     // 3000 >= 4 × 700: 1/4
        {1000, 1500, 1000},  // 3000 >= 2 × 1000: 1/2
        {1600, 3000, 2000},  // 3000 < 2 × 1600: full size
        {3000, 3000, 2000},  // fits
        {0, 3000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxSize);
        // Zero matches no expected size, so a start that fails is also seen in the comparisons
        // below.
        long width = 0;
        long height = 0;
        StartSize(path, c.maxSize, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }

    RV_BaseImage image;
    // Both steps together: the decoder delivers 375 × 250 at 1/8, and the fitting brings it down
    // to 300 × 200.
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 300, false), RV_OK);
    EXPECT_EQ(image.Width(), 300);
    EXPECT_EQ(image.Height(), 200);
}

TEST_F(JpegPluginTest, GreyAndCmykJpegsBecomeRgb)
{
    const int size = 16;
    // One flat value over the whole picture keeps the compression error small, so a tolerance of 1
    // is enough.
    std::vector<uint8_t> grey(size * size, 77);
    WriteSamplesJpeg(fDir.File("grey.jpg"), size, size, 1, JCS_GRAYSCALE, grey);
    std::vector<uint8_t> cmyk;
    // Each pixel has the same four samples: 200, 100 and 50 for the colours and 128 for black. The
    // expected values below are worked out from these.
    for (int i = 0; i < size * size; i++)
        cmyk.insert(cmyk.end(), {200, 100, 50, 128});
    WriteSamplesJpeg(fDir.File("cmyk.jpg"), size, size, 4, JCS_CMYK, cmyk);

    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(fDir.File("grey.jpg").c_str(), &image, 0, false), RV_OK);
    const uint8_t* p = image.PixelPtr(5, 9);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 77, 1);
    // The three channels must be exactly equal, since a grey sample is repeated and not converted.
    EXPECT_EQ(p[1], p[2]);
    EXPECT_EQ(p[1], p[3]);

    // red = 128 × 1.17 × 200 / 255 = 117.5, green = 128 × 0.933 × 100 / 255 = 46.8,
    // blue = 128 × 0.921 × 50 / 255 = 23.1, each truncated.
    ASSERT_EQ(RV_ImageIo::LoadImage(fDir.File("cmyk.jpg").c_str(), &image, 0, false), RV_OK);
    // Fetched again because a pointer into the picture should not be kept across a load.
    p = image.PixelPtr(7, 3);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 117, 2);
    EXPECT_NEAR(p[2], 46, 2);
    EXPECT_NEAR(p[3], 23, 2);
}

// Two samples a pixel without a colour space name no colours; converted as three they would read
// one sample past each row (an even and an odd width).
TEST_F(JpegPluginTest, TwoSamplesAPixelAreRefused)
{
    for (const int width : {32, 7}) {
        SCOPED_TRACE(width);
        // Two samples for each pixel of three rows: 192 bytes at width 32 and 42 at width 7.
        const std::vector<uint8_t> samples(size_t(width) * 3 * 2, 90);
        const std::string path = fDir.File("two.jpg");
        WriteSamplesJpeg(path, width, 3, 2, JCS_UNKNOWN, samples);
        RV_BaseImage image;
        EXPECT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_ERR_FILE_NOT_OPENED);
        EXPECT_FALSE(image.IsValid());
        // A size limit must not get around the refusal. By the scaling rule tested above, width 32
        // with a limit of 4 qualifies for 1/8, since 32 >= 8 × 4, and width 7 for no reduction,
        // since 7 < 2 × 4.
        EXPECT_EQ(RV_ImageIo::LoadThumbnail(path.c_str(), &image, 4), RV_ERR_FILE_NOT_OPENED);
    }
}

TEST_F(JpegPluginTest, WrittenJpegReadsBackOpaqueAndClose)
{
    RV_BaseImage image;
    // Neither side is a multiple of 8: 33 = 4 × 8 + 1 and 17 = 2 × 8 + 1. The last blocks in both
    // directions are therefore only partly used.
    ASSERT_EQ(image.Initialize(33, 17, 32), RV_OK);
    for (int y = 0; y < 17; y++)
        for (int x = 0; x < 33; x++)
            memcpy(image.PixelPtr(x, y), "\x40\x20\x90\xE0", 4);
    const std::string path = fDir.File("flat.jpg");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_JPEG, 95), RV_OK);
    RV_BaseImage back;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &back, 0, false), RV_OK);
    ASSERT_EQ(back.Width(), 33);
    const uint8_t* p = back.PixelPtr(20, 10);
    // The alpha 0x40 of the source is lost because JPEG stores none, and the reader fills in 255.
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 0x20, 3);
    EXPECT_NEAR(p[2], 0x90, 3);
    EXPECT_NEAR(p[3], 0xE0, 3);
}

TEST_F(JpegPluginTest, WriterErrorsAreFailuresNotExits)
{
    RV_BaseImage wide;
    // A single row keeps the picture small, at 280000 bytes, while its width is over the limit.
    ASSERT_EQ(wide.Initialize(70000, 1, 32), RV_OK);  // beyond JPEG's 65500-pixel limit
    imageio_test::FillPattern(&wide);
    // libjpeg treats this size as a fatal error, and its standard handler would end the process.
    // Getting a result code back shows that the plugin handles the error itself.
    EXPECT_EQ(RV_ImageIo::SaveImage(fDir.File("wide.jpg").c_str(), &wide, RV_ImageIo::Format_JPEG, 90),
              RV_ERR_FILE_NOT_WRITTEN);
}

// Offset of the first baseline or progressive frame header's height field, or 0.
size_t FrameSizeOffset(const std::vector<uint8_t>& bytes)
{
    // Starts after the two bytes of the start marker. From the 0xFF of a frame header, the marker
    // takes 2 bytes, the length 2 and the precision 1, which puts the height at i + 5 and the
    // width at i + 7. The loop bound keeps all of these inside the data.
    for (size_t i = 2; i + 9 < bytes.size(); i++) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2))
            return i + 5;
    }
    // 0 can stand for "not found" because the earliest possible match gives 7.
    return 0;
}

TEST_F(JpegPluginTest, DamagedJpegs)
{
    VELMORA_REQUIRE_CORPUS();
    const std::vector<uint8_t> original = imageio_test::ReadFileBytes(kJpegCorpus + "testorig.jpg");
    // Makes sure the file was really read before it is halved and patched.
    ASSERT_GT(original.size(), 1000u);

    // Cut in the middle of the data: libjpeg warns and completes the picture.
    std::vector<uint8_t> cut(original.begin(), original.begin() + original.size() / 2);
    ASSERT_TRUE(imageio_test::WriteFileBytes(fDir.File("cut.jpg"), cut));
    RV_BaseImage image;
    EXPECT_EQ(RV_ImageIo::LoadImage(fDir.File("cut.jpg").c_str(), &image, 0, false), RV_OK);

    // A frame announcing 10000 × 10000 pixels over a few kilobytes of data.
    std::vector<uint8_t> huge = original;
    const size_t at = FrameSizeOffset(huge);
    // With an offset of 0 the copy below would overwrite the start marker, and the file would be
    // refused for a different reason.
    ASSERT_GT(at, 0u);
    // Height and then width, each with its high byte first: 0x2710 is 10000.
    const uint8_t size[4] = {0x27, 0x10, 0x27, 0x10};
    memcpy(&huge[at], size, 4);
    ASSERT_TRUE(imageio_test::WriteFileBytes(fDir.File("huge.jpg"), huge));
    // A separate picture, because image still holds the one completed from the cut file and would
    // be valid whatever this load did.
    RV_BaseImage refused;
    EXPECT_EQ(RV_ImageIo::LoadImage(fDir.File("huge.jpg").c_str(), &refused, 0, false),
              RV_ERR_FILE_NOT_OPENED);
    EXPECT_FALSE(refused.IsValid());

    // Not a JPEG at all.
    ASSERT_TRUE(imageio_test::WriteFileBytes(fDir.File("text.jpg"), {'h', 'e', 'l', 'l', 'o'}));
    // The extension leads to the JPEG reader, which finds no start marker in the five bytes and
    // refuses the file before any pixels are read.
    EXPECT_EQ(RV_ImageIo::LoadImage(fDir.File("text.jpg").c_str(), &refused, 0, false),
              RV_ERR_FILE_NOT_OPENED);
}

}  // namespace
