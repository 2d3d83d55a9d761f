// The deformers at an actor's joint: joint, twist and smooth-scale channels made in pairs (the own
// channel and its other-side copy, bit 0x100, held by the parent), the curve channel, the finders,
// recentring and the mirrored data of the two sides.
#include "QEngine/QEActor3D.h"

#include "QEngine/QECurveParm.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESmoothScaleParm.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds and maintains the deformer channels between an actor and its parent. CreatePair and
// CreateSmoothScale make two channels that name the two actors crosswise: the own one is held by
// the actor with the parent as other actor, the copy the reverse. QEIsCompanion recognises a pair
// by that crossing and a shared channel code, and FindOtherJoint and the copy functions rest on
// it. kParmFlipped marks the copy and decides which channels setDeformCenter and RecenterJoints
// move.
const QESceneObject::ID kJointParmID = 0x58002f;
const QESceneObject::ID kSmoothScaleParmID = 0x38002d;
const QESceneObject::ID kCurveParmID = 0x2180035;
// First codes: the axis is added for joints (30 to 32) and twists (33 to 35), while smooth scales
// share 36 and take the axis as a separate argument.
const int kQEActor3DJointsJointCode = 30, kQEActor3DJointsTwistCode = 33, kSmoothScaleCode = 36,
          kQEActor3DJointsCurveCode = 45;
// Indexed by channel code less 30, so joints must come before twists and x, y, z stay in order;
// kCopyNames uses the same index.
const char* const kOwnNames[6] = {"jointx", "jointy", "jointz", "twistx", "twisty", "twistz"};
const char* const kCopyNames[6] = {"%s_jointx", "%s_jointy", "%s_jointz",
                                   "%s_twistx", "%s_twisty", "%s_twistz"};
const char* const kSmoothNames[3] = {"%s_smooX", "%s_smooY", "%s_smooZ"};

// Joints, twists and curves need a parent that is neither "BODY" nor "UNIVERSE".
bool HasJointParent(const QEActor3D* actor)
{
    const QEActor3D* parent = actor->mParent;
    return parent != nullptr && !strInternalNameMatch(parent->GetInternalName(), "BODY") &&
           !strInternalNameMatch(parent->GetInternalName(), "UNIVERSE");
}

// Gives null when the created object is not a T. Initialising the channel and adding it to an
// actor are left to the caller.
template <class T>
T* Make(QEActor3D* actor, QESceneObject::ID id)
{
    return dynamic_cast<T*>(QEScene::CreateObject(id, actor->mScene, nullptr));
}

void SetCenter(QEDeformerParm* channel, const VERTEX& p)
{
    channel->mCenter[0] = p.x;
    channel->mCenter[1] = p.y;
    channel->mCenter[2] = p.z;
}

// The joint initialiser with the set-up angles 270, 180, 90, 0 and twist range 0 to 0.1.
void InitJoint(QEJointParm* channel, QEActor3D* other, const char* name, int code, QEActor3D* owner,
               int flags)
{
    channel->IJoint(other, name, 1, code, owner, flags, owner->mGeom, nullptr, 270.0f, 180.0f, 90.0f, 0.0f,
                    0.0f, 0.1f);
}

// A joint (first code 30) or twist (33) pair: the own channel appended, the copy on the parent
// (a twist's appended, a joint's first). Without the copy the own channel goes again.
QEParm* CreatePair(QEActor3D* actor, int axis, int firstCode)
{
    if (axis < 0 || axis > 2 || !HasJointParent(actor))
        return nullptr;
    const int index = (firstCode == kQEActor3DJointsTwistCode ? 3 : 0) + axis;
    QEActor3D* parent = actor->mParent;
    auto* own = Make<QEJointParm>(actor, kJointParmID);
    if (own == nullptr)
        return nullptr;
    InitJoint(own, parent, kOwnNames[index], firstCode + axis, actor, kParmHidden);
    SetCenter(own, actor->mOrigin);
    actor->AddParm(own, true);
    auto* copy = Make<QEJointParm>(actor, kJointParmID);
    if (copy == nullptr) {
        actor->DeleteParm(own);
        return nullptr;
    }
    char name[256];
    std::snprintf(name, sizeof name, kCopyNames[index], actor->GetName());
    // Actor and parent change places against the own channel, which is the crossing QEIsCompanion
    // looks for.
    InitJoint(copy, actor, name, firstCode + axis, parent, kParmHidden | kParmFlipped);
    SetCenter(copy, actor->mOrigin);
    if (firstCode == kQEActor3DJointsTwistCode)
        parent->AddParm(copy, true);
    else
        parent->PrependParm(copy);
    return own;
}

float Coordinate(const VERTEX& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

QEParm* QEActor3D::CreateTwist(int axis)
{
    return CreatePair(this, axis, kQEActor3DJointsTwistCode);
}

QEParm* QEActor3D::CreateJoint(int axis)
{
    return CreatePair(this, axis, kQEActor3DJointsJointCode);
}

QEParm* QEActor3D::CreateSmoothScale(int axis)
{
    // A parent named BODY is accepted here, unlike for joints, twists and curves.
    if (mParent == nullptr || axis < 0 || axis > 2)
        return nullptr;
    QEActor3D* parent = mParent;
    // s and p are the midpoints of the actor and its parent along the axis, and two bounds are set
    // about a third of the way in from them. s = 10 and p = 4 give z = 5.998, 8.002, 99, 100; s =
    // 4 and p = 10 give -100, -99, 5.998, 8.002. Equal midpoints take the second branch, with both
    // computed bounds equal to s.
    const double s = (Coordinate(mOrigin, axis) + Coordinate(mEndPoint, axis)) * 0.5;
    const double p = (Coordinate(parent->mOrigin, axis) + Coordinate(parent->mEndPoint, axis)) * 0.5;
    float z[4];
    if (s > p) {
        z[0] = static_cast<float>(p + (s - p) * 0.333);
        z[1] = static_cast<float>(s + (p - s) * 0.333);
        // The outer values are also markers: exactly 100 or -100 tells the code below and
        // copyFlippedScaleInfo which pair was not computed.
        z[2] = 99.0f;
        z[3] = 100.0f;
    } else {
        z[0] = -100.0f;
        z[1] = -99.0f;
        z[2] = static_cast<float>(s + (p - s) * 0.333);
        z[3] = static_cast<float>(p + (s - p) * 0.333);
    }
    auto* own = Make<QESmoothScaleParm>(this, kSmoothScaleParmID);
    if (own == nullptr)
        return nullptr;
    char name[256];
    std::snprintf(name, sizeof name, kSmoothNames[axis], parent->GetInternalName());
    own->ISmoothScale(parent, name, 1, kSmoothScaleCode, this, kParmHidden, mGeom, nullptr, axis, z[0], z[1],
                      z[2], z[3]);
    SetCenter(own, mOrigin);
    AddParm(own, false);
    auto* copy = Make<QESmoothScaleParm>(this, kSmoothScaleParmID);
    if (copy == nullptr) {
        DeleteParm(own);
        return nullptr;
    }
    // The copy keeps the two computed bounds but in the opposite pair: 5.998, 8.002, 99, 100
    // becomes -100, -99, 5.998, 8.002.
    const float c[4] = {z[3] == 100.0f ? -100.0f : z[2], z[3] == 100.0f ? -99.0f : z[3],
                        z[3] == 100.0f ? z[0] : 99.0f, z[3] == 100.0f ? z[1] : 100.0f};
    std::snprintf(name, sizeof name, kSmoothNames[axis], GetInternalName());
    copy->ISmoothScale(this, name, 1, kSmoothScaleCode, parent, kParmHidden, parent->mGeom, nullptr, axis,
                       c[0], c[1], c[2], c[3]);
    SetCenter(copy, mOrigin);
    copy->mFlags |= kParmFlipped;
    parent->AddParm(copy, false);
    return own;
}

QEParm* QEActor3D::CreateCurve()
{
    if (!HasJointParent(this))
        return nullptr;
    auto* curve = Make<QECurveParm>(this, kCurveParmID);
    if (curve == nullptr)
        return nullptr;
    // Unlike joints and twists, a curve gets no copy on the parent, though the parent is still
    // passed to it.
    curve->ICurveParm(mParent, "curve", 1, kQEActor3DJointsCurveCode, this, 0, mGeom);
    AddParm(curve, true);
    curve->SetValueAllKeys(1.0f);
    curve->SetInitValue(1.0f);
    curve->SetTrackingScale(0.02f);
    curve->SetInitTrackingScale(0.02f);
    return curve;
}

QEParm* QEActor3D::FindItsJointTwistByCode(int code) const
{
    // Codes 30 to 35 are accepted; 34, for example, asks for twisty. The copies that children's
    // joints leave on this actor carry the same codes, so name and flag are tested too.
    if (code < kQEActor3DJointsJointCode || code > kQEActor3DJointsTwistCode + 2)
        return nullptr;
    const char* name = kOwnNames[code - kQEActor3DJointsJointCode];
    QEParm* found = nullptr;
    QEForEachChannel(this, [&](QEParm* p) {
        if (found == nullptr && QEIsDeformerParm(p) && p->GetChannelCode() == code &&
            std::strcmp(p->GetInternalName(), name) == 0 && (p->mFlags & kParmFlipped) == 0)
            found = p;
    });
    return found;
}

bool QEIsCompanion(const QEParm* candidate, const QEDeformerParm* channel)
{
    if (candidate == nullptr || channel == nullptr || !QEIsDeformerParm(candidate))
        return false;
    // The type test above must come first, since this cast does no checking. Flags are not
    // compared, so either side of a pair recognises the other.
    const auto* d = static_cast<const QEDeformerParm*>(candidate);
    return d->GetChannelCode() == channel->GetChannelCode() && d->GetActor() == channel->GetOtherActor() &&
           d->GetOtherActor() == channel->GetActor();
}

QEDeformerParm* FindOtherJoint(QEActor3D* actor, QEDeformerParm* channel)
{
    if (actor == nullptr || channel == nullptr)
        return nullptr;
    QEDeformerParm* found = nullptr;
    // To find the other half of a pair, actor has to be the one holding it, that is channel's
    // other actor. The first match is kept.
    QEForEachChannel(actor, [&](QEParm* p) {
        if (found == nullptr && QEIsCompanion(p, channel))
            found = static_cast<QEDeformerParm*>(p);
    });
    return found;
}

void setDeformCenter(void* channel, void* centre)
{
    auto* object = static_cast<QESceneObject*>(channel);
    if (object == nullptr || centre == nullptr || !QEIsDeformerParm(object))
        return;
    auto* d = static_cast<QEDeformerParm*>(object);
    // A flipped copy is left alone, and zones are not recalculated here.
    if ((d->mFlags & kParmFlipped) == 0)
        SetCenter(d, *static_cast<const VERTEX*>(centre));
}

void QEActor3D::RecenterJoints(const VERTEX* centre)
{
    if (mFigure == nullptr || centre == nullptr)
        return;
    for (int32_t a = 1; a <= mFigure->mActorList.Count(); ++a) {
        QEActor3D* actor = mFigure->mActorList.NthItem(a);
        if (actor == nullptr)
            continue;
        QEForEachChannel(actor, [&](QEParm* p) {
            if (!QEIsDeformerParm(p))
                return;
            auto* d = static_cast<QEDeformerParm*>(p);
            const bool flipped = (d->mFlags & kParmFlipped) != 0;
            // Picks both sides of this actor's joint with its parent: its own unflipped channels
            // and the flipped copies naming it as other actor. For a forearm that is the joint at
            // the upper arm; the flipped copies it holds for the hand keep their centre.
            if ((d->GetActor() == this && !flipped) || (d->GetOtherActor() == this && flipped)) {
                SetCenter(d, *centre);
                d->RecalcZones();
            }
        });
    }
}

void copyFlippedJointInfo(void* channel, void* joint)
{
    auto* object = static_cast<QESceneObject*>(channel);
    auto* src = static_cast<QEDeformerParm*>(joint);
    if (object == nullptr || src == nullptr || !object->IsKindOf(QESceneObject::kJointKind))
        return;
    auto* c = static_cast<QEDeformerParm*>(object);
    const int code = c->GetChannelCode();
    // Channels that are not src's companion pass through unchanged, so actorCopyFlippedJointInfo
    // can hand over the actor's whole list.
    if (code >= kQEActor3DJointsJointCode && code <= kQEActor3DJointsTwistCode + 2 && QEIsCompanion(c, src))
        c->CopyFlippedDataFrom(src);
}

void copyFlippedScaleInfo(void* channel, void* smoothScale)
{
    auto* object = static_cast<QESceneObject*>(channel);
    auto* src = static_cast<QESmoothScaleParm*>(smoothScale);
    if (object == nullptr || src == nullptr || !object->IsKindOf(QESceneObject::kSmoothScaleKind))
        return;
    auto* c = static_cast<QESmoothScaleParm*>(object);
    if (!QEIsCompanion(c, src))
        return;
    // When neither side is marked, the flag is placed now, because setDeformCenter and
    // RecenterJoints need it to tell the sides apart.
    if ((c->mFlags & kParmFlipped) == 0 && (src->mFlags & kParmFlipped) == 0) {
        // The copy is the one held by the parent of the other's owner, as creation sets it.
        QEActor3D* srcOwner = src->GetActor();
        if (srcOwner != nullptr && c->GetActor() == srcOwner->mParent)
            c->mFlags |= kParmFlipped;
        else
            src->mFlags |= kParmFlipped;
    }
    // The pair computed for src becomes the opposite pair of c. From 5.998, 8.002, 99, 100 c gets
    // -100, -99, 5.998, 8.002; from -100, -99, 2, 3 it gets 2, 3, 99, 100. If both ends of src
    // hold the markers, so do those of c.
    const float* z = src->mZones4;
    if (z[0] != -100.0f)
        c->SetZones(-100.0f, -99.0f, z[0], z[1]);
    else if (z[3] != 100.0f)
        c->SetZones(z[2], z[3], 99.0f, 100.0f);
    else
        c->SetZones(-100.0f, -99.0f, 99.0f, 100.0f);
    // With no active sphere on src, the sphere of c stays as it was.
    if (src->SphereActive()) {
        auto* zone = static_cast<QESphereZone*>(src->CurrentSphereZone());
        c->SetSphereFactors(zone->mInner, zone->mOuter, true);
    }
    // Comes last so that it works from the new zones and sphere factors.
    c->RecalcZones();
}

void actorCopyFlippedJointInfo(void* actor, void* joint)
{
    if (auto* a = static_cast<QEActor3D*>(actor))
        QEForEachChannel(a, [&](QEParm* p) { copyFlippedJointInfo(p, joint); });
}

void actorCopyFlippedScaleInfo(void* actor, void* smoothScale)
{
    if (auto* a = static_cast<QEActor3D*>(actor))
        QEForEachChannel(a, [&](QEParm* p) { copyFlippedScaleInfo(p, smoothScale); });
}

void QEActor3D::RecalcDeforms()
{
    QEForEachChannel(this, [](QEParm* parm) {
        if (!parm->IsKindOf(kDeformerChannelKind))
            return;
        // A channel of that kind that is not a QEDeformerParm is skipped by the cast.
        if (QEDeformerParm* deformer = dynamic_cast<QEDeformerParm*>(parm))
            deformer->RecalcZones();
    });
}
