/*
 * Checks every layer request before any pixels are allocated, then turns the parser's output into
 * the framework's image layout. Open parses the whole file into fPsd, and the layer getters then
 * answer from that parsed state. ReadLayer goes back to the parser for one layer's pixels,
 * reorders their bytes and folds the layer's opacity into the alpha. Open and ReadLayer clear
 * fMessage first and report failures through Fail, so ErrorMessage speaks of the latest of these
 * calls.
 */
#include "rv_imageio/rv_psdreader.h"

#include "rv_base/rv_imageops.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imagelimits.h"
#include "rv_imageio/ytPSD.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kErrIndexOutOfRange = -2;

// PackBits, the densest coding a layer's pixels have, packs at most 128 pixels of a channel into
// 2 bytes. Rows of no bytes and layers without channels code no pixels at all, so the file's
// length is what bounds the size of a layer worth allocating.
constexpr int64_t kMaxPixelsPerFileByte = 64;

}  // namespace

RV_PsdReader::RV_PsdReader() : fPsd(new ytPSD) {}

// Defined here because the header only forward-declares ytPSD, and the unique_ptr needs the full
// type to delete it.
RV_PsdReader::~RV_PsdReader()
{
    fPsd->Close();
}

int RV_PsdReader::Fail(int code, const char* message)
{
    // The text is copied, cut to 255 characters, so it outlives whatever the parser does with its
    // own message. A null or empty message gets the general wording.
    snprintf(fMessage, sizeof fMessage, "%s", message && message[0] ? message : "the layer cannot be read");
    return RVi_Error(code);
}

int RV_PsdReader::Open(const char* path)
{
    fMessage[0] = '\0';
    fPsd->Close();
    if (fPsd->ReadFile(path) != 0) {
        // A failed parse leaves a half-read file: nothing of it is offered.
        const int result = Fail(RV_ERR_UNREADABLE_FILE, fPsd->ErrorMessage());
        // Comes after Fail, which has by then copied the parser's message.
        fPsd->Close();
        return result;
    }
    return RV_OK;
}

void RV_PsdReader::Close()
{
    fPsd->Close();
}

int RV_PsdReader::NumLayers() const
{
    return fPsd->NumLayers();
}

const char* RV_PsdReader::LayerName(int index) const
{
    return fPsd->LayerName(index);
}

const char* RV_PsdReader::LayerBlendMode(int index) const
{
    return fPsd->BlendMode(index);
}

int RV_PsdReader::LayerSectionDividerFlag(int index) const
{
    return fPsd->LayerSectionDividerFlag(index);
}

int RV_PsdReader::LayerOpacity(int index) const
{
    return fPsd->LayerOpacity(index);
}

int RV_PsdReader::LayerFlags(int index) const
{
    return fPsd->LayerFlags(index) & 0xFF;
}

RV_Rect RV_PsdReader::DocBounds() const
{
    const ytRect r = fPsd->DocBounds();
    return RV_Rect(r.left, r.top, r.right, r.bottom);
}

RV_Rect RV_PsdReader::LayerBounds(int index) const
{
    if (index < 0 || index >= fPsd->NumLayers())
        return RV_Rect(0, 0, 0, 0);
    const ytRect r = fPsd->LayerBounds(index);
    return RV_Rect(r.left, r.top, r.right, r.bottom);
}

int RV_PsdReader::ReadLayer(int index, RV_BaseImage* image)
{
    fMessage[0] = '\0';
    if (index < 0 || index >= fPsd->NumLayers())
        return Fail(kErrIndexOutOfRange, "layer index out of range");
    if (!image)
        return Fail(RV_ERR_UNREADABLE_FILE, "no image given");
    const ytRect r = fPsd->LayerBounds(index);
    // Widened before subtracting, since the file's 32-bit edges can lie far enough apart to
    // overflow an int.
    const int64_t width = int64_t(r.right) - r.left;
    const int64_t height = int64_t(r.bottom) - r.top;
    if (!r.IsValid() || width <= 0 || height <= 0)
        return Fail(RV_ERR_UNREADABLE_FILE, "the layer is empty");
    if (!RVi_ImageSizeAllowed(width, height))
        return Fail(RV_ERR_UNREADABLE_FILE, "the layer is too large");
    // A file of 1000 bytes admits at most 64000 pixels, so a 300 by 300 layer (90000) is refused
    // before anything is allocated for it.
    if (width * height > fPsd->FileLength() * kMaxPixelsPerFileByte)
        return Fail(RV_ERR_UNREADABLE_FILE, "the layer is larger than its file's data allows");
    if (image->Initialize(static_cast<int>(width), static_cast<int>(height), 32) != RV_OK ||
        !image->IsValid())
        return Fail(RV_ERR_UNREADABLE_FILE, "out of memory for the layer");
    if (fPsd->ReadLayerData(index, reinterpret_cast<uint32_t*>(image->Bits()), image->RowBytes(), false) != 0)
        return Fail(RV_ERR_UNREADABLE_FILE, fPsd->ErrorMessage());

    // The words 0xAARRGGBB byte-reversed: memory then holds alpha, red, green, blue.
    const RV_image& d = *image->Image();
    // On a little-endian machine 0x80112233 lies in memory as 33 22 11 80; after the swap it lies
    // as 80 11 22 33.
    for (int32_t y = 0; y < d.height; y++) {
        uint32_t* word = reinterpret_cast<uint32_t*>(d.pixels + static_cast<ptrdiff_t>(y) * d.rowBytes);
        for (int32_t x = 0; x < d.width; x++)
            word[x] = __builtin_bswap32(word[x]);
    }
    const int opacity = fPsd->LayerOpacity(index);
    // Full opacity arrives as 256 and skips this step. At opacity 128 an alpha of 200 becomes 100.
    if (opacity < 255)
        RV_ImageOps::RescaleAlpha(&d, 0, 255, opacity);  // alpha * opacity / 255, rounded
    return RV_OK;
}

const char* RV_PsdReader::ErrorMessage() const
{
    return fMessage;
}
