/*
 * Checks which pixels RV_ImageIo delivers for a GIF file and which files it refuses. The corpus
 * test walks a directory, finds each file's expected frame through its .conf file and compares the
 * two, with a table of exceptions for files that need a looser check or must fail. The other tests
 * describe a small file in a GifPlan, which MakeGif turns into bytes using EncodeLiterals, then
 * write it to a temporary directory and load it. They cover interlacing, transparency, truncated
 * data and a size far beyond the data.
 */
#include "imageio_test_support.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/corpus.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using imageio_test::Rgba;
using imageio_test::TempDir;
using imageio_test::ToRgba;

namespace {

const std::string kGifCorpus = "../shared/corpora/gif/";

class GifReaderTest : public ::testing::Test {
protected:
    void SetUp() override { RV_ImageIo::InitImageLoader(); }
    TempDir fDir;
};

// ---- The corpus ----------------------------------------------------------------------------

// The reader delivers the first image block at its own size, not the logical screen composed of
// all blocks of the first frame, and decodes leniently (missing or bad codes read index 0).
enum class Check {
    Full,      // the image covers the screen: every pixel equals the expected frame
    Region,    // the image is the part of the screen at (x, y): compare that part
    LoadOnly,  // read, but the expected frame says nothing about our pixels (see why)
    Refused,   // refused with -6 (see why)
};

// The members are in the order of the table's braces. Position matters to the comparison only, and
// the reason is for the reader of a failure or of the table.
struct GifCase {
    Check check;
    int x = 0;
    int y = 0;
    const char* why = nullptr;
};

// A named constant rather than a temporary, so that the corpus test can bind one reference either
// to this or to a table entry.
const GifCase kFull{Check::Full};

// Keyed by file name without .gif. A corpus file that is not listed gets the strictest check,
// Full, so a new file needs an entry only if it departs from that.
const std::map<std::string, GifCase> kGifExceptions = {
    {"dispose-restore-background", {Check::Region, 0, 0}},
    {"high-color", {Check::Region, 0, 0}},
    {"image-inside-bg", {Check::Region, 0, 0}},
    {"image-overlap-bg", {Check::Region, 1, 1}},
    {"images-combine", {Check::Region, 0, 0}},
    {"missing-pixels", {Check::Region, 0, 0}},
    {"image-outside-bg", {Check::LoadOnly, 0, 0, "the image lies outside the logical screen"}},
    {"dispose-restore-previous",
     {Check::LoadOnly, 0, 0, "the first frame draws a second block over the first"}},
    {"images-overlap", {Check::LoadOnly, 0, 0, "the first frame draws a second block over the first"}},
    {"invalid-code", {Check::LoadOnly, 0, 0, "an undefined code reads as index 0"}},
    {"invalid-colors", {Check::LoadOnly, 0, 0, "an index beyond the colour map reads black"}},
    {"plain-text", {Check::LoadOnly, 0, 0, "the plain-text extension is skipped, the image read"}},
    {"overflow-codes", {Check::Refused, 0, 0, "LZW code size 12 (2 to 11 allowed)"}},
    {"overflow-codes-max", {Check::Refused, 0, 0, "LZW code size 255"}},
    {"image-zero-height", {Check::Refused, 0, 0, "empty image"}},
    {"image-zero-size", {Check::Refused, 0, 0, "empty image"}},
    {"image-zero-width", {Check::Refused, 0, 0, "empty image"}},
    {"max-size", {Check::Refused, 0, 0, "no image block"}},
    {"no-data", {Check::Refused, 0, 0, "no image block"}},
    {"zero-height", {Check::Refused, 0, 0, "no image block"}},
    {"zero-size", {Check::Refused, 0, 0, "no image block"}},
    {"zero-width", {Check::Refused, 0, 0, "no image block"}},
};

// The [config] and first [frame] keys of a test's .conf file.
struct GifConf {
    int width = 0;
    int height = 0;
    std::string frame;  // .rgba or .png file of the first frame, or empty
};

// Reads "key = value" lines under [section] headings. The frames key in [config] lists section
// names separated by commas, and the first of them names the section whose pixels or image key
// gives the file. A .conf that can't be opened yields zero sizes and an empty name.
GifConf ReadConf(const std::string& path)
{
    GifConf conf;
    std::ifstream in(path);
    std::string line;
    std::string section;
    std::string firstFrame;
    // Section name to its first pixels or image value. The files are gathered for all sections and
    // looked up after the loop, so a frame's section may stand before or after [config].
    std::map<std::string, std::string> frameFiles;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // For "[config]" the bracket is found at 7, so 6 characters from position 1 are taken:
            // "config".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // The spaces are part of the separator, so a line written as "a=b" is skipped. For "width
        // = 100" the match is at 5, the key is the first 5 characters and the value starts at 8.
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 3);
        if (section == "config" && key == "width")
            conf.width = std::stoi(value);
        else if (section == "config" && key == "height")
            conf.height = std::stoi(value);
        else if (section == "config" && key == "frames")
            firstFrame = value.substr(0, value.find(','));
        else if ((key == "pixels" || key == "image") && !frameFiles.count(section))
            frameFiles[section] = value;
    }
    if (!firstFrame.empty())
        conf.frame = frameFiles[firstFrame];
    return conf;
}

// Loads the expected frame, whose path is relative to the corpus directory. Raw .rgba data is read
// with the size from the .conf; another file name is decoded as PNG.
bool ReadExpected(const GifConf& conf, Rgba* out)
{
    const std::string path = kGifCorpus + conf.frame;
    // The length test comes first because size() - 5 would wrap around for a shorter name.
    if (conf.frame.size() > 5 && conf.frame.compare(conf.frame.size() - 5, 5, ".rgba") == 0)
        return imageio_test::ReadRawRgba(path, conf.width, conf.height, out);
    return imageio_test::DecodeReferencePng(path, out);
}

// Expected transparent pixels must have alpha 0; every other pixel our colour with alpha 255,
// except that an opaque red 0, green 0, blue 1 (the reader's transparency marker) reads as black.
int CountMismatches(const Rgba& got, const Rgba& expected, int x0, int y0)
{
    static const uint8_t kMarker[3] = {0, 0, 1};
    static const uint8_t kBlack[3] = {0, 0, 0};
    int mismatches = 0;
    for (int y = 0; y < got.height; y++) {
        for (int x = 0; x < got.width; x++) {
            // An image may reach past the right or bottom edge of the screen; the expected frame
            // has nothing to compare there.
            if (x0 + x >= expected.width || y0 + y >= expected.height)
                continue;
            const uint8_t* p = got.At(x, y);
            const uint8_t* e = expected.At(x0 + x, y0 + y);
            const uint8_t* want = memcmp(e, kMarker, 3) == 0 ? kBlack : e;
            // For a transparent pixel only alpha counts, since its colour is not visible. An
            // expected opaque 0, 0, 1 is satisfied by 0, 0, 0 with alpha 255, not by 0, 0, 1.
            const bool same = e[3] == 0 ? p[3] == 0 : (memcmp(p, want, 3) == 0 && p[3] == 255);
            mismatches += same ? 0 : 1;
        }
    }
    return mismatches;
}

TEST_F(GifReaderTest, FirstFrameOfEveryCorpusFile)
{
    VELMORA_REQUIRE_CORPUS();
    const std::vector<std::string> files = imageio_test::ListFiles(kGifCorpus, ".gif");
    // Pins the corpus size, so that an empty or partial listing fails instead of passing with few
    // or no files checked.
    ASSERT_EQ(files.size(), 84u);
    for (const std::string& file : files) {
        const std::string name = file.substr(0, file.size() - 4);
        SCOPED_TRACE(name);
        const auto exception = kGifExceptions.find(name);
        const GifCase& c = exception == kGifExceptions.end() ? kFull : exception->second;
        if (c.why)
            SCOPED_TRACE(c.why);

        RV_BaseImage image;
        const int result = RV_ImageIo::LoadImage((kGifCorpus + file).c_str(), &image, 0, false);
        if (c.check == Check::Refused) {
            EXPECT_EQ(result, RV_ERR_FILE_NOT_OPENED);
            continue;
        }
        ASSERT_EQ(result, RV_OK);
        if (c.check == Check::LoadOnly)
            continue;

        const GifConf conf = ReadConf(kGifCorpus + name + ".conf");
        Rgba expected;
        ASSERT_TRUE(ReadExpected(conf, &expected)) << conf.frame;
        const Rgba got = ToRgba(image);
        // CountMismatches visits only the pixels of our image and skips those off the screen, so
        // an image of the wrong size could still give 0. For Full the size is therefore checked
        // separately.
        if (c.check == Check::Full) {
            EXPECT_EQ(got.width, conf.width);
            EXPECT_EQ(got.height, conf.height);
        }
        EXPECT_EQ(CountMismatches(got, expected, c.x, c.y), 0);
    }
}

// ---- Files made here -----------------------------------------------------------------------

// LZW data of 8-bit indices as literal codes only: code size 8 (9-bit codes) and a clear code
// every 250 codes, so that the code width never grows.
std::vector<uint8_t> EncodeLiterals(const std::vector<uint8_t>& indices)
{
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    // Packs codes from the lowest bit up. At most 7 bits wait between calls, so 16 is the most the
    // buffer holds. The clear code 256 followed by index 1 gives the bytes 00 and 03, with 2 bits
    // left over.
    auto put = [&](uint32_t code) {
        buffer |= code << bits;
        bits += 9;
        while (bits >= 8) {
            bytes.push_back(uint8_t(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    };
    // Code 256 clears the decoder's table and 257 ends the data; with 8-bit indices they are the
    // first two codes after the literals.
    put(256);
    int run = 0;
    for (uint8_t index : indices) {
        put(index);
        if (++run == 250) {
            put(256);
            run = 0;
        }
    }
    put(257);
    if (bits > 0)
        bytes.push_back(uint8_t(buffer));

    std::vector<uint8_t> blocks = {8};  // minimum code size
    // A block's length is a single byte, so data is cut into pieces of at most 255: 300 bytes
    // become blocks of 255 and 45. A length of 0 ends the sequence.
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - at);
        blocks.push_back(uint8_t(n));
        blocks.insert(blocks.end(), bytes.begin() + at, bytes.begin() + at + n);
    }
    blocks.push_back(0);
    return blocks;
}

// Describes a file with one image that fills the logical screen. The number of indices is not tied
// to width times height, which lets a test supply too few.
struct GifPlan {
    int width = 1;
    int height = 1;
    std::vector<uint8_t> globalMap;  // red, green, blue triples (padded to 256 entries)
    std::vector<uint8_t> localMap;   // when not empty, 256 entries
    int transparent = -1;            // graphic control extension with this index
    bool interlaced = false;
    std::vector<uint8_t> indices;  // in file order
};

// Takes the plan by value because the colour maps are padded in place.
std::vector<uint8_t> MakeGif(GifPlan plan)
{
    std::vector<uint8_t> b = {'G',
                              'I',
                              'F',
                              '8',
                              '9',
                              'a',
                              uint8_t(plan.width),
                              uint8_t(plan.width >> 8),
                              uint8_t(plan.height),
                              uint8_t(plan.height >> 8),
                              0xF7,
                              0,
                              0};
    // 256 entries of 3 bytes, matching the 0xF7 above: its top bit announces a global map and its
    // low three bits, 7, give 2 to the power 8 entries. Entries not supplied are black.
    plan.globalMap.resize(768, 0);
    b.insert(b.end(), plan.globalMap.begin(), plan.globalMap.end());
    // The extension applies to the image that follows it, so it has to precede the image
    // descriptor. The 0x01 flag marks the index as valid; without it no index is transparent.
    if (plan.transparent >= 0)
        b.insert(b.end(), {0x21, 0xF9, 4, 0x01, 0, 0, uint8_t(plan.transparent), 0});
    // 0x40 only declares the rows interlaced; the plan's indices must already be in pass order.
    // 0x87 announces a local map of 256 entries, hence the 768 bytes below.
    uint8_t flags = plan.interlaced ? 0x40 : 0;
    if (!plan.localMap.empty())
        flags |= 0x87;
    b.insert(b.end(), {',', 0, 0, 0, 0, uint8_t(plan.width), uint8_t(plan.width >> 8), uint8_t(plan.height),
                       uint8_t(plan.height >> 8), flags});
    if (!plan.localMap.empty()) {
        plan.localMap.resize(768, 0);
        b.insert(b.end(), plan.localMap.begin(), plan.localMap.end());
    }
    const std::vector<uint8_t> data = EncodeLiterals(plan.indices);
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(';');
    return b;
}

// The red value identifies the row, so a reader that kept file order would fail at y = 1: the
// second row in the file is row 8, with red 165, where 25 is expected.
TEST_F(GifReaderTest, InterlacedRowsComeOutInNaturalOrder)
{
    GifPlan plan;
    plan.width = 3;
    plan.height = 10;
    plan.interlaced = true;
    for (int i = 0; i < 10; i++)
        plan.globalMap.insert(plan.globalMap.end(), {uint8_t(20 * i + 5), uint8_t(i), 200});
    // Passes: rows 0, 8; row 4; rows 2, 6; rows 1, 3, 5, 7, 9. Row r is filled with index r.
    for (int row : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9})
        plan.indices.insert(plan.indices.end(), 3, uint8_t(row));
    const std::string path = fDir.File("interlaced.gif");
    ASSERT_TRUE(imageio_test::WriteFileBytes(path, MakeGif(plan)));

    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
    ASSERT_EQ(image.Height(), 10);
    for (int y = 0; y < 10; y++) {
        const uint8_t want[4] = {255, uint8_t(20 * y + 5), uint8_t(y), 200};
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(memcmp(image.PixelPtr(x, y), want, 4), 0) << "row " << y;
    }
}

// The reader marks transparent pixels with the colour 0, 0, 1 and alpha 0. The same colour as an
// ordinary map entry must therefore come out as black, or it could not be told from the marker by
// colour.
TEST_F(GifReaderTest, MarkerColourInThePaletteIsBlackAndTransparencyIsKept)
{
    const struct {
        const char* name;
        bool local;
        int transparent;
        uint8_t want[3][4];  // pixels of indices 0, 1, 2
    } cases[] = {
        // Entry 1 is red 0, green 0, blue 1 as an ordinary colour: opaque black.
        {"no transparency", false, -1, {{255, 10, 20, 30}, {255, 0, 0, 0}, {255, 40, 50, 60}}},
        {"transparent index 2", false, 2, {{255, 10, 20, 30}, {255, 0, 0, 0}, {0, 0, 0, 1}}},
        {"transparent index 0, local map", true, 0, {{0, 0, 0, 1}, {255, 0, 0, 0}, {255, 40, 50, 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a local map from one case cannot carry over into another.
        GifPlan plan;
        plan.width = 3;
        const std::vector<uint8_t> map = {10, 20, 30, 0, 0, 1, 40, 50, 60};
        if (c.local) {
            // A global map of a different colour shows up as 99s if the reader does not prefer the
            // local map.
            plan.globalMap = {99, 99, 99, 99, 99, 99, 99, 99, 99};
            plan.localMap = map;
        } else {
            plan.globalMap = map;
        }
        plan.transparent = c.transparent;
        plan.indices = {0, 1, 2};
        const std::string path = fDir.File("marker.gif");
        ASSERT_TRUE(imageio_test::WriteFileBytes(path, MakeGif(plan)));
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(memcmp(image.PixelPtr(x, 0), c.want[x], 4), 0) << "index " << x;
    }
}

TEST_F(GifReaderTest, MissingDataCompletesWithIndexZero)
{
    GifPlan plan;
    plan.width = 4;
    plan.height = 4;
    plan.globalMap = {7, 8, 9, 100, 110, 120};
    // All the encoded pixels have index 1, so an index 0 in the result can come only from the
    // reader's filling in.
    plan.indices = std::vector<uint8_t>(16, 1);
    std::vector<uint8_t> bytes = MakeGif(plan);
    // Keep the header and a few codes, then end the data and the file.
    const size_t dataStart = 13 + 768 + 10 + 1;
    // dataStart, 792, is the first block's length byte, after the 13-byte header, global map,
    // image descriptor and code size byte. It holds because this plan has neither a transparent
    // index nor a local map. The 6 data bytes kept are 48 bits: the clear code, four literals and
    // 3 spare bits, enough for the top row alone.
    bytes.resize(dataStart + 1 + 6);
    bytes[dataStart] = 6;
    bytes.push_back(0);
    bytes.push_back(';');
    const std::string path = fDir.File("short.gif");
    ASSERT_TRUE(imageio_test::WriteFileBytes(path, bytes));
    RV_BaseImage image;
    ASSERT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_OK);
    EXPECT_EQ(memcmp(image.PixelPtr(0, 0), "\xff\x64\x6e\x78", 4), 0);
    // The last pixel lies beyond the four that were decoded and takes entry 0, which is 7, 8, 9
    // and thus distinct from the black of a missing map entry.
    EXPECT_EQ(memcmp(image.PixelPtr(3, 3), "\xff\x07\x08\x09", 4), 0);
}

TEST_F(GifReaderTest, HugeImageOverLittleDataIsRefused)
{
    // Declares 100 million pixels and encodes three. Unlike the small truncated file above, which
    // is completed with index 0, this one must be refused and leave the image uninitialised.
    GifPlan plan;
    plan.width = 10000;
    plan.height = 10000;
    plan.indices = {1, 2, 3};
    const std::string path = fDir.File("huge.gif");
    ASSERT_TRUE(imageio_test::WriteFileBytes(path, MakeGif(plan)));
    RV_BaseImage image;
    EXPECT_EQ(RV_ImageIo::LoadImage(path.c_str(), &image, 0, false), RV_ERR_FILE_NOT_OPENED);
    EXPECT_FALSE(image.IsValid());
}

}  // namespace
