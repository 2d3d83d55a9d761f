// Targa input module: uncompressed and run-length encoded colour-mapped (8-bit indices into a
// 24-bit map), true-colour (16, 24, 32 bits) and grey (8 bits) files. Alpha is not kept. Files with
// the bottom-left origin are preloaded into a virtual array and handed out from the last row.
#include "rv_imageio/rv_cdjpeg.h"
#include "rv_imageio/rv_imagelimits.h"

#include <jerror.h>

namespace {

struct tga_source_struct;
typedef tga_source_struct* tga_source_ptr;

struct tga_source_struct {
    cjpeg_source_struct pub;                   // must be first: the caller sees only this
    j_compress_ptr cinfo;                      // borrows the owner
    JSAMPARRAY colormap;                       // 3 rows (red, green, blue) × 256, unused entries black
    jvirt_sarray_ptr whole_image;              // bottom-up files only: rows as read, bottom row first
    JDIMENSION current_row;                    // rows handed out from whole_image so far
    void (*read_pixel)(tga_source_ptr sinfo);  // fills tga_pixel
    JDIMENSION (*get_pixel_rows)(j_compress_ptr, cjpeg_source_ptr);  // converts one file row
    uint8_t tga_pixel[4];  // the current pixel as stored (blue, green, red, attribute)
    int pixel_size;        // bytes per stored pixel, 1 to 4
    int block_count;       // raw pixels left in the current run-length packet
    int dup_pixel_count;   // repeats of tga_pixel left in the current packet
    boolean mirror;        // right-to-left origin: pixels of a row are stored reversed
    int components;        // 3, or 1 for grey
};

// 5-bit channel to 8 bits: (v × 255 + 15) / 31.
const uint8_t kC5to8bits[32] = {
    0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
    132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255,
};

int read_byte(tga_source_ptr sinfo)
{
    const int c = getc_unlocked(sinfo->pub.input_file);
    if (c == EOF)
        ERREXIT(sinfo->cinfo, JERR_INPUT_EOF);
    return c;
}

// Colour-map entries are blue, green, red.
void read_colormap(tga_source_ptr sinfo, int cmaplen, int mapentrysize)
{
    if (mapentrysize != 24)
        ERREXIT(sinfo->cinfo, RVI_JERR_TGA_BADCMAP);
    for (int i = 0; i < cmaplen; i++) {
        sinfo->colormap[2][i] = static_cast<JSAMPLE>(read_byte(sinfo));
        sinfo->colormap[1][i] = static_cast<JSAMPLE>(read_byte(sinfo));
        sinfo->colormap[0][i] = static_cast<JSAMPLE>(read_byte(sinfo));
    }
}

void read_non_rle_pixel(tga_source_ptr sinfo)
{
    for (int i = 0; i < sinfo->pixel_size; i++)
        sinfo->tga_pixel[i] = static_cast<uint8_t>(read_byte(sinfo));
}

// Packets run across row ends: a header byte with the high bit set repeats the next pixel
// (low 7 bits + 1) times, without it announces (low 7 bits + 1) raw pixels.
void read_rle_pixel(tga_source_ptr sinfo)
{
    if (sinfo->dup_pixel_count > 0) {
        sinfo->dup_pixel_count--;
        return;
    }
    if (--sinfo->block_count < 0) {
        const int header = read_byte(sinfo);
        if (header & 0x80) {
            sinfo->dup_pixel_count = header & 0x7F;
            sinfo->block_count = 0;
        } else {
            sinfo->block_count = header & 0x7F;
        }
    }
    for (int i = 0; i < sinfo->pixel_size; i++)
        sinfo->tga_pixel[i] = static_cast<uint8_t>(read_byte(sinfo));
}

// Puts the pixels of a right-to-left row into left-to-right order.
void mirror_row(tga_source_ptr sinfo, JSAMPLE* row)
{
    const int n = sinfo->components;
    JSAMPLE* left = row;
    JSAMPLE* right = row + static_cast<size_t>(sinfo->cinfo->image_width - 1) * n;
    while (left < right) {
        for (int c = 0; c < n; c++) {
            const JSAMPLE t = left[c];
            left[c] = right[c];
            right[c] = t;
        }
        left += n;
        right -= n;
    }
}

JDIMENSION get_8bit_gray_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    tga_source_ptr sinfo = reinterpret_cast<tga_source_ptr>(source);
    JSAMPLE* out = sinfo->pub.buffer[0];
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        (*sinfo->read_pixel)(sinfo);
        *out++ = sinfo->tga_pixel[0];
    }
    if (sinfo->mirror)
        mirror_row(sinfo, sinfo->pub.buffer[0]);
    return 1;
}

JDIMENSION rvRdtargaGet_8bit_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    tga_source_ptr sinfo = reinterpret_cast<tga_source_ptr>(source);
    JSAMPARRAY map = sinfo->colormap;
    JSAMPLE* out = sinfo->pub.buffer[0];
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        (*sinfo->read_pixel)(sinfo);
        const int t = sinfo->tga_pixel[0];
        *out++ = map[0][t];
        *out++ = map[1][t];
        *out++ = map[2][t];
    }
    if (sinfo->mirror)
        mirror_row(sinfo, sinfo->pub.buffer[0]);
    return 1;
}

// 16-bit pixels, little-endian: x rrrrr ggggg bbbbb.
JDIMENSION get_16bit_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    tga_source_ptr sinfo = reinterpret_cast<tga_source_ptr>(source);
    JSAMPLE* out = sinfo->pub.buffer[0];
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        (*sinfo->read_pixel)(sinfo);
        unsigned t = sinfo->tga_pixel[0] | (unsigned(sinfo->tga_pixel[1]) << 8);
        out[2] = kC5to8bits[t & 0x1F];
        t >>= 5;
        out[1] = kC5to8bits[t & 0x1F];
        t >>= 5;
        out[0] = kC5to8bits[t & 0x1F];
        out += 3;
    }
    if (sinfo->mirror)
        mirror_row(sinfo, sinfo->pub.buffer[0]);
    return 1;
}

// 24- and 32-bit pixels: blue, green, red (and the dropped attribute byte).
JDIMENSION rvRdtargaGet_24bit_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    tga_source_ptr sinfo = reinterpret_cast<tga_source_ptr>(source);
    JSAMPLE* out = sinfo->pub.buffer[0];
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        (*sinfo->read_pixel)(sinfo);
        *out++ = sinfo->tga_pixel[2];
        *out++ = sinfo->tga_pixel[1];
        *out++ = sinfo->tga_pixel[0];
    }
    if (sinfo->mirror)
        mirror_row(sinfo, sinfo->pub.buffer[0]);
    return 1;
}

JDIMENSION get_memory_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    tga_source_ptr sinfo = reinterpret_cast<tga_source_ptr>(source);
    const JDIMENSION source_row = cinfo->image_height - sinfo->current_row - 1;
    sinfo->pub.buffer = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                          sinfo->whole_image, source_row, 1, FALSE);
    sinfo->current_row++;
    return 1;
}

// First row request of a bottom-up file: converts every file row into the virtual array.
JDIMENSION rvRdtargaPreload_image(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    tga_source_ptr sinfo = reinterpret_cast<tga_source_ptr>(source);
    jpeg_progress_mgr* progress = cinfo->progress;
    for (JDIMENSION row = 0; row < cinfo->image_height; row++) {
        if (progress) {
            progress->pass_counter = static_cast<long>(row);
            progress->pass_limit = static_cast<long>(cinfo->image_height);
            (*progress->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
        }
        sinfo->pub.buffer = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                              sinfo->whole_image, row, 1, TRUE);
        (*sinfo->get_pixel_rows)(cinfo, source);
    }
    sinfo->pub.get_pixel_rows = get_memory_row;
    sinfo->current_row = 0;
    return get_memory_row(cinfo, source);
}

uint32_t rvRdtargaGet_2bytes(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

void start_input_tga(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    tga_source_ptr sinfo = reinterpret_cast<tga_source_ptr>(source);
    uint8_t header[18];
    if (fread(header, 1, 18, sinfo->pub.input_file) != 18)
        ERREXIT(cinfo, JERR_INPUT_EOF);

    if (header[16] == 15)  // 15-bit files are stored like 16-bit ones
        header[16] = 16;
    const int idlen = header[0];
    const int cmaptype = header[1];
    int subtype = header[2];
    const uint32_t mapstart = rvRdtargaGet_2bytes(header + 3);
    const uint32_t maplen = rvRdtargaGet_2bytes(header + 5);
    const int mapentrysize = header[7];
    const uint32_t width = rvRdtargaGet_2bytes(header + 12);
    const uint32_t height = rvRdtargaGet_2bytes(header + 14);
    const int bits = header[16];
    const int flags = header[17];
    sinfo->pixel_size = bits >> 3;
    const boolean is_bottom_up = (flags & 0x20) == 0;
    sinfo->mirror = (flags & 0x10) != 0;
    const int interlace_type = flags >> 6;

    if (cmaptype > 1 || sinfo->pixel_size < 1 || sinfo->pixel_size > 4 || (bits & 7) != 0 ||
        interlace_type != 0)
        ERREXIT(cinfo, RVI_JERR_TGA_BADPARMS);

    boolean rle = FALSE;
    if (subtype > 8) {
        rle = TRUE;
        sinfo->read_pixel = read_rle_pixel;
        sinfo->block_count = 0;
        sinfo->dup_pixel_count = 0;
        subtype -= 8;
    } else {
        sinfo->read_pixel = read_non_rle_pixel;
    }

    sinfo->components = 3;
    cinfo->in_color_space = JCS_RGB;
    switch (subtype) {
        case 1:  // colour-mapped
            if (sinfo->pixel_size == 1 && cmaptype == 1)
                sinfo->get_pixel_rows = rvRdtargaGet_8bit_row;
            else
                ERREXIT(cinfo, RVI_JERR_TGA_BADPARMS);
            TRACEMS2(cinfo, 1, RVI_JTRC_TGA_MAPPED, static_cast<int>(width), static_cast<int>(height));
            break;
        case 2:  // true colour
            switch (sinfo->pixel_size) {
                case 2:
                    sinfo->get_pixel_rows = get_16bit_row;
                    break;
                case 3:
                case 4:
                    sinfo->get_pixel_rows = rvRdtargaGet_24bit_row;
                    break;
                default:
                    ERREXIT(cinfo, RVI_JERR_TGA_BADPARMS);
            }
            TRACEMS2(cinfo, 1, RVI_JTRC_TGA, static_cast<int>(width), static_cast<int>(height));
            break;
        case 3:  // grey
            sinfo->components = 1;
            cinfo->in_color_space = JCS_GRAYSCALE;
            if (sinfo->pixel_size == 1)
                sinfo->get_pixel_rows = get_8bit_gray_row;
            else
                ERREXIT(cinfo, RVI_JERR_TGA_BADPARMS);
            TRACEMS2(cinfo, 1, RVI_JTRC_TGA_GRAY, static_cast<int>(width), static_cast<int>(height));
            break;
        default:
            ERREXIT(cinfo, RVI_JERR_TGA_BADPARMS);
    }
    if (!RVi_ImageSizeAllowed(width, height))
        ERREXIT(cinfo, RVI_JERR_TGA_BADPARMS);

    for (int i = 0; i < idlen; i++)
        (void)read_byte(sinfo);

    // Colour map: at most 256 entries of 24 bits starting at index 0; unused entries read black.
    sinfo->colormap = nullptr;
    if (maplen > 0) {
        if (maplen > 256 || mapstart != 0)
            ERREXIT(cinfo, RVI_JERR_TGA_BADCMAP);
        sinfo->colormap =
            (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, 256, 3);
        for (int c = 0; c < 3; c++) {
            for (int i = 0; i < 256; i++)
                sinfo->colormap[c][i] = 0;
        }
        read_colormap(sinfo, static_cast<int>(maplen), mapentrysize);
    } else if (cmaptype) {
        ERREXIT(cinfo, RVI_JERR_TGA_BADPARMS);
    }

    // The pixel data must be in the file: whole pixels when uncompressed, and when run-length
    // encoded at least 2 bytes (header and one pixel) for every 128 pixels.
    const int64_t pixels = int64_t(width) * height;
    const int64_t left = RVi_BytesLeft(sinfo->pub.input_file, sinfo->pub.file_size);
    const boolean enough = rle ? left * 64 >= pixels : left >= pixels * sinfo->pixel_size;
    if (!enough)
        ERREXIT(cinfo, JERR_INPUT_EOF);

    const JDIMENSION rowSamples = static_cast<JDIMENSION>(width) * sinfo->components;
    if (is_bottom_up) {
        sinfo->whole_image =
            (*cinfo->mem->request_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, FALSE,
                                               rowSamples, static_cast<JDIMENSION>(height), 1);
        sinfo->pub.buffer = nullptr;
        sinfo->pub.get_pixel_rows = rvRdtargaPreload_image;
    } else {
        sinfo->whole_image = nullptr;
        sinfo->pub.buffer =
            (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, rowSamples, 1);
        sinfo->pub.get_pixel_rows = sinfo->get_pixel_rows;
    }
    sinfo->pub.buffer_height = 1;

    RVi_SetInputImage(cinfo, sinfo->components, width, height);
}

}  // namespace

cjpeg_source_ptr jinit_read_targa(j_compress_ptr cinfo)
{
    return RVi_NewSourceModule<tga_source_struct>(cinfo, start_input_tga);
}
