// EzImage: the simple image facade of the general image loader, which reads the files no image
// plug-in claims. Owns its raw pixel buffer. No general image library is built in yet, so Load
// reads nothing and answers 1; callers take the failure path.
#pragma once

#include <cstdint>

class EzImage {
public:
    EzImage();
    ~EzImage();

    EzImage(const EzImage&) = delete;
    EzImage& operator=(const EzImage&) = delete;

    // 0 when the file was read (mWidth and mHeight then give its size), else 1.
    int Load(const char* path);

    // Writes the pixels as native 32-bit ARGB words (alpha in the high byte, so the bytes blue,
    // green, red, alpha in memory) at the destination's row stride; bottomFirst puts the bottom
    // row first. Always 0; nothing is written without pixels.
    int CopyToARGB32(char* dst, unsigned rowBytes, bool bottomFirst);

    uint32_t mWidth;          // pixels per row of the loaded image
    uint32_t mHeight;         // rows
    uint32_t mBitsPerPixel;   // of mRawBuffer (32)
    int32_t mRowBytes;        // of mRawBuffer
    uint8_t* mRawBuffer;      // owns; ARGB32 words, null before a load
};
