#include "rv_base/rv_baseimage.h"

#include "rv_base/rv_result.h"

#include <cstdint>
#include <new>

namespace {

// Bytes per pixel of a depth, or 0 for a depth images do not have.
int PixelBytesOfDepth(int depth)
{
    switch (depth) {
        case 8:
            return 1;
        case 15:
        case 16:
            return 2;
        case 24:
            return 3;
        case 32:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

RV_BaseImage::RV_BaseImage() : fAllocation(nullptr) {}

RV_BaseImage::~RV_BaseImage()
{
    // The base Free only: a derived image has released its own buffer in its destructor.
    RV_BaseImage::Free();
}

int RV_BaseImage::Initialize(int width, int height, int depth)
{
    if (IsValid() && width == fImage.width && height == fImage.height && depth == fImage.depth)
        return RV_OK;
    Free();

    const int pixelBytes = PixelBytesOfDepth(depth);
    if (width <= 0 || height <= 0 || pixelBytes == 0)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);

    // Sizes in 64 bits: a row must fit the descriptor's 32-bit field; rowBytes · height then stays
    // below 2^62 and is left to the allocator.
    const int64_t rowBytes = (static_cast<int64_t>(width) * pixelBytes + 3) & ~int64_t(3);
    if (rowBytes > INT32_MAX)
        return RVi_Error(RV_ERR_NO_MEMORY);
    const uint64_t totalBytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);

    fImage.width = width;
    fImage.height = height;
    fImage.depth = depth;
    fImage.pixelBytes = pixelBytes;
    fImage.rowBytes = static_cast<int32_t>(rowBytes);

    uint8_t* pixels = new (std::nothrow) uint8_t[static_cast<size_t>(totalBytes)];  // not cleared
    if (!pixels)
        return RVi_Error(RV_ERR_NO_MEMORY);
    fAllocation = pixels;
    fImage.pixels = pixels;
    return RV_OK;
}

void RV_BaseImage::Free()
{
    delete[] fAllocation;
    fAllocation = nullptr;
    fImage.pixels = nullptr;
}

int RV_BaseImage::FillImage(RV_image* d) const
{
    if (!d)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    *d = fImage;
    return IsValid() ? RV_OK : RVi_Error(RV_ERR_NO_PIXELS);
}

int RV_BaseImage::FillImage(RV_image* d, RV_Rect r) const
{
    if (!d)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    *d = fImage;
    const RV_Rect bounds(0, 0, fImage.width - 1, fImage.height - 1);
    if (!bounds.Clip(r))
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    d->width = r.Width();
    d->height = r.Height();
    if (!IsValid())
        return RVi_Error(RV_ERR_NO_PIXELS);
    d->pixels +=
        static_cast<ptrdiff_t>(r.top) * fImage.rowBytes + static_cast<ptrdiff_t>(r.left) * fImage.pixelBytes;
    return RV_OK;
}
