// The largest image any reader of this library decodes, and the helpers every reader uses to check
// a file's announced size against its data before anything is allocated. Header only; owns nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// An image of at most 2^27 pixels (512 MiB at 32 bits per pixel), no side above 65535 pixels.
constexpr int64_t kRVi_MaxImageSide = 65535;
constexpr int64_t kRVi_MaxImagePixels = int64_t(1) << 27;

// Cap on the memory one libjpeg object may take for its whole-image arrays and progressive
// coefficients (bytes); beyond it libjpeg stops with an error instead of allocating.
constexpr long kRVi_JpegMemoryLimit = 1024L * 1024L * 1024L;

// Whether a width × height image may be decoded at all (both sides positive and within the caps).
inline bool RVi_ImageSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kRVi_MaxImageSide && height <= kRVi_MaxImageSide &&
           width * height <= kRVi_MaxImagePixels;
}

// Bytes in an open file (its position is kept), or -1 when it cannot be told.
inline int64_t RVi_FileSize(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0)
        return -1;
    return size;
}

// Bytes from the file's position to its end, or 0 when it cannot be told.
inline int64_t RVi_BytesLeft(FILE* file, int64_t fileSize)
{
    const long here = std::ftell(file);
    if (here < 0 || fileSize < here)
        return 0;
    return fileSize - here;
}

// The room a reader's why buffer has (bytes, with the terminating zero): a reader given one puts
// there why it gave up, where it would otherwise print its library's message itself.
constexpr size_t kRVi_ReadWhyBytes = 256;

// Puts text into why (when given, cut to fit) and answers false, for a reader's failed return.
inline bool RVi_GiveReadFailure(char* why, const char* text)
{
    if (why)
        std::snprintf(why, kRVi_ReadWhyBytes, "%s", text ? text : "");
    return false;
}
