/*
 * Checks the rectangle, array and file-reading parts of ytPSD.h. The rectangle and array tests
 * work on values in memory; the file tests describe a document as psd_test::File, have
 * psd_test::Build turn it into bytes, write these to the fixture's temporary folder and open them
 * with ytPSD::ReadFile. Decode then asks ReadLayerData for one layer, or for the merged image at
 * index -1, and the pixels are compared with the planes the file was built from. The tests expect
 * 0 for success, 2 for a file that cannot be opened, 3 for content that is refused or damaged and
 * 5 for an index out of range.
 */
#include "rv_imageio/ytPSD.h"

#include "imageio_test_support.h"
#include "psd_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using imageio_test::TempDir;
using psd_test::Channel;
using psd_test::Layer;

namespace {

// ---- Rectangles -------------------------------------------------------------------------------

TEST(ytRectTest, IntersectionAndDifference)
{
    // Right and bottom are exclusive, so a rectangle starting at x = 10 only touches this one and
    // removes nothing. The pieces come in a fixed order: top, bottom, right, left. Top and bottom
    // take the full width, and the sides fill only the rows between them. For "inside" the areas
    // are 30 + 20 + 20 + 10 = 80, which is 100 less the 4 × 5 hole.
    const ytRect a = {0, 0, 10, 10};
    const struct {
        const char* name;
        ytRect b;
        std::vector<ytRect> pieces;
    } cases[] = {
        {"equal", {0, 0, 10, 10}, {}},
        {"disjoint", {20, 20, 30, 30}, {{0, 0, 10, 10}}},
        {"touching edges only", {10, 0, 20, 10}, {{0, 0, 10, 10}}},
        {"inside", {2, 3, 6, 8}, {{0, 0, 10, 3}, {0, 8, 10, 10}, {6, 3, 10, 8}, {0, 3, 2, 8}}},
        {"covers the top", {-5, -5, 15, 4}, {{0, 4, 10, 10}}},
        {"covers the left", {-5, -5, 3, 15}, {{3, 0, 10, 10}}},
        {"lower right corner", {5, 5, 15, 15}, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rectangle cut out of another leaves at most four pieces, so the output array needs
        // four places.
        ytRect out[4];
        const int n = ytRect::Difference(a, c.b, out);
        // The count has to match before the loop, which uses n to index the expected pieces as
        // well.
        ASSERT_EQ(n, int(c.pieces.size()));
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(out[i].left, c.pieces[i].left);
            EXPECT_EQ(out[i].top, c.pieces[i].top);
            EXPECT_EQ(out[i].right, c.pieces[i].right);
            EXPECT_EQ(out[i].bottom, c.pieces[i].bottom);
        }
    }
    // The larger left and top and the smaller right and bottom win: the top is max(0, -2) = 0 and
    // the bottom min(10, 4) = 4.
    const ytRect i = ytRect::Intersection(a, {5, -2, 20, 4});
    EXPECT_EQ(i.left, 5);
    EXPECT_EQ(i.top, 0);
    EXPECT_EQ(i.right, 10);
    EXPECT_EQ(i.bottom, 4);
    EXPECT_TRUE(ytRect::Intersection(a, {20, 20, 30, 30}).IsEmpty());
    // Only -1 in all four fields marks a rectangle as invalid; one differing field is enough to
    // make it valid, even when it encloses nothing.
    EXPECT_FALSE((ytRect{-1, -1, -1, -1}).IsValid());
    EXPECT_TRUE((ytRect{-1, -1, -1, 0}).IsValid());
}

TEST(ytRectTest, AreaUsesTheSameRules)
{
    ytArea out[4];
    // The second area covers the lower right of the unit square, so a full-width top piece down to
    // 0.5 remains, then a left piece up to 0.25. There is no bottom or right piece.
    const int n = ytArea::Difference({0.f, 0.f, 1.f, 1.f}, {0.25f, 0.5f, 2.f, 2.f}, out);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(out[0].bottom, 0.5f);
    EXPECT_FLOAT_EQ(out[1].right, 0.25f);
    const ytArea i = ytArea::Intersection({0.f, 0.f, 1.f, 1.f}, {0.5f, 0.5f, 2.f, 2.f});
    EXPECT_FLOAT_EQ(i.Width(), 0.5f);
}

TEST(ytRectTest, CenterRectTruncatesTowardZero)
{
    // The result is relative to the outer rectangle's corner. For the second case the spare width
    // is 11 - 4 = 7 and the spare height 7 - 2 = 5, which halve to 3 and 2; the outer origin of 5,
    // 5 is not added.
    const struct {
        ytRect outer, inner;
        int left, top;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 4, 4}, 3, 3},
        {{5, 5, 16, 12}, {0, 0, 4, 2}, 3, 2},  // outer coordinates do not matter
        {{0, 0, 5, 5}, {0, 0, 8, 8}, -1, -1},  // (5 - 8) / 2 = -1.5 → -1
    };
    for (const auto& c : cases) {
        const ytRect r = ytRect::CenterRect(c.outer, c.inner);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.Width(), c.inner.Width());
        EXPECT_EQ(r.Height(), c.inner.Height());
    }
}

// ---- Array ------------------------------------------------------------------------------------

TEST(ytArrayTest, GrowsResizesAndCopies)
{
    ytArray<short> a;
    EXPECT_EQ(a.Count(), 0);
    for (int i = 0; i < 100; i++) {
        short* slot = a.Grow();
        ASSERT_NE(slot, nullptr);
        *slot = short(i * 3);
    }
    ASSERT_EQ(a.Count(), 100);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(*a.At(i), i * 3);
    // Count itself is already out of range, and both ends give null instead of a pointer outside
    // the array.
    EXPECT_EQ(a.At(100), nullptr);
    EXPECT_EQ(a.At(-1), nullptr);

    // Element 5 held 15 before the array shrank. Reading 0 there after growing again shows that
    // Resize clears the elements it brings back, so old values do not return.
    ASSERT_TRUE(a.Resize(5));
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(*a.At(4), 12);
    ASSERT_TRUE(a.Resize(300));
    EXPECT_EQ(*a.At(4), 12);
    EXPECT_EQ(*a.At(5), 0);  // elements beyond the old count start empty

    ytArray<short> b;
    EXPECT_EQ(b.Copy(a), 0);
    EXPECT_EQ(b.Count(), 300);
    EXPECT_EQ(*b.At(1), 3);
    ytArray<short> empty;
    // Success here does not mean that b now equals its source: the 300 elements of b stay in
    // place.
    EXPECT_EQ(b.Copy(empty), 0);  // an empty source copies nothing
    EXPECT_EQ(b.Count(), 300);
}

TEST(ytArrayTest, FrozenArraysDoNotGrowAndAssignmentTakesTheFlag)
{
    // Freezing blocks Grow, which returns null and leaves the count alone, but Resize can still
    // shrink the array. Code that calls Grow therefore has to check for null.
    ytArray<unsigned int> a;
    *a.Grow() = 7;
    *a.Grow() = 9;
    *a.Grow() = 11;
    ASSERT_TRUE(a.Freeze());
    EXPECT_TRUE(a.IsFrozen());
    EXPECT_EQ(a.Grow(), nullptr);
    EXPECT_EQ(a.Count(), 3);
    ASSERT_TRUE(a.Resize(2));
    EXPECT_EQ(*a.At(1), 9u);

    ytArray<unsigned int> b;
    *b.Grow() = 1;
    // The old content of b is replaced along with its flag. The assignment from c further down
    // shows the other direction, where a frozen target becomes growable again.
    b = a;
    EXPECT_TRUE(b.IsFrozen());
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(*b.At(0), 7u);

    ytArray<unsigned int> c;
    *c.Grow() = 5;
    a = c;
    EXPECT_FALSE(a.IsFrozen());
    EXPECT_EQ(a.Count(), 1);
    EXPECT_NE(a.Grow(), nullptr);
}

TEST(ytArrayTest, LayerRecordsMoveWithTheirArrays)
{
    // Each record owns an array of channel ids, so growing, copying and shrinking the outer array
    // must carry the inner ones along. A record fresh from Grow starts with no channels and a
    // section divider of 0.
    ytArray<ytPSDLayer> layers;
    for (int i = 0; i < 9; i++) {
        ytPSDLayer* l = layers.Grow();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->sectionDivider, 0);
        EXPECT_EQ(l->channelIds.Count(), 0);
        *l->channelIds.Grow() = short(i);
        snprintf(l->name, sizeof l->name, "layer %d", i);
    }
    // The copy is made before the shrink, and record 8 is read from it after layers has dropped
    // its own. A copy that shared the inner array's storage would fail here.
    ytArray<ytPSDLayer> copy = layers;
    ASSERT_TRUE(layers.Resize(3));
    EXPECT_STREQ(layers.At(2)->name, "layer 2");
    EXPECT_EQ(*copy.At(8)->channelIds.At(0), 8);
}

// ---- Hand-made files --------------------------------------------------------------------------

// A plane of w × h bytes from a formula that differs per channel.
std::vector<uint8_t> Plane(int w, int h, int salt)
{
    // The salt shifts the whole plane, so a reader that mixes up channels gives wrong pixels: at x
    // = 1, y = 0 salt 2 gives 37 + 106 = 143 and salt 3 gives 196. The salt must not be negative,
    // or the remainder could be too. An empty size gives an empty plane.
    std::vector<uint8_t> p(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p[size_t(y) * w + x] = uint8_t((x * 37 + y * 11 + salt * 53) % 251);
    return p;
}

// Right and bottom are exclusive. Id -1 is transparency and 0, 1, 2 are red, green, blue; the
// order of ids is the order of the channels in the layer. Adding 2 to the id keeps the salt at 0
// or more down to id -2.
Layer MakeLayer(int left, int top, int right, int bottom, std::vector<int> ids, int compression,
                const char* name)
{
    Layer l;
    l.left = left;
    l.top = top;
    l.right = right;
    l.bottom = bottom;
    l.name = name;
    for (int id : ids)
        l.channels.push_back({id, compression, Plane(right - left, bottom - top, id + 2), {}});
    return l;
}

// Holds the temporary folder and the steps from a described file to decoded pixels. Write and
// WriteBytes use a default name, so a second call without a name replaces the earlier file.
class ytPSDFileTest : public ::testing::Test {
protected:
    std::string Write(const psd_test::File& file, const char* name = "made.psd")
    {
        const std::string path = fDir.File(name);
        // A fatal assertion cannot be used here, since Google Test allows it only in functions
        // that return void. A failed write is recorded and the path is still returned.
        EXPECT_TRUE(imageio_test::WriteFileBytes(path, psd_test::Build(file)));
        return path;
    }
    std::string WriteBytes(const std::vector<uint8_t>& bytes, const char* name = "bytes.psd")
    {
        const std::string path = fDir.File(name);
        EXPECT_TRUE(imageio_test::WriteFileBytes(path, bytes));
        return path;
    }
    // Decodes layer index into a fresh buffer of its size; the result code of ReadLayerData.
    int Decode(ytPSD& psd, int index, std::vector<uint32_t>* pixels, bool premultiply = false)
    {
        // Empty and invalid bounds fall back to 1 × 1, so tests can pass bad indexes and still
        // hand over a real buffer. The row stride is given in bytes, four for each pixel.
        const ytRect r = index == -1 ? psd.DocBounds() : psd.LayerBounds(index);
        const int w = r.Width() > 0 ? r.Width() : 1;
        const int h = r.Height() > 0 ? r.Height() : 1;
        // The fill is not a value the tests expect, so a pixel that the decoder fails to write
        // shows up in the comparison.
        pixels->assign(size_t(w) * h, 0xDEADBEEF);
        return psd.ReadLayerData(index, pixels->data(), w * 4, premultiply);
    }

    TempDir fDir;
};

TEST_F(ytPSDFileTest, ReadsLayerRecordsAndPixels)
{
    psd_test::File f;
    f.width = 7;
    f.height = 5;
    f.layers.push_back(MakeLayer(0, 0, 7, 5, {0, 1, 2}, 1, "Back"));
    // The layer starts two pixels left of the document. Its bounds must come back unclipped, and
    // its 5 × 3 pixels must decode in full.
    f.layers.push_back(MakeLayer(-2, 1, 3, 4, {-1, 0, 1, 2}, 0, "Raw 5"));
    f.layers.back().key = "mul ";
    f.layers.back().opacity = 128;
    f.layers.back().flags = 2;
    f.layers.push_back(MakeLayer(1, 1, 6, 2, {-1, 0, 1, 2}, 1, ""));
    f.layers.back().maskLength = 20;
    ytPSD psd;
    ASSERT_EQ(psd.ReadFile(Write(f).c_str()), 0) << psd.ErrorMessage();
    EXPECT_TRUE(psd.IsOpen());
    ASSERT_EQ(psd.NumLayers(), 3);
    EXPECT_EQ(psd.NumChannels(), 3);
    EXPECT_EQ(psd.PaletteSize(), 0);
    EXPECT_EQ(psd.DocBounds().right, 7);
    EXPECT_EQ(psd.DocBounds().bottom, 5);

    EXPECT_STREQ(psd.LayerName(0), "Back");
    EXPECT_STREQ(psd.LayerName(1), "Raw 5");
    EXPECT_STREQ(psd.LayerName(2), "");
    EXPECT_STREQ(psd.BlendMode(1), "mul ");
    // The layer whose opacity was left at its default reads as 256, while a stored 128 stays 128.
    // The result therefore does not fit in a byte.
    EXPECT_EQ(psd.LayerOpacity(0), 256);
    EXPECT_EQ(psd.LayerOpacity(1), 128);
    EXPECT_EQ(psd.LayerFlags(1), 2);
    EXPECT_EQ(psd.LayerBounds(1).left, -2);
    EXPECT_EQ(psd.LayerBounds(1).bottom, 4);
    EXPECT_EQ(psd.Layer(2)->maskDataLength, 20u);
    // A name of n bytes is read as n | 3 bytes after the length byte.
    EXPECT_EQ(psd.Layer(1)->nameLength, 7);
    EXPECT_EQ(psd.Layer(0)->nameLength, 7);
    EXPECT_EQ(psd.Layer(2)->nameLength, 3);
    EXPECT_EQ(*psd.Layer(1)->channelIds.At(0), 3);  // transparency is stored as 3

    // Bad indexes are answered quietly: null for the strings, 0 for the numbers and an invalid
    // rectangle for the bounds.
    EXPECT_EQ(psd.LayerName(3), nullptr);
    EXPECT_EQ(psd.BlendMode(-1), nullptr);
    EXPECT_EQ(psd.LayerFlags(9), 0);
    EXPECT_EQ(psd.LayerSectionDividerFlag(9), 0);
    EXPECT_FALSE(psd.LayerBounds(3).IsValid());

    for (int index = 0; index < 3; index++) {
        SCOPED_TRACE(index);
        const Layer& l = f.layers[size_t(index)];
        std::vector<uint32_t> pixels;
        ASSERT_EQ(Decode(psd, index, &pixels), 0) << psd.ErrorMessage();
        const int w = l.right - l.left;
        for (size_t i = 0; i < pixels.size(); i++) {
            uint32_t expected = 0xFF000000u;  // a missing transparency reads as opaque
            for (const Channel& c : l.channels) {
                // Pixels are 0xAARRGGBB, so red goes to shift 16, green to 8, blue to 0 and
                // transparency to 24. The byte is cleared before the plane's value goes in,
                // because alpha starts as 0xFF.
                const int shift = c.id == -1 ? 24 : 16 - 8 * c.id;
                expected = (expected & ~(0xFFu << shift)) | (uint32_t(c.plane[i]) << shift);
            }
            ASSERT_EQ(pixels[i], expected) << "pixel " << i % w << ", " << i / w;
        }
    }
}

TEST_F(ytPSDFileTest, PremultipliesFourChannelLayersOnly)
{
    // Alpha 255 gives t = 256 and leaves the colours as they are. Alpha 100 gives t = 101, so 200
    // becomes 78, 255 becomes 100 and 1 becomes 0.
    psd_test::File f;
    Layer l = MakeLayer(0, 0, 2, 1, {-1, 0, 1, 2}, 0, "p");
    l.channels[0].plane = {255, 100};
    l.channels[1].plane = {200, 200};
    l.channels[2].plane = {10, 255};
    l.channels[3].plane = {0, 1};
    f.layers.push_back(l);
    f.layers.push_back(MakeLayer(0, 0, 2, 1, {0, 1, 2}, 0, "rgb"));
    ytPSD psd;
    ASSERT_EQ(psd.ReadFile(Write(f).c_str()), 0);
    std::vector<uint32_t> pixels;
    ASSERT_EQ(Decode(psd, 0, &pixels, true), 0);
    // t = alpha + 1; colour × t / 256, floored.
    EXPECT_EQ(pixels[0], 0xFFC80A00u);
    EXPECT_EQ(pixels[1],
              (100u << 24) | ((200u * 101 / 256) << 16) | ((255u * 101 / 256) << 8) | (1u * 101 / 256));
    // A layer without transparency must decode to the same pixels whether or not premultiplying is
    // asked for.
    std::vector<uint32_t> plain;
    ASSERT_EQ(Decode(psd, 1, &plain, false), 0);
    ASSERT_EQ(Decode(psd, 1, &pixels, true), 0);
    EXPECT_EQ(pixels, plain);
}

TEST_F(ytPSDFileTest, LayerSectionEdgeCases)
{
    // Without a layer section: 0 layers, and layer 0 is out of range.
    psd_test::File none;
    none.noLayerSection = true;
    // One object reads all the files of this test in turn, so each ReadFile has to replace what
    // the previous one left behind.
    ytPSD psd;
    ASSERT_EQ(psd.ReadFile(Write(none, "none.psd").c_str()), 0);
    EXPECT_EQ(psd.NumLayers(), 0);
    std::vector<uint32_t> pixels(4);
    EXPECT_EQ(psd.ReadLayerData(0, pixels.data(), 16, false), 5);

    // A negative count stands for its absolute value.
    psd_test::File negative;
    negative.channels = 4;
    negative.negativeCount = true;
    for (int i = 0; i < 3; i++)
        negative.layers.push_back(MakeLayer(0, 0, 2, 2, {-1, 0, 1, 2}, 1, "n"));
    ASSERT_EQ(psd.ReadFile(Write(negative, "negative.psd").c_str()), 0);
    EXPECT_EQ(psd.NumLayers(), 3);
    EXPECT_EQ(psd.NumChannels(), 4);

    // Group markers from "lsct" blocks; none gives 0.
    psd_test::File groups;
    // The divider of -1 reads back as 0, the value for a layer without a marker, and the others
    // keep their number.
    for (int divider : {3, -1, 1, 2}) {
        groups.layers.push_back(MakeLayer(0, 0, 0, 0, {-1, 0, 1, 2}, 0, "g"));
        groups.layers.back().sectionDivider = divider;
    }
    ASSERT_EQ(psd.ReadFile(Write(groups, "groups.psd").c_str()), 0);
    ASSERT_EQ(psd.NumLayers(), 4);
    EXPECT_EQ(psd.LayerSectionDividerFlag(0), 3);
    EXPECT_EQ(psd.LayerSectionDividerFlag(1), 0);
    EXPECT_EQ(psd.LayerSectionDividerFlag(2), 1);
    EXPECT_EQ(psd.LayerSectionDividerFlag(3), 2);
    // Empty layers do not decode.
    EXPECT_EQ(Decode(psd, 0, &pixels), 3);

    // Closing drops the layers as well as the file, and a second Close must do no harm.
    psd.Close();
    EXPECT_FALSE(psd.IsOpen());
    EXPECT_EQ(psd.NumLayers(), 0);
    psd.Close();
}

TEST_F(ytPSDFileTest, UnreadableChannelsFailOnlyTheirLayer)
{
    // Each layer that cannot be decoded is followed by one that can, at once or later, so a reader
    // that loses its place in the channel data fails on the next good layer. Opening the file
    // still succeeds; the errors appear only when a layer is decoded.
    psd_test::File f;
    f.layers.push_back(MakeLayer(0, 0, 3, 2, {-1, 0, 1, 2, -2}, 1, "user mask"));
    f.layers.push_back(MakeLayer(0, 0, 3, 2, {-1, 0, 1, 2}, 1, "after"));
    f.layers.push_back(MakeLayer(0, 0, 3, 2, {0, 1, 2}, 0, "zip"));
    f.layers.push_back(MakeLayer(0, 0, 3, 2, {0, 1, 2, 7}, 0, "odd id"));
    f.layers.push_back(MakeLayer(0, 0, 3, 2, {0, 1, 2}, 0, "last"));
    // Compression 2 (ZIP) is never decoded; the record's length skips it.
    f.layers[2].channels[1].compression = 2;
    // Five bytes stand where a raw 3 × 2 plane would have six. Stepping over the channel by its
    // picture size instead of its stored length would shift everything behind it by one byte.
    f.layers[2].channels[1].plane = {1, 2, 3, 4, 5};
    ytPSD psd;
    ASSERT_EQ(psd.ReadFile(Write(f).c_str()), 0) << psd.ErrorMessage();
    ASSERT_EQ(psd.NumLayers(), 5);
    std::vector<uint32_t> pixels;
    EXPECT_EQ(Decode(psd, 0, &pixels), 3);  // more than 4 channels
    EXPECT_NE(std::string(psd.ErrorMessage()), "");
    EXPECT_EQ(Decode(psd, 1, &pixels), 0);
    EXPECT_EQ(Decode(psd, 2, &pixels), 3);
    EXPECT_NE(std::string(psd.ErrorMessage()).find("compression 2"), std::string::npos);
    EXPECT_EQ(Decode(psd, 3, &pixels), 3);
    EXPECT_EQ(Decode(psd, 4, &pixels), 0);
    // Pixel 5 is the last of the 3 × 2 layer and its low byte is blue, the last channel, so this
    // checks the far end of the data behind the skipped channels.
    EXPECT_EQ(pixels[5] & 0xFF, f.layers[4].channels[2].plane[5]);
    // Five layers make 0 to 4 valid, and -1 is the merged image; 5 and -2 are the nearest indexes
    // outside.
    EXPECT_EQ(Decode(psd, 5, &pixels), 5);
    EXPECT_EQ(Decode(psd, -2, &pixels), 5);
}

TEST_F(ytPSDFileTest, MergedImageRawAndRle)
{
    psd_test::File f;
    f.width = 3;
    f.height = 2;
    f.noLayerSection = true;
    ytPSD psd;
    std::vector<uint32_t> pixels;
    ASSERT_EQ(psd.ReadFile(Write(f, "raw.psd").c_str()), 0);
    ASSERT_EQ(Decode(psd, -1, &pixels), 0);
    // The merged planes are zero, and with three channels alpha is filled in as opaque.
    EXPECT_EQ(pixels, std::vector<uint32_t>(6, 0xFF000000u));

    // One compression for all channels, then every channel's row counts, then the rows:
    // red 1, 2, 3 / 4, 4, 4; green 9; blue 0.
    psd_test::Bytes rle;
    rle.U16(1);
    // A header of 2 copies the next 3 bytes; 0xFE is -2 as a signed byte and repeats the next byte
    // 1 + 2 = 3 times. Two rows for each of three channels make six entries.
    const std::vector<std::vector<uint8_t>> rows = {{2, 1, 2, 3}, {0xFE, 4}, {0xFE, 9},
                                                    {0xFE, 9},    {0xFE, 0}, {0xFE, 0}};
    for (const auto& row : rows)
        rle.U16(uint32_t(row.size()));
    for (const auto& row : rows)
        rle.Raw(row);
    f.merged = rle.Data();
    ASSERT_EQ(psd.ReadFile(Write(f, "rle.psd").c_str()), 0);
    ASSERT_EQ(Decode(psd, -1, &pixels), 0) << psd.ErrorMessage();
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF010900, 0xFF020900, 0xFF030900, 0xFF040900, 0xFF040900,
                                             0xFF040900}));

    // Row counts that run past the end of the file are refused before anything is allocated.
    f.merged = {0, 1, 0, 2};
    // The data holds one row count where 3 channels × 2 rows need six. ReadFile does not notice,
    // so the error comes from decoding.
    ASSERT_EQ(psd.ReadFile(Write(f, "short.psd").c_str()), 0);
    EXPECT_EQ(Decode(psd, -1, &pixels), 3);
}

TEST_F(ytPSDFileTest, RleRowsStopAtTheWidthAndAtTheirPackedBytes)
{
    psd_test::File f;
    // Only red is stored, so green and blue stay 0 and alpha is opaque. Header 0xF8 is -8 and asks
    // for 9 copies, of which 4 fit. Row 1 skips 0x80, then takes the 3 bytes there are and leaves
    // its last pixel black.
    f.layers.push_back(MakeLayer(0, 0, 4, 3, {0}, 1, "r"));
    // Row 0: a repeat of 9 (past the width of 4). Row 1: a literal of 6 announced, 3 present.
    // Row 2: 0 packed bytes (left as it was). -128 headers are skipped.
    f.layers[0].channels[0].packedRows = {{0xF8, 7}, {0x80, 5, 1, 2, 3}, {}};
    ytPSD psd;
    ASSERT_EQ(psd.ReadFile(Write(f).c_str()), 0) << psd.ErrorMessage();
    std::vector<uint32_t> pixels;
    ASSERT_EQ(Decode(psd, 0, &pixels), 0) << psd.ErrorMessage();
    const uint32_t r7 = 0xFF070000u;
    const uint32_t black = 0xFF000000u;
    EXPECT_EQ(pixels, (std::vector<uint32_t>{r7, r7, r7, r7, 0xFF010000u, 0xFF020000u, 0xFF030000u, black,
                                             black, black, black, black}));
}

TEST_F(ytPSDFileTest, IndexedFilesKeepTheirPalette)
{
    psd_test::File f;
    f.mode = 2;
    f.channels = 1;
    f.noLayerSection = true;
    // The table is stored by colour: 256 reds, then 256 greens, then 256 blues. Entry 200 is red
    // 200, green 255 - 200 = 55 and blue 100, or 0xC8, 0x37, 0x64.
    f.palette.resize(768);
    for (int i = 0; i < 256; i++) {
        f.palette[size_t(i)] = uint8_t(i);
        f.palette[size_t(256 + i)] = uint8_t(255 - i);
        f.palette[size_t(512 + i)] = uint8_t(i / 2);
    }
    ytPSD psd;
    ASSERT_EQ(psd.ReadFile(Write(f).c_str()), 0) << psd.ErrorMessage();
    EXPECT_EQ(psd.PaletteSize(), 256);
    uint32_t palette[256];
    EXPECT_EQ(psd.ExtractPalette(palette), 0);
    EXPECT_EQ(palette[0], 0xFF00FF00u);
    EXPECT_EQ(palette[200], 0xFFC83764u);
}

TEST_F(ytPSDFileTest, ReadMaskTakesSixWordsAndAByte)
{
    psd_test::File f;
    f.noLayerSection = true;
    ytPSD psd;
    ASSERT_EQ(psd.ReadFile(Write(f).c_str()), 0);
    // The parser stands at the merged image: compression 0 then zero bytes.
    ytPSDLayer layer;
    EXPECT_EQ(psd.ReadMask(&layer), 0);
    EXPECT_EQ(layer.maskArea[0], 0);
    EXPECT_EQ(layer.maskAreaByte, 0);
    // One pixel in one channel leaves 2 bytes of compression and 1 of data, too few for a mask, so
    // ReadMask must report an error instead of reading past the end.
    psd_test::File tiny;
    tiny.width = tiny.height = 1;
    tiny.channels = 1;
    tiny.noLayerSection = true;
    ASSERT_EQ(psd.ReadFile(Write(tiny, "tiny.psd").c_str()), 0);
    EXPECT_EQ(psd.ReadMask(&layer), 3);  // 3 bytes left
}

TEST_F(ytPSDFileTest, RefusesWhatItDoesNotRead)
{
    // Each case spoils one property of a default file and looks for a piece of the message, so a
    // refusal for another reason does not pass. The space after "depth 1 " keeps it from matching
    // "depth 16".
    const struct {
        const char* name;
        void (*change)(psd_test::File*);
        const char* message;
    } cases[] = {
        {"version 2", [](psd_test::File* f) { f->version = 2; }, "PSB"},
        {"version 3", [](psd_test::File* f) { f->version = 3; }, "version 3"},
        {"16 bits", [](psd_test::File* f) { f->depth = 16; }, "depth 16"},
        {"1 bit", [](psd_test::File* f) { f->depth = 1; }, "depth 1 "},
        {"CMYK", [](psd_test::File* f) { f->mode = 4; }, "CMYK"},
        {"grey", [](psd_test::File* f) { f->mode = 1; }, "Grayscale"},
        {"Lab", [](psd_test::File* f) { f->mode = 9; }, "Lab"},
        {"short colour data", [](psd_test::File* f) { f->palette.resize(10); }, "colour mode data"},
        {"zero width", [](psd_test::File* f) { f->width = 0; }, "size"},
        {"mask of 36 bytes",
         [](psd_test::File* f) {
             f->layers.push_back(MakeLayer(0, 0, 1, 1, {0}, 0, "m"));
             f->layers.back().maskLength = 36;
         },
         "mask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psd_test::File f;
        c.change(&f);
        ytPSD psd;
        EXPECT_EQ(psd.ReadFile(Write(f).c_str()), 3);
        EXPECT_NE(std::string(psd.ErrorMessage()).find(c.message), std::string::npos) << psd.ErrorMessage();
    }

    ytPSD psd;
    // A null path, a missing file and a folder all count as failure to open, 2, while a file with
    // a wrong signature opens and is refused with 3.
    EXPECT_EQ(psd.ReadFile(nullptr), 2);
    EXPECT_EQ(psd.ReadFile(fDir.File("absent.psd").c_str()), 2);
    EXPECT_EQ(psd.ReadFile(fDir.File("").c_str()), 2);  // a folder
    std::vector<uint8_t> notPsd = {'8', 'B', 'P', 'X', 0, 1};
    EXPECT_EQ(psd.ReadFile(WriteBytes(notPsd).c_str()), 3);
    EXPECT_NE(std::string(psd.ErrorMessage()).find("8BPS"), std::string::npos);
}

// Every prefix of a valid file and many damaged copies parse to a code, never a crash, an
// out-of-bounds access or a huge allocation (checked by the sanitizer build).
TEST_F(ytPSDFileTest, DamagedFilesGiveCodes)
{
    // The sample mixes packed and raw layers, a 20-byte mask and an empty group layer, so that the
    // damage below can reach different branches of the parser.
    psd_test::File f;
    f.width = 5;
    f.height = 4;
    f.layers.push_back(MakeLayer(0, 0, 5, 4, {0, 1, 2}, 1, "Background"));
    f.layers.push_back(MakeLayer(1, 1, 4, 3, {-1, 0, 1, 2}, 0, "Raw"));
    f.layers.back().maskLength = 20;
    f.layers.push_back(MakeLayer(0, 0, 0, 0, {-1, 0, 1, 2}, 0, "group"));
    f.layers.back().sectionDivider = 1;
    const std::vector<uint8_t> good = psd_test::Build(f);

    // A refusal must come with a message. After a success every layer and the merged image are
    // decoded too, because damage in the pixel data shows only then.
    auto exercise = [&](const std::vector<uint8_t>& bytes) {
        const std::string path = WriteBytes(bytes, "damaged.psd");
        ytPSD psd;
        const int result = psd.ReadFile(path.c_str());
        EXPECT_GE(result, 0);
        EXPECT_LE(result, 5);
        if (result != 0) {
            EXPECT_NE(psd.ErrorMessage()[0], '\0');
            return;
        }
        for (int i = -1; i < psd.NumLayers(); i++) {
            const ytRect r = i == -1 ? psd.DocBounds() : psd.LayerBounds(i);
            // Damaged bounds can lie so far apart that their difference does not fit in an int, so
            // the sizes are computed in 64 bits.
            const int64_t w = int64_t(r.right) - r.left;
            const int64_t h = int64_t(r.bottom) - r.top;
            // The limit of 4096 pixels keeps the test's own buffer small when a damaged size is
            // huge but still accepted.
            if (w > 0 && h > 0 && w * h <= 4096) {
                std::vector<uint32_t> pixels(size_t(w * h));
                const int code = psd.ReadLayerData(i, pixels.data(), int(w * 4), true);
                // The index is in range here, so 5 would be wrong; a damaged layer gives 3.
                EXPECT_TRUE(code == 0 || code == 3) << code;
            }
        }
    };

    for (size_t length = 0; length < good.size(); length++)
        exercise(std::vector<uint8_t>(good.begin(), good.begin() + long(length)));

    // The fixed seed makes every run damage the same bytes, and the trace prints it with a
    // failure.
    const unsigned seed = 20240611;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (int round = 0; round < 1500; round++) {
        std::vector<uint8_t> bytes = good;
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; k++) {
            // The first 26 bytes are the file header. Leaving them whole keeps most rounds from
            // ending at the signature or version check, so the later sections get tested.
            const size_t at = 26 + random() % (bytes.size() - 26);
            bytes[at] = random() % 2 ? values[random() % 5] : uint8_t(random());
        }
        exercise(bytes);
    }
}

TEST_F(ytPSDFileTest, GzipCompressedFilesReadLikePlainOnes)
{
    psd_test::File f;
    f.width = 9;
    f.height = 6;
    f.layers.push_back(MakeLayer(0, 0, 9, 6, {0, 1, 2}, 1, "Back"));
    f.layers.push_back(MakeLayer(2, 1, 7, 5, {-1, 0, 1, 2}, 0, "Top"));
    const std::string plain = Write(f);
    const std::string packed = fDir.File("made.psd.gz");
    ASSERT_TRUE(psd_test::GzipCopy(plain, packed));
    ytPSD a;
    ytPSD b;
    ASSERT_EQ(a.ReadFile(plain.c_str()), 0);
    ASSERT_EQ(b.ReadFile(packed.c_str()), 0) << b.ErrorMessage();
    ASSERT_EQ(b.NumLayers(), a.NumLayers());
    for (int i = -1; i < a.NumLayers(); i++) {
        SCOPED_TRACE(i);
        // The merged image at -1 has no name to compare.
        if (i >= 0) {
            EXPECT_STREQ(b.LayerName(i), a.LayerName(i));
        }
        std::vector<uint32_t> pa, pb;
        ASSERT_EQ(Decode(a, i, &pa), 0);
        ASSERT_EQ(Decode(b, i, &pb), 0);
        EXPECT_EQ(pa, pb);
    }
    // Layers decode in any order (a gzip stream seeks back by decompressing again).
    std::vector<uint32_t> first, again;
    // Going from layer 1 to 0 and back forces backward seeks, and the second decode of layer 1
    // must equal the first.
    ASSERT_EQ(Decode(b, 1, &first), 0);
    ASSERT_EQ(Decode(b, 0, &again), 0);
    ASSERT_EQ(Decode(b, 1, &again), 0);
    EXPECT_EQ(first, again);

    // A truncated gzip stream is refused like a truncated file.
    std::vector<uint8_t> cut = imageio_test::ReadFileBytes(packed);
    // Half of the stream still opens as gzip, so the expected code is 3 for damaged content and
    // not 2.
    cut.resize(cut.size() / 2);
    ytPSD c;
    EXPECT_EQ(c.ReadFile(WriteBytes(cut, "cut.psd.gz").c_str()), 3);
}

}  // namespace
