// CPB_PixelFX: whole-bucket pixel effects (blits with depth conversion, scaling and an optional
// combine function; Gaussian blur; 2x down-sampling). Holds settings only; the buckets are
// borrowed for each call.
//
// Depth conversion goes through the 32-bit word 0xAARRGGBB: 8-bit is grey (alpha 255 when
// widened; narrowed as (77 R + 151 G + 28 B) / 256), 24-bit is B, G, R in memory, 16-bit uses the
// bucket's pixelFormat layout (5-5-5 by default; alpha 255 when widened).
#pragma once

#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>
#include <vector>

class CPB_PixelFX {
public:
    // Kernel of a Gaussian blur: sigma = radius / 2, taps out to ceil(radius) (at most
    // kMaxGaussTaps) on each side; weights in 1/65536 that sum to exactly 65536.
    struct SGaussTable {
        float radius = 0.0f;  // the radius the weights were built for; 0 when empty
        int32_t halfWidth = 0;
        std::vector<uint32_t> weights;  // 2 * halfWidth + 1 entries, centre in the middle
    };
    static constexpr int32_t kMaxGaussTaps = 1024;

    // combine(source, destination) as 32-bit words; the result is stored at full opacity.
    typedef unsigned (*ChopProc)(unsigned source, unsigned destination);

    CPB_PixelFX();
    virtual ~CPB_PixelFX();

    void SetChopProc(ChopProc combine) { mChopProc = combine; }
    ChopProc GetChopProc() const { return mChopProc; }
    // 0..255; below 255 each stored pixel is mixed with the old destination pixel.
    void SetOpacity(uint8_t opacity) { mOpacity = opacity; }

    // Copies the source rectangle onto the destination rectangle (null: the whole bucket), both
    // clipped to their buckets. Differing sizes are resampled (nearest pixel centre) when
    // `resample` is nonzero, else the common top-left part is copied. `blend` is not used.
    // 0 when either bucket is null or not valid or a depth is not 8, 16, 24 or 32; else 1.
    int BucketBlit(CPB_PixelBucket* destination, const CPB_Rect* destinationRect,
                   const CPB_PixelBucket* source, const CPB_Rect* sourceRect, unsigned char resample,
                   unsigned char blend);

    // Blurs the rectangle (null: the whole bucket, clipped to it) of a 32-bit bucket, every byte
    // of the pixel word alike. Samples beyond the rectangle repeat its edge pixel, or come from
    // the opposite edge when mWrap is 1. `table` is used (and rebuilt when made for another
    // radius) when given, else a kernel of the call's own. 0 (nothing done) when the bucket is
    // null, not valid or not 32-bit; 1 otherwise, with nothing done when radius is not positive.
    int BucketGauss32(CPB_PixelBucket* bucket, const CPB_Rect* rect, float radius, SGaussTable* table);
    // Fills `table` for `radius`; false (table emptied) when radius is not positive.
    static bool BuildGaussTable(float radius, SGaussTable& table);

    uint8_t mWrap;  // pixels beyond an edge come from the opposite edge (blurs); 0 after construction

private:
    ChopProc mChopProc;  // null: plain copy
    uint8_t mOpacity;    // 255: full
};

// Halves `source` into `destination`: the first min(destination height, source height / 2) rows
// and min(destination width, source width / 2) columns, each pixel the field-wise average of the
// 2 x 2 source block below it (sum of four, shifted right by 2): bytes for 8 and 32 bits; for 16
// bits the fields under 0x7C1F and under 0x83E0. 0 and nothing written when the source is at most
// one pixel wide or high, a bucket is null or not valid, the depth is not 8, 16 or 32, or the two
// depths differ; else 1.
int PB_2XDownSample(CPB_PixelBucket* source, CPB_PixelBucket* destination);
