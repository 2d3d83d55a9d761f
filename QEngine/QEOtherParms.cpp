/*
 * Gives the special channel classes what they add to a plain keyed channel. When a channel's
 * function runs, it takes its value at the current frame, pushes it to the actor, figure or scene,
 * and ends in the base DoFunction. The capsule modifier goes round the keys and reads and writes
 * the zone actor itself. The function at the end ties the type ids to creators, and QEParm::Clone
 * depends on those entries too.
 */
#include "QEngine/QEOtherParms.h"

#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEJointZoneActor.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

void QEGeomChanParm::DoFunction(float)
{
    const int alternates = mActor != nullptr ? static_cast<int>(mActor->mAltGeoms.size()) : 0;
    // Limits go in before the value is read, because the reading clamps to them: with 3 alternates
    // an interpolated 7.2 comes back as 3, and 2.9 picks alternate 2.
    SetMinValue(0.0f);
    SetMaxValue(static_cast<float>(alternates));
    mFlags |= kParmForceLimits;
    const float v = GetValue();
    if (alternates > 0)
        mActor->UseAlternateGeom(static_cast<int>(v));
    // Kept last: the base may have the actor delete this channel, so no member is touched after
    // it.
    QEParm::DoFunction(1.0f);
}

void QEGeomChanParm::SetValue(float value)
{
    // The base clamps only under gUseLimits or kParmForceLimits, and that flag may not be set
    // before the first DoFunction.
    if (mUseMin && value < mMinValue)
        value = mMinValue;
    else if (mUseMax && value > mMaxValue)
        value = mMaxValue;
    QEParm::SetValue(value);
}

void QEValueParm::DoFunction(float)
{
    GetValue();
    QEParm::DoFunction(1.0f);
}

void QEVisibilityParm::DoFunction(float)
{
    // Leaves before the base call too, so kParmDeleteOnFunction has no effect while animation is
    // off.
    if ((mFlags & kParmAnimOff) != 0)
        return;
    const float v = GetValue();
    if (mActor != nullptr && !QEActor3D::sIgnoreVisibilityParm) {
        // A root actor stands for its whole figure. Exactly 0.5 hides.
        if (mActor->mFigure != nullptr && mActor->mFigure->mRootActor == mActor)
            mActor->mFigure->mDisplayOn = v > 0.5f;
        else
            mActor->SetOnOff(v > 0.5f, true);
    }
    if (mScene != nullptr)
        mScene->mFlags |= kSceneVisibilityChanged;
    QEParm::DoFunction(1.0f);
}

void QECapsuleZoneModifierParm::SetValue(float value)
{
    if ((mFlags & kParmAnimOff) != 0)
        return;
    GetValue();
    QECapsuleZoneActor* capsule = dynamic_cast<QECapsuleZoneActor*>(mActor);
    if (capsule == nullptr)
        return;
    // No base call here, so no key, limit or link is involved; modes outside 1 to 6 change
    // nothing.
    switch (mModifierMode) {
        case 1:
            capsule->SetCylLengthRight(value, true);
            break;
        case 2:
            capsule->SetCylLengthLeft(value, true);
            break;
        case 3:
            capsule->SetCapRadiusRight(value, true);
            break;
        case 4:
            capsule->SetCapRadiusLeft(value, true);
            break;
        case 5:
            capsule->SetCylRadiusRight(value, true);
            break;
        case 6:
            capsule->SetCylRadiusLeft(value, true);
            break;
        default:
            break;
    }
}

void QECapsuleZoneModifierParm::GetValue(float* out)
{
    if ((mFlags & kParmAnimOff) != 0 || out == nullptr)
        return;
    // The base result goes into a throwaway copy, so without a capsule or a valid mode the
    // caller's number stays as it was.
    float ignored = *out;
    QEParm::GetValue(&ignored);
    const QECapsuleZoneActor* capsule = dynamic_cast<const QECapsuleZoneActor*>(mActor);
    if (capsule == nullptr)
        return;
    // The order must match the switch in SetValue: mode 3 is the right cap radius, values[2].
    const float values[6] = {capsule->mLengthRight, capsule->mLengthLeft,  capsule->mCapRight,
                             capsule->mCapLeft,     capsule->mRadiusRight, capsule->mRadiusLeft};
    if (mModifierMode >= 1 && mModifierMode <= 6)
        *out = values[mModifierMode - 1];
}

bool QESimpleFloatParm::WriteParmBlock(BFile* file)
{
    static const char* const kNames[] = {"SpreadAngle", "DistRange", "TurbulenceStrength",
                                         "ChoreographedSpringDamping", "ChoreographedSpringStiffness"};
    if (file == nullptr || !QEParm::WriteParmBlock(file))
        return false;
    // Subtype 2 writes "DistRange"; a subtype outside the range still counts as success.
    return mSubType < 1 || mSubType > 5 || file->printf("\t\t\tsubType\t%s\n", kNames[mSubType - 1]);
}

BString QESimpleFloatParm::DefaultGroupName()
{
    return mSubType >= 1 && mSubType <= 5 ? QEParmGroupName(53) : QEParm::DefaultGroupName();
}

void RegisterOtherParmObjects()
{
    QERegisterObjectCreator(0x80011, QECreateObjectOf<QEGeomChanParm>);
    QERegisterObjectCreator(0x80055, QECreateObjectOf<QEValueParm>);
    QERegisterObjectCreator(0x80082, QECreateObjectOf<QEFaceModuleParm>);
    QERegisterObjectCreator(0x8008f, QECreateObjectOf<QEVisibilityParm>);
    QERegisterObjectCreator(0x80091, QECreateObjectOf<QECapsuleZoneModifierParm>);
    QERegisterObjectCreator(0x80087, QECreateObjectOf<QESimpleFloatParm>);
}
