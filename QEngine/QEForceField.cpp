/*
 * Answers force requests by adding up the fields in the manager's list. A uniform field returns
 * its stored vector, while a cone field works from a cache of its owner's matrix and channel
 * values, which is rebuilt when the requested time moves. Requests at one time share that cache,
 * so asking for many points at one frame before going to the next keeps refreshes few. The two
 * lookup functions tie a field to its prop's channels, by code for the amplitude and by subtype
 * for the others.
 */
#include "QEngine/QEForceField.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Noise.h"

#include <cmath>

namespace {

const char kQEForceFieldSrc[] = "QEngine/QEForceField";
// Must equal QEForceAmplitudeParm::kChannelCode, the code under which both props create their
// amplitude channel.
constexpr int kAmplitudeCode = 94;

VERTEX QEForceFieldSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float QEForceFieldDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

VERTEX Scaled(const VERTEX& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

VERTEX QEForceFieldTransformed(const float m[4][4], VERTEX p)
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, m);
    return out;
}

}  // namespace

// Goes by subtype because the cone prop gives its spread, range and turbulence channels the same
// code, 103, so a search by code could not tell them apart.
QEParm* QEFindSimpleParmByType(const QEActor3D* actor, int32_t kind)
{
    BDynamicArray<QESceneObject*>* list = actor != nullptr ? actor->GetParmList() : nullptr;
    // This list counts from 1 to Count(), unlike the manager's array, which counts from 0.
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        auto* simple = dynamic_cast<QESimpleFloatParm*>(list->NthItem(i));
        if (simple != nullptr && simple->mSubType == kind)
            return simple;
    }
    return nullptr;
}

QEParm* QEFindForceAmplitudeParm(const QEActor3D* actor)
{
    return actor != nullptr ? actor->FindParmByCode(kAmplitudeCode) : nullptr;
}

// ---- uniform field ------------------------------------------------------------------------------

VERTEX QEUniformField::Force(float, const VERTEX&, const VERTEX&)
{
    return Scaled(mDirection, mMagnitude);
}

void QEUniformField::SetField(const VERTEX& v)
{
    // (3, 0, 4) gives squared 25, so magnitude 5 and direction (0.6, 0, 0.8).
    const float squared = QEForceFieldDot(v, v);
    mMagnitude = MATH_FastSqrtI(squared);
    mDirection = Scaled(v, MATH_FastSqrtInv(squared));
}

// ---- cone field ---------------------------------------------------------------------------------

void QEConeForceField::Refresh(float time)
{
    ++mRefreshCount;
    // The scene moves to the requested frame before the matrices are calculated, so that the
    // owner's placement belongs to the same time as the channel values read below.
    if (mOwner->mScene != nullptr && mOwner->mScene->mMovie != nullptr)
        mOwner->mScene->mMovie->SetCurrentFrame(time, kFrameUnchanged, kFrameNoInterpolation,
                                                kFrameKeepMaterials);
    mOwner->CalcLocalMat();
    mOwner->CalcWorldMat();
    MAT_Copy(mOwner->mWorldMatrix, mWorldMatrix);
    static const float kDegrees = 0.017453292f;
    // A missing channel leaves its cached value as it was, at first the default from the class.
    if (QEParm* spread = QEFindSimpleParmByType(mOwner, 1))
        mCosSpread = MATH_Cos(spread->GetValueFrame(time) * kDegrees);
    if (QEParm* amplitude = QEFindForceAmplitudeParm(mOwner))
        mAmplitude = amplitude->GetValueFrame(time);
    if (QEParm* turbulence = QEFindSimpleParmByType(mOwner, 3))
        mTurbulence = turbulence->GetValueFrame(time);
    if (QEParm* range = QEFindSimpleParmByType(mOwner, 2)) {
        const float r = range->GetValueFrame(time);
        mRangeSquared = r * r;
    }
    // The difference of two transformed points drops the matrix's translation, and dividing by its
    // length drops the scale.
    const VERTEX origin = QEForceFieldTransformed(mWorldMatrix, {0.0f, 0.0f, 0.0f});
    const VERTEX ahead = QEForceFieldSub(QEForceFieldTransformed(mWorldMatrix, {0.0f, 0.0f, -1.0f}), origin);
    mAxis = Scaled(ahead, MATH_FastSqrtInv(QEForceFieldDot(ahead, ahead)));
    mApex = origin;
    // Stored last, so a reset to -1 by the prop's SetChanged during the steps above does not cost
    // another refresh.
    mCachedTime = time;
}

VERTEX QEConeForceField::Force(float time, const VERTEX& position, const VERTEX&)
{
    const VERTEX none = {0.0f, 0.0f, 0.0f};
    if (mOwner == nullptr) {
        PB_ASSERT(false, kQEForceFieldSrc);
        return none;
    }
    const float difference = time - mCachedTime;
    if (!(std::fabs(static_cast<double>(difference)) <= 1e-6))  // a NaN difference refreshes too
        Refresh(time);
    const VERTEX d = QEForceFieldSub(position, mApex);
    const float distSquared = QEForceFieldDot(d, d);
    if (distSquared > mRangeSquared)
        return none;
    // c is the cosine of the angle at the apex between the axis and the point. Wider angles have
    // smaller cosines, so a c below mCosSpread lies outside the wall.
    const float c = QEForceFieldDot(d, mAxis) * MATH_FastSqrtInv(distSquared);
    if (mCosSpread > c)
        return none;
    // The force rises from 0 at the wall to the amplitude on the axis: with a 45 degree spread
    // (cosine 0.707) and amplitude 2, c = 0.85 gives about 0.98. Near a spread of 0 degrees the
    // divisor vanishes, so s stays 0.
    float s = 0.0f;
    if (std::fabs(static_cast<double>(mCosSpread) - 1.0) > 1e-6)
        s = (c - mCosSpread) * mAmplitude / (1.0f - mCosSpread);
    if (!(mTurbulence > 0.0f))
        return Scaled(mAxis, s);
    // Turbulence scales the sample position as well as the depth of the noise. With turbulence
    // 0.5, n = 0 gives half 0.5, shifted -0.5 and factor 0.75, while n = 1 gives factor 1.
    const double n = QR_noise_noise3(
        QR_point3{mTurbulence * position.x, mTurbulence * position.y, mTurbulence * position.z});
    const float half = static_cast<float>(n * 0.5 + 0.5);
    const float shifted = static_cast<float>(static_cast<double>(half) - 1.0);
    const float factor = static_cast<float>(static_cast<double>(shifted) * mTurbulence + 1.0);
    return Scaled(mAxis, factor * s);
}

// ---- manager ------------------------------------------------------------------------------------

VERTEX QEForceFieldManager::Force(float time, const VERTEX& position, const VERTEX& velocity)
{
    VERTEX sum = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < Count(); ++i) {
        const VERTEX f = (*this)[i]->Force(time, position, velocity);
        sum.x += f.x;
        sum.y += f.y;
        sum.z += f.z;
    }
    return sum;
}

// Does not look for duplicates: a field added twice counts twice in the sum and needs two
// removals.
bool QEForceFieldManager::AddForceField(QEIForceField* field)
{
    if (field == nullptr) {
        PB_ASSERT(false, kQEForceFieldSrc);
        return false;
    }
    return Append(field);
}

bool QEForceFieldManager::RemoveForceField(QEIForceField* field)
{
    if (field == nullptr) {
        PB_ASSERT(false, kQEForceFieldSrc);
        return false;
    }
    for (int32_t i = 0; i < Count(); ++i)
        if ((*this)[i] == field)
            return RemoveAt(i);
    return false;
}
