/*
 * Keeps a light's placement in one matrix and derives position and direction from it on each call,
 * so there is no cached value to refresh. SetTransform leaves kLightChanged alone; a caller that
 * wants the move noticed sets it through SetChanged.
 */
#include "MEngine/source/MELight.h"

#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"

MELight::MELight()
    : mOwnerValues{0.0f, 0.0f, 0.0f},
      mLightFlags(kLightChanged | kLightOn),
      mPrepareProc(nullptr),
      mPrepareData(nullptr),
      mEndProc(nullptr),
      mEndData(nullptr),
      mColor(1.0f, 1.0f, 1.0f, 1.0f),
      mKindParams{0, 0, 0, 0},
      mShadowKind(0),
      mLightKind(0)
{
    MAT_Identity(mTransform);
}

MELight::~MELight() = default;

void MELight::GetTransform(float out[4][4]) const
{
    MAT_Copy(mTransform, out);
}

void MELight::SetTransform(const float m[4][4])
{
    MAT_Copy(m, mTransform);
}

BVec3 MELight::GetPosition() const
{
    const VERTEX origin = {0.0f, 0.0f, 0.0f};
    VERTEX p;
    MAT_VertTransform(&origin, &p, 1, mTransform);
    return BVec3(p);
}

BVec3 MELight::GetDirection() const
{
    // Transforming two points and subtracting cancels the translation, and normalizing removes the
    // scale: a light moved by (5, 0, 0) gives (5, 0, 1) - (5, 0, 0) = (0, 0, 1).
    const VERTEX ends[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    VERTEX p[2];
    MAT_VertTransform(ends, p, 2, mTransform);
    const float dx = p[1].x - p[0].x, dy = p[1].y - p[0].y, dz = p[1].z - p[0].z;
    const float k = MATH_FastSqrtInv(dx * dx + dy * dy + dz * dz);
    return BVec3(dx * k, dy * k, dz * k);
}

void MELight::PrepareForDrawing()
{
    if (mPrepareProc)
        mPrepareProc(this, mPrepareData);
}

void MELight::EndDrawing()
{
    if (mEndProc)
        mEndProc(this, mEndData);
}
