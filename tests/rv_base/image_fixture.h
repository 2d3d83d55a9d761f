// Test helpers of the pixel operations: an image of any depth made by the test, cleared and filled
// with one raw pixel value, and the channels of a 32-bit pixel word.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_result.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

// A 32-bit pixel word from its channels (bytes alpha, red, green, blue in memory).
constexpr uint32_t Px(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return a | (r << 8) | (g << 16) | (b << 24);
}
inline uint32_t R(uint32_t p)
{
    return (p >> 8) & 0xFF;
}
inline uint32_t G(uint32_t p)
{
    return (p >> 16) & 0xFF;
}
inline uint32_t B(uint32_t p)
{
    return p >> 24;
}
inline uint32_t A(uint32_t p)
{
    return p & 0xFF;
}

// Owns its pixels. Every byte starts at zero (row padding included), then each pixel takes fill.
// At and Set read and write one pixel of the image's own size, in the low bytes of the value.
class TestImage {
public:
    TestImage(int width, int height, int depth = 32, uint32_t fill = 0)
    {
        EXPECT_EQ(fImage.Initialize(width, height, depth), RV_OK);
        for (int y = 0; y < fImage.Height(); ++y)
            std::memset(fImage.RowPtr(y), 0, size_t(fImage.RowBytes()));
        if (fill != 0)
            for (int y = 0; y < fImage.Height(); ++y)
                for (int x = 0; x < fImage.Width(); ++x)
                    Set(x, y, fill);
    }
    const RV_image* Get() const { return fImage.Image(); }
    int Width() const { return fImage.Width(); }
    int Height() const { return fImage.Height(); }

    uint32_t At(int x, int y) const
    {
        uint32_t v = 0;
        std::memcpy(&v, fImage.PixelPtr(x, y), size_t(fImage.PixelBytes()));
        return v;
    }
    void Set(int x, int y, uint32_t v)
    {
        std::memcpy(fImage.PixelPtr(x, y), &v, size_t(fImage.PixelBytes()));
    }
    uint8_t* RowPtr(int y) const { return fImage.RowPtr(y); }
    uint8_t* PixelPtr(int x, int y) const { return fImage.PixelPtr(x, y); }

    void Randomize(unsigned seed)
    {
        std::mt19937 random(seed);
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                Set(x, y, uint32_t(random()));
    }
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                out.push_back(At(x, y));
        return out;
    }
    // Every byte of every row, padding included.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        for (int y = 0; y < Height(); ++y)
            out.insert(out.end(), fImage.RowPtr(y), fImage.RowPtr(y) + fImage.RowBytes());
        return out;
    }

private:
    RV_BaseImage fImage;
};
