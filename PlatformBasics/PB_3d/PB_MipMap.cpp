/*
 * Builds a chain of halved texture images and picks one of them to match a scanner's texture
 * gradients. Init sizes and allocates the levels, then ComputeMips fills each from the one before.
 * SelectMIP turns the gradients into a level number, and PickMip clamps it and sets the mCurrent
 * that the scanner then samples.
 */
#include "PlatformBasics/PB_3d/PB_MipMap.h"

#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CPB_MipMap::CPB_MipMap()
    : mValid(0),
      mLevel(0),
      mOwnedImage(nullptr),
      mCurrent(nullptr),
      mWidthF(0),
      mHeightF(0),
      mBase(),
      mScaleU(0),
      mScaleV(0),
      mLineBase(0),
      mBias(0),
      mLineScale(0)
{
    mBase.Clear();
    // Zero-filled slots let DeleteLevels run after an allocation stopped partway, as deleting null
    // does nothing.
    mLevels.SetFlags(decltype(mLevels)::kZeroFill);
}

CPB_MipMap::CPB_MipMap(CPB_Offscreen* image) : CPB_MipMap()
{
    if (image) {
        Init(&image->mBucket);
        mOwnedImage = image;
    }
}

CPB_MipMap::CPB_MipMap(CPB_PixelBucket* bucket) : CPB_MipMap()
{
    if (bucket)
        Init(bucket);
}

CPB_MipMap::~CPB_MipMap()
{
    DeleteLevels();
    delete mOwnedImage;
}

void CPB_MipMap::DeleteLevels()
{
    for (int i = 0; i < mLevels.Count(); ++i)
        delete mLevels[i];
    mLevels.SetCount(0);
}

void CPB_MipMap::Init(CPB_PixelBucket* bucket)
{
    mValid = 0;
    // The old levels are freed before the bucket is read, so it must not belong to one of them.
    DeleteLevels();
    mBase = *bucket;
    // The owned image goes unless it is the one the chain is now built on.
    if (mOwnedImage && bucket != &mOwnedImage->mBucket) {
        delete mOwnedImage;
        mOwnedImage = nullptr;
    }
    // floor(log2(max(width, height) - 1)) from the float's exponent; none when not positive.
    const float largest = static_cast<float>(std::max(mBase.width, mBase.height) - 1);
    int count = 0;
    if (largest > 0.0f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &largest, sizeof bits);
        // A 256 x 64 texture gives 255, exponent 7 and so seven levels, 128 x 32 down to 2 x 2.
        count = std::max(0, static_cast<int>((bits >> 23) & 0xFF) - 127);
    }
    if (!mLevels.SetCount(count))
        return;
    mWidthF = static_cast<float>(mBase.width);
    mHeightF = static_cast<float>(mBase.height);
    int w = mBase.width, h = mBase.height;
    for (int i = 0; i < count; ++i) {
        w = std::max(2, w >> 1);
        h = std::max(2, h >> 1);
        CPB_Offscreen* level = new CPB_Offscreen(static_cast<unsigned>(w), static_cast<unsigned>(h),
                                                 static_cast<unsigned>(mBase.depth), 0, 0);
        mLevels[i] = level;
        if (!level->mAllocated)
            return;  // a level without storage must not be sampled: the mip map stays invalid
    }
    // ComputeMips returns at once on an invalid map, so the flag has to be set first.
    mValid = 1;
    ComputeMips(nullptr);
    mBias = 1.0f;
    mScaleU = static_cast<float>(mBase.width) * (1.0f / 256) * 0.75f;
    mScaleV = static_cast<float>(mBase.height) * (1.0f / 256) * 0.75f;
    const int32_t squares = mBase.width * mBase.width + mBase.height * mBase.height;
    float x = 2048.0f / std::sqrt(static_cast<float>(squares));
    // The result is never below 0.25: 256 x 256 gives about 5.66 * 0.25 = 1.41, while 2048 x 2048
    // gives 0.25.
    x = x > 1.0f ? x * 0.25f : 0.25f;
    mLineBase = mLineScale = x;
}

void CPB_MipMap::ComputeMips(CPB_PixelBucket* bucket)
{
    if (!mValid)
        return;
    if (bucket)
        mBase = *bucket;
    CPB_PixelBucket* source = &mBase;
    for (int i = 0; i < mLevels.Count() && mLevels[i]; ++i) {
        if (!PB_2XDownSample(source, &mLevels[i]->mBucket))
            return;
        source = &mLevels[i]->mBucket;
    }
}

void CPB_MipMap::PickMip(int level)
{
    level = std::clamp(level, 0, mLevels.Count());
    // The pointer refers to a level that Init deletes, so a level must be picked again after a
    // rebuild.
    mCurrent = level == 0 ? &mBase : &mLevels[level - 1]->mBucket;
    mLevel = level;
}

void SelectMIP(CPB_ScannerGouraud* s)
{
    CPB_MipMap* const map = s->mMipMap;
    const float su = std::max(std::fabs(s->mDUDX), std::fabs(s->mDUDY)) * map->mScaleU;
    const float sv = std::max(std::fabs(s->mDVDX), std::fabs(s->mDVDY)) * map->mScaleV;
    const float m = std::max(su, sv) * map->mBias;
    uint32_t bits = 0;
    std::memcpy(&bits, &m, sizeof bits);
    // The exponent is floor(log2(m)) for normal values. With seven levels, m = 0.03 gives -6 and
    // level 1, and m = 1 gives level 7, the smallest image. A zero m gives -127, which PickMip
    // clamps to level 0.
    const int e = static_cast<int>((bits >> 23) & 0xFF) - 127;
    map->PickMip(e + map->LevelCount());
    s->mTexture = map->mCurrent;
    s->mTextureShift = map->mLevel;
    // Shifting the base masks, not the current ones, keeps repeated selections from adding up.
    s->mUMask = s->mUMask0 >> map->mLevel;
    s->mVMask = s->mVMask0 >> map->mLevel;
    if (CPB_MipMap* const second = s->mMipMap2) {
        // The second map is clamped to its own level count; the shift and masks stay those of the
        // first.
        second->PickMip(e + second->LevelCount());
        s->mTexture2 = second->mCurrent;
    }
}
