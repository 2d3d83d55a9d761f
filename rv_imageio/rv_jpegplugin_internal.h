// What the JPEG plug-in's source files share: the libjpeg error manager that turns a fatal error
// into a return to the caller, the read handles, and the per-format read and write routines.
//
// Error recovery: every libjpeg call runs inside RVi_JpegProtect, the only function that calls
// setjmp. my_error_exit longjmps back there, so the work functions called inside must be plain
// C-style code holding no object with a destructor.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_writeerror.h"
#include "rv_imageio/rv_cdjpeg.h"
#include "rv_imageio/rv_imagelimits.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

struct RVi_JpegError {
    jpeg_error_mgr pub;  // must be first: libjpeg hands out &pub
    jmp_buf recovery;    // set by RVi_JpegProtect
    bool keep;           // the message goes into message for the caller, not to standard error
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's error exit: prints the message through the manager (or, with keep, formats it into
// message), then returns to the recovery point.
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
// cinfo, keeping its messages when why is given; null, with nothing left open and why told, when
// memory or the file is missing.
template <typename Handle>
Handle* RVi_NewReadHandle(const char* path, char* why)
{
    Handle* h = static_cast<Handle*>(calloc(1, sizeof(Handle)));
    if (!h) {
        RVi_GiveReadFailure(why, "out of memory");
        return nullptr;
    }
    h->file = fopen(path, "rb");
    if (!h->file) {
        RVi_GiveReadFailure(why, strerror(errno));
        free(h);
        return nullptr;
    }
    h->fileSize = RVi_FileSize(h->file);
    RVi_InitJpegError(&h->err);
    h->err.keep = why != nullptr;
    h->cinfo.err = &h->err.pub;
    return h;
}

// A read that libjpeg or the size checks ended: its kept message, else fallback, into why.
inline bool RVi_GiveJpegFailure(const RVi_JpegError& err, const char* fallback, char* why)
{
    return RVi_GiveReadFailure(why, err.message[0] ? err.message : fallback);
}

bool StartReadJPEG(long type, const char* path, long maxSize, unsigned long* handle, long* width,
                   long* height, bool* hasAlpha, char* why);
bool FinishReadJPEG(long type, unsigned long handle, RV_image* dest, char* why);
void CancelReadJPEG(long type, unsigned long handle);

bool StartReadBMP(long type, const char* path, long maxSize, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha, char* why);
bool StartReadGIF(long type, const char* path, long maxSize, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha, char* why);
bool StartReadTGA(long type, const char* path, long maxSize, unsigned long* handle, long* width, long* height,
                  bool* hasAlpha, char* why);
// One routine for the three module formats.
bool FinishReadModule(long type, unsigned long handle, RV_image* dest, char* why);
void CancelReadModule(long type, unsigned long handle);

// error (never null) takes the call that failed.
bool WriteJPEG(long type, const char* path, RV_image* image, bool flag, int quality, RV_WriteError* error);
bool WriteBMP(long type, const char* path, RV_image* image, bool flag, RV_WriteError* error);
bool WriteTGA(long type, const char* path, RV_image* image, bool flag, RV_WriteError* error);
