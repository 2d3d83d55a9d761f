// QFImage: an image of the 3D engine's image library. It reports its geometry and sample format
// and hands out its rows raw, as 32-bit pixels and as four floats a pixel; it owns its float line
// buffer. Row 0 is always the top row, whatever the layout of the pixels in memory.
#pragma once

#include <cstdint>

// The bytes of a 32-bit pixel in memory are read by position below; the library assumes it.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "QFImage assumes a little-endian machine");

// A rectangle of rows top to bottom - 1 and columns left to right - 1 (bottom and right exclusive).
struct QFIRect {
    uint32_t top;
    uint32_t left;
    uint32_t bottom;
    uint32_t right;
};

// A float converted to a byte: below 0 (and NaN) gives 0, above 255 gives 255, else truncated.
inline uint8_t QFI_ClampToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value > 255.0f)
        return 255;
    return static_cast<uint8_t>(value);
}

class QFImage {
public:
    // Four byte-sized positions, from the lowest byte: alpha, red, green, blue. A position counts
    // channels within one pixel (bytes in 32-bit pixels, floats in float pixels); 255: absent.
    enum eChannelOrder : uint32_t {
        eOrderBGRA = 0x00010203,  // bytes blue, green, red, alpha: the word 0xAARRGGBB
        eOrderRGBA = 0x02010003,  // bytes red, green, blue, alpha
        eOrderBGR = 66303,        // blue, green, red; no alpha (0x000102FF)
    };

    QFImage(const QFImage&) = delete;
    QFImage& operator=(const QFImage&) = delete;
    virtual ~QFImage();

    virtual uint32_t Width() const { return mWidth; }
    virtual uint32_t Height() const { return mHeight; }
    virtual uint32_t BPP() const { return mBitsPerPixel; }
    virtual int32_t RowBytes() const { return mRowBytes; }
    virtual int32_t DpiX() const { return mDpiX; }
    virtual int32_t DpiY() const { return mDpiY; }
    virtual int32_t Channels() const { return mChannels; }
    // 0: 8-bit unsigned channels, 1: 16-bit unsigned, 4: 32-bit float.
    virtual int32_t PixelType() const { return mPixelType; }
    // Set: the first row of the raw block in memory is the bottom row of the image.
    virtual bool UpsideDown() const { return mUpsideDown; }
    // The raw pixel block; null when the image has none.
    virtual uint8_t* RawData() { return nullptr; }
    virtual eChannelOrder Order() const { return mOrder; }
    // The whole image into the same place of dest.
    virtual void BlitTo(QFImage* dest);
    // The rectangle of this image into the same rectangle of dest; nothing unless the rectangle
    // fits both images, is not empty, both have raw blocks and the same bits per pixel. Pixels of
    // more than 32 bits are only copied between equal orders.
    virtual void BlitTo(QFImage* dest, const QFIRect& rect);
    // The raw row counted from the top; null past the last row or without a raw block.
    virtual uint8_t* ScanLine(uint32_t row);
    // The row as 32-bit pixels in Order(); the base gives the raw row.
    virtual uint32_t* ScanLine32(uint32_t row);
    // The row as four floats a pixel in a buffer the image owns, valid until the next call; the
    // base gives byte / 255 of ScanLine32 at the same positions. Null without pixels or memory.
    virtual float* ScanLineFloat(uint32_t row);
    // Changes the size; the base does nothing.
    virtual void Resize(uint32_t width, uint32_t height);

    // Copies count 32-bit pixels, moving each channel from its position under srcOrder to its
    // position under dstOrder; a channel absent in either order is left untouched in dst.
    static void PermuteBlit(void* dst, const void* src, eChannelOrder dstOrder, eChannelOrder srcOrder,
                            uint32_t count);

protected:
    QFImage() = default;
    // Frees the float line buffer (a new size needs a new one).
    void ReleaseFloatLine();
    // The float line buffer of width x 4 floats, allocated on first use; null when it cannot be had.
    float* FloatLine();

    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mBitsPerPixel = 0;
    int32_t mRowBytes = 0;
    int32_t mChannels = 0;
    eChannelOrder mOrder = eOrderBGRA;
    int32_t mDpiX = 0;
    int32_t mDpiY = 0;
    bool mUpsideDown = false;
    int32_t mPixelType = 0;
    float* mFloatLine = nullptr;  // owns; width x 4 floats
};
