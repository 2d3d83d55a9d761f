// The PNM reader (P1 to P6, plain and raw, maxval up to 65535) that the registry hands every file
// starting "P1" to "P6": our own, because FreeImage's overruns its buffers on damaged files. The
// source holds the checked header; Image decodes into a FreeImage bitmap laid out as FreeImage's
// own reader lays it out, so the QFIFreeImage over it gives the same rows as before. Owns nothing
// past the image it hands over.
#pragma once

#include "QFImage/QFImageWorld.h"

#include <string>

struct FIBITMAP;

// A PNM header that passed the checks: a known kind, sizes within the image limits, a maxval of 1
// to 65535, and a file long enough for the samples it announces.
struct QFIPnmHeader {
    std::string path;
    int kind = 0;           // the digit after 'P': 1 to 3 plain, 4 to 6 raw; bitmap, grey, RGB
    uint32_t width = 0;     // pixels
    uint32_t height = 0;    // rows
    uint32_t maxValue = 1;  // 1 for bitmaps
    long dataOffset = 0;    // the first byte of the samples
};

// The header of a PNM file, or false with the reason in *why (never null).
bool QFI_ReadPnmHeader(const char* path, QFIPnmHeader& header, const char** why);
// The file's samples in a new FreeImage bitmap the caller owns: 1-bit (palette black, white),
// 8-bit grey, 24-bit BGR, or FreeImage's 16-bit grey and RGB types above maxval 255; rows bottom
// first. Null with the reason in *why when a sample is missing, not a number or above maxval.
FIBITMAP* QFI_DecodePnm(const QFIPnmHeader& header, const char** why);

class QFIPnmSource : public QFImageSource {
public:
    explicit QFIPnmSource(const QFIPnmHeader& header) : mHeader(header) {}
    // From the header alone: bits per pixel 1, 8, 24, or 16 and 48 above maxval 255.
    int32_t ImageSize(int32_t index, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel) override;
    // A QFIFreeImage over the decoded bitmap; null (with a message naming the file) when it fails.
    QFImage* Image(int32_t index) override;
    std::string Failure() const override { return mFailure; }

private:
    QFIPnmHeader mHeader;
    std::string mFailure;
};
