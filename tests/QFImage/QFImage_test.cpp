// The image model through memory bitmaps: rows counted from the top, rectangle blits and their
// refusals, channel permutation and the float row of 32-bit images.
#include "QFImage/QFImage.h"

#include "QFImage/QFIMemoryBitmap.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A 32-bit bitmap over a vector whose byte i is (seed + i) mod 256.
struct Bitmap32 {
    // The bitmap works directly on the vector's memory, so tests can look at `bytes` to see what a
    // blit wrote. The vector must therefore not be resized while the image is in use. Rows have no
    // padding: the stride is width * 4.
    Bitmap32(uint32_t width, uint32_t height, uint8_t seed,
             QFImage::eChannelOrder order = QFImage::eOrderBGRA, bool upsideDown = false)
        : bytes(size_t(width) * height * 4)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(seed + i);
        image = std::make_unique<QFIMemoryBitmap32>(width, height, bytes.data(), int32_t(width * 4),
                                                    upsideDown, order);
    }
    // Declared before the image on purpose of lifetime: members are destroyed in reverse order, so
    // the pixels outlive the bitmap that points at them.
    std::vector<uint8_t> bytes;
    std::unique_ptr<QFIMemoryBitmap32> image;
};

}  // namespace

TEST(QFImage, ScanLineCountsRowsFromTheTopWhateverTheLayout)
{
    std::vector<uint8_t> memory(3 * 20);  // 4 x 3 pixels, rows padded to 20 bytes
    // With the upside-down layout the first row in memory is the bottom one, so row y starts at (3
    // - 1 - y) * 20: row 2 at byte 0 and row 0 at byte 40. Row 3 is one past the end and gives
    // null.
    QFIMemoryBitmap32 upsideDown(4, 3, memory.data(), 20, true, QFImage::eOrderBGRA);
    EXPECT_EQ(upsideDown.ScanLine(2), memory.data());
    EXPECT_EQ(upsideDown.ScanLine(0), memory.data() + 40);
    EXPECT_EQ(upsideDown.ScanLine(3), nullptr);
    QFIMemoryBitmap32 topFirst(4, 3, memory.data(), 20, false, QFImage::eOrderBGRA);
    EXPECT_EQ(topFirst.ScanLine(0), memory.data());
    EXPECT_EQ(topFirst.ScanLine(1), memory.data() + 20);
    EXPECT_EQ(topFirst.ScanLine(3), nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(topFirst.ScanLine32(2)), memory.data() + 40);
    // A default bitmap has no pixels, so even row 0 is out of range for both kinds of row access.
    QFIMemoryBitmap32 empty;
    EXPECT_EQ(empty.ScanLine(0), nullptr);
    EXPECT_EQ(empty.ScanLineFloat(0), nullptr);
}

TEST(QFImage, BlitsThatDoNotFitCopyNothing)
{
    struct Case {
        const char* name;
        uint32_t destWidth, destHeight;
        QFIRect rect;
    };
    // The rectangle's fields are top, left, bottom, right, as {2, 0, 2, 4} for an empty height
    // shows. The last two cases use an 8 x 8 destination, so that only the 4 x 4 source can be the
    // reason for the refusal.
    const Case cases[] = {
        {"narrower destination", 3, 4, {0, 0, 4, 4}},  {"shorter destination", 4, 3, {0, 0, 4, 4}},
        {"top equals bottom", 4, 4, {2, 0, 2, 4}},     {"left equals right", 4, 4, {0, 1, 4, 1}},
        {"right past the source", 8, 8, {0, 0, 4, 5}}, {"bottom past the source", 8, 8, {0, 0, 5, 4}},
    };
    for (const Case& c : cases) {
        // Seeds 1 and 100 make the two images differ at each equal byte position, so a copy in
        // place would show up against `before`.
        Bitmap32 source(4, 4, 1);
        Bitmap32 dest(c.destWidth, c.destHeight, 100);
        const std::vector<uint8_t> before = dest.bytes;
        source.image->BlitTo(dest.image.get(), c.rect);
        EXPECT_EQ(dest.bytes, before) << c.name;
    }
    Bitmap32 source(4, 4, 1);
    std::vector<float> floats(4 * 4 * 3);
    // 96-bit pixels are three floats, 12 bytes, so four of them need a stride of 48. The size
    // matches the source and only the depth differs; the floats must stay 0.
    QFIMemoryBitmap96 otherDepth(4, 4, floats.data(), 48, false, QFImage::eOrderBGR);
    source.image->BlitTo(&otherDepth);
    EXPECT_EQ(floats, std::vector<float>(floats.size())) << "different depths";
    QFIMemoryBitmap32 noPixels;
    // Nothing is compared after this blit: the call only has to return when the destination has no
    // pixels.
    source.image->BlitTo(&noPixels);
}

TEST(QFImage, RectangleBlitCopiesTheSameRectangleAcrossLayouts)
{
    // Source top first, destination upside down: row r of one lands in row r of the other.
    Bitmap32 source(5, 4, 7);
    Bitmap32 dest(6, 5, 200, QFImage::eOrderBGRA, true);
    const std::vector<uint8_t> before = dest.bytes;
    // Rows 1 and 2, columns 2 to 4: bottom and right are exclusive.
    const QFIRect rect{1, 2, 3, 5};
    source.image->BlitTo(dest.image.get(), rect);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            for (uint32_t b = 0; b < 4; ++b) {
                // Row y of the destination lies at memory row 4 - y. For y = 1, x = 2, byte 0 that
                // is (3 * 6 + 2) * 4 = 80, which held 24 (200 + 80 mod 256) and must now hold
                // source byte (1 * 5 + 2) * 4 = 28, value 35. Bytes outside the rectangle must
                // keep their old value, so a blit that writes too much fails too.
                const size_t destAt = (size_t(4 - y) * 6 + x) * 4 + b;
                const bool inside = y >= 1 && y < 3 && x >= 2 && x < 5;
                const uint8_t expected = inside ? source.bytes[(size_t(y) * 5 + x) * 4 + b] : before[destAt];
                ASSERT_EQ(dest.bytes[destAt], expected) << x << "," << y << " byte " << b;
            }
}

TEST(QFImage, WholeBlitBetweenOrdersMovesChannels)
{
    Bitmap32 source(3, 2, 10);
    Bitmap32 same(3, 2, 0);
    source.image->BlitTo(same.image.get());
    EXPECT_EQ(same.bytes, source.bytes);

    Bitmap32 rgba(3, 2, 0, QFImage::eOrderRGBA);
    source.image->BlitTo(rgba.image.get());
    for (size_t p = 0; p < 6; ++p) {
        // Going from BGRA to RGBA swaps bytes 0 and 2 and keeps green and alpha. The first pixel
        // 10, 11, 12, 13 becomes 12, 11, 10, 13.
        const uint8_t* in = &source.bytes[4 * p];
        const uint8_t* out = &rgba.bytes[4 * p];
        EXPECT_EQ(out[0], in[2]);
        EXPECT_EQ(out[1], in[1]);
        EXPECT_EQ(out[2], in[0]);
        EXPECT_EQ(out[3], in[3]);
    }
}

TEST(QFImage, WideFloatPixelsCopyOnlyBetweenEqualOrders)
{
    // The source holds eighths from 0 to 1.875, so -1 can only be an untouched destination value.
    // Eighths are exact in a float, which allows the comparison with == below.
    std::vector<float> from(2 * 2 * 4), to(2 * 2 * 4, -1.0f);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = float(i) / 8.0f;
    QFIMemoryBitmap128 source(2, 2, from.data(), 32, false, QFImage::eOrderRGBA);
    QFIMemoryBitmap128 other(2, 2, to.data(), 32, false, QFImage::eOrderBGRA);
    source.BlitTo(&other);
    EXPECT_EQ(to, std::vector<float>(to.size(), -1.0f));
    // Wraps the same memory again, this time in the source's order. The refused blit left it all
    // -1, so equality now proves that this second blit copied each value.
    QFIMemoryBitmap128 same(2, 2, to.data(), 32, false, QFImage::eOrderRGBA);
    source.BlitTo(&same);
    EXPECT_EQ(to, from);
}

TEST(QFImage, PermuteBlitMovesEachChannelByName)
{
    // Channel values by name: alpha 0xA0 + k, red 0xB0 + k, green 0xC0 + k, blue 0xD0 + k.
    struct Layout {
        QFImage::eChannelOrder order;
        int at[4];  // byte of alpha, red, green, blue; -1 absent
    };
    const Layout layouts[] = {
        {QFImage::eOrderBGRA, {3, 2, 1, 0}},
        {QFImage::eOrderRGBA, {3, 0, 1, 2}},
        {QFImage::eOrderBGR, {-1, 2, 1, 0}},
    };
    for (const Layout& from : layouts)
        for (const Layout& to : layouts) {
            const uint32_t count = 5;
            // Two different fillers tell the faults apart. With a BGR source the fourth byte is
            // 0x11 and is not a channel; if it were copied as alpha, the output would show 0x11
            // where 0xEE must remain.
            std::vector<uint8_t> in(4 * count, 0x11), out(4 * count, 0xEE);
            for (uint32_t k = 0; k < count; ++k)
                for (int c = 0; c < 4; ++c)
                    if (from.at[c] >= 0)
                        in[4 * k + from.at[c]] = uint8_t(0xA0 + 0x10 * c + k);
            QFImage::PermuteBlit(out.data(), in.data(), to.order, from.order, count);
            for (uint32_t k = 0; k < count; ++k)
                for (int c = 0; c < 4; ++c) {
                    // When the destination has no alpha, its fourth byte is not checked, so this
                    // test makes no promise about it. That is also why BGR to BGR is left out of
                    // the whole-buffer comparison below.
                    if (to.at[c] < 0)
                        continue;
                    // Green (c = 2) of pixel 3 is 0xA0 + 0x20 + 3 = 0xC3, wherever the two layouts
                    // put it. A channel the source lacks leaves the destination byte as it was.
                    const uint8_t expected = from.at[c] >= 0 ? uint8_t(0xA0 + 0x10 * c + k) : 0xEE;
                    EXPECT_EQ(out[4 * k + to.at[c]], expected)
                        << std::hex << from.order << " -> " << to.order << " pixel " << k << " channel " << c;
                }
            if (from.order == to.order && to.order != QFImage::eOrderBGR) {
                EXPECT_EQ(out, in);
            }
        }
    std::vector<uint8_t> untouched(8, 0x5A);
    const std::vector<uint8_t> source(8, 0x01);
    QFImage::PermuteBlit(untouched.data(), source.data(), QFImage::eOrderRGBA, QFImage::eOrderBGRA, 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0x5A));

    // In place, as a blit of an image onto itself does.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    // Input and output are the same memory, so the swap must read both outer bytes before it
    // writes either. Storing red first without keeping blue would turn 1, 2, 3, 4 into 3, 2, 3, 4.
    QFImage::PermuteBlit(pixels.data(), pixels.data(), QFImage::eOrderRGBA, QFImage::eOrderBGRA, 2);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(QFImage, FloatRowOfBytesKeepsPositions)
{
    std::vector<uint8_t> bytes = {0, 255, 0, 255, 255, 255, 0, 0, 51, 102, 204, 153};
    QFIMemoryBitmap32 bitmap(3, 1, bytes.data(), 12, false, QFImage::eOrderBGRA);
    // Each byte becomes byte / 255 in its own place, so 51 gives 0.2. The row stays in the
    // bitmap's order, here BGRA; a caller that wants red first has to reorder it.
    const float* row = bitmap.ScanLineFloat(0);
    ASSERT_NE(row, nullptr);
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_FLOAT_EQ(row[i], bytes[i] / 255.0f) << i;
    // The ends are compared exactly, more strictly than EXPECT_FLOAT_EQ does: 0 and 255 must give
    // precisely 0 and 1.
    EXPECT_EQ(row[0], 0.0f);
    EXPECT_EQ(row[1], 1.0f);
    // The second call returns the same address, so a caller must not count on two calls giving
    // separate storage.
    EXPECT_EQ(bitmap.ScanLineFloat(0), row) << "one line buffer, reused";
    EXPECT_EQ(bitmap.ScanLineFloat(1), nullptr);
}
