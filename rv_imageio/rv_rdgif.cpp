// GIF input module (87a and 89a): the first image of the file, as red, green, blue rows. Its
// transparent colour-map entry is delivered as the marker colour red 0, green 0, blue 1, which the
// JPEG plug-in turns into alpha 0; an ordinary map entry of that colour is delivered as black.
// Interlaced images are decoded whole into a virtual array first, others row by row.
#include "rv_imageio/rv_cdjpeg.h"
#include "rv_imageio/rv_imagelimits.h"

#include <jerror.h>

namespace {

constexpr int kMaxLzwBits = 12;                  // codes never exceed 12 bits
constexpr int kLzwTableSize = 1 << kMaxLzwBits;  // 4096 table entries
constexpr int kMapSize = 256;

// Flag bits of the screen and image descriptors and of the graphic control extension.
constexpr int kColorMapFlag = 0x80;
constexpr int kInterlaceFlag = 0x40;
constexpr int kTransparentFlag = 0x01;

struct gif_source_struct {
    cjpeg_source_struct pub;  // must be first: the caller sees only this
    j_compress_ptr cinfo;     // borrows the owner
    JSAMPARRAY colormap;      // 3 rows (red, green, blue) × 256, unused entries black
    int transparent_index;    // colour-map index of the transparent colour, or -1

    // Data sub-blocks and the bit reader over them (codes are packed from the low bit up).
    uint8_t block[256];
    int block_len;          // bytes in block
    int block_pos;          // next unread byte of block
    boolean out_of_blocks;  // the block terminator has been read
    uint32_t bit_buf;       // unread bits, lowest first
    int bit_count;          // valid bits in bit_buf

    // LZW decoder state.
    int input_code_size;  // the file's minimum code size, 2 to 11
    int code_size;        // current code width in bits
    int clear_code;       // 1 << input_code_size
    int end_code;         // clear_code + 1
    int max_code;         // first unused table entry
    int limit_code;       // code_size grows when max_code reaches this
    int oldcode;          // previous code, for the next table entry
    int firstcode;        // first byte of the previous code's string
    boolean first_time;   // the next read starts as after a clear code
    UINT16* symbol_head;  // prefix code of each table entry (kLzwTableSize)
    UINT8* symbol_tail;   // last byte of each table entry (kLzwTableSize)
    UINT8* symbol_stack;  // bytes of a string, last first (kLzwTableSize)
    UINT8* sp;            // top of symbol_stack

    jvirt_sarray_ptr interlaced_image;  // colour-map indices, rows in file order
    JDIMENSION cur_row_number;          // rows handed out of interlaced_image so far
    JDIMENSION pass2_offset;            // first stored row of each later interlace pass
    JDIMENSION pass3_offset;
    JDIMENSION pass4_offset;
};
typedef gif_source_struct* gif_source_ptr;

int ReadByte(gif_source_ptr sinfo)
{
    const int c = getc_unlocked(sinfo->pub.input_file);
    if (c == EOF)
        ERREXIT(sinfo->cinfo, JERR_INPUT_EOF);
    return c;
}

// Reads one data sub-block into buf and returns its length; 0 is the block terminator.
int GetDataBlock(gif_source_ptr sinfo, uint8_t* buf)
{
    const int count = ReadByte(sinfo);
    if (count > 0 &&
        fread(buf, 1, static_cast<size_t>(count), sinfo->pub.input_file) != static_cast<size_t>(count))
        ERREXIT(sinfo->cinfo, JERR_INPUT_EOF);
    return count;
}

void SkipDataBlocks(gif_source_ptr sinfo)
{
    uint8_t buf[256];
    while (GetDataBlock(sinfo, buf) > 0) {}
}

void ReInitLZW(gif_source_ptr sinfo)
{
    sinfo->code_size = sinfo->input_code_size + 1;
    sinfo->limit_code = sinfo->clear_code << 1;
    sinfo->max_code = sinfo->clear_code + 2;
    sinfo->sp = sinfo->symbol_stack;
}

void InitLZWCode(gif_source_ptr sinfo)
{
    sinfo->block_len = 0;
    sinfo->block_pos = 0;
    sinfo->out_of_blocks = FALSE;
    sinfo->bit_buf = 0;
    sinfo->bit_count = 0;
    sinfo->clear_code = 1 << sinfo->input_code_size;
    sinfo->end_code = sinfo->clear_code + 1;
    sinfo->first_time = TRUE;
    ReInitLZW(sinfo);
}

// The next code_size-bit code; the end code (with a warning) when the data has run out.
int GetCode(gif_source_ptr sinfo)
{
    while (sinfo->bit_count < sinfo->code_size) {
        if (sinfo->block_pos >= sinfo->block_len) {
            if (sinfo->out_of_blocks) {
                WARNMS(sinfo->cinfo, RVI_JWRN_GIF_NOMOREDATA);
                return sinfo->end_code;
            }
            sinfo->block_len = GetDataBlock(sinfo, sinfo->block);
            sinfo->block_pos = 0;
            if (sinfo->block_len == 0) {
                sinfo->out_of_blocks = TRUE;
                WARNMS(sinfo->cinfo, RVI_JWRN_GIF_NOMOREDATA);
                return sinfo->end_code;
            }
        }
        sinfo->bit_buf |= uint32_t(sinfo->block[sinfo->block_pos++]) << sinfo->bit_count;
        sinfo->bit_count += 8;
    }
    const int code = static_cast<int>(sinfo->bit_buf & ((1u << sinfo->code_size) - 1));
    sinfo->bit_buf >>= sinfo->code_size;
    sinfo->bit_count -= sinfo->code_size;
    return code;
}

// The next colour-map index of the image. Missing or bad data gives index 0 (with a warning).
int LZWReadByte(gif_source_ptr sinfo)
{
    int code;
    if (sinfo->first_time) {
        sinfo->first_time = FALSE;
        code = sinfo->clear_code;
    } else {
        if (sinfo->sp > sinfo->symbol_stack)
            return *(--sinfo->sp);
        code = GetCode(sinfo);
    }

    if (code == sinfo->clear_code) {
        ReInitLZW(sinfo);
        do {
            code = GetCode(sinfo);
        } while (code == sinfo->clear_code);
        if (code > sinfo->clear_code || code >= kMapSize) {  // end code, undefined, no map entry
            WARNMS(sinfo->cinfo, RVI_JWRN_GIF_BADDATA);
            code = 0;
        }
        sinfo->firstcode = sinfo->oldcode = code;
        return code;
    }

    if (code == sinfo->end_code) {
        if (!sinfo->out_of_blocks) {
            SkipDataBlocks(sinfo);
            sinfo->out_of_blocks = TRUE;
        }
        WARNMS(sinfo->cinfo, RVI_JWRN_GIF_ENDCODE);
        return 0;
    }

    int incode = code;
    if (code >= sinfo->max_code) {
        // code == max_code is the string of oldcode plus its own first byte; beyond is bad data,
        // and entering it would let the table loop.
        if (code > sinfo->max_code) {
            WARNMS(sinfo->cinfo, RVI_JWRN_GIF_BADDATA);
            incode = 0;
        }
        *(sinfo->sp)++ = static_cast<UINT8>(sinfo->firstcode);
        code = sinfo->oldcode;
    }

    // Chains only point to lower entries, so they end within the table's size.
    while (code >= sinfo->clear_code) {
        *(sinfo->sp)++ = sinfo->symbol_tail[code];
        code = sinfo->symbol_head[code];
    }
    // With code sizes above 8 a literal may exceed the 256 map entries: such a pixel reads index 0.
    if (code >= kMapSize) {
        WARNMS(sinfo->cinfo, RVI_JWRN_GIF_BADDATA);
        code = 0;
    }
    sinfo->firstcode = code;

    if ((code = sinfo->max_code) < kLzwTableSize) {
        sinfo->symbol_head[code] = static_cast<UINT16>(sinfo->oldcode);
        sinfo->symbol_tail[code] = static_cast<UINT8>(sinfo->firstcode);
        sinfo->max_code++;
        if (sinfo->max_code >= sinfo->limit_code && sinfo->code_size < kMaxLzwBits) {
            sinfo->code_size++;
            sinfo->limit_code <<= 1;
        }
    }
    sinfo->oldcode = incode;
    return sinfo->firstcode;
}

// Reads cmaplen red, green, blue entries, then delivers ordinary marker-coloured entries as black.
void ReadColorMap(gif_source_ptr sinfo, int cmaplen)
{
    JSAMPARRAY map = sinfo->colormap;
    for (int i = 0; i < cmaplen; i++) {
        map[0][i] = static_cast<JSAMPLE>(ReadByte(sinfo));
        map[1][i] = static_cast<JSAMPLE>(ReadByte(sinfo));
        map[2][i] = static_cast<JSAMPLE>(ReadByte(sinfo));
        if (map[0][i] == 0 && map[1][i] == 0 && map[2][i] == 1)
            map[2][i] = 0;
    }
}

// Skips an extension; a graphic control extension with the transparency flag names the
// transparent index.
void DoExtension(gif_source_ptr sinfo)
{
    const int label = ReadByte(sinfo);
    if (label == 0xF9) {
        uint8_t buf[256];
        // Block of 4: flags, delay (2 bytes), transparent index.
        const int count = GetDataBlock(sinfo, buf);
        if (count == 0)
            return;
        if (count >= 4 && (buf[0] & kTransparentFlag))
            sinfo->transparent_index = buf[3];
    } else {
        TRACEMS1(sinfo->cinfo, 1, RVI_JTRC_GIF_EXTENSION, label);
    }
    SkipDataBlocks(sinfo);
}

JDIMENSION get_pixel_rows(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    gif_source_ptr sinfo = reinterpret_cast<gif_source_ptr>(source);
    JSAMPARRAY map = sinfo->colormap;
    JSAMPLE* out = sinfo->pub.buffer[0];
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        const int c = LZWReadByte(sinfo);
        *out++ = map[0][c];
        *out++ = map[1][c];
        *out++ = map[2][c];
    }
    return 1;
}

// Output row r of an interlaced image lies in the stored pass that holds it:
// pass 1 rows 0, 8, 16 …; pass 2 rows 4, 12 …; pass 3 rows 2, 6 …; pass 4 the odd rows.
JDIMENSION get_interlaced_row(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    gif_source_ptr sinfo = reinterpret_cast<gif_source_ptr>(source);
    const JDIMENSION r = sinfo->cur_row_number;
    JDIMENSION irow;
    switch (r & 7) {
        case 0:
            irow = r >> 3;
            break;
        case 4:
            irow = (r >> 3) + sinfo->pass2_offset;
            break;
        case 2:
        case 6:
            irow = (r >> 2) + sinfo->pass3_offset;
            break;
        default:
            irow = (r >> 1) + sinfo->pass4_offset;
            break;
    }
    JSAMPARRAY image_ptr = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                             sinfo->interlaced_image, irow, 1, FALSE);
    const JSAMPLE* in = image_ptr[0];
    JSAMPARRAY map = sinfo->colormap;
    JSAMPLE* out = sinfo->pub.buffer[0];
    for (JDIMENSION col = cinfo->image_width; col > 0; col--) {
        const int c = *in++;
        *out++ = map[0][c];
        *out++ = map[1][c];
        *out++ = map[2][c];
    }
    sinfo->cur_row_number++;
    return 1;
}

// First row request of an interlaced image: decodes all of it in file order.
JDIMENSION load_interlaced_image(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    gif_source_ptr sinfo = reinterpret_cast<gif_source_ptr>(source);
    jpeg_progress_mgr* progress = cinfo->progress;
    for (JDIMENSION row = 0; row < cinfo->image_height; row++) {
        if (progress) {
            progress->pass_counter = static_cast<long>(row);
            progress->pass_limit = static_cast<long>(cinfo->image_height);
            (*progress->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
        }
        JSAMPARRAY image_ptr = (*cinfo->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                 sinfo->interlaced_image, row, 1, TRUE);
        JSAMPLE* out = image_ptr[0];
        for (JDIMENSION col = cinfo->image_width; col > 0; col--)
            *out++ = static_cast<JSAMPLE>(LZWReadByte(sinfo));
    }
    const JDIMENSION h = cinfo->image_height;
    sinfo->pub.get_pixel_rows = get_interlaced_row;
    sinfo->cur_row_number = 0;
    sinfo->pass2_offset = (h + 7) / 8;
    sinfo->pass3_offset = sinfo->pass2_offset + (h + 3) / 8;
    sinfo->pass4_offset = sinfo->pass3_offset + (h + 1) / 4;
    return get_interlaced_row(cinfo, source);
}

uint32_t LM_to_uint(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

void start_input_gif(j_compress_ptr cinfo, cjpeg_source_ptr source)
{
    gif_source_ptr sinfo = reinterpret_cast<gif_source_ptr>(source);
    uint8_t hdrbuf[10];

    sinfo->colormap =
        (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kMapSize, 3);
    for (int c = 0; c < 3; c++) {
        for (int i = 0; i < kMapSize; i++)
            sinfo->colormap[c][i] = 0;
    }
    sinfo->transparent_index = -1;

    if (fread(hdrbuf, 1, 6, sinfo->pub.input_file) != 6)
        ERREXIT(cinfo, RVI_JERR_GIF_NOT);
    if (hdrbuf[0] != 'G' || hdrbuf[1] != 'I' || hdrbuf[2] != 'F')
        ERREXIT(cinfo, RVI_JERR_GIF_NOT);
    if ((hdrbuf[3] != '8' || hdrbuf[4] != '7' || hdrbuf[5] != 'a') &&
        (hdrbuf[3] != '8' || hdrbuf[4] != '9' || hdrbuf[5] != 'a'))
        TRACEMS3(cinfo, 1, RVI_JTRC_GIF_BADVERSION, hdrbuf[3], hdrbuf[4], hdrbuf[5]);

    // Logical screen descriptor: width, height, flags, background, aspect.
    if (fread(hdrbuf, 1, 7, sinfo->pub.input_file) != 7)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    const int aspectRatio = hdrbuf[6];
    if (aspectRatio != 0 && aspectRatio != 49)
        TRACEMS(cinfo, 1, RVI_JTRC_GIF_NONSQUARE);
    if (hdrbuf[4] & kColorMapFlag)
        ReadColorMap(sinfo, 2 << (hdrbuf[4] & 7));

    uint32_t width = 0;
    uint32_t height = 0;
    boolean is_interlaced = FALSE;
    for (;;) {
        const int c = ReadByte(sinfo);
        if (c == ';')
            ERREXIT(cinfo, RVI_JERR_GIF_IMAGENOTFOUND);
        if (c == '!') {
            DoExtension(sinfo);
            continue;
        }
        if (c != ',') {
            WARNMS1(cinfo, RVI_JWRN_GIF_CHAR, c);
            continue;
        }
        // Image descriptor: left, top, width, height, flags.
        if (fread(hdrbuf, 1, 9, sinfo->pub.input_file) != 9)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        width = LM_to_uint(hdrbuf + 4);
        height = LM_to_uint(hdrbuf + 6);
        is_interlaced = (hdrbuf[8] & kInterlaceFlag) != 0;
        if (hdrbuf[8] & kColorMapFlag)
            ReadColorMap(sinfo, 2 << (hdrbuf[8] & 7));
        sinfo->input_code_size = ReadByte(sinfo);
        if (sinfo->input_code_size < 2 || sinfo->input_code_size >= kMaxLzwBits)
            ERREXIT1(cinfo, RVI_JERR_GIF_CODESIZE, sinfo->input_code_size);
        break;
    }
    if (sinfo->transparent_index >= 0) {
        sinfo->colormap[0][sinfo->transparent_index] = 0;
        sinfo->colormap[1][sinfo->transparent_index] = 0;
        sinfo->colormap[2][sinfo->transparent_index] = 1;
    }
    if (width == 0 || height == 0)
        ERREXIT(cinfo, RVI_JERR_GIF_EMPTY);
    TRACEMS3(cinfo, 1, RVI_JTRC_GIF, static_cast<int>(width), static_cast<int>(height), 0);

    // Missing data reads as index 0, so the data must at least be able to code the announced
    // pixels: every code has input_code_size + 1 bits or more and stands for at most 4096 pixels.
    const int64_t pixels = int64_t(width) * height;
    const int64_t left = RVi_BytesLeft(sinfo->pub.input_file, sinfo->pub.file_size);
    if (!RVi_ImageSizeAllowed(width, height) ||
        pixels > left * 8 / (sinfo->input_code_size + 1) * kLzwTableSize)
        ERREXIT(cinfo, RVI_JERR_SIZE_EXCEEDS_DATA);

    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    sinfo->symbol_head =
        static_cast<UINT16*>((*cinfo->mem->alloc_large)(common, JPOOL_IMAGE, kLzwTableSize * sizeof(UINT16)));
    sinfo->symbol_tail =
        static_cast<UINT8*>((*cinfo->mem->alloc_large)(common, JPOOL_IMAGE, kLzwTableSize * sizeof(UINT8)));
    sinfo->symbol_stack =
        static_cast<UINT8*>((*cinfo->mem->alloc_large)(common, JPOOL_IMAGE, kLzwTableSize * sizeof(UINT8)));
    InitLZWCode(sinfo);

    if (is_interlaced) {
        sinfo->interlaced_image = (*cinfo->mem->request_virt_sarray)(
            common, JPOOL_IMAGE, FALSE, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), 1);
        sinfo->pub.get_pixel_rows = load_interlaced_image;
    } else {
        TRACEMS(cinfo, 1, RVI_JTRC_GIF_NONINTERLACED);
        sinfo->pub.get_pixel_rows = get_pixel_rows;
    }

    sinfo->pub.buffer =
        (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, static_cast<JDIMENSION>(width) * 3, 1);
    sinfo->pub.buffer_height = 1;

    cinfo->in_color_space = JCS_RGB;
    RVi_SetInputImage(cinfo, 3, width, height);
}

}  // namespace

cjpeg_source_ptr jinit_read_gif(j_compress_ptr cinfo)
{
    return RVi_NewSourceModule<gif_source_struct>(cinfo, start_input_gif);
}
