#include "rv_imageio/EzImage.h"

#include "rv_imageio/rv_imagelimits.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <mutex>

static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_ALPHA == 3,
              "a 32-bit FreeImage pixel must be a native ARGB word: bytes blue, green, red, alpha");

namespace {

// ---- Reading through FreeImage -------------------------------------------------------------------

// One load's file and what its decoder ran into. Several decoders go on when the file ends early,
// filling the rest of the picture, and some say so only through FreeImage's message callback.
struct LoadState {
    FILE* file = nullptr;
    bool partRead = false;   // a read got some of the bytes asked for: the file ended within it
    bool emptyRead = false;  // a read got nothing: the decoder wanted bytes after the end
    bool reported = false;   // the decoder sent a message while decoding

    void Restart()
    {
        partRead = false;
        emptyRead = false;
        reported = false;
    }
};

// The load running on this thread, for the message callback, which has no argument of its own.
thread_local LoadState* tLoad = nullptr;

unsigned ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    LoadState* state = static_cast<LoadState*>(handle);
    const size_t got = fread(buffer, size, count, state->file);
    if (got < count)
        (got == 0 ? state->emptyRead : state->partRead) = true;
    return static_cast<unsigned>(got);
}

unsigned WriteProc(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int SeekProc(fi_handle handle, long offset, int origin)
{
    return fseek(static_cast<LoadState*>(handle)->file, offset, origin);
}

long TellProc(fi_handle handle)
{
    return ftell(static_cast<LoadState*>(handle)->file);
}

void OnFreeImageMessage(FREE_IMAGE_FORMAT, const char*)
{
    if (tLoad)
        tLoad->reported = true;
}

// libtiff prints its errors and warnings on standard error unless told otherwise, even for complete
// files (FreeImage asks it about tags it does not know); FreeImage reports the errors that matter
// through its own callback.
void IgnoreTiffMessage(const char*, const char*, va_list) {}

// The callbacks are the libraries' own process-wide settings, made once before the first load; what
// they record lives in the load's own state.
void InstallCallbacks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_SetOutputMessage(OnFreeImageMessage);
        TIFFSetErrorHandler(IgnoreTiffMessage);
        TIFFSetWarningHandler(IgnoreTiffMessage);
    });
}

// Whether the decoder ran out of file. Most decoders read exactly the bytes the format places next,
// so any short read means the file was cut. A few read ahead in blocks of their own size (found by
// decoding complete files of every format): a short last block is their normal end, and a cut file
// shows as a read that gets nothing together with the decoder's own complaint.
bool RanOutOfFile(FREE_IMAGE_FORMAT format, const LoadState& state)
{
    const bool readsAhead = format == FIF_JPEG || format == FIF_PCX || format == FIF_J2K || format == FIF_JP2;
    if (readsAhead)
        return state.emptyRead && state.reported;
    return state.partRead || state.emptyRead;
}

// Decodes a file of a known format: the header alone first where the decoder can, so that an
// announced size beyond the caps is refused before the pixels are allocated.
FIBITMAP* Decode(FREE_IMAGE_FORMAT format, LoadState* state)
{
    FreeImageIO io = {ReadProc, WriteProc, SeekProc, TellProc};
    if (FreeImage_FIFSupportsNoPixels(format)) {
        FIBITMAP* header = FreeImage_LoadFromHandle(format, &io, state, FIF_LOAD_NOPIXELS);
        if (!header)
            return nullptr;
        const bool allowed = RVi_ImageSizeAllowed(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
        FreeImage_Unload(header);
        if (!allowed || fseek(state->file, 0, SEEK_SET) != 0)
            return nullptr;
        state->Restart();
    }
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(format, &io, state, 0);
    if (bitmap && (RanOutOfFile(format, *state) || !FreeImage_HasPixels(bitmap) ||
                   !RVi_ImageSizeAllowed(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)))) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    return bitmap;
}

// ---- Conversion to 32 bits -----------------------------------------------------------------------

// The alpha of a float RGBA image, clamped to 0..1, into the alpha bytes of a 32-bit bitmap of the
// same size (tone mapping keeps colour only).
void CopyFloatAlpha(FIBITMAP* source, FIBITMAP* argb)
{
    const unsigned width = FreeImage_GetWidth(source);
    const unsigned height = FreeImage_GetHeight(source);
    for (unsigned y = 0; y < height; y++) {
        const FIRGBAF* from = reinterpret_cast<const FIRGBAF*>(FreeImage_GetScanLine(source, y));
        uint8_t* to = FreeImage_GetScanLine(argb, y);
        for (unsigned x = 0; x < width; x++) {
            const float a = from[x].alpha;
            to[4 * x + FI_RGBA_ALPHA] =
                a <= 0.0f ? 0 : (a >= 1.0f ? 255 : static_cast<uint8_t>(a * 255.0f + 0.5f));
        }
    }
}

// A new 32-bit bitmap of any loaded one, as FreeImage converts: palettes, grey and transparency
// expanded; 16 bits per sample keep their high byte; float images tone-mapped (Drago); other sample
// types scaled linearly from their smallest to their largest value. Null without memory or for a
// type FreeImage cannot convert.
FIBITMAP* To32Bits(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    FIBITMAP* eightBit = nullptr;
    switch (type) {
        case FIT_BITMAP:
        case FIT_RGB16:
        case FIT_RGBA16:
            return FreeImage_ConvertTo32Bits(bitmap);
        case FIT_UINT16:
            eightBit = FreeImage_ConvertTo8Bits(bitmap);
            break;
        case FIT_FLOAT:
        case FIT_RGBF:
        case FIT_RGBAF:
            eightBit = FreeImage_ToneMapping(bitmap, FITMO_DRAGO03);
            break;
        default:
            eightBit = FreeImage_ConvertToStandardType(bitmap, TRUE);
            break;
    }
    if (!eightBit)
        return nullptr;
    FIBITMAP* argb = FreeImage_ConvertTo32Bits(eightBit);
    FreeImage_Unload(eightBit);
    if (argb && type == FIT_RGBAF)
        CopyFloatAlpha(bitmap, argb);
    return argb;
}

}  // namespace

EzImage::EzImage() : mWidth(0), mHeight(0), mBitsPerPixel(0), fBitmap(nullptr) {}

EzImage::~EzImage()
{
    Release();
}

void EzImage::Release()
{
    if (fBitmap)
        FreeImage_Unload(fBitmap);
    fBitmap = nullptr;
    mWidth = 0;
    mHeight = 0;
    mBitsPerPixel = 0;
}

int EzImage::Load(const char* path)
{
    Release();
    if (!path)
        return 1;
    InstallCallbacks();
    LoadState state;
    state.file = fopen(path, "rb");
    if (!state.file)
        return 1;
    FreeImageIO io = {ReadProc, WriteProc, SeekProc, TellProc};
    // The file's signature first; formats without one by their extension.
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &state);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path);
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format) &&
        fseek(state.file, 0, SEEK_SET) == 0) {
        state.Restart();
        tLoad = &state;
        fBitmap = Decode(format, &state);
        tLoad = nullptr;
    }
    fclose(state.file);
    if (!fBitmap)
        return 1;
    mWidth = FreeImage_GetWidth(fBitmap);
    mHeight = FreeImage_GetHeight(fBitmap);
    mBitsPerPixel = FreeImage_GetBPP(fBitmap);
    return 0;
}

int EzImage::CopyToARGB32(char* dst, unsigned rowBytes, bool bottomFirst)
{
    if (!dst || !fBitmap)
        return 1;
    FIBITMAP* argb = To32Bits(fBitmap);
    if (!argb)
        return 1;
    // FreeImage keeps the bottom row first.
    const size_t bytes = static_cast<size_t>(mWidth) * 4;
    for (uint32_t y = 0; y < mHeight; y++) {
        const uint32_t row = bottomFirst ? y : mHeight - 1 - y;
        memcpy(dst + static_cast<size_t>(y) * rowBytes, FreeImage_GetScanLine(argb, row), bytes);
    }
    FreeImage_Unload(argb);
    return 0;
}
