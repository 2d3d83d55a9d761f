// BMP, GIF and Targa reading: each input module runs inside a libjpeg compression object, which
// supplies its memory pools, virtual arrays and error manager; rows come out top to bottom.
#include "rv_imageio/rv_imagelimits.h"
#include "rv_imageio/rv_jpegplugin_internal.h"

#include <cstdlib>
#include <jerror.h>

namespace {

// Decodes an image in two steps: a start function parses the header and hands out the
// heap-allocated read handle as an integer, then FinishReadModule converts the rows into the
// caller's 32-bit image. The handle carries the open file, the libjpeg object and the module's
// state between the calls. Once a start succeeds, exactly one finish or cancel must follow,
// because each of them destroys the handle. The formats differ only in the init function chosen at
// the start and in the GIF transparency test at the end.
constexpr long kGifType = 2;

struct RvJpegpluginModulesStartWork {
    RVi_ModuleReadHandle* h;
    cjpeg_source_ptr (*init)(j_compress_ptr);
};

// The libjpeg object is embedded in h, so it must be destroyed before h is freed; its memory pools
// go with it.
void DestroyReadHandle(RVi_ModuleReadHandle* h)
{
    jpeg_destroy_compress(&h->cinfo);
    if (h->file)
        fclose(h->file);
    free(h);
}

// Holds plain data only, since a libjpeg error leaves from the middle of it. The file must be
// attached before start_input, which reads the header; the virtual arrays requested there get
// their storage from realize_virt_arrays, before any row is fetched.
void StartModuleWork(void* context)
{
    RvJpegpluginModulesStartWork* work = static_cast<RvJpegpluginModulesStartWork*>(context);
    RVi_ModuleReadHandle* h = work->h;
    j_compress_ptr cinfo = &h->cinfo;

    jpeg_create_compress(cinfo);
    // Must follow jpeg_create_compress, which installs the memory manager being limited here.
    cinfo->mem->max_memory_to_use = kRVi_JpegMemoryLimit;
    cinfo->in_color_space = JCS_RGB;
    h->source = work->init(cinfo);
    h->source->input_file = h->file;
    h->source->file_size = h->fileSize;
    (*h->source->start_input)(cinfo, h->source);
    (*cinfo->mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(cinfo));
}

// A failed start leaves *handle at 0, a value that finish rejects and cancel ignores.
bool StartReadModule(cjpeg_source_ptr (*init)(j_compress_ptr), const char* path, unsigned long* handle,
                     long* width, long* height, bool* hasAlpha, char* why)
{
    *handle = 0;
    RVi_ModuleReadHandle* h = RVi_NewReadHandle<RVi_ModuleReadHandle>(path, why);
    if (!h)
        return false;

    RvJpegpluginModulesStartWork work = {h, init};
    if (!RVi_JpegProtect(&h->err, StartModuleWork, &work)) {
        // The reason lives inside the handle, so it is passed on before the handle is destroyed.
        RVi_GiveJpegFailure(h->err, "the header is damaged", why);
        DestroyReadHandle(h);
        return false;
    }
    *handle = reinterpret_cast<unsigned long>(h);
    *width = static_cast<long>(h->cinfo.image_width);
    *height = static_cast<long>(h->cinfo.image_height);
    *hasAlpha = false;
    return true;
}

struct RvJpegpluginModulesFinishWork {
    RVi_ModuleReadHandle* h;
    RV_image* dest;
    bool gif;
};

// Grey or RGB rows into alpha, red, green, blue bytes. Alpha is 255, and for GIF 0 on pixels of
// the transparent marker colour red 0, green 0, blue 1.
void FinishModuleWork(void* context)
{
    RvJpegpluginModulesFinishWork* work = static_cast<RvJpegpluginModulesFinishWork*>(context);
    j_compress_ptr cinfo = &work->h->cinfo;
    cjpeg_source_ptr source = work->h->source;
    RV_image* dest = work->dest;
    const JDIMENSION width = cinfo->image_width;
    // With any other pixel size the rows are still decoded, so damaged data is still noticed, but
    // nothing is stored.
    const bool store = dest->pixelBytes == 4;
    const bool grey = cinfo->input_components == 1;

    JDIMENSION y = 0;
    while (y < cinfo->image_height) {
        const JDIMENSION rows = (*source->get_pixel_rows)(cinfo, source);
        if (rows != 1)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        if (store) {
            const JSAMPLE* in = source->buffer[0];
            // The cast widens the product: row 39,999 at 120,000 bytes a row starts at byte
            // 4,799,880,000, beyond 32 bits.
            uint8_t* out = dest->pixels + static_cast<size_t>(y) * dest->rowBytes;
            // One-sample rows give equal red, green and blue, so the marker colour cannot occur in
            // them.
            if (grey) {
                for (JDIMENSION x = 0; x < width; x++, in++, out += 4) {
                    out[0] = 255;
                    out[1] = out[2] = out[3] = in[0];
                }
            } else if (work->gif) {
                for (JDIMENSION x = 0; x < width; x++, in += 3, out += 4) {
                    // Samples 0, 0, 1 become 0, 0, 0, 1, while black 0, 0, 0 stays opaque as 255,
                    // 0, 0, 0.
                    out[0] = (in[0] == 0 && in[1] == 0 && in[2] == 1) ? 0 : 255;
                    out[1] = in[0];
                    out[2] = in[1];
                    out[3] = in[2];
                }
            } else {
                for (JDIMENSION x = 0; x < width; x++, in += 3, out += 4) {
                    out[0] = 255;
                    out[1] = in[0];
                    out[2] = in[1];
                    out[3] = in[2];
                }
            }
        }
        y += rows;
    }
    (*source->finish_input)(cinfo, source);
}

}  // namespace

// The second unnamed long is ignored: the size reported is the header's, never a reduced one.
bool StartReadBMP(long, const char* path, long, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha, char* why)
{
    return StartReadModule(jinit_read_bmp, path, handle, width, height, hasAlpha, why);
}

bool StartReadGIF(long, const char* path, long, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha, char* why)
{
    return StartReadModule(jinit_read_gif, path, handle, width, height, hasAlpha, why);
}

bool StartReadTGA(long, const char* path, long, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha, char* why)
{
    return StartReadModule(jinit_read_targa, path, handle, width, height, hasAlpha, why);
}

bool FinishReadModule(long type, unsigned long handle, RV_image* dest, char* why)
{
    RVi_ModuleReadHandle* h = reinterpret_cast<RVi_ModuleReadHandle*>(handle);
    if (!h)
        return false;
    // The row loops run to the decoded size, so a destination of another size is refused before
    // anything is written.
    bool ok = dest && dest->pixels && dest->width == static_cast<int32_t>(h->cinfo.image_width) &&
              dest->height == static_cast<int32_t>(h->cinfo.image_height);
    if (ok) {
        RvJpegpluginModulesFinishWork work = {h, dest, type == kGifType};
        h->err.keep = why != nullptr;
        ok = RVi_JpegProtect(&h->err, FinishModuleWork, &work);
        if (!ok)
            RVi_GiveJpegFailure(h->err, "the data is damaged", why);
    }
    // Reached on success and failure alike, so the caller must not cancel afterwards.
    DestroyReadHandle(h);
    return ok;
}

void CancelReadModule(long, unsigned long handle)
{
    RVi_ModuleReadHandle* h = reinterpret_cast<RVi_ModuleReadHandle*>(handle);
    if (h)
        DestroyReadHandle(h);
}
