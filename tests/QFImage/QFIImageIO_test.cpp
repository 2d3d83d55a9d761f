// The system image format over our PAM decoder: files ImageMagick converts into PAM, checked against
// identify's pixels, with premultiplied alpha, and damaged or unsupported headers.
#include "QFImage/QFIImageIO.h"

#include "tests/QFImage/qfimage_test_support.h"

#include <FreeImage.h>
#include <ImfVersion.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using qfimage_test::MagickTest;

namespace {

// identify's "%[pixel:...]" answers: srgb(r,g,b), srgba(r,g,b,a) (alpha 0 to 1), gray(v), graya(v,a).
// Colour names are not parsed: the tests' pixels avoid named colours.
bool ParseMagickPixel(const std::string& text, int rgba[4])
{
    // Text without parentheses, such as a bare colour name, is refused here, and the caller's
    // ASSERT_TRUE then prints the text.
    const size_t open = text.find('('), close = text.find(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    const std::string kind = text.substr(0, open);
    std::vector<double> values;
    // Takes what lies between the parentheses: for "srgb(17,200,90)" open is 4 and close is 14, so
    // nine characters, "17,200,90", are split at the commas.
    std::stringstream list(text.substr(open + 1, close - open - 1));
    for (std::string item; std::getline(list, item, ',');)
        values.push_back(std::stod(item));
    // The number of values must fit the kind, because the indexing below reads values[1] and
    // values[2] without a further check.
    if ((kind == "srgb" && values.size() == 3) || (kind == "gray" && values.size() == 1) ||
        (kind == "srgba" && values.size() == 4) || (kind == "graya" && values.size() == 2)) {
        const bool grey = kind[0] == 'g';
        const bool alpha = kind.back() == 'a';
        rgba[0] = int(values[0]);
        rgba[1] = int(grey ? values[0] : values[1]);
        rgba[2] = int(grey ? values[0] : values[2]);
        // Alpha is a fraction and is rounded to a byte: 0.502 gives 128.01 + 0.5, cut to 128. Text
        // without alpha counts as opaque.
        rgba[3] = alpha ? int(values.back() * 255.0 + 0.5) : 255;
        return true;
    }
    return false;
}

class QFIImageIOTest : public MagickTest {};

}  // namespace

// Each case goes from random pixels to a PNG, then to a PAM which the registry opens. The decoded
// rows are compared with what identify says about the PNG, so the expected values do not pass
// through the PAM.
TEST_F(QFIImageIOTest, PamFilesReadAsPremultipliedBgraMatchingIdentify)
{
    const int width = 5, height = 3;
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(29);
    std::vector<uint8_t> rgba(width * height * 4);
    // Samples lie between 17 and 236, so no channel is 0 or 255 until the next loop sets some
    // alphas to 255.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(17 + random() % 220);
    // Of the 15 pixels, 8 become opaque and have their colours compared; the other 7 keep a
    // partial alpha for the premultiplied bound.
    for (int p = 0; p < width * height; p += 2)
        rgba[4 * p + 3] = 255;  // every other pixel opaque
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* tupleType;
        const char* prefix;
        const char* via;  // an intermediate file type: ImageMagick writes grey PAM from PGM only
    };
    // The two cases with "-alpha off" should come back opaque throughout, so all their pixels take
    // the exact colour comparison below.
    const Case cases[] = {
        {"rgba", {}, "RGB_ALPHA", "PNG32:", ""},
        {"rgb", {"-alpha", "off"}, "RGB", "PNG24:", ""},
        {"grey",
         {"-alpha", "off", "-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0"},
         "GRAYSCALE",
         "",
         ".pgm"},
        {"greyalpha",
         {"-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=4"},
         "GRAYSCALE_ALPHA",
         "",
         ""},
    };
    for (const Case& c : cases) {
        const std::string png =
            FromRgba(rgba, width, height, std::string(c.name) + ".png", c.options, c.prefix);
        std::string output;
        const std::string pam = File(std::string(c.name) + ".pam");
        std::string from = png;
        // An empty via is a pointer to the terminating zero, so this is false and the PNG is
        // converted directly.
        if (*c.via) {
            from = File(std::string(c.name) + c.via);
            ASSERT_TRUE(qfimage_test::Convert({png, from}, &output)) << output;
        }
        ASSERT_TRUE(qfimage_test::Convert({from, pam}, &output)) << output;
        // Proves that ImageMagick wrote the tuple type this case is about; otherwise two cases
        // could end up testing the same layout unnoticed.
        ASSERT_NE(TempFolder::Read(pam).find(std::string("TUPLTYPE ") + c.tupleType + "\n"),
                  std::string::npos)
            << c.name;
        // Neither FreeImage nor OpenEXR claims the file, so the registry's third format reads it.
        EXPECT_EQ(FreeImage_GetFileType(pam.c_str(), 0), FIF_UNKNOWN) << c.name;
        EXPECT_FALSE(Imf::isImfMagic(TempFolder::Read(pam).c_str())) << c.name;
        std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(pam.c_str()));
        // The cast gives null both for a missing source and for one made by another format, so
        // this one check covers both.
        ASSERT_NE(dynamic_cast<QFIImageIOSource*>(source.get()), nullptr) << c.name;
        EXPECT_EQ(source->Count(), 1);
        EXPECT_STREQ(source->Type(), "pct");
        // Sizes start at zero so that the values checked below must have been filled in by
        // ImageSize, whose result 0 means success.
        uint32_t w = 0, h = 0, bits = 0;
        ASSERT_EQ(source->ImageSize(0, w, h, bits), 0) << c.name;
        EXPECT_EQ(w, uint32_t(width));
        EXPECT_EQ(h, uint32_t(height));
        // Grey and RGB files also report 32 bits: every tuple type is delivered as four-channel
        // BGRA.
        EXPECT_EQ(bits, 32u);
        // Count is 1, so index 0 is the sole image and the next index gives null.
        EXPECT_EQ(source->Image(1), nullptr);
        std::unique_ptr<QFImage> image(source->Image(0));
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->BPP(), 32u);
        EXPECT_EQ(image->Order(), QFImage::eOrderBGRA);
        EXPECT_EQ(image->RowBytes(), width * 4);
        EXPECT_EQ(image->DpiX(), 72);

        // One escape per pixel, each ending in a newline, lets a single identify call answer for
        // the whole image. The comparison loops below must keep this order, rows outside and
        // columns inside, since they take one line per pixel.
        std::string format;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                format += "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]\n";
        std::stringstream pixels(qfimage_test::Identify({"-format", format, png}));
        for (uint32_t y = 0; y < uint32_t(height); ++y) {
            const uint8_t* raw = image->ScanLine(y);
            // ScanLine32 holds the same row with the bytes of each pixel reversed, alpha first.
            // Both pointers are in use together, so fetching this one must not disturb the raw
            // row.
            const uint8_t* reversed = reinterpret_cast<const uint8_t*>(image->ScanLine32(y));
            ASSERT_NE(raw, nullptr);
            ASSERT_NE(reversed, nullptr);
            for (uint32_t x = 0; x < uint32_t(width); ++x) {
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(reversed[4 * x + k], raw[4 * x + 3 - k]) << c.name;
                std::string text;
                std::getline(pixels, text);
                int want[4];
                ASSERT_TRUE(ParseMagickPixel(text, want)) << c.name << ": " << text;
                const uint8_t* got = raw + 4 * x;
                EXPECT_NEAR(got[3], want[3], 1) << c.name << " " << x << "," << y;
                // Multiplying by an alpha of 255 leaves the colour as it was, so opaque pixels can
                // be compared directly. The row is BGRA and want is RGBA, hence the crossed
                // indexes 0 and 2.
                if (want[3] == 255) {
                    EXPECT_NEAR(got[0], want[2], 1) << c.name << " " << x << "," << y << " " << text;
                    EXPECT_NEAR(got[1], want[1], 1) << c.name << " " << x << "," << y << " " << text;
                    EXPECT_NEAR(got[2], want[0], 1) << c.name << " " << x << "," << y << " " << text;
                } else {
                    // A premultiplied colour cannot exceed its alpha, since c x a / 255 is at most
                    // a. The exact rounding is checked in the next test with fixed numbers.
                    for (int k = 0; k < 3; ++k)
                        EXPECT_LE(got[k], got[3]) << c.name << " premultiplied";
                }
            }
        }
    }
}

TEST_F(QFIImageIOTest, ColourIsPremultipliedRounded)
{
    const std::string pam = File("alpha.pam");
    // The samples need the explicit length 12: they contain zero bytes, and without it the string
    // would end after five. The comment line in the header must be skipped by the decoder.
    const std::string bytes =
        std::string("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\n# a comment\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
        std::string(
            "\xC8\x64\x01\x80"
            "\xFF\x00\x10\x00"
            "\x0A\x14\x1E\xFF",
            12);
    qfimage_test::WriteFile(pam, bytes.data(), bytes.size());
    // The format object is a temporary that is gone after this statement, so the source must work
    // without it.
    std::unique_ptr<QFImageSource> source(QFIImageIOFormat().SourceFromFile(pam.c_str()));
    ASSERT_NE(source, nullptr);
    std::unique_ptr<QFImage> image(source->Image(0));
    ASSERT_NE(image, nullptr);
    // The first pixel is 200, 100, 1 with alpha 128: red (25600 + 127) / 255 = 100, green (12800 +
    // 127) / 255 = 50, blue (128 + 127) / 255 = 1. Without the 127, blue would drop to 0. Alpha 0
    // clears the second pixel and alpha 255 keeps the third.
    const uint8_t* row = image->ScanLine(0);
    // (c x a + 127) / 255 into blue, green, red, alpha.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 12),
              (std::vector<uint8_t>{1, 50, 100, 128, 0, 0, 0, 0, 30, 20, 10, 255}));
    const float* floats = image->ScanLineFloat(0);
    ASSERT_NE(floats, nullptr);
    EXPECT_FLOAT_EQ(floats[0], 128 / 255.0f) << "float rows over the reversed row: alpha first";
}

TEST_F(QFIImageIOTest, HeadersItCannotReadAreRefused)
{
    // This header promises 2 x 2 x 3 = 12 sample bytes; the first case supplies ten.
    const std::string good = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool source;  // a source is made; its image still fails when the samples are short
    };
    // The sixteen-bit and depth cases carry as many bytes as their headers ask for, 24 and 16, so
    // it is the header that gets them refused. Short samples alone do not prevent a source, as the
    // first case shows.
    const Case cases[] = {
        {"short samples", good + "0123456789", true},
        {"sixteen-bit",
         "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n" + std::string(24, 'x'),
         false},
        {"depth differs",
         "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + std::string(16, 'x'), false},
        {"huge", "P7\nWIDTH 4000000\nHEIGHT 4000000\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", false},
        {"zero width", "P7\nWIDTH 0\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", false},
        {"unknown tuple", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x01",
         false},
        {"no end", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\n", false},
        {"endless comment", "P7\n#" + std::string(10000, 'c'), false},
        {"plain PPM", "P6\n2 2\n255\n" + std::string(12, 'x'), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::string path = mFolder.Write("bad.pam", c.bytes);
        std::unique_ptr<QFImageSource> source(QFIImageIOFormat().SourceFromFile(path.c_str()));
        EXPECT_EQ(source != nullptr, c.source) << c.name;
        // Refused files are done here; the checks below run for the short samples, where the
        // failure shows up as result 3 from ImageSize and a null image.
        if (!source)
            continue;
        uint32_t w = 0, h = 0, bits = 0;
        EXPECT_EQ(source->ImageSize(0, w, h, bits), 3) << c.name;
        EXPECT_EQ(source->Image(0), nullptr) << c.name;
    }
    // A path that was not written gives null, just like a bad header.
    EXPECT_EQ(QFIImageIOFormat().SourceFromFile(File("missing.pam").c_str()), nullptr);
    EXPECT_FALSE(QFIImageIOFormat().IsDestination());
}
