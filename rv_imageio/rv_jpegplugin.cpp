/*
 * Routes each image call to the routine for its format and turns libjpeg's fatal errors into
 * ordinary false returns. The type index selects both a table row and a switch case, so the two
 * must stay in the same order. A start call yields a handle that goes back, with the same type, to
 * either finish or cancel. The format routines run their libjpeg work through RVi_JpegProtect,
 * whose recovery point my_error_exit jumps to.
 */
#include "rv_imageio/rv_jpegplugin.h"

#include "rv_imageio/rv_jpegplugin_internal.h"

namespace {

struct ReadType {
    const char* mime;
    const char* extension;
};
const ReadType kReadTypes[] = {
    {"image/jpeg", "jpg"},
    {"image/x-bmp", "bmp"},
    {"image/gif", "gif"},
    {"image/x-targa", "tga"},
};

struct WriteType {
    const char* name;
    const char* extension;
};
const WriteType kWriteTypes[] = {
    {"JPEG", "jpg"},
    {"BMP", "bmp"},
    {"Targa", "tga"},
};

// Counted from the table, so the range checks follow an added row by themselves; the switches
// below do not and need a new case.
constexpr long kReadCount = sizeof(kReadTypes) / sizeof(kReadTypes[0]);
constexpr long kWriteCount = sizeof(kWriteTypes) / sizeof(kWriteTypes[0]);

}  // namespace

// ---- Error manager ----

void my_error_exit(j_common_ptr cinfo)
{
    // The cast holds because pub is the first member of RVi_JpegError.
    RVi_JpegError* err = reinterpret_cast<RVi_JpegError*>(cinfo->err);
    if (err->keep)
        (*cinfo->err->format_message)(cinfo, err->message);
    else
        (*cinfo->err->output_message)(cinfo);
    // libjpeg requires that error_exit never return to it, so control leaves by the jump.
    longjmp(err->recovery, 1);
}

void RVi_InitJpegError(RVi_JpegError* err)
{
    // Comes first because it fills in the whole manager and would overwrite a handler set earlier.
    jpeg_std_error(&err->pub);
    err->pub.error_exit = my_error_exit;
    err->keep = false;
    // An empty message makes RVi_GiveJpegFailure use its fallback text.
    err->message[0] = '\0';
    RVi_InstallModuleMessages(&err->pub);
}

bool RVi_JpegProtect(RVi_JpegError* err, void (*work)(void* context), void* context)
{
    // setjmp gives 0 on the first pass and 1 after the jump from my_error_exit. The recovery point
    // is valid only until this function returns.
    if (setjmp(err->recovery))
        return false;
    work(context);
    return true;
}

// ---- Type tables ----

long JPEG_ReadTypeCount()
{
    return kReadCount;
}

const char* JPEG_GetReadType(long type)
{
    return type >= 0 && type < kReadCount ? kReadTypes[type].mime : nullptr;
}

const char* JPEG_GetReadExtn(long type)
{
    return type >= 0 && type < kReadCount ? kReadTypes[type].extension : nullptr;
}

long JPEG_WriteTypeCount()
{
    return kWriteCount;
}

const char* JPEG_GetWriteName(long type)
{
    return type >= 0 && type < kWriteCount ? kWriteTypes[type].name : nullptr;
}

const char* JPEG_GetWriteExtn(long type)
{
    return type >= 0 && type < kWriteCount ? kWriteTypes[type].extension : nullptr;
}

// ---- Entry points ----

bool JPEG_StartImgRead(long type, const char* path, long maxSize, unsigned long* handle, long* width,
                       long* height, bool* hasAlpha, char* why)
{
    if (!path || !handle || !width || !height || !hasAlpha)
        return false;
    switch (type) {
        case 0:
            return StartReadJPEG(type, path, maxSize, handle, width, height, hasAlpha, why);
        case 1:
            return StartReadBMP(type, path, maxSize, handle, width, height, hasAlpha, why);
        case 2:
            return StartReadGIF(type, path, maxSize, handle, width, height, hasAlpha, why);
        case 3:
            return StartReadTGA(type, path, maxSize, handle, width, height, hasAlpha, why);
        default:
            return false;
    }
}

// The alpha of each format is set while the rows are converted (rv_jpegplugin_jpeg.cpp and
// rv_jpegplugin_modules.cpp): 255 everywhere, GIF marker-coloured pixels 0.
bool JPEG_FinishImgRead(long type, unsigned long handle, RV_image* dest, char* why)
{
    switch (type) {
        case 0:
            return FinishReadJPEG(type, handle, dest, why);
        // These three share one handle layout, which differs from JPEG's, so a wrong type would
        // misread the record.
        case 1:
        case 2:
        case 3:
            return FinishReadModule(type, handle, dest, why);
        default:
            return false;
    }
}

void JPEG_CancelImgRead(long type, unsigned long handle)
{
    switch (type) {
        case 0:
            CancelReadJPEG(type, handle);
            break;
        case 1:
        case 2:
        case 3:
            CancelReadModule(type, handle);
            break;
        default:
            break;
    }
}

bool JPEG_WriteImgFile(long type, const char* path, RV_image* image, bool flag, int quality,
                       RV_WriteError* error)
{
    // Stands in when the caller wants no details, since the writers need a non-null error.
    RV_WriteError unused;
    if (!error)
        error = &unused;
    switch (type) {
        case 0:
            return WriteJPEG(type, path, image, flag, quality, error);
        case 1:
            return WriteBMP(type, path, image, flag, error);
        case 2:
            return WriteTGA(type, path, image, flag, error);
        default:
            return error->Set(EINVAL, "write", path ? path : "");
    }
}
