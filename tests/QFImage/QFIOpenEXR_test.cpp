// The OpenEXR back end on files the test writes through the library: gamma-corrected bytes, linear
// float rows, the two blits, the header's sizes (checked with exrheader) and damaged files.
#include "QFImage/QFIOpenEXR.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Linear colour as the tests state it; Write rounds each value to half precision.
struct Pixel {
    float r, g, b, a;
};

// Tests write a file with the library, open it through the format under test and compare pixels.
// Each test gets a folder and a format object of its own.
class QFIOpenEXRTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.Made()); }

    // A half RGBA file of the pixels, rows top first; gamma < 0 writes no "korvuGamma".
    std::string Write(const std::string& name, int width, int height, const std::vector<Pixel>& pixels,
                      float gamma = -1.0f, Imf::RgbaChannels channels = Imf::WRITE_RGBA,
                      Imath::V2i origin = Imath::V2i(0, 0))
    {
        const std::string path = mFolder.File(name);
        // The window includes its last row and column. It serves as both display and data window,
        // so moving the origin moves the two together.
        const Imath::Box2i window(origin, origin + Imath::V2i(width - 1, height - 1));
        Imf::Header header(window, window);
        if (gamma >= 0.0f)
            header.insert("korvuGamma", Imf::FloatAttribute(gamma));
        std::vector<Imf::Rgba> halves;
        for (const Pixel& p : pixels)
            halves.emplace_back(p.r, p.g, p.b, p.a);
        Imf::RgbaOutputFile file(path.c_str(), header, channels);
        // The library finds pixel (x, y) from absolute window coordinates, so the base is shifted
        // until the origin falls on halves[0]. For origin (5, 7) and width 3 that is 7 * 3 + 5 =
        // 26 pixels of 8 bytes, 208 bytes before the data; for (-3, -2) it is 72 bytes after it.
        // Integers are used because such an address may lie outside the vector.
        const intptr_t base = reinterpret_cast<intptr_t>(halves.data()) -
                              intptr_t((int64_t(origin.y) * width + origin.x) * int64_t(sizeof(Imf::Rgba)));
        file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, size_t(width));
        file.writePixels(height);
        return path;
    }

    // The source is destroyed on return, so the image has to work without it. A file the format
    // doesn't recognise gives null.
    std::unique_ptr<QFImage> Open(const std::string& path)
    {
        std::unique_ptr<QFImageSource> source(mFormat.SourceFromFile(path.c_str()));
        return std::unique_ptr<QFImage>(source ? source->Image(0) : nullptr);
    }

    TempFolder mFolder{"qfimage-test"};
    QFIOpenEXRFormat mFormat;
};

}  // namespace

TEST_F(QFIOpenEXRTest, BytesFollowTheGammaAttribute)
{
    // The second pixel tests the limits: 3 ends at 255, and -1 gives 0 for the first two gammas.
    // Gamma 0.5 means squaring, which turns -1 into 1 and so 255, while 0.25 becomes 0.0625 * 255
    // = 15.9, truncated to 15. Alpha 0.5 gives 127 in all three cases.
    const std::vector<Pixel> pixels = {{0.5f, 0.25f, 1.0f, 1.0f}, {-1.0f, 3.0f, 0.0f, 0.5f}};
    struct Case {
        const char* name;
        float gamma;                 // < 0: no attribute
        std::vector<uint8_t> bytes;  // red, green, blue, alpha of both pixels
    };
    // No attribute: colour^0.45454544 in half precision, x 255 in half precision, truncated:
    // 0.5 -> 0.72998 -> 186, 0.25 -> 0.53271 -> 135 (135.84 in half); alpha linear.
    const Case cases[] = {
        {"none.exr", -1.0f, {186, 135, 255, 255, 0, 255, 0, 127}},
        {"linear.exr", 1.0f, {127, 63, 255, 255, 0, 255, 0, 127}},
        {"square.exr", 0.5f, {63, 15, 255, 255, 255, 255, 0, 127}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QFImage> image = Open(Write(c.name, 2, 1, pixels, c.gamma));
        ASSERT_NE(image, nullptr) << c.name;
        const uint8_t* row = image->ScanLine(0);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(row, row + 8), c.bytes) << c.name;
        // Both calls hand out the same row memory, so the 32-bit view costs no second copy.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(image->ScanLine32(0)), row) << c.name;
        // The image has one row; a row past the end gives null instead of throwing.
        EXPECT_EQ(image->ScanLine(1), nullptr) << c.name;
    }
}

TEST_F(QFIOpenEXRTest, ReportsTheHeaderAndFloatRowsAreLinear)
{
    const std::vector<Pixel> pixels = {
        {0.5f, 0.25f, 2.0f, 0.75f}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
        {-0.5f, 0.125f, 8.0f, 0.0f}};
    const std::string path = Write("rgba.exr", 3, 2, pixels);
    std::unique_ptr<QFImageSource> source(mFormat.SourceFromFile(path.c_str()));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Count(), 1);
    EXPECT_STREQ(source->Type(), "exr");
    uint32_t width = 0, height = 0, bits = 0;
    // Index 5 lies beyond the single image, yet the call succeeds and reports the size in the
    // header.
    ASSERT_EQ(source->ImageSize(5, width, height, bits), 0);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    // Bits per pixel describe the file, four halves of 16 bits, and not the rows handed out.
    EXPECT_EQ(bits, 64u);
    std::unique_ptr<QFImage> image(source->Image(0));
    source.reset();  // the image reads through an input file of its own
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->BPP(), 64u);
    EXPECT_EQ(image->Channels(), 4);
    EXPECT_EQ(image->PixelType(), 4);
    EXPECT_EQ(image->Order(), QFImage::eOrderRGBA);
    EXPECT_EQ(image->DpiX(), 72);
    // Row bytes describe the float rows: 3 pixels * 4 floats * 4 bytes.
    EXPECT_EQ(image->RowBytes(), 48);
    // There is no pixel block to point at; callers have to go through the scan line methods.
    EXPECT_EQ(image->RawData(), nullptr);
    const float* row = image->ScanLineFloat(1);
    ASSERT_NE(row, nullptr);
    // Float pixels start with alpha, then red, green and blue, unlike the RGBA bytes. row + 8 is
    // the third pixel, whose -0.5 and 8 arrive without clamping or gamma.
    EXPECT_EQ(std::vector<float>(row + 8, row + 12), (std::vector<float>{0.0f, -0.5f, 0.125f, 8.0f}));
    row = image->ScanLineFloat(0);
    EXPECT_EQ(std::vector<float>(row, row + 4), (std::vector<float>{0.75f, 0.5f, 0.25f, 2.0f}));

    const std::string rgb = Write("rgb.exr", 3, 2, pixels, -1.0f, Imf::WRITE_RGB);
    // Float rows keep four values per pixel even for three channels, with alpha filled in as 1.
    // The pixel was given alpha 0.75, so a 1 here can't come from the input.
    std::unique_ptr<QFImage> three = Open(rgb);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->BPP(), 48u);
    EXPECT_EQ(three->Channels(), 3);
    row = three->ScanLineFloat(0);
    EXPECT_EQ(row[0], 1.0f) << "a file without alpha reads opaque";

    // exrheader, an independent reader, lists the same channels.
    if (!testtools::HaveTool("exrheader"))
        GTEST_SKIP() << "exrheader is not installed (tools/install-deps installs openexr)";
    struct Listed {
        std::string path;
        std::vector<std::string> channels;
    };
    for (const Listed& file : {Listed{path, {"A", "B", "G", "R"}}, Listed{rgb, {"B", "G", "R"}}}) {
        const testtools::ToolResult header = testtools::RunTool({"exrheader", file.path});
        ASSERT_EQ(header.status, 0) << header.out;
        size_t at = header.out.find("channels (type chlist):");
        ASSERT_NE(at, std::string::npos) << header.out;
        // Each search starts where the last one matched, so the order of the channels is checked
        // too. After a miss the position is npos, and the names that follow fail as well.
        for (const std::string& name : file.channels) {
            at = header.out.find("\n    " + name + ", 16-bit floating-point", at);
            EXPECT_NE(at, std::string::npos) << name << " in " << header.out;
        }
        EXPECT_EQ(header.out.find(", 32-bit"), std::string::npos) << header.out;
    }
}

TEST_F(QFIOpenEXRTest, BlitsPremultiplyIntoFloatRgbAndGammaCorrectIntoBytes)
{
    // Gamma 1 leaves the colours linear, and alpha 0.5 makes premultiplication visible: (1, 0.5,
    // 0) becomes (0.5, 0.25, 0).
    const std::vector<Pixel> pixels = {{1.0f, 0.5f, 0.0f, 0.5f}, {0.25f, 1.0f, 0.5f, 1.0f}};
    std::unique_ptr<QFImage> image = Open(Write("blit.exr", 2, 1, pixels, 1.0f));
    ASSERT_NE(image, nullptr);
    std::vector<float> floats(6, -1.0f);
    // The bitmap is laid over the vector, 2 pixels * 12 bytes a row, so the result of the blit can
    // be read straight from floats.
    QFIMemoryBitmap96 rgb(2, 1, floats.data(), 24, false, QFImage::eOrderBGR);
    image->BlitTo(&rgb);
    EXPECT_EQ(floats, (std::vector<float>{0.5f, 0.25f, 0.0f, 0.25f, 1.0f, 0.5f}));

    const uint8_t* bytes = image->ScanLine(0);
    // Copied out so that the comparisons below don't depend on what later blits do to the image's
    // own row memory.
    const std::vector<uint8_t> rgbaBytes(bytes, bytes + 8);
    std::vector<uint8_t> pixels32(8, 0);
    QFIMemoryBitmap32 bgra(2, 1, pixels32.data(), 8, false, QFImage::eOrderBGRA);
    image->BlitTo(&bgra);
    for (int p = 0; p < 2; ++p) {
        // Red and blue change places for a BGRA destination. The bytes are otherwise those of
        // ScanLine: gamma corrected, but not multiplied by alpha as the float blit's are.
        EXPECT_EQ(pixels32[4 * p], rgbaBytes[4 * p + 2]);
        EXPECT_EQ(pixels32[4 * p + 1], rgbaBytes[4 * p + 1]);
        EXPECT_EQ(pixels32[4 * p + 2], rgbaBytes[4 * p]);
        EXPECT_EQ(pixels32[4 * p + 3], rgbaBytes[4 * p + 3]);
    }
    std::vector<uint8_t> same(8, 0);
    QFIMemoryBitmap32 rgba(2, 1, same.data(), 8, false, QFImage::eOrderRGBA);
    // The rectangle reads top, left, bottom, right, with the last two exclusive: row 0, column 1.
    // The second pixel keeps its place in the destination and the first stays untouched.
    image->BlitTo(&rgba, QFIRect{0, 1, 1, 2});
    EXPECT_EQ(same,
              (std::vector<uint8_t>{0, 0, 0, 0, rgbaBytes[4], rgbaBytes[5], rgbaBytes[6], rgbaBytes[7]}));

    // Refused: a float RGBA destination, a rectangle past the image, a destination without pixels.
    std::vector<float> four(8, -1.0f);
    QFIMemoryBitmap128 rgbaFloat(2, 1, four.data(), 32, false, QFImage::eOrderRGBA);
    image->BlitTo(&rgbaFloat);
    EXPECT_EQ(four, std::vector<float>(8, -1.0f));
    // The earlier blit filled this buffer, so the marker is put back. The rectangle's bottom of 2
    // exceeds the single row, and the whole blit is refused rather than clipped.
    std::fill(floats.begin(), floats.end(), -1.0f);
    image->BlitTo(&rgb, QFIRect{0, 0, 2, 2});
    EXPECT_EQ(floats, std::vector<float>(6, -1.0f));
    QFIMemoryBitmap32 empty;
    // Nothing can be compared here; the call just has to return without writing.
    image->BlitTo(&empty);
}

TEST_F(QFIOpenEXRTest, DataWindowAwayFromTheOriginReadsItsOwnRows)
{
    // Each pixel has a red value of its own, so a row or column read from the wrong place is
    // noticed.
    const std::vector<Pixel> pixels = {{0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1},
                                       {0.4f, 0, 0, 1}, {0.5f, 0, 0, 1}, {0.6f, 0, 0, 1}};
    for (const Imath::V2i& origin : {Imath::V2i(5, 7), Imath::V2i(-3, -2)}) {
        std::unique_ptr<QFImage> image =
            Open(Write("window.exr", 3, 2, pixels, 1.0f, Imf::WRITE_RGBA, origin));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), 3u);
        EXPECT_EQ(image->Height(), 2u);
        for (uint32_t y = 0; y < 2; ++y) {
            const float* row = image->ScanLineFloat(y);
            ASSERT_NE(row, nullptr);
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(row[4 * x + 1], float(half(pixels[y * 3 + x].r))) << origin << " " << x << "," << y;
        }
    }
}

TEST_F(QFIOpenEXRTest, OtherFilesAreRefusedAndDamagedOnesThrow)
{
    // Recognition goes by content: a PNG signature, a file shorter than the magic number, a
    // missing file and a null path all give null without throwing.
    EXPECT_EQ(mFormat.SourceFromFile(mFolder.Write("a.png", "\x89PNG\r\n\x1a\n0000000000000").c_str()),
              nullptr);
    EXPECT_EQ(mFormat.SourceFromFile(mFolder.Write("short.exr", "v/1").c_str()), nullptr);
    EXPECT_EQ(mFormat.SourceFromFile(mFolder.File("missing.exr").c_str()), nullptr);
    EXPECT_EQ(mFormat.SourceFromFile(nullptr), nullptr);
    // The magic number and version are right, so the file is taken for OpenEXR, and then the
    // header of 0xFF bytes fails to parse. The explicit length 8 keeps the zero bytes, which would
    // otherwise end the string.
    const std::string damaged = mFolder.Write(
        "damaged.exr", std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8) + std::string(40, '\xff'));
    // The delete frees the source should the call return after all.
    EXPECT_THROW(delete mFormat.SourceFromFile(damaged.c_str()), std::exception);

    EXPECT_TRUE(mFormat.IsSource());
    EXPECT_TRUE(mFormat.IsDestination());
    std::unique_ptr<QFImageDestination> destination(mFormat.DestinationFromFile("ignored"));
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->AppendFrame(nullptr), -1);
}

TEST_F(QFIOpenEXRTest, RowsMissingFromACutFileReadAsZeroBytes)
{
    // Noise keeps the compressed rows apart, so cutting the file loses its last rows only.
    std::mt19937 random(3);
    // The fixed seed repeats the same noise, and so the same cut, on each run.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Pixel> pixels(64 * 64);
    for (Pixel& p : pixels)
        p = Pixel{unit(random), unit(random), unit(random), 1.0f};
    // One known pixel at the start gives the checks on surviving rows an exact value.
    pixels[0] = Pixel{0.5f, 0.5f, 0.5f, 1.0f};
    const std::string path = Write("cut.exr", 64, 64, pixels, 1.0f);
    std::string bytes = TempFolder::Read(path);
    // The header and the first rows are at the front of the file, so they outlast the loss of the
    // last third.
    bytes.resize(bytes.size() * 2 / 3);
    qfimage_test::WriteFile(path, bytes.data(), bytes.size());
    std::unique_ptr<QFImage> image = Open(path);
    ASSERT_NE(image, nullptr);
    // Filled with -1, so a 0 at the end proves that the blit wrote zeros for unreadable rows
    // instead of leaving them alone.
    std::vector<float> floats(64 * 64 * 3, -1.0f);
    QFIMemoryBitmap96 rgb(64, 64, floats.data(), 64 * 12, false, QFImage::eOrderBGR);
    image->BlitTo(&rgb);
    EXPECT_EQ(floats[0], 0.5f);
    EXPECT_EQ(floats.back(), 0.0f);
    // After the failed rows the image still reads its good ones.
    const uint8_t* first = image->ScanLine(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 127);
    // The byte path turns a failed read into a row of zeros, alpha included, whereas the float
    // path below throws for the same row. Callers of ScanLineFloat have to expect the exception.
    const uint8_t* last = image->ScanLine(63);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(last, last + 64 * 4), std::vector<uint8_t>(64 * 4, 0));
    EXPECT_THROW(image->ScanLineFloat(63), std::exception);
    // A throw must not spoil the image: row 0 is still readable afterwards, with red at index 1
    // behind alpha.
    ASSERT_NE(image->ScanLineFloat(0), nullptr);
    EXPECT_EQ(image->ScanLineFloat(0)[1], 0.5f);
}
