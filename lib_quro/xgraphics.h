// XGraphics: the document drawing surface, an RV_Graphics that documents draw and render through.
// Owns its 3D rasteriser when it has one; borrows the target as RV_Graphics does.
//
// EndShape with the external raster on and Beziers queued:
//   chain the queue (each record followed by the one that starts, or reversed ends, where it ends)
//   -> queueing off, every record through AddBezier -> queue count 0 -> RV_Graphics::EndShape
#pragma once

#include <memory>

#include "rv_base/rv_graphics.h"

class RV_Raster3D;

class XGraphics : public RV_Graphics {
public:
    XGraphics();
    ~XGraphics() override;

    // RV_Graphics::AttachToImage; also records half the target's width and height (pixels).
    int AttachToImage(const RV_image* image) override;
    // RV_Graphics::BeginDraw; also binds the 3D rasteriser, when there is one, to the target and
    // clears its depth buffer.
    void BeginDraw() override;
    // Replays the queued outline in continuous order itself (see above), so the base's own queue
    // handling and gap-filling stroke do not run for it; the base fills.
    bool EndShape() override;

protected:
    // Orders the queue so that every record that starts (within a squared distance of 1e-6) where
    // the previous one ends follows it; a record that ends there is reversed first.
    void ChainQueue();

    int fHalfWidth;                          // pixels
    int fHalfHeight;                         // pixels
    std::unique_ptr<RV_Raster3D> f3DRaster;  // owns; null until 3D drawing needs one
};
