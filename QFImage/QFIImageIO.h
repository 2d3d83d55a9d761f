// The system image format: files the platform's own image decoder reads. Ours decodes netpbm PAM
// files (8-bit RGB, RGB with alpha, grey, grey with alpha), which FreeImage does not know. The source
// owns the parsed file; QFIImageIO owns its premultiplied pixel block and line buffer.
#pragma once

#include "QFImage/QFImageWorld.h"

#include <memory>

struct QFIPamFile;   // a parsed PAM header: where the samples are and how they are laid out
struct QFIPamImage;  // a PAM file's decoded samples, as stored in the file

class QFIImageIOFormat : public QFImageFormat {
public:
    bool IsSource() override { return true; }
    // Null unless the file starts with a PAM header this decoder reads.
    QFImageSource* SourceFromFile(const char* path) override;
};

class QFIImageIOSource : public QFImageSource {
public:
    explicit QFIImageIOSource(std::unique_ptr<QFIPamFile> file);
    ~QFIImageIOSource() override;
    int32_t Count() override;
    const char* Type() override { return "pct"; }
    // Decodes the image to learn its size: 32 bits per pixel; 3 when it cannot be decoded.
    int32_t ImageSize(int32_t index, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel) override;
    QFImage* Image(int32_t index) override;

private:
    // The decoded image at the index; null past Count or when the samples cannot be read.
    std::unique_ptr<QFIPamImage> Decode(int32_t index);

    std::unique_ptr<QFIPamFile> mFile;  // owns
};

// Bytes blue, green, red, alpha with colour premultiplied by alpha, rows top first (eOrderBGRA).
class QFIImageIO : public QFImage {
public:
    explicit QFIImageIO(std::unique_ptr<QFIPamImage> image);  // takes ownership
    ~QFIImageIO() override;
    uint8_t* RawData() override { return mPixels; }
    // The raw row with each pixel's bytes reversed: alpha, red, green, blue.
    uint32_t* ScanLine32(uint32_t row) override;

private:
    uint8_t* mPixels = nullptr;  // owns; height x row bytes; null when it could not be allocated
    uint8_t* mLine = nullptr;    // owns; width x 4 bytes
};
