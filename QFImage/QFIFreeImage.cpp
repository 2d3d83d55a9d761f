#include "QFImage/QFIFreeImage.h"

#include "QFImage/QFIFreeImageLibrary.h"
#include "QFImage/QFIHeaderCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

constexpr float kSixteenBitScale = 1.0f / 65525.0f;  // a full-scale sample reads slightly above 1.0

// Formats FreeImage never decodes: our own readers take them, and FreeImage's overrun their buffers
// (PNM) or never end (OpenEXR) on damaged files. Its X bitmap decoder never ends on a file cut
// within its values, and its Amiga IFF and Macintosh PICT decoders read no header alone and
// allocate what a few bytes name (a PICT's size is found only among its drawing codes); no reader of
// ours needs those formats.
bool KeptAway(FREE_IMAGE_FORMAT format)
{
    switch (format) {
        case FIF_XBM:
        case FIF_IFF:
        case FIF_PICT:
        case FIF_EXR:
        case FIF_PBM:
        case FIF_PBMRAW:
        case FIF_PGM:
        case FIF_PGMRAW:
        case FIF_PPM:
        case FIF_PPMRAW:
            return true;
        default:
            return false;
    }
}

// One decode's file and what its decoder ran into. Several decoders go on when the file ends early,
// filling the rest of the picture, and some say so only through FreeImage's message callback.
struct LoadState {
    FILE* file = nullptr;
    bool partRead = false;   // a read got some of the bytes asked for: the file ended within it
    bool emptyRead = false;  // a read got nothing: the decoder wanted bytes after the end
    bool reported = false;   // the decoder sent a message while decoding

    void Restart() { partRead = emptyRead = reported = false; }
};

// The decode running on this thread, for the message callback, which has no argument of its own.
thread_local LoadState* tLoad = nullptr;

unsigned ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    LoadState* state = static_cast<LoadState*>(handle);
    const size_t got = std::fread(buffer, size, count, state->file);
    if (got < count)
        (got == 0 ? state->emptyRead : state->partRead) = true;
    return unsigned(got);
}

unsigned WriteProc(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int SeekProc(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<LoadState*>(handle)->file, offset, origin);
}

long TellProc(fi_handle handle)
{
    return std::ftell(static_cast<LoadState*>(handle)->file);
}

void OnFreeImageMessage(FREE_IMAGE_FORMAT, const char*)
{
    if (tLoad)
        tLoad->reported = true;
}

// libtiff prints its errors and warnings on standard error unless told otherwise, even for complete
// files (FreeImage asks it about tags it does not know); cut files are found by their reads.
void IgnoreTiffMessage(const char*, const char*, va_list) {}

// libtiff is FreeImage's TIFF decoder: it is loaded with FreeImage on first use, never at start.
// One entry to a line; clang-format would run them together.
// clang-format off
#define QFI_TIFF_FUNCTIONS(X) \
    X(TIFFSetErrorHandler)    \
    X(TIFFSetWarningHandler)
// clang-format on
RV_LAZY_LIBRARY(TiffLibrary, Tiff, QFI_TIFF_FUNCTIONS, "libtiff", VELMORA_TIFF_SONAME)

// The libraries' callbacks are process-wide settings, made once before the first decode; what they
// record lives in the decode's own state.
void InstallCallbacks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_SetOutputMessage(OnFreeImageMessage);
        Tiff().TIFFSetErrorHandler(IgnoreTiffMessage);
        Tiff().TIFFSetWarningHandler(IgnoreTiffMessage);
    });
}

// Whether the decoder ran out of file. Most decoders read exactly the bytes the format places next,
// so any short read means the file was cut. A few read ahead in blocks of their own size: a short
// last block is their normal end, and a cut file shows as a read that gets nothing together with
// the decoder's own complaint.
bool RanOutOfFile(FREE_IMAGE_FORMAT format, const LoadState& state)
{
    // The Photoshop decoder reads in blocks of its own and past the last packed row of a channel;
    // that every row lies within the file was made sure before it ran (QFI_PsdMergedRowsUnpack).
    if (format == FIF_PSD)
        return false;
    const bool readsAhead = format == FIF_JPEG || format == FIF_PCX || format == FIF_J2K || format == FIF_JP2;
    // The TGA decoder reads its runs through a cache of its own block size and says nothing when it
    // reads past the end; a raw file too short for its pixels is refused before it is decoded.
    if (format == FIF_TARGA)
        return state.emptyRead;
    if (readsAhead)
        return state.emptyRead && state.reported;
    return state.partRead || state.emptyRead;
}

// The fewest bytes a file of the format can code a picture of the header's size in, by its coding's
// best ratio; 0 where that gives no useful bound. The decoders of these formats allocate the picture
// and go on to its end, whatever the file holds.
uint64_t LeastFileBytes(FREE_IMAGE_FORMAT format, FIBITMAP* header)
{
    const uint64_t width = FreeImage_GetWidth(header);
    const uint64_t height = FreeImage_GetHeight(header);
    switch (format) {
        case FIF_PCX:  // a count byte and a value for every 63 bytes of a row
            return (width * height * std::max<uint64_t>(FreeImage_GetBPP(header), 1) / 8 + 62) / 63 * 2;
        case FIF_HDR:  // a row's four-byte mark and a two-byte run of 127 values a component
            if (width >= 8 && width <= 0x7fff)
                return height * (4 + 4 * 2 * ((width + 126) / 127));
            return height * width * 4;
        case FIF_XPM:  // at least a character a pixel
            return width * height;
        default:
            return 0;
    }
}

constexpr char kPixelsMissing[] =
    "the file is too short for the pixels its header names: it is cut or damaged";
constexpr char kRefused[] = "the decoder refused it: it is damaged, or of a kind it does not read";
constexpr char kBeyondLimits[] = "a picture beyond the image limits";

FIBITMAP* DecodeOpen(FREE_IMAGE_FORMAT format, LoadState* state, int flags, std::string* why)
{
    FreeImageIO io = {ReadProc, WriteProc, SeekProc, TellProc};
    if (FreeImage_FIFSupportsNoPixels(format)) {
        FIBITMAP* header = FreeImage_LoadFromHandle(format, &io, state, FIF_LOAD_NOPIXELS | flags);
        if (!header) {
            *why = kRefused;
            return nullptr;
        }
        struct stat info;
        const bool sizeAllowed =
            QFI_ImageSizeAllowed(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
        const bool bytesEnough = fstat(fileno(state->file), &info) == 0 &&
                                 uint64_t(info.st_size) >= LeastFileBytes(format, header);
        FreeImage_Unload(header);
        if (!sizeAllowed || !bytesEnough || std::fseek(state->file, 0, SEEK_SET) != 0) {
            *why =
                !sizeAllowed ? kBeyondLimits : "the file is too short for its picture: it is cut or damaged";
            return nullptr;
        }
        state->Restart();
    }
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(format, &io, state, flags);
    if (!bitmap) {
        *why = kRefused;
        return nullptr;
    }
    const char* failure = nullptr;
    if (RanOutOfFile(format, *state))
        failure = "the file ends before its picture: it is cut short";
    else if (!FreeImage_HasPixels(bitmap))
        failure = "the file holds no pixels";
    else if (!QFI_ImageSizeAllowed(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)))
        failure = kBeyondLimits;
    if (failure) {
        *why = failure;
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    return bitmap;
}

}  // namespace

namespace {

bool MayDecode(int fileType, const char* path, const char** why)
{
    if (!path || fileType < 0 || KeptAway(FREE_IMAGE_FORMAT(fileType))) {
        *why = "no reader knows its format";
        return false;
    }
    *why = kPixelsMissing;
    // The file's bytes decide, whatever the type its name gave.
    switch (QFI_FileMagic(path)) {
        case QFIMagic::kNone:
            *why = "the file is missing or too short to be a picture";
            return false;
        case QFIMagic::kOpenExr:
        case QFIMagic::kPnm:
        case QFIMagic::kPam:
            *why = "a format that only our own readers decode";
            return false;
        case QFIMagic::kPhotoshop:
            return QFI_PsdMergedRowsUnpack(path, why);
        case QFIMagic::kOther:
            break;
    }
    // The checks of the readers that take a header's size on trust: those whose file must be long
    // enough for the pixels it names, and those that name no size a file's length can bound.
    static const struct {
        FREE_IMAGE_FORMAT format;
        bool (*fits)(const char*);
        const char* why;
    } kChecks[] = {
        {FIF_TARGA, QFI_TargaPixelsFit, kPixelsMissing}, {FIF_RAS, QFI_SunRasterPixelsFit, kPixelsMissing},
        {FIF_BMP, QFI_BmpPixelsFit, kPixelsMissing},     {FIF_DDS, QFI_DdsPixelsFit, kPixelsMissing},
        {FIF_SGI, QFI_SgiPixelsFit, kPixelsMissing},     {FIF_WBMP, QFI_WbmpPixelsFit, kPixelsMissing},
        {FIF_GIF, QFI_GifFramesFit, kBeyondLimits},      {FIF_MNG, QFI_MngFramesFit, kBeyondLimits},
        {FIF_J2K, QFI_Jpeg2000Fits, kBeyondLimits},      {FIF_JP2, QFI_Jpeg2000Fits, kBeyondLimits},
    };
    for (const auto& check : kChecks) {
        if (fileType == check.format) {
            *why = check.why;
            return check.fits(path);
        }
    }
    return fileType != FIF_PSD || QFI_PsdMergedRowsUnpack(path, why);
}

}  // namespace

bool QFI_FreeImageMayDecode(int fileType, const char* path, std::string* why)
{
    const char* reason = "";
    const bool may = MayDecode(fileType, path, &reason);
    if (!may && why)
        *why = reason;
    return may;
}

FIBITMAP* QFI_DecodeFreeImage(int fileType, const char* path, int flags, std::string* why)
{
    std::string ignored;
    if (!why)
        why = &ignored;
    if (!QFI_FreeImageMayDecode(fileType, path, why))
        return nullptr;
    if (!FreeImage_FIFSupportsReading(FREE_IMAGE_FORMAT(fileType))) {
        *why = "no reader knows its format";
        return nullptr;
    }
    InstallCallbacks();
    LoadState state;
    state.file = std::fopen(path, "rb");
    if (!state.file) {
        *why = std::strerror(errno);
        return nullptr;
    }
    FIBITMAP* bitmap = nullptr;
    tLoad = &state;
    try {
        bitmap = DecodeOpen(FREE_IMAGE_FORMAT(fileType), &state, flags, why);
    } catch (const std::exception& error) {
        *why = std::string("the decoder failed: ") + error.what();
        bitmap = nullptr;
    } catch (const char* message) {  // FreeImage's plug-ins throw their messages as text
        *why = std::string("the decoder failed: ") + (message ? message : "");
        bitmap = nullptr;
    }
    tLoad = nullptr;
    std::fclose(state.file);
    return bitmap;
}

int QFI_FreeImageFileType(const char* path)
{
    if (!path)
        return FIF_UNKNOWN;
    const FREE_IMAGE_FORMAT type = FreeImage_GetFileType(path, 0);
    return type != FIF_UNKNOWN ? type : FreeImage_GetFIFFromFilename(path);
}

// ---- format ----

QFIFreeImageFormat::QFIFreeImageFormat()
{
    FreeImage_Initialise(FALSE);
}

QFIFreeImageFormat::~QFIFreeImageFormat()
{
    FreeImage_DeInitialise();
}

QFImageSource* QFIFreeImageFormat::SourceFromFile(const char* path)
{
    if (!path)
        return nullptr;
    const FREE_IMAGE_FORMAT type = FreeImage_GetFileType(path, 0);
    if (type == FIF_UNKNOWN || !QFI_FreeImageMayDecode(type, path))
        return nullptr;
    return new (std::nothrow) QFIFreeImageSource(path, type);
}

QFImageDestination* QFIFreeImageFormat::DestinationFromFile(const char* path)
{
    return new (std::nothrow) QFIFreeImageDestination(path ? path : "");
}

// ---- source ----

QFIFreeImageSource::QFIFreeImageSource(const char* path, int fileType) : mPath(path), mFileType(fileType) {}

QFIFreeImageSource::~QFIFreeImageSource()
{
    DropCached();
}

void QFIFreeImageSource::DropCached()
{
    if (mCached)
        FreeImage_Unload(mCached);
    mCached = nullptr;
    mCachedIndex = -1;
}

int32_t QFIFreeImageSource::ImageSize(int32_t index, uint32_t& width, uint32_t& height,
                                      uint32_t& bitsPerPixel)
{
    if (mCached && mCachedIndex != index)
        DropCached();
    if (!mCached) {
        std::string why;
        mCached = QFI_DecodeFreeImage(mFileType, mPath.c_str(), 0, &why);
        if (!mCached) {
            Failed(why);
            return 1;
        }
        mCachedIndex = index;
    }
    width = FreeImage_GetWidth(mCached);
    height = FreeImage_GetHeight(mCached);
    bitsPerPixel = FreeImage_GetBPP(mCached);
    return 0;
}

void QFIFreeImageSource::Failed(const std::string& why)
{
    mFailure = why;
    if (!mQuiet)
        QFI_ReportUnreadable(mPath.c_str(), why.c_str());
}

QFImage* QFIFreeImageSource::Image(int32_t index)
{
    FIBITMAP* bitmap = nullptr;
    if (mCached && mCachedIndex == index) {
        bitmap = mCached;
        mCached = nullptr;
        mCachedIndex = -1;
    } else {
        bitmap = QFI_DecodeFreeImage(mFileType, mPath.c_str(), mFileType == FIF_JPEG ? JPEG_ACCURATE : 0,
                                     &mFailure);
    }
    if (!bitmap) {
        Failed(mFailure);
        return nullptr;
    }
    QFImage* image = new (std::nothrow) QFIFreeImage(bitmap);
    if (!image)
        FreeImage_Unload(bitmap);
    return image;
}

// ---- image ----

QFIFreeImage::QFIFreeImage(FIBITMAP* bitmap)
{
    mDpiX = 72;
    mDpiY = 72;
    mOrder = eOrderBGRA;
    Adopt(bitmap);
}

QFIFreeImage::~QFIFreeImage()
{
    if (mBitmap)
        FreeImage_Unload(mBitmap);
    delete[] mLine;
}

void QFIFreeImage::Adopt(FIBITMAP* bitmap)
{
    mBitmap = bitmap;
    mWidth = FreeImage_GetWidth(bitmap);
    mHeight = FreeImage_GetHeight(bitmap);
    mBitsPerPixel = FreeImage_GetBPP(bitmap);
    mRowBytes = int32_t(FreeImage_GetPitch(bitmap));
    mImageType = FreeImage_GetImageType(bitmap);
    switch (mImageType) {
        case FIT_UINT16:
        case FIT_INT16:
        case FIT_UINT32:
        case FIT_INT32:
        case FIT_RGB16:
        case FIT_RGBA16:
            mPixelType = 1;
            break;
        case FIT_RGBF:
        case FIT_RGBAF:
            mPixelType = 4;
            break;
        default:
            mPixelType = 0;
            break;
    }
    m565 = mBitsPerPixel == 16 && FreeImage_GetGreenMask(bitmap) == FI16_565_GREEN_MASK;
    mPalette = mBitsPerPixel < 16 ? FreeImage_GetPalette(bitmap) : nullptr;
    // Both line buffers are sized by the width.
    delete[] mLine;
    mLine = nullptr;
    ReleaseFloatLine();
}

int32_t QFIFreeImage::Channels() const
{
    return mImageType == FIT_BITMAP ? int32_t(mBitsPerPixel / 8) : 4;
}

uint8_t* QFIFreeImage::RawData()
{
    return mBitmap ? FreeImage_GetBits(mBitmap) : nullptr;
}

uint8_t* QFIFreeImage::LineBuffer()
{
    if (!mLine)
        mLine = new (std::nothrow) uint8_t[size_t(mWidth) * 16];
    return mLine;
}

uint8_t* QFIFreeImage::ScanLine(uint32_t row)
{
    if (!mBitmap || row >= mHeight)
        return nullptr;
    return FreeImage_GetScanLine(mBitmap, int(mHeight - 1 - row));
}

uint32_t* QFIFreeImage::ScanLine32(uint32_t row)
{
    uint8_t* source = ScanLine(row);
    if (!source)
        return nullptr;
    if (mImageType == FIT_BITMAP && mBitsPerPixel == 32)
        return reinterpret_cast<uint32_t*>(source);
    uint8_t* out = LineBuffer();
    if (!out)
        return nullptr;
    const int width = int(mWidth);
    switch (mImageType) {
        case FIT_BITMAP:
            switch (mBitsPerPixel) {
                case 1:
                case 4:
                case 8:
                    if (!mPalette)
                        return nullptr;
                    // A palette with a transparency table (a colormap PNG with alpha) keeps its alpha.
                    if (FreeImage_IsTransparent(mBitmap) && FreeImage_GetTransparencyCount(mBitmap) > 0) {
                        BYTE* table = FreeImage_GetTransparencyTable(mBitmap);
                        const int count = int(FreeImage_GetTransparencyCount(mBitmap));
                        if (mBitsPerPixel == 1)
                            FreeImage_ConvertLine1To32MapTransparency(out, source, width, mPalette, table,
                                                                      count);
                        else if (mBitsPerPixel == 4)
                            FreeImage_ConvertLine4To32MapTransparency(out, source, width, mPalette, table,
                                                                      count);
                        else
                            FreeImage_ConvertLine8To32MapTransparency(out, source, width, mPalette, table,
                                                                      count);
                        break;
                    }
                    if (mBitsPerPixel == 1)
                        FreeImage_ConvertLine1To32(out, source, width, mPalette);
                    else if (mBitsPerPixel == 4)
                        FreeImage_ConvertLine4To32(out, source, width, mPalette);
                    else
                        FreeImage_ConvertLine8To32(out, source, width, mPalette);
                    break;
                case 16:
                    if (m565)
                        FreeImage_ConvertLine16To32_565(out, source, width);
                    else
                        FreeImage_ConvertLine16To32_555(out, source, width);
                    break;
                case 24:
                    FreeImage_ConvertLine24To32(out, source, width);
                    break;
                default:
                    return nullptr;
            }
            break;
        case FIT_UINT16: {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(source);
            for (int x = 0; x < width; ++x) {
                const uint8_t v = uint8_t(in[x] >> 8);
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
                out[4 * x + 3] = 255;
            }
            break;
        }
        case FIT_RGB16:
        case FIT_RGBA16: {
            const bool alpha = mImageType == FIT_RGBA16;
            const uint16_t* in = reinterpret_cast<const uint16_t*>(source);
            const int step = alpha ? 4 : 3;
            for (int x = 0; x < width; ++x, in += step) {
                out[4 * x] = uint8_t(in[2] >> 8);
                out[4 * x + 1] = uint8_t(in[1] >> 8);
                out[4 * x + 2] = uint8_t(in[0] >> 8);
                out[4 * x + 3] = alpha ? uint8_t(in[3] >> 8) : 255;
            }
            break;
        }
        case FIT_RGBF:
        case FIT_RGBAF: {
            const bool alpha = mImageType == FIT_RGBAF;
            const float* in = reinterpret_cast<const float*>(source);
            const int step = alpha ? 4 : 3;
            for (int x = 0; x < width; ++x, in += step) {
                out[4 * x] = QFI_ClampToByte(in[2] * 255.0f);
                out[4 * x + 1] = QFI_ClampToByte(in[1] * 255.0f);
                out[4 * x + 2] = QFI_ClampToByte(in[0] * 255.0f);
                out[4 * x + 3] = alpha ? QFI_ClampToByte(in[3] * 255.0f) : 255;
            }
            break;
        }
        default:
            return nullptr;
    }
    return reinterpret_cast<uint32_t*>(out);
}

float* QFIFreeImage::ScanLineFloat(uint32_t row)
{
    if (mImageType == FIT_BITMAP)
        return QFImage::ScanLineFloat(row);
    const uint8_t* source = ScanLine(row);
    float* out = source ? reinterpret_cast<float*>(LineBuffer()) : nullptr;
    if (!out)
        return nullptr;
    const uint32_t width = mWidth;
    switch (mImageType) {
        case FIT_UINT16: {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(source);
            for (uint32_t x = 0; x < width; ++x, out += 4) {
                out[0] = 1.0f;
                out[1] = out[2] = out[3] = in[x] * kSixteenBitScale;
            }
            break;
        }
        case FIT_RGB16:
        case FIT_RGBA16: {
            const bool alpha = mImageType == FIT_RGBA16;
            const uint16_t* in = reinterpret_cast<const uint16_t*>(source);
            for (uint32_t x = 0; x < width; ++x, in += alpha ? 4 : 3, out += 4) {
                out[0] = alpha ? in[3] * kSixteenBitScale : 1.0f;
                out[1] = in[0] * kSixteenBitScale;
                out[2] = in[1] * kSixteenBitScale;
                out[3] = in[2] * kSixteenBitScale;
            }
            break;
        }
        case FIT_RGBF:
        case FIT_RGBAF: {
            const bool alpha = mImageType == FIT_RGBAF;
            const float* in = reinterpret_cast<const float*>(source);
            for (uint32_t x = 0; x < width; ++x, in += alpha ? 4 : 3, out += 4) {
                out[0] = alpha ? in[3] : 1.0f;
                out[1] = in[0];
                out[2] = in[1];
                out[3] = in[2];
            }
            break;
        }
        default:
            return nullptr;
    }
    return reinterpret_cast<float*>(mLine);
}

void QFIFreeImage::BlitTo(QFImage* dest, const QFIRect& rect)
{
    if (!dest || rect.right > Width() || rect.right > dest->Width() || rect.bottom > Height() ||
        rect.bottom > dest->Height() || rect.top >= rect.bottom || rect.left >= rect.right || !RawData() ||
        !dest->RawData())
        return;
    const bool sameDepth = BPP() == dest->BPP();
    if (!sameDepth && dest->BPP() != 32)
        return;
    const size_t pixelBytes = sameDepth ? BPP() / 8 : 4;
    const bool sameOrder = Order() == dest->Order();
    if (!sameOrder && pixelBytes != 4)
        return;
    const uint32_t count = rect.right - rect.left;
    for (uint32_t row = rect.top; row < rect.bottom; ++row) {
        const uint8_t* from = sameDepth ? ScanLine(row) : reinterpret_cast<const uint8_t*>(ScanLine32(row));
        if (!from)
            return;
        from += rect.left * pixelBytes;
        uint8_t* to = dest->ScanLine(row) + rect.left * pixelBytes;
        if (sameOrder)
            std::memcpy(to, from, count * pixelBytes);
        else
            PermuteBlit(to, from, dest->Order(), Order(), count);
    }
}

void QFIFreeImage::Resize(uint32_t width, uint32_t height)
{
    if (!mBitmap)
        return;
    FIBITMAP* scaled = FreeImage_Rescale(mBitmap, int(width), int(height), FILTER_BOX);
    if (!scaled)
        return;
    FreeImage_Unload(mBitmap);
    Adopt(scaled);
}
