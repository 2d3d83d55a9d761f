// Colour filters and alpha adjustments of 32-bit images, in place.
#include "rv_base/rv_imageops.h"

void RV_ImageOps::Desaturate(const RV_image* image)
{
    if (!image || !image->pixels || image->pixelBytes != 4)
        return;
    const ptrdiff_t stride = RVi_RowStride(image);
    for (int32_t row = 0; row < image->height; ++row) {
        RVi_Pixel32* p = reinterpret_cast<RVi_Pixel32*>(RVi_Row(image, stride, row));
        for (int32_t i = 0; i < image->width; ++i) {
            const uint32_t v = p[i];
            // (40 · (red + green) + 20 · blue) / 100, that is (2 · red + 2 · green + blue) / 5.
            const uint32_t grey = (2 * (((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) + (v >> 24)) / 5;
            p[i] = (v & 0xFF) | (grey << 8) | (grey << 16) | (grey << 24);
        }
    }
}
