// JPEG reading (with 1/2, 1/4 and 1/8 scaled decoding) and writing through libjpeg. Every libjpeg
// call runs inside RVi_JpegProtect; the work functions below hold plain data only.
#include "rv_imageio/rv_imagelimits.h"
#include "rv_imageio/rv_jpegplugin_internal.h"

#include <cstdlib>
#include <jerror.h>

static_assert(sizeof(unsigned long) >= sizeof(void*), "read handles carry a pointer");

namespace {

// ---- Reading ----

struct StartWork {
    RVi_JpegReadHandle* h;
    long maxSize;
};

void DestroyReadHandle(RVi_JpegReadHandle* h)
{
    jpeg_destroy_decompress(&h->cinfo);
    if (h->file)
        fclose(h->file);
    free(h);
}

void StartJpegWork(void* context)
{
    StartWork* work = static_cast<StartWork*>(context);
    RVi_JpegReadHandle* h = work->h;
    jpeg_decompress_struct* cinfo = &h->cinfo;

    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kRVi_JpegMemoryLimit;
    jpeg_stdio_src(cinfo, h->file);
    jpeg_read_header(cinfo, TRUE);

    // Rows are converted from 1 sample a pixel (grey), 4 (CMYK), or else the first 3 as red, green,
    // blue; 2 samples name no colours, and reading them as 3 would run past the row.
    if (cinfo->num_components == 2)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);

    // Huffman-coded data spends at least one bit on every 8 × 8 block of the first component, so
    // a file too short for the announced size is refused before anything is allocated for it.
    const int64_t width = cinfo->image_width;
    const int64_t height = cinfo->image_height;
    const int64_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
    if (!RVi_ImageSizeAllowed(width, height) || (!cinfo->arith_code && h->fileSize * 8 < blocks))
        ERREXIT(cinfo, RVI_JERR_SIZE_EXCEEDS_DATA);

    // Reduced decoding: the largest reduction that keeps the longer side at maxSize or more.
    const long maxSize = work->maxSize;
    if (maxSize > 0 && (width > maxSize || height > maxSize)) {
        const int64_t longer = width > height ? width : height;
        cinfo->scale_num = 1;
        if (longer >= 8 * int64_t(maxSize))
            cinfo->scale_denom = 8;
        else if (longer >= 4 * int64_t(maxSize))
            cinfo->scale_denom = 4;
        else if (longer >= 2 * int64_t(maxSize))
            cinfo->scale_denom = 2;
        else
            cinfo->scale_denom = 1;
    }
    jpeg_start_decompress(cinfo);
}

// CMYK as stored (c, m, y, k): red = k × 1.17 × c / 255, green = k × 0.933 × m / 255,
// blue = k × 0.921 × y / 255, clamped to 0..255 and truncated.
inline JSAMPLE CmykChannel(int k, double factor, int c)
{
    const double v = k * factor * c / 255.0;
    if (v <= 0.0)
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<JSAMPLE>(v);
}

struct FinishWork {
    RVi_JpegReadHandle* h;
    RV_image* dest;
};

// Rows of grey, RGB or CMYK samples into alpha, red, green, blue bytes with alpha 255.
void FinishJpegWork(void* context)
{
    FinishWork* work = static_cast<FinishWork*>(context);
    jpeg_decompress_struct* cinfo = &work->h->cinfo;
    RV_image* dest = work->dest;
    const JDIMENSION width = cinfo->output_width;
    const int components = cinfo->output_components;
    const bool store = dest->pixelBytes == 4;

    JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                    width * components, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, buffer, 1) != 1)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        if (!store)
            continue;
        const JSAMPLE* in = buffer[0];
        uint8_t* out = dest->pixels + static_cast<size_t>(y) * dest->rowBytes;
        switch (components) {
            case 1:
                for (JDIMENSION x = 0; x < width; x++, in++, out += 4) {
                    out[0] = 255;
                    out[1] = out[2] = out[3] = in[0];
                }
                break;
            case 4:
                for (JDIMENSION x = 0; x < width; x++, in += 4, out += 4) {
                    out[0] = 255;
                    out[1] = CmykChannel(in[3], 1.17, in[0]);
                    out[2] = CmykChannel(in[3], 0.933, in[1]);
                    out[3] = CmykChannel(in[3], 0.921, in[2]);
                }
                break;
            default:
                for (JDIMENSION x = 0; x < width; x++, in += components, out += 4) {
                    out[0] = 255;
                    out[1] = in[0];
                    out[2] = in[1];
                    out[3] = in[2];
                }
                break;
        }
    }
    jpeg_finish_decompress(cinfo);
}

// ---- Writing ----

struct WriteWork {
    jpeg_compress_struct* cinfo;
    FILE* file;
    const RV_image* image;
    int quality;
};

void WriteJpegWork(void* context)
{
    WriteWork* work = static_cast<WriteWork*>(context);
    jpeg_compress_struct* cinfo = work->cinfo;
    const RV_image* image = work->image;

    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, work->file);
    cinfo->image_width = static_cast<JDIMENSION>(image->width);
    cinfo->image_height = static_cast<JDIMENSION>(image->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, work->quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);

    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(image->width) * 3, 1);
    for (int32_t y = 0; y < image->height; y++) {
        const uint8_t* in = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        JSAMPLE* out = row[0];
        for (int32_t x = 0; x < image->width; x++, in += 4, out += 3) {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
        }
        jpeg_write_scanlines(cinfo, row, 1);
    }
    jpeg_finish_compress(cinfo);  // flushes; a failed write of the file is an error here
}

}  // namespace

bool StartReadJPEG(long, const char* path, long maxSize, unsigned long* handle, long* width, long* height,
                   bool* hasAlpha, char* why)
{
    *handle = 0;
    RVi_JpegReadHandle* h = RVi_NewReadHandle<RVi_JpegReadHandle>(path, why);
    if (!h)
        return false;

    StartWork work = {h, maxSize};
    if (!RVi_JpegProtect(&h->err, StartJpegWork, &work)) {
        RVi_GiveJpegFailure(h->err, "the header is damaged", why);
        DestroyReadHandle(h);
        return false;
    }
    *handle = reinterpret_cast<unsigned long>(h);
    *width = static_cast<long>(h->cinfo.output_width);
    *height = static_cast<long>(h->cinfo.output_height);
    *hasAlpha = false;
    return true;
}

bool FinishReadJPEG(long, unsigned long handle, RV_image* dest, char* why)
{
    RVi_JpegReadHandle* h = reinterpret_cast<RVi_JpegReadHandle*>(handle);
    if (!h)
        return false;
    bool ok = dest && dest->pixels && dest->width == static_cast<int32_t>(h->cinfo.output_width) &&
              dest->height == static_cast<int32_t>(h->cinfo.output_height);
    if (ok) {
        FinishWork work = {h, dest};
        h->err.keep = why != nullptr;
        ok = RVi_JpegProtect(&h->err, FinishJpegWork, &work);
        if (!ok)
            RVi_GiveJpegFailure(h->err, "the data is damaged", why);
    }
    DestroyReadHandle(h);
    return ok;
}

void CancelReadJPEG(long, unsigned long handle)
{
    RVi_JpegReadHandle* h = reinterpret_cast<RVi_JpegReadHandle*>(handle);
    if (h)
        DestroyReadHandle(h);
}

bool WriteJPEG(long, const char* path, RV_image* image, bool, int quality, RV_WriteError* error)
{
    if (!path || !image || !image->pixels || image->pixelBytes != 4 || image->width <= 0 ||
        image->height <= 0)
        return error->Set(EINVAL, "write", path ? path : "");
    FILE* file = fopen(path, "wb");
    if (!file)
        return error->Take("open", path);

    RVi_JpegError err;
    RVi_InitJpegError(&err);
    // The caller reports a failed write once, with errno's reason: libjpeg prints nothing.
    err.keep = true;
    err.pub.output_message = [](j_common_ptr) {};
    jpeg_compress_struct cinfo;
    cinfo.err = &err.pub;
    cinfo.mem = nullptr;
    WriteWork work = {&cinfo, file, image, quality};
    const bool compressed = RVi_JpegProtect(&err, WriteJpegWork, &work);
    // libjpeg's stdio destination fails only at its writes and flush, or for want of memory.
    if (!compressed && err.pub.msg_code == JERR_OUT_OF_MEMORY)
        error->Set(ENOMEM, "write", path);
    else if (!compressed)
        error->Take("write", path);
    jpeg_destroy_compress(&cinfo);
    return RV_CloseWrittenStream(file, path, error) && compressed;
}
