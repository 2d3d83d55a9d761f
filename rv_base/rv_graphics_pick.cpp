// Drawing surface: picking by drawing (did a candidate change the small window around the point?)
// and the flood fills: exact-value fill in the colour, and the alpha fill of similar colours.
//
// Both fills paint one maximal run of matching pixels per row at a time and keep the seeds of the
// runs still to visit on an explicit stack, so a region of any size is filled completely. A painted
// pixel no longer matches (it holds the paint value, or its alpha was changed), so none is visited
// twice. The result asks whether any run of the region touched the left or right image border.
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"

#include <cstring>

namespace {

inline uint32_t ReadPixel(const uint8_t* p, int32_t bytes)
{
    switch (bytes) {
        case 4:
            return *reinterpret_cast<const RVi_Pixel32*>(p);
        case 2:
            return *reinterpret_cast<const RVi_Pixel16*>(p);
        default:
            return *p;
    }
}

// Restores every pixel of the window [x0, x1] x [y0, y1] whose compared bits differ from the
// reference; whether any did.
template <class Word>
bool RestoreWindow(const RV_image& t, const int32_t* window, Word ref, Word compared)
{
    bool changed = false;
    for (int32_t y = window[2]; y <= window[3]; ++y) {
        Word* row = reinterpret_cast<Word*>(t.pixels + static_cast<ptrdiff_t>(y) * t.rowBytes);
        for (int32_t x = window[0]; x <= window[1]; ++x)
            if (((row[x] ^ ref) & compared) != 0) {
                row[x] = ref;
                changed = true;
            }
    }
    return changed;
}

// Pixel words of one size and their exact-value run fill.
template <class Word>
bool FillRuns(const RV_image& t, std::vector<RV_Point>& stack, int32_t x, int32_t y, Word match, Word paint)
{
    const int32_t width = t.width;
    const int32_t height = t.height;
    auto row = [&](int32_t yy) {
        return reinterpret_cast<Word*>(t.pixels + static_cast<ptrdiff_t>(yy) * t.rowBytes);
    };
    bool away = true;
    stack.clear();
    stack.push_back(RV_Point(x, y));
    bool first = true;  // the start pixel is painted whatever it holds
    while (!stack.empty()) {
        const RV_Point seed = stack.back();
        stack.pop_back();
        Word* r = row(seed.y);
        if (!first && r[seed.x] != match)
            continue;  // painted by a run visited since
        first = false;
        r[seed.x] = paint;
        int32_t right = seed.x;
        while (right + 1 < width && r[right + 1] == match)
            r[++right] = paint;
        int32_t left = seed.x;
        while (left > 0 && r[left - 1] == match)
            r[--left] = paint;
        away = away && left > 0 && right < width - 1;
        // One seed per run of matching pixels in the rows above and below.
        for (int32_t ny : {seed.y - 1, seed.y + 1}) {
            if (ny < 0 || ny >= height)
                continue;
            const Word* n = row(ny);
            for (int32_t xx = left; xx <= right; ++xx) {
                if (n[xx] != match)
                    continue;
                stack.push_back(RV_Point(xx, ny));
                while (xx + 1 <= right && n[xx + 1] == match)
                    ++xx;
            }
        }
    }
    return away;
}

}  // namespace

// ---- Picking -----------------------------------------------------------------------------------------------

void RV_Graphics::BeginPicking(RV_Point p, int radius)
{
    fPickPoint = p;
    if (!fTarget.pixels || p.x < 0 || p.y < 0 || p.x >= fTarget.width || p.y >= fTarget.height) {
        fPickPoint.Set(-1, -1);
        return;
    }
    auto clamp = [](int64_t v, int32_t hi) { return static_cast<int32_t>(v < 0 ? 0 : (v > hi ? hi : v)); };
    const int64_t r = radius;
    fPickWindow[0] = clamp(p.x - r, fTarget.width - 1);
    fPickWindow[1] = clamp(p.x + r, fTarget.width - 1);
    fPickWindow[2] = clamp(p.y - r, fTarget.height - 1);
    fPickWindow[3] = clamp(p.y + r, fTarget.height - 1);
    const uint32_t ref = ReadPixel(PixelPtr(fPickWindow[0], fPickWindow[2]), fTarget.pixelBytes);
    fRefPixel32 = ref;
    fRefPixel16 = static_cast<uint16_t>(ref);
    fRefPixel8 = static_cast<uint8_t>(ref);
}

bool RV_Graphics::Pick()
{
    if (fPickPoint.x < 0 || fPickPoint.y < 0 || !fTarget.pixels)
        return false;
    // The target may have changed since BeginPicking.
    if (fPickWindow[1] >= fTarget.width || fPickWindow[3] >= fTarget.height)
        return false;
    switch (fTarget.pixelBytes) {
        case 4:  // red, green and blue; not alpha
            return RestoreWindow<RVi_Pixel32>(fTarget, fPickWindow, fRefPixel32, 0xFFFFFF00u);
        case 2:
            return RestoreWindow<RVi_Pixel16>(fTarget, fPickWindow, fRefPixel16, 0xFFFFu);
        case 1:
            return RestoreWindow<uint8_t>(fTarget, fPickWindow, fRefPixel8, 0xFFu);
        default:
            return false;
    }
}

// ---- Exact-value flood fill -----------------------------------------------------------------------------

bool RV_Graphics::FloodFill(int x, int y)
{
    if (!fTarget.pixels || x < 0 || y < 0 || x >= fTarget.width || y >= fTarget.height)
        return false;
    const rgb_color seed = PixelColor(x, y);
    uint32_t match;
    switch (fTarget.depth) {
        case 8:
            match = RV_ColorOps::PackColor8(seed);
            break;
        case 15:
            match = RV_ColorOps::PackColor15(seed);
            break;
        case 16:
            match = RV_ColorOps::PackColor16(seed);
            break;
        case 32:
            match = RV_ColorOps::PackColor32(seed);
            break;
        default:
            return false;
    }
    if (match == PixelValue())
        return false;  // nothing would change
    return FloodFillScanline(x, y, seed);
}

bool RV_Graphics::FloodFillScanline(int x, int y, rgb_color seed)
{
    if (!fTarget.pixels || x < 0 || y < 0 || x >= fTarget.width || y >= fTarget.height)
        return false;
    const uint32_t paint = PixelValue();
    switch (fTarget.depth) {
        case 8:
            return FillRuns<uint8_t>(fTarget, fFloodStack, x, y, RV_ColorOps::PackColor8(seed),
                                     static_cast<uint8_t>(paint));
        case 15:
            return FillRuns<RVi_Pixel16>(fTarget, fFloodStack, x, y, RV_ColorOps::PackColor15(seed),
                                         static_cast<uint16_t>(paint));
        case 16:
            return FillRuns<RVi_Pixel16>(fTarget, fFloodStack, x, y, RV_ColorOps::PackColor16(seed),
                                         static_cast<uint16_t>(paint));
        case 32:
            return FillRuns<RVi_Pixel32>(fTarget, fFloodStack, x, y, RV_ColorOps::PackColor32(seed), paint);
        default:
            return false;
    }
}

// ---- Alpha flood fill ----------------------------------------------------------------------------------------

bool RV_Graphics::PixelToleranceTest(rgb_color seed, rgb_color pixel, int tolerance, bool toFull)
{
    if (toFull ? pixel.a >= 255 : pixel.a < 1)
        return false;
    auto near = [tolerance](int a, int b) { return (a > b ? a - b : b - a) <= tolerance; };
    return near(seed.r, pixel.r) && near(seed.g, pixel.g) && near(seed.b, pixel.b);
}

bool RV_Graphics::FloodClearAlpha(int x, int y, int tolerance, bool toFull)
{
    if (!fTarget.pixels || fTarget.pixelBytes != 4 || x < 0 || y < 0 || x >= fTarget.width ||
        y >= fTarget.height)
        return false;
    if (fFloodMask.Width() != fTarget.width || fFloodMask.Height() != fTarget.height ||
        fFloodMask.PixelBits() != 8) {
        if (fFloodMask.Initialize(fTarget.width, fTarget.height, 8) != RV_OK)
            return false;
    }
    for (int32_t row = 0; row < fTarget.height; ++row)
        std::memset(fFloodMask.PixelPtr(0, row), 0, static_cast<size_t>(fTarget.width));

    fMarkEdges = true;
    const bool result = FloodClearAlphaScanline(x, y, tolerance, PixelColor(x, y), toFull);
    fMarkEdges = false;
    if (toFull)
        return result;
    // The marked pixels where the region stopped, and their own similar neighbours.
    for (int32_t row = 0; row < fTarget.height; ++row) {
        const uint8_t* marks = fFloodMask.PixelPtr(0, row);
        for (int32_t col = 0; col < fTarget.width; ++col)
            if (marks[col] != 0)
                FloodClearAlphaScanline(col, row, tolerance / 2, PixelColor(col, row), false);
    }
    return result;
}

bool RV_Graphics::FloodClearAlphaScanline(int x, int y, int tolerance, rgb_color seed, bool toFull)
{
    if (!fTarget.pixels || fTarget.pixelBytes != 4 || x < 0 || y < 0 || x >= fTarget.width ||
        y >= fTarget.height)
        return false;
    if (!PixelToleranceTest(seed, PixelColor(x, y), tolerance, toFull))
        return false;
    const int32_t width = fTarget.width;
    const int32_t height = fTarget.height;
    const uint32_t alpha = toFull ? 255u : 0u;
    const bool markEdges = fMarkEdges && fFloodMask.IsValid();
    auto row = [&](int32_t yy) {
        return reinterpret_cast<uint8_t*>(fTarget.pixels + static_cast<ptrdiff_t>(yy) * fTarget.rowBytes);
    };
    // Bytes alpha, red, green, blue.
    auto passes = [&](const uint8_t* p, int tol) {
        return PixelToleranceTest(seed, rgb_color{p[1], p[2], p[3], p[0]}, tol, toFull);
    };
    auto markStop = [&](int32_t xx, int32_t yy, const uint8_t* p) {
        if (markEdges && passes(p, 2 * tolerance))
            fFloodMask.PixelPtr(xx, yy)[0] = 255;
    };

    std::vector<RV_Point>& stack = fFloodStack;
    stack.clear();
    stack.push_back(RV_Point(x, y));
    bool away = true;
    while (!stack.empty()) {
        const RV_Point s = stack.back();
        stack.pop_back();
        uint8_t* r = row(s.y);
        if (!passes(r + 4 * s.x, tolerance))
            continue;  // changed by a run visited since
        r[4 * s.x] = static_cast<uint8_t>(alpha);
        int32_t right = s.x;
        while (right + 1 < width && passes(r + 4 * (right + 1), tolerance))
            r[4 * ++right] = static_cast<uint8_t>(alpha);
        if (right + 1 < width)
            markStop(right + 1, s.y, r + 4 * (right + 1));
        int32_t left = s.x;
        while (left > 0 && passes(r + 4 * (left - 1), tolerance))
            r[4 * --left] = static_cast<uint8_t>(alpha);
        if (left > 0)
            markStop(left - 1, s.y, r + 4 * (left - 1));
        away = away && left > 0 && right < width - 1;
        for (int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height)
                continue;
            const uint8_t* n = row(ny);
            for (int32_t xx = left; xx <= right; ++xx) {
                if (!passes(n + 4 * xx, tolerance))
                    continue;
                stack.push_back(RV_Point(xx, ny));
                while (xx + 1 <= right && passes(n + 4 * (xx + 1), tolerance))
                    ++xx;
            }
        }
    }
    return away;
}
