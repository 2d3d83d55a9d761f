// QFIPsdWriter: writes an RGB, 8-bit Photoshop document: a merged image and optional layers, each
// channel PackBits-compressed where that is smaller. Borrows every image it writes; owns its file
// while WriteFile runs and the layer list's storage.
#pragma once

#include "QFImage/QFImage.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class QFIPsdWriter {
public:
    // One layer: its image (borrowed), name and visibility.
    struct OffscreenLayer {
        QFImage* image = nullptr;
        char name[256] = {};
        bool visible = true;
    };

    QFIPsdWriter();
    QFIPsdWriter(const QFIPsdWriter&) = delete;
    QFIPsdWriter& operator=(const QFIPsdWriter&) = delete;
    ~QFIPsdWriter();

    // Dots per inch stored in the resolution resource.
    void SetResolution(uint16_t horizontal, uint16_t vertical);
    // The flattened image (borrowed); without one the file holds a black image of the layers' size.
    void SetMergedImage(QFImage* image) { mMergedImage = image; }
    // Writes the whole file; false for a null path or a file that cannot be created.
    bool WriteFile(const char* path);
    void Close();
    bool IsOpen() const { return false; }

    // (0, 0, largest layer height, largest layer width).
    QFIRect GetEnclosure();

    // PackBits-encodes each row of a plane by itself: the per-row byte counts, the packed bytes, and
    // total = packed bytes + 4 x rows + 4.
    static void CompressChannelData(const uint8_t* plane, uint32_t rowLength, uint32_t rows,
                                    std::vector<uint16_t>& rowCounts, std::vector<uint8_t>& packed,
                                    uint32_t& total);
    // The image's 32-bit rows split into planes of width x height bytes by its channel order (an
    // absent alpha reads 255); count receives the plane size. False without rows.
    static bool UnPackOffScreenChannels(QFImage* image, uint32_t& count, std::vector<uint8_t>& red,
                                        std::vector<uint8_t>& green, std::vector<uint8_t>& blue,
                                        std::vector<uint8_t>& alpha);

    std::vector<OffscreenLayer> mLayers;  // the layers, in file order

private:
    void WritePascalString(const char* text, const char* description, int padSize);
    void WriteBuffer(const void* bytes, size_t size, const char* description);
    void WriteChar(uint8_t value, const char* description);
    void WriteInt16(int16_t value, const char* description);
    void WriteUInt16(uint16_t value, const char* description);
    void WriteInt32(int32_t value, const char* description);
    void WriteUInt32(uint32_t value, const char* description);
    void EnsureBigEndian(int32_t& value) const;
    void EnsureBigEndian(int16_t& value) const;
    void EnsureBigEndian(uint16_t& value) const;
    void EnsureBigEndian(uint32_t& value) const;

    void WriteHeader();
    void WriteColorModeData();
    void WriteImageResources();
    void WriteLayerAndMask();
    void WriteLayerRecord(int32_t index);
    void WriteLayerPixelData(int32_t index);
    // One layer channel, compressed when smaller; the record's length at lengthOffset is rewritten.
    void SaveChannelData(const uint8_t* plane, uint32_t rowLength, uint32_t rows, long lengthOffset);
    void WriteImageData();

    char mPath[512] = {};
    FILE* mFile = nullptr;                           // owns while WriteFile runs
    bool mSwap = true;                               // integers are written big-endian
    QFImage* mMergedImage = nullptr;                 // borrows
    std::vector<std::vector<long>> mChannelOffsets;  // per layer, the file offset of each length
    uint16_t mLayerCount = 0;
    uint16_t mDpiX = 72;
    uint16_t mDpiY = 72;
};
