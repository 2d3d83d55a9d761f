/*
 * Loads pictures and writes 32-bit pixel rows to image files or to a memory buffer. Loading asks
 * the registered QFImage readers first and keeps their image in mImage; FreeImage is the second
 * route and fills the plain rows in mRaw. CopyToARGB32 serves whichever of the two is set. Saving
 * works on the caller's pixels, not on the loaded picture: the format name leads to the PSD writer
 * or to a FreeImage type, for which a bitmap is built, converted and saved. SaveHDR stands apart
 * and streams float rows through the RGBE functions.
 */
#include "QFImage/EzImage.h"

#include "QFImage/QFIFreeImage.h"
#include "QFImage/QFIFreeImageLibrary.h"
#include "QFImage/QFIHeaderCheck.h"
#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIPsdWriter.h"
#include "QFImage/QFImageWorld.h"
#include "QFImage/rgbe.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

// The code below changes alpha as byte 3 and copies FreeImage's pixels byte for byte, so a
// FreeImage built with another channel order must not compile.
static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_ALPHA == 3,
              "a 32-bit FreeImage pixel is bytes blue, green, red, alpha");

std::atomic<bool> EzImage::mInitialized{false};

namespace {

constexpr uint8_t kIdentity[4] = {0, 1, 2, 3};

void InitialiseFreeImage()
{
    static std::once_flag once;
    // Threads that arrive together wait here until one has finished. The flag is set after the
    // initialisation, so reading true means FreeImage is ready.
    std::call_once(once, [] {
        FreeImage_Initialise(FALSE);
        EzImage::mInitialized = true;
    });
}

// A 32-bit bitmap of any decoded one: palettes and grey expanded, more than 32 bits a pixel tone
// mapped (Drago, gamma 2.2), other sample types scaled linearly into bytes. Null when it cannot be.
FIBITMAP* To32Bits(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bits = FreeImage_GetBPP(bitmap);
    // Returns a clone even when nothing needs converting, so the caller can unload its own bitmap
    // and the result separately.
    if (type == FIT_BITMAP)
        return bits == 32 ? FreeImage_Clone(bitmap) : FreeImage_ConvertTo32Bits(bitmap);
    // A 96-bit float RGB picture is tone mapped, while 16-bit grey samples are scaled linearly.
    // Neither step yields 32 bits a pixel, hence the second conversion below.
    FIBITMAP* eightBit =
        bits > 32 ? FreeImage_TmoDrago03(bitmap, 2.2, 0) : FreeImage_ConvertToStandardType(bitmap, TRUE);
    if (!eightBit)
        return nullptr;
    FIBITMAP* argb = FreeImage_ConvertTo32Bits(eightBit);
    FreeImage_Unload(eightBit);
    return argb;
}

// Sets byte 3 of every pixel to 255 (fullAlpha) or to 255 minus itself (invertAlpha).
void ApplyAlphaFlags(uint8_t* pixels, uint32_t width, uint32_t height, int64_t rowBytes, bool invertAlpha,
                     bool fullAlpha)
{
    if (!fullAlpha && !invertAlpha)
        return;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + int64_t(y) * rowBytes;
        // fullAlpha wins when both flags are set. Inverting turns an alpha of 200 into 55.
        for (uint32_t x = 0; x < width; ++x)
            row[4 * x + 3] = fullAlpha ? 255 : uint8_t(255 - row[4 * x + 3]);
    }
}

// Dots per metre from dots per inch: x 39.375, negatives 0, held within 32 bits.
unsigned DotsPerMetre(float dpi)
{
    // 72 dpi gives 2835 dots per metre; 300 dpi gives 11812.5, cut to 11812.
    const double value = double(dpi) * 39.375;
    // Written as a negated comparison so that NaN also ends as 0 instead of reaching the integer
    // conversion.
    if (!(value > 0.0))
        return 0;
    return value >= 4294967295.0 ? 4294967295u : unsigned(value);
}

}  // namespace

// ---- loading ----

EzImage::EzImage()
{
    if (!mInitialized)
        InitialiseFreeImage();
}

EzImage::~EzImage()
{
    Release();
}

void EzImage::Release()
{
    // Frees both forms of the picture and clears the sizes, which leaves the object empty:
    // CopyToARGB32 then answers 1.
    delete mImage;
    mImage = nullptr;
    delete[] mRaw;
    mRaw = nullptr;
    mWidth = mHeight = mBitsPerPixel = 0;
    mRowBytes = 0;
}

int EzImage::Load(const char* path)
{
    std::string why;
    const int result = Load(path, &why);
    if (result != 0 && path)
        QFI_ReportUnreadable(path, why.c_str());
    return result;
}

int EzImage::Load(const char* path, std::string* why)
{
    // The previous picture goes first, so a failed load leaves an empty object and not the old
    // content. why must not be null here, unlike in LoadFreeImage.
    Release();
    why->clear();
    if (!path) {
        *why = "no path";
        return 1;
    }
    std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(path, why));
    if (!source) {
        // Formats without a signature are known by their name; files whose bytes name one of our
        // own readers never go to FreeImage.
        const QFIMagic magic = QFI_FileMagic(path);
        // No why is passed on, so when FreeImage fails as well the caller still gets the
        // registry's reason. That text can remain after a success, so the result code decides, not
        // why.
        if (magic != QFIMagic::kOpenExr && magic != QFIMagic::kPnm && LoadFreeImage(path) == 0)
            return 0;
        return 1;
    }
    source->KeepFailuresQuiet();
    std::unique_ptr<QFImage> image;
    // Exceptions from a reader stop here and become a reason and the result 1.
    try {
        image.reset(source->Image(0));
    } catch (const std::exception& error) {
        *why = error.what();
        return 1;
    }
    if (!image) {
        *why = source->Failure();
        if (why->empty())
            *why = "the file is damaged or cut short";
        return 1;
    }
    // The source is destroyed before the image is used, so the image must not depend on it.
    source.reset();
    // Sample types without 32-bit rows (grey float, 32-bit integers, ...) convert through FreeImage.
    if (image->Height() > 0 && !image->ScanLine32(0))
        return LoadFreeImage(path, why) == 0 ? 0 : 1;
    mWidth = image->Width();
    mHeight = image->Height();
    mBitsPerPixel = image->BPP();
    // Ownership passes to this object. mRaw stays null and mRowBytes 0 for a picture held this
    // way.
    mImage = image.release();
    return 0;
}

int EzImage::LoadFreeImage(const char* path, std::string* why)
{
    Release();
    if (!mInitialized)
        InitialiseFreeImage();
    // The file's type from its bytes, else from its name (formats without a signature).
    std::string ignored;
    // The decoder is handed a string in either case; a caller that passed no why has the text
    // dropped.
    FIBITMAP* bitmap = QFI_DecodeFreeImage(QFI_FreeImageFileType(path), path, 0, why ? why : &ignored);
    if (!bitmap)
        return 1;
    FIBITMAP* argb = To32Bits(bitmap);
    // The decoded bitmap can go at once, because To32Bits returns a separate one.
    FreeImage_Unload(bitmap);
    if (!argb) {
        if (why)
            *why = "its colour mode or sample type is not supported";
        return 1;
    }
    const uint32_t width = FreeImage_GetWidth(argb), height = FreeImage_GetHeight(argb);
    const int32_t pitch = int32_t(FreeImage_GetPitch(argb));
    mRaw = new (std::nothrow) uint8_t[size_t(width) * height * 4];
    uint8_t* bits = FreeImage_GetBits(argb);
    if (!mRaw || !bits) {
        FreeImage_Unload(argb);
        Release();
        return 1;
    }
    // The size must be set before PermuteBlit, which takes its row and pixel counts from mWidth
    // and mHeight.
    mWidth = width;
    mHeight = height;
    mBitsPerPixel = 32;
    mRowBytes = int32_t(width * 4);
    // Rows stay bottom first, as FreeImage keeps them.
    PermuteBlit(bits, pitch, mRaw, mRowBytes, kIdentity);
    FreeImage_Unload(argb);
    return 0;
}

bool EzImage::CanLoad(const char* path)
{
    if (!mInitialized)
        InitialiseFreeImage();
    return path && FreeImage_GetFileType(path, 0) == FIF_UNKNOWN;
}

int EzImage::Alloc(uint32_t width, uint32_t height, uint32_t bitsPerPixel)
{
    mWidth = width;
    mHeight = height;
    mBitsPerPixel = bitsPerPixel;
    if (bitsPerPixel % 8 != 0)
        return 1;
    delete[] mRaw;
    mRaw = nullptr;
    // Rows are packed without padding: 640 pixels of 24 bits take 1920 bytes. The product is
    // formed in 64 bits because mRowBytes is 32-bit; 600000000 pixels of 32 bits need 2400000000
    // bytes and are refused with 5.
    const uint64_t rowBytes = uint64_t(width) * (bitsPerPixel / 8);
    if (rowBytes > uint64_t(INT32_MAX))
        return 5;
    mRaw = new (std::nothrow) uint8_t[size_t(rowBytes) * height];
    if (!mRaw)
        return 5;
    mRowBytes = int32_t(rowBytes);
    return 0;
}

int EzImage::CopyToARGB32(char* dest, unsigned destRowBytes, bool bottomFirst)
{
    if (!dest || (!mImage && !mRaw))
        return 1;
    if (mImage) {
        // The wrapper writes straight into dest, so dest must hold mHeight rows of destRowBytes.
        QFIMemoryBitmap32 bitmap(mWidth, mHeight, reinterpret_cast<uint8_t*>(dest), int32_t(destRowBytes),
                                 bottomFirst, QFImage::eOrderBGRA);
        mImage->BlitTo(&bitmap);
        return 0;
    }
    // Only the pixel bytes of a row are copied, in their stored order and depth; padding in dest
    // stays untouched. destRowBytes must be at least this length.
    const size_t rowLength = size_t(mWidth) * (mBitsPerPixel / 8);
    for (uint32_t i = 0; i < mHeight; ++i) {
        const uint32_t to = bottomFirst ? mHeight - 1 - i : i;
        std::memcpy(dest + size_t(to) * destRowBytes, mRaw + size_t(i) * mRowBytes, rowLength);
    }
    return 0;
}

int EzImage::PermuteBlit(const uint8_t* src, int32_t srcRowBytes, uint8_t* dst, int32_t dstRowBytes,
                         const uint8_t map[4])
{
    // map[i] names the source byte that becomes byte i of the result: {2, 1, 0, 3} turns blue,
    // green, red, alpha into red, green, blue, alpha. The mask keeps an entry within the pixel.
    const uint8_t at[4] = {uint8_t(map[0] & 3), uint8_t(map[1] & 3), uint8_t(map[2] & 3),
                           uint8_t(map[3] & 3)};
    for (uint32_t y = 0; y < mHeight; ++y) {
        const uint8_t* in = src + int64_t(y) * srcRowBytes;
        uint8_t* out = dst + int64_t(y) * dstRowBytes;
        for (uint32_t x = 0; x < mWidth; ++x, in += 4, out += 4) {
            // The pixel is read whole before it is written, so source and destination may be the
            // same buffer.
            const uint8_t pixel[4] = {in[0], in[1], in[2], in[3]};
            for (int i = 0; i < 4; ++i)
                out[i] = pixel[at[i]];
        }
    }
    return 0;
}

int EzImage::PermuteBlit(const uint8_t* src, int32_t srcRowBytes, const uint8_t map[4])
{
    // The destination rows are taken as mWidth x 4 bytes, so mRaw must have been allocated for 32
    // bits a pixel. Without mRaw nothing is copied and the result is still 0.
    return mRaw ? PermuteBlit(src, srcRowBytes, mRaw, int32_t(mWidth * 4), map) : 0;
}

// ---- saving ----

int EzImage_FiformatFromFormat(const char* format)
{
    struct Name {
        const char* name;
        FREE_IMAGE_FORMAT fif;
    };
    // Names match exactly and in lower case: "jpeg" and "PNG" both give -1. "psd" and "exr" are
    // absent because the save functions look at them first.
    static constexpr Name kNames[] = {{"png", FIF_PNG},  {"tif", FIF_TIFF},  {"bmp", FIF_BMP},
                                      {"jpg", FIF_JPEG}, {"tga", FIF_TARGA}, {"hdr", FIF_HDR},
                                      {"xpm", FIF_XPM},  {"pbm", FIF_PBM},   {"pgm", FIF_PGM}};
    if (!format)
        return -1;
    for (const Name& n : kNames)
        if (std::strcmp(format, n.name) == 0)
            return n.fif;
    return -1;
}

void EzImage::EnforceCompressionForFormat(const char* format, int& flags)
{
    if (!format)
        return;
    const int fif = EzImage_FiformatFromFormat(format);
    // For JPEG, flags arrives as a plain quality and is held in 10 .. 100, so 5 becomes 10 and 150
    // becomes 100, before the progressive bit joins it. Passing the result through again would
    // exceed 100 and turn the quality into 100. An unknown format leaves flags unchanged.
    if (fif == FIF_BMP)
        flags = BMP_SAVE_RLE;
    else if (fif == FIF_JPEG)
        flags = (flags < 10 ? 10 : (flags > 100 ? 100 : flags)) | JPEG_PROGRESSIVE;
    else if (fif >= 0)
        flags = 0;
}

void EzImage::EnforceUnpremultiplyForFormat(const char* format, bool& unpremultiply)
{
    if (format && std::strcmp(format, "png") == 0)
        unpremultiply = true;
}

FIBITMAP* EzImage_SaveARGBAsToBmp(int fif, const uint8_t* pixels, uint32_t width, uint32_t height,
                                  int32_t rowBytes, bool topDown, bool invertAlpha, int, bool fullAlpha,
                                  float dpiX, float dpiY, bool)
{
    if (!pixels)
        return nullptr;
    // FreeImage copies the rows into a bitmap of its own, so the alpha changes below do not reach
    // the caller's pixels.
    FIBITMAP* bitmap =
        FreeImage_ConvertFromRawBits(const_cast<BYTE*>(pixels), int(width), int(height), rowBytes, 32,
                                     0x00FF0000, 0x0000FF00, 0x000000FF, topDown ? TRUE : FALSE);
    if (!bitmap)
        return nullptr;
    ApplyAlphaFlags(FreeImage_GetBits(bitmap), width, height, FreeImage_GetPitch(bitmap), invertAlpha,
                    fullAlpha);
    // JPEG and BMP are saved without alpha and HDR as float RGB; other formats keep the 32-bit
    // bitmap. The conversion makes a new bitmap, so the first one is unloaded.
    FIBITMAP* converted = nullptr;
    if (fif == FIF_JPEG || fif == FIF_BMP)
        converted = FreeImage_ConvertTo24Bits(bitmap);
    else if (fif == FIF_HDR)
        converted = FreeImage_ConvertToRGBF(bitmap);
    if (converted) {
        FreeImage_Unload(bitmap);
        bitmap = converted;
    }
    // Set after the conversion, so that the resolution lands on the bitmap that is saved.
    FreeImage_SetDotsPerMeterX(bitmap, DotsPerMetre(dpiX));
    FreeImage_SetDotsPerMeterY(bitmap, DotsPerMetre(dpiY));
    return bitmap;
}

namespace {

// The steps both FreeImage saves share: FreeImage initialised, the format's FreeImage type and flags,
// and the bitmap to save. 0 with fif and bitmap set (the caller unloads it), else the result code.
int PrepareFreeImageSave(const char* format, const uint8_t* pixels, uint32_t width, uint32_t height,
                         int32_t rowBytes, bool topDown, bool invertAlpha, int& flags, bool fullAlpha,
                         float dpiX, float dpiY, bool unused, int& fif, FIBITMAP*& bitmap)
{
    if (!EzImage::mInitialized)
        InitialiseFreeImage();
    if (!pixels)
        return 1;
    // Both refusals come before a bitmap exists, so the caller has nothing to unload after them.
    fif = EzImage_FiformatFromFormat(format);
    if (fif < 0)
        return 6;
    // flags is a reference: the caller's value is replaced by the one it then hands to FreeImage's
    // save.
    EzImage::EnforceCompressionForFormat(format, flags);
    bitmap = EzImage_SaveARGBAsToBmp(fif, pixels, width, height, rowBytes, topDown, invertAlpha, flags,
                                     fullAlpha, dpiX, dpiY, unused);
    return bitmap ? 0 : 1;
}

}  // namespace

int EzImage::SaveARGBAs(const char* path, const char* format, uint8_t* pixels, uint32_t width,
                        uint32_t height, int32_t rowBytes, bool topDown, bool invertAlpha, int flags,
                        bool fullAlpha, float dpiX, float dpiY, bool unused)
{
    // Results here: 0 for saved, 1 for missing pixels or a bitmap that could not be made, 4 for a
    // failed write, 6 for a format FreeImage is not used for.
    if (format && std::strcmp(format, "psd") == 0) {
        if (!pixels)
            return 1;
        QFIMemoryBitmap32 bitmap(width, height, pixels, rowBytes, topDown, QFImage::eOrderBGRA);
        // This branch changes alpha in the caller's own pixels, which the writer then reads
        // through the bitmap; it must therefore come before WriteFile.
        ApplyAlphaFlags(pixels, width, height, rowBytes, invertAlpha, fullAlpha);
        QFIPsdWriter writer;
        writer.SetResolution(uint16_t(int(dpiX)), uint16_t(int(dpiY)));
        writer.SetMergedImage(&bitmap);
        return writer.WriteFile(path) ? 0 : 4;
    }
    if (format && std::strcmp(format, "exr") == 0) {
        // The registry's destination cannot write: "exr" ends with no FreeImage format below.
        QFIMemoryBitmap32 bitmap(width, height, pixels, rowBytes, topDown, QFImage::eOrderBGRA);
        std::unique_ptr<QFImageDestination> destination(QFImageWorld::World().DestinationFromFile(path));
        if (destination)
            destination->AppendFrame(&bitmap);
    }
    int fif = -1;
    FIBITMAP* bitmap = nullptr;
    if (const int refused =
            PrepareFreeImageSave(format, pixels, width, height, rowBytes, topDown, invertAlpha, flags,
                                 fullAlpha, dpiX, dpiY, unused, fif, bitmap))
        return refused;
    // A null path skips the save and gives 4, and the bitmap is still unloaded.
    const bool saved = path && FreeImage_Save(FREE_IMAGE_FORMAT(fif), bitmap, path, flags);
    FreeImage_Unload(bitmap);
    return saved ? 0 : 4;
}

int EzImage::SaveARGBAsToBuffer(uint8_t** out, size_t* outSize, const char* format, uint8_t* pixels,
                                uint32_t width, uint32_t height, int32_t rowBytes, bool topDown,
                                bool invertAlpha, int flags, bool fullAlpha, float dpiX, float dpiY,
                                bool unused)
{
    if (!out || !outSize)
        return 4;
    // These two are saved by path only, so a buffer in either format is refused before work
    // starts.
    if (format && (std::strcmp(format, "psd") == 0 || std::strcmp(format, "exr") == 0))
        return 6;
    int fif = -1;
    FIBITMAP* bitmap = nullptr;
    if (const int refused =
            PrepareFreeImageSave(format, pixels, width, height, rowBytes, topDown, invertAlpha, flags,
                                 fullAlpha, dpiX, dpiY, unused, fif, bitmap))
        return refused;
    FIMEMORY* stream = FreeImage_OpenMemory(nullptr, 0);
    if (!stream) {
        FreeImage_Unload(bitmap);
        return 1;
    }
    // Stays 4 when the encoding or the access to its bytes fails.
    int result = 4;
    BYTE* data = nullptr;
    DWORD size = 0;
    // data points into the stream's own memory and dies with it, so the bytes are copied before
    // FreeImage_CloseMemory. The caller owns the copy and must free it with delete[].
    if (FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(fif), bitmap, stream, flags) &&
        FreeImage_AcquireMemory(stream, &data, &size)) {
        *out = new (std::nothrow) uint8_t[size];
        if (*out) {
            std::memcpy(*out, data, size);
            *outSize = size;
            result = 0;
        } else {
            result = 5;
        }
    }
    FreeImage_CloseMemory(stream);
    FreeImage_Unload(bitmap);
    return result;
}

int EzImage::SaveHDR(const char* path, QFImage* image)
{
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file)
        return 4;
    const uint32_t width = image ? image->Width() : 0, height = image ? image->Height() : 0;
    RGBE_WriteHeader(file, int(width), int(height), nullptr);
    // One row of three floats a pixel is reused for the whole picture; the extra element keeps the
    // size above zero for an empty one.
    std::unique_ptr<float[]> row(new (std::nothrow) float[size_t(width) * 3 + 1]);
    if (!row) {
        std::fclose(file);
        return 5;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const float* in = image->ScanLineFloat(y);
        if (!in) {
            std::fclose(file);
            return 1;
        }
        // Source pixels have four floats, and the first is skipped: pixel 2 takes in[9] to in[11]
        // into row[6] to row[8].
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = in[4 * x + 1 + c];
        RGBE_WritePixels_RLE(file, row.get(), int(width), 1);
    }
    std::fclose(file);
    return image ? 0 : 1;
}
