// Sub-images, fills, stretching, rotation, sampling and depth conversion.
#include "rv_base/rv_imageops.h"

#include "rv_base/rv_result.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The value arrives as 64 bits so that callers can pass sums such as x + width that would overflow
// an int32_t. The low bound is tested first, so lo must not exceed hi.
inline int32_t ClampInt(int64_t v, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// The common guard of the drawing methods: a null image, a null buffer or an empty size makes them
// return without touching anything.
bool HasPixels(const RV_image* image)
{
    return image && image->pixels && image->width > 0 && image->height > 0;
}

// May still return null when there is no system palette, so callers must test the result before
// using it.
const RV_palette* PaletteOrSystem(const RV_palette* palette)
{
    if (palette)
        return palette;
    const RV_Palette* system = RV_Palette::SystemPalette();
    return system ? system->Palette() : nullptr;
}

// Rounds half away from zero and clamps into a colour byte.
inline uint32_t RoundByte(float v)
{
    // Written as a negated comparison so that NaN also yields 0 instead of reaching the integer
    // cast.
    if (!(v > 0.0f))
        return 0;
    const int i = static_cast<int>(v + 0.5f);
    return i > 255 ? 255u : static_cast<uint32_t>(i);
}

// ---- Stretch ------------------------------------------------------------------------------

// The destination part of a stretch and the 16.16 source positions of its first column and row.
// Positions and steps are 64-bit: a large negative x times a step overflows 32 bits.
struct StretchSpan {
    // Both ranges are already clipped to the destination, so the loops below do no bounds checks
    // on it. The source positions are advanced to match whatever was clipped off the left and top.
    int32_t col0, col1;  // destination columns [col0, col1)
    int32_t row0, row1;  // destination rows [row0, row1)
    int64_t fx0, stepX;  // source x of col0 and per column
    int64_t fy0, stepY;  // source y of row0 and per row
};

// Source pixels per destination pixel in 16.16: 100 pixels stretched to 200 give 0.5 * 65536 =
// 32768. The quotient is a rounded float, so adding it up many times can drift from the exact
// position; the stretch loops therefore cap the source index at the last pixel.
int64_t FixedStep(int32_t srcSize, int32_t dstSize)
{
    return static_cast<int64_t>(static_cast<float>(srcSize) / static_cast<float>(dstSize) * 65536.0f);
}

// Nearest-pixel stretch for pixels of type P.
template <class P>
void StretchNearest(const RV_image* src, const RV_image* dst, const StretchSpan& s)
{
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int64_t lastX = src->width - 1;
    const int64_t lastY = src->height - 1;
    int64_t fy = s.fy0;
    for (int32_t row = s.row0; row < s.row1; ++row, fy += s.stepY) {
        // Positions start at zero or above and never step backwards, so an upper cap is enough
        // here and for the columns.
        const P* in = reinterpret_cast<const P*>(RVi_Row(src, srcStride, int(std::min(fy >> 16, lastY))));
        P* out = reinterpret_cast<P*>(RVi_Row(dst, dstStride, row));
        int64_t fx = s.fx0;
        for (int32_t col = s.col0; col < s.col1; ++col, fx += s.stepX)
            out[col] = in[std::min(fx >> 16, lastX)];
    }
}

// Bilinear stretch of 32-bit pixels. Pass one interpolates each key row (the first destination row of
// each source row) across its source row; pass two fills the rows between two key rows by blending
// the two destination rows by the row's own fraction. Rows after the last key row blend it with itself.
void StretchSmooth32(const RV_image* src, const RV_image* dst, StretchSpan s)
{
    // M[a][v] scales the byte v by a / 255. RVi_NeedAlphaTables must have run before this point;
    // StretchBlit calls it.
    const auto& M = RV_ImageOps::gAlphaMask;
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int64_t lastX = src->width - 1;
    const int64_t lastY = src->height - 1;
    auto sourceRow = [&](int64_t fy) { return std::min(fy >> 16, lastY); };

    int64_t fy = s.fy0;
    // No source row is -1, so the first row is a key row in both passes. Pass two relies on that
    // to set upper and lower before it blends.
    int64_t previous = -1;
    for (int32_t row = s.row0; row < s.row1; ++row, fy += s.stepY) {
        const int64_t sy = sourceRow(fy);
        // Non-key rows are left unwritten here; pass two fills them. When the step is one source
        // row or more, each destination row is normally a key row and pass two has little or
        // nothing to blend.
        if (sy == previous)
            continue;
        previous = sy;
        const RVi_Pixel32* in = reinterpret_cast<const RVi_Pixel32*>(RVi_Row(src, srcStride, int(sy)));
        RVi_Pixel32* out = reinterpret_cast<RVi_Pixel32*>(RVi_Row(dst, dstStride, row));
        int64_t fx = s.fx0;
        for (int32_t col = s.col0; col < s.col1; ++col, fx += s.stepX) {
            const int64_t sx = std::min(fx >> 16, lastX);
            const uint32_t p0 = in[sx];
            // At the right edge the neighbour is the last pixel itself, which keeps the read
            // inside the row.
            const uint32_t p1 = in[std::min(sx + 1, lastX)];
            // The top eight bits of the fraction become the weight: position 2.5 is 0x28000, so sx
            // is 2 and k is 128, giving weights 127 and 128.
            const uint32_t k = uint32_t(fx >> 8) & 0xFF;
            const uint8_t* m0 = M[255 - k];
            const uint8_t* m1 = M[k];
            // The two weights add up to 255 and both products are rounded down, so a channel's sum
            // stays within 255 and cannot carry into the next channel.
            out[col] = uint32_t(m0[p0 & 0xFF] + m1[p1 & 0xFF]) |
                       (uint32_t(m0[(p0 >> 8) & 0xFF] + m1[(p1 >> 8) & 0xFF]) << 8) |
                       (uint32_t(m0[(p0 >> 16) & 0xFF] + m1[(p1 >> 16) & 0xFF]) << 16) |
                       (uint32_t(m0[p0 >> 24] + m1[p1 >> 24]) << 24);
        }
    }

    const size_t runBytes = static_cast<size_t>(s.col1 - s.col0) * 4;
    const uint8_t* upper = nullptr;
    const uint8_t* lower = nullptr;
    fy = s.fy0;
    previous = -1;
    for (int32_t row = s.row0; row < s.row1; ++row, fy += s.stepY) {
        const int64_t sy = sourceRow(fy);
        // Blending works on bytes, not pixels, since all four channels of a row share the same
        // weights.
        uint8_t* out = RVi_Row(dst, dstStride, row) + ptrdiff_t(s.col0) * 4;
        if (sy != previous) {
            previous = sy;
            // Until a later key row is found, lower points at this same row. That is what makes
            // the rows after the last key row repeat it.
            upper = out;
            lower = out;
            // The next key row: the first row below whose source row differs.
            int64_t nextFy = fy + s.stepY;
            for (int32_t next = row + 1; next < s.row1; ++next, nextFy += s.stepY) {
                if (sourceRow(nextFy) != sy) {
                    lower = RVi_Row(dst, dstStride, next) + ptrdiff_t(s.col0) * 4;
                    break;
                }
            }
            // Key rows keep their pass one pixels. They must not be rewritten, because the rows
            // that follow read them through upper and lower. With two source rows stretched to
            // four, rows 0 and 2 are key rows, row 1 is their even blend and row 3 repeats row 2.
            continue;
        }
        // M[255 - k][u] + M[k][l], with M[a][v] computed as (x + 1 + (x >> 8)) >> 8 for x = a · v
        // (the same values) so that the row runs 8 or 16 bytes at a time.
        const uint16_t k = static_cast<uint16_t>((fy >> 8) & 0xFF);
        const uint16_t ik = static_cast<uint16_t>(255 - k);
        for (size_t i = 0; i < runBytes; ++i) {
            // The largest product, 255 * 255 = 65025, still fits 16 bits. The additions on the
            // next lines are done as int, so they do not wrap either.
            const uint16_t a = static_cast<uint16_t>(ik * upper[i]);
            const uint16_t b = static_cast<uint16_t>(k * lower[i]);
            out[i] = static_cast<uint8_t>(((a + 1 + (a >> 8)) >> 8) + ((b + 1 + (b >> 8)) >> 8));
        }
    }
}

// ---- Dithering ----------------------------------------------------------------------------

// The table position of the dithering conversions: runs on from pixel to pixel and row to row within
// one call, wrapping at the table's end (reads wrap too, so three values may straddle it).
class DitherCursor {
public:
    // RVi_NeedDitherTable must have run first. A new cursor starts at position 0, so each
    // conversion call walks the table from its beginning.
    int32_t Next()
    {
        const int32_t e = RV_ImageOps::gDither16[fPos];
        fPos = fPos + 1 == RV_ImageOps::kNumDither ? 0 : fPos + 1;
        return e;
    }

private:
    int32_t fPos = 0;
};

// Saturation is needed because the packers mask their input: 250 + 13 = 263 is 0x107, whose low
// byte would turn a bright red into nearly none. Only the top is capped; a sum below zero would
// wrap to a huge unsigned value and come out as 255, so the offset must not exceed c downwards.
inline uint32_t AddSat(uint32_t c, int32_t e)
{
    const uint32_t v = c + uint32_t(e);
    return v > 255 ? 255 : v;
}

// Both packers expect channels of at most 255 and drop the low bits. Here the alpha argument is
// ignored, and white packs to 0xFFFF.
struct Pack565 {
    static uint16_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t)
    {
        return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
};

// Five bits per colour, with the top bit taken from alpha: 128 and above sets it, 127 and below
// clears it.
struct Pack1555 {
    static uint16_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3) |
                                     (a >= 128 ? 0x8000 : 0));
    }
};

// Converts the overlap of the two images from their top left corners; destination pixels beyond it
// keep their values. The dither choice is a template argument so that it is settled at compile
// time and not per pixel.
template <class Packer, bool kDither>
void Convert32To16(const RV_image* src, const RV_image* dst)
{
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t width = std::min(src->width, dst->width);
    const int32_t height = std::min(src->height, dst->height);
    DitherCursor cursor;
    for (int32_t row = 0; row < height; ++row) {
        const RVi_Pixel32* in = reinterpret_cast<const RVi_Pixel32*>(RVi_Row(src, srcStride, row));
        RVi_Pixel16* out = reinterpret_cast<RVi_Pixel16*>(RVi_Row(dst, dstStride, row));
        for (int32_t col = 0; col < width; ++col) {
            const uint32_t p = in[col];
            // A 32-bit pixel holds alpha in bits 0-7, then red, green and blue in bits 24-31. The
            // other methods of this code use the same order.
            uint32_t r = (p >> 8) & 0xFF, g = (p >> 16) & 0xFF, b = p >> 24;
            if (kDither) {
                // Each pixel uses up three table values, in the order red, green, blue. Changing
                // the order or skipping a channel shifts the pattern for all pixels after it.
                r = AddSat(r, cursor.Next());
                g = AddSat(g, cursor.Next());
                b = AddSat(b, cursor.Next());
            }
            out[col] = Packer::Pack(r, g, b, p & 0xFF);
        }
    }
}

// Images of another pixel size are skipped without a report. The table has to be ready before the
// dithering variant creates its cursor.
template <class Packer>
void Dither32To16Bits(const RV_image* src, const RV_image* dst, bool dither)
{
    if (!HasPixels(src) || !HasPixels(dst) || src->pixelBytes != 4 || dst->pixelBytes != 2)
        return;
    if (dither) {
        RVi_NeedDitherTable();
        Convert32To16<Packer, true>(src, dst);
    } else {
        Convert32To16<Packer, false>(src, dst);
    }
}

// Builds the position in a palette's lookup table, from 0 to 32767. Channels above 255 would spill
// into the neighbouring field, so callers clamp first.
inline uint32_t Index555(uint32_t r, uint32_t g, uint32_t b)
{
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

inline int32_t Clamp255(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Error-diffusion rows: red, green and blue of the current and of the next row.
struct DiffusionRows {
    int32_t* cur[3];
    int32_t* next[3];

    void Load(int32_t* const rows[3], const RVi_Pixel32* in, int32_t width)
    {
        for (int32_t col = 0; col < width; ++col) {
            const uint32_t p = in[col];
            rows[0][col] = int32_t((p >> 8) & 0xFF);
            rows[1][col] = int32_t((p >> 16) & 0xFF);
            rows[2][col] = int32_t(p >> 24);
        }
    }
    // Swaps pointers, not data. Afterwards next holds the finished row's old values and must be
    // loaded again before errors are added to it.
    void Advance()
    {
        for (int c = 0; c < 3; ++c)
            std::swap(cur[c], next[c]);
    }
};

}  // namespace

// ---- Sub-images and fills -----------------------------------------------------------------

int RV_ImageOps::FillImage(const RV_image* image, RV_Rect r, RV_image* out, bool clamp)
{
    if (!image || !out)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    const ptrdiff_t stride = RVi_RowStride(image);
    *out = *image;
    // A row of the part is shorter than the distance to its next row, so the parent's stride has
    // to be stored explicitly.
    out->rowBytes = static_cast<int32_t>(stride);
    // Clamping moves a rectangle that lies outside onto the edge instead of rejecting it: on an
    // image 100 wide, columns 120 to 150 become column 99 alone. Without clamping the same
    // rectangle fails.
    if (clamp) {
        // The maximum with 0 keeps the clamp bounds in order for an empty image, which the size
        // test below then refuses.
        const int32_t maxX = std::max(image->width - 1, 0);
        const int32_t maxY = std::max(image->height - 1, 0);
        r.left = ClampInt(r.left, 0, maxX);
        r.right = ClampInt(r.right, 0, maxX);
        r.top = ClampInt(r.top, 0, maxY);
        r.bottom = ClampInt(r.bottom, 0, maxY);
    }
    const RV_Rect bounds(0, 0, image->width - 1, image->height - 1);
    if (image->width <= 0 || image->height <= 0 || !bounds.Clip(r))
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    out->width = r.Width();
    out->height = r.Height();
    // An image without a buffer still gets its size computed; the pointer just stays null.
    if (out->pixels)
        out->pixels += stride * r.top + static_cast<ptrdiff_t>(r.left) * image->pixelBytes;
    return RV_OK;
}

// A rectangle wholly outside the image returns the error of FillImage. An image without a buffer
// returns RV_OK, since Clear then does nothing.
int RV_ImageOps::FillRect(const RV_image* image, RV_Rect r, rgb_color c)
{
    RV_image part;
    const int result = FillImage(image, r, &part, false);
    if (result != RV_OK)
        return result;
    Clear(&part, c);
    return RV_OK;
}

void RV_ImageOps::Clear(const RV_image* image, const rgb_color& c)
{
    if (!HasPixels(image))
        return;
    // Only palette images need the system palette: building it costs more than a frame's clears.
    const RV_Palette* system = image->pixelBytes == 1 ? RV_Palette::SystemPalette() : nullptr;
    const ptrdiff_t stride = RVi_RowStride(image);
    const int32_t width = image->width;
    // Black has equal bytes at these depths, so memset can fill the row. Alpha does not count
    // here; the 32-bit case tests its whole value instead.
    const bool black = c.r == 0 && c.g == 0 && c.b == 0;
    for (int32_t row = 0; row < image->height; ++row) {
        uint8_t* p = RVi_Row(image, stride, row);
        switch (image->pixelBytes) {
            case 1:
                std::memset(p, system ? system->IndexFromColor(c.r, c.g, c.b) : 0, size_t(width));
                break;
            case 2:
                if (black) {
                    std::memset(p, 0, size_t(width) * 2);
                } else {
                    // The depth separates the two 16-bit layouts, which share a pixel size. Pure
                    // red becomes 0x7C00 at depth 15 and 0xF800 otherwise.
                    const uint16_t v =
                        image->depth == 15
                            ? uint16_t(((c.r << 7) & 0x7C00) | ((c.g << 2) & 0x3E0) | (c.b >> 3))
                            : uint16_t(((c.r >> 3) << 11) | ((c.g << 3) & 0x7E0) | (c.b >> 3));
                    RVi_FillRun(reinterpret_cast<RVi_Pixel16*>(p), size_t(width), v);
                }
                break;
            case 3:
                if (black) {
                    std::memset(p, 0, size_t(width) * 3);
                } else {
                    for (int32_t i = 0; i < width; ++i, p += 3) {
                        p[0] = c.b;
                        p[1] = c.g;
                        p[2] = c.r;
                    }
                }
                break;
            case 4: {
                // The alpha of c is stored too. Opaque black is 0x000000FF, whose bytes differ, so
                // it takes the run fill and not memset.
                const uint32_t v =
                    uint32_t(c.a) | (uint32_t(c.r) << 8) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 24);
                if (v == 0)
                    std::memset(p, 0, size_t(width) * 4);
                else
                    RVi_FillRun(reinterpret_cast<RVi_Pixel32*>(p), size_t(width), v);
                break;
            }
            default:
                return;
        }
    }
}

// Without bounds the search stops at the first hit; with bounds it visits each row to find the
// inclusive box around all pixels of non-zero alpha. Images that are not 32-bit count as having
// alpha and leave bounds unset.
bool RV_ImageOps::HasNonZeroAlpha(const RV_image* image, RV_Rect* bounds)
{
    if (!image)
        return false;
    if (image->pixelBytes != 4)
        return true;
    // Starts inside out, beyond the image on both sides, so the first hit replaces all four edges
    // through min and max. If nothing is found the box stays inverted.
    if (bounds)
        bounds->Set(image->width + 10, image->height + 10, -10, -10);
    if (!HasPixels(image))
        return false;
    const ptrdiff_t stride = RVi_RowStride(image);
    bool found = false;
    for (int32_t row = 0; row < image->height; ++row) {
        const uint8_t* p = RVi_Row(image, stride, row);
        int32_t first = 0;
        while (first < image->width && p[first * 4] == 0)
            ++first;
        if (first == image->width)
            continue;
        if (!bounds)
            return true;
        int32_t last = image->width - 1;
        // Needs no lower limit: the pixel at first is known to be non-zero and stops the scan.
        while (p[last * 4] == 0)
            --last;
        found = true;
        bounds->left = std::min(bounds->left, first);
        bounds->right = std::max(bounds->right, last);
        bounds->top = std::min(bounds->top, row);
        bounds->bottom = std::max(bounds->bottom, row);
    }
    return found;
}

// ---- Stretching ---------------------------------------------------------------------------

void RV_ImageOps::StretchBlit(const RV_image* src, const RV_image* dst, int x, int y, int width, int height,
                              bool smooth)
{
    if (!HasPixels(src) || !HasPixels(dst) || width <= 0 || height <= 0)
        return;
    const int pixelBytes = src->pixelBytes;
    if (pixelBytes != dst->pixelBytes || (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4))
        return;
    // The 64-bit sums keep a large position plus a large size from overflowing, and a target
    // wholly off the destination is dropped here.
    if (x >= dst->width || y >= dst->height || int64_t(x) + width <= 0 || int64_t(y) + height <= 0)
        return;
    // Must come before StretchSmooth32, which reads the alpha table.
    RVi_NeedAlphaTables();

    StretchSpan s;
    s.col0 = ClampInt(x, 0, dst->width);
    s.col1 = ClampInt(int64_t(x) + width, 0, dst->width);
    s.row0 = std::max(y, 0);
    s.row1 = ClampInt(int64_t(y) + height, 0, dst->height);
    s.stepY = FixedStep(src->height, height);
    // Rows cut off above the destination still advance the source. With 50 source rows drawn 100
    // high at y = -10, the step is 0.5 and drawing starts at source row 5.
    s.fy0 = y < 0 ? s.stepY * -int64_t(y) : 0;

    if (smooth && pixelBytes == 4) {
        // Across a row the last source pixel is the right end of the last interval, not a column.
        s.stepX = FixedStep(src->width - 1, width);
        s.fx0 = x < 0 ? s.stepX * -int64_t(x) : 0;
        StretchSmooth32(src, dst, s);
        return;
    }
    s.stepX = FixedStep(src->width, width);
    s.fx0 = x < 0 ? s.stepX * -int64_t(x) : 0;
    switch (pixelBytes) {
        case 1:
            StretchNearest<uint8_t>(src, dst, s);
            break;
        case 2:
            StretchNearest<RVi_Pixel16>(src, dst, s);
            break;
        default:
            StretchNearest<RVi_Pixel32>(src, dst, s);
            break;
    }
}

// Stretches into a temporary image of the full target size and blends that, so the cost follows
// width and height even when little of it is visible. The source needs the destination's pixel
// size, or StretchBlit copies nothing. If the temporary cannot be set up, nothing is drawn.
void RV_ImageOps::StretchBlitAlpha(const RV_image* src, const RV_image* dst, int x, int y, int width,
                                   int height, bool smooth, bool setAlpha)
{
    if (!HasPixels(src) || !HasPixels(dst) || width <= 0 || height <= 0)
        return;
    if (x >= dst->width || y >= dst->height || int64_t(x) + width <= 0 || int64_t(y) + height <= 0)
        return;
    RV_BaseImage stretched;
    if (stretched.Initialize(width, height, dst->depth) != RV_OK)
        return;
    StretchBlit(src, stretched.Image(), 0, 0, width, height, smooth);
    BlitAlpha(stretched.Image(), dst, x, y, setAlpha);
}

// ---- Turning and mirroring ----------------------------------------------------------------

namespace {

// A quarter turn; Minus turns the other way. Destination (column j, row i) = source (column i,
// row height - 1 - j), or with Minus source (column width - 1 - i, row j).
template <bool Minus>
void RotateQuarter(const RV_image* src, const RV_image* dst)
{
    if (!HasPixels(src) || !HasPixels(dst) || src->pixelBytes != 4 || dst->pixelBytes != 4)
        return;
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t rows = std::min(dst->height, src->width);
    const int32_t cols = std::min(dst->width, src->height);
    for (int32_t i = 0; i < rows; ++i) {
        RVi_Pixel32* out = reinterpret_cast<RVi_Pixel32*>(RVi_Row(dst, dstStride, i));
        // One destination row is one source column, so the column's address is fixed here and the
        // inner loop moves along it by whole strides.
        const uint8_t* column = src->pixels + ptrdiff_t(Minus ? src->width - 1 - i : i) * 4;
        for (int32_t j = 0; j < cols; ++j)
            out[j] =
                *reinterpret_cast<const RVi_Pixel32*>(column + srcStride * (Minus ? j : src->height - 1 - j));
    }
}

}  // namespace

void RV_ImageOps::Rotate90(const RV_image* src, const RV_image* dst)
{
    RotateQuarter<false>(src, dst);
}

void RV_ImageOps::RotateMinus90(const RV_image* src, const RV_image* dst)
{
    RotateQuarter<true>(src, dst);
}

void RV_ImageOps::FlipH(const RV_image* image)
{
    if (!HasPixels(image) || image->pixelBytes != 4)
        return;
    const ptrdiff_t stride = RVi_RowStride(image);
    for (int32_t row = 0; row < image->height; ++row) {
        RVi_Pixel32* p = reinterpret_cast<RVi_Pixel32*>(RVi_Row(image, stride, row));
        std::reverse(p, p + image->width);
    }
}

void RV_ImageOps::FlipV(const RV_image* image)
{
    if (!HasPixels(image) || image->pixelBytes <= 0)
        return;
    // Only the image's own bytes of each row: a sub-image's stride reaches into its parent's pixels.
    const ptrdiff_t stride = RVi_RowStride(image);
    const size_t runBytes = static_cast<size_t>(image->width) * image->pixelBytes;
    // The two rows move towards each other and stop before meeting, so the middle row of an odd
    // height stays in place.
    for (int32_t top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = RVi_Row(image, stride, top);
        std::swap_ranges(a, a + runBytes, RVi_Row(image, stride, bottom));
    }
}

// On a 32-bit image the two mirrors together move pixel (0, 0) to (width - 1, height - 1), in
// place and without a second buffer.
void RV_ImageOps::Rotate180(const RV_image* image)
{
    FlipH(image);
    FlipV(image);
}

// Rotates each pixel by one byte, so alpha moves from the lowest to the highest: 0x302010FF
// becomes 0xFF302010. The result no longer has the order the other methods expect, and a second
// call would rotate it further instead of restoring it.
void RV_ImageOps::SwizzleForOpenGL(const RV_image* image)
{
    if (!HasPixels(image) || image->pixelBytes != 4)
        return;
    const ptrdiff_t stride = RVi_RowStride(image);
    for (int32_t row = 0; row < image->height; ++row) {
        RVi_Pixel32* p = reinterpret_cast<RVi_Pixel32*>(RVi_Row(image, stride, row));
        for (int32_t i = 0; i < image->width; ++i)
            p[i] = (p[i] >> 8) | (p[i] << 24);
    }
}

// ---- Sampling -----------------------------------------------------------------------------

uint32_t RV_ImageOps::SampleImage(const RV_image* image, float x, float y, bool wrap)
{
    if (!HasPixels(image) || image->pixelBytes != 4)
        return 0;
    const int32_t w = image->width;
    const int32_t h = image->height;
    if (!std::isfinite(x))
        x = 0.0f;
    if (!std::isfinite(y))
        y = 0.0f;

    int32_t x0, y0, x1, y1;
    float fx, fy;
    if (wrap) {
        // Adding the size until the position is not negative, in a few steps for far positions.
        if (x < 0.0f)
            x += static_cast<float>(w) * std::ceil(-x / static_cast<float>(w));
        while (x < 0.0f)
            x += static_cast<float>(w);
        if (y < 0.0f)
            y += static_cast<float>(h) * std::ceil(-y / static_cast<float>(h));
        while (y < 0.0f)
            y += static_cast<float>(h);
        // A tiny negative position plus the width can round to exactly the width; the remainder
        // brings it back to 0.
        x = std::fmod(x, static_cast<float>(w));  // the same pixel and fraction, and a safe truncation
        y = std::fmod(y, static_cast<float>(h));
        x0 = static_cast<int32_t>(x);
        y0 = static_cast<int32_t>(y);
        fx = x - static_cast<float>(x0);
        fy = y - static_cast<float>(y0);
        x0 %= w;
        y0 %= h;
        // The right neighbour of the last column is column 0, so a repeated image has no seam.
        x1 = (x0 + 1) % w;
        y1 = (y0 + 1) % h;
    } else {
        // Beyond one pixel outside, every tap clamps to the edge: the same result as the far position.
        x = std::min(std::max(x, -1.0f), static_cast<float>(w));
        y = std::min(std::max(y, -1.0f), static_cast<float>(h));
        // The cast truncates towards zero, so negative positions need one less to reach the pixel
        // on their left: -0.3 gives -1.
        x0 = static_cast<int32_t>(x) - (x < 0.0f ? 1 : 0);
        y0 = static_cast<int32_t>(y) - (y < 0.0f ? 1 : 0);
        // The second tap must be derived before the first is clamped. At x = -0.3 both taps then
        // become column 0 and the fraction of -0.3 has no effect; in the reverse order the second
        // tap would be column 1 and the blend would extrapolate.
        x1 = ClampInt(int64_t(x0) + 1, 0, w - 1);
        y1 = ClampInt(int64_t(y0) + 1, 0, h - 1);
        x0 = ClampInt(x0, 0, w - 1);
        y0 = ClampInt(y0, 0, h - 1);
        fx = x - static_cast<float>(x0);
        fy = y - static_cast<float>(y0);
    }

    const ptrdiff_t stride = RVi_RowStride(image);
    const RVi_Pixel32* r0 = reinterpret_cast<const RVi_Pixel32*>(RVi_Row(image, stride, y0));
    const RVi_Pixel32* r1 = reinterpret_cast<const RVi_Pixel32*>(RVi_Row(image, stride, y1));
    const uint32_t p00 = r0[x0], p10 = r0[x1], p01 = r1[x0], p11 = r1[x1];

    // Blends along the upper and lower row first, then between the two. Colours are mixed
    // independently of alpha.
    auto channel = [&](int shift, float* topOut) {
        const float a00 = float((p00 >> shift) & 0xFF), a10 = float((p10 >> shift) & 0xFF);
        const float a01 = float((p01 >> shift) & 0xFF), a11 = float((p11 >> shift) & 0xFF);
        const float top = a00 + (a10 - a00) * fx;
        const float bottom = a01 + (a11 - a01) * fx;
        if (topOut)
            *topOut = top;
        return RoundByte(top + (bottom - top) * fy);
    };
    float topAlpha;
    const uint32_t alpha = channel(0, &topAlpha);
    // When nothing contributes alpha the result is plain 0, so the colours stored in transparent
    // pixels do not leak out.
    if (topAlpha == 0.0f && (p01 & 0xFF) == 0 && (p11 & 0xFF) == 0)
        return 0;
    return alpha | (channel(8, nullptr) << 8) | (channel(16, nullptr) << 16) | (channel(24, nullptr) << 24);
}

// ---- Depth conversion ---------------------------------------------------------------------

void RV_ImageOps::Dither32To16(const RV_image* src, const RV_image* dst, bool dither)
{
    Dither32To16Bits<Pack565>(src, dst, dither);
}

void RV_ImageOps::Dither32To15(const RV_image* src, const RV_image* dst, bool dither)
{
    Dither32To16Bits<Pack1555>(src, dst, dither);
}

// Without dithering each pixel takes the lookup's entry for its colour. With it, interior pixels
// diffuse their error to their neighbours and the edges get table noise. Index 0 stands for
// transparent pixels, below alpha 13 in the plain path and below 128 in the dithered one.
void RV_ImageOps::Dither32To8(const RV_image* src, const RV_image* dst, bool dither,
                              const RV_palette* palette)
{
    palette = PaletteOrSystem(palette);
    if (!HasPixels(src) || !HasPixels(dst) || src->pixelBytes != 4 || dst->pixelBytes != 1 || !palette ||
        !palette->entries || !palette->lookup)
        return;
    const uint8_t* lookup = palette->lookup;
    const uint32_t* entries = palette->entries;
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t width = std::min(src->width, dst->width);
    const int32_t height = std::min(src->height, dst->height);
    auto inRow = [&](int32_t row) {
        return reinterpret_cast<const RVi_Pixel32*>(RVi_Row(src, srcStride, row));
    };

    if (!dither) {
        for (int32_t row = 0; row < height; ++row) {
            const RVi_Pixel32* in = inRow(row);
            uint8_t* out = RVi_Row(dst, dstStride, row);
            for (int32_t col = 0; col < width; ++col) {
                const uint32_t p = in[col];
                out[col] = (p & 0xFF) < 13 ? 0 : lookup[Index555((p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24)];
            }
        }
        return;
    }

    // Six runs of width values: three channels of the current row, then three of the next. If the
    // allocation fails, the destination is left untouched.
    std::unique_ptr<int32_t[]> storage(new (std::nothrow) int32_t[size_t(width) * 6]);
    if (!storage)
        return;
    RVi_NeedDitherTable();
    DitherCursor cursor;
    DiffusionRows rows;
    for (int c = 0; c < 3; ++c) {
        rows.cur[c] = storage.get() + size_t(width) * c;
        rows.next[c] = storage.get() + size_t(width) * (3 + c);
    }
    rows.Load(rows.cur, inRow(0), width);
    if (height > 1)
        rows.Load(rows.next, inRow(1), width);

    for (int32_t row = 0; row < height; ++row) {
        const RVi_Pixel32* in = inRow(row);
        uint8_t* out = RVi_Row(dst, dstStride, row);
        const bool lastRow = row == height - 1;
        for (int32_t col = 0; col < width; ++col) {
            const uint32_t p = in[col];
            const bool opaque = (p & 0xFF) >= 128;
            // Leaving out the outer columns and the last row keeps the writes to col - 1, col + 1
            // and the next row inside the buffers.
            if (lastRow || col == 0 || col == width - 1) {
                // Edges: random dither of the pixel's own colour, no diffusion.
                const int32_t e = cursor.Next();
                // Drawn before the opacity test, so transparent edge pixels use up a value too and
                // do not shift the pattern. One value serves all three channels.
                if (!opaque) {
                    out[col] = 0;
                    continue;
                }
                // The cap keeps each field to five bits: 255 + 8 = 263 shifts down to 32, which
                // would carry into the neighbouring field of the index.
                const uint32_t r = std::min<uint32_t>(31, (((p >> 8) & 0xFF) + uint32_t(e)) >> 3);
                const uint32_t g = std::min<uint32_t>(31, (((p >> 16) & 0xFF) + uint32_t(e)) >> 3);
                const uint32_t b = std::min<uint32_t>(31, ((p >> 24) + uint32_t(e)) >> 3);
                out[col] = lookup[(r << 10) | (g << 5) | b];
                continue;
            }
            int32_t value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = Clamp255(rows.cur[c][col]);
            const uint8_t index =
                lookup[Index555(uint32_t(value[0]), uint32_t(value[1]), uint32_t(value[2]))];
            const uint32_t chosen = entries[index];
            for (int c = 0; c < 3; ++c) {
                const int32_t error = value[c] - int32_t((chosen >> (8 * (c + 1))) & 0xFF);
                // Floyd-Steinberg weights in sixteenths: an error of 16 passes 7 to the right, 1
                // below right, 5 below and 3 below left. The shifts round down, so small errors
                // are not passed on in full.
                rows.cur[c][col + 1] += (error * 7) >> 4;
                rows.next[c][col + 1] += error >> 4;
                rows.next[c][col] += (error * 5) >> 4;
                rows.next[c][col - 1] += (error * 3) >> 4;
            }
            // A transparent pixel still spreads the error of its hidden colour; only the stored
            // index changes.
            out[col] = opaque ? index : 0;
        }
        // The swap comes first, so that the load overwrites the finished row and not the one that
        // has just collected errors. Before the last row there is nothing left to load, and that
        // row diffuses nothing.
        if (row + 2 < height) {
            rows.Advance();
            rows.Load(rows.next, inRow(row + 2), width);
        } else if (row + 1 < height) {
            rows.Advance();
        }
    }
}

// Copies palette entries unchanged, alpha included, so the entries must cover each index the
// source uses. No lookup table is needed in this direction.
void RV_ImageOps::Dither8To32(const RV_image* src, const RV_image* dst, const RV_palette* palette)
{
    palette = PaletteOrSystem(palette);
    if (!HasPixels(src) || !HasPixels(dst) || src->pixelBytes != 1 || dst->pixelBytes != 4 || !palette ||
        !palette->entries)
        return;
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t width = std::min(src->width, dst->width);
    const int32_t height = std::min(src->height, dst->height);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* in = RVi_Row(src, srcStride, row);
        RVi_Pixel32* out = reinterpret_cast<RVi_Pixel32*>(RVi_Row(dst, dstStride, row));
        for (int32_t col = 0; col < width; ++col)
            out[col] = palette->entries[in[col]];
    }
}
