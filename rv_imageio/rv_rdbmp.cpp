// BMP input module: uncompressed 8-bit colour-mapped and 24-bit files with the OS/2 1.x (12-byte)
// or Windows (40- and 64-byte) info header. Rows are stored bottom-up, so the whole image is
// preloaded into a virtual array and handed out from its last row to its first.
#include "rv_imageio/rv_cdjpeg.h"
#include "rv_imageio/rv_imagelimits.h"

#include <jerror.h>

namespace {

// Turns a bottom-up BMP stream into RGB rows, one per call, in two stages. start_input_bmp checks
// the headers, loads the colour map, moves the file to the first pixel byte and installs
// preload_image as the row function. The first row request then copies every file row into
// whole_image, replaces itself with the getter for the pixel depth and returns the first output
// row. Later requests go straight to that getter, which counts source_row down and converts one
// stored row into pub.buffer. The stages share the file position, so nothing may read from the
// file between them.
struct bmp_source_struct {
    cjpeg_source_struct pub;       // must be first: the caller sees only this
    j_compress_ptr cinfo;          // borrows the owner
    JSAMPARRAY colormap;           // 3 rows (red, green, blue) × 256, unused entries black
    jvirt_sarray_ptr whole_image;  // file rows, bottom row first, row_width bytes each
    // Kept one above the row index, so the getters decrement before use. With 3 rows it starts at
    // 3 and the calls read rows 2, 1 and 0. The type is unsigned, so callers must not ask for more
    // than image_height rows.
    JDIMENSION source_row;         // next row to hand out + 1 (counts down)
    JDIMENSION row_width;          // bytes per file row, padded to a multiple of 4
    int bits_per_pixel;            // 8 or 24
};
typedef bmp_source_struct* bmp_source_ptr;

int read_byte(bmp_source_ptr sinfo)
{
    // c stays an int so that EOF remains distinct from the byte 0xFF. The return relies on ERREXIT
    // not coming back, as libjpeg requires of error_exit.
    const int c = getc(sinfo->pub.input_file);
    if (c == EOF)
        ERREXIT(sinfo->cinfo, JERR_INPUT_EOF);
    return c;
}

void read_bytes(bmp_source_ptr sinfo, void* into, size_t count)
{
    if (fread(into, 1, count, sinfo->pub.input_file) != count)
        ERREXIT(sinfo->cinfo, JERR_INPUT_EOF);
}

// Colour-map entries are blue, green, red (and one unused byte in 4-byte entries).
void read_colormap(bmp_source_ptr sinfo, int cmaplen, int mapentrysize)
{
    for (int i = 0; i < cmaplen; i++) {
        sinfo->colormap[2][i] = static_cast<JSAMPLE>(read_byte(sinfo));
        sinfo->colormap[1][i] = static_cast<JSAMPLE>(read_byte(sinfo));
        sinfo->colormap[0][i] = static_cast<JSAMPLE>(read_byte(sinfo));
        if (mapentrysize == 4)
            (void)read_byte(sinfo);
    }
}

JDIMENSION get_8bit_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    bmp_source_ptr sinfo = reinterpret_cast<bmp_source_ptr>(source);
    sinfo->source_row--;
    JSAMPARRAY image_ptr = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                             sinfo->whole_image, sinfo->source_row, 1, FALSE);
    const JSAMPLE* in = image_ptr[0];
    JSAMPLE* out = sinfo->pub.buffer[0];
    JSAMPARRAY map = sinfo->colormap;
    // Counts image_width pixels, not row_width bytes, so the padding at the end of the stored row
    // is never taken for pixels.
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        // A stored byte is 0 to 255 and the map has 256 entries, so an index needs no range check
        // here.
        const int t = *in++;
        *out++ = map[0][t];
        *out++ = map[1][t];
        *out++ = map[2][t];
    }
    return 1;
}

JDIMENSION get_24bit_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    bmp_source_ptr sinfo = reinterpret_cast<bmp_source_ptr>(source);
    sinfo->source_row--;
    JSAMPARRAY image_ptr = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                             sinfo->whole_image, sinfo->source_row, 1, FALSE);
    const JSAMPLE* in = image_ptr[0];
    JSAMPLE* out = sinfo->pub.buffer[0];
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        out[2] = in[0];  // blue, green, red in the file
        out[1] = in[1];
        out[0] = in[2];
        in += 3;
        out += 3;
    }
    return 1;
}

// First row request: reads every file row into the virtual array, then switches to row access.
JDIMENSION preload_image(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    bmp_source_ptr sinfo = reinterpret_cast<bmp_source_ptr>(source);
    jpeg_progress_mgr* progress = cinfo->progress;
    for (JDIMENSION row = 0; row < cinfo->image_height; row++) {
        if (progress) {
            progress->pass_counter = static_cast<long>(row);
            progress->pass_limit = static_cast<long>(cinfo->image_height);
            (*progress->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
        }
        // The array was requested without pre-zeroing, so libjpeg expects its rows to be written
        // in order from 0 before they are read; TRUE asks for write access.
        JSAMPARRAY image_ptr = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                 sinfo->whole_image, row, 1, TRUE);
        read_bytes(sinfo, image_ptr[0], sinfo->row_width);
    }
    // start_input_bmp lets only depths 8 and 24 through, so anything other than 8 is 24 here.
    sinfo->pub.get_pixel_rows = sinfo->bits_per_pixel == 8 ? get_8bit_row : get_24bit_row;
    sinfo->source_row = cinfo->image_height;
    return (*sinfo->pub.get_pixel_rows)(cinfo, source);
}

uint32_t get_2bytes(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

int32_t get_4bytes(const uint8_t* p)
{
    // Combines the bytes as unsigned, so a top byte of 0x80 or more is not shifted into a sign
    // bit. The signed result lets a negative height show up as such; callers that need an unsigned
    // field cast it back.
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

void start_input_bmp(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    bmp_source_ptr sinfo = reinterpret_cast<bmp_source_ptr>(source);
    uint8_t fileheader[14];
    uint8_t infoheader[64];

    read_bytes(sinfo, fileheader, 14);
    if (get_2bytes(fileheader) != 0x4D42)  // "BM"
        ERREXIT(cinfo, RVI_JERR_BMP_NOT);
    // Going through uint32_t keeps offsets of 2 GiB and more positive, and 64 bits leave room for
    // the sums below.
    const int64_t offBits = static_cast<uint32_t>(get_4bytes(fileheader + 10));

    read_bytes(sinfo, infoheader, 4);
    const int32_t headerSize = get_4bytes(infoheader);
    // Must come before the next read: the upper limit is the size of infoheader, and the lower one
    // keeps headerSize - 4 positive. Sizes in between other than 12, 40 and 64 are rejected by the
    // switch.
    if (headerSize < 12 || headerSize > 64)
        ERREXIT(cinfo, RVI_JERR_BMP_BADHEADER);
    read_bytes(sinfo, infoheader + 4, static_cast<size_t>(headerSize - 4));

    int64_t width = 0;
    int64_t height = 0;
    uint32_t planes = 0;
    int mapentrysize = 0;  // 0: no colour map
    int64_t colorsUsed = 0;
    switch (headerSize) {
        case 12:  // OS/2 1.x
            width = get_2bytes(infoheader + 4);
            height = get_2bytes(infoheader + 6);
            planes = get_2bytes(infoheader + 8);
            sinfo->bits_per_pixel = static_cast<int>(get_2bytes(infoheader + 10));
            switch (sinfo->bits_per_pixel) {
                case 8:
                    mapentrysize = 3;
                    TRACEMS2(cinfo, 1, RVI_JTRC_BMP_OS2_MAPPED, static_cast<int>(width),
                             static_cast<int>(height));
                    break;
                case 24:
                    TRACEMS2(cinfo, 1, RVI_JTRC_BMP_OS2, static_cast<int>(width), static_cast<int>(height));
                    break;
                default:
                    ERREXIT(cinfo, RVI_JERR_BMP_BADDEPTH);
            }
            if (planes != 1)
                ERREXIT(cinfo, RVI_JERR_BMP_BADPLANES);
            break;
        case 40:
        case 64: {  // Windows 3.x, OS/2 2.x
            width = get_4bytes(infoheader + 4);
            height = get_4bytes(infoheader + 8);
            planes = get_2bytes(infoheader + 12);
            sinfo->bits_per_pixel = static_cast<int>(get_2bytes(infoheader + 14));
            const int32_t compression = get_4bytes(infoheader + 16);
            const int32_t xPelsPerMeter = get_4bytes(infoheader + 24);
            const int32_t yPelsPerMeter = get_4bytes(infoheader + 28);
            colorsUsed = static_cast<uint32_t>(get_4bytes(infoheader + 32));
            switch (sinfo->bits_per_pixel) {
                case 8:
                    mapentrysize = 4;
                    TRACEMS2(cinfo, 1, RVI_JTRC_BMP_MAPPED, static_cast<int>(width),
                             static_cast<int>(height));
                    break;
                case 24:
                    TRACEMS2(cinfo, 1, RVI_JTRC_BMP, static_cast<int>(width), static_cast<int>(height));
                    break;
                default:
                    ERREXIT(cinfo, RVI_JERR_BMP_BADDEPTH);
            }
            if (planes != 1)
                ERREXIT(cinfo, RVI_JERR_BMP_BADPLANES);
            if (compression != 0)
                ERREXIT(cinfo, RVI_JERR_BMP_COMPRESSED);
            // Both values must be positive; otherwise the density already in cinfo stays. The
            // division truncates, so 2835 per metre becomes 28 per cm.
            if (xPelsPerMeter > 0 && yPelsPerMeter > 0) {
                cinfo->X_density = static_cast<UINT16>(xPelsPerMeter / 100);  // dots per cm
                cinfo->Y_density = static_cast<UINT16>(yPelsPerMeter / 100);
                cinfo->density_unit = 2;
            }
            break;
        }
        default:
            ERREXIT(cinfo, RVI_JERR_BMP_BADHEADER);
    }

    // Height must be positive: top-down files (negative height) are not read.
    if (width <= 0 || height <= 0)
        ERREXIT(cinfo, RVI_JERR_BMP_EMPTY);
    if (!RVi_ImageSizeAllowed(width, height))
        ERREXIT(cinfo, RVI_JERR_SIZE_EXCEEDS_DATA);

    // Colour map: every entry starts black, so indices beyond the file's map read black.
    int64_t pad = offBits - (headerSize + 14);
    if (mapentrysize > 0) {
        // Zero stands for a full map. The 12-byte header has no count, so it always takes this
        // path.
        if (colorsUsed <= 0)
            colorsUsed = 256;
        else if (colorsUsed > 256)
            ERREXIT(cinfo, RVI_JERR_BMP_BADCMAP);
        sinfo->colormap =
            (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, 256, 3);
        for (int c = 0; c < 3; c++) {
            for (int i = 0; i < 256; i++)
                sinfo->colormap[c][i] = 0;
        }
        read_colormap(sinfo, static_cast<int>(colorsUsed), mapentrysize);
        pad -= colorsUsed * mapentrysize;
    }
    // Negative means the pixel offset points into the headers or the map, and the file position is
    // already past it.
    if (pad < 0)
        ERREXIT(cinfo, RVI_JERR_BMP_BADHEADER);

    // Rows: 3 or 1 bytes per pixel, padded to 4 bytes; the file must hold all of them.
    const int64_t rowWidth = ((sinfo->bits_per_pixel == 24 ? width * 3 : width) + 3) & ~int64_t(3);
    if (sinfo->pub.file_size < offBits + rowWidth * height)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    // Leaves the file at offBits, where preload_image starts reading. In a 24-bit file this also
    // skips any colour map, since none was read.
    while (--pad >= 0)
        (void)read_byte(sinfo);
    sinfo->row_width = static_cast<JDIMENSION>(rowWidth);

    // Only a request: libjpeg provides the storage later, when it realizes its virtual arrays, so
    // the rows cannot be loaded here.
    sinfo->whole_image =
        (*cinfo->mem->request_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, FALSE,
                                           sinfo->row_width, static_cast<JDIMENSION>(height), 1);
    sinfo->pub.get_pixel_rows = preload_image;

    // Three samples per pixel for both depths, because mapped pixels are expanded to RGB on
    // output.
    sinfo->pub.buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                    static_cast<JDIMENSION>(width * 3), 1);
    sinfo->pub.buffer_height = 1;

    cinfo->in_color_space = JCS_RGB;
    RVi_SetInputImage(cinfo, 3, width, height);
}

}  // namespace

cjpeg_source_ptr jinit_read_bmp(j_compress_ptr cinfo)
{
    return RVi_NewSourceModule<bmp_source_struct>(cinfo, start_input_bmp);
}
