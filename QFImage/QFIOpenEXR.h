// The OpenEXR back end: a format that reads files with the OpenEXR magic number through the
// library's RGBA interface, its source and QFIOpenEXR, an image that decodes rows on demand from
// an input file it owns (no raw pixel block). Exceptions of the library pass through to callers.
#pragma once

#include "QFImage/QFImageWorld.h"

#include <ImfRgbaFile.h>
#include <memory>

class QFIOpenEXRFormat : public QFImageFormat {
public:
    bool IsSource() override { return true; }
    bool IsDestination() override { return true; }
    // Null for a file without the magic number (the library is not opened); an OpenEXR file the
    // library cannot open throws.
    QFImageSource* SourceFromFile(const char* path) override;
    // A destination that ignores the path and cannot write.
    QFImageDestination* DestinationFromFile(const char* path) override;
};

class QFIOpenEXRSource : public QFImageSource {
public:
    explicit QFIOpenEXRSource(std::unique_ptr<Imf::RgbaInputFile> file);
    ~QFIOpenEXRSource() override;
    int32_t Count() override;
    const char* Type() override { return "exr"; }
    // The data window's size and 16 bits per half channel, 32 per float or unsigned-int channel.
    int32_t ImageSize(int32_t index, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel) override;
    // A new image reading the file through an input file of its own; throws when it cannot be opened.
    QFImage* Image(int32_t index) override;

private:
    std::unique_ptr<Imf::RgbaInputFile> mFile;
};

class QFIOpenEXRDestination : public QFImageDestination {};

// Rows counted from the data window's top. Order eOrderRGBA, pixel type 4, 72 dpi.
class QFIOpenEXR : public QFImage {
public:
    explicit QFIOpenEXR(std::unique_ptr<Imf::RgbaInputFile> file);
    ~QFIOpenEXR() override;

    // Width x 16: nothing reads it, there is no raw block.
    int32_t RowBytes() const override;
    // Gamma-corrected bytes into 32-bit destinations, premultiplied linear floats into float RGB
    // bitmaps (96 bits, pixel type 4); nothing into others.
    void BlitTo(QFImage* dest, const QFIRect& rect) override;
    using QFImage::BlitTo;
    // Bytes red, green, blue, alpha: colour raised to the inverse gamma, alpha linear. A row the
    // library fails to read converts as zero.
    uint8_t* ScanLine(uint32_t row) override;
    // Floats alpha, red, green, blue, linear; read errors throw.
    float* ScanLineFloat(uint32_t row) override;
    float InverseGamma() const { return mInverseGamma; }

private:
    // Reads the row into the half row buffer (cleared first); null when it cannot be allocated.
    // Throws what the library throws.
    const Imf::Rgba* ReadRow(uint32_t row);
    // ReadRow with the library's read errors caught: the row then stays zero.
    const Imf::Rgba* ReadRowOrZero(uint32_t row);
    // A new input file on the same file: after a read error the old one fails every later read.
    void Reopen();
    uint8_t* LineBuffer();

    std::unique_ptr<Imf::RgbaInputFile> mFile;  // owns
    uint8_t* mLine = nullptr;                   // owns; width x 16 bytes
    Imf::Rgba* mHalfRow = nullptr;              // owns; width half RGBA pixels
    float mInverseGamma;
};
