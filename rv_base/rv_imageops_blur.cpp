// Blurs, convolution kernels and neighbourhood filters of 32-bit images.
//
// The separable blurs filter bundles of parallel lines at once: 16 rows side by side for the horizontal
// passes, 32 adjacent columns (one 128-byte run of each row) for the vertical ones, and the lines left
// over one by one. Each bundle keeps a ring of the original values of its window on the stack, so the
// passes run in place; the per-lane loops are plain code the compiler turns into vector operations.
#include "rv_base/rv_imageops.h"

#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// One box pass of n values (n <= 128) with running sums over a ring of 128 entries; output j is the
// mean of the elements j - n / 2 … j - n / 2 + n - 1, clamped to the line.
template <class B>
void BoxPass(const Lines& L, int32_t n, BoxDivisor divide)
{
    constexpr int32_t kWidth = B::kWidth;
    alignas(64) uint8_t ring[128][kWidth];
    uint16_t sum[kWidth] = {};  // at most 255 · 128
    const int32_t h = n / 2;
    auto slot = [&ring](int32_t position) { return ring[(position + 128) & 127]; };  // position >= -64
    for (int32_t p = -h; p < n - h; ++p) {
        uint8_t* s = slot(p);
        B::Load(L, ClampIndex(p, L.length), s);
        for (int32_t c = 0; c < kWidth; ++c)
            sum[c] = static_cast<uint16_t>(sum[c] + s[c]);
    }
    for (int32_t j = 0;;) {
        uint8_t out[kWidth];
        for (int32_t c = 0; c < kWidth; ++c)
            out[c] = divide(sum[c]);
        B::Store(L, j, out);
        if (++j == L.length)
            break;
        // The leaving value is read before the entering one is stored (they share a slot for n = 128).
        uint8_t leaving[kWidth];
        std::memcpy(leaving, slot(j - 1 - h), kWidth);
        uint8_t* entering = slot(j - h + n - 1);
        B::Load(L, ClampIndex(j - h + n - 1, L.length), entering);
        for (int32_t c = 0; c < kWidth; ++c)
            sum[c] = static_cast<uint16_t>(sum[c] + entering[c] - leaving[c]);
    }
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

bool Is32(const RV_image* image)
{
    return image && image->pixels && image->pixelBytes == 4 && image->width > 0 && image->height > 0;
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

struct BoxPasses {
    int32_t n;
    BoxDivisor divide;
    template <class B>
    void Run(const Lines& L) const
    {
        BoxPass<B>(L, n, divide);
        BoxPass<B>(L, n, divide);
    }
};

template <int kChannels>
void WeightedBlur(const RV_image* image, int radius)
{
    if (radius <= 0 || !Is32(image))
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

template <int kChannels>
void QuickBlur(const RV_image* image, int radius)
{
    if (!Is32(image))
        return;
    const int32_t n = RV_ImageOps::QuickBlurWindow(radius);
    Separable<kChannels>(image, BoxPasses{n, BoxDivisor(n)});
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

inline uint8_t ClampByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Max or min over windows of a line, in linear time (van Herk / Gil-Werman). The line is cut into
// blocks of k = 2r + 1 elements; forward[i] runs from the start of i's block to i, backward[i] from i
// to the end of its block (or of the line). A window of at most k elements then spans at most two
// blocks, so its result is op(backward[lo], forward[hi]); within one block it starts at the block's
// start or ends at its end, which the clamping below guarantees.
template <bool kMax>
struct RankOp {
    static uint8_t Of(uint8_t a, uint8_t b) { return kMax ? std::max(a, b) : std::min(a, b); }
};

// Window of output index c over a source line of `length` elements: [c - r, c + r] with both ends
// clamped to the line, as the filter's definition clamps them; and which block runs give its result.
struct RankWindows {
    enum Kind : uint8_t { kTwoBlocks, kForward, kBackward, kScan };
    std::vector<int32_t> lo, hi;
    std::vector<uint8_t> kind;

    RankWindows(int32_t outLength, int32_t length, int64_t r)
        : lo(size_t(outLength)), hi(size_t(outLength)), kind(size_t(outLength))
    {
        const int64_t k = 2 * r + 1;
        auto clampAt = [length](int64_t v) {
            return static_cast<int32_t>(v < 0 ? 0 : (v >= length ? length - 1 : v));
        };
        for (int32_t c = 0; c < outLength; ++c) {
            const int32_t l = clampAt(c - r), h = clampAt(c + r);
            lo[size_t(c)] = l;
            hi[size_t(c)] = h;
            if (l / k != h / k)
                kind[size_t(c)] = kTwoBlocks;
            else if (l % k == 0)
                kind[size_t(c)] = kForward;
            else if (h == length - 1 || (h + 1) % k == 0)
                kind[size_t(c)] = kBackward;
            else
                kind[size_t(c)] = kScan;
        }
    }
};

// Window c's result from the block runs. An element is one byte (kOne, the horizontal pass) or a
// whole row of `width` bytes (the vertical pass).
template <bool kMax, bool kOne>
inline void RankCombine(const uint8_t* backward, const uint8_t* forward, const uint8_t* source,
                        const RankWindows& windows, int32_t c, size_t rowWidth, uint8_t* out)
{
    using Op = RankOp<kMax>;
    const size_t width = kOne ? 1 : rowWidth;
    const int32_t lo = windows.lo[size_t(c)], hi = windows.hi[size_t(c)];
    const uint8_t* b = backward + size_t(lo) * width;
    const uint8_t* f = forward + size_t(hi) * width;
    switch (windows.kind[size_t(c)]) {
        case RankWindows::kTwoBlocks:
            for (size_t x = 0; x < width; ++x)
                out[x] = Op::Of(b[x], f[x]);
            break;
        case RankWindows::kForward:
            std::memcpy(out, f, width);
            break;
        case RankWindows::kBackward:
            std::memcpy(out, b, width);
            break;
        default:
            std::memcpy(out, source + size_t(lo) * width, width);
            for (int32_t i = lo + 1; i <= hi; ++i)
                for (size_t x = 0; x < width; ++x)
                    out[x] = Op::Of(out[x], source[size_t(i) * width + x]);
            break;
    }
}

// forward and backward block runs of `length` elements of `width` bytes each.
template <bool kMax, bool kOne>
void RankRuns(const uint8_t* source, int32_t length, size_t rowWidth, int64_t k, uint8_t* forward,
              uint8_t* backward)
{
    using Op = RankOp<kMax>;
    const size_t width = kOne ? 1 : rowWidth;
    int64_t inBlock = 0;  // i's place in its block
    for (int32_t i = 0; i < length; ++i, inBlock = inBlock + 1 == k ? 0 : inBlock + 1) {
        uint8_t* f = forward + size_t(i) * width;
        const uint8_t* s = source + size_t(i) * width;
        if (inBlock == 0) {
            std::memcpy(f, s, width);
        } else {
            const uint8_t* prev = f - width;
            for (size_t x = 0; x < width; ++x)
                f[x] = Op::Of(prev[x], s[x]);
        }
    }
    // Walking back, element i ends its block when it is the last of it (or of the line).
    inBlock = (length - 1) % k;
    for (int32_t i = length - 1; i >= 0; --i, inBlock = inBlock == 0 ? k - 1 : inBlock - 1) {
        uint8_t* b = backward + size_t(i) * width;
        const uint8_t* s = source + size_t(i) * width;
        if (i == length - 1 || inBlock == k - 1) {
            std::memcpy(b, s, width);
        } else {
            const uint8_t* next = b + width;
            for (size_t x = 0; x < width; ++x)
                b[x] = Op::Of(next[x], s[x]);
        }
    }
}

// Separable: the window's extreme is the extreme over its rows of each row's extreme over the
// window's columns. Pass one reduces every source row to the destination's columns, pass two runs
// over whole rows at once. Both read only the source and scratch, so src may be dst.
template <bool kMax>
void AlphaRankFilter(const RV_image* src, const RV_image* dst, int radius)
{
    if (!Is32(src) || !Is32(dst) || src->width <= 0 || src->height <= 0 || dst->width <= 0 ||
        dst->height <= 0)
        return;
    // A radius past every dimension gives the same clamped windows as any larger one.
    const int64_t limit = int64_t(std::max({src->width, src->height, dst->width, dst->height})) + 1;
    const int64_t r = std::min<int64_t>(radius < 0 ? 0 : radius, limit);
    const int64_t k = 2 * r + 1;
    const ptrdiff_t srcStride = RVi_RowStride(src);
    const ptrdiff_t dstStride = RVi_RowStride(dst);
    const int32_t srcW = src->width, srcH = src->height, dstW = dst->width, dstH = dst->height;
    const RankWindows columns(dstW, srcW, r), rows(dstH, srcH, r);

    // Pass one: rowExtreme[y · dstW + c] over src row y, columns lo(c) .. hi(c).
    const size_t plane = size_t(srcH) * size_t(dstW);
    std::vector<uint8_t> rowExtreme(plane), forward(std::max(plane, size_t(srcW))),
        backward(std::max(plane, size_t(srcW))), line(static_cast<size_t>(srcW));
    for (int32_t y = 0; y < srcH; ++y) {
        const uint8_t* p = RVi_Row(src, srcStride, y);
        for (int32_t x = 0; x < srcW; ++x)
            line[size_t(x)] = p[ptrdiff_t(x) * 4];
        RankRuns<kMax, true>(line.data(), srcW, 1, k, forward.data(), backward.data());
        uint8_t* out = rowExtreme.data() + size_t(y) * size_t(dstW);
        for (int32_t c = 0; c < dstW; ++c)
            RankCombine<kMax, true>(backward.data(), forward.data(), line.data(), columns, c, 1, out + c);
    }

    // Pass two: whole rows of rowExtreme at once, rows lo(row) .. hi(row).
    RankRuns<kMax, false>(rowExtreme.data(), srcH, size_t(dstW), k, forward.data(), backward.data());
    std::vector<uint8_t> result(static_cast<size_t>(dstW));
    for (int32_t row = 0; row < dstH; ++row) {
        RankCombine<kMax, false>(backward.data(), forward.data(), rowExtreme.data(), rows, row, size_t(dstW),
                                 result.data());
        uint8_t* out = RVi_Row(dst, dstStride, row);
        for (int32_t c = 0; c < dstW; ++c)
            out[ptrdiff_t(c) * 4] = result[size_t(c)];
    }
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
                while (phi < 0.0f)
                    phi += 2.0f * RV_Math::kPi;
                while (phi > 2.0f * RV_Math::kPi)
                    phi -= 2.0f * RV_Math::kPi;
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
    if ((!colour && !alpha) || !Is32(src) || !Is32(dst) || !ValidKernel(kernel))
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
                out[col * 4 + c] = (c >= first && c <= last) ? ClampByte(value[c]) : in[col * 4 + c];
        }
    }
}

void RV_ImageOps::FilterAddImage(const RV_image* src, const RV_image* dst, const RV_filterKernel* kernel)
{
    if (!Is32(src) || !Is32(dst) || !ValidKernel(kernel))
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
                out[col * 4 + c] = ClampByte(out[col * 4 + c] + std::max(value[c], 0));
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
    QuickBlur<4>(image, radius);
}

void RV_ImageOps::AlphaBlurQuick(const RV_image* image, int radius)
{
    QuickBlur<1>(image, radius);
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
    if (!Is32(src) || !Is32(dst))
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
