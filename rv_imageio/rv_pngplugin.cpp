#include "rv_imageio/rv_pngplugin.h"

#include "rv_imageio/rv_imagelimits.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

// Error recovery: libpng leaves through longjmp on an error, so every libpng call runs inside
// PngProtect, the only function here that calls setjmp, and the work functions it runs hold plain
// data only (no object with a destructor).

namespace {

// Deflate expands at most 1032-fold, so a file must hold 1/1032 of the image's raw pixel bits.
constexpr int64_t kMaxDeflateRatio = 1032;

// Largest block libpng may have for one read (bytes). Its own needs stay below it: rows of at most
// 65535 pixels of 8 bytes, and ancillary chunks within its 8 MB chunk limit. A chunk stated longer
// than that limit is only warned about (a benign error), after which libpng would allocate the
// stated length, up to 2 GiB, for a file of a few bytes.
constexpr png_alloc_size_t kMaxReadAllocation = 16u << 20;

png_voidp CappedMalloc(png_structp, png_alloc_size_t size)
{
    return size <= kMaxReadAllocation ? malloc(size) : nullptr;
}

void CappedFree(png_structp, png_voidp block)
{
    free(block);
}

bool PngProtect(png_structp png, void (*work)(void* context), void* context)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    work(context);
    return true;
}

// Read handle (heap, plain data).
struct PngReadHandle {
    FILE* file;              // owns
    png_structp png;         // owns
    png_infop info;          // owns
    png_infop endInfo;       // owns
    int64_t fileSize;
    png_uint_32 width;
    png_uint_32 height;
    bool hasAlpha;
};

void DestroyReadHandle(PngReadHandle* h)
{
    if (h->png)
        png_destroy_read_struct(&h->png, h->info ? &h->info : nullptr,
                                h->endInfo ? &h->endInfo : nullptr);
    if (h->file)
        fclose(h->file);
    free(h);
}

void ReadHeader(void* context)
{
    PngReadHandle* h = static_cast<PngReadHandle*>(context);
    png_structp png = h->png;
    png_infop info = h->info;

    png_init_io(png, h->file);
    png_read_info(png, info);
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &h->width, &h->height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    const int64_t rawBits =
        int64_t(h->width) * h->height * bitDepth * png_get_channels(png, info);
    if (!RVi_ImageSizeAllowed(h->width, h->height) ||
        h->fileSize * kMaxDeflateRatio * 8 + 8192 < rawBits)
        png_error(png, "image larger than its file's data allows");

    // To 8-bit blue, green, red, alpha (libpng handles interlacing while reading).
    png_set_strip_16(png);
    png_set_packing(png);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (hasTrns)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (hasTrns)
        png_set_expand(png);
    png_set_bgr(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // The rows must come out as exactly 4 bytes per pixel, the size of the destination's rows.
    if (png_get_rowbytes(png, info) != size_t(h->width) * 4)
        png_error(png, "unexpected row size after the transformations");
    h->hasAlpha = colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA;
}

struct DecodeContext {
    PngReadHandle* h;
    png_bytepp rows;
};

void DecodeRows(void* context)
{
    DecodeContext* work = static_cast<DecodeContext*>(context);
    png_read_image(work->h->png, work->rows);
    png_read_end(work->h->png, work->h->endInfo);
}

// Blue, green, red, alpha to alpha, red, green, blue: each 32-bit word byte-reversed.
void ReversePixels(const RV_image* dest, png_uint_32 rows)
{
    for (png_uint_32 y = 0; y < rows; y++) {
        uint8_t* p = dest->pixels + static_cast<size_t>(y) * dest->rowBytes;
        for (int32_t x = 0; x < dest->width; x++, p += 4) {
            const uint8_t b = p[0];
            const uint8_t g = p[1];
            p[0] = p[3];
            p[1] = p[2];
            p[2] = g;
            p[3] = b;
        }
    }
}

// ---- Writing ----

// Rendered frames are mostly flat colour with anti-aliased edges, sometimes photographs from image
// layers. libpng's default tries every row filter on every row and deflates at level 6. Measured on
// one core in one run (CPU time, size): a 1920 x 1080 frame of 200 outlined stars, default 168 ms
// and 769 KB; no filter at zlib level 4 60 ms and 632 KB; Up at level 4 71 ms and 776 KB. A
// photograph of that size: default 903 ms and 1832 KB; Up at level 4 203 ms and 1892 KB, no filter
// 4375 KB. The 480 x 270 examples: no filter within +3 % of the default, Up up to +21 %. So frames
// whose pixels mostly repeat their left neighbour go unfiltered (deflate finds the repeats), the
// others with Up; levels 1 to 3 (zlib's fast matcher) were about 10 % larger.
constexpr int kWriteZlibLevel = 4;
constexpr int kFlatFilter = PNG_FILTER_NONE;
constexpr int kPhotoFilter = PNG_FILTER_UP;
constexpr int kProbeRowStep = 16;              // rows looked at
constexpr double kFlatShare = 0.5;             // the stars frame 0.89, the examples 0.97 and more, the photograph 0.13

// Whether most pixels of every kProbeRowStep-th row equal their left neighbour.
bool LooksFlat(const RV_image* image)
{
    int64_t same = 0;
    int64_t looked = 0;
    for (int32_t y = 0; y < image->height; y += kProbeRowStep) {
        const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        for (int32_t x = 1; x < image->width; x++)
            same += std::memcmp(row + 4 * x, row + 4 * x - 4, 4) == 0;
        looked += image->width - 1;
    }
    return looked > 0 && static_cast<double>(same) >= kFlatShare * static_cast<double>(looked);
}

struct EncodeContext {
    png_structp png;
    png_infop info;
    FILE* file;
    const RV_image* image;
};

void EncodeRows(void* context)
{
    EncodeContext* work = static_cast<EncodeContext*>(context);
    const RV_image* image = work->image;
    png_init_io(work->png, work->file);
    png_set_IHDR(work->png, work->info, static_cast<png_uint_32>(image->width),
                 static_cast<png_uint_32>(image->height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(work->png, PNG_FILTER_TYPE_BASE, LooksFlat(image) ? kFlatFilter : kPhotoFilter);
    png_set_compression_level(work->png, kWriteZlibLevel);
    png_write_info(work->png, work->info);
    // The rows go out as they are: libpng moves alpha behind red, green and blue in its own copy of
    // each row, so the caller's image is never changed.
    png_set_swap_alpha(work->png);
    for (int32_t y = 0; y < image->height; y++)
        png_write_row(work->png, image->pixels + static_cast<size_t>(y) * image->rowBytes);
    png_write_end(work->png, work->info);
}

}  // namespace

long PNG_ReadTypeCount()
{
    return 1;
}

const char* PNG_GetReadType(long type)
{
    return type == 0 ? "image/png" : nullptr;
}

const char* PNG_GetReadExtn(long type)
{
    return type == 0 ? "png" : nullptr;
}

long PNG_WriteTypeCount()
{
    return 1;
}

const char* PNG_GetWriteName(long type)
{
    return type == 0 ? "PNG" : nullptr;
}

const char* PNG_GetWriteExtn(long type)
{
    return type == 0 ? "png" : nullptr;
}

bool PNG_StartImgRead(long, const char* path, long, unsigned long* handle, long* width, long* height,
                      bool* hasAlpha)
{
    if (!path || !handle || !width || !height || !hasAlpha)
        return false;
    *handle = 0;
    PngReadHandle* h = static_cast<PngReadHandle*>(calloc(1, sizeof(PngReadHandle)));
    if (!h)
        return false;
    h->file = fopen(path, "rb");
    if (!h->file) {
        free(h);
        return false;
    }
    h->fileSize = RVi_FileSize(h->file);
    h->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr,
                                      CappedMalloc, CappedFree);
    if (h->png) {
        h->info = png_create_info_struct(h->png);
        h->endInfo = png_create_info_struct(h->png);
    }
    if (!h->png || !h->info || !h->endInfo || !PngProtect(h->png, ReadHeader, h)) {
        DestroyReadHandle(h);
        return false;
    }
    *handle = reinterpret_cast<unsigned long>(h);
    *width = static_cast<long>(h->width);
    *height = static_cast<long>(h->height);
    *hasAlpha = h->hasAlpha;
    return true;
}

bool PNG_FinishImgRead(long, unsigned long handle, RV_image* dest)
{
    PngReadHandle* h = reinterpret_cast<PngReadHandle*>(handle);
    if (!h)
        return false;
    bool ok = dest && dest->pixels && dest->pixelBytes == 4 &&
              dest->width == static_cast<int32_t>(h->width) &&
              dest->height == static_cast<int32_t>(h->height);
    png_bytepp rows = nullptr;
    if (ok) {
        rows = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * h->height));
        ok = rows != nullptr;
    }
    if (ok) {
        for (png_uint_32 y = 0; y < h->height; y++)
            rows[y] = dest->pixels + static_cast<size_t>(y) * dest->rowBytes;
        DecodeContext work = {h, rows};
        ok = PngProtect(h->png, DecodeRows, &work);
        ReversePixels(dest, h->height);
    }
    free(rows);
    DestroyReadHandle(h);
    return ok;
}

void PNG_CancelImgRead(long, unsigned long handle)
{
    PngReadHandle* h = reinterpret_cast<PngReadHandle*>(handle);
    if (h)
        DestroyReadHandle(h);
}

bool PNG_WriteImgFile(long, const char* path, RV_image* image, bool, int)
{
    if (!path || !image || !image->pixels || image->pixelBytes != 4 || image->width <= 0 ||
        image->height <= 0)
        return false;
    FILE* file = fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok) {
        EncodeContext work = {png, info, file, image};
        ok = PngProtect(png, EncodeRows, &work);
    }
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    if (fclose(file) != 0)
        ok = false;
    return ok;
}
