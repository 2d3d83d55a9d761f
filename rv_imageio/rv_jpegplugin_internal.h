// What the JPEG plug-in's source files share: the libjpeg error manager that turns a fatal error
// into a return to the caller, the read handles, and the per-format read and write routines.
//
// Error recovery: every libjpeg call runs inside RVi_JpegProtect, the only function that calls
// setjmp. my_error_exit longjmps back there, so the work functions called inside must be plain
// C-style code holding no object with a destructor.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_imageio/rv_cdjpeg.h"
#include "rv_imageio/rv_imagelimits.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

struct RVi_JpegError {
    jpeg_error_mgr pub;  // must be first: libjpeg hands out &pub
    jmp_buf recovery;    // set by RVi_JpegProtect
};

// libjpeg's error exit: prints the message through the manager, then returns to the recovery point.
void my_error_exit(j_common_ptr cinfo);

// Standard manager with my_error_exit and the input modules' message texts.
void RVi_InitJpegError(RVi_JpegError* err);

// Runs work(context); false when a libjpeg error ended it early.
bool RVi_JpegProtect(RVi_JpegError* err, void (*work)(void* context), void* context);

// JPEG read handle (heap, plain data).
struct RVi_JpegReadHandle {
    FILE* file;                    // owns
    jpeg_decompress_struct cinfo;  // owns (destroyed with the handle)
    RVi_JpegError err;
    int64_t fileSize;
};

// BMP, GIF and Targa read handle (heap, plain data).
struct RVi_ModuleReadHandle {
    FILE* file;                  // owns
    jpeg_compress_struct cinfo;  // owns; its image pool holds the module object
    RVi_JpegError err;
    cjpeg_source_ptr source;  // the input module (in cinfo's pool)
    int64_t fileSize;
};

// A zeroed read handle of either kind with its file open for reading and its error manager in
// cinfo; null, with nothing left open, when memory or the file is missing.
template <typename Handle>
Handle* RVi_NewReadHandle(const char* path)
{
    Handle* h = static_cast<Handle*>(calloc(1, sizeof(Handle)));
    if (!h)
        return nullptr;
    h->file = fopen(path, "rb");
    if (!h->file) {
        free(h);
        return nullptr;
    }
    h->fileSize = RVi_FileSize(h->file);
    RVi_InitJpegError(&h->err);
    h->cinfo.err = &h->err.pub;
    return h;
}

bool StartReadJPEG(long type, const char* path, long maxSize, unsigned long* handle, long* width,
                   long* height, bool* hasAlpha);
bool FinishReadJPEG(long type, unsigned long handle, RV_image* dest);
void CancelReadJPEG(long type, unsigned long handle);

bool StartReadBMP(long type, const char* path, long maxSize, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha);
bool StartReadGIF(long type, const char* path, long maxSize, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha);
bool StartReadTGA(long type, const char* path, long maxSize, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha);
// One routine for the three module formats.
bool FinishReadModule(long type, unsigned long handle, RV_image* dest);
void CancelReadModule(long type, unsigned long handle);

bool WriteJPEG(long type, const char* path, RV_image* image, bool flag, int quality);
bool WriteBMP(long type, const char* path, RV_image* image, bool flag);
bool WriteTGA(long type, const char* path, RV_image* image, bool flag);
