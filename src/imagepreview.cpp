/*
 * Draws a borrowed image straight into the view's pixels, over a cleared background and under a
 * frame. SetImage triggers a redraw through Refresh; both Refresh and InitBackground run DrawMe
 * before the base class.
 */
#include "src/imagepreview.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"

ImagePreview::ImagePreview() : RV_View(3), fImage(nullptr), fViewPixels() {}

ImagePreview::~ImagePreview() = default;

void ImagePreview::SetImage(RV_BaseImage* image)
{
    fImage = image;
    Refresh();
}

void ImagePreview::InitBackground()
{
    DrawMe();
    RV_View::InitBackground();
}

void ImagePreview::Refresh()
{
    DrawMe();
    RV_View::Refresh();
}

void ImagePreview::DrawMe()
{
    RV_image* image = ViewImage();
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return;
    // The descriptor is taken afresh at each drawing, so the graphics object attaches to the
    // view's current pixels and size.
    fViewPixels = *image;
    if (fGraphics.AttachToImage(&fViewPixels) != 0)
        return;
    fGraphics.SetViewMode(RV_viewMode::kPixels);
    fGraphics.BeginDraw();
    fGraphics.Clear(RV_ColorOps::WindowBackground);
    // Without a valid image the background and frame are still drawn.
    if (fImage && fImage->IsValid())
        fGraphics.BlitAlpha(*fImage, 0.0f, 0.0f, false);
    fGraphics.SetColor(RV_ColorOps::WidgetOutline);
    fGraphics.FrameRect(RV_Rect(0, 0, fViewPixels.width - 1, fViewPixels.height - 1));
    fGraphics.EndDraw();
}
