#include "rv_imageio/rv_pngplugin.h"

#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imagelimits.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <png.h>
#include <vector>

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
    FILE* file;         // owns
    png_structp png;    // owns
    png_infop info;     // owns
    png_infop endInfo;  // owns
    int64_t fileSize;
    png_uint_32 width;
    png_uint_32 height;
    bool hasAlpha;
    char error[kRVi_ReadWhyBytes];  // libpng's message when it gave up
};

// libpng's error exit with the message kept for the caller instead of printed.
void KeepPngError(png_structp png, png_const_charp message)
{
    PngReadHandle* h = static_cast<PngReadHandle*>(png_get_error_ptr(png));
    snprintf(h->error, sizeof h->error, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Why the read failed: into why when the caller takes it, else on standard error as libpng says it.
void GiveReason(const PngReadHandle* h, const char* fallback, char* why)
{
    const char* reason = h->error[0] ? h->error : fallback;
    if (why)
        snprintf(why, kRVi_ReadWhyBytes, "%s", reason);
    else if (h->error[0])
        fprintf(stderr, "libpng error: %s\n", h->error);
}

void DestroyReadHandle(PngReadHandle* h)
{
    if (h->png)
        png_destroy_read_struct(&h->png, h->info ? &h->info : nullptr, h->endInfo ? &h->endInfo : nullptr);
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

    const int64_t rawBits = int64_t(h->width) * h->height * bitDepth * png_get_channels(png, info);
    if (!RVi_ImageSizeAllowed(h->width, h->height) || h->fileSize * kMaxDeflateRatio * 8 + 8192 < rawBits)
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
// others with Up. The rows are deflated in one piece by libdeflate: about half zlib's time at
// the same level and a little smaller. Its level 1, against 4, over the 48 frames of the 200 stars:
// 52 % of the instructions, 3.2 % more bytes; 8 frames of 2,000 stars 0.66 of the time, 1.6 % more
// bytes; the 89 example frames 0.81 of the time, 0.2 % fewer bytes. Levels 2 and 3 cost nearly
// what 4 costs, so 1 it is.
constexpr int kWriteDeflateLevel = 1;
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;
constexpr int kProbeRowStep = 16;   // rows looked at
constexpr double kFlatShare = 0.5;  // the stars frame 0.89, the examples 0.97 and more, the photograph 0.13
constexpr size_t kMaxChunkData = size_t(1) << 30;  // below the format's 2^31 - 1

// Whether most pixels of every kProbeRowStep-th row equal their left neighbour. Rows are
// stride bytes apart, each led by its filter byte.
bool LooksFlat(const uint8_t* rows, size_t stride, int32_t width, int32_t height)
{
    int64_t same = 0;
    int64_t looked = 0;
    for (int32_t y = 0; y < height; y += kProbeRowStep) {
        const uint8_t* row = rows + static_cast<size_t>(y) * stride + 1;
        for (int32_t x = 1; x < width; x++)
            same += std::memcmp(row + 4 * x, row + 4 * x - 4, 4) == 0;
        looked += width - 1;
    }
    return looked > 0 && static_cast<double>(same) >= kFlatShare * static_cast<double>(looked);
}

// One row of alpha, red, green, blue bytes as red, green, blue, alpha; premultiplied colour is
// made straight on the way (the tables of PrepForBlackAlpha), so that no separate pass is needed.
void ConvertRow(const uint8_t* in, uint8_t* out, int32_t width, bool premultiplied)
{
    if (!premultiplied) {
        for (int32_t x = 0; x < width; x++, in += 4, out += 4) {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
            out[3] = in[0];
        }
        return;
    }
    for (int32_t x = 0; x < width; x++, in += 4, out += 4) {
        const uint8_t a = in[0];
        if (a == 0) {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
        } else {
            const uint8_t* k = RV_ImageOps::gAlphaBlack[a];
            out[0] = k[in[1]];
            out[1] = k[in[2]];
            out[2] = k[in[3]];
        }
        out[3] = a;
    }
}

void PutBigEndian32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

bool WriteChunk(FILE* file, const char type[4], const uint8_t* data, size_t size)
{
    uint8_t head[8];
    PutBigEndian32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0)  // libdeflate answers a null buffer with the initial value
        crc = libdeflate_crc32(crc, data, size);
    uint8_t tail[4];
    PutBigEndian32(tail, crc);
    return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

// The file's bytes for an 8-bit RGBA image: signature, header, the zlib stream in as many data
// chunks as its size needs, end.
bool WritePngFile(FILE* file, int32_t width, int32_t height, const uint8_t* stream, size_t streamSize)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    PutBigEndian32(header, static_cast<uint32_t>(width));
    PutBigEndian32(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;   // bits per channel
    header[9] = 6;   // colour type: RGB with alpha
    header[10] = 0;  // deflate
    header[11] = 0;  // the five row filters
    header[12] = 0;  // not interlaced
    if (std::fwrite(kSignature, 1, 8, file) != 8 || !WriteChunk(file, "IHDR", header, sizeof header))
        return false;
    for (size_t done = 0; done < streamSize;) {
        const size_t part = std::min(kMaxChunkData, streamSize - done);
        if (!WriteChunk(file, "IDAT", stream + done, part))
            return false;
        done += part;
    }
    return WriteChunk(file, "IEND", nullptr, 0);
}

// The image's rows filtered and deflated into a zlib stream; false without the memory for it.
bool EncodeImage(const RV_image* image, bool premultiplied, std::vector<uint8_t>* stream)
{
    const int32_t width = image->width;
    const int32_t height = image->height;
    const size_t stride = 1 + 4 * static_cast<size_t>(width);
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[stride * static_cast<size_t>(height)]);
    if (!rows)
        return false;
    if (premultiplied)
        RVi_NeedAlphaTables();
    for (int32_t y = 0; y < height; y++)
        ConvertRow(image->pixels + static_cast<size_t>(y) * image->rowBytes,
                   rows.get() + static_cast<size_t>(y) * stride + 1, width, premultiplied);
    // The choice looks at the bytes that go into the file; Up then works from the last row
    // upwards, so every row still sees its unfiltered neighbour above.
    const uint8_t filter = LooksFlat(rows.get(), stride, width, height) ? kFilterNone : kFilterUp;
    for (int32_t y = height - 1; y >= 0; y--) {
        uint8_t* row = rows.get() + static_cast<size_t>(y) * stride;
        row[0] = filter;
        if (filter == kFilterUp && y > 0) {
            const uint8_t* above = row - stride;
            for (size_t i = 1; i < stride; i++)
                row[i] = static_cast<uint8_t>(row[i] - above[i]);
        }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kWriteDeflateLevel);
    if (!compressor)
        return false;
    const size_t raw = stride * static_cast<size_t>(height);
    bool ok = true;
    try {
        stream->resize(libdeflate_zlib_compress_bound(compressor, raw));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) {
        const size_t size =
            libdeflate_zlib_compress(compressor, rows.get(), raw, stream->data(), stream->size());
        ok = size > 0;
        stream->resize(size);
    }
    libdeflate_free_compressor(compressor);
    return ok;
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
                      bool* hasAlpha, char* why)
{
    if (!path || !handle || !width || !height || !hasAlpha)
        return false;
    *handle = 0;
    PngReadHandle* h = static_cast<PngReadHandle*>(calloc(1, sizeof(PngReadHandle)));
    if (!h)
        return RVi_GiveReadFailure(why, "out of memory");
    h->file = fopen(path, "rb");
    if (!h->file) {
        RVi_GiveReadFailure(why, strerror(errno));
        free(h);
        return false;
    }
    h->fileSize = RVi_FileSize(h->file);
    h->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, h, KeepPngError, nullptr, nullptr, CappedMalloc,
                                      CappedFree);
    if (h->png) {
        h->info = png_create_info_struct(h->png);
        h->endInfo = png_create_info_struct(h->png);
    }
    if (!h->png || !h->info || !h->endInfo || !PngProtect(h->png, ReadHeader, h)) {
        GiveReason(h, "out of memory", why);
        DestroyReadHandle(h);
        return false;
    }
    *handle = reinterpret_cast<unsigned long>(h);
    *width = static_cast<long>(h->width);
    *height = static_cast<long>(h->height);
    *hasAlpha = h->hasAlpha;
    return true;
}

bool PNG_FinishImgRead(long, unsigned long handle, RV_image* dest, char* why)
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
    if (!ok)
        GiveReason(h, "out of memory", why);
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

bool PNG_WriteImgFile(long, const char* path, RV_image* image, bool premultiplied, int, RV_WriteError* error)
{
    RV_WriteError unused;
    if (!error)
        error = &unused;
    if (!path || !image || !image->pixels || image->pixelBytes != 4 || image->width <= 0 ||
        image->height <= 0)
        return error->Set(EINVAL, "write", path ? path : "");
    std::vector<uint8_t> stream;
    if (!EncodeImage(image, premultiplied, &stream))
        return error->Set(ENOMEM, "write", path);
    FILE* file = fopen(path, "wb");
    if (!file)
        return error->Take("open", path);
    const bool written = WritePngFile(file, image->width, image->height, stream.data(), stream.size());
    if (!written)
        error->Take("write", path);
    return RV_CloseWrittenStream(file, path, error) && written;
}
