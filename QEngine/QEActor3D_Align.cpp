// Turning an actor so that its bone points somewhere, always ending in channel values: back onto
// recorded world points after the hierarchy changed, by an extra rotation absorbed into its
// rotation channels, and by a dragged bone tip.
#include "QEngine/QEActor3D.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// MAT_AxisRot is handed degrees and MAT_Rotate radians, so a factor is needed for each direction.
constexpr float kDegFromRad = 57.2957763671875f;
constexpr float kRadFromDeg = 0.017453292f;

VERTEX QEActor3DAlignSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
VERTEX QEActor3DAlignAdd(const VERTEX& a, const VERTEX& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
VERTEX QEActor3DAlignScale(const VERTEX& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
VERTEX Cross(const VERTEX& a, const VERTEX& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
VERTEX Normalise(const VERTEX& a)
{
    return QEActor3DAlignScale(a, MATH_FastSqrtInv(Dot(a, a)));
}
// Flushes rounding residue to an exact zero so that it does not end up in a channel or tilt an
// axis: 0.000004 becomes 0, 0.00002 is kept.
float Snap(float v)
{
    return std::fabs(static_cast<double>(v)) < 1e-5 ? 0.0f : v;
}
VERTEX SnapAll(const VERTEX& a)
{
    return {Snap(a.x), Snap(a.y), Snap(a.z)};
}
// A test per component, not of the length. Used on cross products of unit vectors, where it means
// parallel or opposite; the caller tells the two apart by the sign of the dot product.
bool Tiny(const VERTEX& a)
{
    return std::fabs(a.x) < 1e-5f && std::fabs(a.y) < 1e-5f && std::fabs(a.z) < 1e-5f;
}
// Rounding can push the dot product of two unit vectors to something like 1.0000001, for which
// acos would return NaN.
float ClampedAcos(float c)
{
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}
VERTEX Transform(const VERTEX& p, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, m);
    return out;
}
// Projected onto the plane normal to the unit vector t, normalised and snapped.
VERTEX AcrossBone(const VERTEX& v, const VERTEX& t)
{
    // Removes the part of v that lies along t, which is correct while t has unit length. With t =
    // (0,1,0), v = (3,4,0) loses (0,4,0) and normalises to (1,0,0).
    return SnapAll(Normalise(QEActor3DAlignSub(v, QEActor3DAlignScale(t, Dot(v, t)))));
}

// Rotation about a unit axis by radians; the identity below 1e-5.
void TurnAbout(const VERTEX& axis, float radians, float out[4][4])
{
    if (std::fabs(radians) < 1e-5f)
        MAT_Identity(out);
    else
        MAT_AxisRot(&axis, radians * kDegFromRad, out);
}

// The world axis least aligned with t.
VERTEX LeastAlignedAxis(const VERTEX& t)
{
    const float ax = std::fabs(t.x), ay = std::fabs(t.y), az = std::fabs(t.z);
    // The smallest component of a unit vector is at most about 0.58, so a cross product of t with
    // this axis cannot vanish. Ties go to x, then y: t = (0,0,1) gives the x axis.
    if (ax <= ay && ax <= az)
        return {1, 0, 0};
    return ay <= az ? VERTEX{0, 1, 0} : VERTEX{0, 0, 1};
}

// (inv x Translate(-o)) x r x orientation, r without translation.
void IntoOrientation(const QEActor3D* a, float r[4][4])
{
    // r is both input and output, so its rotation is copied before the last product overwrites it.
    float r0[4][4], t[4][4], u[4][4];
    MAT_Copy(r, r0);
    r0[3][0] = r0[3][1] = r0[3][2] = 0.0f;
    MAT_ConcatTranPost(a->mInvOrientationMatrix, -a->mOrigin.x, -a->mOrigin.y, -a->mOrigin.z, t);
    MAT_Concat4x4(t, r0, u);
    MAT_Concat4x4(u, a->mOrientationMatrix, r);
}

// inv x r x orientation.
void ConjugateByOrientation(const float inv[4][4], const float orient[4][4], float r[4][4])
{
    float t[4][4];
    // The first product reads r into a temporary; the second may then overwrite it.
    MAT_Concat4x4(inv, r, t);
    MAT_Concat4x4(t, orient, r);
}

// The angles (degrees, in gimbal order) written to the rotation channels, missing ones skipped.
void WriteGimbalAngles(QEActor3D* actor, const float r[4][4])
{
    long order[3] = {0, 1, 2};
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    actor->GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    const int32_t axes[3] = {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]),
                             static_cast<int32_t>(order[2])};
    // angles is indexed by position in the gimbal order, rot by axis. With the order 2, 0, 1,
    // angles[0] belongs to rot[2].
    float angles[3] = {0, 0, 0};
    MAT_FindGimbalRotsSmart(r, angles, axes, actor->mRotation.x, actor->mRotation.y, actor->mRotation.z);
    for (int i = 0; i < 3; ++i) {
        if (axes[i] >= 0 && axes[i] < 3 && rot[axes[i]] != nullptr)
            rot[axes[i]]->SetValue(Snap(angles[i]));
    }
}

QEParm* TranslationParm(const QEActor3D* actor, int axis)
{
    static const char* const kNames[3] = {"xtran", "ytran", "ztran"};
    // The internal name is tried first, then the codes 4, 5 and 6 for x, y and z. The result can
    // still be null, so callers test it.
    QEParm* p = actor->FindParmByInternalName(kNames[axis]);
    return p != nullptr ? p : actor->FindParmByCode(4 + axis);
}

bool ChainBusy(const QEInkyChain* chain)
{
    return chain != nullptr && (chain->flags & kInkyBusy) != 0;
}

}  // namespace

// ==== world end-point alignment ==================================================================

int QEActor3D::AlignToWorldSpaceEndPointsRecursively(bool busyChainsOnly, bool translate)
{
    // Marks each visited actor as changed, including those that the busy-chain filter below leaves
    // unaligned. The filter does not stop the walk: children are visited either way.
    SetChanged(true);
    if (!busyChainsOnly || ChainBusy(mInkyChain) || ChainBusy(mGoalInkyChain)) {
        PlaceSpacePoints(&mWorldOrigin, &mWorldEndPoint, &mWorldSpacePoint);
        DoWorldEndPointAlignment(translate, false, nullptr, nullptr);
    }
    // The list counts from 1. Children come after their parent because each alignment inverts the
    // parent's world matrix, which must already be up to date. An entry that is not a QEActor3D is
    // skipped.
    for (int32_t i = 1; mChildList != nullptr && i <= mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(mChildList->NthItem(i)))
            child->AlignToWorldSpaceEndPointsRecursively(busyChainsOnly, translate);
    }
    return 0;
}

// Finds the rotation in parent space as two turns: one swings the rest bone onto the target
// direction, the other rolls about that direction until the space point faces the wanted side. The
// result goes either into the world matrices (matrixOnly) or into the channels. Null newOrigin or
// newEndPoint falls back to the recorded point.
void QEActor3D::DoWorldEndPointAlignment(bool translate, bool matrixOnly, VERTEX* newOrigin,
                                         VERTEX* newEndPoint)
{
    const bool goalOffItsParent = (mInkyFlags & kInkyGoal) != 0 && mParent != mNonInkyParent;
    const bool mayMove = translate || goalOffItsParent;
    // BODY without translate gets no rotation: r stays the identity and delta stays zero.
    const bool body = !translate && actorInternalNameMatch(this, const_cast<char*>("BODY"));
    const VERTEX o = mOrigin, e = mEndPoint, s = mSpacePoint;

    float invParent[4][4];
    MAT_Identity(invParent);
    if (mParent != nullptr)
        MAT_Inverse(4, mParent->mWorldMatrix, invParent);
    VERTEX delta = {0, 0, 0};
    float r[4][4];
    MAT_Identity(r);
    if (!body) {
        // Converts the points from world to parent space in place. Afterwards the three members
        // and the caller's points no longer hold world coordinates, so they must be filled again
        // before another alignment.
        for (VERTEX* p : {&mWorldOrigin, &mWorldEndPoint, &mWorldSpacePoint, newOrigin, newEndPoint}) {
            if (p != nullptr)
                *p = Transform(*p, invParent);
        }
        const VERTEX wantedOrigin = newOrigin != nullptr ? *newOrigin : mWorldOrigin;
        delta = QEActor3DAlignSub(wantedOrigin, o);
        // The new origin counts as the bone's start when the actor may move and both new points
        // are given; otherwise the bone is aimed from the recorded origin.
        const VERTEX boneStart =
            mayMove && newOrigin != nullptr && newEndPoint != nullptr ? *newOrigin : mWorldOrigin;
        const VERTEX boneEnd = newEndPoint != nullptr ? *newEndPoint : mWorldEndPoint;
        const VERTEX d = SnapAll(Normalise(QEActor3DAlignSub(e, o)));
        const VERTEX t = SnapAll(Normalise(QEActor3DAlignSub(boneEnd, boneStart)));

        float r1[4][4];
        // The cross product is the turn axis and the dot product gives the angle. For d = (0,1,0)
        // and t = (1,0,0) the axis is (0,0,-1) and the angle 90 degrees. Parallel or opposite
        // directions give no axis, hence the separate branch.
        const VERTEX a = Cross(d, t);
        if (Tiny(a)) {
            if (Dot(d, t) < 0.0f)  // exactly against the rest bone: a half turn across it
                TurnAbout(Normalise(Cross(t, LeastAlignedAxis(t))), kMathPiF, r1);
            else
                MAT_Identity(r1);
        } else {
            TurnAbout(Normalise(a), ClampedAcos(Dot(d, t)), r1);
        }

        // The origin and space point are carried through the first turn, so the roll is measured
        // from where the swing has left them.
        const VERTEX o1 = Transform(o, r1), s1 = Transform(s, r1);
        const VERTEX sideStart = mayMove && newOrigin != nullptr ? *newOrigin : mWorldOrigin;
        // u is the side the actor now faces and h the side wanted. Both are perpendicular to t, so
        // the turn between them runs about the bone and keeps the direction reached by r1.
        const VERTEX u = AcrossBone(QEActor3DAlignSub(s1, o1), t);
        const VERTEX h = AcrossBone(QEActor3DAlignSub(mWorldSpacePoint, sideStart), t);
        float r2[4][4];
        const VERTEX uh = Cross(u, h);
        if (Tiny(uh) && Dot(u, h) < 0.0f)
            TurnAbout(t, kMathPiF, r2);  // opposite sides: a half turn about the bone
        else
            TurnAbout(Normalise(Tiny(uh) ? u : uh), ClampedAcos(Dot(u, h)), r2);
        // The swing comes first and the roll second; the roll was measured on the swung bone, so
        // the order cannot be exchanged.
        MAT_Concat4x4(r1, r2, r);
    }

    if (matrixOnly) {
        float p[4][4], step[4][4], m[4][4];
        MAT_Identity(p);
        if (mParent != nullptr)
            MAT_Copy(mParent->mWorldMatrix, p);
        // An actor that may not move is put back on its own origin after the turn, so it pivots in
        // place.
        const VERTEX to = mayMove ? QEActor3DAlignAdd(o, delta) : o;
        // Builds world to parent space, origin to zero, rotation, origin to its new place, and
        // back to world. Appending this to both world matrices moves the actor without touching a
        // channel.
        MAT_ConcatTranPost(invParent, -o.x, -o.y, -o.z, step);
        MAT_Concat4x4(step, r, m);
        MAT_ConcatTranPost(m, to.x, to.y, to.z, step);
        MAT_Concat4x4(step, p, m);
        MAT_Concat4x4(mWorldMatrix, m, mWorldMatrix);
        MAT_Concat4x4(mFullWorldMatrix, m, mFullWorldMatrix);
        return;
    }
    if (!body) {
        // Rotation channels of such an actor work in its own orientation frame, so r is converted
        // before it is split into angles.
        if ((mFlags & kActorOwnOrientation) != 0)
            IntoOrientation(this, r);
        WriteGimbalAngles(this, r);
    }
    if (body ? goalOffItsParent : mayMove) {
        // The values replace the channels' contents and are offsets from mOrigin: a wanted origin
        // of (3,5,0) with mOrigin at (1,5,0) writes 2, 0, 0.
        const float v[3] = {delta.x, delta.y, delta.z};
        for (int k = 0; k < 3; ++k) {
            if (QEParm* p = TranslationParm(this, k))
                p->SetValue(v[k]);
        }
    }
    // Rebuilds local before world from the new channel values; the children's alignment reads this
    // world matrix.
    CalcLocalMat();
    CalcWorldMat();
}

// ==== rotation absorption ========================================================================

void QEActor3D::AbsorbAdditionalRotMat(float r[4][4], bool addKey, bool skipFirstAxis)
{
    // The present channel angles are composed into one matrix, r is applied after it, and the
    // product is split into angles again in the same gimbal order. r may be conjugated in place,
    // so the caller's matrix can differ afterwards.
    long order[3] = {0, 1, 2};
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    // The channel a dependency recording drives is the one being edited: it is not absorbed into.
    const QEDependencyRecorder* recorder = QEParm::DependencyRecorder();
    // An emptied slot also leaves that channel's present angle out of q, and its share of the
    // result is not written.
    const bool recording = recorder != nullptr && recorder->mDriving != nullptr;
    for (QEParm*& channel : rot)
        if (recording && channel == recorder->mDriving)
            channel = nullptr;
    if (IsIdOfKind(mTypeId, kZoneActorKind) && mParent != nullptr &&
        (mParent->mFlags & kActorOwnOrientation) != 0)
        ConjugateByOrientation(mParent->mInvOrientationMatrix, mParent->mOrientationMatrix, r);

    // This one flag is forced for the reads and writes below and restored at the end. An early
    // return in between would leave the scene with the forced setting.
    const uint32_t savedLayerFlag = mScene != nullptr ? mScene->mFlags & kSceneCurrentLayerOnly : 0;
    if (mScene != nullptr) {
        QEAnimationLayer* layer = mScene->CurrentLayer();
        if (layer != nullptr && layer->mEditType == QEAnimationLayer::kAdd)
            mScene->mFlags &= ~kSceneCurrentLayerOnly;
        else
            mScene->mFlags |= kSceneCurrentLayerOnly;
    }

    float q[4][4], turn[4][4];
    MAT_Identity(q);
    for (int i = 0; i < 3; ++i) {
        const long axis = order[i];
        if (axis < 0 || axis > 2 || rot[axis] == nullptr)
            continue;
        // Appends each turn in gimbal order, the order the split below uses as well. Axis 1 picks
        // the letter 'y'.
        MAT_Rotate("xyz"[axis], rot[axis] -> GetValue() * kRadFromDeg, turn);
        MAT_Concat4x4(q, turn, q);
    }
    if ((mFlags & kActorOwnOrientation) != 0)
        ConjugateByOrientation(mInvOrientationMatrix, mOrientationMatrix, r);
    float n[4][4];
    MAT_Concat4x4(q, r, n);
    const int32_t axes[3] = {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]),
                             static_cast<int32_t>(order[2])};
    float angles[3] = {0, 0, 0};
    MAT_FindGimbalRotsSmart(n, angles, axes, mRotation.x, mRotation.y, mRotation.z);
    const int frame = gMovie != nullptr ? static_cast<int>(gMovie->GetCurrentFrame()) : 0;
    // With skipFirstAxis the first angle is still computed but not written; the other two are not
    // adjusted to make up for it.
    for (int i = skipFirstAxis ? 1 : 0; i < 3; ++i) {
        QEParm* p = axes[i] >= 0 && axes[i] < 3 ? rot[axes[i]] : nullptr;
        if (p == nullptr)
            continue;
        // Written so that the channel shows the angle after its value operations.
        float own = 0.0f;
        // Reads the channel with value operations suspended, restoring the previous setting rather
        // than clearing it so that an outer suspension survives.
        if (mScene != nullptr && !recording) {
            const bool saved = mScene->mValueOpsSuspended;
            mScene->mValueOpsSuspended = true;
            own = p->GetValue();
            mScene->mValueOpsSuspended = saved;
        } else {
            own = p->GetValue();
        }
        // The difference between raw and shown value offsets the target. Raw 10 shown as 15 with a
        // target of 40 writes 35, which an operation adding 5 shows as 40. While recording, both
        // reads are alike and the angle is written as it is.
        const float current = p->GetValue();
        p->SetValue(own - current + Snap(angles[i]));
        if (addKey)
            p->AddKey(frame);
    }
    // Puts back the saved flag alone, so other scene flags changed meanwhile are kept.
    if (mScene != nullptr)
        mScene->mFlags = (mScene->mFlags & ~kSceneCurrentLayerOnly) | savedLayerFlag;
}

// ==== dragging the bone tip ======================================================================

namespace {
// Shared by all actors. A bone pointing nearly against the sight line does not compute a new axis
// and turns about this one.
VERTEX limbRotAxis = {0, 0, 0};  // kept from one drag step to the next

VERTEX ScreenPoint(const VERTEX& p, const float screen[4][4])
{
    return Transform(p, screen);
}
}  // namespace

void QEActor3D::RotateByDisplacedEndPoint(float dx, float dy, float dz, float twist)
{
    // Turns the actor so that its tip follows a world-space drag of (dx, dy, dz). When the drag
    // runs along the bone on screen it hardly defines a turn, so twist supplies the angle instead.
    VERTEX q = mEndPoint;
    if ((mFlags & kActorOwnOrientation) == 0) {
        const bool plus = actorInternalNameMatch(this, const_cast<char*>("chest")) ||
                          actorInternalNameMatch(this, const_cast<char*>("head")) ||
                          actorInternalNameMatch(this, const_cast<char*>("lHand"));
        const bool minus = actorInternalNameMatch(this, const_cast<char*>("hip")) ||
                           actorInternalNameMatch(this, const_cast<char*>("rHand"));
        QEActor3D* first = mChildList != nullptr && mChildList->Count() > 0
                               ? dynamic_cast<QEActor3D*>(mChildList->NthItem(1))
                               : nullptr;
        if (plus || minus) {
            long order[3] = {0, 1, 2};
            GetGimbal(order, nullptr, nullptr, nullptr);
            // For these named parts the tip is set along the first gimbal axis, at a distance
            // equal to the bounds' extent there. The bounds must be current before they are read.
            CalcBounds();
            const int axis = order[0] >= 0 && order[0] <= 2 ? static_cast<int>(order[0]) : 0;
            const float extent = (&mBoundsMax.x)[axis] - (&mBoundsMin.x)[axis];
            // The distance is at least 0.1, so a flat part still has a bone direction: an extent
            // of 0.04 puts the tip 0.1 from the origin. mEndPoint is not changed here.
            q = mOrigin;
            (&q.x)[axis] += (plus ? 1.0f : -1.0f) * std::max(0.1f, extent);
        } else if (first != nullptr && !actorInternalNameMatch(this, const_cast<char*>("BODY")) &&
                   !first->IsKindOf(kPropKind) && first->GetType() != kCameraID) {
            // The first child's origin serves as the tip and is also stored in mEndPoint, so a
            // drag updates the actor's bone end. BODY is excluded, as are a prop or camera as
            // first child.
            q = first->mOrigin;
            mEndPoint = q;
        }
    }

    float a[4][4];
    MAT_Concat4x4(mScaleMatrix, mWorldMatrix, a);
    VERTEX o1 = Transform(mOrigin, a), q1 = Transform(q, a);
    VERTEX target = QEActor3DAlignAdd(q1, VERTEX{dx, dy, dz});
    // Without a camera the sight direction is world +z.
    VERTEX h = {0, 0, 0}, k = {0, 0, 1};
    if (mScene != nullptr && mScene->mCurrentCamera != nullptr) {
        h = Transform(h, mScene->mCurrentCamera->CamWorldMat());
        k = Transform(k, mScene->mCurrentCamera->CamWorldMat());
    }
    // Subtracting the camera's position and adding o1 gives a point one camera z step from the
    // bone's origin. As a point it can go through the same parent-space transform as the others.
    k = QEActor3DAlignAdd(QEActor3DAlignSub(k, h), o1);

    float sd = 0.0f;
    if (mScene != nullptr) {
        const VERTEX s0 = ScreenPoint(o1, mScene->mScreenMatrix), s1 = ScreenPoint(q1, mScene->mScreenMatrix);
        const VERTEX s2 = ScreenPoint(target, mScene->mScreenMatrix);
        const VERTEX v = Normalise(VERTEX{s2.x - s1.x, s2.y - s1.y, 0.0f});
        const VERTEX w = Normalise(VERTEX{s1.x - s0.x, s1.y - s0.y, 0.0f});
        // Cosine between drag and bone on screen: near 1 the tip is pulled outward along the bone,
        // near -1 back towards the origin. Without a scene it stays 0.
        sd = Dot(v, w);
    }

    float invParent[4][4];
    MAT_Identity(invParent);
    if (mParent != nullptr)
        MAT_Inverse(4, mParent->mWorldMatrix, invParent);
    q1 = Transform(q1, invParent);
    target = Transform(target, invParent);
    o1 = Transform(o1, invParent);
    k = Transform(k, invParent);
    const VERTEX sight = Normalise(QEActor3DAlignSub(k, o1));
    const VERTEX bone = Normalise(QEActor3DAlignSub(q1, o1));
    const VERTEX wanted = Normalise(QEActor3DAlignSub(target, o1));
    VERTEX axis = Normalise(Cross(bone, wanted));
    // The plain drag turns by half the angle between the present and wanted directions: 30 degrees
    // apart gives a turn of 15.
    const float half = ClampedAcos(Dot(bone, wanted)) / 2.0f;
    // Cosine between bone and sight line; 0.95 corresponds to about 18 degrees.
    const float c = Dot(bone, sight);

    float angle = half;
    VERTEX about = axis;
    // Outward drag along the bone, or a bone nearly against the sight line: twist takes over.
    // Above 0.95 the bone runs along the sight line and the plain turn stays.
    if ((c <= 0.95f && sd > 0.85f) || c <= -0.95f) {
        if (c > -0.95f)
            limbRotAxis = Normalise(Cross(wanted, sight));
        angle = twist * -0.025f;
        // Between 0.85 and 0.95 axis and angle are blended so the turn does not jump. With sd =
        // 0.9, w is 0.5; half = 0.1 and twist = 20 (-0.5 radians) then give -0.2.
        if (sd < 0.95f && c > -0.95f) {
            const float w = (sd - 0.85f) / 0.1f;
            limbRotAxis = Normalise(
                QEActor3DAlignAdd(axis, QEActor3DAlignScale(QEActor3DAlignSub(limbRotAxis, axis), w)));
            angle = half + (angle - half) * w;
        }
        about = limbRotAxis;
    } else if (c > -0.95f && c <= 0.95f && sd < -0.85f) {
        // The inward drag mirrors the outward one: twist has the opposite sign, and the blend runs
        // from -0.85 to -0.95, so sd = -0.9 again weighs 0.5.
        limbRotAxis = Normalise(Cross(wanted, sight));
        angle = twist * 0.025f;
        if (sd > -0.95f) {
            const float w = (sd + 0.85f) / -0.1f;
            limbRotAxis = Normalise(
                QEActor3DAlignAdd(axis, QEActor3DAlignScale(QEActor3DAlignSub(limbRotAxis, axis), w)));
            angle = half + (angle - half) * w;
        }
        about = limbRotAxis;
    }
    float r[4][4];
    MAT_AxisRot(&about, angle * kDegFromRad, r);

    if (mScene != nullptr && (mScene->mFlags & kSceneSetupMode) != 0 && mTypeId == kBodyPartID) {
        float m[4][4], t[4][4];
        // In setup mode a body part's bone is transformed rather than its channels, so the turn is
        // wrapped in translations that make it pivot about mOrigin.
        MAT_Translate(-mOrigin.x, -mOrigin.y, -mOrigin.z, t);
        MAT_Concat4x4(t, r, m);
        MAT_ConcatTranPost(m, mOrigin.x, mOrigin.y, mOrigin.z, m);
        TransformBone(m, true, true);
    } else {
        // Passes no key request, and all three gimbal axes may be written.
        AbsorbAdditionalRotMat(r, false, false);
    }
    ApplyParms();
}
