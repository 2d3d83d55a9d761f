// Test helpers of the drawing surface: a target of any depth filled with one raw pixel value, with a
// surface of type G attached, and readers of what changed.
#pragma once

#include "rv_base/rv_graphics.h"
#include "rv_base/rv_result.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

using GfxPixelSet = std::set<std::pair<int, int>>;

inline GfxPixelSet GfxBox(int l, int t, int r, int b)
{
    GfxPixelSet s;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            s.insert({x, y});
    return s;
}

template <class G = RV_Graphics>
class GfxSurface {
public:
    GfxSurface(int w, int h, int depth = 32, uint32_t fill = 0xFFFFFFFF)
    {
        EXPECT_EQ(RV_OK, image.Initialize(w, h, depth));
        Fill(fill);
        EXPECT_EQ(RV_OK, g.AttachToImage(image.Image()));
    }
    // Every pixel becomes the raw value; that state is what Changed compares with.
    void Fill(uint32_t raw)
    {
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                Set(x, y, raw);
        Snapshot();
    }
    void Snapshot()
    {
        before.assign(image.Bits(), image.Bits() + static_cast<size_t>(image.RowBytes()) * image.Height());
    }
    void Set(int x, int y, uint32_t raw) { std::memcpy(image.PixelPtr(x, y), &raw, Bytes()); }
    uint32_t Raw(int x, int y) const
    {
        uint32_t v = 0;
        std::memcpy(&v, image.PixelPtr(x, y), Bytes());
        return v;
    }
    uint32_t RawBefore(int x, int y) const
    {
        uint32_t v = 0;
        const size_t at =
            static_cast<size_t>(y) * image.RowBytes() + static_cast<size_t>(x) * image.PixelBytes();
        std::memcpy(&v, before.data() + at, Bytes());
        return v;
    }
    GfxPixelSet Changed() const
    {
        GfxPixelSet s;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                if (Raw(x, y) != RawBefore(x, y))
                    s.insert({x, y});
        return s;
    }
    // 32-bit targets: bytes alpha, red, green, blue.
    int Alpha(int x, int y) const { return image.PixelPtr(x, y)[0]; }
    int Red(int x, int y) const { return image.PixelPtr(x, y)[1]; }
    // Painted columns of a row (pixels that changed), as first and last; (-1, -1) when none.
    std::pair<int, int> RowExtent(int y) const
    {
        int first = -1, last = -1;
        for (int x = 0; x < image.Width(); ++x)
            if (Raw(x, y) != RawBefore(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }

    // Bytes of one pixel (0 without pixels).
    size_t Bytes() const
    {
        const int n = image.PixelBytes();
        return n > 0 && n <= 4 ? static_cast<size_t>(n) : 0;
    }

    RV_BaseImage image;
    std::vector<uint8_t> before;
    G g;
};
