// FreeImage, loaded on its first use (rv_base/rv_lazylibrary.h): with the codec libraries below it
// (RAW, JPEG XR, JPEG 2000, WebP, ...) it would otherwise be mapped and relocated at every start,
// also for renders that read no image. Include this header instead of <FreeImage.h>: it renames
// each FreeImage function the program calls to the loaded table's entry. A new function goes into
// QFI_FREEIMAGE_FUNCTIONS and gets its #define below.
#pragma once

#include "rv_base/rv_lazylibrary.h"

#include <FreeImage.h>

// One entry to a line; clang-format would run them together.
// clang-format off
#define QFI_FREEIMAGE_FUNCTIONS(X)               \
    X(FreeImage_AcquireMemory)                   \
    X(FreeImage_AllocateT)                       \
    X(FreeImage_Clone)                           \
    X(FreeImage_CloseMemory)                     \
    X(FreeImage_ConvertFromRawBits)              \
    X(FreeImage_ConvertLine16To32_555)           \
    X(FreeImage_ConvertLine16To32_565)           \
    X(FreeImage_ConvertLine1To32)                \
    X(FreeImage_ConvertLine1To32MapTransparency) \
    X(FreeImage_ConvertLine24To32)               \
    X(FreeImage_ConvertLine4To32)                \
    X(FreeImage_ConvertLine4To32MapTransparency) \
    X( FreeImage_ConvertLine8To32)               \
    X(FreeImage_ConvertLine8To32MapTransparency) \
    X(FreeImage_ConvertTo24Bits)                 \
    X(FreeImage_ConvertTo32Bits)                 \
    X(FreeImage_ConvertToRGBF)                   \
    X( FreeImage_ConvertToStandardType)          \
    X(FreeImage_DeInitialise)                    \
    X(FreeImage_FIFSupportsNoPixels)             \
    X(FreeImage_FIFSupportsReading)              \
    X(FreeImage_GetBPP)                          \
    X(FreeImage_GetBits)                         \
    X(FreeImage_GetFIFFromFilename)              \
    X(FreeImage_GetFileType)                     \
    X(FreeImage_GetGreenMask)                    \
    X(FreeImage_GetHeight)                       \
    X(FreeImage_GetImageType)                    \
    X(FreeImage_GetPalette)                      \
    X(FreeImage_GetPitch)                        \
    X(FreeImage_GetScanLine)                     \
    X(FreeImage_GetTransparencyCount)            \
    X(FreeImage_GetTransparencyTable)            \
    X(FreeImage_GetWidth)                        \
    X(FreeImage_HasPixels)                       \
    X(FreeImage_Initialise)                      \
    X(FreeImage_IsTransparent)                   \
    X(FreeImage_LoadFromHandle)                  \
    X(FreeImage_OpenMemory)                      \
    X(FreeImage_Rescale)                         \
    X(FreeImage_Save)                            \
    X(FreeImage_SaveToMemory)                    \
    X(FreeImage_SetDotsPerMeterX)                \
    X(FreeImage_SetDotsPerMeterY)                \
    X(FreeImage_SetOutputMessage)                \
    X(FreeImage_TmoDrago03)                      \
    X(FreeImage_Unload)
// clang-format on

// The table, the library loaded by the first call from any thread.
RV_LAZY_DECLARE(QFIFreeImageLibrary, QFIFreeImageFunctions, QFI_FREEIMAGE_FUNCTIONS)

#ifndef QFI_FREEIMAGE_TABLE_ITSELF
#define FreeImage_AcquireMemory QFIFreeImageFunctions().FreeImage_AcquireMemory
#define FreeImage_AllocateT QFIFreeImageFunctions().FreeImage_AllocateT
#define FreeImage_Clone QFIFreeImageFunctions().FreeImage_Clone
#define FreeImage_CloseMemory QFIFreeImageFunctions().FreeImage_CloseMemory
#define FreeImage_ConvertFromRawBits QFIFreeImageFunctions().FreeImage_ConvertFromRawBits
#define FreeImage_ConvertLine16To32_555 QFIFreeImageFunctions().FreeImage_ConvertLine16To32_555
#define FreeImage_ConvertLine16To32_565 QFIFreeImageFunctions().FreeImage_ConvertLine16To32_565
#define FreeImage_ConvertLine1To32 QFIFreeImageFunctions().FreeImage_ConvertLine1To32
#define FreeImage_ConvertLine1To32MapTransparency \
    QFIFreeImageFunctions().FreeImage_ConvertLine1To32MapTransparency
#define FreeImage_ConvertLine24To32 QFIFreeImageFunctions().FreeImage_ConvertLine24To32
#define FreeImage_ConvertLine4To32 QFIFreeImageFunctions().FreeImage_ConvertLine4To32
#define FreeImage_ConvertLine4To32MapTransparency \
    QFIFreeImageFunctions().FreeImage_ConvertLine4To32MapTransparency
#define FreeImage_ConvertLine8To32 QFIFreeImageFunctions().FreeImage_ConvertLine8To32
#define FreeImage_ConvertLine8To32MapTransparency \
    QFIFreeImageFunctions().FreeImage_ConvertLine8To32MapTransparency
#define FreeImage_ConvertTo24Bits QFIFreeImageFunctions().FreeImage_ConvertTo24Bits
#define FreeImage_ConvertTo32Bits QFIFreeImageFunctions().FreeImage_ConvertTo32Bits
#define FreeImage_ConvertToRGBF QFIFreeImageFunctions().FreeImage_ConvertToRGBF
#define FreeImage_ConvertToStandardType QFIFreeImageFunctions().FreeImage_ConvertToStandardType
#define FreeImage_DeInitialise QFIFreeImageFunctions().FreeImage_DeInitialise
#define FreeImage_FIFSupportsNoPixels QFIFreeImageFunctions().FreeImage_FIFSupportsNoPixels
#define FreeImage_FIFSupportsReading QFIFreeImageFunctions().FreeImage_FIFSupportsReading
#define FreeImage_GetBPP QFIFreeImageFunctions().FreeImage_GetBPP
#define FreeImage_GetBits QFIFreeImageFunctions().FreeImage_GetBits
#define FreeImage_GetFIFFromFilename QFIFreeImageFunctions().FreeImage_GetFIFFromFilename
#define FreeImage_GetFileType QFIFreeImageFunctions().FreeImage_GetFileType
#define FreeImage_GetGreenMask QFIFreeImageFunctions().FreeImage_GetGreenMask
#define FreeImage_GetHeight QFIFreeImageFunctions().FreeImage_GetHeight
#define FreeImage_GetImageType QFIFreeImageFunctions().FreeImage_GetImageType
#define FreeImage_GetPalette QFIFreeImageFunctions().FreeImage_GetPalette
#define FreeImage_GetPitch QFIFreeImageFunctions().FreeImage_GetPitch
#define FreeImage_GetScanLine QFIFreeImageFunctions().FreeImage_GetScanLine
#define FreeImage_GetTransparencyCount QFIFreeImageFunctions().FreeImage_GetTransparencyCount
#define FreeImage_GetTransparencyTable QFIFreeImageFunctions().FreeImage_GetTransparencyTable
#define FreeImage_GetWidth QFIFreeImageFunctions().FreeImage_GetWidth
#define FreeImage_HasPixels QFIFreeImageFunctions().FreeImage_HasPixels
#define FreeImage_Initialise QFIFreeImageFunctions().FreeImage_Initialise
#define FreeImage_IsTransparent QFIFreeImageFunctions().FreeImage_IsTransparent
#define FreeImage_LoadFromHandle QFIFreeImageFunctions().FreeImage_LoadFromHandle
#define FreeImage_OpenMemory QFIFreeImageFunctions().FreeImage_OpenMemory
#define FreeImage_Rescale QFIFreeImageFunctions().FreeImage_Rescale
#define FreeImage_Save QFIFreeImageFunctions().FreeImage_Save
#define FreeImage_SaveToMemory QFIFreeImageFunctions().FreeImage_SaveToMemory
#define FreeImage_SetDotsPerMeterX QFIFreeImageFunctions().FreeImage_SetDotsPerMeterX
#define FreeImage_SetDotsPerMeterY QFIFreeImageFunctions().FreeImage_SetDotsPerMeterY
#define FreeImage_SetOutputMessage QFIFreeImageFunctions().FreeImage_SetOutputMessage
#define FreeImage_TmoDrago03 QFIFreeImageFunctions().FreeImage_TmoDrago03
#define FreeImage_Unload QFIFreeImageFunctions().FreeImage_Unload
#endif
