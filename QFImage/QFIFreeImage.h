// The FreeImage back end: a format that reads every file type FreeImage recognises, its source (one
// decoded bitmap cached between ImageSize and Image) and QFIFreeImage, an image over a FreeImage
// bitmap that it owns together with its conversion line buffer.
#pragma once

#include "QFImage/QFImageWorld.h"

#include <string>

struct FIBITMAP;
struct tagRGBQUAD;

// Decodes a file of a FreeImage type (FREE_IMAGE_FORMAT) with the load flags: the header first where
// the decoder can, so a size beyond 65535 pixels a side or 2^27 pixels is refused before anything is
// allocated (nor a PCX, Radiance or XPM picture too large for the file's bytes), and a file that
// ends early is refused rather than filled in. Null on any failure.
// Files FreeImage never sees are refused first: OpenEXR and PNM, by type or by magic bytes, go to
// our own readers, X bitmaps and Amiga IFF nowhere; a Photoshop file's header and packed rows must
// fit the image limits and its size, and a TGA, Sun raster, uncompressed BMP, DDS or SGI file must
// be long enough for the pixels its header claims. why (when given) gets the reason of a failure.
FIBITMAP* QFI_DecodeFreeImage(int fileType, const char* path, int flags, std::string* why = nullptr);
// Whether a file of the FreeImage type may be handed to FreeImage at all (the checks above); why
// (when given) gets the reason it may not.
bool QFI_FreeImageMayDecode(int fileType, const char* path, std::string* why = nullptr);
// FreeImage's type of the file from its bytes, else from its name; -1 when neither tells.
int QFI_FreeImageFileType(const char* path);

class QFIFreeImageFormat : public QFImageFormat {
public:
    QFIFreeImageFormat();  // initialises FreeImage
    ~QFIFreeImageFormat() override;
    bool IsSource() override { return true; }
    bool IsDestination() override { return true; }
    // Null when FreeImage does not recognise the file's bytes or may not decode it.
    QFImageSource* SourceFromFile(const char* path) override;
    // Always a destination, holding the path.
    QFImageDestination* DestinationFromFile(const char* path) override;
};

class QFIFreeImageSource : public QFImageSource {
public:
    QFIFreeImageSource(const char* path, int fileType);
    ~QFIFreeImageSource() override;
    // Decodes the file (no size-only query exists) and keeps the bitmap for Image(index); 1 when it
    // cannot be decoded, with a message naming the file unless kept quiet.
    int32_t ImageSize(int32_t index, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel) override;
    // Hands over the bitmap ImageSize kept for the index, else decodes (accurate decoding for JPEG).
    QFImage* Image(int32_t index) override;
    std::string Failure() const override { return mFailure; }

private:
    void DropCached();
    // The decode failed: why kept, and said unless kept quiet.
    void Failed(const std::string& why);

    std::string mPath;
    std::string mFailure;
    int mFileType;                // FreeImage's FREE_IMAGE_FORMAT of the file
    FIBITMAP* mCached = nullptr;  // owns
    int32_t mCachedIndex = -1;
};

class QFIFreeImageDestination : public QFImageDestination {
public:
    explicit QFIFreeImageDestination(const char* path) : mPath(path) {}

private:
    std::string mPath;
};

// Rows are turned on the way out: FreeImage keeps the bottom row first. Order eOrderBGRA.
class QFIFreeImage : public QFImage {
public:
    explicit QFIFreeImage(FIBITMAP* bitmap);  // takes ownership
    ~QFIFreeImage() override;

    // Bits per pixel / 8 for standard bitmaps, else 4.
    int32_t Channels() const override;
    uint8_t* RawData() override;
    void BlitTo(QFImage* dest, const QFIRect& rect) override;
    using QFImage::BlitTo;
    uint8_t* ScanLine(uint32_t row) override;
    // Bytes blue, green, red, alpha; converted rows share the line buffer with float rows.
    uint32_t* ScanLine32(uint32_t row) override;
    // Floats alpha, red, green, blue; 16-bit samples divided by 65,525.
    float* ScanLineFloat(uint32_t row) override;
    // Box-filtered to the new size; nothing changes when FreeImage cannot.
    void Resize(uint32_t width, uint32_t height) override;

private:
    // Takes the bitmap's geometry and format into the fields.
    void Adopt(FIBITMAP* bitmap);
    // The conversion buffer of width x 16 bytes, allocated on first need.
    uint8_t* LineBuffer();

    FIBITMAP* mBitmap = nullptr;     // owns
    int mImageType = 0;              // FreeImage's FREE_IMAGE_TYPE
    uint8_t* mLine = nullptr;        // owns; width x 16 bytes
    bool m565 = false;               // 16-bit pixels are 5-6-5, else 5-5-5
    tagRGBQUAD* mPalette = nullptr;  // borrows from mBitmap; below 16 bits per pixel
};
