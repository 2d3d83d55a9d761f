// The compositing row loop of the layer blend modes that work channel by channel, written once over
// an instruction set's lane operations: SSE2 (the x86-64 baseline) in rv_imageops_blend.cpp, AVX2 in
// rv_imageops_blend_avx2.cpp, chosen once per process. Internal to rv_base.
//
// This header includes nothing with inline functions of its own: the AVX2 file is compiled for AVX2,
// and must emit no code another file could link to on a processor without it.
//
// An operations type V offers, on a register R of V::kPixels 32-bit pixels (bytes A, R, G, B):
//   Load, Store, Zero, Set8, Set16, Set32, And, AndNot (~a & b), Or, Xor, Add8, AddSat8, SubSat8,
//   CmpLtZero8 (bytes of 128 and above), Select(mask, a, b) (a where the mask bytes are set, else
//   b), Lo8 / Hi8 (interleave the low / high bytes of each 128-bit half), PackUs16 (its inverse),
//   MulHi16 and MulLo16 (16-bit), Add16, Srli16<n>, EvenTwice<clearAlpha> / OddTwice (the even / odd
//   byte of each 16-bit lane in both its bytes; the alpha bytes' lanes 0 if asked), AlphaHigh16 (each
//   pixel's alpha times 256 in both its 16-bit lanes), JoinHigh(even, odd) (the high byte of each
//   16-bit lane of even in its low byte, of odd in its high byte), NoneSet / AllSet (a & mask is 0 /
//   is mask).
#pragma once

#include <cstddef>
#include <cstdint>

// The clipped rectangle of a blit: first source and destination pixel, strides in bytes, size in
// pixels.
struct RVi_BlitClip {
    const uint8_t* src;
    uint8_t* dst;
    ptrdiff_t srcStride;
    ptrdiff_t dstStride;
    int32_t width;
    int32_t height;
};

namespace rvi_lanes {

// M[k][v] = floor(k · v / 255) on 16-bit lanes, from A = v · 257 (v in both bytes, as Lo8(x, x)
// gives it) and B = k · 256 + 1: floor(A · B / 2^24) equals it for every k and v in 0 … 255 (the
// excess k (255 - v) / (255 · 65536) stays below the 1/255 between two results), so one high
// multiply and a shift stand for each table lookup.
template <class V>
inline typename V::R MulDiv255(typename V::R valueTwice, typename V::R factorHigh)
{
    return V::template Srli16<8>(V::MulHi16(valueTwice, factorHigh));
}

// M[a][b] per byte of two byte registers (each 0 … 255).
template <class V>
inline typename V::R MulBytes(typename V::R a, typename V::R b)
{
    const typename V::R one = V::Set8(1);
    return V::PackUs16(MulDiv255<V>(V::Lo8(a, a), V::Lo8(one, b)),
                       MulDiv255<V>(V::Hi8(a, a), V::Hi8(one, b)));
}

// Blend values b in the colour bytes of the result; its alpha bytes are never read. kCode is the
// layer blending mode code.
struct Normal {
    static constexpr int kCode = 0;
    template <class V>
    static typename V::R Blend(typename V::R s, typename V::R)
    {
        return s;
    }
};
struct Multiply {
    static constexpr int kCode = 1;
    template <class V>
    static typename V::R Blend(typename V::R s, typename V::R d)
    {
        return MulBytes<V>(s, d);
    }
};
// 255 - M[255 - s][255 - d].
struct Screen {
    static constexpr int kCode = 2;
    template <class V>
    static typename V::R Blend(typename V::R s, typename V::R d)
    {
        const typename V::R ff = V::Set8(0xFF);
        return V::Xor(MulBytes<V>(V::Xor(s, ff), V::Xor(d, ff)), ff);
    }
};
// (a · b) >> 7 per byte, saturated at 255 (the half of the overlay that is used stays below).
template <class V>
inline typename V::R ShiftedProductBytes(typename V::R a, typename V::R b)
{
    const typename V::R zero = V::Zero();
    return V::PackUs16(V::template Srli16<7>(V::MulLo16(V::Lo8(a, zero), V::Lo8(b, zero))),
                       V::template Srli16<7>(V::MulLo16(V::Hi8(a, zero), V::Hi8(b, zero))));
}

// d <= 127: (s d) >> 7; else 255 - ((255 - s)(255 - d) >> 7). Both halves stay within a byte.
struct Overlay {
    static constexpr int kCode = 3;
    template <class V>
    static typename V::R Blend(typename V::R s, typename V::R d)
    {
        using R = typename V::R;
        const R ff = V::Set8(0xFF);
        const R dark = ShiftedProductBytes<V>(s, d);
        const R light = V::Xor(ShiftedProductBytes<V>(V::Xor(s, ff), V::Xor(d, ff)), ff);
        const R lightHalf = V::CmpLtZero8(d);
        return V::Select(lightHalf, light, dark);
    }
};
struct Add {
    static constexpr int kCode = 4;
    template <class V>
    static typename V::R Blend(typename V::R s, typename V::R d)
    {
        return V::AddSat8(s, d);
    }
};
struct Difference {
    static constexpr int kCode = 5;
    template <class V>
    static typename V::R Blend(typename V::R s, typename V::R d)
    {
        return V::Or(V::SubSat8(s, d), V::SubSat8(d, s));
    }
};

// One register of pixels: each colour channel M[sa][b] + M[255 - sa][d]; the alpha byte da, or with
// set-alpha sa + M[255 - sa][da]. That is the over rule da + M[sa][255 - da]: both are
// sa + da - ceil(sa · da / 255), never above 255.
//
// Each side has one factor for all its bytes, sa · 256 + 1 or (255 - sa) · 256 + 1 (as in
// MulDiv255), times its even and its odd bytes doubled in their lanes (EvenTwice, OddTwice): every
// product lands in the high byte of its lane, and JoinHigh packs the even and the odd ones into one
// register. With set-alpha the blend side's alpha byte is 255, whose product is M[sa][255] = sa;
// without it both alpha lanes are 0 and da is added back.
template <class V, class Mode, bool kSetAlpha>
inline typename V::R CompositeLanes(typename V::R s, typename V::R d, typename V::R alphaBytes)
{
    using R = typename V::R;
    const R b = Mode::template Blend<V>(s, d);
    const R bs = kSetAlpha ? V::Or(b, alphaBytes) : b;
    const R k = V::Or(V::AlphaHigh16(s), V::Set16(1));
    const R kInverted = V::Xor(k, V::Set16(0xFF00));
    const R fromBlend =
        V::JoinHigh(V::MulHi16(V::template EvenTwice<!kSetAlpha>(bs), k), V::MulHi16(V::OddTwice(bs), k));
    const R fromDst = V::JoinHigh(V::MulHi16(V::template EvenTwice<!kSetAlpha>(d), kInverted),
                                  V::MulHi16(V::OddTwice(d), kInverted));
    const R sum = V::Add8(fromBlend, fromDst);
    return kSetAlpha ? sum : V::Add8(sum, V::And(d, alphaBytes));
}

// The whole registers of every row; returns how many pixels of each row it did (the rest is the
// caller's). Registers of transparent sources are skipped, opaque ones take the blend values.
template <class V, class Mode, bool kSetAlpha>
int32_t CompositeRows(const RVi_BlitClip& c)
{
    using R = typename V::R;
    const int32_t whole = c.width / V::kPixels * V::kPixels;
    const R alphaBytes = V::Set32(0xFF);
    for (int32_t row = 0; row < c.height; ++row) {
        const uint8_t* s = c.src + c.srcStride * row;
        uint8_t* d = c.dst + c.dstStride * row;
        for (int32_t i = 0; i < whole; i += V::kPixels) {
            const R sv = V::Load(s + 4 * i);
            if (V::NoneSet(sv, alphaBytes))
                continue;
            const R dv = V::Load(d + 4 * i);
            if (V::AllSet(sv, alphaBytes)) {
                const R b = Mode::template Blend<V>(sv, dv);
                V::Store(d + 4 * i, kSetAlpha ? V::Or(b, alphaBytes) : V::Select(alphaBytes, dv, b));
                continue;
            }
            V::Store(d + 4 * i, CompositeLanes<V, Mode, kSetAlpha>(sv, dv, alphaBytes));
        }
    }
    return whole;
}

}  // namespace rvi_lanes

// The whole AVX2 registers of every row for the channel mode with the given code (0 … 5, kCode
// above); returns the pixels done of each row. Only for a processor that has AVX2.
int32_t RVi_CompositeRowsAvx2(int code, bool setAlpha, const RVi_BlitClip& c);
