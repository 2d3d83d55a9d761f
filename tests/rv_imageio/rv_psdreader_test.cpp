/*
 * Tests the Photoshop reader at three levels: ytPSD, which returns raw records and pixels,
 * RV_PsdReader on top of framework types, and RV_ImageIo, which takes a layer from a path ending
 * in "*index*" or the merged picture from a plain path. The first part builds small files with
 * psd_test::Build so that each field and each kind of damage is known exactly. The second runs
 * over a corpus, checking it against tables in this file and against psd-tools. A reader has to be
 * opened before its layers are asked for, and after a failed open it reports no layers.
 */
#include "rv_imageio/rv_psdreader.h"

#include "imageio_test_support.h"
#include "psd_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_imageio/ytPSD.h"
#include "tests/common/corpus.h"
#include "tests/common/run_tool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

using imageio_test::TempDir;
using psd_test::Layer;

namespace {

const std::string kCorpus = "../shared/corpora/psd/";

// ---- Hand-made files --------------------------------------------------------------------------

Layer MakeLayer(int left, int top, int right, int bottom, std::vector<int> ids, const char* name, int opacity,
                std::vector<std::vector<uint8_t>> planes)
{
    // Builds one layer whose right and bottom are exclusive. ids and planes run in parallel, so
    // planes needs an entry for each id, holding one byte per pixel of the rectangle. Id -1 is the
    // alpha channel, -2 a layer mask, and 0, 1, 2 are red, green and blue.
    Layer l;
    l.left = left;
    l.top = top;
    l.right = right;
    l.bottom = bottom;
    l.name = name;
    l.opacity = opacity;
    for (size_t i = 0; i < ids.size(); i++)
        l.channels.push_back({ids[i], 1, planes[i], {}});
    return l;
}

class PsdReaderTest : public ::testing::Test {
protected:
    // Two layers over a 10 × 5 document: an RGB background, and a 2 × 1 layer with alpha
    // 255 and 100 at opacity 128.
    std::string TwoLayers()
    {
        psd_test::File f;
        f.width = 10;
        f.height = 5;
        // 50 bytes are 10 * 5 pixels of one channel. Data is given channel by channel, so in the
        // second layer the first pixel takes the first number of each list: alpha 255, red 1,
        // green 3, blue 5.
        std::vector<uint8_t> red(50, 200), green(50, 10), blue(50, 30);
        f.layers.push_back(MakeLayer(0, 0, 10, 5, {0, 1, 2}, "Background", 255, {red, green, blue}));
        f.layers.push_back(
            MakeLayer(3, 2, 5, 3, {-1, 0, 1, 2}, "Half", 128, {{255, 100}, {1, 2}, {3, 4}, {5, 6}}));
        // Blend key and flags are not parameters of MakeLayer, so they are set on the layer just
        // added. The tests look for these same values, "scrn" and 2.
        f.layers.back().key = "scrn";
        f.layers.back().flags = 2;
        const std::string path = fDir.File("two.psd");
        // GoogleTest's ASSERT macros return from the function without a value, so they cannot be
        // used in one that returns a string. EXPECT records the failure and goes on.
        EXPECT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(f)));
        return path;
    }

    TempDir fDir;
};

TEST_F(PsdReaderTest, AnswersLayerQueriesWithFrameworkTypes)
{
    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(TwoLayers().c_str()), RV_OK) << reader.ErrorMessage();
    ASSERT_EQ(reader.NumLayers(), 2);
    EXPECT_STREQ(reader.LayerName(1), "Half");
    EXPECT_STREQ(reader.LayerBlendMode(1), "scrn");
    // The reader reports opacity on a scale up to 256, computed as opacity * 256 / 255 and cut to
    // a whole number: 255 gives 256, and 128 gives 128.
    EXPECT_EQ(reader.LayerOpacity(0), 256);
    EXPECT_EQ(reader.LayerOpacity(1), 128);
    EXPECT_EQ(reader.LayerFlags(1), 2);
    EXPECT_EQ(reader.LayerSectionDividerFlag(1), 0);

    const RV_Rect doc = reader.DocBounds();
    EXPECT_EQ(doc.left, 0);
    EXPECT_EQ(doc.right, 10);
    EXPECT_EQ(doc.bottom, 5);
    // The file's exclusive right and bottom are kept: Width() is one more than the pixel width.
    const RV_Rect back = reader.LayerBounds(0);
    EXPECT_EQ(back.right, 10);
    EXPECT_EQ(back.bottom, 5);
    EXPECT_EQ(back.Width(), 11);
    const RV_Rect half = reader.LayerBounds(1);
    EXPECT_EQ(half.left, 3);
    EXPECT_EQ(half.top, 2);
    // Left 3 and right 5 give Width() 3, though the layer is two pixels wide. Code that needs the
    // pixel size has to take right - left.
    EXPECT_EQ(half.Width(), 3);
    // There are two layers, so index 2 is one past the end. Bounds then come back as all zeros,
    // while the name and blend key come back as null, which callers have to check before using
    // them as strings.
    const RV_Rect none = reader.LayerBounds(2);
    EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
    EXPECT_EQ(reader.LayerName(2), nullptr);
    EXPECT_EQ(reader.LayerBlendMode(-1), nullptr);
}

TEST_F(PsdReaderTest, ReadsLayersAsArgbWithTheOpacityInTheAlpha)
{
    RV_PsdReader reader;
    ASSERT_EQ(reader.Open(TwoLayers().c_str()), RV_OK);
    RV_BaseImage image;
    // Only red, green and blue: opaque.
    ASSERT_EQ(reader.ReadLayer(0, &image), RV_OK);
    ASSERT_EQ(image.Width(), 10);
    ASSERT_EQ(image.Height(), 5);
    ASSERT_EQ(image.PixelBits(), 32);
    // The last pixel of the last row is looked at, since a wrong row length or a short read would
    // show there first.
    const uint8_t* p = image.PixelPtr(9, 4);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 200);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(p[3], 30);
    // Opacity 128: alpha 255 becomes 128, 100 becomes 50; colour unchanged.
    ASSERT_EQ(reader.ReadLayer(1, &image), RV_OK);
    ASSERT_EQ(image.Width(), 2);
    ASSERT_EQ(image.Height(), 1);
    // Pixels are alpha, red, green, blue. The same image object is used for both layers, so
    // ReadLayer has to replace the earlier 10 × 5 picture with a 2 × 1 one.
    const uint8_t expected[2][4] = {{128, 1, 3, 5}, {50, 2, 4, 6}};
    for (int x = 0; x < 2; x++)
        EXPECT_EQ(memcmp(image.PixelPtr(x, 0), expected[x], 4), 0) << x;

    // An index out of range gives -2, which differs from the code for a layer that exists but
    // cannot be read.
    EXPECT_EQ(reader.ReadLayer(2, &image), -2);
    EXPECT_EQ(reader.ReadLayer(-1, &image), -2);
    EXPECT_NE(reader.ErrorMessage()[0], '\0');
}

TEST_F(PsdReaderTest, OpacityScalesAlphaRoundingHalvesUp)
{
    // The expected values are alpha * opacity / 255 rounded to the nearest whole number: 1 * 128 /
    // 255 is 0.502 and becomes 1. The pair 254 and 255 settles the divisor, as dividing by 256
    // would give 253 and not 254.
    const struct {
        int opacity;
        uint8_t alpha, expected;
    } cases[] = {
        {255, 100, 100}, {255, 1, 1},     {128, 255, 128}, {128, 100, 50}, {128, 1, 1},
        {0, 255, 0},     {254, 255, 254}, {64, 255, 64},   {64, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        psd_test::File f;
        // A single pixel is enough here. The colour 9 is filler and is not checked.
        f.layers.push_back(MakeLayer(0, 0, 1, 1, {-1, 0, 1, 2}, "a", c.opacity, {{c.alpha}, {9}, {9}, {9}}));
        const std::string path = fDir.File("opacity.psd");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(f)));
        RV_PsdReader reader;
        ASSERT_EQ(reader.Open(path.c_str()), RV_OK);
        RV_BaseImage image;
        ASSERT_EQ(reader.ReadLayer(0, &image), RV_OK);
        EXPECT_EQ(image.PixelPtr(0, 0)[0], c.expected);
    }
}

TEST_F(PsdReaderTest, FailuresGiveFrameworkCodesAndAMessage)
{
    // One reader goes through all the opens below, good and bad, so anything left over from an
    // earlier file would show up in a later check.
    RV_PsdReader reader;
    EXPECT_EQ(reader.Open(nullptr), RV_ERR_UNREADABLE_FILE);
    EXPECT_EQ(reader.Open(fDir.File("absent.psd").c_str()), RV_ERR_UNREADABLE_FILE);
    EXPECT_NE(reader.ErrorMessage()[0], '\0');
    EXPECT_EQ(reader.NumLayers(), 0);

    psd_test::File f;
    // Both layers have valid records, so the file opens and the trouble appears only in ReadLayer:
    // the first has an empty rectangle, the second a fifth channel, the mask with id -2.
    f.layers.push_back(MakeLayer(0, 0, 0, 0, {-1, 0, 1, 2}, "empty", 255, {{}, {}, {}, {}}));
    f.layers.push_back(MakeLayer(0, 0, 1, 1, {-1, 0, 1, 2, -2}, "masked", 255, {{1}, {2}, {3}, {4}, {5}}));
    const std::string path = fDir.File("bad.psd");
    ASSERT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(f)));
    ASSERT_EQ(reader.Open(path.c_str()), RV_OK);
    // A successful open has to clear the message left by the failed one before it.
    EXPECT_STREQ(reader.ErrorMessage(), "");
    RV_BaseImage image;
    EXPECT_EQ(reader.ReadLayer(0, &image), RV_ERR_UNREADABLE_FILE);
    EXPECT_EQ(reader.ReadLayer(1, &image), RV_ERR_UNREADABLE_FILE);
    EXPECT_NE(std::string(reader.ErrorMessage()).find("channel"), std::string::npos);

    // A failed open leaves nothing of the file behind.
    psd_test::File cmyk = f;
    // Mode 4 is CMYK in the Photoshop format. The rest of the file stays as it was, so the mode
    // alone causes the refusal.
    cmyk.mode = 4;
    ASSERT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(cmyk)));
    EXPECT_EQ(reader.Open(path.c_str()), RV_ERR_UNREADABLE_FILE);
    EXPECT_NE(std::string(reader.ErrorMessage()).find("CMYK"), std::string::npos);
    EXPECT_EQ(reader.NumLayers(), 0);
    // With no layers left, even index 0 is out of range and gives -2, not the error this layer
    // gave while the file was open.
    EXPECT_EQ(reader.ReadLayer(0, &image), -2);
}

// Layers whose channels code no pixels (none at all, or rows of no packed bytes) would otherwise
// get a 65535 x 2048 image (512 MiB) for a file of a few kilobytes.
TEST_F(PsdReaderTest, LayersLargerThanTheirFileCanCodeAreRefusedBeforeAllocating)
{
    constexpr int kWide = 65535;
    constexpr int kTall = 2048;
    // One empty entry per row, so the file states 2048 rows and stores no pixel data for them.
    const std::vector<std::vector<uint8_t>> noBytes(kTall);
    const struct {
        const char* name;
        std::vector<psd_test::Channel> channels;
    } cases[] = {
        {"no channels", {}},
        {"rows of no packed bytes", {{0, 1, {}, noBytes}, {1, 1, {}, noBytes}, {2, 1, {}, noBytes}}},
        {"transparency rows of no packed bytes", {{-1, 1, {}, noBytes}}},
    };
    RV_ImageIo::InitImageLoader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psd_test::File f;
        Layer huge;
        huge.right = kWide;
        huge.bottom = kTall;
        huge.name = "huge";
        huge.channels = c.channels;
        f.layers.push_back(huge);
        // The small layer is a copy with just the size changed, and its channels are cut to two
        // rows to match the new height. In the case without channels the loop has nothing to do.
        // Reading it shows that the refusal depends on size and not on the missing data itself.
        Layer small = huge;
        small.right = 3;
        small.bottom = 2;
        for (psd_test::Channel& channel : small.channels)
            channel.packedRows.resize(2);
        f.layers.push_back(small);
        const std::string path = fDir.File("huge.psd");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(f)));

        RV_PsdReader reader;
        ASSERT_EQ(reader.Open(path.c_str()), RV_OK) << reader.ErrorMessage();
        RV_BaseImage image;
        EXPECT_EQ(reader.ReadLayer(0, &image), RV_ERR_UNREADABLE_FILE);
        EXPECT_NE(std::string(reader.ErrorMessage()).find("larger than"), std::string::npos);
        // A refused layer must leave the image without pixels, which shows that the check came
        // before the image was set up.
        EXPECT_FALSE(image.IsValid());
        // The same layer is asked for through the general loader, which has to pass on the
        // reader's refusal with the same code.
        EXPECT_EQ(RV_ImageIo::LoadImage((path + "*0*").c_str(), &image, 0, false), RV_ERR_UNREADABLE_FILE);
        EXPECT_FALSE(image.IsValid());

        // The same layer at a size the file can hold reads as before: opaque black.
        ASSERT_EQ(reader.ReadLayer(1, &image), RV_OK) << reader.ErrorMessage();
        ASSERT_EQ(image.Width(), 3);
        // The last pixel must be alpha 255 with black colour, even in the case whose sole channel
        // is a transparency channel without any packed bytes.
        EXPECT_EQ(memcmp(image.PixelPtr(2, 1), "\xff\0\0\0", 4), 0);
    }
}

TEST_F(PsdReaderTest, TheRegistryLoadsALayerFromAStarredPath)
{
    VELMORA_REQUIRE_CORPUS();
    RV_ImageIo::InitImageLoader();
    const std::string path = TwoLayers();
    RV_BaseImage image;
    // The number between the stars is the layer index, counted from 0. Layer 1 is the 2 × 1 one,
    // and its second pixel has alpha 100 at opacity 128, hence 50.
    ASSERT_EQ(RV_ImageIo::LoadImage((path + "*1*").c_str(), &image, 0, false), RV_OK);
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.PixelPtr(1, 0)[0], 50);
    // The 4 limits the size of the result. The layer is 10 × 5, so the width becomes 4 and the
    // height 5 * 4 / 10 = 2.
    ASSERT_EQ(RV_ImageIo::LoadImage((path + "*0*").c_str(), &image, 4, false), RV_OK);
    EXPECT_EQ(image.Width(), 4);  // shrunk like any other load
    EXPECT_EQ(image.Height(), 2);

    // In order: one past the last layer, a negative index, no number, a number followed by a
    // letter, and a number too large for 32 bits. None may fall back to some other layer or to the
    // merged picture.
    for (const char* suffix : {"*2*", "*-1*", "*x*", "*1x*", "*99999999999*"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(RV_ImageIo::LoadImage((path + suffix).c_str(), &image, 0, false), RV_ERR_UNREADABLE_FILE);
    }
    EXPECT_EQ(RV_ImageIo::LoadImage(fDir.File("absent.psd*0*").c_str(), &image, 0, false),
              RV_ERR_UNREADABLE_FILE);
}

// A plain path reads the merged image through the general loader, whose Photoshop decoder trusts the
// packed rows: a row that would unpack past its width, short of it, or past the file's end is
// refused first. The intact file still reads with the merged colours.
TEST_F(PsdReaderTest, APlainPathRefusesMergedRowsThatDoNotUnpackToTheirWidth)
{
    RV_ImageIo::InitImageLoader();
    constexpr int kWidth = 4, kHeight = 3;
    const uint8_t kLevels[3] = {200, 10, 30};
    struct Case {
        const char* name;
        int row;                      // the damaged row (channel-major), or -1 for none
        std::vector<uint8_t> packed;  // its packed bytes
        int countChange;              // added to its stated byte count
        int expected;
    };
    // In PackBits a control byte up to 127 is followed by that many plus one literal bytes, and
    // one from 129 up repeats the next byte 257 minus its value times. So 0xFB repeats 6 times,
    // 0xFF twice and 0xFD 4 times, while 4 announces five literals. The last two cases hold data
    // that unpacks correctly to four pixels, and just the stated count is wrong.
    const Case cases[] = {
        {"intact", -1, {}, 0, RV_OK},
        {"a repeat past the width", 4, {0xFB, 7}, 0, RV_ERR_UNREADABLE_FILE},  // 6 of 4
        {"literals past the width", 5, {4, 1, 2, 3, 4, 5}, 0, RV_ERR_UNREADABLE_FILE},
        {"a row short of the width", 6, {0xFF, 9}, 0, RV_ERR_UNREADABLE_FILE},  // 2 of 4
        {"a count past the file's end", 8, {0xFD, 30}, 4000, RV_ERR_UNREADABLE_FILE},
        {"a run cut by its count", 2, {0xFD, 200}, -1, RV_ERR_UNREADABLE_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> rows;
        // Rows are stored channel after channel, so a row's index is channel * 3 + y: row 4 is the
        // middle row of green, and row 8 the last row of blue.
        for (int channel = 0; channel < 3; channel++) {
            const std::vector<uint8_t> plain(kWidth, kLevels[channel]);
            for (int y = 0; y < kHeight; y++)
                rows.push_back(psd_test::PackBitsRow(plain.data(), kWidth));
        }
        if (c.row >= 0)
            rows[static_cast<size_t>(c.row)] = c.packed;
        psd_test::Bytes merged;
        // Compression 1 means PackBits. The byte counts of all nine rows follow as one table, and
        // the packed rows come after it, so the counts have to be written in a loop of their own.
        merged.U16(1);
        for (size_t i = 0; i < rows.size(); i++)
            merged.U16(static_cast<uint32_t>(int(rows[i].size()) + (int(i) == c.row ? c.countChange : 0)));
        for (const std::vector<uint8_t>& row : rows)
            merged.Raw(row);
        psd_test::File f;
        f.width = kWidth;
        f.height = kHeight;
        f.noLayerSection = true;
        f.resource = false;  // the general loader refuses the hand-made resource block
        f.merged = merged.Data();
        const std::string path = fDir.File("merged.psd");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(f)));
        RV_BaseImage image;
        // Checked with ASSERT because the pixels of the intact case are read next, and they exist
        // only after a successful load.
        ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), c.expected);
        if (c.expected != RV_OK)
            continue;
        ASSERT_EQ(image.Width(), kWidth);
        ASSERT_EQ(image.Height(), kHeight);
        const uint8_t* pixel = image.PixelPtr(kWidth - 1, kHeight - 1);
        EXPECT_EQ(pixel[1], kLevels[0]);
        EXPECT_EQ(pixel[2], kLevels[1]);
        EXPECT_EQ(pixel[3], kLevels[2]);
    }

    // Header damage refused before the table of row counts is allocated or read: more channels than
    // the format has (65535 channels of 65535 rows would ask for 8 GiB of counts), and a layer
    // section whose length skips past the file's end.
    struct HeaderCase {
        const char* name;
        int channels;
        int height;
        uint32_t layerSectionLength;  // 0: the section as built
    };
    const HeaderCase headers[] = {
        {"65535 channels of 65535 rows", 65535, 65535, 0},
        {"a layer section past the file's end", 3, kHeight, 0x7FFFFFFF},
    };
    for (const HeaderCase& c : headers) {
        SCOPED_TRACE(c.name);
        // Just the compression word is written, so the file ends where the table of row counts
        // would begin.
        psd_test::Bytes merged;
        merged.U16(1);
        psd_test::File f;
        f.width = 1;
        f.height = c.height;
        f.channels = c.channels;
        f.noLayerSection = true;
        f.resource = false;
        f.merged = merged.Data();  // compression 1, then the file ends
        std::vector<uint8_t> bytes = psd_test::Build(f);
        if (c.layerSectionLength != 0) {
            // The layer section's length follows the header (26), colour data (4) and resources (4).
            const uint32_t v = c.layerSectionLength;
            // Photoshop files store numbers with the high byte first, so the length is split by
            // hand and does not depend on the machine's byte order.
            const uint8_t be[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
            std::memcpy(bytes.data() + 34, be, 4);
        }
        const std::string path = fDir.File("header.psd");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, bytes));
        // Declared inside the loop, so each damaged file is measured by its own object.
        const imageio_test::LargestAllocation largest;
        RV_BaseImage image;
        EXPECT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_ERR_UNREADABLE_FILE);
        EXPECT_LT(largest.Bytes(), size_t(64) << 20);  // 0 where the sanitizer's hooks are absent
    }
}

// ---- The corpus -------------------------------------------------------------------------------

// What each corpus file is, read once from it with Debian's python3-psd-tools 1.9.24
// (psd_tools.psd.PSD: header version, depth and colour mode, and the layer records' count).
// 8-bit RGB (and the 8-bit indexed file, which has no layers) must open; every other mode and
// depth and the PSB file must be refused with a message naming the cause.
struct CorpusFile {
    // One expected outcome. A refused file has layers -1 and a text that must occur in the error
    // message, while a file that opens has its layer count and a null refusal, which must not be
    // used as a string.
    const char* path;
    int layers;           // -1: refused
    const char* refusal;  // a piece of the message when refused
};

// The table must name each file in the corpus folders exactly once, so adding or removing a file
// there means changing it here as well. The text "depth 1 " ends in a space so that it cannot
// match a message about depth 16.
const CorpusFile kCorpusFiles[] = {
    {"0layers.psd", 0, nullptr},
    {"16bit5x5.psd", -1, "depth 16"},
    {"1layer.psb", -1, "PSB"},
    {"1layer.psd", 1, nullptr},
    {"2layers.psd", 2, nullptr},
    {"32bit.psd", -1, "depth 32"},
    {"background-red-opacity-80.psd", 2, nullptr},
    {"empty-layer.psd", 5, nullptr},
    {"group.psd", 4, nullptr},
    {"hidden-layer.psd", 3, nullptr},
    {"semi-transparent-layers.psd", 5, nullptr},
    {"blend-modes/cmyk-blend-modes.psd", -1, "CMYK"},
    {"blend-modes/color-burn.psd", 3, nullptr},
    {"blend-modes/color-dodge.psd", 3, nullptr},
    {"blend-modes/color.psd", 3, nullptr},
    {"blend-modes/darken.psd", 3, nullptr},
    {"blend-modes/darker-color.psd", 3, nullptr},
    {"blend-modes/difference.psd", 3, nullptr},
    {"blend-modes/dissolve.psd", 3, nullptr},
    {"blend-modes/divide.psd", 3, nullptr},
    {"blend-modes/exclusion.psd", 3, nullptr},
    {"blend-modes/gray-blend-modes.psd", -1, "Grayscale"},
    {"blend-modes/group-divider-blend-mode.psd", 2, nullptr},
    {"blend-modes/hard-light.psd", 3, nullptr},
    {"blend-modes/hard-mix.psd", 3, nullptr},
    {"blend-modes/hue.psd", 3, nullptr},
    {"blend-modes/lighten.psd", 3, nullptr},
    {"blend-modes/lighter-color.psd", 3, nullptr},
    {"blend-modes/linear-burn.psd", 3, nullptr},
    {"blend-modes/linear-dodge.psd", 3, nullptr},
    {"blend-modes/linear-light.psd", 3, nullptr},
    {"blend-modes/luminosity.psd", 3, nullptr},
    {"blend-modes/multiply.psd", 3, nullptr},
    {"blend-modes/normal.psd", 3, nullptr},
    {"blend-modes/overlay.psd", 3, nullptr},
    {"blend-modes/pass-through.psd", 9, nullptr},
    {"blend-modes/pin-light.psd", 3, nullptr},
    {"blend-modes/rgb-blend-modes.psd", 220, nullptr},
    {"blend-modes/saturation.psd", 3, nullptr},
    {"blend-modes/screen.psd", 3, nullptr},
    {"blend-modes/soft-light.psd", 3, nullptr},
    {"blend-modes/subtract.psd", 3, nullptr},
    {"blend-modes/vivid-light.psd", 3, nullptr},
    {"colormodes/4x4_16bit_cmyk.psd", -1, "depth 16"},
    {"colormodes/4x4_16bit_grayscale.psd", -1, "depth 16"},
    {"colormodes/4x4_16bit_lab.psd", -1, "depth 16"},
    {"colormodes/4x4_16bit_multichannel.psd", -1, "depth 16"},
    {"colormodes/4x4_16bit_rgb.psd", -1, "depth 16"},
    {"colormodes/4x4_1bit_bitmap.psd", -1, "depth 1 "},
    {"colormodes/4x4_32bit_grayscale.psd", -1, "depth 32"},
    {"colormodes/4x4_32bit_rgb.psd", -1, "depth 32"},
    {"colormodes/4x4_8bit_cmyk.psd", -1, "CMYK"},
    {"colormodes/4x4_8bit_duotone.psd", -1, "Duotone"},
    {"colormodes/4x4_8bit_grayscale.psd", -1, "Grayscale"},
    {"colormodes/4x4_8bit_index_color.psd", 0, nullptr},
    {"colormodes/4x4_8bit_lab.psd", -1, "Lab"},
    {"colormodes/4x4_8bit_rgb.psd", 2, nullptr},
    {"colormodes/4x4_8bit_rgba.psd", 2, nullptr},
};

// Layers of the corpus as psd-tools lists them (raw Pascal name, blend key, opacity 0..255, flags
// byte, "lsct" kind, bounds), read once the same way; decodes tells whether ReadLayer gives
// pixels (a layer mask channel, -2, or an empty rectangle gives -5).
struct CorpusLayer {
    // The path has to be one that opens according to kCorpusFiles, and the index counts from 0 in
    // the reader's order.
    const char* path;
    int index;
    const char* name;
    const char* key;
    // Opacity is the file's own value from 0 to 255, so it has to be converted before it is
    // compared with LayerOpacity.
    int opacity, flags, divider;
    // Right and bottom are exclusive, and a layer may begin outside the document: -7 to 108 is 115
    // pixels wide.
    int left, top, right, bottom;
    bool decodes;
};

// Names are compared byte for byte, and blend keys are four characters long, some ending in a
// space. The rows with divider 1 or 3 mark group boundaries. They have empty bounds and so do not
// decode.
const CorpusLayer kCorpusLayers[] = {
    {"1layer.psd", 0, "\xD0\xA4\xD0\xBE\xD0\xBD", "norm", 255, 0, 0, 0, 0, 101, 55, true},
    {"2layers.psd", 1, "\xD0\xA1\xD0\xBB\xD0\xBE\xD0\xB9", "norm", 255, 0, 0, 8, 4, 93, 50, true},
    {"background-red-opacity-80.psd", 0, "Layer 1", "norm", 204, 8, 0, 0, 0, 1000, 867, true},
    {"background-red-opacity-80.psd", 1, "Layer 0", "norm", 255, 8, 0, 144, 0, 857, 834, true},
    {"empty-layer.psd", 1, "</Layer group>", "norm", 255, 24, 3, 0, 0, 0, 0, false},
    {"empty-layer.psd", 2, "empty", "norm", 255, 8, 0, 0, 0, 0, 0, false},
    {"empty-layer.psd", 3, "normal", "norm", 255, 24, 0, 36, 57, 52, 73, false},
    {"empty-layer.psd", 4, "group", "norm", 255, 24, 1, 0, 0, 0, 0, false},
    {"group.psd", 0, "Background", "norm", 255, 9, 0, 0, 0, 100, 200, true},
    {"group.psd", 2, "Shape 1", "norm", 255, 24, 0, 25, 24, 66, 98, true},
    {"hidden-layer.psd", 2, "Shape 2", "norm", 255, 26, 0, 20, 58, 79, 75, true},
    {"semi-transparent-layers.psd", 2, "Rectangle 1", "norm", 255, 8, 0, -7, 50, 108, 102, true},
    {"blend-modes/color-burn.psd", 0, "Ellipse 1", "idiv", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/color-dodge.psd", 0, "Ellipse 1", "div ", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/color.psd", 0, "Ellipse 1", "colr", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/darken.psd", 0, "Ellipse 1", "dark", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/darker-color.psd", 0, "Ellipse 1", "dkCl", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/difference.psd", 0, "Ellipse 1", "diff", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/dissolve.psd", 0, "Ellipse 1", "diss", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/divide.psd", 0, "Ellipse 1", "fdiv", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/exclusion.psd", 0, "Ellipse 1", "smud", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/hard-light.psd", 0, "Ellipse 1", "hLit", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/hard-mix.psd", 0, "Ellipse 1", "hMix", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/hue.psd", 0, "Ellipse 1", "hue ", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/lighten.psd", 0, "Ellipse 1", "lite", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/lighter-color.psd", 0, "Ellipse 1", "lgCl", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/linear-burn.psd", 0, "Ellipse 1", "lbrn", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/linear-dodge.psd", 0, "Ellipse 1", "lddg", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/linear-light.psd", 0, "Ellipse 1", "lLit", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/luminosity.psd", 0, "Ellipse 1", "lum ", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/multiply.psd", 0, "Ellipse 1", "mul ", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/normal.psd", 0, "Ellipse 1", "norm", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/overlay.psd", 0, "Ellipse 1", "over", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/pin-light.psd", 0, "Ellipse 1", "pLit", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/saturation.psd", 0, "Ellipse 1", "sat ", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/screen.psd", 0, "Ellipse 1", "scrn", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/soft-light.psd", 0, "Ellipse 1", "sLit", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/subtract.psd", 0, "Ellipse 1", "fsub", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/vivid-light.psd", 0, "Ellipse 1", "vLit", 128, 24, 0, -1, -1, 49, 49, true},
    {"blend-modes/vivid-light.psd", 2, "Ellipse 3", "vLit", 128, 24, 0, 7, 15, 57, 65, true},
    {"blend-modes/group-divider-blend-mode.psd", 1, "", "pass", 255, 0, 1, 0, 0, 0, 0, false},
    {"blend-modes/pass-through.psd", 2, "Group 1", "norm", 255, 24, 1, 0, 0, 0, 0, false},
    {"blend-modes/rgb-blend-modes.psd", 2, "Rectangle 1", "norm", 255, 24, 0, -1, -1, 65, 65, true},
    {"blend-modes/rgb-blend-modes.psd", 219, "Rainbow in foreground, duck in ", "norm", 255, 24, 1, 0, 0, 0,
     0, false},
    {"colormodes/4x4_8bit_rgb.psd", 0, "Layer 1", "norm", 255, 8, 0, 0, 0, 0, 0, false},
    {"colormodes/4x4_8bit_rgb.psd", 1, "Gradient Fill 1", "norm", 255, 24, 0, 0, 0, 4, 4, false},
    {"colormodes/4x4_8bit_rgba.psd", 1, "Gradient Fill 1", "norm", 255, 24, 0, 0, 0, 4, 4, false},
};

// Every file of the corpus folder and its sub-folders, relative to it.
std::vector<std::string> CorpusListing()
{
    // ListFiles is called once per folder, and the folder is put in front of each name again so
    // that the results match the paths in kCorpusFiles. Both suffixes are needed, since the table
    // also covers the PSB file that must be refused.
    std::vector<std::string> files;
    for (const char* folder : {"", "blend-modes/", "colormodes/"})
        for (const char* suffix : {".psd", ".psb"})
            for (const std::string& name : imageio_test::ListFiles(kCorpus + folder, suffix))
                files.push_back(std::string(folder) + name);
    return files;
}

// crc32 of one byte of every pixel of a 32-bit image (0 alpha, 1 red, 2 green, 3 blue).
long PlaneCrc(const RV_BaseImage& image, int byteIndex)
{
    // Pixels are gathered one by one through PixelPtr, so bytes between rows never enter the
    // checksum and images with different row lengths can still be compared.
    std::vector<uint8_t> plane;
    plane.reserve(size_t(image.Width()) * image.Height());
    for (int y = 0; y < image.Height(); y++)
        for (int x = 0; x < image.Width(); x++)
            plane.push_back(image.PixelPtr(x, y)[byteIndex]);
    return long(crc32(0, plane.data(), uInt(plane.size())));
}

// Pixels and records of every layer of an open reader, for comparing two readings.
std::vector<std::string> Summary(RV_PsdReader& reader)
{
    // Each layer becomes one line of text, so two readings can be compared as vectors and a
    // difference shows the layer and the field. The result code is part of the line, so a layer
    // that fails in one reading and decodes in the other counts as different. Checksums are added
    // just for layers that decoded, because a failed read leaves no pixels to count on.
    std::vector<std::string> out;
    for (int i = 0; i < reader.NumLayers(); i++) {
        std::string line = std::string(reader.LayerName(i)) + "|" + reader.LayerBlendMode(i) + "|" +
                           std::to_string(reader.LayerOpacity(i)) + "|" +
                           std::to_string(reader.LayerFlags(i)) + "|" +
                           std::to_string(reader.LayerSectionDividerFlag(i));
        RV_BaseImage image;
        const int result = reader.ReadLayer(i, &image);
        line += "|" + std::to_string(result);
        if (result == RV_OK)
            for (int b = 0; b < 4; b++)
                line += "|" + std::to_string(PlaneCrc(image, b));
        out.push_back(line);
    }
    return out;
}

TEST(PsdReaderCorpusTest, EveryFileOpensOrIsRefusedWithAMessage)
{
    VELMORA_REQUIRE_CORPUS();
    std::map<std::string, const CorpusFile*> table;
    for (const CorpusFile& f : kCorpusFiles)
        table[f.path] = &f;
    const std::vector<std::string> files = CorpusListing();
    // Equal counts here, together with the lookup of each name in the loop, make sure that no
    // table entry lacks its file and no file lacks its entry.
    ASSERT_EQ(files.size(), table.size()) << "the corpus folder and the table disagree";
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(table.count(name)) << "no expectation for this file";
        const CorpusFile& expected = *table[name];
        RV_PsdReader reader;
        const int result = reader.Open((kCorpus + name).c_str());
        // For a refused file the message has to name the cause, so a file turned away for the
        // wrong reason fails as well. The layer checks are skipped, as there are no layers to
        // read.
        if (expected.layers < 0) {
            EXPECT_EQ(result, RV_ERR_UNREADABLE_FILE);
            EXPECT_NE(std::string(reader.ErrorMessage()).find(expected.refusal), std::string::npos)
                << reader.ErrorMessage();
            continue;
        }
        ASSERT_EQ(result, RV_OK) << reader.ErrorMessage();
        EXPECT_EQ(reader.NumLayers(), expected.layers);
        // Every layer either reads or fails cleanly.
        for (int i = 0; i < reader.NumLayers(); i++) {
            RV_BaseImage image;
            const int read = reader.ReadLayer(i, &image);
            // Unreadable layers are allowed, for instance group markers with empty bounds. Other
            // codes are not: -2 would mean that an index below NumLayers() was rejected.
            EXPECT_TRUE(read == RV_OK || read == RV_ERR_UNREADABLE_FILE) << i;
        }
    }
}

TEST(PsdReaderCorpusTest, LayersHaveTheNamesKeysAndOpacitiesOfTheTable)
{
    VELMORA_REQUIRE_CORPUS();
    for (const CorpusLayer& l : kCorpusLayers) {
        SCOPED_TRACE(std::string(l.path) + " layer " + std::to_string(l.index));
        RV_PsdReader reader;
        // The file is opened anew for each row of the table, which keeps the rows independent even
        // where several share one file.
        ASSERT_EQ(reader.Open((kCorpus + l.path).c_str()), RV_OK) << reader.ErrorMessage();
        ASSERT_LT(l.index, reader.NumLayers());
        EXPECT_STREQ(reader.LayerName(l.index), l.name);
        EXPECT_STREQ(reader.LayerBlendMode(l.index), l.key);
        // The table's 0 to 255 becomes the reader's 0 to 256, rounded down: 204 * 256 / 255 =
        // 204.8 gives 204.
        EXPECT_EQ(reader.LayerOpacity(l.index), l.opacity * 256 / 255);
        EXPECT_EQ(reader.LayerFlags(l.index), l.flags);
        EXPECT_EQ(reader.LayerSectionDividerFlag(l.index), l.divider);
        const RV_Rect r = reader.LayerBounds(l.index);
        EXPECT_EQ(r.left, l.left);
        EXPECT_EQ(r.top, l.top);
        EXPECT_EQ(r.right, l.right);
        EXPECT_EQ(r.bottom, l.bottom);
        RV_BaseImage image;
        // The comparison works both ways: a layer expected to fail must not decode, and one
        // expected to decode must not fail.
        EXPECT_EQ(reader.ReadLayer(l.index, &image) == RV_OK, l.decodes);
        if (l.decodes) {
            EXPECT_EQ(image.Width(), l.right - l.left);
            EXPECT_EQ(image.Height(), l.bottom - l.top);
        }
    }
}

// The independent reader over every file that opens: the same records, and for every layer that
// decodes the same unpacked planes (the alpha plane before the opacity is applied).
TEST(PsdReaderCorpusTest, AgreesWithPsdTools)
{
    VELMORA_REQUIRE_CORPUS();
    if (!psd_test::PsdToolsAvailable())
        GTEST_SKIP() << "python3-psd-tools is not installed";
    // Collected in table order. The listings are matched to the paths by position, so both vectors
    // have to stay in the same order.
    std::vector<std::string> paths;
    for (const CorpusFile& f : kCorpusFiles)
        if (f.layers >= 0)
            paths.push_back(kCorpus + f.path);
    std::vector<psd_test::ToolListing> listings;
    std::string error;
    ASSERT_TRUE(psd_test::RunPsdTools(paths, &listings, &error)) << error;
    for (size_t n = 0; n < paths.size(); n++) {
        const std::string& path = paths[n];
        SCOPED_TRACE(path);
        const psd_test::ToolListing& tool = listings[n];
        // The lower-level reader is used directly because it gives the opacity as stored and can
        // return pixels without applying it, which RV_PsdReader's ReadLayer does not offer here.
        ytPSD psd;
        ASSERT_EQ(psd.ReadFile(path.c_str()), 0) << psd.ErrorMessage();
        ASSERT_EQ(psd.NumLayers(), int(tool.layers.size()));
        EXPECT_EQ(psd.DocBounds().right, tool.width);
        EXPECT_EQ(psd.DocBounds().bottom, tool.height);
        for (int i = 0; i < psd.NumLayers(); i++) {
            SCOPED_TRACE(i);
            const psd_test::ToolLayer& t = tool.layers[size_t(i)];
            EXPECT_EQ(psd.LayerName(i), t.name);
            EXPECT_EQ(psd.BlendMode(i), t.key);
            EXPECT_EQ(psd.Layer(i)->opacity, t.opacity);
            EXPECT_EQ(psd.LayerFlags(i), t.flags);
            EXPECT_EQ(psd.LayerSectionDividerFlag(i), t.sectionDivider);
            const ytRect r = psd.LayerBounds(i);
            EXPECT_EQ(r.left, t.left);
            EXPECT_EQ(r.top, t.top);
            EXPECT_EQ(r.right, t.right);
            EXPECT_EQ(r.bottom, t.bottom);

            // States when a layer should decode: at most four channels, a rectangle that is not
            // empty, and a checksum for each plane. A negative checksum marks a plane for which
            // the tool has no data to compare.
            bool decodable = t.planes.size() <= 4 && r.Width() > 0 && r.Height() > 0;
            for (const auto& p : t.planes)
                decodable = decodable && p.crc >= 0;
            // An empty layer still gets a buffer of at least one pixel, so that ReadLayerData
            // receives a real pointer and the call fails because of the layer and not because of
            // its arguments.
            const int w = r.Width() > 0 ? r.Width() : 1;
            const int h = r.Height() > 0 ? r.Height() : 1;
            std::vector<uint32_t> pixels(size_t(w) * h);
            // The row length is given in bytes, four per pixel. The final false leaves the opacity
            // out, since the tool's alpha plane has not been scaled by it either.
            const int result = psd.ReadLayerData(i, pixels.data(), w * 4, false);
            ASSERT_EQ(result == 0, decodable) << psd.ErrorMessage();
            if (!decodable)
                continue;
            for (const auto& p : t.planes) {
                // Each pixel is one 32-bit number with alpha in the top byte: id -1 shifts by 24,
                // red by 16, green by 8 and blue by 0. Shifting the number avoids any dependence
                // on the order of its bytes in memory.
                const int shift = p.id == -1 ? 24 : 16 - 8 * p.id;
                std::vector<uint8_t> plane(pixels.size());
                for (size_t k = 0; k < pixels.size(); k++)
                    plane[k] = uint8_t(pixels[k] >> shift);
                // The checksum covers width * height bytes, so it also fails if the two readers
                // disagree on the size of the plane.
                EXPECT_EQ(long(crc32(0, plane.data(), uInt(plane.size()))), p.crc) << "channel " << p.id;
            }
        }
    }
}

// Each file that opens, gzip-compressed into a fresh folder, reads exactly like the plain file.
TEST(PsdReaderCorpusTest, GzipCopiesReadLikeThePlainFiles)
{
    VELMORA_REQUIRE_CORPUS();
    TempDir dir;
    for (const CorpusFile& f : kCorpusFiles) {
        if (f.layers < 0)
            continue;
        SCOPED_TRACE(f.path);
        // The same name is used for each file, so every copy replaces the one before it and the
        // folder holds a single file at a time.
        const std::string packed = dir.File("copy.psd.gz");
        ASSERT_TRUE(psd_test::GzipCopy(kCorpus + f.path, packed));
        RV_PsdReader plain;
        RV_PsdReader gz;
        ASSERT_EQ(plain.Open((kCorpus + f.path).c_str()), RV_OK);
        ASSERT_EQ(gz.Open(packed.c_str()), RV_OK) << gz.ErrorMessage();
        EXPECT_EQ(gz.DocBounds().right, plain.DocBounds().right);
        // Summary covers the records, the result codes and the checksums of all four bytes per
        // pixel, so layers that cannot be read have to fail in the same way in both copies.
        EXPECT_EQ(Summary(gz), Summary(plain));
    }
}

}  // namespace

// Merged pictures of raw rows: whole, they load; cut, they are refused with a reason that says so,
// never filled in.
TEST_F(PsdReaderTest, APlainPathRefusesRawMergedRowsTheFileLacks)
{
    RV_ImageIo::InitImageLoader();
    constexpr int kWidth = 4, kHeight = 3;
    psd_test::Bytes merged;
    // Compression 0 means raw data: no table of counts, just three planes of 12 bytes each, filled
    // with 60, 130 and 200.
    merged.U16(0);
    for (int channel = 0; channel < 3; channel++)
        merged.Raw(std::vector<uint8_t>(kWidth * kHeight, static_cast<uint8_t>(60 + 70 * channel)));
    psd_test::File f;
    f.width = kWidth;
    f.height = kHeight;
    f.noLayerSection = true;
    f.resource = false;
    f.merged = merged.Data();
    const std::vector<uint8_t> whole = psd_test::Build(f);
    // Cutting 1 byte takes the last blue value, and cutting 12 takes the whole blue plane. The
    // merged picture is the last thing in the file, so the cuts touch nothing else. The uncut file
    // comes first and proves that the built file is good.
    for (size_t cut : {size_t(0), size_t(1), size_t(kWidth * kHeight)}) {
        SCOPED_TRACE(cut);
        const std::string path = fDir.File("raw.psd");
        ASSERT_TRUE(
            imageio_test::WriteFileBytes(path, std::vector<uint8_t>(whole.begin(), whole.end() - cut)));
        RV_BaseImage image;
        RV_String why;
        // The optional last argument receives the reason for a failure as text, which the cut
        // files are checked for.
        const int result = RV_ImageIo::LoadImage(path.c_str(), &image, 0, false, &why);
        if (cut == 0) {
            ASSERT_EQ(result, RV_OK) << why;
            const uint8_t* pixel = image.PixelPtr(kWidth - 1, kHeight - 1);
            EXPECT_EQ(pixel[1], 60);
            // Blue is the last plane in the file, so its value in the last pixel shows that the
            // data was read to the very end.
            EXPECT_EQ(pixel[3], 200);
        } else {
            EXPECT_EQ(result, RV_ERR_UNREADABLE_FILE);
            EXPECT_NE(std::string(why).find("ends within its merged picture"), std::string::npos) << why;
        }
    }
}

// The corpus's merged pictures load through the plain path with no reason given, each pixel within
// 2 of psd-tools' own: grey and colour at 8 and 16 bits, an extra channel that is no transparency
// (the "rgba" file: opaque), and transparent pictures whose colours are stored blended over white.
TEST(PsdReaderCorpusTest, MergedPicturesLoadAsPsdToolsReadsThem)
{
    VELMORA_REQUIRE_CORPUS();
    if (!psd_test::PsdToolsAvailable())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is not installed";
    RV_ImageIo::InitImageLoader();
    // Four of these files, the grey and the 16-bit ones, are refused by the layer reader according
    // to kCorpusFiles. Their merged pictures still have to load, because a plain path does not go
    // through the layers.
    const char* const kFiles[] = {"colormodes/4x4_8bit_rgb.psd",
                                  "colormodes/4x4_8bit_rgba.psd",
                                  "colormodes/4x4_8bit_grayscale.psd",
                                  "colormodes/4x4_16bit_rgb.psd",
                                  "colormodes/4x4_16bit_grayscale.psd",
                                  "16bit5x5.psd",
                                  "blend-modes/normal.psd",
                                  "background-red-opacity-80.psd"};
    // Prints the merged picture as a single line of hex digits in the order red, green, blue,
    // alpha, two digits per byte and so eight per pixel.
    const char* const kScript =
        "import sys\n"
        "from psd_tools import PSDImage\n"
        "print(PSDImage.open(sys.argv[1]).topil().convert('RGBA').tobytes().hex())\n";
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const std::string path = kCorpus + name;
        RV_BaseImage image;
        RV_String why;
        ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false, &why), RV_OK) << why;
        // A successful load must leave the reason empty, so that callers never see a message for a
        // picture that did load.
        EXPECT_TRUE(why.IsEmpty()) << why;
        const testtools::ToolResult tool = testtools::RunTool({"/usr/bin/python3", "-c", kScript, path});
        ASSERT_EQ(tool.status, 0) << tool.out;
        const std::string hex = tool.out.substr(0, tool.out.find('\n'));
        // Checked before the loop, because the substrings below are cut at computed positions. It
        // also confirms that both readers agree on the number of pixels: a 4 × 4 picture gives 128
        // digits.
        ASSERT_EQ(hex.size(), size_t(image.Width()) * image.Height() * 8);
        int worst = 0;
        for (int y = 0; y < image.Height(); y++) {
            for (int x = 0; x < image.Width(); x++) {
                const uint8_t* ours = image.PixelPtr(x, y);  // alpha, red, green, blue
                // Position of the pixel's first digit: with width 4, the pixel at x = 1, y = 2
                // starts at (2 * 4 + 1) * 8 = 72.
                const size_t at = (size_t(y) * image.Width() + x) * 8;
                for (int c = 0; c < 4; c++) {
                    const int theirs = std::stoi(hex.substr(at + 2 * c, 2), nullptr, 16);
                    // The tool puts alpha last and the image has it first, so c = 0, 1, 2 map to
                    // bytes 1, 2, 3 and c = 3 maps to byte 0.
                    const int mine = ours[c == 3 ? 0 : c + 1];
                    worst = std::max(worst, std::abs(mine - theirs));
                }
            }
        }
        // Only the largest difference is judged, so a failure gives one number for the file
        // instead of one message per pixel.
        EXPECT_LE(worst, 2);
    }
}
