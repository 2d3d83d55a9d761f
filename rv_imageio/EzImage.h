// EzImage: the simple image facade of the general image loader, which reads the files no image
// plug-in claims (TIFF, flattened Photoshop files, WebP and every other format FreeImage reads).
// Owns the decoded bitmap in the depth the file has; CopyToARGB32 converts it when asked.
#pragma once

#include <cstdint>

struct FIBITMAP;

class EzImage {
public:
    EzImage();
    ~EzImage();

    EzImage(const EzImage&) = delete;
    EzImage& operator=(const EzImage&) = delete;

    // 0 when the file was read (mWidth, mHeight and mBitsPerPixel then describe it), else 1: a file
    // FreeImage does not recognise, cannot read, or finds damaged or cut short. A failed load
    // leaves the facade empty.
    int Load(const char* path);

    // Writes the pixels as native 32-bit ARGB words (alpha in the high byte, so the bytes blue,
    // green, red, alpha in memory) at the destination's row stride, the top row first unless
    // bottomFirst. Every depth converts: 1 to 32 bits per pixel with palettes and transparency, 16
    // bits per sample scaled down to 8, float images tone-mapped, other sample types scaled
    // linearly into 0..255. 0 on success, 1 without pixels or when the conversion has no memory.
    int CopyToARGB32(char* dst, unsigned rowBytes, bool bottomFirst);

    uint32_t mWidth;         // pixels per row of the loaded image
    uint32_t mHeight;        // rows
    uint32_t mBitsPerPixel;  // of the loaded bitmap, as the file gave it

private:
    void Release();

    FIBITMAP* fBitmap;  // owns; null before a load and after a failed one
};
