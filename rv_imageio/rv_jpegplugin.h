// The JPEG plug-in of the image registry: reads JPEG, BMP, GIF and Targa files and writes JPEG, BMP
// and Targa files, all as 32-bit images with the bytes alpha, red, green, blue. Plain functions; each
// read keeps its state in the heap record behind its handle, which the finish or cancel call frees.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_writeerror.h"

// Local read types: 0 JPEG "image/jpeg" (jpg), 1 BMP "image/x-bmp" (bmp), 2 GIF "image/gif" (gif),
// 3 Targa "image/x-targa" (tga). Write types: 0 "JPEG" (jpg), 1 "BMP" (bmp), 2 "Targa" (tga).
// Other indices give null texts and false.
long JPEG_ReadTypeCount();
const char* JPEG_GetReadType(long type);
const char* JPEG_GetReadExtn(long type);
long JPEG_WriteTypeCount();
const char* JPEG_GetWriteName(long type);
const char* JPEG_GetWriteExtn(long type);

// Opens the file and reads its header. JPEG files larger than maxSize (> 0) are decoded at 1/2,
// 1/4 or 1/8 scale, never below maxSize on the longer side; the other formats ignore maxSize.
// *hasAlpha is always false. False (no handle outstanding) for a missing, foreign or damaged file.
// On failure why (kRVi_ReadWhyBytes, or null) gets libjpeg's message or the system's reason;
// without why libjpeg's message goes to standard error.
bool JPEG_StartImgRead(long type, const char* path, long maxSize, unsigned long* handle, long* width,
                       long* height, bool* hasAlpha, char* why = nullptr);
// Decodes into dest (32 bits, the announced size) and releases the handle in every case. Alpha is
// 255, except 0 for GIF pixels of the transparent marker colour red 0, green 0, blue 1. why as for
// the start.
bool JPEG_FinishImgRead(long type, unsigned long handle, RV_image* dest, char* why = nullptr);
void JPEG_CancelImgRead(long type, unsigned long handle);
// Writes a 32-bit image; quality (1 to 100) is used by JPEG; flag has no effect. On failure *error
// (when given) holds the call that failed.
bool JPEG_WriteImgFile(long type, const char* path, RV_image* image, bool flag, int quality,
                       RV_WriteError* error = nullptr);
