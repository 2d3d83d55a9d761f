/*
 * Converts, scales and combines pixels between buckets, blurs 32-bit buckets and halves images. A
 * blit clips its rectangles, computes a source coordinate for each destination column and row, and
 * hands these in a BlitJob to a row loop compiled for that pair of depths. The blur builds or
 * reuses a weight table, then runs the same line routine over the rows and afterwards over the
 * columns. Down-sampling is a free function that uses none of the class's settings. Pixels change
 * in the buckets' borrowed memory.
 */
#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words assume little-endian");

namespace {

// ---------------------------------------------------------------------------------------------
// Pixel codecs: each reads and writes one pixel as the 32-bit word 0xAARRGGBB.

struct Layout16 {
    uint32_t rBits, gBits, bBits;
};

Layout16 LayoutOf(int32_t format)
{
    switch (format) {
        case kPB_Format655:
            return {6, 5, 5};
        case kPB_Format556:
            return {5, 5, 6};
        case kPB_Format565:
            return {5, 6, 5};
        default:
            return {5, 5, 5};
    }
}

uint32_t Expand(uint32_t v, uint32_t bits)
{
    // Replicate the top bits so that the largest field value maps to 255.
    v <<= (8 - bits);
    // A 5-bit 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
    return v | (v >> bits);
}

struct Grey8 {
    static constexpr int kBytes = 1;
    static uint32_t Read(const uint8_t* p, const Layout16&)
    {
        uint32_t g = p[0];
        return 0xFF000000u | (g << 16) | (g << 8) | g;
    }
    static void Write(uint8_t* p, uint32_t w, const Layout16&)
    {
        uint32_t r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
        // The weights add up to 256, so a pixel with r = g = b = 200 gives 51200 >> 8 = 200, and
        // grey survives a read and write unchanged.
        p[0] = static_cast<uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
    }
};

struct Rgb16 {
    static constexpr int kBytes = 2;
    static uint32_t Read(const uint8_t* p, const Layout16& l)
    {
        uint32_t v;
        uint16_t h;
        std::memcpy(&h, p, 2);
        v = h;
        uint32_t b = Expand(v & ((1u << l.bBits) - 1), l.bBits);
        uint32_t g = Expand((v >> l.bBits) & ((1u << l.gBits) - 1), l.gBits);
        uint32_t r = Expand((v >> (l.bBits + l.gBits)) & ((1u << l.rBits) - 1), l.rBits);
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    static void Write(uint8_t* p, uint32_t w, const Layout16& l)
    {
        // Keeps the top bits of each byte, so a field widened by Expand comes back exactly: 31
        // became 255, and 255 >> 3 is 31.
        uint32_t r = ((w >> 16) & 0xFF) >> (8 - l.rBits);
        uint32_t g = ((w >> 8) & 0xFF) >> (8 - l.gBits);
        uint32_t b = (w & 0xFF) >> (8 - l.bBits);
        uint16_t h = static_cast<uint16_t>((r << (l.gBits + l.bBits)) | (g << l.bBits) | b);
        std::memcpy(p, &h, 2);
    }
};

struct Rgb24 {
    static constexpr int kBytes = 3;
    static uint32_t Read(const uint8_t* p, const Layout16&)
    {
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    static void Write(uint8_t* p, uint32_t w, const Layout16&)
    {
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        p[2] = static_cast<uint8_t>(w >> 16);
    }
};

struct Argb32 {
    static constexpr int kBytes = 4;
    static uint32_t Read(const uint8_t* p, const Layout16&)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static void Write(uint8_t* p, uint32_t w, const Layout16&) { std::memcpy(p, &w, 4); }
};

// Weighs all four bytes, alpha included, and rounds to the nearest: 255 over 0 at opacity 128
// gives (32640 + 127) / 255 = 128. Opacity 255 returns `over`, 0 returns `under`.
uint32_t Mix(uint32_t over, uint32_t under, uint32_t opacity)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t a = (over >> shift) & 0xFF, b = (under >> shift) & 0xFF;
        out |= ((a * opacity + b * (255 - opacity) + 127) / 255) << shift;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The row loop: one instance per source and destination codec, chosen once per blit.

struct BlitJob {
    // The pointers are borrowed: the buckets from the caller, the two coordinate arrays from
    // vectors local to BucketBlit, so a job must not outlive that call.
    const CPB_PixelBucket* src;
    CPB_PixelBucket* dst;
    const int32_t* srcColumn;  // per destination column of the span: source x
    const int32_t* srcRow;     // per destination row of the span: source y
    int32_t dstLeft, dstTop, spanWidth, spanHeight;
    CPB_PixelFX::ChopProc chop;
    uint32_t opacity;
    Layout16 srcLayout, dstLayout;
};

template <class Src, class Dst>
void BlitRows(const BlitJob& job)
{
    // With no combine function and full opacity the old destination pixel does not matter, so this
    // path skips reading it.
    const bool plain = !job.chop && job.opacity == 255;
    for (int32_t y = 0; y < job.spanHeight; ++y) {
        const uint8_t* srcLine = job.src->row0 + static_cast<int64_t>(job.srcRow[y]) * job.src->rowStride;
        uint8_t* dstPixel = job.dst->row0 + static_cast<int64_t>(job.dstTop + y) * job.dst->rowStride +
                            static_cast<int64_t>(job.dstLeft) * Dst::kBytes;
        if (plain) {
            for (int32_t x = 0; x < job.spanWidth; ++x, dstPixel += Dst::kBytes) {
                Dst::Write(dstPixel, Src::Read(srcLine + job.srcColumn[x] * Src::kBytes, job.srcLayout),
                           job.dstLayout);
            }
            continue;
        }
        for (int32_t x = 0; x < job.spanWidth; ++x, dstPixel += Dst::kBytes) {
            uint32_t s = Src::Read(srcLine + job.srcColumn[x] * Src::kBytes, job.srcLayout);
            uint32_t d = Dst::Read(dstPixel, job.dstLayout);
            // The combine function sees the old destination pixel, and opacity is applied to its
            // result afterwards, against that same old pixel.
            uint32_t out = job.chop ? job.chop(s, d) : s;
            if (job.opacity != 255)
                out = Mix(out, d, job.opacity);
            Dst::Write(dstPixel, out, job.dstLayout);
        }
    }
}

typedef void (*RowsProc)(const BlitJob&);

// Together with PickRows this covers the 16 pairs of four depths; another depth gives null, which
// BucketBlit turns into 0.
template <class Src>
RowsProc PickDst(int32_t depth)
{
    switch (depth) {
        case 8:
            return &BlitRows<Src, Grey8>;
        case 16:
            return &BlitRows<Src, Rgb16>;
        case 24:
            return &BlitRows<Src, Rgb24>;
        case 32:
            return &BlitRows<Src, Argb32>;
        default:
            return nullptr;
    }
}

RowsProc PickRows(int32_t srcDepth, int32_t dstDepth)
{
    switch (srcDepth) {
        case 8:
            return PickDst<Grey8>(dstDepth);
        case 16:
            return PickDst<Rgb16>(dstDepth);
        case 24:
            return PickDst<Rgb24>(dstDepth);
        case 32:
            return PickDst<Argb32>(dstDepth);
        default:
            return nullptr;
    }
}

CPB_Rect WholeOf(const CPB_PixelBucket& b)
{
    return CPB_Rect{0, 0, b.width, b.height};
}

// Rectangles that do not meet give an empty result rather than a negative size: spans 0 to 10 and
// 20 to 30 give left 20, right 10, and right is then raised to 20.
CPB_Rect Intersect(const CPB_Rect& a, const CPB_Rect& b)
{
    CPB_Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// Source coordinate of each destination coordinate in [clipFrom, clipTo) of the destination
// range [dstFrom, dstFrom + dstLen), mapping pixel centres onto [srcFrom, srcFrom + srcLen).
void MapAxis(int32_t dstFrom, int32_t dstLen, int32_t srcFrom, int32_t srcLen, int32_t clipFrom,
             int32_t clipTo, std::vector<int32_t>& out)
{
    out.clear();
    for (int32_t d = clipFrom; d < clipTo; ++d) {
        int64_t rel = d - dstFrom;
        // The centre of pixel rel, scaled by srcLen / dstLen, with both sides doubled to stay in
        // integers. Shrinking 4 to 2 picks 1 and 3; growing 2 to 4 picks 0, 0, 1, 1. As rel is at
        // most dstLen - 1, the offset stays below srcLen.
        out.push_back(srcFrom + static_cast<int32_t>((2 * rel + 1) * srcLen / (2 * int64_t(dstLen))));
    }
}

// ---------------------------------------------------------------------------------------------
// Gaussian blur: one separable pass per axis over a line padded by the kernel's half width, the
// padding (edge repeat or wrap-around) filled once per line so the tap loop has no branches.

struct GaussLine {
    std::vector<uint32_t> padded;  // halfWidth + n + halfWidth pixel words
    std::vector<uint32_t> out;     // n blurred words
};

// Blurs `line` (n words, already at padded[halfWidth...]) into line.out.
void BlurLine(GaussLine& line, int32_t n, const CPB_PixelFX::SGaussTable& table, bool wrap)
{
    const int32_t h = table.halfWidth;
    uint32_t* p = line.padded.data();
    for (int32_t i = 0; i < h; ++i) {
        // The remainder of a negative number is not positive in C++, hence n is added and the
        // remainder taken again: with h = 5 and n = 3, position -5 gives -2, then 1. This also
        // covers a half width larger than the line.
        int32_t before = wrap ? ((-h + i) % n + n) % n : 0;
        int32_t after = wrap ? i % n : n - 1;
        p[i] = p[h + before];
        p[h + n + i] = p[h + after];
    }
    const uint32_t* w = table.weights.data();
    const int32_t taps = 2 * h + 1;
    for (int32_t x = 0; x < n; ++x) {
        // Starting at p + x puts the middle tap, w[h], on p[h + x], which is pixel x itself.
        const uint32_t* s = p + x;
        uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        for (int32_t k = 0; k < taps; ++k) {
            uint64_t wk = w[k], v = s[k];
            c0 += wk * (v & 0xFF);
            c1 += wk * ((v >> 8) & 0xFF);
            c2 += wk * ((v >> 16) & 0xFF);
            c3 += wk * (v >> 24);
        }
        // Adding 32768, half of 65536, rounds to the nearest. As the weights sum to 65536, a
        // channel that is 200 throughout comes back as 200.
        line.out[x] =
            static_cast<uint32_t>((c0 + 32768) >> 16) | static_cast<uint32_t>((c1 + 32768) >> 16) << 8 |
            static_cast<uint32_t>((c2 + 32768) >> 16) << 16 | static_cast<uint32_t>((c3 + 32768) >> 16) << 24;
    }
}

// ---------------------------------------------------------------------------------------------
// 2x down-sampling: one row loop per depth.

template <int kDepth>
void DownSampleRows(const CPB_PixelBucket& src, CPB_PixelBucket& dst, int32_t w, int32_t h)
{
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* top = src.row0 + static_cast<int64_t>(2 * y) * src.rowStride;
        const uint8_t* bottom = top + src.rowStride;
        uint8_t* out = dst.row0 + static_cast<int64_t>(y) * dst.rowStride;
        if (kDepth == 8) {
            for (int32_t x = 0; x < w; ++x) {
                // The four bytes add up as int, at most 1020, so nothing overflows before the
                // shift; the average is rounded down, so 1, 1, 1, 0 gives 0.
                out[x] = static_cast<uint8_t>(
                    (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]) >> 2);
            }
        } else if (kDepth == 32) {
            for (int32_t x = 0; x < 4 * w; ++x) {
                // For x = 5, i is 8 + 1 = 9: byte 1 of source pixel 2, and i + 4 is the same byte
                // of pixel 3.
                int32_t i = (x & ~3) * 2 + (x & 3);  // byte x & 3 of source pixel 2 * (x / 4)
                out[x] = static_cast<uint8_t>((top[i] + top[i + 4] + bottom[i] + bottom[i + 4]) >> 2);
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                uint16_t a, b, c, d;
                std::memcpy(&a, top + 4 * x, 2);
                std::memcpy(&b, top + 4 * x + 2, 2);
                std::memcpy(&c, bottom + 4 * x, 2);
                std::memcpy(&d, bottom + 4 * x + 2, 2);
                // Red and blue can be summed in one word because the green bits between them are
                // masked out and leave room for the carry: four blues of 31 make 124, which needs
                // 7 bits. After the shift, the final mask removes the red remainder that falls
                // into the gap.
                uint32_t redBlue = (uint32_t(a & 0x7C1F) + (b & 0x7C1F) + (c & 0x7C1F) + (d & 0x7C1F)) >> 2;
                uint32_t green = (uint32_t(a & 0x83E0) + (b & 0x83E0) + (c & 0x83E0) + (d & 0x83E0)) >> 2;
                uint16_t v = static_cast<uint16_t>((redBlue & 0x7C1F) | (green & 0x83E0));
                std::memcpy(out + 2 * x, &v, 2);
            }
        }
    }
}

}  // namespace

CPB_PixelFX::CPB_PixelFX() : mWrap(0), mChopProc(nullptr), mOpacity(255) {}

CPB_PixelFX::~CPB_PixelFX() = default;

int CPB_PixelFX::BucketBlit(CPB_PixelBucket* destination, const CPB_Rect* destinationRect,
                            const CPB_PixelBucket* source, const CPB_Rect* sourceRect, unsigned char resample,
                            unsigned char blend)
{
    (void)blend;
    if (!destination || !source || !destination->valid || !source->valid)
        return 0;
    RowsProc rows = PickRows(source->depth, destination->depth);
    if (!rows)
        return 0;

    // The source is clipped before scaling, the destination is not: a destination overhanging its
    // bucket keeps its full size here, so its visible part shows the matching part of the source.
    CPB_Rect from = Intersect(sourceRect ? *sourceRect : WholeOf(*source), WholeOf(*source));
    CPB_Rect to = destinationRect ? *destinationRect : WholeOf(*destination);
    if (from.Width() <= 0 || from.Height() <= 0 || to.Width() <= 0 || to.Height() <= 0)
        return 1;
    if (!resample || (from.Width() == to.Width() && from.Height() == to.Height())) {
        // Unscaled: the common top-left part at one-to-one.
        to.right = to.left + std::min(from.Width(), to.Width());
        to.bottom = to.top + std::min(from.Height(), to.Height());
        // Equal sizes make MapAxis one-to-one, as (2 * rel + 1) * n / (2 * n) rounds down to rel.
        from.right = from.left + to.Width();
        from.bottom = from.top + to.Height();
    }
    // With equal 10-pixel widths and to.left = -4, the span starts at 0 and its first column reads
    // from.left + 4.
    CPB_Rect span = Intersect(to, WholeOf(*destination));
    if (span.Width() <= 0 || span.Height() <= 0)
        return 1;

    std::vector<int32_t> columns, lines;
    MapAxis(to.left, to.Width(), from.left, from.Width(), span.left, span.right, columns);
    MapAxis(to.top, to.Height(), from.top, from.Height(), span.top, span.bottom, lines);

    BlitJob job{source,
                destination,
                columns.data(),
                lines.data(),
                span.left,
                span.top,
                span.Width(),
                span.Height(),
                mChopProc,
                mOpacity,
                LayoutOf(source->pixelFormat),
                LayoutOf(destination->pixelFormat)};
    rows(job);
    return 1;
}

bool CPB_PixelFX::BuildGaussTable(float radius, SGaussTable& table)
{
    table.weights.clear();
    table.halfWidth = 0;
    table.radius = 0.0f;
    // Written as a negation so that a NaN radius is refused too.
    if (!(radius > 0.0f))
        return false;
    const double sigma = radius / 2.0;
    const int32_t h = static_cast<int32_t>(std::min<double>(std::ceil(radius), kMaxGaussTaps));
    std::vector<double> g(static_cast<size_t>(2 * h + 1));
    double sum = 0.0;
    for (int32_t k = -h; k <= h; ++k) {
        // Radius 1 gives sigma 0.5 and h = 1; the values are about 0.135, 1, 0.135 and become the
        // weights 6980, 51576, 6980, which already sum to 65536.
        g[static_cast<size_t>(k + h)] = std::exp(-(double(k) * k) / (2.0 * sigma * sigma));
        sum += g[static_cast<size_t>(k + h)];
    }
    table.weights.resize(g.size());
    uint32_t total = 0;
    for (size_t i = 0; i < g.size(); ++i) {
        table.weights[i] = static_cast<uint32_t>(std::lround(g[i] / sum * 65536.0));
        // Rounding can carry this past 65536; the unsigned difference below then wraps and the
        // addition wraps back, which lowers the centre weight.
        total += table.weights[i];
    }
    // Rounding leftovers go to the centre tap so that flat areas keep their value exactly.
    table.weights[static_cast<size_t>(h)] += 65536u - total;
    table.halfWidth = h;
    table.radius = radius;
    return true;
}

int CPB_PixelFX::BucketGauss32(CPB_PixelBucket* bucket, const CPB_Rect* rect, float radius,
                               SGaussTable* table)
{
    if (!bucket || !bucket->valid || bucket->depth != 32)
        return 0;
    if (!(radius > 0.0f))
        return 1;
    CPB_Rect area = Intersect(rect ? *rect : WholeOf(*bucket), WholeOf(*bucket));
    const int32_t w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0)
        return 1;

    SGaussTable own;
    SGaussTable& kernel = table ? *table : own;
    // An empty table has radius 0 and so gets built here; the size test catches weights that do
    // not fit halfWidth. A table passed in keeps the kernel for later calls with the same radius.
    if (kernel.radius != radius || kernel.weights.size() != size_t(2 * kernel.halfWidth + 1)) {
        BuildGaussTable(radius, kernel);
    }
    const bool wrap = mWrap == 1;
    const int32_t pad = kernel.halfWidth;
    GaussLine line;

    // Rows.
    line.padded.resize(static_cast<size_t>(w + 2 * pad));
    line.out.resize(static_cast<size_t>(w));
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* row = bucket->row0 + static_cast<int64_t>(y) * bucket->rowStride + int64_t(area.left) * 4;
        // The line is blurred from a copy and written back whole, so no tap sees a pixel already
        // blurred in this pass.
        std::memcpy(line.padded.data() + pad, row, size_t(w) * 4);
        BlurLine(line, w, kernel, wrap);
        std::memcpy(row, line.out.data(), size_t(w) * 4);
    }
    // Columns.
    line.padded.resize(static_cast<size_t>(h + 2 * pad));
    // This pass must follow the whole row pass, because a column takes pixels from every row of
    // the area and needs their horizontally blurred values.
    line.out.resize(static_cast<size_t>(h));
    for (int32_t x = area.left; x < area.right; ++x) {
        uint8_t* column = bucket->row0 + static_cast<int64_t>(area.top) * bucket->rowStride + int64_t(x) * 4;
        uint8_t* p = column;
        // Pixels of a column lie rowStride bytes apart, so they are gathered into the line buffer
        // and scattered back below; a negative stride works alike.
        for (int32_t y = 0; y < h; ++y, p += bucket->rowStride)
            std::memcpy(&line.padded[size_t(pad + y)], p, 4);
        BlurLine(line, h, kernel, wrap);
        p = column;
        for (int32_t y = 0; y < h; ++y, p += bucket->rowStride)
            std::memcpy(p, &line.out[size_t(y)], 4);
    }
    return 1;
}

int PB_2XDownSample(CPB_PixelBucket* source, CPB_PixelBucket* destination)
{
    if (!source || !destination || !source->valid || !destination->valid)
        return 0;
    if (source->width <= 1 || source->height <= 1)
        return 0;
    const int32_t depth = source->depth;
    if ((depth != 8 && depth != 16 && depth != 32) || destination->depth != depth)
        return 0;
    // Halving drops an odd last column or row: 5 columns give 2, reading source columns 0 to 3.
    const int32_t w = std::min(destination->width, source->width / 2);
    const int32_t h = std::min(destination->height, source->height / 2);
    switch (depth) {
        case 8:
            DownSampleRows<8>(*source, *destination, w, h);
            break;
        case 16:
            DownSampleRows<16>(*source, *destination, w, h);
            break;
        default:
            DownSampleRows<32>(*source, *destination, w, h);
            break;
    }
    return 1;
}
