// The PNG writer as it was before libdeflate, for tests and benchmarks to compare with: libpng and
// its zlib, the image's alpha, red, green, blue rows written as RGBA by libpng's own alpha swap.
#pragma once

#include "rv_base/rv_baseimage.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace imageio_test {

// One row filter for the whole image (PNG_FILTER_NONE, PNG_FILTER_UP ...) at a zlib level; -1 for
// either keeps libpng's default (every filter tried on every row, level 6). False when not written.
inline bool WritePngThroughZlib(const char* path, const RV_image& image, int filter, int level)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (filter >= 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    if (level >= 0)
        png_set_compression_level(png, level);
    png_write_info(png, info);
    png_set_swap_alpha(png);
    for (int32_t y = 0; y < image.height; y++)
        png_write_row(png, image.pixels + static_cast<size_t>(y) * image.rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace imageio_test
