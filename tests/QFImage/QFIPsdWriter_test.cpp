// The Photoshop writer: the bytes of a merged-only file, PackBits packets, compression choice, layer
// records, and psd-tools and ImageMagick reading a two-layer file we write.
#include "QFImage/QFIPsdWriter.h"

#include "QFImage/QFIMemoryBitmap.h"
#include "tests/QFImage/qfimage_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint32_t Be32(const std::string& bytes, size_t at)
{
    // Each char goes through uint8_t first. Where char is signed, a byte such as 0xFF would
    // otherwise widen to a negative number and fill the higher bits. All four bytes must lie
    // inside the string, as nothing here checks the range.
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

uint16_t Be16(const std::string& bytes, size_t at)
{
    // The result is unsigned, so tests that expect negative values, such as channel ids, cast it
    // to int16_t themselves.
    return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}

// A 32-bit bitmap (eOrderBGRA) over its own vector.
struct Bitmap {
    // The image is built over the vector's storage with rows of width * 4 bytes, so the vector
    // must not be resized afterwards; Fill and the tests only overwrite bytes in place.
    Bitmap(uint32_t width, uint32_t height) : bytes(size_t(width) * height * 4)
    {
        image = std::make_unique<QFIMemoryBitmap32>(width, height, bytes.data(), int32_t(width * 4), false,
                                                    QFImage::eOrderBGRA);
    }
    void Fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
    {
        // The arguments come in memory order, blue first, so Fill(10, 20, 30, 255) is a picture
        // with red 30.
        for (size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = b;
            bytes[i + 1] = g;
            bytes[i + 2] = r;
            bytes[i + 3] = a;
        }
    }
    // Declared before the image, so it is destroyed after it and the image does not outlive its
    // pixels.
    std::vector<uint8_t> bytes;
    std::unique_ptr<QFIMemoryBitmap32> image;
};

// Offset of the layer and mask section in a file written by us: header 26, colour mode data 4,
// resources 4 + 46.
constexpr size_t kLayerSection = 26 + 4 + 4 + 46;

}  // namespace

TEST(QFIPsdWriter, MergedBitmapAloneWritesHeaderResourcesAndPlanes)
{
    TempFolder folder("qfimage-test");
    Bitmap merged(40, 2);
    merged.Fill(10, 20, 30, 255);
    QFIPsdWriter writer;
    // Different values for the two directions, so a swap of horizontal and vertical would fail the
    // checks at offsets 64 and 72.
    writer.SetResolution(300, 150);
    writer.SetMergedImage(merged.image.get());
    const std::string path = folder.File("merged.psd");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    const std::string bytes = TempFolder::Read(path);
    // Guards the fixed-offset reads up to the compression code; a shorter file stops the test
    // here.
    ASSERT_GT(bytes.size(), kLayerSection + 6);
    EXPECT_EQ(bytes.substr(0, 4), "8BPS");
    EXPECT_EQ(Be16(bytes, 4), 1);
    EXPECT_EQ(bytes.substr(6, 6), std::string(6, '\0'));
    EXPECT_EQ(Be16(bytes, 12), 4) << "channels";
    EXPECT_EQ(Be32(bytes, 14), 2u) << "rows";
    EXPECT_EQ(Be32(bytes, 18), 40u) << "columns";
    EXPECT_EQ(Be16(bytes, 22), 8);
    EXPECT_EQ(Be16(bytes, 24), 3);
    EXPECT_EQ(Be32(bytes, 26), 0u) << "colour mode data";
    // The 46 bytes are two resource blocks: the first takes 4 + 2 + 2 + 4 + 6 = 18 and the second
    // 4 + 2 + 2 + 4 + 16 = 28.
    EXPECT_EQ(Be32(bytes, 30), 46u) << "resources";
    EXPECT_EQ(bytes.substr(34, 4), "8BIM");
    EXPECT_EQ(Be16(bytes, 38), 1006);
    EXPECT_EQ(Be16(bytes, 40), 0);
    EXPECT_EQ(Be32(bytes, 42), 6u);
    // The literal is split because a hex escape takes every hex digit that follows, and the A of
    // Alpha is one. The 0x05 is the length byte in front of the five letters, which makes six
    // bytes.
    EXPECT_EQ(bytes.substr(46, 6), std::string("\x05"
                                               "Alpha"));
    EXPECT_EQ(bytes.substr(52, 4), "8BIM") << "no pad byte after Alpha";
    EXPECT_EQ(Be16(bytes, 56), 1005);
    EXPECT_EQ(Be32(bytes, 60), 16u);
    // Resolutions are 16.16 fixed point, so 300 is stored as 300 * 65536.
    EXPECT_EQ(Be32(bytes, 64), 300u * 65536);
    EXPECT_EQ(Be16(bytes, 68), 1);
    EXPECT_EQ(Be16(bytes, 70), 1);
    EXPECT_EQ(Be32(bytes, 72), 150u * 65536);
    EXPECT_EQ(Be32(bytes, kLayerSection), 0u) << "no layers";
    // A uniform image packs: code 1, two row counts per channel, then each row two run packets
    // (128 bytes at most a run: 40 bytes are one).
    EXPECT_EQ(Be16(bytes, kLayerSection + 4), 1);
    // Four channels of two rows give eight row counts of two bytes, so the packets start 16 bytes
    // further on. Every count is 2: a packet's header byte and the value it repeats.
    const size_t counts = kLayerSection + 6;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Be16(bytes, counts + 2 * i), 2) << i;
    const size_t data = counts + 16;
    const uint8_t expected[4] = {30, 20, 10, 255};  // red, green, blue, alpha planes
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 2; ++row) {
            // A run of n bytes has the header 1 - n, so 40 equal bytes give -39, stored as 0xD9.
            // Each channel takes 4 bytes here, hence the step of 4 * c + 2 * row.
            EXPECT_EQ(uint8_t(bytes[data + 4 * c + 2 * row]), uint8_t(-39)) << c;
            EXPECT_EQ(uint8_t(bytes[data + 4 * c + 2 * row + 1]), expected[c]) << c;
        }
    // Eight rows of two bytes end the file, so nothing may follow the alpha plane.
    EXPECT_EQ(bytes.size(), data + 16);
}

TEST(QFIPsdWriter, RandomPixelsAreWrittenRaw)
{
    TempFolder folder("qfimage-test");
    Bitmap merged(16, 4);
    // A fixed seed gives the same noise on every run. Noise has few runs, and a 16-byte row
    // without any would need 17 bytes as one literal packet, so packing does not pay.
    std::mt19937 random(5);
    for (uint8_t& b : merged.bytes)
        b = uint8_t(random());
    QFIPsdWriter writer;
    writer.SetMergedImage(merged.image.get());
    ASSERT_TRUE(writer.WriteFile(folder.File("noise.psd").c_str()));
    const std::string bytes = TempFolder::Read(folder.File("noise.psd"));
    EXPECT_EQ(Be16(bytes, kLayerSection + 4), 0);
    // Code 0 means no row counts: the four planes of 16 * 4 = 64 bytes follow the compression code
    // directly.
    ASSERT_EQ(bytes.size(), kLayerSection + 6 + 4 * 64);
    for (int x = 0; x < 16; ++x)  // the red plane's first row
        EXPECT_EQ(uint8_t(bytes[kLayerSection + 6 + x]), merged.bytes[4 * x + 2]);
    // Both failures are reported by the return value: a null path, and a path in a folder that
    // does not exist.
    EXPECT_FALSE(writer.WriteFile(nullptr));
    EXPECT_FALSE(writer.WriteFile(folder.File("no/such/folder/x.psd").c_str()));
}

TEST(QFIPsdWriter, RowsPackIntoPackBitsPackets)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> row;
        std::vector<uint8_t> packed;
    };
    // A literal packet starts with its length minus one, a run packet with one minus its length.
    // 200 equal bytes exceed the longest run of 128, so they split into 128 (1 - 128 = -127, 0x81)
    // and 72 (1 - 72 = -71, 0xB9). In the third case 0xFE is -2, three copies of 6. A last byte
    // that is not part of a run goes out as a literal of its own.
    const Case cases[] = {
        {"three different", {1, 2, 3}, {1, 1, 2, 0, 3}},
        {"200 equal", std::vector<uint8_t>(200, 9), {0x81, 9, 0xB9, 9}},
        {"literal stops before a pair", {4, 5, 6, 6, 6, 7}, {1, 4, 5, 0xFE, 6, 0, 7}},
        {"one byte", {42}, {0, 42}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> counts;
        std::vector<uint8_t> packed;
        uint32_t total = 0;
        QFIPsdWriter::CompressChannelData(c.row.data(), uint32_t(c.row.size()), 1, counts, packed, total);
        EXPECT_EQ(packed, c.packed) << c.name;
        ASSERT_EQ(counts.size(), 1u) << c.name;
        EXPECT_EQ(counts[0], c.packed.size()) << c.name;
        // The total is eight more than the packet bytes: 13 for the first case, whose packets take
        // 5.
        EXPECT_EQ(total, c.packed.size() + 4 + 4) << c.name;
    }
}

TEST(QFIPsdWriter, LayerRecordsCarryNamesFlagsAndChannelIds)
{
    TempFolder folder("qfimage-test");
    Bitmap first(20, 2), second(12, 3);
    first.Fill(1, 2, 3, 4);
    second.Fill(9, 9, 9, 9);
    QFIPsdWriter writer;
    QFIPsdWriter::OffscreenLayer layer;
    layer.image = first.image.get();
    std::strcpy(layer.name, "Torso");
    // push_back copies the struct, so the same variable can be changed and added again for the
    // second layer. The image pointer is copied with it, and the bitmaps stay owned by the test
    // and must live until the file is written.
    writer.mLayers.push_back(layer);
    layer.image = second.image.get();
    std::strcpy(layer.name, "Arm");
    layer.visible = false;
    writer.mLayers.push_back(layer);
    // The enclosure takes the larger extent in each direction: bottom from the 3-row layer, right
    // from the 20-pixel one.
    EXPECT_EQ(writer.GetEnclosure().bottom, 3u);
    EXPECT_EQ(writer.GetEnclosure().right, 20u);
    ASSERT_TRUE(writer.WriteFile(folder.File("layers.psd").c_str()));
    const std::string bytes = TempFolder::Read(folder.File("layers.psd"));
    EXPECT_EQ(Be32(bytes, 14), 3u) << "no merged image: the enclosure's rows";
    EXPECT_EQ(Be32(bytes, 18), 20u);
    const uint32_t section = Be32(bytes, kLayerSection);
    const uint32_t info = Be32(bytes, kLayerSection + 4);
    // The section's length also covers the four-byte length field of the layer info inside it.
    EXPECT_EQ(section, info + 4);
    EXPECT_EQ(int16_t(Be16(bytes, kLayerSection + 8)), 2);
    // The records start after the two four-byte lengths and the two-byte layer count.
    size_t at = kLayerSection + 10;
    struct Expected {
        uint32_t bottom, right;
        int16_t alphaId;
        uint8_t flags;
        std::string name;  // with length byte and pad
    };
    // The string length is given because the constructor that takes only a literal would stop at
    // the first zero. Length byte and name are padded to a multiple of four: 1 + 5 becomes 8,
    // while 1 + 3 needs no padding.
    const Expected expected[] = {{2, 20, -2, 0,
                                  std::string("\x05"
                                              "Torso\0\0",
                                              8)},
                                 {3, 12, -1, 2,
                                  std::string("\x03"
                                              "Arm",
                                              4)}};
    for (const Expected& e : expected) {
        EXPECT_EQ(Be32(bytes, at + 8), e.bottom);
        EXPECT_EQ(Be32(bytes, at + 12), e.right);
        EXPECT_EQ(Be16(bytes, at + 16), 4);
        // Passes the fixed start of the record: four 4-byte edges and the two-byte channel count.
        at += 18;
        for (int c = 0; c < 4; ++c, at += 6) {
            // Channel ids 0, 1 and 2 are red, green and blue; the fourth id differs between the
            // two layers. Each entry is six bytes, a two-byte id and a four-byte data length.
            EXPECT_EQ(int16_t(Be16(bytes, at)), c < 3 ? c : e.alphaId);
            // Each uniform row packs into one run packet: code, row counts and packets.
            EXPECT_EQ(Be32(bytes, at + 2), 2 + 4 * e.bottom);
        }
        EXPECT_EQ(bytes.substr(at, 8), "8BIMnorm");
        EXPECT_EQ(uint8_t(bytes[at + 8]), 255);
        EXPECT_EQ(uint8_t(bytes[at + 10]), e.flags);
        // The extra data is two four-byte length fields and then the padded name, so its size is 8
        // + 8 = 16 for Torso and 8 + 4 = 12 for Arm.
        EXPECT_EQ(Be32(bytes, at + 12), 8 + e.name.size());
        EXPECT_EQ(bytes.substr(at + 24, e.name.size()), e.name);
        at += 24 + e.name.size();
    }
    // The position has been advanced by the sizes read as expected in each record, so finding the
    // compression code here also shows that the records have no bytes left over.
    EXPECT_EQ(Be16(bytes, at), 1) << "the first channel's compression";
}

TEST(QFIPsdWriter, PsdToolsAndImageMagickReadOurLayers)
{
    const char* python = "/usr/bin/python3";
    // The second test runs Python only if the interpreter can be executed, and imports both
    // modules the script depends on.
    if (access(python, X_OK) != 0 || testtools::RunTool({python, "-c", "import psd_tools, PIL"}).status != 0)
        GTEST_SKIP() << "psd-tools is not installed (tools/install-deps installs python3-psd-tools)";
    TempFolder folder("qfimage-test");
    Bitmap back(5, 3), front(5, 3), merged(5, 3);
    back.Fill(200, 100, 50, 255);
    front.Fill(0, 0, 255, 128);
    std::mt19937 random(9);
    // Every fourth byte is alpha and is kept at 255, so a reader's treatment of transparency
    // cannot change the colours that are compared.
    for (size_t i = 0; i < merged.bytes.size(); ++i)
        merged.bytes[i] = i % 4 == 3 ? 255 : uint8_t(random());
    QFIPsdWriter writer;
    QFIPsdWriter::OffscreenLayer layer;
    layer.image = back.image.get();
    std::strcpy(layer.name, "Backdrop");
    writer.mLayers.push_back(layer);
    layer.image = front.image.get();
    std::strcpy(layer.name, "Glow");
    layer.visible = false;
    writer.mLayers.push_back(layer);
    writer.SetMergedImage(merged.image.get());
    const std::string path = folder.File("two.psd");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));

    // The script prints the layers in file order with their visibility, then the merged picture as
    // RGBA hex digits, so all of it can be checked as one string.
    const char* script = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    print('layer', layer.name, int(layer.visible))
image = psd.topil().convert('RGBA')
print('merged', image.width, image.height, image.tobytes().hex())
)PY";
    const testtools::ToolResult result = testtools::RunTool({python, "-c", script, path});
    ASSERT_EQ(result.status, 0) << result.out;
    std::string expectedMerged;
    char hex[3];
    // The expected digits are built from blue, green, red, alpha memory by taking bytes 2, 1, 0, 3
    // of each pixel, which gives the red-first order the script prints.
    for (size_t i = 0; i < merged.bytes.size(); i += 4)
        for (int c : {2, 1, 0, 3}) {
            std::snprintf(hex, sizeof hex, "%02x", merged.bytes[i + c]);
            expectedMerged += hex;
        }
    EXPECT_EQ(result.out, "layer Backdrop 1\nlayer Glow 0\nmerged 5 3 " + expectedMerged + "\n");

    // The psd-tools checks have already run at this point; only the ImageMagick part is skipped.
    if (!qfimage_test::HaveMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string frames = qfimage_test::Identify({"-format", "%p %wx%h\n", path});
    // Three frames for two layers: ImageMagick gives the merged picture as frame 0 and the layers
    // after it.
    EXPECT_EQ(frames, "0 5x3\n1 5x3\n2 5x3\n") << frames;
}
