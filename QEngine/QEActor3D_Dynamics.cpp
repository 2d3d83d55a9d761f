// The per-actor steps of a dynamics drag (chain building, goals, damped spring-like turns, the
// weighted sub-steps and writing the turn into the rotation channels) and dynamic-parent capture
// and recalculation.
// Points are row vectors (p x M); world points in world units; angles radians unless named degrees.
// The turn axis d1 x d2 is kept as it is but made unit length for the rotation matrix, which
// would otherwise scale the bone by the sine of the angle.
#include "QEngine/QEActor3D.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEDynamicParentParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>

// The dragged actor. StartDynamics sets its goal; every other link in the chain chases the origin
// of its chain child instead, so CalcEndPoint, SetupForDynamics and FindGoal compare against this
// pointer.
QEActor3D* gDynamicsActor = nullptr;
// Number of the current sub-step, 1 to 4. CalcForces and ApplyForces use half strength up to 2 and
// full strength above; UpdateCompositeVelocity picks its weight by it, so it must be set before
// those three run.
int32_t gRungeKuttaLevel = 0;

namespace {

const uint32_t kActorDynamicParentCapture = 0x800000;
// Exactly half of the constant below: it turns an angle in radians into half that angle in
// degrees.
const float kDegFromRadHalf = 28.64788818359375f;
const float kQEActor3DDynamicsDegFromRad = 57.2957763671875f;

VERTEX Times(const VERTEX& p, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, m);
    return out;
}

VERTEX QEActor3DDynamicsSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

VERTEX Normalised(const VERTEX& v)
{
    const float r = MATH_FastSqrtInv(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * r, v.y * r, v.z * r};
}

// Translate(-o) x m x Translate(o): m turned about the point o.
void AboutOrigin(const VERTEX& o, float m[4][4])
{
    // With row vectors the leftmost matrix acts first: o moves to zero, m turns, o moves back. The
    // product goes through t, so no multiplication writes over a matrix it is still reading.
    float to[4][4], back[4][4], t[4][4];
    MAT_Translate(-o.x, -o.y, -o.z, to);
    MAT_Translate(o.x, o.y, o.z, back);
    MAT_Concat4x4(to, m, t);
    MAT_Concat4x4(t, back, m);
}

// inverseWorld x turn x fullWorld x Translate(f): a local turn and a world translation.
void WorldStep(const QEActor3D* a, const float turn[4][4], const VERTEX& f, float out[4][4])
{
    // A world point is taken into the actor's own space, turned there, brought back to world and
    // then shifted by f. With an identity turn the whole reduces to the shift by f.
    float t[4][4], u[4][4];
    MAT_Concat4x4(a->mInverseWorldMatrix, turn, t);
    MAT_Concat4x4(t, a->mFullWorldMatrix, u);
    MAT_ConcatTranPost(u, f.x, f.y, f.z, out);
}

// The translation channels of the capture: a camera's dolly channels when it is the scene's
// current camera hanging from a figure's part, else codes 4, 5 and 6; missing ones null.
void TranslationChannels(const QEActor3D* a, QEParm* out[3])
{
    const bool dolly = a->mScene != nullptr && a->mScene->mCurrentCamera != nullptr &&
                       static_cast<const QEActor3D*>(a->mScene->mCurrentCamera) == a &&
                       a->mParent != nullptr && a->mParent->mFigure != nullptr;
    static const char* const kDolly[3] = {"dollyX", "dollyY", "dollyZ"};
    // An actor may lack some of the three channels, so callers test each entry for null before
    // using it.
    for (int i = 0; i < 3; ++i)
        out[i] = dolly ? a->FindParmByInternalName(kDolly[i]) : a->FindParmByCode(4 + i);
}

}  // namespace

// ==== the drag =================================================================================

// The actor owns the channel a dependency recording drives: its dynamics must not move it.
static bool DrivesRecording(const QEActor3D* a)
{
    const QEDependencyRecorder* recorder = QEParm::DependencyRecorder();
    return recorder != nullptr && recorder->mDriving != nullptr && recorder->mDriving->GetActor() == a;
}

// A link does nothing in a step when it is locked and not selected, outside the chain, or drives
// a dependency recording.
static bool SkipsStep(const QEActor3D* a)
{
    // Being selected outweighs the lock, so a locked link that is selected still takes part.
    return (a->mDynamicsLock != 0 && !a->IsSelected()) || a->mInDynamicsChain == 0 || DrivesRecording(a);
}

void QEActor3D::AddDynamicChainKey()
{
    if (gMovie == nullptr)
        return;
    gMovie->AddKey(this, 0);
    // Climbs while the parents are free to move. The first locked or recording-driven link ends
    // the walk and gets no key, nor does anything above it.
    for (QEActor3D* a = mParent; a != nullptr; a = a->mParent) {
        if (a->mDynamicsLock != 0 || DrivesRecording(a))
            break;
        if (a->mInDynamicsChain == 1)
            gMovie->AddKey(a, 0);
    }
}

void QEActor3D::StartDynamics(float dx, float dy, float dz)
{
    // Must come before CalcEndPoint, which picks the dragged actor's branch by this pointer.
    gDynamicsActor = this;
    const VERTEX kept = mEndPoint;
    CalcEndPoint();
    // The goal is the end point in world space plus the drag offset: an end at (1, 2, 0) dragged
    // by (0.5, 0, 0) gives the goal (1.5, 2, 0).
    const VERTEX end = Times(mEndPoint, mFullWorldMatrix);
    mDynamicsGoal = {end.x + dx, end.y + dy, end.z + dz};
    if (mScene != nullptr)
        mScene->NotifyHandler(kEventDynamicsStarted);
    // The computed end served to place the goal; the actor's own local end point is put back after
    // the handler has run.
    mEndPoint = kept;
}

void QEActor3D::ContinueDynamics()
{
    if (mScene != nullptr)
        mScene->NotifyHandler(kEventRedrawViews);
}

void QEActor3D::CalcEndPoint()
{
    if (this == gDynamicsActor) {
        // These five parts keep the end point they already have, rather than taking the origin of
        // a child.
        for (const char* name : {"BODY", "hip", "head", "lHand", "rHand"})
            if (strInternalNameMatch(GetInternalName(), name))
                return;
        // Other dragged parts end where their first child begins, provided both are body parts;
        // otherwise the end point stays as it was.
        QEActor3D* child =
            mChildList->Count() > 0 ? dynamic_cast<QEActor3D*>(mChildList->NthItem(1)) : nullptr;
        if (child == nullptr || GetType() != kBodyPartID || child->GetType() != kBodyPartID)
            return;
        child->GetOrigin(&mEndPoint);
        return;
    }
    // A link with several children must aim at the one leading down to the dragged actor, hence
    // mDynamicsChild and not the first child.
    if (mInDynamicsChain != 0 && mDynamicsChild != nullptr)
        mDynamicsChild->GetOrigin(&mEndPoint);
}

void QEActor3D::MakeDynamicsChain()
{
    // The chain is linked upwards from the dragged actor: each link above points down to the one
    // below it through mDynamicsChild, and the dragged actor, being the lowest, has none.
    mInDynamicsChain = 1;
    mDynamicsChild = nullptr;
    QEActor3D* link = mParent;
    if (link == nullptr)
        return;
    link->mInDynamicsChain = 1;
    link->mDynamicsChild = this;
    // A locked parent is still a member of the chain, because its end point anchors the link
    // below, but the climb stops at it.
    if (link->mDynamicsLock != 0)
        return;
    while (link->mParent != nullptr) {
        QEActor3D* parent = link->mParent;
        // The climb ends below the figure's root by locking the last link, so a drag does not
        // carry the root along. With C dragged under B, under A, under the root, C, B and A join,
        // A becomes locked and the root stays out. A root that is also the link's mInkyParent is
        // let through.
        if (link->mFigure != nullptr && parent == link->mFigure->mRootActor && parent != link->mInkyParent) {
            link->mDynamicsLock = 1;
            return;
        }
        parent->mInDynamicsChain = 1;
        parent->mDynamicsChild = link;
        link = parent;
        if (link->mDynamicsLock != 0)
            return;
    }
}

void QEActor3D::SetupForDynamics()
{
    if (mInDynamicsChain == 0)
        return;
    // Saved before CalcEndPoint may replace it; AbsorbDynamicsMatrix puts it back when the drag
    // step is written out.
    mOriginalEndPoint = mEndPoint;
    if (this != gDynamicsActor)
        CalcEndPoint();
    // Done for locked links too, before the return below: FindGoal of the link underneath reads
    // this end point as its anchor.
    mWorldEndPoint = Times(mEndPoint, mFullWorldMatrix);
    // The mPrev pair is the base of the step. ApplyForces starts from it for every trial, and
    // ApplyCompositeVelocity moves it on.
    mPrevWorldOrigin = mWorldOrigin;
    mPrevWorldEndPoint = mWorldEndPoint;
    if (mDynamicsLock != 0 && !IsSelected())
        return;
    MAT_Identity(mDynamicsMatrix);
    // The sums must start at zero, since UpdateCompositeVelocity adds to them.
    mCompositeVelocity = {0, 0, 0};
    mCompositeAngle = 0.0f;
}

void QEActor3D::FindGoal()
{
    if (SkipsStep(this))
        return;
    // The origin is held at the parent's end. Without a parent the anchor is the origin itself, so
    // the holding pull in CalcForces comes to zero.
    mDynamicsAnchor = mParent != nullptr ? mParent->mWorldEndPoint : mWorldOrigin;
    // ApplyForces changes the neighbours' positions read here, so goals have to be found again
    // before the forces of the next sub-step.
    if (this != gDynamicsActor && mDynamicsChild != nullptr)
        mDynamicsGoal = mDynamicsChild->mWorldOrigin;
}

void QEActor3D::CalcForces()
{
    if (SkipsStep(this))
        return;
    const VERTEX o = mOrigin;
    // End and goal are brought into the space of mOrigin, so that the axis and angle describe a
    // local turn, as WorldStep expects.
    const VERTEX e = Times(mWorldEndPoint, mInverseWorldMatrix);
    const VERTEX g = Times(mDynamicsGoal, mInverseWorldMatrix);
    const VERTEX d1 = Normalised(QEActor3DDynamicsSub(e, o));
    const VERTEX d2 = Normalised(QEActor3DDynamicsSub(g, o));
    // The cross product gives the axis from the present direction to the wanted one, and the dot
    // product the cosine of the angle between them.
    mDynamicsAxis = {d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z, d1.x * d2.y - d1.y * d2.x};
    float c = d1.x * d2.x + d1.y * d2.y + d1.z * d2.z;
    if (c < 0.8f)
        c = 0.8f;  // one sub-step turns by at most acos 0.8
    const float angle = std::fabs(c - 1.0f) <= 1e-6f ? 0.0f : std::acos(c);
    // Damping: a fifth of the turn is left out. At the limit, acos 0.8 is about 0.644 rad, so the
    // stored angle is about 0.515 rad, or 29.5 degrees; the first two sub-steps build their matrix
    // with half of that.
    mDynamicsAngle = angle * 0.8f;
    // mDynamicsAngle keeps the full angle even when the matrix gets half of it, because
    // UpdateCompositeVelocity weights full values. A NaN angle fails this comparison and falls
    // into the branch without a turn.
    if (std::fabs(mDynamicsAngle) >= 1e-5f) {
        // Half the turn in the first two sub-steps, the whole turn in the last two.
        const float degrees =
            mDynamicsAngle * (gRungeKuttaLevel <= 2 ? kDegFromRadHalf : kQEActor3DDynamicsDegFromRad);
        const VERTEX axis = Normalised(mDynamicsAxis);
        MAT_AxisRot(&axis, degrees, mDynamicsMatrix);
    } else {
        mDynamicsAngle = 0.0f;
        // A unit axis rather than zero: ApplyCompositeVelocity normalises the axis of the last
        // sub-step, and the summed angle can be non-zero even when this one is not.
        mDynamicsAxis = {0, 0, 1};
        MAT_Identity(mDynamicsMatrix);
    }
    // One pull draws the end to its goal, the other the origin to its anchor, and 0.15 of their
    // sum is the shift. With the goal 2 units ahead on x and the anchor 1 unit behind, that is
    // 0.15 * (2 - 1) = 0.15.
    const VERTEX pull = QEActor3DDynamicsSub(mDynamicsGoal, mWorldEndPoint);
    const VERTEX hold = QEActor3DDynamicsSub(mDynamicsAnchor, mWorldOrigin);
    mDynamicsTranslation = {0.15f * (pull.x + hold.x), 0.15f * (pull.y + hold.y), 0.15f * (pull.z + hold.z)};
    // The matrix is centred here once, so ApplyForces can pass it straight to WorldStep.
    AboutOrigin(o, mDynamicsMatrix);
}

void QEActor3D::ApplyForces()
{
    if (SkipsStep(this))
        return;
    // Halves the shift alone: CalcForces has already halved the turn inside the matrix for the
    // same sub-steps.
    const float share = gRungeKuttaLevel > 2 ? 1.0f : 0.5f;
    const VERTEX f = {mDynamicsTranslation.x * share, mDynamicsTranslation.y * share,
                      mDynamicsTranslation.z * share};
    float m[4][4];
    WorldStep(this, mDynamicsMatrix, f, m);
    // Trial positions are computed from the start of the step, not from the previous trial, so the
    // sub-steps do not pile up.
    mWorldOrigin = Times(mPrevWorldOrigin, m);
    mWorldEndPoint = Times(mPrevWorldEndPoint, m);
}

void QEActor3D::UpdateCompositeVelocity()
{
    if (SkipsStep(this))
        return;
    // The weights 1/6, 1/3, 1/3 and 1/6 add up to 1, giving a weighted mean. Angles of 0.3, 0.2,
    // 0.2 and 0.1 give 0.05 + 0.067 + 0.067 + 0.017 = 0.2. Other levels add nothing.
    float weight = 0.0f;
    if (gRungeKuttaLevel == 1 || gRungeKuttaLevel == 4)
        weight = 1.0f / 6.0f;
    else if (gRungeKuttaLevel == 2 || gRungeKuttaLevel == 3)
        weight = 1.0f / 3.0f;
    else
        return;
    mCompositeVelocity.x += weight * mDynamicsTranslation.x;
    mCompositeVelocity.y += weight * mDynamicsTranslation.y;
    mCompositeVelocity.z += weight * mDynamicsTranslation.z;
    mCompositeAngle += weight * mDynamicsAngle;
}

void QEActor3D::UpdateCompositeVelocity_Euler()
{
    if (SkipsStep(this))
        return;
    // Replaces the sums instead of adding, so one evaluation of the forces makes the whole step.
    mCompositeVelocity = mDynamicsTranslation;
    mCompositeAngle = mDynamicsAngle;
}

void QEActor3D::ApplyCompositeVelocity()
{
    if (mDynamicsLock != 0 || mInDynamicsChain == 0)
        return;
    if (std::fabs(mCompositeAngle) >= 1e-5f) {
        // The angle is the mean over the sub-steps, but the axis is that of the last CalcForces.
        const VERTEX axis = Normalised(mDynamicsAxis);
        MAT_AxisRot(&axis, mCompositeAngle * kQEActor3DDynamicsDegFromRad, mDynamicsMatrix);
    } else
        MAT_Identity(mDynamicsMatrix);
    float turn[4][4], m[4][4];
    // Only the copy is centred on the origin. mDynamicsMatrix has to stay a plain rotation,
    // because AbsorbDynamicsMatrix combines it with the local matrix.
    MAT_Copy(mDynamicsMatrix, turn);
    AboutOrigin(mOrigin, turn);
    WorldStep(this, turn, mCompositeVelocity, m);
    // Both pairs of positions end up equal, ready as the base of a further step.
    mPrevWorldOrigin = Times(mPrevWorldOrigin, m);
    mPrevWorldEndPoint = Times(mPrevWorldEndPoint, m);
    mWorldOrigin = mPrevWorldOrigin;
    mWorldEndPoint = mPrevWorldEndPoint;
}

void QEActor3D::AbsorbDynamicsMatrix()
{
    if (SkipsStep(this))
        return;
    long order[3] = {0, 1, 2};
    QEParm* rot[3] = {nullptr, nullptr, nullptr};
    GetGimbal(order, &rot[0], &rot[1], &rot[2]);
    float m[4][4];
    if ((mFlags & kActorOwnOrientation) == 0) {
        // Row vectors meet the new turn first and the existing local matrix after it.
        MAT_Concat4x4(mDynamicsMatrix, mLocalMatrix, m);
    } else {
        float l0[4][4], t[4][4], lPrime[4][4], c[4][4];
        MAT_Copy(mLocalMatrix, l0);
        // The translation is cleared so that the rotation part alone is carried into the
        // orientation's frame.
        l0[3][0] = l0[3][1] = l0[3][2] = 0.0f;
        MAT_ConcatTranPost(mInvOrientationMatrix, -mOrigin.x, -mOrigin.y, -mOrigin.z, t);
        MAT_Concat4x4(t, l0, c);
        MAT_Concat4x4(c, mOrientationMatrix, lPrime);
        // The turn is wrapped between the inverse orientation and the orientation, which expresses
        // it in the same frame as lPrime before the two are joined.
        MAT_Concat4x4(mInvOrientationMatrix, mDynamicsMatrix, t);
        MAT_Concat4x4(t, mOrientationMatrix, c);
        MAT_Concat4x4(c, lPrime, m);
    }
    MAT_Copy(m, mDynamicsMatrix);
    const int32_t axes[3] = {static_cast<int32_t>(order[0]), static_cast<int32_t>(order[1]),
                             static_cast<int32_t>(order[2])};
    float angles[3] = {0, 0, 0};
    MAT_FindGimbalRotsSmart(mDynamicsMatrix, angles, axes, mRotation.x, mRotation.y, mRotation.z);
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(angles[i]) < 1e-5f)
            angles[i] = 0.0f;
        // angles follows the rotation order while rot is indexed by axis. With the order 2, 0, 1
        // the first angle goes to rot[2].
        QEParm* p = axes[i] >= 0 && axes[i] < 3 ? rot[axes[i]] : nullptr;
        if (p == nullptr)
            continue;
        // Written so that the channel shows the angle after its value operations.
        float own = p->GetValue();
        // Reads the value without its operations. The former flag is put back, so an outer
        // suspension survives.
        if (mScene != nullptr) {
            const bool saved = mScene->mValueOpsSuspended;
            mScene->mValueOpsSuspended = true;
            own = p->GetValue();
            mScene->mValueOpsSuspended = saved;
        }
        const float current = p->GetValue();
        // Takes off what the operations add: with 10 stored, 12 shown and a wanted angle of 30, it
        // writes 28. Without a scene both readings agree and the angle is written as it is.
        p->SetValue(own - current + angles[i]);
    }
    mEndPoint = mOriginalEndPoint;
}

// ==== dynamic-parent capture ===================================================================

void QEActor3D::BeginDynamicParentCapture()
{
    mFlags |= kActorDynamicParentCapture;
    mDynamicParent = 1;
    QEParm* channels[3];
    TranslationChannels(this, channels);
    // Keys run over the whole movie: 30 frames give 0 to 29. Without a movie just frame 0 is
    // covered.
    const int last = gMovie != nullptr ? gMovie->GetNumbFrames() - 1 : 0;
    for (QEParm* p : channels)
        if (p != nullptr)
            p->AddKeyRange(0, last);
}

void QEActor3D::AbsorbWorldspaceTrans()
{
    if (mParent == nullptr)
        return;
    float underParent[4][4];
    // World times the inverse of the parent's world is the placement the actor needs under that
    // parent to stay where it is. Its translation is in row 3.
    MAT_Concat4x4(mFullWorldMatrix, mParent->mInverseWorldMatrix, underParent);
    // The channels are raised by the difference alone: 5 needed on x with 3 in the local matrix
    // adds 2.
    VERTEX delta = {underParent[3][0] - mLocalMatrix[3][0], underParent[3][1] - mLocalMatrix[3][1],
                    underParent[3][2] - mLocalMatrix[3][2]};
    if ((mFlags & kActorOwnOrientation) != 0) {
        // Only the linear part turns the offset: delta x M - 0 x M.
        const VERTEX zero = {0, 0, 0};
        const VERTEX a = Times(delta, mOrientationMatrix);
        const VERTEX b = Times(zero, mOrientationMatrix);
        delta = QEActor3DDynamicsSub(a, b);
    }
    QEParm* channels[3];
    TranslationChannels(this, channels);
    const float parts[3] = {delta.x, delta.y, delta.z};
    for (int i = 0; i < 3; ++i)
        if (channels[i] != nullptr)
            channels[i]->SetValue(channels[i]->GetValue() + parts[i]);
}

void QEActor3D::EndDynamicParentCapture()
{
    mFlags &= ~kActorDynamicParentCapture;
    mDynamicParent = 0;
}

// ==== dynamic-parent recalculation ==============================================================

namespace {
QEDynamicParentParm* DynamicParentChannel(const QEActor3D* a)
{
    // Null both when the channel is missing and when it is of another type; the callers do nothing
    // in that case.
    return dynamic_cast<QEDynamicParentParm*>(a->FindParmByCode(QEDynamicParentParm::kChannelCode));
}
}  // namespace

void QEActor3D::BeginDynamicParentRecalculation()
{
    if (QEDynamicParentParm* channel = DynamicParentChannel(this)) {
        mDynamicParent = 1;
        channel->baked = false;
    }
}

void QEActor3D::EndDynamicParentRecalculation()
{
    // mDynamicParent stays at 1 here, whereas EndDynamicParentCapture sets it to 0.
    if (QEDynamicParentParm* channel = DynamicParentChannel(this))
        channel->baked = true;
}

void QEActor3D::StuffDynamicsParentParm(float x, float y, float z)
{
    QEDynamicParentParm* channel = DynamicParentChannel(this);
    if (mParent == nullptr || channel == nullptr)
        return;
    // The world translation is borrowed for the calculation and restored at the end. An early
    // return added between the two would leave the actor at the passed position.
    const float remembered[3] = {mFullWorldMatrix[3][0], mFullWorldMatrix[3][1], mFullWorldMatrix[3][2]};
    mFullWorldMatrix[3][0] = x;
    mFullWorldMatrix[3][1] = y;
    mFullWorldMatrix[3][2] = z;
    float underParent[4][4];
    MAT_Concat4x4(mFullWorldMatrix, mParent->mInverseWorldMatrix, underParent);
    VERTEX delta = {underParent[3][0] - mLocalMatrix[3][0], underParent[3][1] - mLocalMatrix[3][1],
                    underParent[3][2] - mLocalMatrix[3][2]};
    if ((mFlags & kActorOwnOrientation) != 0) {
        const VERTEX zero = {0, 0, 0};
        delta = QEActor3DDynamicsSub(Times(delta, mOrientationMatrix), Times(zero, mOrientationMatrix));
    }
    if ((mFlags & kActorDynamicParentCapture) != 0) {
        QEParm* channels[3];
        TranslationChannels(this, channels);
        const float parts[3] = {delta.x, delta.y, delta.z};
        for (int i = 0; i < 3; ++i)
            if (channels[i] != nullptr)
                channels[i]->SetValue(channels[i]->GetValue() + parts[i]);
        channel->baked = false;
        // During a capture the offset goes into the translation channels, so this channel is
        // zeroed and the offset is not held in both.
        channel->SetTranslation(0.0f, 0.0f, 0.0f);
        channel->baked = true;
    } else {
        // Outside a capture the offset is stored here and baked is left alone; the recalculation's
        // begin and end calls switch it.
        channel->SetTranslation(delta.x, delta.y, delta.z);
    }
    for (int i = 0; i < 3; ++i)
        mFullWorldMatrix[3][i] = remembered[i];
}
