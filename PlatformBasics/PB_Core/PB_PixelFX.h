// CPB_PixelFX: whole-bucket pixel effects (blits with depth conversion, scaling and an optional
// combine function). Holds settings only; the buckets are borrowed for each call.
//
// Depth conversion goes through the 32-bit word 0xAARRGGBB: 8-bit is grey (alpha 255 when
// widened; narrowed as (77 R + 151 G + 28 B) / 256), 24-bit is B, G, R in memory, 16-bit uses the
// bucket's pixelFormat layout (5-5-5 by default; alpha 255 when widened).
#ifndef PB_CORE_PB_PIXELFX_H
#define PB_CORE_PB_PIXELFX_H

#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_PixelFX {
 public:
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

  uint8_t mWrap;  // pixels beyond an edge come from the opposite edge (blurs); 0 after construction

 private:
  ChopProc mChopProc;  // null: plain copy
  uint8_t mOpacity;    // 255: full
};

#endif
