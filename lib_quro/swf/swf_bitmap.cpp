#include "lib_quro/swf/swf_bitmap.h"

#include "lib_quro/swf/swf_internal.h"
#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_imagelimits.h"
#include "rv_imageio/rv_pngplugin.h"

#include <cstdio>
#include <new>
#include <zlib.h>

namespace {

// A tag's length is 32-bit; bitmaps stay well below it.
constexpr size_t kMaxJpegBytes = size_t(256) << 20;

uint32_t Be16(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t(b[at]) << 8) | b[at + 1];
}

// Walks a JPEG's markers: start of image, segments, entropy-coded scans, end of image. The bytes up
// to and including the end marker, or 0 when the structure is broken, cut short or not one SWF
// players decode.
size_t JpegLength(const std::vector<uint8_t>& b)
{
    const size_t n = b.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return 0;
    size_t at = 2;
    bool haveFrame = false, haveScan = false;
    while (at < n) {
        if (b[at] != 0xFF)
            return 0;
        while (at < n && b[at] == 0xFF)  // fill bytes
            at++;
        if (at >= n)
            return 0;
        const uint8_t marker = b[at++];
        if (marker == 0xD9)
            return haveScan ? at : 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0x00 || marker == 0xD8 || at + 2 > n)
            return 0;
        const size_t length = Be16(b, at);
        if (length < 2 || at + length > n)
            return 0;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Huffman baseline, extended or progressive only, 8-bit samples, grey or colour.
            if (marker > 0xC2 || haveFrame || length < 8)
                return 0;
            const uint32_t height = Be16(b, at + 3), width = Be16(b, at + 5);
            const uint8_t components = b[at + 7];
            if (b[at + 2] != 8 || width == 0 || height == 0 || (components != 1 && components != 3) ||
                length != 8 + 3u * components)
                return 0;
            haveFrame = true;
        } else if (marker == 0xCC) {
            return 0;  // arithmetic coding
        }
        at += length;
        if (marker == 0xDA) {
            if (!haveFrame)
                return 0;
            haveScan = true;
            // Entropy-coded data runs to the next marker other than a stuffed 0 or a restart.
            while (at + 1 < n &&
                   !(b[at] == 0xFF && b[at + 1] != 0x00 && (b[at + 1] < 0xD0 || b[at + 1] > 0xD7)))
                at++;
            if (at + 1 >= n)
                return 0;
        }
    }
    return 0;
}

std::shared_ptr<SWFi_Block> BitmapBlock(std::unique_ptr<SWFi_BitmapData> data)
{
    auto block = std::make_shared<SWFi_Block>();
    block->bitmap = std::move(data);
    return block;
}

}  // namespace

bool SWFi_ReadFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    if (!path || !*path)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    const int64_t size = RVi_FileSize(file);
    bool ok = size >= 0 && static_cast<uint64_t>(size) <= maxBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

SWFBitmap_s* newSWFJpegBitmap_fromPath(const char* path)
{
    std::vector<uint8_t> file;
    if (!SWFi_ReadFile(path, kMaxJpegBytes, file))
        return nullptr;
    const size_t length = JpegLength(file);
    if (length == 0)
        return nullptr;
    file.resize(length);
    auto data = std::make_unique<SWFi_BitmapData>();
    data->jpeg = true;
    data->bytes = std::move(file);
    auto* bitmap = new SWFBitmap_s();
    bitmap->block = BitmapBlock(std::move(data));
    return bitmap;
}

SWFBitmap_s* newSWFDBLBitmapData_fromPngFile(const char* path)
{
    if (!path || !*path)
        return nullptr;
    unsigned long handle = 0;
    long width = 0, height = 0;
    bool hasAlpha = false;
    if (!PNG_StartImgRead(0, path, 0, &handle, &width, &height, &hasAlpha))
        return nullptr;
    RV_BaseImage image;
    if (!RVi_ImageSizeAllowed(width, height)) {
        PNG_CancelImgRead(0, handle);
        return nullptr;
    }
    // Memory short is no fault of the file: told as the vectors below tell it, never a bitmap
    // quietly left out of the movie.
    if (image.Initialize(static_cast<int>(width), static_cast<int>(height), 32) != 0) {
        PNG_CancelImgRead(0, handle);
        throw std::bad_alloc();
    }
    RV_image pixels;
    image.FillImage(&pixels);
    if (!PNG_FinishImgRead(0, handle, &pixels))
        return nullptr;

    // Alpha, red, green, blue per pixel, the colours premultiplied by alpha as the format wants.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> argb(rowBytes * static_cast<size_t>(height));
    for (int32_t y = 0; y < pixels.height; y++) {
        const uint8_t* src = image.RowPtr(y);
        uint8_t* dst = argb.data() + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < pixels.width; x++, src += 4, dst += 4) {
            const uint32_t a = src[0];
            dst[0] = src[0];
            dst[1] = static_cast<uint8_t>((src[1] * a + 127) / 255);
            dst[2] = static_cast<uint8_t>((src[2] * a + 127) / 255);
            dst[3] = static_cast<uint8_t>((src[3] * a + 127) / 255);
        }
    }
    auto data = std::make_unique<SWFi_BitmapData>();
    data->width = static_cast<int>(width);
    data->height = static_cast<int>(height);
    uLongf size = compressBound(static_cast<uLong>(argb.size()));
    data->bytes.resize(size);
    const int packed = compress2(data->bytes.data(), &size, argb.data(), static_cast<uLong>(argb.size()),
                                 Z_DEFAULT_COMPRESSION);
    if (packed == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (packed != Z_OK)
        return nullptr;
    data->bytes.resize(size);
    data->bytes.shrink_to_fit();
    auto* bitmap = new SWFBitmap_s();
    bitmap->block = BitmapBlock(std::move(data));
    return bitmap;
}

void destroySWFBitmap(SWFBitmap_s* bitmap)
{
    delete bitmap;
}

void SWFi_EncodeBitmap(const SWFi_BitmapData& bitmap, int id, SWFi_Bits& out)
{
    SWFi_Bits body;
    body.U16(static_cast<uint32_t>(id));
    if (bitmap.jpeg) {
        body.Bytes(bitmap.bytes.data(), bitmap.bytes.size());
        out.Tag(kSWFi_DefineBitsJPEG2, body, true);
        return;
    }
    body.U8(5);  // 32-bit premultiplied alpha, red, green, blue
    body.U16(static_cast<uint32_t>(bitmap.width));
    body.U16(static_cast<uint32_t>(bitmap.height));
    body.Bytes(bitmap.bytes.data(), bitmap.bytes.size());
    out.Tag(kSWFi_DefineBitsLossless2, body, true);
}
