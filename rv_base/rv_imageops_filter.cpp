// Colour filters, alpha adjustments, turbulence and shadows of 32-bit images, in place.
//
//   per-pixel filters ... ForEachPixel32 (rows by stride, one inlined functor per pixel word)
//   byte maps ........... Brighten, Posterize, RescaleAlpha: a 256-entry table built per call
//   Turbulate ........... a copy, then one kernel chosen by which of its three parts are on
//   shadows ............. one 2s × 2s tile drawn through an RV_Graphics, alpha-blurred, tiled
#include "rv_base/rv_imageops.h"

#include "rv_base/rv_graphics.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool Is32(const RV_image* image)
{
    return image && image->pixels && image->pixelBytes == 4 && image->width > 0 && image->height > 0;
}

// Calls f(word) for every pixel word (b << 24 | g << 16 | r << 8 | a) of a 32-bit image and stores
// what it returns.
template <class F>
void ForEachPixel32(const RV_image* image, F f)
{
    const ptrdiff_t stride = RVi_RowStride(image);
    const int32_t width = image->width;
    for (int32_t row = 0; row < image->height; ++row) {
        RVi_Pixel32* p = reinterpret_cast<RVi_Pixel32*>(RVi_Row(image, stride, row));
        for (int32_t i = 0; i < width; ++i)
            p[i] = f(p[i]);
    }
}

// Red, green and blue of every pixel through one byte table.
void MapColour(const RV_image* image, const uint8_t* map)
{
    ForEachPixel32(image, [map](uint32_t v) {
        return (v & 0xFFu) | (uint32_t(map[(v >> 8) & 0xFF]) << 8) | (uint32_t(map[(v >> 16) & 0xFF]) << 16) |
               (uint32_t(map[v >> 24]) << 24);
    });
}

uint8_t ClampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// (40 · (red + green) + 20 · blue) / 100 in integers.
uint32_t Grey(uint32_t v)
{
    return (2 * (((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) + (v >> 24)) / 5;
}

}  // namespace

// ---- Colour filters --------------------------------------------------------------------------------

void RV_ImageOps::Invert(const RV_image* image)
{
    if (!Is32(image))
        return;
    ForEachPixel32(image, [](uint32_t v) { return v ^ 0xFFFFFF00u; });
}

void RV_ImageOps::TintImage(const RV_image* image, rgb_color c)
{
    if (!image || !image->pixels || c.a == 0 || image->width <= 0 || image->height <= 0)
        return;
    RVi_NeedAlphaTables();
    const ptrdiff_t stride = RVi_RowStride(image);
    const int32_t width = image->width;

    if (image->pixelBytes == 4) {
        const uint8_t* mc = gAlphaMask[c.a];
        const uint8_t* mp = gAlphaMask[255 - c.a];
        const uint32_t r = mc[c.r], g = mc[c.g], b = mc[c.b];
        if (c.a == 255) {
            const uint32_t colour = (b << 24) | (g << 16) | (r << 8);
            ForEachPixel32(image, [colour](uint32_t v) { return (v & 0xFFu) | colour; });
            return;
        }
        ForEachPixel32(image, [=](uint32_t v) {
            return (v & 0xFFu) | ((r + mp[(v >> 8) & 0xFF]) << 8) | ((g + mp[(v >> 16) & 0xFF]) << 16) |
                   ((b + mp[v >> 24]) << 24);
        });
        return;
    }
    if (image->pixelBytes != 2 || (image->depth != 15 && image->depth != 16))
        return;
    const bool is15 = image->depth == 15;
    for (int32_t row = 0; row < image->height; ++row) {
        RVi_Pixel16* p = reinterpret_cast<RVi_Pixel16*>(RVi_Row(image, stride, row));
        if (is15) {
            for (int32_t i = 0; i < width; ++i) {
                unsigned short v = p[i];
                TintPixel15(&v, c);
                p[i] = v;
            }
        } else {
            for (int32_t i = 0; i < width; ++i) {
                unsigned short v = p[i];
                TintPixel16(&v, c);
                p[i] = v;
            }
        }
    }
}

void RV_ImageOps::Brighten(const RV_image* image, float amount)
{
    if (!Is32(image))
        return;
    const float m = std::min(255.0f, std::fabs(amount) * 127.0f);
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        const float v = i <= 127 ? static_cast<float>(i) / 127.0f * m
                                 : static_cast<float>(i - 128) / 127.0f * (255.0f - m) + m;
        map[i] = ClampByte(RVi_GfxRound(v));
    }
    MapColour(image, map);
}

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

void RV_ImageOps::Threshold(const RV_image* image, int level)
{
    if (!Is32(image))
        return;
    const int64_t threshold = level;
    ForEachPixel32(image, [threshold](uint32_t v) {
        return int64_t(Grey(v)) >= threshold ? (v | 0xFFFFFF00u) : (v & 0xFFu);
    });
}

void RV_ImageOps::Posterize(const RV_image* image, int levels, rgb_color* greys)
{
    if (levels < 2)
        return;
    const int n = std::min(levels, 64);
    int32_t thresholds[64];
    uint8_t values[64];
    for (int i = 0; i < n; ++i) {
        thresholds[i] = i < n - 1 ? RVi_GfxRound(float(i + 1) * 256.0f / float(n)) : 1000;
        values[i] = static_cast<uint8_t>(std::min(255, RVi_GfxRound(float(i) * 256.0f / float(n - 1))));
        if (greys)
            greys[i] = rgb_color{values[i], values[i], values[i], 255};
    }
    if (!Is32(image))
        return;
    uint8_t map[256];
    for (int v = 0, i = 0; v < 256; ++v) {
        while (v >= thresholds[i])  // t[n - 1] = 1000 ends every search
            ++i;
        map[v] = values[i];
    }
    MapColour(image, map);
}

void RV_ImageOps::AddNoise(const RV_image* image, int amplitude, bool mono, RV_RandomNumberGenerator& random)
{
    // The render manager passes a positive grain; 0 (or less) would divide by zero: nothing.
    if (!Is32(image) || amplitude < 1)
        return;
    const int half = amplitude >> 1;
    const auto draw = [&random, amplitude, half]() { return random.Random() % amplitude - half; };
    if (mono) {
        ForEachPixel32(image, [&draw](uint32_t v) {
            const int d = draw();
            return (v & 0xFFu) | (uint32_t(ClampByte(int((v >> 8) & 0xFF) + d)) << 8) |
                   (uint32_t(ClampByte(int((v >> 16) & 0xFF) + d)) << 16) |
                   (uint32_t(ClampByte(int(v >> 24) + d)) << 24);
        });
        return;
    }
    ForEachPixel32(image, [&draw](uint32_t v) {
        const int dr = draw();
        const int dg = draw();
        const int db = draw();
        return (v & 0xFFu) | (uint32_t(ClampByte(int((v >> 8) & 0xFF) + dr)) << 8) |
               (uint32_t(ClampByte(int((v >> 16) & 0xFF) + dg)) << 16) |
               (uint32_t(ClampByte(int(v >> 24) + db)) << 24);
    });
}

// ---- Alpha adjustments -----------------------------------------------------------------------------

void RV_ImageOps::SetAlpha(const RV_image* image, unsigned char alpha)
{
    if (!Is32(image))
        return;
    ForEachPixel32(image, [alpha](uint32_t v) { return (v & 0xFFFFFF00u) | alpha; });
}

void RV_ImageOps::InvertAlpha(const RV_image* image)
{
    if (!Is32(image))
        return;
    ForEachPixel32(image, [](uint32_t v) { return v ^ 0xFFu; });
}

void RV_ImageOps::RescaleAlpha(const RV_image* image, int low, int high, int maximum)
{
    if (!Is32(image))
        return;
    const int top = std::max(0, std::min(maximum, 255));
    uint8_t map[256];
    if (high == low) {
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<uint8_t>(i < low ? 0 : top);
    } else {
        const float range = float(high - low);
        const float scale = float(maximum);
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<uint8_t>(std::clamp(RVi_GfxRound(float(i - low) / range * scale), 0, top));
    }
    ForEachPixel32(image, [&map](uint32_t v) { return (v & 0xFFFFFF00u) | map[v & 0xFF]; });
}

void RV_ImageOps::PrepForBlackAlpha(const RV_image* image)
{
    if (!Is32(image))
        return;
    RVi_NeedAlphaTables();
    auto straight = [](RVi_Pixel32& p) {
        const uint32_t v = p, a = v & 0xFF;
        // Row 255 of the table is the identity and row 0 is left alone: only partly covered pixels change.
        if (a == 0 || a == 255)
            return;
        const uint8_t* k = gAlphaBlack[a];
        p = a | (uint32_t(k[(v >> 8) & 0xFF]) << 8) | (uint32_t(k[(v >> 16) & 0xFF]) << 16) |
            (uint32_t(k[v >> 24]) << 24);
    };
    const ptrdiff_t stride = RVi_RowStride(image);
    for (int32_t row = 0; row < image->height; ++row) {
        RVi_Pixel32* p = reinterpret_cast<RVi_Pixel32*>(RVi_Row(image, stride, row));
        int32_t i = 0;
#if defined(__SSE2__)
        // Four pixels at once pass untouched when each is transparent or opaque.
        const __m128i low = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
        for (; image->width - i >= 4; i += 4) {
            const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), low);
            if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(a, zero), _mm_cmpeq_epi32(a, low))) == 0xFFFF)
                continue;
            for (int32_t k = 0; k < 4; ++k)
                straight(p[i + k]);
        }
#endif
        for (; i < image->width; ++i)
            straight(p[i]);
    }
}

// ---- Turbulence ------------------------------------------------------------------------------------

namespace {

constexpr float kAmplitudeOff = 0.000001f;

struct TurbulateParams {
    float displaceAmplitude, displaceFrequency;
    float colourAmplitude, colourFrequency;
    float alphaAmplitude, alphaFrequency;
    int phase;  // of the displacement turbulence
};

// One pass over the image from its copy. Positions are sampled in units of the image height.
template <bool kDisplace, bool kColour, bool kAlpha>
void TurbulateKernel(const RV_image* image, const RV_BaseImage& copy, const TurbulateParams& t)
{
    const ptrdiff_t stride = RVi_RowStride(image);
    const int32_t width = image->width;
    const int32_t height = image->height;
    const float h = static_cast<float>(height);
    for (int32_t i = 0; i < height; ++i) {
        RVi_Pixel32* out = reinterpret_cast<RVi_Pixel32*>(RVi_Row(image, stride, i));
        for (int32_t j = 0; j < width; ++j) {
            int32_t sx = j, sy = i;
            if (kDisplace) {
                RV_Vector2 p(static_cast<float>(j), static_cast<float>(i));
                p = p + RV_Math::TurbulenceVector2D(p / h, t.displaceAmplitude, t.displaceFrequency, t.phase);
                sx = std::clamp(RVi_GfxRound(p.x), 0, width - 1);
                sy = std::clamp(RVi_GfxRound(p.y), 0, height - 1);
            }
            uint32_t v = *reinterpret_cast<const RVi_Pixel32*>(copy.PixelPtr(sx, sy));
            if ((kColour || kAlpha) && (v & 0xFF) != 0) {
                const RV_Vector3 q(static_cast<float>(j) / h, static_cast<float>(i) / h, 0.0f);
                if (kColour) {
                    const RV_Vector3 d = RV_Math::TurbulenceVector(q, t.colourAmplitude, t.colourFrequency);
                    v = (v & 0xFFu) | (uint32_t(ClampByte(int((v >> 8) & 0xFF) + RVi_GfxRound(d.x))) << 8) |
                        (uint32_t(ClampByte(int((v >> 16) & 0xFF) + RVi_GfxRound(d.y))) << 16) |
                        (uint32_t(ClampByte(int(v >> 24) + RVi_GfxRound(d.z))) << 24);
                }
                if (kAlpha) {
                    const float d = RV_Math::Turbulence(q, t.alphaAmplitude, t.alphaFrequency);
                    v = (v & 0xFFFFFF00u) | ClampByte(int(v & 0xFF) + RVi_GfxRound(d));
                }
            }
            out[j] = v;
        }
    }
}

using TurbulateFn = void (*)(const RV_image*, const RV_BaseImage&, const TurbulateParams&);

// Indexed by displace · 4 + colour · 2 + alpha.
constexpr TurbulateFn kTurbulateKernels[8] = {
    TurbulateKernel<false, false, false>, TurbulateKernel<false, false, true>,
    TurbulateKernel<false, true, false>,  TurbulateKernel<false, true, true>,
    TurbulateKernel<true, false, false>,  TurbulateKernel<true, false, true>,
    TurbulateKernel<true, true, false>,   TurbulateKernel<true, true, true>,
};

}  // namespace

void RV_ImageOps::Turbulate(const RV_image* image, float displaceAmplitude, float displaceFrequency,
                            float colourAmplitude, float colourFrequency, float alphaAmplitude,
                            float alphaFrequency, int phase)
{
    if (!Is32(image))
        return;
    RV_BaseImage copy;
    if (copy.Initialize(image->width, image->height, 32) != RV_OK)
        return;
    Blit(image, copy.Image(), 0, 0);

    const TurbulateParams t{displaceAmplitude,
                            displaceFrequency,
                            colourAmplitude,
                            colourFrequency,
                            alphaAmplitude,
                            alphaFrequency,
                            phase};
    const int kernel = (displaceAmplitude > kAmplitudeOff ? 4 : 0) +
                       (colourAmplitude > kAmplitudeOff ? 2 : 0) + (alphaAmplitude > kAmplitudeOff ? 1 : 0);
    kTurbulateKernels[kernel](image, copy, t);
}

// ---- Shadows ---------------------------------------------------------------------------------------
//
// The tile is filled with opaque black through the surface's FillRect (a plain sub-image clear),
// then its alpha is scaled to the shadow's: filling at alpha a directly would blend black over the
// transparent tile, and that blend leaves alpha 255 - a, not a.

namespace {

// A 2s × 2s shadow tile with its drawing surface. Owns both.
class ShadowTile {
public:
    // False when the tile cannot be had. Sizes above 2^24 could never be allocated; refusing them
    // first keeps the tile arithmetic (up to 4 · size) inside int.
    bool Make(int size)
    {
        if (size <= 0 || size > (1 << 24) || fImage.Initialize(2 * size, 2 * size, 32) != RV_OK)
            return false;
        fSurface.AttachToImage(fImage.Image());
        fSurface.SetColor(0, 0, 0, 255);
        fSize = size;
        return true;
    }

    // Transparent black, then the rectangles (tile pixels, inclusive) black at alpha, alpha-blurred
    // by the size.
    void Draw(std::initializer_list<RV_Rect> parts, unsigned char alpha)
    {
        RV_ImageOps::Clear(fImage.Image(), rgb_color{0, 0, 0, 0});
        for (const RV_Rect& part : parts)
            fSurface.FillRect(part);
        if (alpha != 255)
            RV_ImageOps::RescaleAlpha(fImage.Image(), 0, 255, alpha);
        RV_ImageOps::AlphaBlur(fImage.Image(), fSize);
    }

    void Place(const RV_image* image, int x, int y) const
    {
        RV_ImageOps::BlitAlpha(fImage.Image(), image, x, y, false);
    }

    // Columns 0 .. lastColumn (rows 0 .. lastRow) of the tile at (x, y).
    void PlacePart(const RV_image* image, int x, int y, int lastColumn, int lastRow) const
    {
        RV_image part;
        if (fImage.FillImage(&part, RV_Rect(0, 0, lastColumn, lastRow)) == RV_OK)
            RV_ImageOps::BlitAlpha(&part, image, x, y, false);
    }

    // Repeats the tile at x = from, from + 2s, … on row y while x <= wholeLast, then the part that
    // reaches exactly to column partLast when x <= partLast.
    void RepeatAcross(const RV_image* image, int from, int y, int wholeLast, int partLast) const
    {
        const int step = 2 * fSize;
        int x = from;
        for (; x <= wholeLast; x += step)
            Place(image, x, y);
        if (x <= partLast)
            PlacePart(image, x, y, partLast - x, step - 1);
    }

    // The same down a column.
    void RepeatDown(const RV_image* image, int x, int from, int wholeLast, int partLast) const
    {
        const int step = 2 * fSize;
        int y = from;
        for (; y <= wholeLast; y += step)
            Place(image, x, y);
        if (y <= partLast)
            PlacePart(image, x, y, step - 1, partLast - y);
    }

    const RV_image* Image() const { return fImage.Image(); }

private:
    RV_BaseImage fImage;
    RV_Graphics fSurface;  // draws into fImage
    int fSize = 0;
};

}  // namespace

void RV_ImageOps::DropShadow(const RV_image* image, RV_Rect r, int size, unsigned char alpha)
{
    if (!Is32(image) || alpha == 0)
        return;
    ShadowTile tile;
    if (!tile.Make(size))
        return;
    const int s = size;
    const int last = 2 * s - 1;

    tile.Draw({RV_Rect(s, 0, last, s - 1)}, alpha);  // lower-left corner
    tile.Place(image, r.left, r.bottom + 1);
    tile.Draw({RV_Rect(0, s, s - 1, last)}, alpha);  // upper-right corner
    tile.Place(image, r.right + 1, r.top);
    tile.Draw({RV_Rect(0, 0, s - 1, s - 1)}, alpha);  // lower-right corner
    tile.Place(image, r.right + 1, r.bottom + 1);
    tile.Draw({RV_Rect(0, 0, last, s - 1)}, alpha);  // bottom edge
    tile.RepeatAcross(image, r.left + 2 * s, r.bottom + 1, r.right - 2 * s, r.right);
    tile.Draw({RV_Rect(0, 0, s - 1, last)}, alpha);  // right edge
    tile.RepeatDown(image, r.right + 1, r.top + 2 * s, r.bottom - 2 * s, r.bottom);
}

void RV_ImageOps::InsetShadow(const RV_image* image, RV_Rect r, int size, unsigned char alpha)
{
    if (!Is32(image) || alpha == 0)
        return;
    ShadowTile tile;
    if (!tile.Make(size))
        return;
    const int s = size;
    const int last = 2 * s - 1;
    const int farX = r.right - 2 * s + 1;   // left column of a tile flush with the right edge
    const int farY = r.bottom - 2 * s + 1;  // top row of a tile flush with the bottom edge

    // Corner: everything but the lower-right quadrant, mirrored into the other three corners.
    tile.Draw({RV_Rect(0, 0, last, s - 1), RV_Rect(0, s, s - 1, last)}, alpha);
    tile.Place(image, r.left, r.top);
    FlipV(tile.Image());
    tile.Place(image, r.left, farY);
    FlipH(tile.Image());
    tile.Place(image, farX, farY);
    FlipV(tile.Image());
    tile.Place(image, farX, r.top);

    // Top and bottom edges: the upper half.
    tile.Draw({RV_Rect(0, 0, last, s - 1)}, alpha);
    tile.RepeatAcross(image, r.left + 2 * s, r.top, r.right - 4 * s, r.right - 2 * s);
    FlipV(tile.Image());
    tile.RepeatAcross(image, r.left + 2 * s, farY, r.right - 4 * s, r.right - 2 * s);

    // Left and right edges: the left half.
    tile.Draw({RV_Rect(0, 0, s - 1, last)}, alpha);
    tile.RepeatDown(image, r.left, r.top + 2 * s, r.bottom - 4 * s, r.bottom - 2 * s);
    FlipH(tile.Image());
    tile.RepeatDown(image, farX, r.top + 2 * s, r.bottom - 4 * s, r.bottom - 2 * s);
}
