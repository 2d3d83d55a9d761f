// PB_LineBand: the pixel arithmetic and the anti-aliasing band the line scanners share, and the
// column loop of their colour procedures with the step colour as a policy. Internal to the line
// scanner sources.
#pragma once

#include "PlatformBasics/PB_3d/PB_LineScanner.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pb_line {

inline int32_t Ceil16(int32_t v)
{
    return int32_t((uint32_t(v) + 0x10000u) & ~0xFFFFu);
}

inline uint32_t* Pixel32(const CPB_PixelBucket& b, int x, int y)
{
    return reinterpret_cast<uint32_t*>(b.row0 + intptr_t(y) * b.rowStride) + x;
}
inline uint16_t* Pixel16(const CPB_PixelBucket& b, int x, int y)
{
    return reinterpret_cast<uint16_t*>(b.row0 + intptr_t(y) * b.rowStride) + x;
}

// p toward c by w/256, two 8-bit lanes a multiplication.
inline uint32_t Blend32(uint32_t p, uint32_t c, uint32_t w)
{
    const uint32_t ph = (p & 0xFF00FF00u) >> 8, pl = p & 0x00FF00FFu;
    const uint32_t ch = (c & 0xFF00FF00u) >> 8, cl = c & 0x00FF00FFu;
    return (((ph + (((ch - ph) * w) >> 8)) << 8) & 0xFF00FF00u) |
           ((pl + (((cl - pl) * w) >> 8)) & 0x00FF00FFu);
}
// p toward c by w/32 (w 0..31), red and blue in one lane.
inline uint16_t Blend16(uint32_t p, uint32_t c, uint32_t w)
{
    const uint32_t m = _grbmask16;
    const uint32_t pg = (p & ~m) >> 5, cg = (c & ~m) >> 5;
    const uint32_t g = ~m & ((pg + (((cg - pg) * w) >> 5)) << 5);
    const uint32_t rb = m & ((p & m) + ((((c & m) - (p & m)) * w) >> 5));
    return uint16_t(g | rb);
}
// 0x00RRGGBB to 1-5-5-5.
inline uint32_t Pack16(uint32_t c)
{
    return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c & 0xFF) >> 3);
}

// The pixels across a line at one major-axis step, with coverages in 1/256 pixel: the band of
// half-width w around the centre g (taken at the step's far edge) sampled at 3/4 and 1/4 of it.
struct Band {
    int32_t t, m, u;
    uint32_t ct, cm, cu;
};
inline Band BandAt(int32_t g, int32_t w, int32_t s)
{
    const int32_t aL = g - w - (s >> 2), aH = g + w - (s >> 2);
    const int32_t bL = g - w - (s >> 1) - (s >> 2), bH = g + w - (s >> 1) - (s >> 2);
    Band b;
    // The sample reaching further up is the top row's, the other the bottom row's.
    const int32_t topL = aL > bL ? bL : aL, otherL = aL > bL ? aL : bL;
    const int32_t botH = aL > bL ? aH : bH, otherH = aL > bL ? bH : aH;
    b.t = topL >> 16;
    b.u = botH >> 16;
    b.ct = uint32_t(Ceil16(topL) - topL) >> 9;
    b.cu = uint32_t(botH & 0xFFFF) >> 9;
    if (b.u == b.t + 1) {
        b.ct += uint32_t(Ceil16(otherL) - otherL) >> 9;
        b.cu += uint32_t(otherH & 0xFFFF) >> 9;
        b.m = b.t;
        b.cm = 0;
    } else {
        b.m = (b.t + b.u) >> 1;
        b.cm = uint32_t(std::min(256, std::max(0, (otherH - otherL) >> 8)));
    }
    return b;
}

// A y-major line touches a new row every step, so the pixel (or depth entry) kPrefetch steps
// ahead is requested early. Only an address is formed; nothing is read.
constexpr int32_t kPrefetch = 12;
template <bool kVert>
inline void PrefetchAhead(const uint8_t* row0, intptr_t stride, int bytes, int32_t major, uint32_t minor,
                          int32_t s)
{
    const int32_t m = major + kPrefetch, n = int32_t(minor + uint32_t(s) * uint32_t(kPrefetch)) >> 16;
    const intptr_t x = kVert ? n : m, y = kVert ? m : n;
    __builtin_prefetch(reinterpret_cast<const void*>(uintptr_t(row0) + uintptr_t(y * stride + x * bytes)), 1);
}

// End factors in 1/256: the first step's covered part and the last step's.
inline uint32_t FirstFactor(int32_t major0)
{
    return uint32_t(Ceil16(major0) - major0) >> 8;
}
inline uint32_t LastFactor(int32_t major1)
{
    return (uint32_t(major1) >> 8) & 0xFF;
}
// The band's coverages scaled by the end factors of step col (a step can be first and last).
inline void EndFactors(Band& b, int32_t col, int32_t major0, int32_t major1)
{
    if (col == major0 >> 16) {
        const uint32_t f = FirstFactor(major0);
        b.ct = (b.ct * f) >> 8, b.cm = (b.cm * f) >> 8, b.cu = (b.cu * f) >> 8;
    }
    if (col == major1 >> 16) {
        const uint32_t f = LastFactor(major1);
        b.ct = (b.ct * f) >> 8, b.cm = (b.cm * f) >> 8, b.cu = (b.cu * f) >> 8;
    }
}

// Float to fixed point, truncating toward zero; out-of-range values saturate and NaN gives 0, so
// bad coordinates, depths or colours cannot reach an undefined conversion.
inline int32_t ToFixed(double v)
{
    if (!(v == v))
        return 0;
    return v >= 2147483647.0    ? std::numeric_limits<int32_t>::max()
           : v <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                : int32_t(v);
}
inline int32_t Fix16(double v)
{
    return ToFixed(v * 65536.0);
}  // 16.16
inline int32_t FixZ(double v)
{
    return ToFixed(v * 134217728.0);
}  // depth, 2^27
inline int32_t Fix25(double v)
{
    return ToFixed(v * 33554432.0);
}  // channel 1.0 = 2^25

// A colour (or lit) line after its clip, ordered along its major axis: start q0, end q1, the
// attribute points of each pair in the same order, and inv = 1 / (major end - major start).
struct ColourLine {
    CPB_Point3d q0, q1;
    CPB_Point3d *a0, *a1, *b0, *b1;
    bool xMajor, k16;
    float slope, inv;
};
// Copies, clips (keeping the clip box unnarrowed) and orders the line, and sets mZStart and
// mZStep; false when nothing is left to draw or the bucket is neither 16 nor 32 bits. a0..b1 point
// at the caller's copies of the attribute points (b0, b1 null for one pair).
bool SetUpColourLine(CPB_LineScanner& ls, const CPB_Point3d& p0, const CPB_Point3d& p1, CPB_Point3d* a0,
                     CPB_Point3d* a1, CPB_Point3d* b0, CPB_Point3d* b1, ColourLine& out);
// The anti-aliasing set-up and the colour procedure of S for the line's axis and depth.
template <class S>
void DrawColourLine(S& s, const ColourLine& l)
{
    if (s.mAntiAlias)
        s.SetupAntiAlias(l.q0.x, l.q0.y, l.q1.x, l.q1.y, l.xMajor);
    const int32_t slope = Fix16(l.slope), x0 = Fix16(l.q0.x), y0 = Fix16(l.q0.y);
    if (l.xMajor && l.k16)
        s.LowLevelHorizontalLineColor16(slope, x0, y0, Fix16(l.q1.x));
    else if (l.xMajor)
        s.LowLevelHorizontalLineColor(slope, x0, y0, Fix16(l.q1.x));
    else if (l.k16)
        s.LowLevelVerticalLineColor16(slope, x0, y0, Fix16(l.q1.y));
    else
        s.LowLevelVerticalLineColor(slope, x0, y0, Fix16(l.q1.y));
}
// The mip level for texture steps (uStep, vStep) of a line; shifts u, v, the steps and the
// line's masks by it and points the line's texture at it.
void ShiftToLineLevel(CPB_MipMap* map, CPB_LineScanner& line, int32_t& u, int32_t& v, int32_t& uStep,
                      int32_t& vStep);

// The column (row) loop of a colour procedure. Policy: Colour<k16>(x, y) is the step's colour
// (x, y the pixel its dither is taken at), Advance(n) steps the channels n times.
// kBias is added to depth; kUnsignedAA compares the anti-aliased depth test unsigned.
template <bool k16, bool kVert, class Policy>
void ColorBand(CPB_LineScanner& ls, Policy& p, int32_t s, int32_t minor0, int32_t major0, int32_t major1,
               int32_t bias, bool unsignedAA)
{
    const CPB_PixelBucket& bk = *ls.mBucket;
    const int32_t majLo = kVert ? ls.mClip.top : ls.mClip.left;
    const int32_t majHi = kVert ? ls.mClip.bottom : ls.mClip.right;
    const int32_t minLo = kVert ? ls.mClip.left : ls.mClip.top;
    const int32_t minHi = kVert ? ls.mClip.right : ls.mClip.bottom;
    int32_t first = major0 >> 16;
    const int32_t end = std::min((major1 + 0x10000) >> 16, majHi);
    int32_t skip = 0;
    if (first < majLo) {
        skip = majLo - first;
        first = majLo;
    }
    if (end <= first)
        return;
    const bool aa = ls.mAntiAlias != 0;
    uint32_t minor = uint32_t(aa ? ls.mMinorStart : minor0) + uint32_t(s) * uint32_t(skip);
    uint32_t z = uint32_t(ls.mZStart) + uint32_t(ls.mZStep) * uint32_t(skip);
    p.Advance(skip);
    int32_t* zb = ls.mZBuffer;
    const int32_t zw = bk.width;
    uint32_t counter = uint32_t(skip);
    for (int32_t col = first; col < end;
         ++col, ++counter, minor += uint32_t(s), z += uint32_t(ls.mZStep), p.Advance(1)) {
        if (counter & ls.mDashMask)
            continue;
        const int32_t zt = int32_t(z + uint32_t(bias));
        if (!aa) {
            const int32_t row = int32_t(minor) >> 16;
            if (row < minLo || row >= minHi)
                continue;
            const int x = kVert ? row : col, y = kVert ? col : row;
            if (zb) {
                int32_t& e = zb[intptr_t(y) * zw + x];
                if (zt < e)
                    continue;
                if (ls.mZWrite)
                    e = zt;
            }
            const uint32_t c = p.template Colour<k16>(x, y);
            if (ls.mPixelHook)
                ls.mPixelHook(x, y, ls.mCoverageAlpha[255], ls.mPixelHookData);
            else if (k16)
                *Pixel16(bk, x, y) = uint16_t(c);
            else
                *Pixel32(bk, x, y) = c;
            continue;
        }
        Band b = BandAt(int32_t(minor), ls.mHalfWidth, s);
        EndFactors(b, col, major0, major1);
        const uint32_t c = p.template Colour<k16>(kVert ? b.m : col, kVert ? col : b.m);
        const int32_t rows[3] = {b.t, b.m, b.u};
        const uint32_t covs[3] = {b.ct, b.cm, b.cu};
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && b.cm == 0)
                continue;
            const int32_t row = rows[i];
            if (row < minLo || row >= minHi)
                continue;
            const int x = kVert ? row : col, y = kVert ? col : row;
            if (zb) {
                const int32_t e = zb[intptr_t(y) * zw + x];
                if (unsignedAA ? uint32_t(zt) < uint32_t(e) : zt < e)
                    continue;
            } else if (ls.mPixelHook) {
                ls.mPixelHook(x, y, ls.mCoverageAlpha[covs[i]], ls.mPixelHookData);
                continue;
            }
            if (k16) {
                uint16_t* d = Pixel16(bk, x, y);
                *d = Blend16(*d, c, ls.mCoverageAlpha16[covs[i] >> 3]);
            } else {
                uint32_t* d = Pixel32(bk, x, y);
                *d = Blend32(*d, c, ls.mCoverageAlpha[covs[i]]);
            }
        }
    }
}

}  // namespace pb_line
