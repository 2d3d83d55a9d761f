// The input-module interface of the BMP, GIF and Targa readers: a module object lives in a libjpeg
// compression object's image pool (libjpeg frees it), parses a file's header and hands out rows of
// 8-bit samples, top row first. Also the messages these modules raise through libjpeg's error manager.
//
// Call order (driven by the JPEG plug-in, see rv_jpegplugin_modules.cpp):
//   jinit_read_xxx(cinfo)                 module object, start_input and finish_input set
//   source->input_file / file_size set by the caller
//   start_input(cinfo, source)            header parsed; image size, components, colour space set
//   mem->realize_virt_arrays(cinfo)       whole-image arrays the module requested become usable
//   get_pixel_rows(cinfo, source) × height    source->buffer[0] holds the next row
//   finish_input(cinfo, source)
//
// Everything here is C-style: a libjpeg error leaves through longjmp, so no function of a module may
// hold an object with a destructor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

struct cjpeg_source_struct;
typedef cjpeg_source_struct* cjpeg_source_ptr;

struct cjpeg_source_struct {
    void (*start_input)(j_compress_ptr cinfo, cjpeg_source_ptr sinfo);
    // Delivers the next row into buffer[0] and returns the number of rows delivered (1).
    JDIMENSION (*get_pixel_rows)(j_compress_ptr cinfo, cjpeg_source_ptr sinfo);
    void (*finish_input)(j_compress_ptr cinfo, cjpeg_source_ptr sinfo);

    FILE* input_file;   // borrows; set by the caller before start_input
    int64_t file_size;  // bytes in input_file, to check the header's counts against the data

    JSAMPARRAY buffer;  // one row of image_width × input_components samples
    JDIMENSION buffer_height;
};

cjpeg_source_ptr jinit_read_bmp(j_compress_ptr cinfo);
cjpeg_source_ptr jinit_read_gif(j_compress_ptr cinfo);
cjpeg_source_ptr jinit_read_targa(j_compress_ptr cinfo);

// The end of each module's start_input: the image's size and samples per pixel, 8 bits each.
inline void RVi_SetInputImage(j_compress_ptr cinfo, int components, int64_t width, int64_t height)
{
    cinfo->input_components = components;
    cinfo->data_precision = 8;
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
}

inline void RVi_FinishNothing(j_compress_ptr, cjpeg_source_ptr) {}

// A module object in cinfo's image pool: Source starts with `pub` and has a `cinfo` member; the
// modules have nothing to do at finish_input.
template <class Source>
cjpeg_source_ptr RVi_NewSourceModule(j_compress_ptr cinfo, void (*start)(j_compress_ptr, cjpeg_source_ptr))
{
    Source* source = static_cast<Source*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(Source)));
    *source = Source{};
    source->cinfo = cinfo;
    source->pub.start_input = start;
    source->pub.finish_input = RVi_FinishNothing;
    return &source->pub;
}

// Message codes of the modules, beyond libjpeg's own (installed as its add-on message table).
enum RVi_ModuleMessage {
    RVI_JMSG_FIRSTADDONCODE = 1000,
    RVI_JERR_BMP_BADCMAP,
    RVI_JERR_BMP_BADDEPTH,
    RVI_JERR_BMP_BADHEADER,
    RVI_JERR_BMP_BADPLANES,
    RVI_JERR_BMP_COMPRESSED,
    RVI_JERR_BMP_EMPTY,
    RVI_JERR_BMP_NOT,
    RVI_JTRC_BMP,
    RVI_JTRC_BMP_MAPPED,
    RVI_JTRC_BMP_OS2,
    RVI_JTRC_BMP_OS2_MAPPED,
    RVI_JERR_GIF_CODESIZE,
    RVI_JERR_GIF_EMPTY,
    RVI_JERR_GIF_IMAGENOTFOUND,
    RVI_JERR_GIF_NOT,
    RVI_JTRC_GIF,
    RVI_JTRC_GIF_BADVERSION,
    RVI_JTRC_GIF_EXTENSION,
    RVI_JTRC_GIF_NONINTERLACED,
    RVI_JTRC_GIF_NONSQUARE,
    RVI_JWRN_GIF_BADDATA,
    RVI_JWRN_GIF_CHAR,
    RVI_JWRN_GIF_ENDCODE,
    RVI_JWRN_GIF_NOMOREDATA,
    RVI_JERR_TGA_BADCMAP,
    RVI_JERR_TGA_BADPARMS,
    RVI_JTRC_TGA,
    RVI_JTRC_TGA_GRAY,
    RVI_JTRC_TGA_MAPPED,
    RVI_JERR_SIZE_EXCEEDS_DATA,
    RVI_JMSG_LASTADDONCODE
};

// Points an error manager at the modules' message texts.
void RVi_InstallModuleMessages(jpeg_error_mgr* err);
