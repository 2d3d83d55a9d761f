// RV_PlatformImage: an off-screen 32-bit image that can be put into a window (a layer's backing image).
// Owns its pixels (through RV_BaseImage); borrows the drawing context it is drawn through.
#pragma once

#include "rv_base/rv_baseimage.h"

class RV_DC;

// Pixels are the bytes A, R, G, B; the window shows them opaque (the alpha byte is ignored). Drawing
// copies the pixels into the window's memory surface, clipped by the context.
class RV_PlatformImage : public RV_BaseImage {
public:
    RV_PlatformImage() = default;
    ~RV_PlatformImage() override;

    // A 32-bit image of that size (depth is ignored). 0 at once when the image already has pixels of
    // this size (they are kept, not cleared); -3 for a size that is not positive and -5 when the
    // pixels cannot be had, both leaving the image empty; else 0 with uncleared pixels.
    int Initialize(int width, int height, int depth) override;
    void Free() override;

    // Unscaled, top-left corner at (x, y) in window coordinates; nothing without pixels. Shown at
    // once when RV_ForceImmediateRedraw is set.
    void Draw(RV_DC* dc, int x, int y);
    // Scaled (nearest pixel) into the width x height rectangle at (x, y).
    void Draw(RV_DC* dc, int x, int y, int width, int height);

    // The pixel memory (the toolkit reads it directly), or null.
    void* NativeJunk() const { return Bits(); }
};
