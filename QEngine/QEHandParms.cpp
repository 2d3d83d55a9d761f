/*
 * Turns the change of a hand dial into rotation changes on the finger or thumb joints below the
 * hand. DoFunction works out how far the dial moved since the value it last applied and passes
 * that to each child actor. bendFinger or spreadFinger then walks the sub-tree, looks each actor
 * up in a joint table and picks one rotation channel. Apply adds the signed, scaled change to that
 * channel and keys it. InitValue resets the dial and the last applied value together.
 */
#include "QEngine/QEHandParms.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEObjectFactory.h"

#include <new>

namespace {

// A joint the dials move: its name, its factors for a positive and a non-positive (spread:
// negative) change, and whether the change is added (+1) or subtracted (-1).
struct Joint {
    const char* name;
    float factorUp;
    float factorDown;
    int sign;
};

const Joint kThumbJoints[] = {
    {"rThumb1", 0.9f, 1.0f, -1}, {"rThumb2", 1.0f, 1.0f, -1}, {"rThumb3", 1.0f, 0.9f, -1},
    {"lThumb1", 0.9f, 1.0f, +1}, {"lThumb2", 1.0f, 1.0f, +1}, {"lThumb3", 1.0f, 0.9f, +1},
};

// The signs mirror the two hands: an amount of +10 gives rIndex1 +9, rIndex2 +10 and lIndex1 -9,
// while -10 gives rIndex3 -9 and lIndex3 +9.
const Joint kFingerJoints[] = {
    {"rIndex1", 0.9f, 1.0f, +1}, {"rMid1", 0.9f, 1.0f, +1},   {"rRing1", 0.9f, 1.0f, +1},
    {"rPinky1", 0.9f, 1.0f, +1}, {"rIndex2", 1.0f, 1.0f, +1}, {"rMid2", 1.0f, 1.0f, +1},
    {"rRing2", 1.0f, 1.0f, +1},  {"rPinky2", 1.0f, 1.0f, +1}, {"rIndex3", 1.0f, 0.9f, +1},
    {"rMid3", 1.0f, 0.9f, +1},   {"rRing3", 1.0f, 0.9f, +1},  {"rPinky3", 1.0f, 0.9f, +1},
    {"lIndex1", 0.9f, 1.0f, -1}, {"lMid1", 0.9f, 1.0f, -1},   {"lRing1", 0.9f, 1.0f, -1},
    {"lPinky1", 0.9f, 1.0f, -1}, {"lIndex2", 1.0f, 1.0f, -1}, {"lMid2", 1.0f, 1.0f, -1},
    {"lRing2", 1.0f, 1.0f, -1},  {"lPinky2", 1.0f, 1.0f, -1}, {"lIndex3", 1.0f, 0.9f, -1},
    {"lMid3", 1.0f, 0.9f, -1},   {"lRing3", 1.0f, 0.9f, -1},  {"lPinky3", 1.0f, 0.9f, -1},
};

// For a positive amount the middle and ring fingers take half: +10 gives rIndex1 +10, rMid1 +5,
// rRing1 -5 and rPinky1 -10. For a negative amount every factor is 1.
const Joint kSpreadJoints[] = {
    {"rIndex1", 1.0f, 1.0f, +1}, {"rMid1", 0.5f, 1.0f, +1},   {"rRing1", 0.5f, 1.0f, -1},
    {"rPinky1", 1.0f, 1.0f, -1}, {"lIndex1", 1.0f, 1.0f, -1}, {"lMid1", 0.5f, 1.0f, -1},
    {"lRing1", 0.5f, 1.0f, +1},  {"lPinky1", 1.0f, 1.0f, +1},
};

template <size_t N>
const Joint* Match(QEActor3D* actor, const Joint (&joints)[N])
{
    for (const Joint& j : joints) {
        if (actorInternalNameMatch(actor, const_cast<char*>(j.name)))
            return &j;
    }
    return nullptr;
}

template <class Fn>
void ForEachChildActor(QEActor3D* actor, Fn fn)
{
    // The list counts from 1, and an entry that is not an actor is skipped by the failed cast.
    for (int32_t i = 1; actor->mChildList != nullptr && i <= actor->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)))
            fn(child);
    }
}

// value + change with the limits in force, keyed at the current frame.
void Apply(QEParm* channel, float change)
{
    // The flag is global, so it is put back afterwards; SetValue has to run while it is 1.
    const uint8_t savedLimits = gUseLimits;
    gUseLimits = 1;
    channel->SetValue(channel->GetValue() + change);
    channel->AddKey(gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0);
    gUseLimits = savedLimits;
}

}  // namespace

void bendFinger(QEActor3D* actor, float amount, bool thumb)
{
    // A zero amount stops here, so an unmoved dial writes no keys.
    if (actor == nullptr || amount == 0.0f)
        return;
    ForEachChildActor(actor, [&](QEActor3D* child) { bendFinger(child, amount, thumb); });
    const Joint* joint = thumb ? Match(actor, kThumbJoints) : Match(actor, kFingerJoints);
    if (joint == nullptr)
        return;
    long order[3];
    // Indexed by axis, not by place in the order: a finger with order {0, 2, 1} bends through
    // rot[1].
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    actor->GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    // A thumb bends about y, a finger about the last axis of its order.
    QEParm* channel = thumb ? rot[1] : (order[2] >= 0 && order[2] <= 2 ? rot[order[2]] : nullptr);
    if (channel != nullptr)
        Apply(channel, joint->sign * amount * (amount > 0.0f ? joint->factorUp : joint->factorDown));
}

void spreadFinger(QEActor3D* actor, float amount)
{
    if (actor == nullptr || amount == 0.0f)
        return;
    ForEachChildActor(actor, [&](QEActor3D* child) { spreadFinger(child, amount); });
    const Joint* joint = Match(actor, kSpreadJoints);
    if (joint == nullptr)
        return;
    long order[3];
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    actor->GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    // The middle axis of the order spreads the finger: {2, 0, 1} picks rot[0]. An index outside 0
    // to 2 changes nothing.
    QEParm* channel = order[1] >= 0 && order[1] <= 2 ? rot[order[1]] : nullptr;
    if (channel != nullptr)
        Apply(channel, joint->sign * amount * (amount >= 0.0f ? joint->factorUp : joint->factorDown));
}

QEHandDialParm::QEHandDialParm(ID id, QEScene* scene, QESceneObjectHandler* handler, Kind kind)
    : QEParm(id, scene, handler), mKind(kind)
{}

void QEHandDialParm::IParm(const char* name, int creationTag, int channelCode, QEActor3D* actor, int flags)
{
    QEParm::IParm(name, creationTag, channelCode, actor, flags | static_cast<int>(kParmMeta));
}

void QEHandDialParm::DoFunction(float)
{
    if (!gAllowMetaParmFunctions || mActor == nullptr)
        return;
    const float v = GetValue();
    // A dial at exactly 0 moves nothing and leaves the tracking start value alone: after 30, then
    // 0, then 10, the last step bends by 10 - 30 = -20.
    if (v == 0.0f)
        return;
    const float change = v - mTrackingStartValue;
    ForEachChildActor(mActor, [&](QEActor3D* child) {
        if (mKind == kSpread)
            spreadFinger(child, change);
        else
            bendFinger(child, change, mKind == kThumbGrasp);
    });
    QEParm::DoFunction(1.0f);
    mTrackingStartValue = v;
}

// The next change is measured from the initial value, so the jump back to it is not bent into the
// joints.
void QEHandDialParm::InitValue()
{
    SetValue(mInitValue);
    mTrackingStartValue = mInitValue;
}

void RegisterHandParmObjects()
{
    QERegisterObjectCreator(0x80038, QECreateObjectOf<QEHandGraspParm>);
    QERegisterObjectCreator(0x80039, QECreateObjectOf<QEThumbGraspParm>);
    QERegisterObjectCreator(0x8003a, QECreateObjectOf<QEHandSpreadParm>);
}
