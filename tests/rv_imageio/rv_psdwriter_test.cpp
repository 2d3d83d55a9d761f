/*
 * Writes PSD files into a temporary directory, then checks them in three ways: byte by byte,
 * through the project's own readers, and through psd-tools where it is installed. A normal run is
 * Open, WriteHeader, the WriteLayerInfo records, WriteLayer calls in the same order as the
 * records, EndLayers and Close; the tests also break that order on purpose. Pixels come from a
 * synthetic pattern whose planes are compared directly or by CRC, so a swapped channel or a
 * shifted row shows up. Files are read back after the writer has closed or gone out of scope.
 */
#include "rv_imageio/rv_psdwriter.h"

#include "imageio_test_support.h"
#include "psd_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_psdreader.h"
#include "rv_imageio/ytPSD.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace rv_psdwriter_test {

using imageio_test::ReadFileBytes;
using imageio_test::TempDir;

namespace {

// Reads four bytes, most significant first, as PSD stores its numbers. The casts come before the
// shifts because a byte of 128 or more shifted left by 24 would not fit a signed int. There is no
// range check: at + 3 must lie inside the vector.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The two-byte counterpart of Be32. The result is unsigned, so a stored channel id of -1 comes
// back as 0xFFFF.
uint32_t Be16(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 8 | b[at + 1];
}

// A 32-bit image whose every channel varies with x and y (bytes alpha, red, green, blue).
void Pattern(RV_BaseImage* image, int width, int height, int salt)
{
    // A failed ASSERT returns from this helper alone; the calling test carries on with whatever
    // the image holds.
    ASSERT_EQ(image->Initialize(width, height, 32), RV_OK);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint8_t* p = image->PixelPtr(x, y);
            // The first three columns are opaque and the rest vary, so a layer has both a run and
            // changing values in its alpha plane. At x = 3, y = 0, salt = 77 the alpha is 123 + 77
            // = 200.
            p[0] = uint8_t(x < 3 ? 255 : (x * 41 + y * 7 + salt) % 256);
            // The cast keeps the low eight bits: x = 36 with salt 0 gives 9 * 60 = 540, stored as
            // 28. Four equal bytes are the shortest run the packer turns into a repeat, while the
            // next byte changes too often for that and the last one is a single run across the
            // row.
            p[1] = uint8_t((x / 4) * 60 + salt);  // runs of four equal bytes
            p[2] = uint8_t((x * 13 + y * 29 + salt) % 256);
            p[3] = uint8_t(y * 17 + salt);  // one value per row
        }
    }
}

// CRC of one plane, with the byte index 0 to 3 picking alpha, red, green or blue. The samples are
// first gathered row by row with no gaps, so the result equals the CRC of a tightly packed plane
// of width * height bytes, which is the form psd-tools planes are compared in.
long PlaneCrc(const RV_BaseImage& image, int byteIndex)
{
    std::vector<uint8_t> plane;
    for (int y = 0; y < image.Height(); y++)
        for (int x = 0; x < image.Width(); x++)
            plane.push_back(image.PixelPtr(x, y)[byteIndex]);
    return long(crc32(0, plane.data(), uInt(plane.size())));
}

// Gives each test its own fDir. Pack goes through a real file because the writer has no output
// other than the file it opened.
class PsdWriterTest : public ::testing::Test {
protected:
    // The bytes WriteRLESequence produces for a row.
    std::vector<uint8_t> Pack(const std::vector<uint8_t>& row)
    {
        const std::string path = fDir.File("rle.bin");
        RV_PsdWriter writer;
        // EXPECT is used here because the ASSERT macros return without a value and do not compile
        // in a function that returns a vector.
        EXPECT_EQ(writer.Open(path.c_str()), 0);
        const int size = writer.WriteRLESequence(int(row.size()), row.data());
        EXPECT_EQ(writer.Close(), 0);
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        // WriteRLESequence returns the packed size; it has to equal the bytes that reached the
        // file, since the row counts in a PSD tell a reader how far to advance.
        EXPECT_EQ(size_t(size), bytes.size());
        return bytes;
    }

    TempDir fDir;
};

// Needs no fixture, as BlendKey is called without a writer or a file. Modes just outside the range
// 0 to 9 fall back to "norm", and three-letter keys carry a trailing space to fill the four bytes
// of the record field.
TEST(PsdWriterBlendKeyTest, LayerBlendingModesMapToTheFourLetterKeys)
{
    const struct {
        int mode;
        const char* key;
    } cases[] = {
        {0, "norm"}, {1, "mul "}, {2, "scrn"}, {3, "over"}, {4, "lddg"},  {5, "diff"},
        {6, "hue "}, {7, "sat "}, {8, "colr"}, {9, "lum "}, {-1, "norm"}, {10, "norm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_STREQ(RV_PsdWriter::BlendKey(c.mode), c.key);
        EXPECT_EQ(strlen(RV_PsdWriter::BlendKey(c.mode)), 4u);
    }
}

TEST_F(PsdWriterTest, PacksRowsWithPackBits)
{
    // The modulus keeps neighbouring bytes different: index 250 holds 250 and index 251 holds 0.
    // With no repeat anywhere, the packer has to use literal runs throughout.
    std::vector<uint8_t> distinct300(300);
    for (size_t i = 0; i < distinct300.size(); i++)
        distinct300[i] = uint8_t(i % 251);
    // A literal header is the run length minus one, so 300 bytes split into 128 + 128 + 44 with
    // headers 127, 127 and 43, giving 303 bytes in all.
    std::vector<uint8_t> literal300 = {127};
    literal300.insert(literal300.end(), distinct300.begin(), distinct300.begin() + 128);
    literal300.push_back(127);
    literal300.insert(literal300.end(), distinct300.begin() + 128, distinct300.begin() + 256);
    literal300.push_back(43);
    literal300.insert(literal300.end(), distinct300.begin() + 256, distinct300.end());

    // A header n up to 127 means n + 1 literal bytes follow; above 128 it means the next byte is
    // repeated 257 - n times. So 0x81 = 129 stands for 128 copies, 0xB9 = 185 for 72 and 0xFD =
    // 253 for 4. The expected bytes pin the exact encoding, including where literals are split, so
    // another valid PackBits encoding would fail here.
    const struct {
        const char* name;
        std::vector<uint8_t> row;
        std::vector<uint8_t> packed;
    } cases[] = {
        {"200 equal bytes: 128 and 72 copies", std::vector<uint8_t>(200, 9), {0x81, 9, 0xB9, 9}},
        {"three equal bytes at the end stay literal", {1, 2, 3, 4, 4, 4}, {2, 1, 2, 3, 2, 4, 4, 4}},
        {"six different bytes", {1, 2, 3, 4, 5, 6}, {5, 1, 2, 3, 4, 5, 6}},
        {"two equal bytes stay in a literal", {5, 5, 6, 7, 8}, {4, 5, 5, 6, 7, 8}},
        {"a repeat inside", {1, 2, 3, 3, 3, 3, 4}, {1, 1, 2, 0xFD, 3, 0, 4}},
        {"three equal bytes alone", {7, 7, 7}, {2, 7, 7, 7}},
        {"four equal bytes", {7, 7, 7, 7}, {0xFD, 7}},
        {"one byte", {42}, {0, 42}},
        {"literal runs of at most 128", distinct300, literal300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pack(c.row), c.packed);
    }
}

TEST_F(PsdWriterTest, PascalStringsArePaddedToTheMultiple)
{
    // The size is the length byte plus the text, rounded up to a multiple of four: "abc" takes 1 +
    // 3 = 4, "abcd" takes 5 and grows to 8. The length has to fit one byte, so 300 characters are
    // cut to 255 and fill 256 bytes exactly.
    const struct {
        std::string text;
        size_t bytes;
    } cases[] = {{"", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {std::string(300, 'x'), 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const std::string path = fDir.File("name.bin");
        RV_PsdWriter writer;
        ASSERT_EQ(writer.Open(path.c_str()), 0);
        writer.WritePascalString(c.text.c_str(), 4);
        ASSERT_EQ(writer.Close(), 0);
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), c.bytes);
        const size_t n = c.text.size() > 255 ? 255 : c.text.size();
        EXPECT_EQ(bytes[0], n);
        EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + long(n)), c.text.substr(0, n));
        // The padding must be zeros, not leftovers from an earlier string.
        for (size_t k = 1 + n; k < bytes.size(); k++)
            EXPECT_EQ(bytes[k], 0);
    }
}

// The byte layout of a 2 × 2 document with one layer: header, record, 12-byte channel blocks,
// lengths filled in, and the white merged image.
TEST_F(PsdWriterTest, WritesTheDocumentedLayout)
{
    const std::string path = fDir.File("layout.psd");
    RV_BaseImage image;
    Pattern(&image, 2, 2, 5);
    {
        RV_PsdWriter writer;
        ASSERT_EQ(writer.Open(path.c_str()), 0);
        writer.WriteHeader(2, 2);
        writer.WriteLayerInfo("abc", "mul ", 200);
        writer.WriteLayer(image.Image());
        writer.EndLayers();
        ASSERT_EQ(writer.Close(), 0);
    }
    const std::vector<uint8_t> b = ReadFileBytes(path);
    // Stops the test before the fixed header offsets below are used on a file that is too short to
    // hold them.
    ASSERT_GT(b.size(), 40u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "8BPS");
    EXPECT_EQ(Be16(b, 4), 1u);
    EXPECT_EQ(Be16(b, 12), 3u);  // channels
    EXPECT_EQ(Be32(b, 14), 2u);  // height
    EXPECT_EQ(Be32(b, 18), 2u);  // width
    EXPECT_EQ(Be16(b, 22), 8u);
    EXPECT_EQ(Be16(b, 24), 3u);
    EXPECT_EQ(Be32(b, 26), 0u);  // colour mode data
    EXPECT_EQ(Be32(b, 30), 0u);  // image resources

    // Offsets of two length fields: the whole layer and mask section, and the layer information
    // nested in it. Both are compared further down, once p has walked to the ends they describe.
    const size_t section = 34;
    const size_t info = 38;
    EXPECT_EQ(Be16(b, 42), 1u);  // layer count
    // p is a running offset from here on. The record opens with top, left, bottom and right, four
    // bytes each, then a two-byte channel count, hence the step of 18.
    size_t p = 44;
    EXPECT_EQ(Be32(b, p), 0u);
    EXPECT_EQ(Be32(b, p + 4), 0u);
    EXPECT_EQ(Be32(b, p + 8), 2u);
    EXPECT_EQ(Be32(b, p + 12), 2u);
    EXPECT_EQ(Be16(b, p + 16), 4u);
    p += 18;
    // Transparency has id -1, read as 0xFFFF, and comes before red, green and blue. This is also
    // the byte order of a pixel, so the channel loop below can use c as a byte index.
    const uint32_t ids[4] = {0xFFFF, 0, 1, 2};
    for (int c = 0; c < 4; c++, p += 6) {
        EXPECT_EQ(Be16(b, p), ids[c]);
        EXPECT_EQ(Be32(b, p + 2), 12u);  // 2 + 2 × 2 counts + 2 rows of 3 bytes
    }
    EXPECT_EQ(std::string(b.begin() + long(p), b.begin() + long(p) + 8), "8BIMmul ");
    // Opacity is stored as given, 0 to 255; the three bytes after it stay zero.
    EXPECT_EQ(b[p + 8], 200);
    EXPECT_EQ(b[p + 9], 0);
    EXPECT_EQ(b[p + 10], 0);
    EXPECT_EQ(b[p + 11], 0);
    // The 12 is 4 + 4 + 4: two empty length fields and the name "abc" with its length byte. The
    // name needs no padding, so the record ends at p + 28.
    EXPECT_EQ(Be32(b, p + 12), 12u);  // mask length, blending ranges length, 4-byte name
    EXPECT_EQ(Be32(b, p + 16), 0u);
    EXPECT_EQ(Be32(b, p + 20), 0u);
    EXPECT_EQ(b[p + 24], 3);
    EXPECT_EQ(std::string(b.begin() + long(p) + 25, b.begin() + long(p) + 28), "abc");
    p += 28;
    // Each block is a compression code, then the counts for both rows, then the rows themselves. A
    // row of two pixels is always a literal here, even when they are equal: header 1 and two
    // samples, three bytes.
    for (int c = 0; c < 4; c++, p += 12) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Be16(b, p), 1u);
        EXPECT_EQ(Be16(b, p + 2), 3u);
        EXPECT_EQ(Be16(b, p + 4), 3u);
        for (int y = 0; y < 2; y++) {
            EXPECT_EQ(b[p + 6 + 3 * size_t(y)], 1);
            EXPECT_EQ(b[p + 7 + 3 * size_t(y)], image.PixelPtr(0, y)[c]);
            EXPECT_EQ(b[p + 8 + 3 * size_t(y)], image.PixelPtr(1, y)[c]);
        }
    }
    // Lengths: the layer information up to the last channel block (even already), the section
    // up to and including the global layer mask information length.
    EXPECT_EQ(Be32(b, info), p - info - 4);
    EXPECT_EQ(Be32(b, p), 0u);
    p += 4;
    // With these numbers the blocks end at 162, so the layer information is 162 - 38 - 4 = 120
    // bytes. The four mask bytes move p to 166, and the section is 166 - 34 - 4 = 128.
    EXPECT_EQ(Be32(b, section), p - section - 4);
    // Merged image: RLE, 3 × 2 counts of 3, rows of two 255s (a literal run).
    EXPECT_EQ(Be16(b, p), 1u);
    // All six counts stand together before any row data, unlike layer channels, which each carry
    // their own. Code and counts take 2 + 6 * 2 = 14 bytes.
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(Be16(b, p + 2 + 2 * size_t(k)), 3u);
    p += 14;
    for (int k = 0; k < 6; k++, p += 3) {
        EXPECT_EQ(b[p], 1);
        EXPECT_EQ(b[p + 1], 255);
        EXPECT_EQ(b[p + 2], 255);
    }
    // The last row has to end the file: 180 + 6 * 3 = 198 bytes, with nothing after it.
    EXPECT_EQ(p, b.size());
}

// Written layers read back through our reader with their names, keys, opacities and pixels.
TEST_F(PsdWriterTest, ReadsBackThroughTheReader)
{
    // A width of 37 leaves one pixel after nine groups of four, so red rows end in a repeat
    // followed by a single literal.
    const int width = 37;
    const int height = 11;
    const struct {
        const char* name;
        int mode;
        int opacity;
    } layers[] = {
        {"Background", 0, 255},
        {"Shade", 1, 128},
        {"Glow", 2, 0},
        {"Lines", 5, 255},
        {"A long layer name of the document", 9, 77},
    };
    std::vector<RV_BaseImage> images(5);
    const std::string path = fDir.File("round.psd");
    {
        RV_PsdWriter writer;
        ASSERT_EQ(writer.Open(path.c_str()), 0);
        writer.WriteHeader(width, height);
        // The format puts the records ahead of the pixel data, so all of them are written first.
        // Pixels are matched to records by call order, as WriteLayer takes no index.
        for (const auto& l : layers)
            writer.WriteLayerInfo(l.name, RV_PsdWriter::BlendKey(l.mode), l.opacity);
        for (size_t i = 0; i < images.size(); i++) {
            Pattern(&images[i], width, height, int(i) * 19);
            writer.WriteLayer(images[i].Image());
        }
        writer.EndLayers();
        ASSERT_EQ(writer.Close(), 0);
    }

    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), RV_OK) << reader.ErrorMessage();
    ASSERT_EQ(reader.NumLayers(), 5);
    EXPECT_EQ(reader.DocBounds().right, width);
    EXPECT_EQ(reader.DocBounds().bottom, height);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(layers[i].name);
        EXPECT_STREQ(reader.LayerName(i), layers[i].name);
        EXPECT_STREQ(reader.LayerBlendMode(i), RV_PsdWriter::BlendKey(layers[i].mode));
        // The reader reports opacity on a scale to 256: 255 becomes 256, 128 gives 32768 / 255 =
        // 128, and 0 stays 0.
        EXPECT_EQ(reader.LayerOpacity(i), layers[i].opacity * 256 / 255);
        EXPECT_EQ(reader.LayerFlags(i), 0);
        const RV_Rect r = reader.LayerBounds(i);
        EXPECT_EQ(r.right, width);
        EXPECT_EQ(r.bottom, height);
        RV_BaseImage back;
        ASSERT_EQ(reader.ReadLayer(i, &back), RV_OK);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                const uint8_t* a = images[size_t(i)].PixelPtr(x, y);
                const uint8_t* b = back.PixelPtr(x, y);
                // Colours are compared without the alpha byte and must survive unchanged, even in
                // "Glow", whose opacity of 0 makes each pixel transparent.
                ASSERT_EQ(memcmp(a + 1, b + 1, 3), 0) << x << ", " << y;
                const int o = reader.LayerOpacity(i);
                // The reader folds layer opacity into alpha, rounding to nearest: alpha 100 at
                // opacity 128 gives (25600 + 255) / 510 = 50. Full opacity is reported as 256 and
                // needs its own case, as alpha 255 would otherwise come out as 256.
                const int alpha = o >= 255 ? a[0] : (2 * a[0] * o + 255) / 510;
                ASSERT_EQ(b[0], alpha) << x << ", " << y;
            }
        }
    }
    // The merged image is white.
    ytPSD psd;
    // A second reader is used because the merged image is fetched with layer index -1; the stride
    // passed with it is in bytes.
    ASSERT_EQ(psd.ReadFile(path.c_str()), 0);
    std::vector<uint32_t> merged(size_t(width) * height);
    ASSERT_EQ(psd.ReadLayerData(-1, merged.data(), width * 4, false), 0);
    EXPECT_EQ(merged, std::vector<uint32_t>(merged.size(), 0xFFFFFFFFu));
}

// A frame given at the end becomes the merged image: its colour planes, read back by our reader
// and by psd-tools; a frame of another size leaves the merged image white.
TEST_F(PsdWriterTest, TheFrameGivenAtTheEndIsTheMergedImage)
{
    const int width = 23;
    const int height = 9;
    RV_BaseImage frame, small;
    Pattern(&frame, width, height, 77);
    // One column narrower is enough for the frame to be refused as the merged image.
    Pattern(&small, width - 1, height, 5);
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits);
        const std::string path = fDir.File(fits ? "merged.psd" : "white.psd");
        {
            RV_PsdWriter writer;
            ASSERT_EQ(writer.Open(path.c_str()), 0);
            writer.WriteHeader(width, height);
            writer.WriteLayerInfo("Layer", "norm", 255);
            writer.WriteLayer(frame.Image());
            writer.EndLayers(fits ? frame.Image() : small.Image());
            ASSERT_EQ(writer.Close(), 0);
        }
        ytPSD psd;
        ASSERT_EQ(psd.ReadFile(path.c_str()), 0);
        std::vector<uint32_t> merged(size_t(width) * height);
        ASSERT_EQ(psd.ReadLayerData(-1, merged.data(), width * 4, false), 0);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                // The reader gives words 0xAARRGGBB; our pixels are the bytes A, R, G, B.
                const uint8_t* p = frame.PixelPtr(x, y);
                // Alpha is expected to be 255 whatever the frame holds, since the merged image
                // stores three colour planes. The pixel at 0, 0 has the bytes 255, 77, 77, 77 and
                // gives 0xFF4D4D4D.
                const uint32_t want =
                    fits ? 0xFF000000u | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 0xFFFFFFFFu;
                ASSERT_EQ(merged[size_t(y) * width + x], want) << x << ", " << y;
            }
        }
        // The check above has already covered the white case, and without psd-tools the test still
        // counts as passed on the strength of that check.
        if (!fits || !psd_test::PsdToolsAvailable())
            continue;
        psd_test::ToolListing tool;
        std::string error;
        ASSERT_TRUE(psd_test::RunPsdTools(path, &tool, &error)) << error;
        EXPECT_EQ(tool.mergedCrcs,
                  (std::vector<long>{PlaneCrc(frame, 1), PlaneCrc(frame, 2), PlaneCrc(frame, 3)}));
    }
}

TEST_F(PsdWriterTest, AFrameWithoutLayersGetsOneEmptyLayer)
{
    const std::string path = fDir.File("empty.psd");
    {
        // Close is not called here, so the file has to be complete once the writer goes out of
        // scope.
        RV_PsdWriter writer;
        ASSERT_EQ(writer.Open(path.c_str()), 0);
        writer.WriteHeader(5, 3);
        writer.EndLayers();
        writer.EndLayers();  // a second end writes nothing
    }
    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), RV_OK) << reader.ErrorMessage();
    ASSERT_EQ(reader.NumLayers(), 1);
    EXPECT_STREQ(reader.LayerName(0), "Empty Layer");
    EXPECT_STREQ(reader.LayerBlendMode(0), "norm");
    // The 256 is full opacity on the reader's scale; the layer is invisible because its pixels are
    // zero, not because of its opacity.
    EXPECT_EQ(reader.LayerOpacity(0), 256);
    RV_BaseImage image;
    ASSERT_EQ(reader.ReadLayer(0, &image), RV_OK);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(memcmp(image.PixelPtr(x, y), "\0\0\0\0", 4), 0);
}

// Records that never got their pixels (effects off, a layer that rendered nothing, a wrong-sized
// image) still get transparent ones, so the file always reads.
TEST_F(PsdWriterTest, EveryRecordGetsItsPixels)
{
    const std::string path = fDir.File("partial.psd");
    RV_BaseImage good;
    Pattern(&good, 6, 4, 3);
    RV_BaseImage wrongSize;
    Pattern(&wrongSize, 5, 4, 3);
    RV_BaseImage grey;
    ASSERT_EQ(grey.Initialize(6, 4, 8), RV_OK);
    {
        RV_PsdWriter writer;
        ASSERT_EQ(writer.Open(path.c_str()), 0);
        writer.WriteHeader(6, 4);
        for (const char* name : {"one", "two", "three", "four", "five"})
            writer.WriteLayerInfo(name, "norm", 255);
        // Five records get four calls: one good image, then a wrong width, an 8-bit image and a
        // null. Nothing is passed for "five", so its pixels can come only from EndLayers.
        writer.WriteLayer(good.Image());
        writer.WriteLayer(wrongSize.Image());
        writer.WriteLayerInfo("late", "norm", 255);  // records precede all pixels: ignored
        writer.WriteLayer(grey.Image());
        writer.WriteLayer(nullptr);
        writer.EndLayers();
        writer.WriteLayer(good.Image());  // after the end: ignored
        ASSERT_EQ(writer.Close(), 0);
    }
    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), RV_OK) << reader.ErrorMessage();
    ASSERT_EQ(reader.NumLayers(), 5);
    EXPECT_STREQ(reader.LayerName(4), "five");
    const std::vector<uint8_t> zeros(6 * 4, 0);
    const long transparent = long(crc32(0, zeros.data(), uInt(zeros.size())));
    // The CRCs can be compared directly, alpha included, because these layers have full opacity
    // and the reader leaves their alpha unscaled.
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        RV_BaseImage image;
        ASSERT_EQ(reader.ReadLayer(i, &image), RV_OK);
        for (int b = 0; b < 4; b++)
            EXPECT_EQ(PlaneCrc(image, b), i == 0 ? PlaneCrc(good, b) : transparent);
    }
}

TEST_F(PsdWriterTest, RecordsBeyondTheTablesAreIgnored)
{
    const std::string path = fDir.File("many.psd");
    RV_BaseImage image;
    Pattern(&image, 3, 2, 1);
    {
        RV_PsdWriter writer;
        ASSERT_EQ(writer.Open(path.c_str()), 0);
        writer.WriteHeader(3, 2);
        // Goes past the limit with both records and pixels. The surplus must be dropped without
        // spoiling the layers already accepted or the count stored in the file.
        for (int i = 0; i < RV_PsdWriter::kMaxLayerRecords + 10; i++)
            writer.WriteLayerInfo(("layer " + std::to_string(i)).c_str(), "norm", 255);
        for (int i = 0; i < RV_PsdWriter::kMaxLayerRecords + 10; i++)
            writer.WriteLayer(image.Image());
        writer.EndLayers();
        ASSERT_EQ(writer.Close(), 0);
    }
    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), RV_OK) << reader.ErrorMessage();
    ASSERT_EQ(reader.NumLayers(), RV_PsdWriter::kMaxLayerRecords);
    // Index 255 has to exist, so this test relies on kMaxLayerRecords being at least 256.
    EXPECT_STREQ(reader.LayerName(255), "layer 255");
    RV_BaseImage back;
    ASSERT_EQ(reader.ReadLayer(255, &back), RV_OK);
    EXPECT_EQ(PlaneCrc(back, 2), PlaneCrc(image, 2));
}

TEST_F(PsdWriterTest, FailuresAndCallsOutOfOrder)
{
    RV_PsdWriter writer;
    // The directory does not exist, so the file cannot be created. A null path gives the same
    // code, and the writer stays closed after both.
    EXPECT_EQ(writer.Open(fDir.File("missing/out.psd").c_str()), -5);
    EXPECT_EQ(writer.Open(nullptr), -5);
    EXPECT_FALSE(writer.IsOpen());
    // A closed writer ignores everything.
    RV_BaseImage image;
    Pattern(&image, 2, 2, 0);
    writer.WriteHeader(2, 2);
    writer.WriteLayerInfo("x", "norm", 255);
    writer.WriteLayer(image.Image());
    writer.EndLayers();
    // Closing a writer that has no file is not an error.
    EXPECT_EQ(writer.Close(), 0);

    // A document size the format cannot hold writes nothing and is reported at Close.
    const std::string path = fDir.File("huge.psd");
    ASSERT_EQ(writer.Open(path.c_str()), 0);
    writer.WriteHeader(RV_PsdWriter::kMaxSide + 1, 2);
    writer.EndLayers();
    EXPECT_EQ(writer.Close(), -7);
    EXPECT_TRUE(ReadFileBytes(path).empty());

    // Write errors reach Close.
    if (FILE* full = fopen("/dev/full", "wb")) {
        // Opening /dev/full succeeds but writing to it fails for lack of space, so the error has
        // to be remembered until Close. Systems without the device skip this part.
        fclose(full);
        ASSERT_EQ(writer.Open("/dev/full"), 0);
        writer.WriteHeader(200, 200);
        writer.WriteLayerInfo("x", "norm", 255);
        writer.EndLayers();
        EXPECT_EQ(writer.Close(), -7);
    }

    // Opening again closes the previous file first; blend keys shorter than four characters are
    // padded with spaces, a missing one is "norm", opacities are clamped.
    const std::string a = fDir.File("a.psd");
    ASSERT_EQ(writer.Open(a.c_str()), 0);
    writer.WriteHeader(2, 2);
    writer.WriteLayerInfo(nullptr, "mul", 300);
    writer.WriteLayerInfo("b", nullptr, -4);
    // The first file is left with two records and no EndLayers. Neither those records nor the
    // earlier -7 may carry over: b.psd closes with 0 and holds one layer, the empty one that
    // EndLayers adds.
    ASSERT_EQ(writer.Open(fDir.File("b.psd").c_str()), 0);
    writer.WriteHeader(2, 2);
    writer.EndLayers();
    EXPECT_EQ(writer.Close(), 0);
    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(fDir.File("b.psd").c_str()), RV_OK);
    EXPECT_EQ(reader.NumLayers(), 1);

    ASSERT_EQ(writer.Open(a.c_str()), 0);
    writer.WriteHeader(2, 2);
    writer.WriteLayerInfo(nullptr, "mul", 300);
    writer.WriteLayerInfo("b", nullptr, -4);
    writer.EndLayers();
    EXPECT_EQ(writer.Close(), 0);
    ASSERT_EQ(reader.Open(a.c_str()), RV_OK) << reader.ErrorMessage();
    ASSERT_EQ(reader.NumLayers(), 2);
    // A null name is written as an empty one. The opacity 300 is clamped to 255, which the reader
    // reports as 256, and -4 is clamped to 0.
    EXPECT_STREQ(reader.LayerName(0), "");
    EXPECT_STREQ(reader.LayerBlendMode(0), "mul ");
    EXPECT_EQ(reader.LayerOpacity(0), 256);
    EXPECT_STREQ(reader.LayerBlendMode(1), "norm");
    EXPECT_EQ(reader.LayerOpacity(1), 0);
}

// The independent reader sees the same layers: count, names, keys, opacities, pixels, and a
// white merged image.
TEST_F(PsdWriterTest, PsdToolsReadsTheWrittenFile)
{
    if (!psd_test::PsdToolsAvailable())
        GTEST_SKIP() << "python3-psd-tools is not installed";
    const int width = 23;
    const int height = 9;  // odd sizes give odd packed lengths: the layer information is padded
    const std::string path = fDir.File("tools.psd");
    // The tenth image is never filled in; the loops below stop using images at mode 9.
    std::vector<RV_BaseImage> images(10);
    {
        RV_PsdWriter writer;
        ASSERT_EQ(writer.Open(path.c_str()), 0);
        writer.WriteHeader(width, height);
        for (int mode = 0; mode < 10; mode++)
            writer.WriteLayerInfo(("Layer " + std::to_string(mode)).c_str(), RV_PsdWriter::BlendKey(mode),
                                  mode * 25);
        for (int mode = 0; mode < 9; mode++) {  // the last record gets its pixels at the end
            Pattern(&images[size_t(mode)], width, height, mode * 31);
            writer.WriteLayer(images[size_t(mode)].Image());
        }
        writer.EndLayers();
        ASSERT_EQ(writer.Close(), 0);
    }
    psd_test::ToolListing tool;
    std::string error;
    ASSERT_TRUE(psd_test::RunPsdTools(path, &tool, &error)) << error;
    EXPECT_EQ(tool.version, 1);
    EXPECT_EQ(tool.channels, 3);
    EXPECT_EQ(tool.width, width);
    EXPECT_EQ(tool.height, height);
    EXPECT_EQ(tool.depth, 8);
    EXPECT_EQ(tool.mode, 3);
    ASSERT_EQ(tool.layers.size(), 10u);
    ASSERT_EQ(tool.highLevelNames.size(), 10u);
    for (int mode = 0; mode < 10; mode++) {
        SCOPED_TRACE(mode);
        const psd_test::ToolLayer& l = tool.layers[size_t(mode)];
        const std::string name = "Layer " + std::to_string(mode);
        EXPECT_EQ(l.name, name);
        EXPECT_EQ(tool.highLevelNames[size_t(mode)], name);
        EXPECT_EQ(l.key, RV_PsdWriter::BlendKey(mode));
        // Compared with the stored byte itself, 0 to 225 in steps of 25, without the scaling to
        // 256 that RV_PsdReader applies.
        EXPECT_EQ(l.opacity, mode * 25);
        EXPECT_EQ(l.right, width);
        EXPECT_EQ(l.bottom, height);
        ASSERT_EQ(l.planes.size(), 4u);
        for (const auto& p : l.planes) {
            EXPECT_EQ(p.compression, 1);
            if (mode < 9) {
                // Ids run from -1 to 2, so adding one gives the byte index in a pixel. The alpha
                // plane matches the source even for mode 0 with opacity 0, which shows that the
                // writer keeps opacity in the record and does not multiply it into the pixels.
                EXPECT_EQ(p.crc, PlaneCrc(images[size_t(mode)], p.id + 1)) << "channel " << p.id;
            } else {
                const std::vector<uint8_t> zeros(size_t(width) * height, 0);
                EXPECT_EQ(p.crc, long(crc32(0, zeros.data(), uInt(zeros.size()))));
            }
        }
    }
    const std::vector<uint8_t> white(size_t(width) * height, 255);
    const long whiteCrc = long(crc32(0, white.data(), uInt(white.size())));
    EXPECT_EQ(tool.mergedCrcs, std::vector<long>(3, whiteCrc));

    const std::vector<uint8_t> b = ReadFileBytes(path);
    // Offset 38 holds the layer information length, which must be even; any padding byte has to be
    // counted in it.
    EXPECT_EQ(Be32(b, 38) % 2, 0u);
}

}  // namespace

}  // namespace rv_psdwriter_test
