// Blurs, convolution kernels and neighbourhood filters of 32-bit images.
//
// The weighted blurs filter bundles of parallel lines at once: 16 rows side by side for the
// horizontal passes, 32 adjacent columns (one 128-byte run of each row) for the vertical ones, and the
// lines left over one by one. Each bundle keeps a ring of the original values of its window on the
// stack, so the passes run in place. The box blurs copy each bundle into a packed buffer and filter it
// from one buffer into another. The per-lane loops are plain code the compiler turns into vector
// operations.
#include "rv_base/rv_imageops.h"

#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr int32_t kBundle = 16;        // rows filtered together
constexpr int32_t kColumnBundle = 32;  // columns filtered together: 128 bytes of each row

// Element i of lane l is at base + i · step + l · laneStep.
struct Lines {
    uint8_t* base;
    ptrdiff_t step;      // bytes between elements along a line
    ptrdiff_t laneStep;  // bytes between lines
    int32_t length;      // elements per line
};

// kChannels: 4 filters the whole pixel (alpha, red, green, blue), 1 the alpha byte only.
// kLanes: lines filtered together (kBundle or kColumnBundle, or 1 for the lines left over).
// kAdjacent: the lanes are neighbouring pixels of one row (the vertical passes).
template <int kChannels, int kLanes, bool kAdjacent>
struct Bundle {
    static constexpr int32_t kWidth = kChannels * kLanes;  // bytes of one element of all lanes

    static void Load(const Lines& L, int32_t index, uint8_t* out)
    {
        const uint8_t* p = L.base + L.step * index;
        if (kAdjacent && kChannels == 4) {
            std::memcpy(out, p, kWidth);
            return;
        }
        for (int32_t l = 0; l < kLanes; ++l, p += L.laneStep)
            std::memcpy(out + l * kChannels, p, kChannels);
    }
    static void Store(const Lines& L, int32_t index, const uint8_t* in)
    {
        uint8_t* p = L.base + L.step * index;
        if (kAdjacent && kChannels == 4) {
            std::memcpy(p, in, kWidth);
            return;
        }
        for (int32_t l = 0; l < kLanes; ++l, p += L.laneStep)
            std::memcpy(p, in + l * kChannels, kChannels);
    }
};

bool RvImageopsBlurIs32(const RV_image* image)
{
    return image && image->pixels && image->pixelBytes == 4 && image->width > 0 && image->height > 0;
}

inline int32_t ClampIndex(int32_t i, int32_t length)
{
    return i < 0 ? 0 : (i >= length ? length - 1 : i);
}

// acc / d for 0 <= acc < 2^24 and d below 2^16 whose quotient is at most 256: (acc + 0.5) / d is at
// least 0.5 / d away from an integer, far more than the float error, so the truncation is exact.
inline uint8_t Quotient(int32_t acc, float inverse)
{
    const int32_t q = static_cast<int32_t>((static_cast<float>(acc) + 0.5f) * inverse);
    return static_cast<uint8_t>(q > 255 ? 255 : q);
}

// One weighted pass of 2r + 1 taps (r <= 31), the edge element repeated beyond both ends. The ring
// holds 64 logical positions twice over, so every window is one contiguous run.
template <class B>
void WeightedPass(const Lines& L, const int32_t* weights, int32_t r, float inverse)
{
    constexpr int32_t kWidth = B::kWidth;
    alignas(64) uint8_t ring[128][kWidth];
    auto load = [&](int32_t position) {
        uint8_t* slot = ring[(position + r) & 63];
        B::Load(L, ClampIndex(position, L.length), slot);
        std::memcpy(slot + 64 * kWidth, slot, kWidth);
    };
    for (int32_t p = -r; p < r; ++p)
        load(p);
    const int32_t taps = 2 * r + 1;
    for (int32_t j = 0; j < L.length; ++j) {
        load(j + r);
        // Products w · v (w <= 31) add up in 16 bits for 8 taps at a time (8 · 31 · 255 < 65536).
        int32_t acc[kWidth] = {};
        const uint8_t* window = ring[j & 63];
        for (int32_t k0 = 0; k0 < taps; k0 += 8) {
            uint16_t part[kWidth] = {};
            const int32_t kEnd = std::min(taps, k0 + 8);
            for (int32_t k = k0; k < kEnd; ++k, window += kWidth) {
                const uint16_t w = static_cast<uint16_t>(weights[k]);
                for (int32_t c = 0; c < kWidth; ++c)
                    part[c] = static_cast<uint16_t>(part[c] + w * window[c]);
            }
            for (int32_t c = 0; c < kWidth; ++c)
                acc[c] += part[c];
        }
        uint8_t out[kWidth];
        for (int32_t c = 0; c < kWidth; ++c)
            out[c] = Quotient(acc[c], inverse);
        B::Store(L, j, out);
    }
}

// floor(sum / n) for the box windows n = 3 … 128 and sums up to 255 · n, as a 16-bit high product and
// a shift: with 2^s < n <= 2^(s + 1) and m = ceil(2^(16 + s) / n) the quotient is exact for every such
// sum (checked for all of them), and m fits 16 bits.
struct BoxDivisor {
    uint16_t m;
    int32_t s;

    explicit BoxDivisor(int32_t n)
    {
        s = 0;
        while ((1 << (s + 1)) < n)
            ++s;
        m = static_cast<uint16_t>(((int64_t(1) << (16 + s)) + n - 1) / n);
    }
    uint8_t operator()(uint16_t sum) const
    {
        const uint16_t high = static_cast<uint16_t>((uint32_t(sum) * uint32_t(m)) >> 16);
        return static_cast<uint8_t>(high >> s);
    }
};

// The box blurs run over packed lines: element i of a bundle of parallel lines is kW contiguous
// bytes, one lane's channels after another, so a pass reads and writes whole vectors and never steps
// across rows (rows a power of two apart share cache sets). Rows are transposed into a packed buffer,
// columns are packed already. Each pass reads one buffer and writes another, so no ring of the
// window's original values is kept. The alpha-only blur works on a plane of the alpha bytes, padded
// to whole bundles so that every bundle is full (the padding lanes are filtered and never read back).

// One box pass of n values (n <= 128) with running sums: element i of src is at src + i · srcStep, of
// dst at dst + i · dstStep, kW bytes each; output j is the mean of the elements j - n / 2 …
// j - n / 2 + n - 1, clamped to the line.
template <int32_t kW>
void BoxLine(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int32_t length,
             int32_t n, BoxDivisor divide)
{
    const int32_t h = n / 2;
    auto at = [=](int32_t i) { return src + ptrdiff_t(ClampIndex(i, length)) * srcStep; };
#if defined(__SSE2__)
    // The same sums in 16-bit lanes, eight to a register; the quotient is the high half of sum · m
    // shifted by s, packed back to bytes (never above 255).
    static_assert(kW % 16 == 0, "whole registers of bytes");
    constexpr int32_t kRegs = kW / 16;
    const __m128i zero = _mm_setzero_si128();
    const __m128i m = _mm_set1_epi16(static_cast<short>(divide.m));
    const __m128i s = _mm_cvtsi32_si128(divide.s);
    __m128i lo[kRegs], hi[kRegs];
    for (int32_t r = 0; r < kRegs; ++r)
        lo[r] = hi[r] = zero;
    for (int32_t p = -h; p < n - h; ++p) {
        const uint8_t* e = at(p);
        for (int32_t r = 0; r < kRegs; ++r) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 16 * r));
            lo[r] = _mm_add_epi16(lo[r], _mm_unpacklo_epi8(v, zero));
            hi[r] = _mm_add_epi16(hi[r], _mm_unpackhi_epi8(v, zero));
        }
    }
    for (int32_t j = 0;;) {
        uint8_t* out = dst + ptrdiff_t(j) * dstStep;
        for (int32_t r = 0; r < kRegs; ++r) {
            const __m128i a = _mm_srl_epi16(_mm_mulhi_epu16(lo[r], m), s);
            const __m128i b = _mm_srl_epi16(_mm_mulhi_epu16(hi[r], m), s);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * r), _mm_packus_epi16(a, b));
        }
        if (++j == length)
            break;
        const uint8_t* leaving = at(j - 1 - h);
        const uint8_t* entering = at(j - h + n - 1);
        for (int32_t r = 0; r < kRegs; ++r) {
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + 16 * r));
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + 16 * r));
            lo[r] =
                _mm_sub_epi16(_mm_add_epi16(lo[r], _mm_unpacklo_epi8(e, zero)), _mm_unpacklo_epi8(l, zero));
            hi[r] =
                _mm_sub_epi16(_mm_add_epi16(hi[r], _mm_unpackhi_epi8(e, zero)), _mm_unpackhi_epi8(l, zero));
        }
    }
#else
    uint16_t sum[kW] = {};  // at most 255 · 128
    for (int32_t p = -h; p < n - h; ++p) {
        const uint8_t* e = at(p);
        for (int32_t c = 0; c < kW; ++c)
            sum[c] = static_cast<uint16_t>(sum[c] + e[c]);
    }
    for (int32_t j = 0;;) {
        uint8_t* out = dst + ptrdiff_t(j) * dstStep;
        for (int32_t c = 0; c < kW; ++c)
            out[c] = divide(sum[c]);
        if (++j == length)
            break;
        const uint8_t* leaving = at(j - 1 - h);
        const uint8_t* entering = at(j - h + n - 1);
        for (int32_t c = 0; c < kW; ++c)
            sum[c] = static_cast<uint16_t>(sum[c] + entering[c] - leaving[c]);
    }
#endif
}

// Both box passes of a packed line from a, through b, back into a.
template <int32_t kW>
void BoxPair(uint8_t* a, uint8_t* b, int32_t length, int32_t n, BoxDivisor divide)
{
    BoxLine<kW>(a, kW, b, kW, length, n, divide);
    BoxLine<kW>(b, kW, a, kW, length, n, divide);
}

constexpr int32_t kPixelLanes = 16;  // rows or columns of a colour bundle: 64 bytes an element
constexpr int32_t kPixelElement = 4 * kPixelLanes;
constexpr int32_t kAlphaRowLanes = 16;     // rows of an alpha-plane bundle
constexpr int32_t kAlphaColumnLanes = 64;  // columns of an alpha-plane bundle

#if defined(__SSE2__)
inline void Transpose4x4(__m128i v[4])
{
    const __m128i t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i t2 = _mm_unpackhi_epi32(v[0], v[1]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t1);
    v[1] = _mm_unpackhi_epi64(t0, t1);
    v[2] = _mm_unpacklo_epi64(t2, t3);
    v[3] = _mm_unpackhi_epi64(t2, t3);
}

// Four rounds of interleaving row i with row i + 8 transpose 16 × 16 bytes.
inline void Transpose16x16(__m128i r[16])
{
    for (int round = 0; round < 4; ++round) {
        __m128i u[16];
        for (int i = 0; i < 8; ++i) {
            u[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
            u[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
        }
        for (int i = 0; i < 16; ++i)
            r[i] = u[i];
    }
}
#endif

// Rows first … first + count - 1 (count <= 16) of the image into packed elements (kIn), pixel x of
// lane l at packed + x · 64 + l · 4, or back.
template <bool kIn>
void PackRows(const RV_image* image, ptrdiff_t stride, int32_t first, int32_t count, uint8_t* packed)
{
    const int32_t width = image->width;
    auto move = [](uint8_t* pixel, uint8_t* element) {
        if (kIn)
            std::memcpy(element, pixel, 4);
        else
            std::memcpy(pixel, element, 4);
    };
    int32_t l = 0;
#if defined(__SSE2__)
    for (; l + 4 <= count; l += 4) {
        uint8_t* rows[4];
        for (int k = 0; k < 4; ++k)
            rows[k] = RVi_Row(image, stride, first + l + k);
        int32_t x = 0;
        for (; width - x >= 4; x += 4) {
            uint8_t* e = packed + ptrdiff_t(x) * kPixelElement + l * 4;
            const ptrdiff_t at = ptrdiff_t(x) * 4;
            uint8_t* from[4] = {rows[0] + at, rows[1] + at, rows[2] + at, rows[3] + at};
            uint8_t* to[4] = {e, e + kPixelElement, e + 2 * kPixelElement, e + 3 * kPixelElement};
            if (!kIn)
                std::swap(from, to);
            __m128i v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[k]));
            Transpose4x4(v);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to[k]), v[k]);
        }
        for (; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                move(rows[k] + ptrdiff_t(x) * 4, packed + ptrdiff_t(x) * kPixelElement + (l + k) * 4);
    }
#endif
    for (; l < count; ++l) {
        uint8_t* row = RVi_Row(image, stride, first + l);
        for (int32_t x = 0; x < width; ++x)
            move(row + ptrdiff_t(x) * 4, packed + ptrdiff_t(x) * kPixelElement + l * 4);
    }
}

// Scratch bytes, zeroed or not; null when the memory is not there, and the blur leaves the image
// as it is.
std::unique_ptr<uint8_t[]> Scratch(size_t bytes, bool zeroed)
{
    return std::unique_ptr<uint8_t[]>(zeroed ? new (std::nothrow) uint8_t[bytes]()
                                             : new (std::nothrow) uint8_t[bytes]);
}

void QuickBlurColour(const RV_image* image, int32_t n, BoxDivisor divide)
{
    const int32_t width = image->width, height = image->height;
    const ptrdiff_t stride = RVi_RowStride(image);
    const size_t bytes = size_t(std::max(width, height)) * kPixelElement;
    // a's lanes past a partial bundle are filtered too, so they start as zeros; b is written first.
    const std::unique_ptr<uint8_t[]> a = Scratch(bytes, true), b = Scratch(bytes, false);
    if (!a || !b)
        return;
    for (int32_t row = 0, count; row < height; row += count) {
        count = std::min(kPixelLanes, height - row);
        PackRows<true>(image, stride, row, count, a.get());
        BoxPair<kPixelElement>(a.get(), b.get(), width, n, divide);
        PackRows<false>(image, stride, row, count, a.get());
    }
    for (int32_t col = 0, count; col < width; col += count) {
        count = std::min(kPixelLanes, width - col);
        uint8_t* top = image->pixels + ptrdiff_t(col) * 4;
        if (count == kPixelLanes) {
            BoxLine<kPixelElement>(top, stride, b.get(), kPixelElement, height, n, divide);
            BoxLine<kPixelElement>(b.get(), kPixelElement, top, stride, height, n, divide);
            continue;
        }
        // The columns left over go through a packed copy, so nothing past the row is read.
        const size_t run = size_t(count) * 4;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(a.get() + ptrdiff_t(y) * kPixelElement, top + ptrdiff_t(y) * stride, run);
        BoxPair<kPixelElement>(a.get(), b.get(), height, n, divide);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(top + ptrdiff_t(y) * stride, a.get() + ptrdiff_t(y) * kPixelElement, run);
    }
}

// The alpha bytes of `count` pixels of a row into out, or from `in` into the row.
void AlphaBytes(const uint8_t* row, int32_t count, uint8_t* out)
{
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; count - x >= 16; x += 16) {
        const auto* pixels = reinterpret_cast<const __m128i*>(row + ptrdiff_t(x) * 4);
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_and_si128(_mm_loadu_si128(pixels + k), low);
        const __m128i p01 = _mm_packs_epi32(v[0], v[1]), p23 = _mm_packs_epi32(v[2], v[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(p01, p23));
    }
#endif
    for (; x < count; ++x)
        out[x] = row[ptrdiff_t(x) * 4];
}

void SetAlphaBytes(uint8_t* row, int32_t count, const uint8_t* in)
{
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    for (; count - x >= 16; x += 16) {
        auto* pixels = reinterpret_cast<__m128i*>(row + ptrdiff_t(x) * 4);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i lo = _mm_unpacklo_epi8(a, zero), hi = _mm_unpackhi_epi8(a, zero);
        const __m128i w[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(pixels + k,
                             _mm_or_si128(_mm_andnot_si128(low, _mm_loadu_si128(pixels + k)), w[k]));
    }
#endif
    for (; x < count; ++x)
        row[ptrdiff_t(x) * 4] = in[x];
}

// The alpha bytes of the image into plane (row y at plane + y · planeStride), or back into the image.
template <bool kIn>
void AlphaPlane(const RV_image* image, ptrdiff_t stride, uint8_t* plane, ptrdiff_t planeStride)
{
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* row = RVi_Row(image, stride, y);
        uint8_t* alpha = plane + ptrdiff_t(y) * planeStride;
        if (kIn)
            AlphaBytes(row, image->width, alpha);
        else
            SetAlphaBytes(row, image->width, alpha);
    }
}

// 16 plane rows from `top` on into packed elements (kIn), column x of lane l at packed + x · 16 + l,
// or back; columns [0, columns), a multiple of 16 inside the plane's padded width.
template <bool kIn>
void PackPlaneRows(uint8_t* top, ptrdiff_t planeStride, ptrdiff_t columns, uint8_t* packed)
{
#if defined(__SSE2__)
    for (ptrdiff_t x = 0; x < columns; x += 16) {
        __m128i r[16];
        for (int k = 0; k < 16; ++k)
            r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                kIn ? top + ptrdiff_t(k) * planeStride + x : packed + ptrdiff_t(x + k) * kAlphaRowLanes));
        Transpose16x16(r);
        for (int k = 0; k < 16; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kIn ? packed + ptrdiff_t(x + k) * kAlphaRowLanes
                                                            : top + ptrdiff_t(k) * planeStride + x),
                             r[k]);
    }
#else
    for (int32_t l = 0; l < kAlphaRowLanes; ++l)
        for (ptrdiff_t x = 0; x < columns; ++x) {
            uint8_t& p = top[ptrdiff_t(l) * planeStride + x];
            uint8_t& e = packed[ptrdiff_t(x) * kAlphaRowLanes + l];
            if (kIn)
                e = p;
            else
                p = e;
        }
#endif
}

void QuickBlurAlpha(const RV_image* image, int32_t n, BoxDivisor divide)
{
    const int32_t width = image->width, height = image->height;
    const ptrdiff_t stride = RVi_RowStride(image);
    auto roundUp = [](int32_t v, ptrdiff_t to) { return (ptrdiff_t(v) + to - 1) / to * to; };
    const ptrdiff_t planeWidth = roundUp(width, kAlphaColumnLanes);
    const ptrdiff_t planeHeight = roundUp(height, kAlphaRowLanes);
    const ptrdiff_t packedColumns = roundUp(width, 16);
    // The plane's padding is filtered too, so it starts as zeros; a and b are written before read.
    const size_t bytes = size_t(std::max<ptrdiff_t>(planeWidth, height)) * kAlphaColumnLanes;
    const std::unique_ptr<uint8_t[]> plane = Scratch(size_t(planeWidth) * size_t(planeHeight), true);
    const std::unique_ptr<uint8_t[]> a = Scratch(bytes, false), b = Scratch(bytes, false);
    if (!plane || !a || !b)
        return;
    AlphaPlane<true>(image, stride, plane.get(), planeWidth);
    for (ptrdiff_t row = 0; row < planeHeight; row += kAlphaRowLanes) {
        uint8_t* rows = plane.get() + row * planeWidth;
        PackPlaneRows<true>(rows, planeWidth, packedColumns, a.get());
        BoxPair<kAlphaRowLanes>(a.get(), b.get(), width, n, divide);
        PackPlaneRows<false>(rows, planeWidth, packedColumns, a.get());
    }
    for (ptrdiff_t col = 0; col < planeWidth; col += kAlphaColumnLanes) {
        uint8_t* top = plane.get() + col;
        BoxLine<kAlphaColumnLanes>(top, planeWidth, b.get(), kAlphaColumnLanes, height, n, divide);
        BoxLine<kAlphaColumnLanes>(b.get(), kAlphaColumnLanes, top, planeWidth, height, n, divide);
    }
    AlphaPlane<false>(image, stride, plane.get(), planeWidth);
}

// Runs Pass::Run<Bundle>(lines) over all rows (horizontal passes), then over all columns: in bundles
// of 16, the lines left over one at a time.
template <int kChannels, class Pass>
void Separable(const RV_image* image, const Pass& pass)
{
    const ptrdiff_t stride = RVi_RowStride(image);
    int32_t row = 0;
    for (; row + kBundle <= image->height; row += kBundle)
        pass.template Run<Bundle<kChannels, kBundle, false>>(
            Lines{RVi_Row(image, stride, row), 4, stride, image->width});
    for (; row < image->height; ++row)
        pass.template Run<Bundle<kChannels, 1, false>>(
            Lines{RVi_Row(image, stride, row), 4, stride, image->width});
    int32_t col = 0;
    for (; col + kColumnBundle <= image->width; col += kColumnBundle)
        pass.template Run<Bundle<kChannels, kColumnBundle, true>>(
            Lines{image->pixels + ptrdiff_t(col) * 4, stride, 4, image->height});
    for (; col < image->width; ++col)
        pass.template Run<Bundle<kChannels, 1, true>>(
            Lines{image->pixels + ptrdiff_t(col) * 4, stride, 4, image->height});
}

struct WeightedPasses {
    const int32_t* weights;
    int32_t r;
    float inverse;
    template <class B>
    void Run(const Lines& L) const
    {
        WeightedPass<B>(L, weights, r, inverse);
    }
};

template <int kChannels>
void WeightedBlur(const RV_image* image, int radius)
{
    if (radius <= 0 || !RvImageopsBlurIs32(image))
        return;
    RV_filterKernel kernel;
    RV_ImageOps::PrepareBlur(&kernel, &radius);
    const int32_t r = kernel.radius;
    // The row just below the centre row: for r = 1 a plain three-tap box.
    const int32_t* weights = kernel.weights[r + 1];
    int32_t divisor = 0;
    for (int32_t k = 0; k <= 2 * r; ++k)
        divisor += weights[k];
    Separable<kChannels>(image, WeightedPasses{weights, r, 1.0f / static_cast<float>(std::max(divisor, 1))});
}

// Smoothstep 3t² - 2t³.
inline float SmoothStep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

inline int32_t RoundPositive(float v)
{
    return static_cast<int32_t>(v + 0.5f);
}

void SumKernel(RV_filterKernel* kernel)
{
    const int32_t size = 2 * kernel->radius + 1;
    int32_t total = 0;
    for (int32_t i = 0; i < size; ++i)
        for (int32_t j = 0; j < size; ++j)
            total += kernel->weights[i][j];
    kernel->total = total > 0 ? total : 1;
}

bool ValidKernel(const RV_filterKernel* kernel)
{
    return kernel && kernel->radius >= 0 && 2 * kernel->radius + 1 <= 64;
}

// Convolution of src's channels (kFirst … kLast of alpha 0, red 1, green 2, blue 3) at (col, row);
// taps outside src are left out and their weight taken off the divisor.
struct Convolver {
    const RV_image* src;
    ptrdiff_t stride;
    const RV_filterKernel* kernel;
    int32_t allWeights;

    void At(int32_t col, int32_t row, int32_t out[4]) const
    {
        const int32_t r = kernel->radius;
        const int32_t i0 = std::max(0, r - row), i1 = std::min(2 * r, src->height - 1 - row + r);
        const int32_t j0 = std::max(0, r - col), j1 = std::min(2 * r, src->width - 1 - col + r);
        int32_t acc[4] = {0, 0, 0, 0};
        int32_t used = 0;
        for (int32_t i = i0; i <= i1; ++i) {
            const uint8_t* p = RVi_Row(src, stride, row + i - r) + ptrdiff_t(col + j0 - r) * 4;
            const int32_t* w = kernel->weights[i];
            for (int32_t j = j0; j <= j1; ++j, p += 4) {
                const int32_t wj = w[j];
                used += wj;
                for (int c = 0; c < 4; ++c)
                    acc[c] += wj * p[c];
            }
        }
        const bool whole = i0 == 0 && j0 == 0 && i1 == 2 * r && j1 == 2 * r;
        int32_t divisor = whole ? kernel->total : kernel->total - (allWeights - used);
        divisor = divisor < 1 ? 1 : divisor;
        for (int c = 0; c < 4; ++c)
            out[c] = acc[c] / divisor;
    }
};

Convolver MakeConvolver(const RV_image* src, const RV_filterKernel* kernel)
{
    const int32_t size = 2 * kernel->radius + 1;
    int32_t all = 0;
    for (int32_t i = 0; i < size; ++i)
        for (int32_t j = 0; j < size; ++j)
            all += kernel->weights[i][j];
    return Convolver{src, RVi_RowStride(src), kernel, all};
}

inline uint8_t RvImageopsBlurClampByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// a[i] = op(a[i], b[i]) for i < bytes. b may lie ahead of a within the same line (b > a): each
// block of a is written after b's bytes that it covers were read.
template <bool kMax>
void ExtremeInto(uint8_t* a, const uint8_t* b, size_t bytes)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), kMax ? _mm_max_epu8(x, y) : _mm_min_epu8(x, y));
    }
#endif
    for (; i < bytes; ++i)
        a[i] = kMax ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
}

// Max or min over windows of k elements of a padded line, in place: the line holds `count` elements of
// `width` bytes each, element i at i · width; afterwards element i (i + k <= count) holds the extreme
// of elements i … i + k - 1. Windows up to 64 elements double up: the extremes of 1, 2, 4, … p
// elements, then two overlapping runs of p. Longer ones take van Herk / Gil-Werman block runs: the line
// is cut into blocks of k, `forward` (as many bytes as the line) runs from a block's start, the line
// itself is turned into runs back from each block's end, and a window, which spans at most two blocks,
// is one of each. Either way the cost per element is a few passes, whatever the radius; each pass is
// one flat loop over bytes.
template <bool kMax>
void SlidingExtreme(uint8_t* line, size_t count, size_t width, size_t k, uint8_t* forward)
{
    auto op = [](uint8_t a, uint8_t b) -> uint8_t { return kMax ? (a > b ? a : b) : (a < b ? a : b); };
    if (k <= 1 || count < k)
        return;
    if (k <= 64) {
        size_t p = 1;
        for (; 2 * p <= k; p *= 2)
            ExtremeInto<kMax>(line, line + p * width, (count - p) * width);
        if (k > p)
            ExtremeInto<kMax>(line, line + (k - p) * width, (count - k + 1) * width);
        return;
    }
    uint8_t* f = forward;
    for (size_t start = 0; start < count; start += k) {
        const size_t end = std::min(count, start + k);
        std::memcpy(f + start * width, line + start * width, width);
        for (size_t i = (start + 1) * width; i < end * width; ++i)
            f[i] = op(f[i - width], line[i]);
        for (size_t i = (end - 1) * width; i-- > start * width;)
            line[i] = op(line[i], line[i + width]);
    }
    ExtremeInto<kMax>(line, f + (k - 1) * width, (count - k + 1) * width);
}

// Separable: the window's extreme is the extreme over its rows of each row's extreme over the window's
// columns. Every source row is padded with r copies of its edge pixels on either side (the clamped
// window sees only values the padding repeats), reduced to the destination's columns and laid into a
// plane whose rows are padded the same way; the plane then goes through the same reduction as whole
// rows. Both read only the source and scratch, so src may be dst.
template <bool kMax>
void AlphaRankFilter(const RV_image* src, const RV_image* dst, int radius)
{
    if (!RvImageopsBlurIs32(src) || !RvImageopsBlurIs32(dst))
        return;
    // A radius past every dimension gives the same clamped windows as any larger one.
    const int64_t limit = int64_t(std::max({src->width, src->height, dst->width, dst->height})) + 1;
    const int64_t r = std::min<int64_t>(radius < 0 ? 0 : radius, limit);
    const size_t k = size_t(2 * r + 1);
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t srcW = src->width, srcH = src->height, dstW = dst->width, dstH = dst->height;
    auto clampTo = [](int64_t v, int32_t n) { return int32_t(v < 0 ? 0 : (v >= n ? n - 1 : v)); };

    // Padded element t of a line is source element clamp(t - r).
    const size_t lineLength = size_t(dstW) + k - 1, planeRows = size_t(dstH) + k - 1;
    const size_t planeBytes = planeRows * size_t(dstW);
    // Every byte of these is written before it is read; block runs need a second plane.
    const std::unique_ptr<uint8_t[]> alpha = Scratch(size_t(srcW), false), line = Scratch(lineLength, false),
                                     plane = Scratch(planeBytes, false);
    const std::unique_ptr<uint8_t[]> forward =
        k > 64 ? Scratch(std::max(planeBytes, lineLength), false) : nullptr;
    if (!alpha || !line || !plane || (k > 64 && !forward))
        return;
    const size_t middle = std::min(lineLength, size_t(r) + size_t(srcW));
    int32_t previous = -1;
    for (size_t i = 0; i < planeRows; ++i) {
        uint8_t* out = plane.get() + i * size_t(dstW);
        const int32_t y = clampTo(int64_t(i) - r, srcH);
        if (y == previous) {
            std::memcpy(out, out - dstW, size_t(dstW));
            continue;
        }
        previous = y;
        AlphaBytes(RVi_Row(src, srcStride, y), srcW, alpha.get());
        std::memset(line.get(), alpha[0], size_t(r));
        std::memcpy(line.get() + r, alpha.get(), middle - size_t(r));
        std::memset(line.get() + middle, alpha[size_t(srcW) - 1], lineLength - middle);
        SlidingExtreme<kMax>(line.get(), lineLength, 1, k, forward.get());
        std::memcpy(out, line.get(), size_t(dstW));
    }
    SlidingExtreme<kMax>(plane.get(), planeRows, size_t(dstW), k, forward.get());
    for (int32_t row = 0; row < dstH; ++row)
        SetAlphaBytes(RVi_Row(dst, dstStride, row), dstW, plane.get() + size_t(row) * size_t(dstW));
}

// Three 256-bin histograms (red, green, blue) of a window.
struct Histograms {
    int32_t bins[3][256];
    int32_t count;

    void AddColumn(const RV_image* src, ptrdiff_t stride, int32_t col, int32_t top, int32_t bottom,
                   int32_t sign)
    {
        const uint8_t* p = RVi_Row(src, stride, top) + ptrdiff_t(col) * 4;
        for (int32_t y = top; y <= bottom; ++y, p += stride) {
            bins[0][p[1]] += sign;
            bins[1][p[2]] += sign;
            bins[2][p[3]] += sign;
        }
        count += sign * (bottom - top + 1);
    }
    // The smallest value whose cumulative count reaches the threshold.
    static uint8_t Rank(const int32_t* bins, int32_t threshold)
    {
        int32_t sum = 0;
        for (int32_t v = 0; v < 255; ++v) {
            sum += bins[v];
            if (sum >= threshold)
                return static_cast<uint8_t>(v);
        }
        return 255;
    }
};

}  // namespace

// ---- Kernels ------------------------------------------------------------------------------

void RV_ImageOps::PrepareBlur(RV_filterKernel* kernel, int* radius)
{
    if (!kernel || !radius)
        return;
    const int requested = *radius;
    const int32_t r = requested <= 1 ? 1 : (requested >= 62 ? 30 : requested / 2);
    *radius = r;
    kernel->radius = r;
    const float rf = static_cast<float>(r);
    for (int32_t i = 0; i <= 2 * r; ++i) {
        for (int32_t j = 0; j <= 2 * r; ++j) {
            const float dx = static_cast<float>(j - r), dy = static_cast<float>(i - r);
            float t = std::sqrt(dx * dx + dy * dy) / rf;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            kernel->weights[i][j] = RoundPositive((rf + 1.0f) - rf * SmoothStep(t));
        }
    }
    SumKernel(kernel);
}

void RV_ImageOps::PrepareMotionBlur(RV_filterKernel* kernel, int* length, int angle)
{
    if (!kernel || !length)
        return;
    const int32_t L = *length <= 1 ? 1 : (*length > 30 ? 30 : *length);
    *length = L;
    kernel->radius = L;
    int32_t degrees = angle % 360;
    if (degrees < 0)
        degrees += 360;
    if (degrees > 179)
        degrees -= 180;
    const float theta = static_cast<float>(degrees) * RV_Math::kPi / 180.0f;
    const float lf = static_cast<float>(L);
    for (int32_t i = 0; i <= 2 * L; ++i) {
        for (int32_t j = 0; j <= 2 * L; ++j) {
            const int32_t dx = j - L, dy = i - L;
            const float dist = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            float f = 1.0f;
            if (dx != 0 || dy != 0) {
                float phi = std::atan2(static_cast<float>(-dy), static_cast<float>(dx));
                if (phi < 0.0f)  // atan2 gives -pi to pi: one turn at most
                    phi += 2.0f * RV_Math::kPi;
                if (phi >= RV_Math::kPi)
                    phi -= RV_Math::kPi;
                float delta = std::fabs(phi - theta);
                if (delta > 1.5707973f)
                    delta -= RV_Math::kPi / 2.0f;  // the excess over a quarter turn, not its reflection
                float c = delta / (RV_Math::kPi / 2.0f);
                c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
                f = 1.0f + (lf - 1.0f) * c;
            }
            const float g = dist * f / lf;
            kernel->weights[i][j] = g > 1.0f ? 0 : RoundPositive((lf + 1.0f) - lf * SmoothStep(g));
        }
    }
    SumKernel(kernel);
}

// ---- Convolution --------------------------------------------------------------------------

void RV_ImageOps::FilterImage(const RV_image* src, const RV_image* dst, const RV_filterKernel* kernel,
                              bool colour, bool alpha)
{
    if ((!colour && !alpha) || !RvImageopsBlurIs32(src) || !RvImageopsBlurIs32(dst) || !ValidKernel(kernel))
        return;
    const Convolver convolve = MakeConvolver(src, kernel);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t width = std::min(src->width, dst->width);
    const int32_t height = std::min(src->height, dst->height);
    const int first = alpha ? 0 : 1;  // channels convolved: alpha 0, red 1, green 2, blue 3
    const int last = colour ? 3 : 0;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* in = RVi_Row(src, convolve.stride, row);
        uint8_t* out = RVi_Row(dst, dstStride, row);
        for (int32_t col = 0; col < width; ++col) {
            int32_t value[4];
            convolve.At(col, row, value);
            for (int c = 0; c < 4; ++c)
                out[col * 4 + c] =
                    (c >= first && c <= last) ? RvImageopsBlurClampByte(value[c]) : in[col * 4 + c];
        }
    }
}

void RV_ImageOps::FilterAddImage(const RV_image* src, const RV_image* dst, const RV_filterKernel* kernel)
{
    if (!RvImageopsBlurIs32(src) || !RvImageopsBlurIs32(dst) || !ValidKernel(kernel))
        return;
    const Convolver convolve = MakeConvolver(src, kernel);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t width = std::min(src->width, dst->width);
    const int32_t height = std::min(src->height, dst->height);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* out = RVi_Row(dst, dstStride, row);
        for (int32_t col = 0; col < width; ++col) {
            int32_t value[4];
            convolve.At(col, row, value);
            for (int c = 1; c < 4; ++c)
                out[col * 4 + c] = RvImageopsBlurClampByte(out[col * 4 + c] + std::max(value[c], 0));
        }
    }
}

// ---- Separable blurs ----------------------------------------------------------------------

void RV_ImageOps::Blur(const RV_image* image, int radius)
{
    WeightedBlur<4>(image, radius);
}

void RV_ImageOps::AlphaBlur(const RV_image* image, int radius)
{
    WeightedBlur<1>(image, radius);
}

int RV_ImageOps::QuickBlurWindow(int radius)
{
    const float x = radius > 256 ? 128.0f : (radius >= 1 ? static_cast<float>(radius) * 0.5f : 0.5f);
    int32_t m = RoundPositive(x);
    if (m % 2 == 0)
        m = static_cast<float>(m) > x ? m - 1 : m + 1;
    return m <= 2 ? 3 : std::min(m, 128);
}

void RV_ImageOps::BlurQuick(const RV_image* image, int radius)
{
    if (!RvImageopsBlurIs32(image))
        return;
    const int32_t n = QuickBlurWindow(radius);
    QuickBlurColour(image, n, BoxDivisor(n));
}

void RV_ImageOps::AlphaBlurQuick(const RV_image* image, int radius)
{
    if (!RvImageopsBlurIs32(image))
        return;
    const int32_t n = QuickBlurWindow(radius);
    QuickBlurAlpha(image, n, BoxDivisor(n));
}

// ---- Neighbourhood filters ----------------------------------------------------------------

void RV_ImageOps::AlphaMinFilter(const RV_image* src, const RV_image* dst, int radius)
{
    AlphaRankFilter<false>(src, dst, radius);
}

void RV_ImageOps::AlphaMaxFilter(const RV_image* src, const RV_image* dst, int radius)
{
    AlphaRankFilter<true>(src, dst, radius);
}

void RV_ImageOps::MedianFilter(const RV_image* src, const RV_image* dst, int radius)
{
    if (!RvImageopsBlurIs32(src) || !RvImageopsBlurIs32(dst))
        return;
    const int32_t r = radius <= 0 ? 1 : (radius > 255 ? 255 : radius);
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t width = std::min(src->width, dst->width);
    const int32_t height = std::min(src->height, dst->height);
    Histograms hist;
    for (int32_t row = 0; row < height; ++row) {
        // The window slides along the row: the leaving column is removed, the entering one added;
        // at the edges it holds only the pixels inside src.
        const int32_t top = std::max(0, row - r);
        const int32_t bottom = std::min(src->height - 1, row + r);
        std::memset(&hist, 0, sizeof(hist));
        for (int32_t x = 0; x <= std::min(src->width - 1, r); ++x)
            hist.AddColumn(src, srcStride, x, top, bottom, 1);
        const uint8_t* in = RVi_Row(src, srcStride, row);
        uint8_t* out = RVi_Row(dst, dstStride, row);
        for (int32_t col = 0; col < width; ++col) {
            if (col > 0) {
                if (col - r - 1 >= 0)
                    hist.AddColumn(src, srcStride, col - r - 1, top, bottom, -1);
                if (col + r < src->width)
                    hist.AddColumn(src, srcStride, col + r, top, bottom, 1);
            }
            // The median: for an odd count the middle value (the 5th of 9), for an even one the lower.
            const int32_t threshold = (hist.count + 1) / 2;
            out[col * 4] = in[col * 4];
            for (int c = 0; c < 3; ++c)
                out[col * 4 + 1 + c] = Histograms::Rank(hist.bins[c], threshold);
        }
    }
}
