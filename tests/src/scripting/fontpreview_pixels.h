// What a drawn font preview shows, read from its pixels (bytes A, R, G, B): the background at the
// corners inside the frame, the frame colour, and the box of the pixels that differ from the
// background inside the frame. Shared by the headless and the X server tests.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

struct FontPreviewPixels {
    rgb_color background{};
    rgb_color frameTopLeft{};
    rgb_color frameBottomRight{};
    bool frameWhole = true;  // every frame pixel has the top-left frame colour
    int marked = 0;          // pixels inside the frame far from the background
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // their box, inclusive
};

inline rgb_color PixelAt(const RV_image* image, int x, int y)
{
    const uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes + x * 4;
    return rgb_color{p[1], p[2], p[3], p[0]};
}

inline bool SameColour(rgb_color a, rgb_color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The view's pixels start at (x0, y0) of the image and span w x h.
inline FontPreviewPixels ReadFontPreview(const RV_image* image, int x0, int y0, int w, int h)
{
    FontPreviewPixels seen;
    seen.frameTopLeft = PixelAt(image, x0, y0);
    seen.frameBottomRight = PixelAt(image, x0 + w - 1, y0 + h - 1);
    seen.background = PixelAt(image, x0 + 1, y0 + 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const rgb_color c = PixelAt(image, x0 + x, y0 + y);
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                seen.frameWhole = seen.frameWhole && SameColour(c, seen.frameTopLeft);
                continue;
            }
            const int d = std::abs(c.r - seen.background.r) + std::abs(c.g - seen.background.g) +
                          std::abs(c.b - seen.background.b);
            if (d < 96)
                continue;
            ++seen.marked;
            seen.left = std::min(seen.left, x);
            seen.right = std::max(seen.right, x);
            seen.top = std::min(seen.top, y);
            seen.bottom = std::max(seen.bottom, y);
        }
    }
    return seen;
}

// A fill colour and the background the preview picks for it: black behind light text, white behind
// dark text (the names give the colour's length).
struct FontPreviewBackgroundRow {
    const char* name;
    rgb_color fill;
    rgb_color background;
};

inline const FontPreviewBackgroundRow kFontPreviewBackgroundRows[] = {
    {"white", {255, 255, 255, 255}, {0, 0, 0, 255}},
    {"red: length 1", {255, 0, 0, 255}, {0, 0, 0, 255}},
    {"black", {0, 0, 0, 255}, {255, 255, 255, 255}},
    {"grey 102: length 0.69", {102, 102, 102, 255}, {255, 255, 255, 255}},
};
