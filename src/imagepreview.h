// ImagePreview: a small view that shows one image unscaled at its top-left corner, blended over
// the window background, with a thin frame. Owns its drawing surface; borrows the image.
#pragma once

#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_view.h"

class RV_BaseImage;

class ImagePreview : public RV_View {
public:
    ImagePreview();
    ~ImagePreview() override;

    void Refresh() override;
    void InitBackground() override;
    void DrawMe();

    // The caller keeps the image alive while it is shown; null clears the picture.
    void SetImage(RV_BaseImage* image);
    RV_BaseImage* Image() const { return fImage; }

private:
    RV_BaseImage* fImage;   // borrows; may be null
    RV_Graphics fGraphics;  // attached to the view's part of the window image
    RV_image fViewPixels;   // descriptor of the view's pixels
};
