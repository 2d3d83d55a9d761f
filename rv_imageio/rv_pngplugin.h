// The PNG plug-in of the image registry: reads every PNG colour type and depth into 8-bit alpha,
// red, green, blue and writes 32-bit images as 8-bit RGBA. Alpha passes through unchanged in both
// directions; a write may make premultiplied colour straight on the way. Plain functions; a read keeps its state behind its handle.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_writeerror.h"

// One read type "image/png" (png) and one write format "PNG" (png); other indices give null.
long PNG_ReadTypeCount();
const char* PNG_GetReadType(long type);
const char* PNG_GetReadExtn(long type);
long PNG_WriteTypeCount();
const char* PNG_GetWriteName(long type);
const char* PNG_GetWriteExtn(long type);

// Reads the header; maxSize has no effect (always full size). *hasAlpha is true for the colour
// types with an alpha channel (grey with alpha, RGB with alpha) only, although transparency chunks
// also give per-pixel alpha. False (no handle outstanding) for a missing, foreign or damaged file.
// On failure why (kRVi_ReadWhyBytes, or null) gets libpng's reason or the system's; without why
// libpng's message goes to standard error.
bool PNG_StartImgRead(long type, const char* path, long maxSize, unsigned long* handle, long* width,
                      long* height, bool* hasAlpha, char* why = nullptr);
// Decodes into dest (4 bytes per pixel, the announced size); releases the handle in every case.
// False when the data is damaged; dest's pixels are then undefined. why as for the start.
bool PNG_FinishImgRead(long type, unsigned long handle, RV_image* dest, char* why = nullptr);
void PNG_CancelImgRead(long type, unsigned long handle);
// Writes a 32-bit image as 8-bit RGBA, not interlaced, deflated by libdeflate; with premultiplied
// the file gets what PrepForBlackAlpha would make of the colour, the image itself is not changed.
// Type and quality have no effect. On failure *error (when given) holds the call that failed.
bool PNG_WriteImgFile(long type, const char* path, RV_image* image, bool premultiplied, int quality,
                      RV_WriteError* error = nullptr);
