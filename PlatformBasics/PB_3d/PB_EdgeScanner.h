// TPB_EdgeScanner: the edge-scanner span procedure template. One member per pixel class, scanner
// class and mask of stage bits; every render-state choice is a template argument, so a member
// holds only its own stages. Members own nothing: they fill the scanner's bucket and depth buffer
// between two edges and advance the edges. The variant table rows ({pixel class, scanner class,
// mask, procedure}) are data, gathered by the scanners' selections.
//
// Per row (the frame of CPB_Scanner::ForEachSpanRow): inclusive columns, planes computed afresh
// at the span's first pixel (ref + (x - refX) * stepX + (y - refY) * stepY, wrapping) and then
// stepped per pixel. Per pixel, in order: depth test (0x8; stored <= z passes: equal depths
// pass, unlike the flat procedures), screen door (0x40), depth write (0x4), source colour
// (0x3: the Gouraud accumulators), packing (0x80 with 0x80000000: 16-bit with colour dither),
// opacity blend (0x20), store. Masks 0x4 and 0xC run the depth stages only.
//
// Texture members (0x100 group) take their source colour from the texel of the pixel class's filter at the
// pixel's u, v (affine, or perspective-correct in runs with 0x8000): lit through the multiply
// tables by the Gouraud accumulators (0x4000), stored unlit (0x1000), weighted by the texel's
// alpha (0x200000) or, for 8-bit coverage texels (0x200 group), painting mPolyValue over
// mBackBucket at the jittered sample's weight.
//
// Environment members (0x400000) take the light from the environment map at the jittered,
// repeating lookup point of the s, t accumulators (the red and green planes), pushed by the
// second texture's bytes (0x20000); the light scales the texel (textured group) or the
// environment colour, and texel alpha (0x200000) or the map's alpha byte (0x1000000) weighs it.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeStages.h"
#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_PixelClasses.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"
#include "PlatformBasics/PB_3d/PB_TexelBlocks.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Stage bits of a member's mask.
enum : uint32_t {
    kPB_ES_Shade = 0x1,
    kPB_ES_Gouraud = 0x2,
    kPB_ES_DepthWrite = 0x4,
    kPB_ES_DepthTest = 0x8,
    kPB_ES_Blend = 0x20,
    kPB_ES_ScreenDoor = 0x40,
    kPB_ES_Dest16 = 0x80000080,  // the two 16-bit destination bits, always together
    kPB_ES_Textured = 0x100,     // with 0x400 and 0x800: u, v, level shift and texel fetch
    kPB_ES_Coverage = 0x200,     // with 0x80000 and 0x100000: 8-bit coverage over the background
    kPB_ES_Unlit = 0x1000,
    kPB_ES_Light = 0x4000,  // with 0x1 and 0x2000: the texel through the multiply tables
    kPB_ES_Perspective = 0x8000,
    kPB_ES_TexelAlpha = 0x200000,
    kPB_ES_Bump = 0x20000,  // the second texture's bytes push the environment lookup
    kPB_ES_BumpFilter = 0x40000,
    kPB_ES_Env = 0x400000,  // light from the environment map
    kPB_ES_EnvAlpha = 0x1000000,
};

// Pixel classes and scanner classes of the variant table, by number.
enum EPB_PixelClassId : uint8_t {
    kPB_Pixel32Texel32Env32,
    kPB_Pixel16Texel32Env16,
    kPB_Pixel32Texel32Env32Bilerp,
    kPB_Pixel16Texel32Env16Bilerp,
    kPB_Pixel32Texel32Env32BilerpA,
    kPB_Pixel16Texel32Env16BilerpA,
    kPB_Pixel32Texel32Env32ClampBilerp,
    kPB_Pixel16Texel32Env16ClampBilerp,
    kPB_Pixel32Texel8Env32,
    kPB_Pixel16Texel8Env16,
};
enum EPB_ScannerClassId : uint8_t { kPB_ScannerGouraud, kPB_ScannerTextureRGB, kPB_ScannerTexture };

// One row of the variant table.
struct SPB_EdgeScannerRow {
    uint8_t pixelClass;    // EPB_PixelClassId
    uint8_t scannerClass;  // EPB_ScannerClassId
    uint32_t mask;
    PB_ScanProc proc;
};

// The member of (pixel class, scanner class, mask) in rows[0..count-1], null when absent.
PB_ScanProc PB_FindEdgeScanner(const SPB_EdgeScannerRow* rows, size_t count, uint8_t pixelClass,
                               uint8_t scannerClass, uint32_t mask);

class CPB_ScannerEnv;

// The class whose environment fields an environment member reads; dependent, so the members of
// other kinds never need it complete.
template <class ScannerClass, bool kEnv>
struct TPB_EnvScannerOf {
    typedef ScannerClass type;
};
template <class ScannerClass>
struct TPB_EnvScannerOf<ScannerClass, true> {
    typedef CPB_ScannerEnv type;
};

#if defined(__SSE2__)
// The perspective walk's lead through the texel blocks: a run at a time (run), or up to four or
// eight runs in one call (four).
template <class RunFn, class FourFn>
struct TPB_BlockLead {
    RunFn& run;
    FourFn& four;
    static constexpr bool kFourRuns = true;
    bool Fits() const { return true; }
    PB_ALWAYS_INLINE int32_t operator()(int32_t x, int32_t e, int32_t* u, int32_t* v, int32_t su,
                                        int32_t sv) const
    {
        return run(x, e, u, v, su, sv);
    }
    template <int32_t n>
    PB_ALWAYS_INLINE void Four(int32_t x, int32_t count, __m128i u, __m128i v, __m128i su, __m128i sv) const
    {
        four(x, n, count, u, v, su, sv, u, v, su, sv);
    }
    static constexpr bool kEightRuns = true;
    template <int32_t n>
    PB_ALWAYS_INLINE void Eight(int32_t x, int32_t count, __m128i u, __m128i v, __m128i su, __m128i sv,
                                __m128i u4, __m128i v4, __m128i su4, __m128i sv4) const
    {
        four(x, n, count, u, v, su, sv, u4, v4, su4, sv4);
    }
};
#endif

template <class PixelClass, class ScannerClass, uint32_t Mask>
struct TPB_EdgeScanner {
    static int Proc(CPB_Scanner* scanner, unsigned edgeA, unsigned edgeB, int y0, int y1);

private:
    // The member's stages, by mask bit.
    static constexpr bool kDepthTest = (Mask & kPB_ES_DepthTest) != 0;
    static constexpr bool kDepthWrite = (Mask & kPB_ES_DepthWrite) != 0;
    static constexpr bool kDepth = kDepthTest || kDepthWrite;
    static constexpr bool kColour = (Mask & ~(kPB_ES_DepthTest | kPB_ES_DepthWrite)) != 0;
    static constexpr bool kGouraud =
        (Mask & (kPB_ES_Shade | kPB_ES_Gouraud)) == (kPB_ES_Shade | kPB_ES_Gouraud);
    static constexpr bool kShade = (Mask & kPB_ES_Shade) != 0;
    static constexpr bool kTex = (Mask & kPB_ES_Textured) != 0;
    static constexpr bool kCoverage = (Mask & kPB_ES_Coverage) != 0;
    static constexpr bool kLight = (Mask & kPB_ES_Light) != 0;
    static constexpr bool kPerspective = (Mask & kPB_ES_Perspective) != 0;
    static constexpr bool kTexelAlpha = (Mask & kPB_ES_TexelAlpha) != 0;
    static constexpr bool kDoor = (Mask & kPB_ES_ScreenDoor) != 0;
    static constexpr bool kBlend = (Mask & kPB_ES_Blend) != 0;
    static constexpr bool k16 = (Mask & kPB_ES_Dest16) == kPB_ES_Dest16;
    static constexpr bool kEnv = (Mask & kPB_ES_Env) != 0;
    static constexpr bool kBump = (Mask & kPB_ES_Bump) != 0;
    static constexpr bool kEnvAlpha = (Mask & kPB_ES_EnvAlpha) != 0;
    static_assert(!kColour || kGouraud || kTex || kEnv,
                  "a colour member is shaded, textured or environment lit");
    static_assert(!kBump || (kEnv && kTex),
                  "the second texture pushes the lookup of a textured environment member");
    static constexpr bool kBumpFilter = (Mask & kPB_ES_BumpFilter) != 0;
    static_assert(!kBumpFilter || (kBump && PixelClass::kFilter == EPB_Filter::kBilerp),
                  "the filtered second texture comes with the Bilerp members");
    static_assert(!kTex || kCoverage == (PixelClass::kTexel == EPB_Texel::k8),
                  "coverage members read 8-bit texels");
    static_assert(!kColour || k16 == (PixelClass::kDepth == 16), "the 16-bit bits follow the pixel class");
    static_assert(!(kTexelAlpha && kEnvAlpha), "one alpha weighs a member");
    // Environment-only members look their map texels up a run of pixels ahead; the others at
    // the pixel.
    static constexpr bool kEnvAhead = kEnv && !kTex && !kEnvAlpha;
    typedef typename PixelClass::Dest Dest;

    // The opacity stage settles once per call: 0 writes no colour, above 254 stores, else mixes.
    enum EWrite { kStore, kSkip, kMix };
    // The texel source of environment members: texels scaled by the tint factors (the tint on),
    // unscaled, or none (a bump map without a texture: the environment colour's rows).
    enum ETexels { kUnscaled, kScaled, kNoTexels };

    // What a call reads once from the scanner: planes, buffers, texture and environment.
    struct SCall {
        uint8_t* row0;
        ptrdiff_t rowStride;
        int32_t* zbuf;
        int32_t zRowEntries;
        int32_t refX, refY;
        int32_t zBase;
        uint32_t zStep;
        int32_t zStepXY[2], rStepXY[2], gStepXY[2], bStepXY[2];
        int32_t refRGB[3];
        uint32_t rStep, gStep, bStep;
        uint32_t opacity;
        uint32_t rbMask;
        uint32_t doorRows[4];
        const CPB_PixelBucket* texture;
        const uint8_t* texRow0;
        int32_t texStride;
        uint32_t uMask, vMask;
        int32_t lv;
        int32_t refU, refV, uStepXY[2], vStepXY[2];
        const uint8_t* alphaTable;
        uint32_t polyValue;
        uint8_t* backRow0;
        ptrdiff_t backStride;
        const uint32_t* lightTables[4];
        SPB_PerspectiveSpan perspective;
        float perspectiveRef[3][3];
        const uint8_t* envPixels = nullptr;
        int32_t envStride = 0, envFactors[3] = {256, 256, 256}, envRows[3] = {0, 0, 0};
        int envShift;
        const uint8_t* bumpRow0 = nullptr;
        int32_t bumpStride = 0;
        int32_t bumpOffsets[16] = {};
    };

    // A texel row's inputs as row-local copies: the pixel stores cannot alias them.
    struct STexelRow {
        Dest* pxEnd;
        Dest* backEnd;
        int32_t* zEnd;
        int32_t x1;
        int y;
        uint32_t door;
        const uint8_t* tRow0;
        int32_t tStride;
        const uint8_t* bRow0;
        int32_t bStride;
        uint32_t um, vm, flat;
        const uint8_t* weights;
        const uint32_t *bm32, *rm16, *gm16, *bm16;
        const uint8_t* ePx;
        ptrdiff_t eBytes;
        int32_t ek;
        uint32_t zs, rs, gs, bs, a, rb;
        const uint32_t* dither;
        const uint32_t* jitter;
        const uint32_t* envJitter;
        const uint32_t* envDither;
        const uint32_t* const (*colourRows)[3];
        const int32_t (*envFactors)[3];
        const int32_t* bumpOffsets;
    };

    // The planes, depth buffer, opacity and screen door of the call.
    static PB_ALWAYS_INLINE void ReadPlanes(const ScannerClass* s, SCall& c)
    {
        c.row0 = s->mBucket.row0;
        c.rowStride = s->mBucket.rowStride;
        c.zbuf = s->mZBuffer;
        c.zRowEntries = s->mBucket.width;
        c.refX = s->mRefX, c.refY = s->mRefY;
        c.zBase = PB_WrapAdd(s->mZOffset, s->mRefZ);
        c.zStep = static_cast<uint32_t>(s->mZStepX);
        c.zStepXY[0] = s->mZStepX, c.zStepXY[1] = s->mZStepY;
        c.rStepXY[0] = s->mRStepX, c.rStepXY[1] = s->mRStepY;
        c.gStepXY[0] = s->mGStepX, c.gStepXY[1] = s->mGStepY;
        c.bStepXY[0] = s->mBStepX, c.bStepXY[1] = s->mBStepY;
        c.refRGB[0] = s->mRefR, c.refRGB[1] = s->mRefG, c.refRGB[2] = s->mRefB;
        c.rStep = static_cast<uint32_t>(s->mRStepX), c.gStep = static_cast<uint32_t>(s->mGStepX),
        c.bStep = static_cast<uint32_t>(s->mBStepX);
        c.opacity = s->mOpacity;
        c.rbMask = _grbmask16;
        for (int r = 0; r < 4; ++r)
            c.doorRows[r] = kDoor ? PB_ScreenDoorRow(r, c.opacity) : 0;
    }

    // The texture, its level and the multiply tables; the perspective walk's constants.
    static PB_ALWAYS_INLINE void ReadTexture(const ScannerClass* s, SCall& c)
    {
        const CPB_PixelBucket* const texture = kTex ? s->mTexture : nullptr;
        c.texture = texture;
        c.texRow0 = texture ? texture->row0 : nullptr;
        c.texStride = texture ? texture->rowStride : 0;
        c.uMask = s->mUMask, c.vMask = s->mVMask;
        c.lv = s->mTextureShift & 31;
        c.refU = s->mRefU, c.refV = s->mRefV;
        c.uStepXY[0] = s->mUStepX, c.uStepXY[1] = s->mUStepY;
        c.vStepXY[0] = s->mVStepX, c.vStepXY[1] = s->mVStepY;
        c.alphaTable = s->mAlphaTable;
        c.polyValue = s->mPolyValue;
        c.backRow0 = s->mBackBucket.row0;
        c.backStride = s->mBackBucket.rowStride;
        c.lightTables[0] = bm_32, c.lightTables[1] = rm_16, c.lightTables[2] = gm_16,
        c.lightTables[3] = bm_16;
        c.perspective =
            SPB_PerspectiveSpan{0, 0, 0, s->mDZDX, s->mDUDX, s->mDVDX, s->mZStepX, c.lv, PixelClass::kUVBias};
        c.envShift = (25 - s->mEnvShift) & 31;
        const float ref[3][3] = {{s->mDZDX, s->mRefZf, s->mDZDY},
                                 {s->mDUDX, s->mRefUZ, s->mDUDY},
                                 {s->mDVDX, s->mRefVZ, s->mDVDY}};
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                c.perspectiveRef[p][q] = ref[p][q];
    }

    // The environment map, its tint and colour rows, and the second texture's pushes; false when
    // there is no map, or no second texture for a bump member: nothing is drawn.
    static PB_ALWAYS_INLINE bool ReadEnvironment(const CPB_Scanner* base, SCall& c)
    {
        typedef typename TPB_EnvScannerOf<ScannerClass, kEnv>::type EnvScanner;
        const EnvScanner* const env = static_cast<const EnvScanner*>(base);
        c.envPixels = env->mEnvBucket.pixels;
        c.envStride = env->mEnvBucket.rowBytes;  // rows in memory order from the base, as the map is laid out
        for (int i = 0; i < 3; ++i) {
            if (kTex && env->mEnvTextureMode)
                c.envFactors[i] = env->mEnvColor[i];
            c.envRows[i] = k16 ? env->mEnvColorRowHalf[i] : env->mEnvColorRow[i];
        }
        if constexpr (kBump) {
            if (env->mTexture2) {
                c.bumpRow0 = env->mTexture2->row0;
                c.bumpStride = env->mTexture2->rowStride;
                // The second texture is installed with the colour texture's level, at least its size.
                assert(uint32_t(env->mTexture2->width) > env->mUMask &&
                       uint32_t(env->mTexture2->height) > env->mVMask);
            }
            for (int i = 0; i < 16; ++i)
                c.bumpOffsets[i] = env->mBumpOffsets[i];
        }
        return c.envPixels && (!kBump || c.bumpRow0);
    }

    // Texel alpha, map alpha and coverage weigh every pixel by the opacity themselves.
    template <ETexels kTexels>
    static PB_ALWAYS_INLINE int Write(CPB_Scanner* s, const SCall& c, unsigned edgeA, unsigned edgeB, int y0,
                                      int y1)
    {
        if constexpr (kBlend && !kTexelAlpha && !kCoverage && !kEnvAlpha) {
            if (c.opacity == 0)
                return Rows<kSkip, kTexels>(s, c, edgeA, edgeB, y0, y1);
            if (c.opacity <= 254)
                return Rows<kMix, kTexels>(s, c, edgeA, edgeB, y0, y1);
        }
        return Rows<kStore, kTexels>(s, c, edgeA, edgeB, y0, y1);
    }

    template <EWrite kWrite, ETexels kTexels>
    static PB_ALWAYS_INLINE int Rows(CPB_Scanner* s, const SCall& c, unsigned edgeA, unsigned edgeB, int y0,
                                     int y1)
    {
        return CPB_Scanner::ForEachSpanRow(s, edgeA, edgeB, y0, y1, [&c](int y, int32_t x0, int32_t x1) {
            Row<kWrite, kTexels>(c, y, x0, x1);
        });
    }

    // One row's span x0..x1-1: the planes at its first pixel, then the texel or the Gouraud row.
    template <EWrite kWrite, ETexels kTexels>
    static PB_ALWAYS_INLINE void Row(const SCall& c, int y, int32_t x0, int32_t x1)
    {
        // Everything the pixel loop reads lives in locals: the stores cannot alias them.
        const ptrdiff_t n = x1 - x0;
        Dest* const pxEnd = reinterpret_cast<Dest*>(c.row0 + static_cast<ptrdiff_t>(y) * c.rowStride) + x1;
        int32_t* const zEnd = kDepth ? c.zbuf + static_cast<ptrdiff_t>(y) * c.zRowEntries + x1 : nullptr;
        uint32_t zv = kDepth ? static_cast<uint32_t>(
                                   PB_PlaneAt(x0, y, c.refX, c.refY, c.zStepXY[0], c.zStepXY[1], c.zBase))
                             : 0u;
        uint32_t r = 0, g = 0, b = 0;
        if constexpr (kShade) {
            r = static_cast<uint32_t>(
                PB_PlaneAt(x0, y, c.refX, c.refY, c.rStepXY[0], c.rStepXY[1], c.refRGB[0]));
            g = static_cast<uint32_t>(
                PB_PlaneAt(x0, y, c.refX, c.refY, c.gStepXY[0], c.gStepXY[1], c.refRGB[1]));
            b = static_cast<uint32_t>(
                PB_PlaneAt(x0, y, c.refX, c.refY, c.bStepXY[0], c.bStepXY[1], c.refRGB[2]));
        }
        if constexpr (kEnv) {
            r = PB_EnvStart(r, c.rStepXY[0], c.envShift);
            g = PB_EnvStart(g, c.gStepXY[0], c.envShift);
        }
        const uint32_t door = c.doorRows[y & 3];
        uint32_t dither[4], jitter[4];
        for (int j = 0; j < 4; ++j) {
            dither[j] = gDitherMatrix[(y & 3) * 4 + j];
            jitter[j] = gPB_QDitherMatrix[(y & 3) * 4 + j] >> 5;
        }
        if constexpr (kTex || kEnv) {
            TexelRow<kWrite, kTexels>(c, y, x0, x1, pxEnd, zEnd, zv, r, g, b, door, dither, jitter);
            return;
        }
        uint32_t column = static_cast<uint32_t>(x0);
        // i runs from -n up to 0 against the row ends.
        ptrdiff_t i = -n;
#if defined(__SSE2__)
        if constexpr (kGouraud && !kBlend)
            GouraudLanes(c, pxEnd, zEnd, i, column, zv, r, g, b, door, dither);
#endif
        GouraudPixels<kWrite>(c, pxEnd, zEnd, i, column, zv, r, g, b, door, dither, jitter);
    }

#if defined(__SSE2__)
    // Opaque colour members run several pixels a step in SSE2 lanes (four 32-bit pixels, eight
    // 16-bit ones), the same integer arithmetic as GouraudPixels, which finishes the row. The
    // screen door keeps its columns' pixels as a failed depth test.
    static PB_ALWAYS_INLINE void GouraudLanes(const SCall& c, Dest* const pxEnd, int32_t* const zEnd,
                                              ptrdiff_t& i, uint32_t& column, uint32_t& zv, uint32_t& r,
                                              uint32_t& g, uint32_t& b, const uint32_t door,
                                              const uint32_t (&dither)[4])
    {
        const uint32_t zs = c.zStep, rs = c.rStep, gs = c.gStep, bs = c.bStep;
        auto ramp = [](uint32_t v, uint32_t step) {
            return _mm_set_epi32(static_cast<int>(v + 3 * step), static_cast<int>(v + 2 * step),
                                 static_cast<int>(v + step), static_cast<int>(v));
        };
        __m128i zq = ramp(zv, zs), rq = ramp(r, rs), gq = ramp(g, gs), bq = ramp(b, bs);
        const __m128i z4 = _mm_set1_epi32(static_cast<int>(4 * zs)),
                      r4 = _mm_set1_epi32(static_cast<int>(4 * rs)),
                      g4 = _mm_set1_epi32(static_cast<int>(4 * gs)),
                      b4 = _mm_set1_epi32(static_cast<int>(4 * bs));
        // 16-bit: the same dither for lanes 0..3 and 4..7 (columns four apart). A field is
        // at most 4095 after the shift, so it packs to 16 bits exactly and a 16-bit
        // minimum saturates it at 31.
        const __m128i dq = _mm_set_epi32(
            static_cast<int>(dither[(column + 3) & 3]), static_cast<int>(dither[(column + 2) & 3]),
            static_cast<int>(dither[(column + 1) & 3]), static_cast<int>(dither[column & 3]));
        const __m128i max5 = _mm_set1_epi16(31);
        auto fields8 = [&](__m128i lo, __m128i step4) {
            const __m128i a = _mm_srli_epi32(_mm_add_epi32(lo, dq), 20);
            const __m128i b8 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(lo, step4), dq), 20);
            return _mm_min_epi16(_mm_packs_epi32(a, b8), max5);
        };
        // 32-bit colours of the four lanes r, g, b.
        auto colours32 = [](__m128i r, __m128i g, __m128i b) {
            return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(r, 17), 16),
                                             _mm_slli_epi32(_mm_srli_epi32(g, 17), 8)),
                                _mm_srli_epi32(b, 17));
        };
        // The door's lanes: the same for both groups of four (columns four apart).
        __m128i doorFail = _mm_setzero_si128();
        if constexpr (kDoor) {
            auto shut = [&](uint32_t c) { return static_cast<int>(((door >> (c & 3)) & 1) - 1); };
            doorFail = _mm_set_epi32(shut(column + 3), shut(column + 2), shut(column + 1), shut(column));
        }
        // Lanes of z that fail against the stored depths at zAt or the door (none without
        // either).
        constexpr bool kMasked = kDepthTest || kDoor;
        auto fails = [&](const int32_t* zAt, __m128i z) {
            if constexpr (kDepthTest)
                return _mm_or_si128(
                    doorFail, _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zAt)), z));
            else
                return doorFail;
        };
        auto select = [](__m128i fail, __m128i kept, __m128i fresh) {
            return _mm_or_si128(_mm_and_si128(fail, kept), _mm_andnot_si128(fail, fresh));
        };
        // Eight pixels a step: two groups of four depths, one or two vectors of pixels.
        constexpr int kStep = 8;
        const __m128i z8 = _mm_add_epi32(z4, z4), r8 = _mm_add_epi32(r4, r4), g8 = _mm_add_epi32(g4, g4),
                      b8 = _mm_add_epi32(b4, b4);
        for (; i <= -kStep; i += kStep, column += kStep) {
            // No depth buffer without a depth test or write: then no address into it is formed.
            int32_t* const zAt = kDepth ? zEnd + i : nullptr;
            __m128i* const at = reinterpret_cast<__m128i*>(pxEnd + i);
            const __m128i zHigh = _mm_add_epi32(zq, z4);
            const __m128i fail = fails(zAt, zq), failHigh = fails(kDepth ? zAt + 4 : nullptr, zHigh);
            // Steps that pass whole (the usual case in front of the buffer) store without
            // merging; steps that fail whole leave both buffers as they are.
            const int anyFail = kMasked ? _mm_movemask_epi8(_mm_or_si128(fail, failHigh)) : 0;
            const int allFail = kMasked ? _mm_movemask_epi8(_mm_and_si128(fail, failHigh)) : 0;
            if (allFail != 0xFFFF) {
                __m128i px0, px1 = _mm_setzero_si128();
                if constexpr (k16) {
                    px0 = _mm_or_si128(
                        _mm_or_si128(_mm_slli_epi16(fields8(rq, r4), 10), _mm_slli_epi16(fields8(gq, g4), 5)),
                        fields8(bq, b4));
                } else {
                    px0 = colours32(rq, gq, bq);
                    px1 = colours32(_mm_add_epi32(rq, r4), _mm_add_epi32(gq, g4), _mm_add_epi32(bq, b4));
                }
                __m128i newZ = zq, newZHigh = zHigh;
                if (anyFail != 0) {
                    if constexpr (kDepthWrite) {
                        newZ = select(fail, _mm_loadu_si128(reinterpret_cast<const __m128i*>(zAt)), zq);
                        newZHigh = select(failHigh,
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(zAt + 4)), zHigh);
                    }
                    if constexpr (k16) {
                        px0 = select(_mm_packs_epi32(fail, failHigh), _mm_loadu_si128(at), px0);
                    } else {
                        px0 = select(fail, _mm_loadu_si128(at), px0);
                        px1 = select(failHigh, _mm_loadu_si128(at + 1), px1);
                    }
                }
                if constexpr (kDepthWrite) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(zAt), newZ);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(zAt + 4), newZHigh);
                }
                _mm_storeu_si128(at, px0);
                if constexpr (!k16)
                    _mm_storeu_si128(at + 1, px1);
            }
            zq = _mm_add_epi32(zq, z8);
            rq = _mm_add_epi32(rq, r8);
            gq = _mm_add_epi32(gq, g8);
            bq = _mm_add_epi32(bq, b8);
        }
        zv = static_cast<uint32_t>(_mm_cvtsi128_si32(zq));
        r = static_cast<uint32_t>(_mm_cvtsi128_si32(rq));
        g = static_cast<uint32_t>(_mm_cvtsi128_si32(gq));
        b = static_cast<uint32_t>(_mm_cvtsi128_si32(bq));
    }
#endif

    // The Gouraud row a pixel at a time from i (negative, against the row ends) to the end: depth
    // test, screen door, depth write, packing, opacity blend, store.
    template <EWrite kWrite>
    static PB_ALWAYS_INLINE void GouraudPixels(const SCall& c, Dest* const pxEnd, int32_t* const zEnd,
                                               ptrdiff_t i, uint32_t column, uint32_t zv, uint32_t r,
                                               uint32_t g, uint32_t b, const uint32_t door,
                                               const uint32_t (&dither)[4], const uint32_t (&jitter)[4])
    {
        const uint32_t zs = c.zStep, rs = c.rStep, gs = c.gStep, bs = c.bStep, a = c.opacity, rb = c.rbMask;
        for (; i != 0;
             ++i, ++column, zv += zs, r += kColour ? rs : 0, g += kColour ? gs : 0, b += kColour ? bs : 0) {
            if constexpr (kDepthTest) {
                if (!PB_EdgeDepthPasses(zEnd[i], static_cast<int32_t>(zv)))
                    continue;
            }
            if constexpr (kDoor) {
                if (!((door >> (column & 3)) & 1))
                    continue;
            }
            if constexpr (kDepthWrite)
                zEnd[i] = static_cast<int32_t>(zv);
            if constexpr (kColour && kWrite != kSkip) {
                uint32_t packed;
                if constexpr (k16)
                    packed = PB_Pack16Dither(r, g, b, dither[column & 3]);
                else
                    packed = PB_Pack32(r, g, b);
                if constexpr (kWrite == kMix) {
                    if constexpr (k16)
                        pxEnd[i] =
                            PB_EdgeBlend16(pxEnd[i], static_cast<Dest>(packed), a, jitter[column & 3], rb);
                    else
                        pxEnd[i] = PB_EdgeBlend32(pxEnd[i], packed, a);
                } else {
                    pxEnd[i] = static_cast<Dest>(packed);
                }
            }
        }
    }

    // The source colour over the destination at weight w (column x's opacity jitter for 16 bits).
    static PB_ALWAYS_INLINE Dest Blend(const STexelRow& t, Dest d, uint32_t src, uint32_t w, int32_t x)
    {
        if constexpr (k16)
            return PB_EdgeBlend16(d, static_cast<Dest>(src), w, t.jitter[x & 3], t.rb);
        else
            return PB_EdgeBlend32(d, src, w);
    }

    // An 8-bit coverage texel at the jittered sample paints the polygon's value over the background.
    static PB_ALWAYS_INLINE void CoveragePixel(const STexelRow& t, ptrdiff_t i, int32_t x, int32_t u,
                                               int32_t v)
    {
        const int32_t j = PB_CoverageJitter(x, t.y);
        const uint32_t c = PB_FetchTexel8(t.tRow0, t.tStride, PB_TexColumn(PB_WrapAdd(u, j), t.um),
                                          PB_TexColumn(PB_WrapAdd(v, j), t.vm));
        const uint32_t w = PB_TexWeight(t.weights, c, t.a);
        const Dest back = t.backEnd[i];
        t.pxEnd[i] = w == 0 ? back : w > 254 ? static_cast<Dest>(t.flat) : Blend(t, back, t.flat, w, x);
    }

    // The environment light of column x: the map texel at the jittered lookup point of s and t
    // (r and g), pushed by the second texture at u, v; or the texel `ahead` looked up before.
    // Scales the texel tex, or the environment colour without texels; alphaByte takes the map's.
    template <ETexels kTexels>
    static PB_ALWAYS_INLINE uint32_t EnvLight(const STexelRow& t, int32_t x, int32_t u, int32_t v,
                                              [[maybe_unused]] const uint8_t* ahead, uint32_t r, uint32_t g,
                                              [[maybe_unused]] uint32_t tex, uint32_t& alphaByte)
    {
        constexpr bool kTexel = kTex && kTexels != kNoTexels;
        int32_t pushColumn = 0, pushRow = 0;
        if constexpr (kBump) {
            if constexpr (kBumpFilter) {
                const uint32_t lanes = PB_BumpFilterLanes(t.bRow0, t.bStride, t.um, t.vm, u, v);
                pushColumn = t.bumpOffsets[lanes & 15];
                pushRow = t.bumpOffsets[lanes >> 16];
            } else {
                const uint32_t bump =
                    PB_FetchTexel8(t.bRow0, t.bStride, PB_TexColumn(u, t.um), PB_TexColumn(v, t.vm));
                pushColumn = t.bumpOffsets[bump >> 4];
                pushRow = t.bumpOffsets[bump & 15];
            }
        }
        const uint8_t* e = ahead;
        if constexpr (!kEnvAhead) {
            const uint32_t j = t.envJitter[x & 3];
            e = PB_EnvTexelAt(t.ePx, t.eBytes, PB_EnvTexel(r, j, t.ek, pushColumn),
                              PB_EnvTexel(g, j, t.ek, pushRow));
        }
        if constexpr (kEnvAlpha)
            alphaByte = e[3];
        if constexpr (k16) {
            const uint32_t d = t.envDither[x & 3];
            if constexpr (kTexel)
                return PB_EnvLight16<kTexels == kScaled>(tex, *t.envFactors, e, d, t.rm16, t.gm16, t.bm16);
            else
                return PB_EnvColourLight16(*t.colourRows, e, d);
        } else {
            if constexpr (kTexel)
                return PB_EnvLight32<kTexels == kScaled>(tex, *t.envFactors, e, t.bm32);
            else
                return PB_EnvColourLight32(*t.colourRows, e);
        }
    }

    // The source colour of column x: the texel at u, v, environment lit, lit by the Gouraud
    // accumulators through the multiply tables, or unlit; alphaByte the byte that weighs it.
    template <ETexels kTexels>
    static PB_ALWAYS_INLINE uint32_t TexelSource(const STexelRow& t, int32_t x, int32_t u, int32_t v,
                                                 const uint8_t* ahead, uint32_t r, uint32_t g, uint32_t b,
                                                 uint32_t& alphaByte)
    {
        constexpr bool kTexel = kTex && kTexels != kNoTexels;
        uint32_t tex = 0;  // environment-only: no texel, alpha byte 0
        if constexpr (kTexel)
            tex = PixelClass::Texel(t.tRow0, t.tStride, t.um, t.vm, u, v);
        alphaByte = tex >> 24;
        if constexpr (kEnv)
            return EnvLight<kTexels>(t, x, u, v, ahead, r, g, tex, alphaByte);
        else if constexpr (kLight && k16)
            return PB_TexLight16(tex, static_cast<int32_t>(r), static_cast<int32_t>(g),
                                 static_cast<int32_t>(b), t.dither[x & 3], t.rm16, t.gm16, t.bm16);
        else if constexpr (kLight)
            return PB_TexLight32(tex, static_cast<int32_t>(r), static_cast<int32_t>(g),
                                 static_cast<int32_t>(b), t.bm32);
        else if constexpr (k16)
            return PB_TexUnlit16(tex);
        else
            return tex;
    }

    // One pixel of a textured or environment member at column x with coordinates u, v: depth test,
    // screen door, depth write, source colour, alpha or opacity weight, store; the planes step
    // after it, drawn or not.
    template <EWrite kWrite, ETexels kTexels>
    static PB_ALWAYS_INLINE void TexelPixel(const STexelRow& t, int32_t x, int32_t u, int32_t v,
                                            [[maybe_unused]] const uint8_t* ahead, uint32_t& zv, uint32_t& r,
                                            uint32_t& g, uint32_t& b)
    {
        const ptrdiff_t i = x - t.x1;
        bool pass = true;
        if constexpr (kDepthTest)
            pass = PB_EdgeDepthPasses(t.zEnd[i], static_cast<int32_t>(zv));
        if constexpr (kDoor)
            pass = pass && ((t.door >> (x & 3)) & 1);
        if (pass) {
            if constexpr (kDepthWrite)
                t.zEnd[i] = static_cast<int32_t>(zv);
            if constexpr (kColour && kWrite != kSkip) {
                if constexpr (kCoverage) {
                    CoveragePixel(t, i, x, u, v);
                } else {
                    uint32_t alphaByte;
                    const uint32_t src = TexelSource<kTexels>(t, x, u, v, ahead, r, g, b, alphaByte);
                    if constexpr (kTexelAlpha || kEnvAlpha) {
                        const uint32_t w = PB_TexWeight(t.weights, alphaByte, t.a);
                        if (w > 254)
                            t.pxEnd[i] = static_cast<Dest>(src);
                        else if (w != 0)
                            t.pxEnd[i] = Blend(t, t.pxEnd[i], src, w, x);
                    } else if constexpr (kWrite == kMix) {
                        t.pxEnd[i] = Blend(t, t.pxEnd[i], src, t.a, x);
                    } else {
                        t.pxEnd[i] = static_cast<Dest>(src);
                    }
                }
            }
        }
        if constexpr (kDepth)
            zv += t.zs;
        if constexpr (kShade && !kEnvAhead) {
            r += t.rs;
            g += t.gs;
            if constexpr (!kEnv)  // environment members read only s and t
                b += t.bs;
        }
    }

    // Opaque rows of 32-bit texels, rows of coverage texels, and every environment row (texels or
    // the environment colour lit by the map, pushed by the second texture or not, stored or weighed
    // by the map's alpha or the texel's) run eight pixels a step where the processor allows, the
    // pixel loop finishing each run; the planes step past them. Texel alpha of the texture members
    // weighs fine-filtered or point-sampled texels alone; the screen door comes with the texture
    // members alone.
    template <EWrite kWrite, ETexels kTexels>
    static constexpr bool kBlocks =
        kColour&& kWrite == kStore&& kTexels != kNoTexels && !(kDoor && kEnv) && (kEnv || kTex) &&
        (kTexelAlpha ? kEnv || (kTex && (PixelClass::kFilter == EPB_Filter::kBilerpAlpha ||
                                         PixelClass::kFilter == EPB_Filter::kPoint))
                     : !kTex || kEnv || PixelClass::kFilter != EPB_Filter::kBilerpAlpha);
    // The blocks' filter, colour and second texture; the map colours without texels pass the
    // point filter.
    static constexpr EPB_BlockFilter kBlockFilter =
        !kTex                                                               ? EPB_BlockFilter::kPoint
        : kTexelAlpha && !kEnv && PixelClass::kFilter == EPB_Filter::kPoint ? EPB_BlockFilter::kPointAlpha
        : PixelClass::kFilter == EPB_Filter::kBilerpAlpha                   ? EPB_BlockFilter::kBilerpAlpha
        : PixelClass::kFilter == EPB_Filter::kPoint                         ? EPB_BlockFilter::kPoint
        : PixelClass::kFilter == EPB_Filter::kBilerp                        ? EPB_BlockFilter::kBilerp
                                                                            : EPB_BlockFilter::kClampBilerp;
    static constexpr EPB_BlockColour kBlockColour =
        kCoverage ? (k16 ? EPB_BlockColour::kCoverage16 : EPB_BlockColour::kCoverage32)
        : kEnv && !kTex
            ? (kEnvAlpha     ? (k16 ? EPB_BlockColour::kMapColourAlpha16 : EPB_BlockColour::kMapColour32)
               : kTexelAlpha ? (k16 ? EPB_BlockColour::kMapColourFixed16 : EPB_BlockColour::kMapColourFixed32)
                             : (k16 ? EPB_BlockColour::kMapColour16 : EPB_BlockColour::kMapColourOpaque32))
        : kEnv   ? (kEnvAlpha     ? (k16 ? EPB_BlockColour::kMapLit16 : EPB_BlockColour::kMapLit32)
                    : kTexelAlpha ? (k16 ? EPB_BlockColour::kMapLitTexel16 : EPB_BlockColour::kMapLitTexel32)
                                  : (k16 ? EPB_BlockColour::kMapLitOpaque16 : EPB_BlockColour::kMapLitOpaque32))
        : kLight ? (k16 ? EPB_BlockColour::kLit16 : EPB_BlockColour::kLit32)
                 : (k16 ? EPB_BlockColour::kUnlit16 : EPB_BlockColour::kUnlit32);
    static constexpr EPB_BlockBump kBlockBump = !kBump        ? EPB_BlockBump::kNone
                                                : kBumpFilter ? EPB_BlockBump::kFiltered
                                                              : EPB_BlockBump::kPoint;

    // The blocks' inputs that hold for the row, set once (a perspective row calls the blocks once
    // a run).
    static PB_ALWAYS_INLINE void RowBlocks(SPB_TexelBlocks& in, const STexelRow& t)
    {
        in.texRow0 = t.tRow0, in.texStride = t.tStride, in.uMask = t.um, in.vMask = t.vm;
        in.rs = kShade ? t.rs : 0u, in.gs = kShade ? t.gs : 0u, in.bs = kShade ? t.bs : 0u;
        in.zs = t.zs;
        in.bm32 = t.bm32, in.rm16 = t.rm16, in.gm16 = t.gm16, in.bm16 = t.bm16, in.dither = t.dither;
        in.envPixels = reinterpret_cast<const uint32_t*>(t.ePx), in.envWords = int32_t(t.eBytes >> 2),
        in.envShift = t.ek;
        in.envJitter = t.envJitter, in.envDither = t.envDither, in.envFactors = *t.envFactors,
        in.envRows = *t.colourRows;
        in.alphaTable = t.weights, in.opacity = t.a;
        in.bumpRow0 = t.bRow0, in.bumpStride = t.bStride, in.bumpOffsets = t.bumpOffsets;
        in.flat = t.flat, in.blendJitter = t.jitter, in.rbMask = t.rb;
        in.doorSkip = kDoor ? ~t.door & 0xFu : 0u;
    }

    // The leading blocks of count pixels from column x (one run from (u, v) by (su, sv), or up to
    // eight runs of runLength as runs holds them): how many drawn, the planes stepped past them.
    static PB_ALWAYS_INLINE int32_t DrawBlocks(SPB_TexelBlocks& in, const STexelRow& t, int32_t x,
                                               int32_t count, int32_t u, int32_t v, int32_t su, int32_t sv,
                                               int32_t runLength, const int32_t* runs, uint32_t& zv,
                                               uint32_t& r, uint32_t& g, uint32_t& b)
    {
        const ptrdiff_t i = x - t.x1;
        in.u = u, in.v = v, in.su = su, in.sv = sv;
        in.runLength = runLength, in.runs = runs;
        in.r = r, in.g = g, in.b = b;
        in.z = zv, in.depth = kDepth ? t.zEnd + i : nullptr;
        in.x = x, in.pixels = t.pxEnd + i, in.count = count;
        in.back = kCoverage ? t.backEnd + i : nullptr;
        const int32_t done =
            PB_DrawTexelBlocks(in, kBlockFilter, kBlockColour, kDepthTest, kDepthWrite, kBlockBump);
        if constexpr (kDepth)
            zv += t.zs * uint32_t(done);
        if constexpr (kShade) {
            r += t.rs * uint32_t(done);
            g += t.gs * uint32_t(done);
            if constexpr (!kEnv)
                b += t.bs * uint32_t(done);
        }
        return done;
    }

    // A textured or environment row: its inputs copied once, then walked in perspective runs,
    // environment lookups a run ahead, or affine texel steps.
    template <EWrite kWrite, ETexels kTexels>
    static PB_ALWAYS_INLINE void TexelRow(const SCall& c, int y, int32_t x0, int32_t x1, Dest* const pxEnd,
                                          int32_t* const zEnd, uint32_t& zv, uint32_t& r, uint32_t& g,
                                          uint32_t& b, const uint32_t door, const uint32_t (&dither)[4],
                                          const uint32_t (&jitter)[4])
    {
        const uint32_t *const bm32 = c.lightTables[0], *const rm16 = c.lightTables[1],
                              *const gm16 = c.lightTables[2], *const bm16 = c.lightTables[3];
        const uint32_t* const colourRows[3] = {PB_AsIs((k16 ? rm16 : bm32) + c.envRows[0]),
                                               PB_AsIs((k16 ? gm16 : bm32) + c.envRows[1]),
                                               PB_AsIs((k16 ? bm16 : bm32) + c.envRows[2])};
        // The map jitter and the 16-bit light dither (the colour dither in map texels) of the row's
        // four columns.
        uint32_t envJitter[4], envDither[4];
        for (int j = 0; j < 4; ++j) {
            envJitter[j] = PB_EnvJitter(gEnvDitherMatrix, j, y);
            envDither[j] = dither[j] >> c.envShift;
        }
        STexelRow t;
        t.pxEnd = pxEnd, t.zEnd = zEnd, t.x1 = x1, t.y = y, t.door = door;
        t.backEnd = kCoverage
                        ? reinterpret_cast<Dest*>(c.backRow0 + static_cast<ptrdiff_t>(y) * c.backStride) + x1
                        : nullptr;
        t.tRow0 = c.texRow0, t.tStride = c.texStride, t.bRow0 = c.bumpRow0, t.bStride = c.bumpStride;
        t.um = c.uMask, t.vm = c.vMask, t.flat = c.polyValue, t.weights = c.alphaTable;
        t.bm32 = bm32, t.rm16 = rm16, t.gm16 = gm16, t.bm16 = bm16;
        t.ePx = c.envPixels, t.eBytes = c.envStride, t.ek = c.envShift;
        t.zs = c.zStep, t.rs = c.rStep, t.gs = c.gStep, t.bs = c.bStep, t.a = c.opacity, t.rb = c.rbMask;
        t.dither = dither, t.jitter = jitter, t.envJitter = envJitter, t.envDither = envDither;
        t.colourRows = &colourRows, t.envFactors = &c.envFactors, t.bumpOffsets = c.bumpOffsets;

        auto pixelAt = [&](int32_t x, int32_t u, int32_t v, const uint8_t* ahead)
            __attribute__((always_inline))
        {
            TexelPixel<kWrite, kTexels>(t, x, u, v, ahead, zv, r, g, b);
        };
        auto pixel = [&](int32_t x, int32_t u, int32_t v) __attribute__((always_inline))
        {
            pixelAt(x, u, v, nullptr);
        };
        constexpr bool kRowBlocks = kBlocks<kWrite, kTexels>;
        struct SNoBlocks {};
        [[maybe_unused]] std::conditional_t<kRowBlocks, SPB_TexelBlocks, SNoBlocks> rowBlocks{};
        if constexpr (kRowBlocks)
            RowBlocks(rowBlocks, t);
        auto drawBlocks = [&](int32_t x, int32_t count, int32_t u, int32_t v, int32_t su, int32_t sv,
                              int32_t runLength, const int32_t* runs) -> int32_t {
            if constexpr (kRowBlocks) {
                return DrawBlocks(rowBlocks, t, x, count, u, v, su, sv, runLength, runs, zv, r, g, b);
            } else {
                (void)x, (void)count, (void)u, (void)v, (void)su, (void)sv, (void)runLength, (void)runs;
                return 0;
            }
        };
        // A lead of the perspective walk: the pixels x..e-1 of a run (fewer where the blocks stop),
        // u and v advanced past them.
        auto blocks = [&](int32_t x, int32_t e, int32_t* u, int32_t* v, int32_t su, int32_t sv) -> int32_t {
            const int32_t done = drawBlocks(x, e - x, *u, *v, su, sv, 0, nullptr);
            *u = PB_WrapAdd(*u, PB_WrapMul(done, su));
            *v = PB_WrapAdd(*v, PB_WrapMul(done, sv));
            return done;
        };
        const int32_t dx = x0 - c.refX, dy = y - c.refY;
        // Unlit point-sampled texels stored whole draw their runs four pixels a step.
        constexpr bool kUnlitRun = kTex && !kCoverage && !kEnv && !kLight && !kTexelAlpha && !kDepth &&
                                   !kDoor && kWrite == kStore && PixelClass::kFilter == EPB_Filter::kPoint &&
                                   PixelClass::kTexel == EPB_Texel::k32;
        [[maybe_unused]] const TPB_UnlitLead<Dest> unlitLead{
            pxEnd, x1, reinterpret_cast<const uint32_t*>(t.tRow0), t.tStride >> 2, t.um, t.vm};
        if constexpr (kPerspective) {
#if defined(__SSE2__)
            // Up to eight runs of n pixels from column x, count in all (the last may be partial),
            // run j from lane j of (uq, vq) by lane j of (suq, svq), run 4 + j from lane j of the
            // second four: the blocks draw them in one call, the pixel loop what the blocks leave.
            auto fourBlocks = [&](int32_t x, int32_t n, int32_t count, __m128i uq, __m128i vq, __m128i suq,
                                  __m128i svq, __m128i uq4, __m128i vq4, __m128i suq4, __m128i svq4) {
                alignas(16) int32_t runs[32];
                const __m128i lanes[8] = {uq, uq4, vq, vq4, suq, suq4, svq, svq4};
                for (int l = 0; l < 8; ++l)
                    _mm_store_si128(reinterpret_cast<__m128i*>(runs + 4 * l), lanes[l]);
                for (int32_t p = drawBlocks(x, count, runs[0], runs[8], runs[16], runs[24], n, runs);
                     p < count;) {
                    const int32_t j = p / n, e = count < (j + 1) * n ? count : (j + 1) * n;
                    int32_t u = PB_WrapAdd(runs[j], PB_WrapMul(p - j * n, runs[16 + j]));
                    int32_t v = PB_WrapAdd(runs[8 + j], PB_WrapMul(p - j * n, runs[24 + j]));
                    for (; p < e; ++p) {
                        pixel(x + p, u, v);
                        u = PB_WrapAdd(u, runs[16 + j]);
                        v = PB_WrapAdd(v, runs[24 + j]);
                    }
                }
            };
#endif
            // Single precision, added in the planes' order: X dX + ref + Y dY.
            const float X = static_cast<float>(dx), Y = static_cast<float>(dy);
            SPB_PerspectiveSpan span = c.perspective;
            span.z = X * c.perspectiveRef[0][0] + c.perspectiveRef[0][1] + Y * c.perspectiveRef[0][2];
            span.uz = X * c.perspectiveRef[1][0] + c.perspectiveRef[1][1] + Y * c.perspectiveRef[1][2];
            span.vz = X * c.perspectiveRef[2][0] + c.perspectiveRef[2][1] + Y * c.perspectiveRef[2][2];
            if constexpr (kUnlitRun)
                PB_PerspectiveRuns(span, x0, x1, pixel, unlitLead);
            else if constexpr (kRowBlocks)
#if defined(__SSE2__)
                PB_PerspectiveRuns(span, x0, x1, pixel,
                                   TPB_BlockLead<decltype(blocks), decltype(fourBlocks)>{blocks, fourBlocks});
#else
                PB_PerspectiveRuns(span, x0, x1, pixel, blocks);
#endif
            else
                PB_PerspectiveRuns(span, x0, x1, pixel);
        } else if constexpr (kEnvAhead) {
            constexpr int32_t kAhead = 64;
            int32_t at[kAhead];
            int32_t x = x0;
            if constexpr (kRowBlocks) {
                int32_t u = 0, v = 0;
                x += blocks(x0, x1, &u, &v, 0, 0);
            }
            while (x < x1) {
                const int32_t m = x1 - x < kAhead ? x1 - x : kAhead;
                PB_EnvOffsets(at, m, r, g, t.rs, t.gs, envJitter, x, t.ek, t.eBytes);
                r += static_cast<uint32_t>(m) * t.rs;
                g += static_cast<uint32_t>(m) * t.gs;
                for (int32_t i = 0; i < m; ++i)
                    pixelAt(x + i, 0, 0, t.ePx + at[i]);
                x += m;
            }
        } else if constexpr (!kTex) {
            int32_t u = 0, v = 0;
            for (int32_t x = x0 + blocks(x0, x1, &u, &v, 0, 0); x < x1; ++x)
                pixel(x, 0, 0);
        } else {
            // The filtered classes start half a level-0 texel lower, before the shift.
            const int32_t lv = c.lv;
            int32_t u = PB_TexAffineStart(PB_WrapSub(c.refU, PixelClass::kUVBias), c.uStepXY[0], c.uStepXY[1],
                                          dx, dy, lv);
            int32_t v = PB_TexAffineStart(PB_WrapSub(c.refV, PixelClass::kUVBias), c.vStepXY[0], c.vStepXY[1],
                                          dx, dy, lv);
            const int32_t su = c.uStepXY[0] >> lv, sv = c.vStepXY[0] >> lv;
            int32_t x = x0;
            if constexpr (kUnlitRun)
                x += unlitLead(x0, x1, &u, &v, su, sv);
            else if constexpr (kRowBlocks)
                x += blocks(x0, x1, &u, &v, su, sv);
            for (; x < x1; ++x) {
                pixel(x, u, v);
                u = PB_WrapAdd(u, su);
                v = PB_WrapAdd(v, sv);
            }
        }
    }
};

template <class PixelClass, class ScannerClass, uint32_t Mask>
int TPB_EdgeScanner<PixelClass, ScannerClass, Mask>::Proc(CPB_Scanner* base, unsigned edgeA, unsigned edgeB,
                                                          int y0, int y1)
{
    ScannerClass* const s = static_cast<ScannerClass*>(base);
    SCall c;
    ReadPlanes(s, c);
    ReadTexture(s, c);
    if constexpr (kTex && !kBump) {
        if (!c.texture)  // nothing to sample: the rows are walked and left alone
            return CPB_Scanner::ForEachSpanRow(s, edgeA, edgeB, y0, y1, [](int, int32_t, int32_t) {});
    }
    // A bump map without a texture lights the environment colour's rows, as the environment-only
    // members do, still pushed by the bump texels.
    if constexpr (kEnv) {
        if (!ReadEnvironment(base, c))
            return CPB_Scanner::ForEachSpanRow(s, edgeA, edgeB, y0, y1, [](int, int32_t, int32_t) {});
    }
    if constexpr (kBump) {
        if (!c.texture)
            return Write<kNoTexels>(s, c, edgeA, edgeB, y0, y1);
    }
    if constexpr (kEnv && kTex) {
        if (c.envFactors[0] != 256 || c.envFactors[1] != 256 || c.envFactors[2] != 256)
            return Write<kScaled>(s, c, edgeA, edgeB, y0, y1);
    }
    return Write<kUnscaled>(s, c, edgeA, edgeB, y0, y1);
}
