#include "PlatformBasics/PB_3d/PB_Scanner3d.h"

#include "PlatformBasics/PB_3d/PB_ScanTables.h"

namespace {
constexpr float kTextureScale = 0.25f;  // _itexturescale
}

CPB_Scanner3d scan3d;

CPB_Scanner3d::CPB_Scanner3d()
{
    mBucket.Clear();
    mTextureBucket.Clear();
    PB_InitScanTables();
}

CPB_Scanner3d::~CPB_Scanner3d() = default;

int CPB_Scanner3d::ScanPlane(CPB_Point3d*, CPB_Point3d*, const unsigned int* indices, unsigned int n)
{
    if (mLog)
        mLog->Add("Scan3dPlane", indices, n);
    return 0;
}

int CPB_Scanner3d::ScanPlaneUV(CPB_Point3d*, CPB_Point3d*, CPB_Point2d*, const unsigned int* indices,
                               const unsigned int*, unsigned int n)
{
    if (mLog)
        mLog->Add("Scan3dPlaneUV", indices, n);
    return 0;
}

void CPB_Scanner3d::SetBucket(CPB_PixelBucket* bucket)
{
    if (!bucket)
        return;
    mBucket = *bucket;
    mClip = {0, 0, bucket->width, bucket->height};
}

void CPB_Scanner3d::SetTexture(CPB_PixelBucket* texture)
{
    if (!texture) {
        mTextureBucket.Clear();
        return;
    }
    mTextureBucket = *texture;
    UpdateTextureScale();
}

void CPB_Scanner3d::UpdateTextureScale()
{
    if (!mTextureBucket.valid)
        return;
    mUMask = uint32_t(mTextureBucket.width - 1);
    mVMask = uint32_t(mTextureBucket.height - 1);
    mUTexScale = float(mTextureBucket.width - 1) * mTexScaleU * kTextureScale;
    mVTexScale = float(mTextureBucket.height - 1) * mTexScaleV * kTextureScale;
}
