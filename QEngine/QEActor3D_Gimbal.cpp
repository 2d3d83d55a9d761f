// An actor's rotation order (the list order of its rotation channels) and the joint deformers
// that follow it: changing the order while restructuring both sides' joint, twist and smooth-scale
// channels, guessing it from the bone, the in-memory and file orders of the axis channels, joint
// alignment along the bone and the space point beside it.
//
// SetGimbal(order, create, curveMode)
//   rotation channels moved into the order        smooth scale: axis = order[0] (or made)
//   axis channels (twist of order[0], joints) made when missing, put in reverse order, re-named
//   their parent-side copies put in order, re-named
//   curve mode: joints of the bend axes deleted, the curve channel set to 1
//   AutoAlignJoints when anything was made; the active smooth scale; smooth scales before the
//   axis channels on both sides; MatchJointsToGimbals
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QESmoothScaleParm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char kQEActor3DGimbalSrc[] = "QEngine/QEActor3D_Gimbal";
const int kJointCode = 30, kTwistCode = 33, kQEActor3DGimbalSmoothScaleCode = 36, kCurveCode = 45;
const char* const kJointNames[3] = {"jointx", "jointy", "jointz"};
const char* const kTwistNames[3] = {"twistx", "twisty", "twistz"};
const char* const kJointCopyNames[3] = {"%s_jointx", "%s_jointy", "%s_jointz"};
const char* const kTwistCopyNames[3] = {"%s_twistx", "%s_twisty", "%s_twistz"};

bool ValidAxis(long a)
{
    return a >= 0 && a <= 2;
}

int32_t Position(const QEActor3D* actor, QESceneObject* channel)
{
    return channel != nullptr && actor->mParmList != nullptr ? actor->mParmList->FindIndex(channel) : 0;
}

void MoveTo(QEActor3D* actor, QESceneObject* channel, int32_t position)
{
    if (channel != nullptr && actor != nullptr && actor->mParmList != nullptr)
        actor->mParmList->MoveToIndex(channel, position);
}

// The axis channel of an axis: its twist, else its joint (own channels only).
QEParm* AxisChannel(const QEActor3D* actor, long axis)
{
    if (!ValidAxis(axis))
        return nullptr;
    QEParm* twist = actor->FindItsJointTwistByCode(kTwistCode + static_cast<int>(axis));
    return twist != nullptr ? twist : actor->FindItsJointTwistByCode(kJointCode + static_cast<int>(axis));
}

// The other-side copy of an axis channel in the list of `holder`.
QEParm* CopyOf(QEActor3D* holder, QEParm* channel)
{
    return channel != nullptr && QEIsDeformerParm(channel)
               ? FindOtherJoint(holder, static_cast<QEDeformerParm*>(channel))
               : nullptr;
}

void Reinit(QEParm* channel, QEActor3D* owner, const char* name, int code, const VERTEX& centre)
{
    auto* joint = dynamic_cast<QEJointParm*>(channel);
    if (joint == nullptr)
        return;
    joint->IJoint(joint->GetOtherActor(), name, 1, code, owner, static_cast<int>(joint->mFlags), owner->mGeom,
                  nullptr, 270.0f, 180.0f, 90.0f, 0.0f, 0.0f, 0.1f);
    joint->mCenter[0] = centre.x;
    joint->mCenter[1] = centre.y;
    joint->mCenter[2] = centre.z;
}

void Recalc(QEParm* channel)
{
    if (channel != nullptr && QEIsDeformerParm(channel))
        static_cast<QEDeformerParm*>(channel)->RecalcZones();
}

bool IsSmoothScale(const QESceneObject* channel)
{
    return channel != nullptr && channel->IsKindOf(QESceneObject::kSmoothScaleKind);
}

// Smooth scales of the actor's list before its axis channels: first each to the end, then each
// to the first axis channel's place. The cursor advances over the changing list as it stands.
void OrderSmoothScales(QEActor3D* actor)
{
    BDynamicArray<QESceneObject*>* list = actor->mParmList;
    if (list == nullptr)
        return;
    for (int32_t cursor = 1; cursor <= list->Count(); ++cursor) {
        QESceneObject* channel = list->NthItem(cursor);
        if (IsSmoothScale(channel))
            list->MoveToIndex(channel, list->Count());
    }
    // The first axis channel's place: an absent x channel counts as 0, absent y or z are left out.
    int32_t i = Position(actor, AxisChannel(actor, 0));
    for (long axis = 1; axis <= 2; ++axis) {
        const int32_t p = Position(actor, AxisChannel(actor, axis));
        if (p > 0 && p < i)
            i = p;
    }
    if (i < 1)
        i = 1;
    for (int32_t cursor = 1; cursor <= list->Count(); ++cursor) {
        QESceneObject* channel = list->NthItem(cursor);
        if (!IsSmoothScale(channel))
            continue;
        if (i == list->Count())
            break;
        list->MoveToIndex(channel, i);
        ++i;
    }
}

// Moves the three axis channels to m, m + 1, m + 2 in the given axis order (m the smallest of
// their places, at least 1); nothing when a rotation or an axis channel is missing.
void ArrangeAxisChannels(QEActor3D* actor, bool reverse)
{
    if (actor == nullptr)
        return;
    long order[3];
    QEParm* rot[3];
    actor->GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    if (rot[0] == nullptr || rot[1] == nullptr || rot[2] == nullptr)
        return;
    QEParm* channel[3] = {AxisChannel(actor, order[0]), AxisChannel(actor, order[1]),
                          AxisChannel(actor, order[2])};
    if (channel[0] == nullptr || channel[1] == nullptr || channel[2] == nullptr)
        return;
    int32_t m = Position(actor, channel[0]);
    for (QEParm* c : channel)
        m = std::min(m, Position(actor, c));
    m = std::max(m, 1);
    for (int k = 0; k < 3; ++k)
        MoveTo(actor, channel[reverse ? 2 - k : k], m + k);
}

// (r - 90, r + 180, r + 90, r), each in 0 .. 360.
void AlignAngles(QEParm* channel, float r)
{
    auto* joint = dynamic_cast<QEJointParm*>(channel);
    if (joint == nullptr)
        return;
    auto wrap = [](float a) { return a >= 360.0f ? a - 360.0f : a < 0.0f ? a + 360.0f : a; };
    joint->SetJointAngles(wrap(r - 90.0f), wrap(r + 180.0f), wrap(r + 90.0f), r);
}

float Coordinate(const VERTEX& v, long axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// One active smooth scale: the first towards the parent, else the first of code 36.
void ActivateOneSmoothScale(QEActor3D* actor, QEActor3D* parent)
{
    QESmoothScaleParm* active = nullptr;
    QEForEachChannel(actor, [&](QEParm* p) {
        if (active == nullptr && IsSmoothScale(p) &&
            static_cast<QEDeformerParm*>(p)->GetOtherActor() == parent)
            active = static_cast<QESmoothScaleParm*>(p);
    });
    if (active == nullptr) {
        QEForEachChannel(actor, [&](QEParm* p) {
            if (active == nullptr && IsSmoothScale(p) &&
                p->GetChannelCode() == kQEActor3DGimbalSmoothScaleCode)
                active = static_cast<QESmoothScaleParm*>(p);
        });
    }
    QEForEachChannel(actor, [&](QEParm* p) {
        if (IsSmoothScale(p))
            static_cast<QESmoothScaleParm*>(p)->mPreScale = p == active;
    });
}

}  // namespace

// ---- changing the order --------------------------------------------------------------------------

int QEActor3D::SetGimbal(long a, long b, long c, bool create, bool curveMode)
{
    long order[3] = {a, b, c};
    return SetGimbal(order, create, curveMode);
}

int QEActor3D::SetGimbal(const long* order, bool create, bool curveMode)
{
    if (order == nullptr)
        return 3;
    long current[3];
    QEParm* rot[3];
    GetGimbal(current, &rot[0], &rot[1], &rot[2]);
    if (!create && order[0] == current[0] && order[1] == current[1] && order[2] == current[2])
        return 2;
    if (rot[0] == nullptr || rot[1] == nullptr || rot[2] == nullptr)
        return 3;
    if (create && !curveMode) {
        if (QEParm* curve = FindParmByCode(kCurveCode))
            DeleteParm(curve);
    }

    // Rotation channels into the new order at the current first one's place.
    if (!ValidAxis(current[0]))
        return 3;
    const int32_t k = Position(this, rot[current[0]]);
    if (k <= 0)
        return 3;
    for (int i = 0; i < 3; ++i) {
        if (ValidAxis(order[i]))
            MoveTo(this, rot[order[i]], k + i);
    }

    // The smooth scale towards the parent follows the first axis.
    QESmoothScaleParm* smooth = nullptr;
    QEForEachChannel(this, [&](QEParm* p) {
        if (IsSmoothScale(p) && p->GetActor() == this &&
            static_cast<QEDeformerParm*>(p)->GetOtherActor() == mParent)
            smooth = static_cast<QESmoothScaleParm*>(p);
    });
    if (smooth != nullptr)
        smooth->mAxis = static_cast<int32_t>(order[0]);
    else if (create && mParent != nullptr && ValidAxis(order[0]))
        CreateSmoothScale(static_cast<int>(order[0]));

    // Missing axis channels: a twist for the first axis, joints for the others.
    bool realign = false;
    QEParm* axis[3] = {AxisChannel(this, 0), AxisChannel(this, 1), AxisChannel(this, 2)};
    for (int a = 0; a < 3 && create; ++a) {
        if (axis[a] != nullptr || (curveMode && !(a == 0 && order[0] == 0)))
            continue;
        axis[a] = order[0] == a ? CreateTwist(a) : CreateJoint(a);
        realign = true;
    }

    // The parent-side copies, found through the x channel's other actor.
    QEActor3D* other = axis[0] != nullptr ? static_cast<QEDeformerParm*>(axis[0])->GetOtherActor() : nullptr;
    QEParm* copy[3] = {nullptr, nullptr, nullptr};
    if (other != nullptr) {
        for (int a = 0; a < 3; ++a)
            copy[a] = CopyOf(other, axis[a]);
    }

    const bool allAxes = axis[0] != nullptr && axis[1] != nullptr && axis[2] != nullptr;
    const bool validOrder = ValidAxis(order[0]) && ValidAxis(order[1]) && ValidAxis(order[2]);
    bool skipInit = false;
    if (allAxes && !curveMode && validOrder) {
        int32_t m = std::max(
            1, std::min({Position(this, axis[0]), Position(this, axis[1]), Position(this, axis[2])}));
        MoveTo(this, axis[order[2]], m);
        MoveTo(this, axis[order[1]], m + 1);
        MoveTo(this, axis[order[0]], m + 2);
        if (create) {
            const long t = order[0], j1 = order[1], j2 = order[2];
            Reinit(axis[t], this, kTwistNames[t], kTwistCode + static_cast<int>(t), mOrigin);
            Reinit(axis[j1], this, kJointNames[j1], kJointCode + static_cast<int>(j1), mOrigin);
            Reinit(axis[j2], this, kJointNames[j2], kJointCode + static_cast<int>(j2), mOrigin);
            realign = true;
        }
        if (other != nullptr && copy[0] != nullptr && copy[1] != nullptr && copy[2] != nullptr) {
            int32_t n = std::max(
                1, std::min({Position(other, copy[0]), Position(other, copy[1]), Position(other, copy[2])}));
            MoveTo(other, copy[order[0]], n);
            MoveTo(other, copy[order[1]], n + 1);
            MoveTo(other, copy[order[2]], n + 2);
            if (!create) {
                skipInit = true;
            } else {
                char name[256];
                const long t = order[0];
                std::snprintf(name, sizeof name, kTwistCopyNames[t], GetName());
                Reinit(copy[t], other, name, kTwistCode + static_cast<int>(t), mOrigin);
                for (int i = 1; i <= 2; ++i) {
                    const long j = order[i];
                    std::snprintf(name, sizeof name, kJointCopyNames[j], GetName());
                    Reinit(copy[j], other, name, kJointCode + static_cast<int>(j), mOrigin);
                }
                realign = true;
            }
        }
    }

    if (!skipInit) {
        if (create) {
            for (int a = 0; a < 3; ++a) {
                Recalc(axis[a]);
                Recalc(copy[a]);
            }
        }
        if (curveMode && ValidAxis(order[0])) {
            const long t = order[0];
            if (axis[t] != nullptr && axis[t]->GetChannelCode() != kTwistCode + t)
                Reinit(axis[t], this, kTwistNames[t], kTwistCode + static_cast<int>(t), mOrigin);
            for (int i = 1; i <= 2; ++i) {
                const long j = order[i];
                if (!ValidAxis(j) || axis[j] == nullptr)
                    continue;
                QEActor3D* holder = static_cast<QEDeformerParm*>(axis[j])->GetOtherActor();
                if (QEParm* c = CopyOf(holder, axis[j]))
                    holder->DeleteParm(c);
                DeleteParm(axis[j]);
                axis[j] = nullptr;
            }
            QEParm* curve = FindParmByCode(kCurveCode);
            if (curve == nullptr)
                curve = CreateCurve();
            if (curve != nullptr)
                curve->SetValueAllKeys(1.0f);
        }
    }

    if (realign)
        AutoAlignJoints(false);

    ActivateOneSmoothScale(this, mParent);
    OrderSmoothScales(this);
    if (mParent != nullptr)
        OrderSmoothScales(mParent);
    MatchJointsToGimbals(this);
    return order[0] != current[0] ? 1 : 0;
}

void QEActor3D::GuessProperGimbal()
{
    const float dx = std::fabs(mEndPoint.x - mOrigin.x), dy = std::fabs(mEndPoint.y - mOrigin.y),
                dz = std::fabs(mEndPoint.z - mOrigin.z);
    long order[3] = {1, 2, 0};
    if (dx > dy && dx > dz) {
        order[0] = 0;
        order[1] = 1;
        order[2] = 2;
    } else if (dz > dy && dz > dx) {
        order[0] = 2;
        order[1] = 1;
        order[2] = 0;
    }
    const bool underRoot = mFigure != nullptr && mParent != nullptr && mParent == mFigure->mRootActor;
    SetGimbal(order, !underRoot, false);
    AutoAlignJoints(true);
    mInitOriginalOrigin = mOrigin;
    mInitOriginalEndPoint = mEndPoint;
}

void MatchJointsToGimbals(QEActor3D* actor)
{
    ArrangeAxisChannels(actor, false);
}

void ReverseJointsFromGimbals(QEActor3D* actor)
{
    ArrangeAxisChannels(actor, true);
}

// ---- alignment along the bone --------------------------------------------------------------------

void QEActor3D::AutoAlignJoints(bool alignOrientation)
{
    long order[3];
    GetGimbal(order, nullptr, nullptr, nullptr);
    long t = order[0];
    if (!ValidAxis(t)) {
        PB_CallAssert_(kQEActor3DGimbalSrc, __LINE__);
        t = 0;
    }
    const float o = Coordinate(mOrigin, t), e = Coordinate(mEndPoint, t);
    const bool positive = o <= e;
    // Reference angles of the joints of x, y, z by the twist axis and the bone's direction.
    static const float kReference[3][2][3] = {
        {{0, 225, 225}, {0, 45, 45}},    // twist x: +x, -x
        {{315, 0, 315}, {135, 0, 135}},  // twist y
        {{45, 315, 0}, {225, 135, 0}},   // twist z
    };
    QEParm* axis[3] = {AxisChannel(this, 0), AxisChannel(this, 1), AxisChannel(this, 2)};
    auto centre = [this](QEParm* p) {
        auto* d = static_cast<QEDeformerParm*>(p);
        d->mCenter[0] = mOrigin.x;
        d->mCenter[1] = mOrigin.y;
        d->mCenter[2] = mOrigin.z;
    };
    if (QEParm* twist = axis[t]) {
        centre(twist);
        if (auto* joint = dynamic_cast<QEJointParm*>(twist)) {
            joint->mTwistStart = o;
            joint->mTwistEnd = e;
        }
    }
    for (int i = 1; i <= 2; ++i) {
        const long j = ValidAxis(order[i]) ? order[i] : -1;
        if (j < 0 || axis[j] == nullptr)
            continue;
        centre(axis[j]);
        AlignAngles(axis[j], kReference[t][positive ? 0 : 1][j]);
    }
    if (alignOrientation)
        AlignOrientationToChild();
    for (QEParm* p : axis) {
        if (p != nullptr && p->GetActor() != nullptr)
            Recalc(p);
    }
    if (mFigure == nullptr)
        return;
    for (QEParm* p : axis) {
        if (p == nullptr || !p->IsKindOf(QESceneObject::kJointKind))
            continue;
        for (int32_t a = 1; a <= mFigure->mActorList.Count(); ++a)
            actorCopyFlippedJointInfo(mFigure->mActorList.NthItem(a), p);
    }
}

void QEActor3D::MakeSpacePoint()
{
    const float dx = mEndPoint.x - mOrigin.x, dy = mEndPoint.y - mOrigin.y, dz = mEndPoint.z - mOrigin.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    const float inv = squared > 0.0f ? 1.0f / std::sqrt(squared) : 0.0f;
    const float ux = dx * inv, uy = dy * inv, uz = dz * inv;
    VERTEX cross;
    if (std::fabs(dz) <= std::fabs(dx) && std::fabs(dz) <= std::fabs(dy))
        cross = {uy, -ux, 0.0f};  // u x e_z
    else if (std::fabs(dy) <= std::fabs(dx))
        cross = {-uz, 0.0f, ux};  // u x e_y
    else
        cross = {0.0f, uz, -uy};  // u x e_x
    mSpacePoint.x = static_cast<float>((mOrigin.x + mEndPoint.x) * 0.5 + 0.15 * cross.x);
    mSpacePoint.y = static_cast<float>((mOrigin.y + mEndPoint.y) * 0.5 + 0.15 * cross.y);
    mSpacePoint.z = static_cast<float>((mOrigin.z + mEndPoint.z) * 0.5 + 0.15 * cross.z);
}
