/*
 * Holds 32-bit pixels in the base image and copies them to a drawing context, unscaled or
 * stretched, doing nothing while the image is empty.
 */
#include "rv_platform/rv_platformimage.h"

#include "rv_platform/rv_dc.h"
#include "rv_platform/rv_wnd.h"

RV_PlatformImage::~RV_PlatformImage()
{
    RV_PlatformImage::Free();
}

int RV_PlatformImage::Initialize(int width, int height, int /*depth*/)
{
    if (IsValid() && fImage.width == width && fImage.height == height && fImage.depth == 32)
        return 0;
    // The old pixels are freed before the size is checked, so a rejected size leaves the image
    // empty instead of showing the previous picture.
    Free();
    if (width <= 0 || height <= 0)
        return -3;
    if (RV_BaseImage::Initialize(width, height, 32) != 0) {
        Free();
        return -5;
    }
    return 0;
}

void RV_PlatformImage::Free()
{
    RV_BaseImage::Free();
}

void RV_PlatformImage::Draw(RV_DC* dc, int x, int y)
{
    if (!dc || !IsValid())
        return;
    dc->Blit(&fImage, x, y);
    if (RV_ForceImmediateRedraw)
        dc->Flush();
}

void RV_PlatformImage::Draw(RV_DC* dc, int x, int y, int width, int height)
{
    if (!dc || !IsValid())
        return;
    dc->StretchBlit(&fImage, x, y, width, height);
}
