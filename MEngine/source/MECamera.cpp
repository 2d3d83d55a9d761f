/*
 * Keeps a camera's lens and placement values and derives the field of view and transform from them
 * on request.
 */
#include "MEngine/source/MECamera.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"

#include <cstdint>
#include <cstring>

namespace {
// 0.0156 as the engine stores it.
float RangeNearDefault()
{
    const uint32_t bits = 0x3C7F9724u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
}  // namespace

MECamera::MECamera()
    : mFocal(1.0f),
      mAimCenter{0.0f, 0.0f, 0.0f},
      mDistance(1.0f),
      mOrthographic(false),
      mRangeNear(RangeNearDefault()),
      mRangeFar(100.0f)
{
    MAT_Identity(mRotation);
}

MECamera::~MECamera() = default;

void MECamera::SetFocal(float focal)
{
    mFocal = focal;
    // The flag follows the focal length here, so a direct write to mFocal leaves it unchanged.
    mOrthographic = focal == 0.0f;
}

float MECamera::FOV() const
{
    // Without this case a zero focal length would come out as 180 degrees. A focal length of 1
    // gives about 53.13.
    if (mFocal == 0.0f)
        return 90.0f;
    // 114.591552734375 is twice the single-precision 180/π.
    return static_cast<float>(MATH_atan2(1.0, 2.0 * static_cast<double>(mFocal)) * 114.591552734375);
}

// Rebuilds mTransform from the current fields; later changes to them need another call.
void MECamera::CalcViewTransform(bool flip)
{
    float along[4][4];
    float toAim[4][4];
    float rotated[4][4];
    MAT_Identity(along);
    MAT_Translate(0.0f, 0.0f, flip ? -mDistance : mDistance, along);
    MAT_Identity(toAim);
    MAT_Translate(mAimCenter[0], mAimCenter[1], mAimCenter[2], toAim);
    MAT_Concat4x4(along, mRotation, rotated);
    MAT_Concat4x4(rotated, toAim, mTransform);
}
