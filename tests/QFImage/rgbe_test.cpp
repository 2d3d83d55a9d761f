// Radiance files: headers with and without information, pixel conversion, the scan-line run
// encoder's packets, the reader's format errors, and ImageMagick reading what we write.
#include "QFImage/rgbe.h"

#include "tests/QFImage/qfimage_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen does not lead to
// fclose on null.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A stream over bytes in memory, for reading.
File Reading(const std::string& bytes)
{
    // The stream is written and then rewound, which also is the step C requires between writing
    // and reading one stream. In calls such as Reading(text).get() the temporary lives to the end
    // of the full expression, so the file stays open during the read and closes right after it.
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return File(file);
}

// Everything written to a fresh stream by the call.
template <class Write>
std::string Written(Write write)
{
    File file(std::tmpfile());
    write(file.get());
    std::fflush(file.get());
    // The position after the last write is the number of bytes written, so it has to be taken
    // before the rewind.
    std::string bytes(size_t(std::ftell(file.get())), '\0');
    std::rewind(file.get());
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    return bytes;
}

// Runs the call with standard error captured; returns what it printed.
template <class Call>
std::string StandardError(Call call)
{
    // GoogleTest allows one capture of standard error at a time, so these calls must not be
    // nested.
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}

// Builds the string byte by byte because the expected data contains zeros, at which a string made
// from a plain literal would end.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(uint8_t(v)));
    return bytes;
}

}  // namespace

TEST(Rgbe, HeaderRoundTrips)
{
    // The call takes width then height, while the size line puts height first: 7 and 3 become "-Y
    // 3 +X 7".
    const std::string plain = Written([](FILE* f) { EXPECT_EQ(RGBE_WriteHeader(f, 7, 3, nullptr), 0); });
    EXPECT_EQ(plain, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 7\n");
    RgbeHeaderInfo info;
    int width = 0, height = 0;
    ASSERT_EQ(RGBE_ReadHeader(Reading(plain).get(), &width, &height, &info), 0);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    // The file named no gamma or exposure. Both fields read 1.0 and their bits stay clear, so
    // `valid` is what tells a default from a value that was in the file.
    EXPECT_EQ(info.valid, RGBE_VALID_PROGRAMTYPE);
    EXPECT_STREQ(info.programtype, "RADIANCE");
    EXPECT_EQ(info.gamma, 1.0f);
    EXPECT_EQ(info.exposure, 1.0f);

    RgbeHeaderInfo given{RGBE_VALID_PROGRAMTYPE | RGBE_VALID_GAMMA | RGBE_VALID_EXPOSURE, "RGBE", 2.2f, 0.5f};
    const std::string full = Written([&](FILE* f) { EXPECT_EQ(RGBE_WriteHeader(f, 2, 1, &given), 0); });
    EXPECT_EQ(full, "#?RGBE\nGAMMA=2.2\nEXPOSURE=0.5\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n");
    // The second text swaps the two values and adds a SOFTWARE line: order must not matter, and a
    // line the reader has no field for is passed over.
    for (const std::string& text :
         {full, std::string(
                    "#?RGBE\nEXPOSURE=0.5\nGAMMA=2.2\nSOFTWARE=x\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n")}) {
        ASSERT_EQ(RGBE_ReadHeader(Reading(text).get(), &width, &height, &info), 0) << text;
        EXPECT_EQ(info.valid, RGBE_VALID_PROGRAMTYPE | RGBE_VALID_GAMMA | RGBE_VALID_EXPOSURE);
        EXPECT_STREQ(info.programtype, "RGBE");
        EXPECT_FLOAT_EQ(info.gamma, 2.2f);
        EXPECT_FLOAT_EQ(info.exposure, 0.5f);
    }
    // The header information is optional when reading; null still gives the size.
    ASSERT_EQ(RGBE_ReadHeader(Reading(full).get(), &width, &height, nullptr), 0);
}

TEST(Rgbe, HeaderFaultsNameThemselves)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text breaks one rule: no FORMAT line, no blank line after it, or a size line that
    // starts with X. The reader accepts only the "-Y height +X width" form, so the last one counts
    // as having no size at all.
    const Case cases[] = {
        {"#?RADIANCE\n\n-Y 1 +X 1\n", "RGBE bad file format: no FORMAT specifier found\n"},
        {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n-Y 1 +X 1\n",
         "RGBE bad file format: missing blank line after FORMAT specifier\n"},
        {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+X 1 -Y 1\n",
         "RGBE bad file format: missing image size specifier\n"},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        int result = 0;
        const std::string printed =
            StandardError([&] { result = RGBE_ReadHeader(Reading(c.text).get(), &width, &height, nullptr); });
        EXPECT_EQ(result, -1) << c.text;
        EXPECT_EQ(printed, c.message) << c.text;
    }
    int width = 0, height = 0;
    const std::string printed =
        StandardError([&] { EXPECT_EQ(RGBE_ReadHeader(Reading("").get(), &width, &height, nullptr), -1); });
    // An empty stream is a read failure, not a format fault. Only the start of the message is
    // compared, leaving the rest of it free.
    EXPECT_EQ(printed.rfind("RGBE read error", 0), 0u) << printed;
}

TEST(Rgbe, PixelsConvertBothWays)
{
    uint8_t rgbe[4];
    // The largest channel sets the shared exponent. 1.0 is 0.5 * 2^1, so its mantissa is 0.5 * 256
    // = 128 and the exponent byte is 1 + 128 = 129. At the same scale 0.5 gives 64 and 0.25 gives
    // 32, and all three come back exactly.
    float2rgbe(rgbe, 1.0f, 0.5f, 0.25f);
    EXPECT_EQ(std::vector<uint8_t>(rgbe, rgbe + 4), (std::vector<uint8_t>{128, 64, 32, 129}));
    float r, g, b;
    rgbe2float(&r, &g, &b, rgbe);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.25f);
    // Zero, negative, extremely small and NaN pixels all become four zero bytes.
    for (const float black : {0.0f, -1.0f, 1e-33f, NAN}) {
        float2rgbe(rgbe, black, black, black);
        EXPECT_EQ(std::vector<uint8_t>(rgbe, rgbe + 4), std::vector<uint8_t>(4, 0)) << black;
    }
    // Only the red byte is checked, so this test fixes no encoding for the infinite channel.
    float2rgbe(rgbe, -2.0f, 4.0f, INFINITY);
    EXPECT_EQ(rgbe[0], 0) << "negative channels give 0";
    // An exponent byte of 0 means black, whatever the mantissas hold: 10, 20, 30 must not leak
    // into the result.
    const uint8_t zero[4] = {10, 20, 30, 0};
    rgbe2float(&r, &g, &b, zero);
    EXPECT_EQ(r + g + b, 0.0f);
}

TEST(Rgbe, NarrowImagesAreFlatWideOnesMarked)
{
    // Width 8 is the smallest that gets run-length coding. One pixel less is written flat, at 4
    // bytes a pixel.
    std::vector<float> seven(7 * 3, 0.5f), eight(8 * 3, 0.5f);
    const std::string flat =
        Written([&](FILE* f) { EXPECT_EQ(RGBE_WritePixels_RLE(f, seven.data(), 7, 1), 0); });
    EXPECT_EQ(flat.size(), 7u * 4);
    EXPECT_EQ(flat.substr(0, 4), Bytes({128, 128, 128, 128}));
    const std::string marked =
        Written([&](FILE* f) { EXPECT_EQ(RGBE_WritePixels_RLE(f, eight.data(), 8, 1), 0); });
    // The scan line opens with 2, 2 and the width in two bytes, 0 and 8. Then come the red, green,
    // blue and exponent planes, each one run: 136 is 128 + 8 repeats, followed by the value 128.
    EXPECT_EQ(marked, Bytes({2, 2, 0, 8, 136, 128, 136, 128, 136, 128, 136, 128}));
    std::vector<float> back(8 * 3, -1.0f);
    ASSERT_EQ(RGBE_ReadPixels_RLE(Reading(marked).get(), back.data(), 8, 1), 0);
    EXPECT_EQ(back, eight);
    // A file of width 8 written flat is read flat.
    const std::string flatEight =
        Written([&](FILE* f) { EXPECT_EQ(RGBE_WritePixels(f, eight.data(), 8), 0); });
    std::fill(back.begin(), back.end(), -1.0f);
    // The reader decides by the first four bytes. Here they are an ordinary pixel, 128 four times,
    // without the 2, 2 mark, so it falls back to flat pixels even at a width that could be coded.
    ASSERT_EQ(RGBE_ReadPixels_RLE(Reading(flatEight).get(), back.data(), 8, 1), 0);
    EXPECT_EQ(back, eight);
}

TEST(Rgbe, PlanesEncodeAsRunsAndLiterals)
{
    // Pixels (f, f, f) with f = 2^(e - 129) have mantissas 128 and exponent byte e, so the exponent
    // plane, the last of a scan line, carries the plane under test.
    struct Case {
        const char* name;
        std::vector<uint8_t> exponents;
        std::string packets;
    };
    // A count above 128 is a run of count - 128 equal bytes; a smaller one announces that many
    // literals. A run holds at most 127, so 200 equal bytes split into 255 (127) and 201 (73). In
    // the second case the pair of 101s directly before a long run becomes a run of its own, 130,
    // while the unequal 109 and 108 at the end go out as 2 literals.
    const Case cases[] = {
        {"200 equal", std::vector<uint8_t>(200, 120), Bytes({255, 120, 201, 120})},
        {"short run before a long one",
         {101, 101, 105, 105, 105, 105, 109, 108},
         Bytes({130, 101, 132, 105, 2, 109, 108})},
        {"literal before a run",
         {101, 102, 103, 107, 107, 107, 107, 107},
         Bytes({3, 101, 102, 103, 133, 107})},
    };
    for (const Case& c : cases) {
        const int width = int(c.exponents.size());
        std::vector<float> pixels;
        // Exponent byte 120 comes from 2^-9, which is 0.5 * 2^-8, and -8 + 128 = 120.
        for (uint8_t e : c.exponents)
            pixels.insert(pixels.end(), 3, std::ldexp(1.0f, int(e) - 129));
        const std::string written =
            Written([&](FILE* f) { EXPECT_EQ(RGBE_WritePixels_RLE(f, pixels.data(), width, 1), 0); });
        // Also guards the subtraction below, which would wrap around if the output were shorter
        // than the expected packets.
        ASSERT_GT(written.size(), c.packets.size()) << c.name;
        EXPECT_EQ(written.substr(0, 4), Bytes({2, 2, width >> 8, width & 0xFF})) << c.name;
        EXPECT_EQ(written.substr(written.size() - c.packets.size()), c.packets) << c.name;
        std::vector<float> back(pixels.size(), -1.0f);
        ASSERT_EQ(RGBE_ReadPixels_RLE(Reading(written).get(), back.data(), width, 1), 0) << c.name;
        EXPECT_EQ(back, pixels) << c.name;
    }
}

TEST(Rgbe, ScanLineFaultsNameThemselves)
{
    std::vector<float> pixels(8 * 3);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The faults sit in the first plane of an 8-pixel line. 128 is a run of length 0, which would
    // make no progress; 137 is a run of 9 and 9 announces 9 literals, both one more than the plane
    // has room for.
    const Case cases[] = {
        {"other width", Bytes({2, 2, 0, 9}), "RGBE bad file format: wrong scanline width\n"},
        {"zero run", Bytes({2, 2, 0, 8, 128, 1}), "RGBE bad file format: bad scanline data\n"},
        {"run past the plane", Bytes({2, 2, 0, 8, 137, 1}), "RGBE bad file format: bad scanline data\n"},
        {"literal past the plane", Bytes({2, 2, 0, 8, 9, 1}), "RGBE bad file format: bad scanline data\n"},
    };
    for (const Case& c : cases) {
        int result = 0;
        const std::string printed =
            StandardError([&] { result = RGBE_ReadPixels_RLE(Reading(c.bytes).get(), pixels.data(), 8, 1); });
        EXPECT_EQ(result, -1) << c.name;
        EXPECT_EQ(printed, c.message) << c.name;
    }
    const std::string printed = StandardError([&] {
        // The run 136, 1 fills the first plane correctly and then the data ends. That must be
        // reported as a read error, not as bad scan-line data.
        EXPECT_EQ(RGBE_ReadPixels_RLE(Reading(Bytes({2, 2, 0, 8, 136, 1})).get(), pixels.data(), 8, 1), -1);
    });
    EXPECT_EQ(printed.rfind("RGBE read error", 0), 0u) << printed;
}

TEST(Rgbe, ImageMagickReadsOurFile)
{
    if (!qfimage_test::HaveMagick())
        GTEST_SKIP() << "ImageMagick is not installed (tools/install-deps installs it)";
    TempFolder folder("qfimage-test");
    std::vector<float> pixels(8 * 2 * 3);
    // The values are multiples of 1/8 from 0 to 1. The extra 0.25 falls on every third value,
    // which is red, so the channels differ and a mix-up of them would show.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 7) / 8.0f + (i % 3 == 0 ? 0.25f : 0.0f);
    const std::string path = folder.File("eight.hdr");
    {
        // The block closes the file before convert runs, so that buffered bytes have reached it.
        File file(std::fopen(path.c_str(), "wb"));
        ASSERT_TRUE(file);
        ASSERT_EQ(RGBE_WriteHeader(file.get(), 8, 2, nullptr), 0);
        ASSERT_EQ(RGBE_WritePixels_RLE(file.get(), pixels.data(), 8, 2), 0);
    }
    // ImageMagick's own decode as floats.
    const std::string raw = folder.File("eight.raw");
    std::string output;
    // The file's values are linear: read them as they stand, not converted to sRGB.
    ASSERT_TRUE(
        qfimage_test::Convert({path, "-set", "colorspace", "sRGB", "-define", "quantum:format=floating-point",
                               "-depth", "32", "-endian", "LSB", "rgb:" + raw},
                              &output))
        << output;
    const std::string bytes = TempFolder::Read(raw);
    ASSERT_EQ(bytes.size(), pixels.size() * 4);
    std::vector<float> magick(pixels.size());
    // The raw file was requested with the least significant byte first, so copying the bytes
    // straight into floats relies on a little-endian machine.
    std::memcpy(magick.data(), bytes.data(), bytes.size());
    std::vector<float> ours(pixels.size());
    {
        File file(std::fopen(path.c_str(), "rb"));
        int width = 0, height = 0;
        ASSERT_EQ(RGBE_ReadHeader(file.get(), &width, &height, nullptr), 0);
        ASSERT_EQ(RGBE_ReadPixels_RLE(file.get(), ours.data(), 8, 2), 0);
    }
    // ImageMagick is compared with our own decode of the same file, and that decode with the
    // original pixels, so a failure shows which side is off. The second bound grows with the value
    // because mantissas have 8 bits: at 0.5 it is about 0.0039, and 1e-6 is what remains for a
    // pixel of 0.
    for (size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_NEAR(magick[i], ours[i], 2.0 / 65535) << i;
        EXPECT_NEAR(ours[i], pixels[i], pixels[i] / 128 + 1e-6) << i;
    }
}
