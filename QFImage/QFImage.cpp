/*
 * Copies pixel blocks between images and turns stored rows into pointers or floats. The
 * whole-image BlitTo forwards to the rectangle form, which walks the rows through ScanLine and
 * either moves the bytes or, when the channel orders differ, hands the row to PermuteBlit. The
 * base ScanLine32 and ScanLineFloat also build on ScanLine, so the flip for bottom-up memory is
 * settled in one place.
 */
#include "QFImage/QFImage.h"

#include <cstring>
#include <new>

namespace {

// The position of channel number `channel` (0 alpha, 1 red, 2 green, 3 blue) under an order.
uint32_t ChannelPosition(QFImage::eChannelOrder order, int channel)
{
    // In eOrderBGRA, 0x00010203, red is channel 1: shifting by 8 leaves 0x000102, whose low byte
    // puts red at byte 2.
    return (static_cast<uint32_t>(order) >> (8 * channel)) & 0xFF;
}

}  // namespace

QFImage::~QFImage()
{
    ReleaseFloatLine();
}

void QFImage::ReleaseFloatLine()
{
    delete[] mFloatLine;
    mFloatLine = nullptr;
}

float* QFImage::FloatLine()
{
    // The length comes from mWidth at the first call and is not looked at again, so code that
    // changes mWidth must call ReleaseFloatLine first.
    if (!mFloatLine)
        mFloatLine = new (std::nothrow) float[size_t(mWidth) * 4];
    return mFloatLine;
}

void QFImage::BlitTo(QFImage* dest)
{
    BlitTo(dest, QFIRect{0, 0, Height(), Width()});
}

void QFImage::BlitTo(QFImage* dest, const QFIRect& rect)
{
    if (!dest || rect.right > Width() || rect.right > dest->Width() || rect.bottom > Height() ||
        rect.bottom > dest->Height() || rect.top >= rect.bottom || rect.left >= rect.right || !RawData() ||
        !dest->RawData() || BPP() != dest->BPP())
        return;
    const size_t pixelBytes = BPP() / 8;
    const uint32_t count = rect.right - rect.left;
    const bool sameOrder = Order() == dest->Order();
    if (!sameOrder && pixelBytes != 4)
        return;
    for (uint32_t row = rect.top; row < rect.bottom; ++row) {
        const uint8_t* from = ScanLine(row) + rect.left * pixelBytes;
        uint8_t* to = dest->ScanLine(row) + rect.left * pixelBytes;
        // memmove, because the two rows may overlap, as when an image is blitted onto itself.
        if (sameOrder)
            std::memmove(to, from, count * pixelBytes);
        else
            PermuteBlit(to, from, dest->Order(), Order(), count);
    }
}

uint8_t* QFImage::ScanLine(uint32_t row)
{
    uint8_t* raw = RawData();
    if (row >= Height() || !raw)
        return nullptr;
    // With height 4 and the flag set, row 0 maps to memory row 3 and row 3 to memory row 0.
    const int64_t memoryRow = UpsideDown() ? int64_t(Height()) - 1 - row : int64_t(row);
    return raw + memoryRow * RowBytes();
}

uint32_t* QFImage::ScanLine32(uint32_t row)
{
    return reinterpret_cast<uint32_t*>(ScanLine(row));
}

float* QFImage::ScanLineFloat(uint32_t row)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ScanLine32(row));
    float* line = bytes ? FloatLine() : nullptr;
    if (!line)
        return nullptr;
    const size_t count = size_t(Width()) * 4;
    for (size_t i = 0; i < count; ++i)
        line[i] = bytes[i] * (1.0f / 255.0f);
    return line;
}

void QFImage::Resize(uint32_t, uint32_t) {}

void QFImage::PermuteBlit(void* dst, const void* src, eChannelOrder dstOrder, eChannelOrder srcOrder,
                          uint32_t count)
{
    // Settle which source byte feeds which destination byte once; positions past a 4-byte pixel
    // (255 marks an absent channel) are skipped.
    int moves = 0;
    uint8_t fromAt[4];
    uint8_t toAt[4];
    // From eOrderBGRA to eOrderRGBA the pairs are alpha 3 to 3, red 2 to 0, green 1 to 1 and blue
    // 0 to 2.
    for (int channel = 0; channel < 4; ++channel) {
        const uint32_t from = ChannelPosition(srcOrder, channel);
        const uint32_t to = ChannelPosition(dstOrder, channel);
        if (from < 4 && to < 4) {
            fromAt[moves] = uint8_t(from);
            toAt[moves] = uint8_t(to);
            ++moves;
        }
    }
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (uint32_t k = 0; k < count; ++k, in += 4, out += 4) {
        uint8_t pixel[4];
        std::memcpy(pixel, in, 4);  // a copy first, so that dst may be src
        for (int m = 0; m < moves; ++m)
            out[toAt[m]] = pixel[fromAt[m]];
    }
}
