// TPB_FlatProc: the flat-colour span procedures, one static member per combination of depth test,
// depth write and colour stage, over a pixel class (8-, 16- or 32-bit destination) and a scanner
// class. They own nothing; they fill the scanner's bucket and depth buffer between two edges with
// mPolyValue (a pixel value of the target's format). CPB_Scanner::UpdateScanner chooses one.
//
// Depth test: a pixel passes when the stored depth is strictly less than the new one (equal
// depths fail, so of two coplanar surfaces the first drawn stays); the edge scanners also pass
// equal depths. Blending takes mOpacity as 0..255; the screen door passes the pixel at column x
// of row y when gDitherMatrix[(y & 3) * 4 + (x & 3)] < mOpacity * 4096 and writes it unblended.
#pragma once

#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One-byte pixels, blended as a single channel: d + ((c - d) * a >> 8), arithmetic shift.
struct CPB_ScanPixel8 {
    typedef uint8_t Type;
    enum : int32_t { kDepth = 8 };
    static Type Load(const Type* p) { return *p; }
    static void Store(Type* p, Type v) { *p = v; }
    static Type Blend(Type d, Type c, uint32_t a, uint32_t /*rbMask*/)
    {
        return static_cast<Type>(d + ((static_cast<int32_t>(c) - d) * static_cast<int32_t>(a) >> 8));
    }
    static void Fill(Type* p, uint32_t n, Type c) { std::memset(p, c, n); }
};

// 1-5-5-5 (or the installed layout) pixels, blended as two lanes with a 5-bit weight w = a >> 3:
// the bits under the red-and-blue mask M, and the rest (green and the top bit) shifted down by 5.
struct CPB_ScanPixel16 {
    typedef uint16_t Type;
    enum : int32_t { kDepth = 16 };
    static Type Load(const Type* p) { return *p; }
    static void Store(Type* p, Type v) { *p = v; }
    static Type Blend(Type d, Type c, uint32_t a, uint32_t rbMask)
    {
        return BlendWeight(d, c, a >> 3, rbMask);
    }
    // The two-lane mix with a weight w of 0..32 (32 gives c).
    static Type BlendWeight(Type d, Type c, uint32_t w, uint32_t rbMask)
    {
        const uint32_t gd = (d & ~rbMask) >> 5, gc = (c & ~rbMask) >> 5;
        const uint32_t green = ((gd + ((gc - gd) * w >> 5)) << 5) & ~rbMask;
        const uint32_t rbd = d & rbMask, rbc = c & rbMask;
        const uint32_t redBlue = (rbd + ((rbc - rbd) * w >> 5)) & rbMask;
        return static_cast<Type>(green | redBlue);
    }
    static void Fill(Type* p, uint32_t n, Type c);
};

// 0x00RRGGBB words (the top byte is blended like the others), blended as two pairs of bytes in
// one word: bits 0-7 with 16-23, and 8-15 with 24-31.
struct CPB_ScanPixel32 {
    typedef uint32_t Type;
    enum : int32_t { kDepth = 32 };
    static Type Load(const Type* p) { return *p; }
    static void Store(Type* p, Type v) { *p = v; }
    static Type Blend(Type d, Type c, uint32_t a, uint32_t /*rbMask*/)
    {
        const uint32_t lod = d & 0xFF00FFu, loc = c & 0xFF00FFu;
        const uint32_t hid = (d >> 8) & 0xFF00FFu, hic = (c >> 8) & 0xFF00FFu;
        return (((hid + (a * (hic - hid) >> 8)) << 8) & 0xFF00FF00u) |
               ((lod + (a * (loc - lod) >> 8)) & 0xFF00FFu);
    }
    static void Fill(Type* p, uint32_t n, Type c);
};

inline void CPB_ScanPixel16::Fill(Type* p, uint32_t n, Type c)
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16(static_cast<short>(c));
    for (; n >= 16; n -= 16, p += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), v);
    }
#endif
    for (; n; --n)
        *p++ = c;
}

inline void CPB_ScanPixel32::Fill(Type* p, uint32_t n, Type c)
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    for (; n >= 8; n -= 8, p += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v);
    }
#endif
    for (; n; --n)
        *p++ = c;
}

template <class Pixel, class Scanner>
class TPB_FlatProc {
public:
    // Opaque colour.
    static int ScanColor(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorZRead(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorZWrite(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorAndZ(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    // Blended colour (ZWriteAlpha writes the depth of every pixel, opacity 0 included).
    static int ScanColorAlpha(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorZReadAlpha(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorZWriteAlpha(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorAndZAlpha(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    // Screen door: pixels that pass are written unblended, depths only where the door passes.
    static int ScanColorAlphaDither(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorZReadAlphaDither(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorZWriteAlphaDither(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
    static int ScanColorAndZAlphaDither(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);

private:
    enum : unsigned { kZRead = 1, kZWrite = 2, kBlend = 4, kDoor = 8 };
    template <unsigned kStages>
    static int Span(CPB_Scanner* s, unsigned edgeA, unsigned edgeB, int y0, int y1);
};

extern template class TPB_FlatProc<CPB_ScanPixel8, CPB_Scanner>;
extern template class TPB_FlatProc<CPB_ScanPixel16, CPB_Scanner>;
extern template class TPB_FlatProc<CPB_ScanPixel32, CPB_Scanner>;
