// RV_PsdReader: the framework's view of a layered Photoshop file (plain or gzip-compressed): layer
// names, blend keys, opacities, flags, group markers and rectangles, and one layer at a time as a
// 32-bit image with the layer's opacity in its alpha. Owns one ytPSD parser; borrows the images it
// fills.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_rect.h"

#include <memory>

class ytPSD;

// Results: 0, -2 layer index out of range, -5 the file cannot be opened or read (see ErrorMessage).
// One reader serves one thread at a time.
class RV_PsdReader {
public:
    RV_PsdReader();
    ~RV_PsdReader();
    RV_PsdReader(const RV_PsdReader&) = delete;
    RV_PsdReader& operator=(const RV_PsdReader&) = delete;

    // Closes any open file, then opens and parses path; 0 or -5.
    int Open(const char* path);
    void Close();

    // Layers are numbered from 0 at the bottom of the file's stack.
    int NumLayers() const;
    const char* LayerName(int index) const;       // null out of range
    const char* LayerBlendMode(int index) const;  // "norm", "mul ", ...; null out of range
    // 0 pixel layer, 1 end of an open group, 2 end of a closed group, 3 start of a group.
    int LayerSectionDividerFlag(int index) const;
    int LayerOpacity(int index) const;  // 0..256 (opacity 255 gives 256)
    int LayerFlags(int index) const;    // 0..255; bit value 2 means hidden

    // 0, 0, width, height as an RV_Rect.
    RV_Rect DocBounds() const;
    // The file's left, top, right, bottom unchanged (all zero out of range). The file's right and
    // bottom are exclusive while RV_Rect counts them inclusive, so Width() and Height() are one
    // more than the pixel size; callers rely on this.
    RV_Rect LayerBounds(int index) const;

    // Fills image with layer index at 32 bits (bytes alpha, red, green, blue), the layer's opacity
    // applied to the alpha; 0, -2 out of range, -5 for an empty layer or a failed read.
    int ReadLayer(int index, RV_BaseImage* image);

    // Why the last Open or ReadLayer failed, "" after a success.
    const char* ErrorMessage() const;

private:
    int Fail(int code, const char* message);

    std::unique_ptr<ytPSD> fPsd;  // owns
    char fMessage[256] = {};
};
