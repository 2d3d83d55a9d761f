// CPB_MipMap: a texture and its chain of halved levels. Level 0 is a copy of the texture's bucket
// descriptor (its pixels stay the caller's); levels 1..count are images the mip map owns, each
// the 2 x 2 box reduction of the one above, at least 2 x 2. It also owns the image it was built
// on, when given one. SelectMIP points a texture scanner at the level its gradients call for.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"

#include <cstdint>

class CPB_ScannerGouraud;

class CPB_MipMap {
public:
    // Empty; with an image, built on its bucket and the image then owned.
    explicit CPB_MipMap(CPB_Offscreen* image);
    // Empty; with a bucket, built on it.
    explicit CPB_MipMap(CPB_PixelBucket* bucket);
    ~CPB_MipMap();
    CPB_MipMap(const CPB_MipMap&) = delete;
    CPB_MipMap& operator=(const CPB_MipMap&) = delete;

    // Builds and fills the level chain for the bucket and sets the scales; the mip map stays
    // invalid when the level list or a level image cannot be had.
    void Init(CPB_PixelBucket* bucket);
    // When valid: with a bucket, first takes it as level 0; then refills every level from the
    // one above, stopping at the first reduction that is refused.
    void ComputeMips(CPB_PixelBucket* bucket);
    // Chooses the level (clamped to 0..count) as mCurrent and mLevel.
    void PickMip(int level);
    int LevelCount() const { return mLevels.Count(); }

    uint8_t mValid;
    int32_t mLevel;
    CPB_Offscreen* mOwnedImage;         // owns, or null
    CPB_PixelBucket* mCurrent;          // borrows: mBase or a level's bucket; null before PickMip
    float mWidthF, mHeightF;            // level 0's size
    CPB_PixelBucket mBase;              // level 0 (pixels borrowed)
    CPB_Array<CPB_Offscreen*> mLevels;  // owns each image
    float mScaleU, mScaleV;             // width (height) * 0.75 / 256
    float mLineBase;                    // line factor before the bias
    float mBias;                        // level-selection bias, 1 after Init
    float mLineScale;                   // mBias * mLineBase

private:
    CPB_MipMap();  // empty: no levels, level 0 empty, invalid
    void DeleteLevels();
};

// Picks the level of the scanner's mMipMap from its texture gradients (and of mMipMap2 with the
// same exponent) and points the scanner's texture, shift and masks at it.
void SelectMIP(CPB_ScannerGouraud* scanner);
