// An actor's standard channels: the ordinary set (rotations in the given order, uniform and axis
// scales, translations), the propagating set of props, the reduced set of lights; the channel
// order rule, resets by code, hiding and showing translations, and the static switch.
#include "QEngine/QEActor3D.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEClothDynamicsParm.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELightParms.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>

namespace {

const char kQEActor3DStdParmsSrc[] = "QEngine/QEActor3D_StdParms";

// The kind alone picks the starting value, the lower limit and the tracking scale in AddStandard,
// so a new kind needs a choice in each of those places.
enum Kind { kRotationKind, kScaleKind, kTranslationKind };

// A standard channel: its type id, code, kind and name entry of table 1028.
struct Standard {
    QESceneObject::ID id;
    int code;
    Kind kind;
    int nameEntry;
};

// Codes 1, 2 and 3 are the ones ZeroStdParms puts back to 0.
const Standard kRotX = {0x80024, 1, kRotationKind, 9}, kRotY = {0x80025, 2, kRotationKind, 10},
               kRotZ = {0x80026, 3, kRotationKind, 11};
const Standard kScale = {0x80019, 10, kScaleKind, 5}, kScaleX = {0x80027, 7, kScaleKind, 6},
               kScaleY = {0x80028, 8, kScaleKind, 7}, kScaleZ = {0x80029, 9, kScaleKind, 8};
// Same codes and name entries as the ordinary scales, with other type ids. A search by code 7 to
// 10 therefore works on an actor with either set.
const Standard kPropScale = {0x80018, 10, kScaleKind, 5}, kPropScaleX = {0x80021, 7, kScaleKind, 6},
               kPropScaleY = {0x80022, 8, kScaleKind, 7}, kPropScaleZ = {0x80023, 9, kScaleKind, 8};
const Standard kTranX = {0x8002a, 4, kTranslationKind, 12}, kTranY = {0x8002b, 5, kTranslationKind, 13},
               kTranZ = {0x8002c, 6, kTranslationKind, 14};

// Names of table 1028 as read at start (entry e in slot 32 + e).
const char* StandardName(int entry)
{
    // Entry 9, the x rotation, is read from slot 41.
    return gStrArray[32 + entry];
}

// Channels that stand before every other kind.
bool GoesFirst(QESceneObject::ID type)
{
    return type == QEHairDynamicsParm::kID || type == QEClothDynamicsParm::kID ||
           type == QELightFalloffStartParm::kID || type == QELightFalloffEndParm::kID ||
           type == QELightAttenStartParm::kID || type == QELightAttenEndParm::kID;
}

// Returns the finished channel, or null when the scene creates nothing that is a QEParm; the actor
// then goes without that channel and nothing is reported here.
QEParm* AddStandard(QEActor3D* actor, const Standard& s, const char* internalName, const char* displayName)
{
    QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(s.id, actor->mScene, nullptr));
    if (parm == nullptr)
        return nullptr;
    parm->IParm(internalName, 1, s.code, actor, 0);
    parm->SetInternalName(internalName);
    parm->SetName(displayName);
    // A scale rests at 1, the other kinds at 0. The same number becomes the init value, so a fresh
    // channel starts out at its init value.
    const float value = s.kind == kScaleKind ? 1.0f : 0.0f;
    parm->SetValueAllKeys(value);
    parm->SetInitValue(value);
    // Only scales get a limit here, just above zero.
    if (s.kind == kScaleKind)
        parm->SetMinValue(0.001f);
    // A rotation gets 1, a scale 0.004 and a translation 0.002, as current and as initial tracking
    // scale.
    const float tracking = s.kind == kRotationKind ? 1.0f : (s.kind == kScaleKind ? 0.004f : 0.002f);
    parm->SetTrackingScale(tracking);
    parm->SetInitTrackingScale(tracking);
    // The channel joins the actor last, once its names, values and limits are in place.
    actor->AddParm(parm, false);
    return parm;
}

// One table entry serves as internal and as display name here, unlike AddStandardParms4, which
// fixes the internal names itself.
QEParm* AddNamed(QEActor3D* actor, const Standard& s)
{
    return AddStandard(actor, s, StandardName(s.nameEntry), StandardName(s.nameEntry));
}

// The rotations in the letters' order; a bad letter is reported and skipped.
void AddRotations(QEActor3D* actor, const char* order, const char* fallback)
{
    // Only a null order takes the fallback. An empty string does not: its terminator reaches the
    // default case, is reported, and no rotation is added.
    const char* letters = order != nullptr ? order : fallback;
    for (int i = 0; i < 3; ++i) {
        switch (letters[i]) {
            case 'x':
                AddNamed(actor, kRotX);
                break;
            case 'y':
                AddNamed(actor, kRotY);
                break;
            case 'z':
                AddNamed(actor, kRotZ);
                break;
            default:
                PB_CallAssert_(kQEActor3DStdParmsSrc, __LINE__);
                break;
        }
        // Tested after the switch, so a short order is reported once and never read past its end:
        // "x" adds one rotation, reports at the terminator and stops.
        if (letters[i] == '\0')
            break;
    }
}

// The value is whatever counts as neutral for the channel, 1 for scales. A null channel is passed
// over, so callers can hand in a lookup result untested.
void SetZero(QEParm* parm, float value, unsigned char allKeys)
{
    if (parm == nullptr)
        return;
    if (allKeys)
        parm->SetValueAllKeys(value);
    else
        parm->SetValue(value);
}

}  // namespace

void QEActor3D::AddStandardParms(const char* order)
{
    AddRotations(this, order, "xyz");
    for (const Standard* s : {&kScale, &kScaleX, &kScaleY, &kScaleZ, &kTranX, &kTranY, &kTranZ})
        AddNamed(this, *s);
}

// Here the scales come before the rotations, and a null order means y, x, z instead of x, y, z.
void QEActor3D::AddStandardPropagatingParms(const char* order)
{
    for (const Standard* s : {&kPropScale, &kPropScaleX, &kPropScaleY, &kPropScaleZ})
        AddNamed(this, *s);
    AddRotations(this, order, "yxz");
    for (const Standard* s : {&kTranX, &kTranY, &kTranZ})
        AddNamed(this, *s);
}

// Display names go by position in the order, not by axis: with "zxy", rotName1 labels the z
// rotation. A null order adds no rotations, unknown letters are passed over silently, and no
// translations are added.
void QEActor3D::AddStandardParms4(const char* order, const char* scaleName, const char* rotName1,
                                  const char* rotName2, const char* rotName3)
{
    const char* rotNames[3] = {rotName1, rotName2, rotName3};
    for (int i = 0; order != nullptr && i < 3 && order[i] != '\0'; ++i) {
        const char* display = rotNames[i] != nullptr ? rotNames[i] : "";
        switch (order[i]) {
            case 'x':
                AddStandard(this, kRotX, "xrot", display);
                break;
            case 'y':
                AddStandard(this, kRotY, "yrot", display);
                break;
            case 'z':
                AddStandard(this, kRotZ, "zrot", display);
                break;
            default:
                break;
        }
    }
    // A light gets its rotations but no scales.
    if (mTypeId == kLightID)
        return;
    AddStandard(this, kScale, "scale", scaleName != nullptr ? scaleName : "");
    AddStandard(this, kScaleX, "xScale", StandardName(6));
    AddStandard(this, kScaleY, "yScale", StandardName(7));
    AddStandard(this, kScaleZ, "zScale", StandardName(8));
}

// These codes are what GimmeTwoRots looks up later; 1 and 3, for example, select the x and z
// rotations.
void QEActor3D::SetRotCodes(int first, int second)
{
    mRotCode1 = first;
    mRotCode2 = second;
}

void QEActor3D::SetTranCodes(int first, int second)
{
    mTranCode1 = first;
    mTranCode2 = second;
}

// Both pointers are written unconditionally and must not be null; what they receive is whatever
// the lookup by code gives.
void QEActor3D::GimmeTwoRots(QEParm** first, QEParm** second) const
{
    *first = FindParmByCode(mRotCode1);
    *second = FindParmByCode(mRotCode2);
}

void QEActor3D::GimmeTwoTrans(QEParm** first, QEParm** second) const
{
    *first = FindParmByCode(mTranCode1);
    *second = FindParmByCode(mTranCode2);
}

// Looks for the internal name first and falls back to the code, so a y translation not named
// "ytran" is still found by code 4 + 1 = 5.
void QEActor3D::ZeroTranslations(unsigned char allKeys)
{
    const char* names[3] = {"xtran", "ytran", "ztran"};
    for (int axis = 0; axis < 3; ++axis) {
        QEParm* parm = FindParmByInternalName(names[axis]);
        if (parm == nullptr)
            parm = FindParmByCode(4 + axis);
        SetZero(parm, 0.0f, allKeys);
    }
}

// Scales return to 1, translations and rotations to 0. Channels the actor lacks are skipped.
void QEActor3D::ZeroStdParms(unsigned char allKeys)
{
    ZeroTranslations(allKeys);
    for (int code : {7, 8, 9, 10})
        SetZero(FindParmByCode(code), 1.0f, allKeys);
    for (int code : {1, 2, 3})
        SetZero(FindParmByCode(code), 0.0f, allKeys);
}

void QEActor3D::HideTranslates()
{
    for (int code : {4, 5, 6}) {
        if (QEParm* parm = FindParmByCode(code))
            parm->SetHidden(1);
    }
}

void QEActor3D::ShowTranslates()
{
    for (int code : {4, 5, 6}) {
        if (QEParm* parm = FindParmByCode(code))
            parm->SetHidden(0);
    }
}

// One static interpolator is enough for true; channels without an interpolator do not count. The
// list is numbered from 1.
bool QEActor3D::GetStaticStatus() const
{
    for (int32_t i = 1; mParmList != nullptr && i <= mParmList->Count(); ++i) {
        const QEParm* parm = dynamic_cast<const QEParm*>(mParmList->NthItem(i));
        if (parm != nullptr && parm->GetInterp() != nullptr && parm->GetInterp()->GetStaticStatus())
            return true;
    }
    return false;
}

void QEActor3D::SetStatic(unsigned char on, bool captureValues)
{
    // Values are captured only on the way from non-static to static. A second call would otherwise
    // replace the values kept by the first.
    if (on && captureValues && !GetStaticStatus()) {
        // The earlier state is kept and put back, so a suspension already in force outlasts this
        // call.
        const bool suspended = mScene != nullptr && mScene->mValueOpsSuspended;
        if (mScene != nullptr)
            mScene->mValueOpsSuspended = true;
        for (int32_t i = 1; mParmList != nullptr && i <= mParmList->Count(); ++i) {
            if (QEParm* parm = dynamic_cast<QEParm*>(mParmList->NthItem(i)))
                parm->mStaticValue = parm->GetValue();
        }
        if (mScene != nullptr)
            mScene->mValueOpsSuspended = suspended;
    }
    if (mMergedInterp != nullptr)
        mMergedInterp->SetStatic(on);
    for (int32_t i = 1; mParmList != nullptr && i <= mParmList->Count(); ++i) {
        if (QEParm* parm = dynamic_cast<QEParm*>(mParmList->NthItem(i)))
            parm->SetStatic(on);
    }
}

// Moves the front kinds ahead of the rest and keeps the order within both groups: rotation, hair,
// scale, cloth becomes hair, cloth, rotation, scale.
void CleanupParmOrder(QEActor3D* actor)
{
    BDynamicArray<QESceneObject*>* list = actor != nullptr ? actor->GetParmList() : nullptr;
    if (list == nullptr)
        return;
    int32_t front = 0;  // where the next front channel goes, once an ordinary one was met
    for (int32_t i = 1; i <= list->Count(); ++i) {
        QESceneObject* parm = list->NthItem(i);
        if (parm == nullptr)
            continue;
        const bool first = GoesFirst(parm->GetType());
        if (front == 0) {
            if (!first)
                front = i;
            continue;
        }
        if (first) {
            // The channel moves from i to an earlier place, so what follows i does not shift and
            // the loop can go on with i + 1.
            list->Remove(parm);
            list->InsertAt(parm, front);
            ++front;
        }
    }
}
