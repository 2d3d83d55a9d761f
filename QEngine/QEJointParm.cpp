/*
 * Deforms an actor's vertices around a joint shared with another actor: a bend turns them about
 * the joint centre, a twist about one axis along a span. Set-up calls turn each vertex's position
 * into a weight, from four angles for a bend or from a start and end for a twist, and pass it
 * through the zones. DoVertMunge later finds the joint angle from the two actors' world matrices
 * and turns each vertex by its weighted share. Weights are cached, so angles, centre, zones or
 * geometry that change need a recalculation first, and the vertex count must still match. Copy,
 * mirror and undo calls move the settings between channels and snapshots.
 */
#include "QEngine/QEJointParm.h"

#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"

#include <algorithm>
#include <cmath>

// Static, so one lock serves all joints: vertex passes of different joints also run one at a time.
std::mutex QEJointParm::sDoVertMungeCritSec;

namespace {

const double kQEJointParmDegToRad = kTruncatedPi / 180.0;
const QESceneObject::ID kCurveKind = 0x2180000;

// A kind can be several bits, and all of them must be set; a plain non-zero test would also accept
// objects sharing just one bit. Null is of no kind.
bool IsKind(const QESceneObject* o, QESceneObject::ID kind)
{
    return o != nullptr && (o->GetType() & kind) == kind;
}

// Eases from 0 at a to 1 at b with level slopes at both ends: with a = 0, b = 1 and x = 0.25 the
// result is 0.0625 * 2.5 = 0.15625.
float SmoothStep(float a, float b, float x)
{
    if (x < a)
        return 0.0f;
    if (x >= b)
        return 1.0f;
    // Keeps the division below from a vanishing span. With a equal to b, one of the two tests
    // above has already returned.
    if (b - a < 1e-10f)
        return 0.0f;
    const float t = (x - a) / (b - a);
    return t * t * (3.0f - 2.0f * t);
}

// Row-vector product helpers: out = a x b.
void Mul(const float a[4][4], const float b[4][4], float out[4][4])
{
    MAT_Concat4x4(a, b, out);
}

// Angles stay in degrees throughout the callers and turn into radians only here. Axis 0, 1 or 2
// becomes 'x', 'y' or 'z'.
void Rot(int axis, double degrees, float out[4][4])
{
    MAT_Rotate('x' + axis, static_cast<float>(degrees * kQEJointParmDegToRad), out);  // axes by letter
}

void Tran(const float c[3], float sign, float out[4][4])
{
    MAT_Translate(sign * c[0], sign * c[1], sign * c[2], out);
}

// Works through a separate output vertex, so callers can assign the result back to the vertex they
// passed in.
VERTEX QEJointParmThrough(const VERTEX& v, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&v, &out, 1, m);
    return out;
}

// t in 0..2 folded back above 1 (linear), or the smooth tent over thirds.
float Tent(float t, int algorithm, float s)
{
    if (algorithm == 0) {
        if (t > 1.0f)
            t = 2.0f - t;
        return t * s;
    }
    // Here t runs from 0 to 3: it rises over the first third, stays at 1 over the second and falls
    // over the last, so t = 2.5 gives SmoothStep(0.5) = 0.5.
    const float f =
        t > 2.0f ? SmoothStep(0.0f, 1.0f, 3.0f - t) : (t <= 1.0f ? SmoothStep(0.0f, 1.0f, t) : 1.0f);
    return f * std::sqrt(s);
}

// True when no joint or curve channel follows the channel in the owner's list: that joint undoes
// the actor's whole rotation.
bool IsLastJoint(QEActor3D* owner, const QESceneObject* channel)
{
    // Set when the scan meets the channel and cleared by a joint or curve after it. In a list of
    // joint A, a channel of another kind and joint B, A gives false and B true. A channel absent
    // from the list gives false.
    bool lastJoint = false;
    BDynamicArray<QESceneObject*>* list = owner->GetParmList();
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        QESceneObject* p = list->NthItem(i);
        if (p == channel) {
            lastJoint = true;
        } else if (lastJoint && (IsKind(p, QESceneObject::kJointKind) || IsKind(p, kCurveKind))) {
            lastJoint = false;
            break;
        }
    }
    return lastJoint;
}

// The counter-rotation of the whole actor about the centre: its gimbal angles undone in reverse
// order, in the owner's orientation frame.
void ActorCounterRotation(const int32_t order[3], const float angles[3], const float center[3],
                          const QEActor3D* owner, float k[4][4])
{
    float t1[4][4], t2[4][4];
    float r0[4][4], r1[4][4], r2[4][4];
    Rot(order[2], -angles[2], r2);
    Rot(order[1], -angles[1], r1);
    Rot(order[0], -angles[0], r0);
    // Row vectors meet the leftmost matrix first, so the last gimbal turn is undone first: the
    // inverse of r0 r1 r2 is the product of their inverses in reverse order.
    Mul(r2, r1, t1);
    Mul(t1, r0, t2);
    float before[4][4], after[4][4], tc[4][4];
    Tran(center, -1.0f, before);
    Tran(center, 1.0f, after);
    if ((owner->mFlags & kActorOwnOrientation) != 0) {
        Mul(owner->mInvOrientationMatrix, before, tc);
        MAT_Copy(tc, before);
        Mul(after, owner->mOrientationMatrix, tc);
        MAT_Copy(tc, after);
    }
    Mul(before, t2, t1);
    Mul(t1, after, k);
}

// The moves to (p) and back from (q) the centre, in the deforming actor's orientation frame.
void CentreFrame(const float center[3], const QEActor3D* deforming, float p[4][4], float q[4][4])
{
    float t1[4][4];
    Tran(center, -1.0f, p);
    Tran(center, 1.0f, q);
    if ((deforming->mFlags & kActorOwnOrientation) != 0) {
        Mul(deforming->mInvOrientationMatrix, p, t1);
        MAT_Copy(t1, p);
        Mul(q, deforming->mOrientationMatrix, t1);
        MAT_Copy(t1, q);
    }
}

// The unit direction phi degrees round in the plane the bend channel turns in.
VERTEX BulgeDirection(int32_t channelCode, double phi)
{
    const double r = phi * kQEJointParmDegToRad;
    VERTEX d =
        channelCode == 30   ? VERTEX{0, static_cast<float>(std::sin(r)), static_cast<float>(-std::cos(r))}
        : channelCode == 31 ? VERTEX{static_cast<float>(std::cos(r)), 0, static_cast<float>(std::sin(r))}
                            : VERTEX{static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r)), 0};
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return n > 0.0f ? VERTEX{d.x / n, d.y / n, d.z / n} : d;
}

}  // namespace

// Brings an angle into 0 to 360 with both ends allowed: -90 becomes 270, 720 becomes 360 and 360
// stays as it is. NaN and infinities become 0, which also keeps the loops below finite.
float legalizeAngle0_360(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    // A far angle by its exact remainder first: 360 taken off a float past about 10^10 leaves it
    // as it was, and the steps would never end.
    if (std::fabs(angle) > 64.0f * 360.0f)
        angle = std::fmod(angle, 360.0f);
    while (angle > 360.0f)
        angle -= 360.0f;
    while (angle < 0.0f)
        angle += 360.0f;
    return angle;
}

// Zero counts as positive, so the result is never 0.
float sgn(float value)
{
    return value < 0.0f ? -1.0f : 1.0f;
}

QEJointParm::QEJointParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEDeformerParm(id, scene, handler),
      mAngles{0, 0, 0, 0},
      mOffset(0),
      mBulge{0, 0, 0, 0},
      mJointMult(1.0f),
      mProcessBulges(false),
      mTwistStart(0.0f),
      mTwistEnd(0.1f),
      mUndoAngles{0, 0, 0, 0},
      mUndoOffset(0),
      mUndoBulge{0, 0, 0, 0},
      mUndoTwistStart(0),
      mUndoTwistEnd(0),
      mUndoProcessBulges(false),
      mSingleCounterRotation(true),
      mAlgorithm(0),
      mBulgeDirection{{0, 0, 0}, {0, 0, 0}}
{
    // With these defaults the weight climbs from 0 to 90 degrees, is full from 90 to 180, falls
    // from 180 to 270 and is zero from there to 360.
    SetJointAngles(270.0f, 180.0f, 90.0f, 0.0f);
}

// ---- angles -----------------------------------------------------------------------------------

void QEJointParm::SetJointAngles(float a0, float a1, float a2, float a3)
{
    mOffset = 360.0f - a3;
    mAngles[0] = legalizeAngle0_360(a0 + mOffset);
    mAngles[1] = legalizeAngle0_360(a1 + mOffset);
    mAngles[2] = legalizeAngle0_360(a2 + mOffset);
    mAngles[3] = 0.0f;
}

// Takes the offset off again. Stored 280, 190, 90, 0 with offset 270 gives back 10, 280, 180, 90.
// All four pointers must be valid.
void QEJointParm::GetJointAngles(float* a0, float* a1, float* a2, float* a3) const
{
    float* out[4] = {a0, a1, a2, a3};
    for (int i = 0; i < 4; ++i)
        *out[i] = legalizeAngle0_360(mAngles[i] - mOffset);
}

// Adjusts the four angles in place so that, measured from the fourth, they run downwards from a0
// through a1 to a2, the order the weight ramps rely on. The edited argument (1 for a0, 2 for a1, 3
// for a2) decides which angle holds its place while its neighbours give way by one degree.
void QEJointParm::ForceLegalAngles(float* a0, float* a1, float* a2, float* a3, int edited)
{
    float off = 360.0f - *a3;
    float f = legalizeAngle0_360(*a0 + off), d = legalizeAngle0_360(*a1 + off),
          e = legalizeAngle0_360(*a2 + off);
    // Distance from the zero direction either way round, so 350 counts as 10.
    auto fromZero = [](float a) { return a > 180.0f ? 360.0f - a : a; };
    if (f < e) {
        if (edited == 1 || edited == 3) {
            // The fourth angle moves next to the edited one; the others follow it.
            const float zero = legalizeAngle0_360(edited == 1 ? f + 1.0f : e - 1.0f);
            off = legalizeAngle0_360(off - zero);
            f = legalizeAngle0_360(f - zero);
            d = legalizeAngle0_360(d - zero);
            e = legalizeAngle0_360(e - zero);
        } else if (fromZero(e) < fromZero(f)) {
            e = 1.0f;
        } else {
            f = 359.0f;
        }
    }
    // Editing a0 to 100 with a1 at 120, a2 at 80 and a3 at 0 brings a1 down to 99; had a1 been the
    // edited one, a0 would go up to 121 instead.
    if (f < d) {
        if (edited == 1)
            d = legalizeAngle0_360(f - 1.0f);
        else
            f = legalizeAngle0_360(d + 1.0f);
    }
    if (d < e) {
        if (edited == 2)
            e = legalizeAngle0_360(d - 1.0f);
        else
            d = legalizeAngle0_360(e + 1.0f);
    }
    *a0 = legalizeAngle0_360(f - off);
    *a1 = legalizeAngle0_360(d - off);
    *a2 = legalizeAngle0_360(e - off);
    *a3 = legalizeAngle0_360(0.0f - off);
}

// ---- set-up -----------------------------------------------------------------------------------

void QEJointParm::IJoint(QEActor3D* other, const char* name, int creationTag, int channelCode,
                         QEActor3D* owner, int flags, GEOM* geometry, const float* center, float a0, float a1,
                         float a2, float a3, float twistStart, float twistEnd)
{
    // The base set-up comes first, since the bend or twist choice and the calls below work on the
    // channel's own state.
    IDeformerParm(other, name, creationTag, channelCode, owner, flags);
    mBulgeDirection[0] = mBulgeDirection[1] = {0, 0, 0};
    std::fill(mBulge, mBulge + 4, 0.0f);
    mWeights.clear();
    mAlgorithm = 0;
    mProcessBulges = false;
    mBulgeWeights.clear();
    mJointMult = 1.0f;
    // Must come before SetWeights, which reads the stored angles and offset.
    SetJointAngles(a0, a1, a2, a3);
    if (geometry == nullptr)
        return;
    // A weight of 0 leaves a vertex unturned, so a joint given geometry but no centre bends
    // nothing. The array also has to be sized here because SetWeights returns at once when it is
    // empty. The max keeps a negative count from becoming a huge size.
    mWeights.assign(static_cast<size_t>(std::max(geometry->numbVerts, 0)), 0.0f);
    if (center == nullptr)
        return;
    std::copy(center, center + 3, mCenter);
    if (IsBend())
        SetWeights(geometry);
    else
        SetTwistStuff(channelCode, geometry, twistStart, twistEnd);
}

// Only sizes the bulge array to match the weights. Added entries are 0, so no bulge shows until
// SetWeights fills them.
void QEJointParm::SetProcessBulges(bool on)
{
    mProcessBulges = on;
    if (on)
        mBulgeWeights.resize(mWeights.size(), 0.0f);
    else
        mBulgeWeights.clear();
}

// Returns a copy in the orientation frame of the actor being deformed, which is the other actor
// for a flipped channel, leaving the geometry itself untouched. The result is empty for null or
// empty geometry.
std::vector<VERTEX> QEJointParm::WorkingVertices(GEOM* geometry) const
{
    std::vector<VERTEX> verts;
    if (geometry == nullptr || geometry->numbVerts <= 0)
        return verts;
    verts.assign(geometry->verts, geometry->verts + geometry->numbVerts);
    const bool flipped = (mFlags & kParmFlipped) != 0;
    const QEActor3D* deforming = flipped ? mOtherActor : mOwnerActor;
    if (deforming != nullptr && (deforming->mFlags & kActorOwnOrientation) != 0)
        MAT_VertTransform(verts.data(), verts.data(), static_cast<int>(verts.size()),
                          deforming->mInvOrientationMatrix);
    return verts;
}

// Runs after the raw weight is known. Each zone receives the result of the one before it, so the
// order of mZones can matter.
float QEJointParm::Zoned(float weight, const VERTEX* v) const
{
    for (const QEDeformerZone* zone : mZones) {
        if (zone != nullptr)
            weight = zone->ApplyZone(weight, v, mAlgorithm == 1);
    }
    // The legacy mode inverts the weights of channels that are not flipped.
    if (!mSingleCounterRotation && (mFlags & kParmFlipped) == 0)
        weight = 1.0f - weight;
    return weight;
}

void QEJointParm::SetWeights()
{
    SetWeights(mActor != nullptr ? mActor->mGeom : nullptr);
}

void QEJointParm::SetWeights(GEOM* geometry)
{
    if (!IsBend()) {
        SetTwistStuff(mChannelCode, geometry, mTwistStart, mTwistEnd);
        return;
    }
    if (mWeights.empty() || mOwnerActor == nullptr || geometry == nullptr || geometry->numbVerts <= 0)
        return;
    const std::vector<VERTEX> verts = WorkingVertices(geometry);
    const size_t n = std::min(verts.size(), mWeights.size());
    const bool bulges = mProcessBulges && mBulgeWeights.size() == mWeights.size();
    for (size_t i = 0; i < n; ++i) {
        const VERTEX& v = verts[i];
        const float dx = v.x - mCenter[0], dy = v.y - mCenter[1], dz = v.z - mCenter[2];
        double radians = 0.0;
        switch (mChannelCode) {
            case 30:
                // The zero test avoids a negative zero: atan2(0, -0.0) is 180 degrees, which would
                // put a vertex lying on the axis on the far side instead of at 0.
                radians = std::atan2(static_cast<double>(dy), dz == 0.0f ? 0.0 : -static_cast<double>(dz));
                break;
            case 31:
                radians = std::atan2(static_cast<double>(dz), static_cast<double>(dx));
                break;
            default:
                radians = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
                break;
        }
        double degrees = radians * 180.0 / kTruncatedPi;
        if (radians < 0.0)
            degrees += 360.0;
        // Adds the offset so the vertex angle is measured from the fourth joint angle, as mAngles
        // is.
        const float angle = legalizeAngle0_360(static_cast<float>(degrees) + mOffset);
        mWeights[i] = CalcJointWeight(angle, &v);
        if (bulges)
            mBulgeWeights[i] = CalcBulgeSide(angle, &v);
    }
}

// Takes an angle already shifted by mOffset. With stored angles 270, 180, 90, an angle of 45 gives
// 0.5, 135 gives 1, 225 gives 0.5 and 300 gives 0.
float QEJointParm::CalcJointWeight(float angle, const VERTEX* v) const
{
    // Accepts 360 as well as 0, because legalizeAngle0_360 leaves 360 unchanged. When all three
    // angles lie at zero there is no ramp, and the whole part gets full weight.
    auto nearZero = [](float a) { return std::fabs(a) <= 0.000001f || std::fabs(a - 360.0f) <= 0.000001f; };
    float w;
    const float a0 = mAngles[0], a1 = mAngles[1], a2 = mAngles[2];
    if (nearZero(a0) && nearZero(a1) && nearZero(a2)) {
        w = 1.0f;
    } else if (angle >= a0) {
        w = 0.0f;
    } else if (angle >= a2 && angle <= a1) {
        w = 1.0f;
    } else if (angle < a2) {
        // The divisors in this branch and the next cannot be zero: here a2 is above a non-negative
        // angle, and there the angle lies strictly between a1 and a0.
        w = mAlgorithm == 1 ? SmoothStep(0.0f, a2, angle) : angle / a2;
    } else {
        w = mAlgorithm == 1 ? 1.0f - SmoothStep(a1, a0, angle) : (a0 - angle) / (a0 - a1);
    }
    return Zoned(w, v);
}

float QEJointParm::CalcTwistWeight(float x, const VERTEX* v) const
{
    const float s = mTwistStart, e = mTwistEnd;
    float w;
    if (e > s)
        w = x < s ? 0.0f : (x > e ? 1.0f : (x - s) / (e - s));
    else if (e < s)
        w = x > s ? 0.0f : (x < e ? 1.0f : (x - s) / (e - s));
    else
        w = x < s ? 1.0f : 0.0f;
    return Zoned(w, v);
}

// Returns how strongly a vertex bulges, with the sign telling the side: positive on the ramp below
// a2, negative on the ramp between a1 and a0. With stored angles 270, 180, 90 and the linear mode,
// 45 gives +s and 225 gives -s, the peaks in mid-ramp.
float QEJointParm::CalcBulgeSide(float angle, const VERTEX* v) const
{
    if (!IsBend() || v == nullptr)
        return 0.0f;
    const VERTEX d = {v->x - mCenter[0], v->y - mCenter[1], v->z - mCenter[2]};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length == 0.0f)
        return 0.0f;
    const float along[3] = {d.x / length, d.y / length, d.z / length};
    // Fades the bulge for vertices lying along the bend axis: 1 at right angles to it, 0 on it.
    // Indexing by channel code minus 30 needs the bend check above.
    const float s = std::max(0.0f, 1.0f - std::fabs(along[mChannelCode - 30]));
    const float a0 = mAngles[0], a1 = mAngles[1], a2 = mAngles[2];
    if (angle >= a0 || (angle >= a2 && angle <= a1) || (mAlgorithm != 0 && mAlgorithm != 1))
        return 0.0f;
    const float thirds = mAlgorithm == 0 ? 2.0f : 3.0f;
    if (angle < a2)
        return a2 != 0.0f ? Tent(thirds * angle / a2, mAlgorithm, s) : 0.0f;
    return a0 != a1 ? -Tent(thirds * (a0 - angle) / (a0 - a1), mAlgorithm, s) : 0.0f;
}

void QEJointParm::SetTwistStuff(int code, GEOM* geometry, float start, float end)
{
    mTwistStart = start;
    mTwistEnd = end;
    // With no weights left, DoVertMunge returns without touching a vertex.
    if (geometry == nullptr) {
        mWeights.clear();
        return;
    }
    mWeights.assign(static_cast<size_t>(std::max(geometry->numbVerts, 0)), 0.0f);
    // Codes 33, 34 and 35 pick x, y and z; for other codes the weights stay zero.
    if (code < 33 || code > 35)
        return;
    const std::vector<VERTEX> verts = WorkingVertices(geometry);
    for (size_t i = 0; i < verts.size() && i < mWeights.size(); ++i) {
        const float coords[3] = {verts[i].x, verts[i].y, verts[i].z};
        mWeights[i] = CalcTwistWeight(coords[code - 33], &verts[i]);
    }
}

// A curve channel in the owner's list switches this joint to the legacy mode. Nothing in this
// class's code here switches it back. It has to run before the weights are computed, since Zoned
// inverts them in that mode.
void QEJointParm::CheckCurveChannels()
{
    if (!mSingleCounterRotation || (mFlags & kParmFlipped) != 0 || mOwnerActor == nullptr)
        return;
    BDynamicArray<QESceneObject*>* list = mOwnerActor->GetParmList();
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i) {
        if (IsKind(list->NthItem(i), kCurveKind))
            mSingleCounterRotation = false;
    }
}

void QEJointParm::RecalcZones()
{
    CheckCurveChannels();
    if (mActor != nullptr)
        SetWeights(mActor->mGeom);
}

void QEJointParm::ChangeGeom(GEOM* geometry)
{
    CheckCurveChannels();
    if (geometry == nullptr) {
        mWeights.clear();
        return;
    }
    mWeights.assign(static_cast<size_t>(std::max(geometry->numbVerts, 0)), 0.0f);
    if (IsBend()) {
        // Resizes the bulge weights to the new vertex count first, because SetWeights fills them
        // only when both arrays have the same size.
        SetProcessBulges(mProcessBulges);
        SetWeights(geometry);
    } else {
        SetTwistStuff(mChannelCode, geometry, mTwistStart, mTwistEnd);
    }
}

// ---- the vertex pass --------------------------------------------------------------------------

void QEJointParm::DoVertMunge(VERTEX* verts, int count, VERTEX*)
{
    // The count must equal the number of weights, as the loop below indexes both together.
    if (mOtherActor == nullptr || !gBendParts || verts == nullptr ||
        count != static_cast<int>(mWeights.size()) || mWeights.empty() || mOwnerActor == nullptr ||
        !mOwnerActor->DoBends())
        return;
    const bool flipped = (mFlags & kParmFlipped) != 0;
    const bool legacy = !mSingleCounterRotation && !flipped;
    // The last joint of the actor undoes its whole rotation.
    const bool lastJoint = mSingleCounterRotation && !flipped && IsLastJoint(mOwnerActor, this);
    std::lock_guard<std::mutex> hold(sDoVertMungeCritSec);

    QEActor3D* moving = IsBend() && mMatrixActor != nullptr ? mMatrixActor : mOwnerActor;
    QEActor3D* reference = flipped ? mOtherActor : mOwnerActor;
    float g[4][4];
    // Gives the owner's side relative to the other actor, or the reverse for a flipped channel, so
    // that only the rotation between the two parts drives the joint.
    if (!flipped)
        Mul(moving->mWorldMatrix, mOtherActor->mInverseWorldMatrix, g);
    else
        Mul(mOtherActor->mWorldMatrix, moving->mInverseWorldMatrix, g);

    long gimbal[3];
    reference->GetGimbal(gimbal, nullptr, nullptr, nullptr);
    int32_t order[3] = {static_cast<int32_t>(gimbal[0]), static_cast<int32_t>(gimbal[1]),
                        static_cast<int32_t>(gimbal[2])};
    if (!IsBend() && legacy)
        std::swap(order[0], order[2]);
    // Rewrites the relative matrix in the reference actor's orientation frame, so the angles are
    // found about that actor's own axes.
    if ((reference->mFlags & kActorOwnOrientation) != 0) {
        float frame[4][4], t[4][4], r[4][4];
        MAT_ConcatTranPost(reference->mOrientationMatrix, -reference->mOrigin.x, -reference->mOrigin.y,
                           -reference->mOrigin.z, frame);
        Mul(frame, g, t);
        Mul(t, reference->mInvOrientationMatrix, r);
        MAT_Copy(r, g);
    }
    float angles[3] = {0, 0, 0};
    MAT_FindGimbalRotsSmart(g, angles, order, reference->mRotation.x, reference->mRotation.y,
                            reference->mRotation.z);
    if (legacy)
        for (float& a : angles)
            a = -a;
    // Bend codes 30 to 32 and twist codes 33 to 35 both map to axes 0 to 2: 34 gives 4 % 3 = 1.
    const int axis = (mChannelCode - 30) % 3;
    float theta = 0.0f;
    for (int k = 0; k < 3; ++k) {
        if (order[k] == axis)
            theta = angles[k];
    }
    if (IsBend())
        theta *= mJointMult;
    // A joint with no turn has nothing to do, unless it is the last one: its counter-rotation
    // still has to reach every vertex.
    if (!lastJoint && std::fabs(theta) <= 0.000001f)
        return;

    // The counter-rotation of the whole actor about the centre.
    float k[4][4];
    MAT_Identity(k);
    if (lastJoint)
        ActorCounterRotation(order, angles, mCenter, mOwnerActor, k);
    // About the centre, in the deforming actor's orientation frame.
    float p[4][4], q[4][4];
    CentreFrame(mCenter, flipped ? mOtherActor : mOwnerActor, p, q);
    auto turn = [&](double degrees, float out[4][4]) {
        float r[4][4], t[4][4];
        Rot(axis, degrees, r);
        Mul(p, r, t);
        Mul(t, q, out);
    };
    // Built once for the fully weighted vertices; the partly weighted ones need a matrix each.
    float full[4][4];
    turn(theta, full);

    const bool bulges = IsBend() && mProcessBulges && mBulgeWeights.size() == mWeights.size();
    if (bulges) {
        const double o = mOffset;
        const double sign = mChannelCode == 31 ? -1.0 : 1.0;
        // Points along the middle of the ramp, moved by half the bend, then back out of the stored
        // angle frame. For channel 30 with angles 270 and 180, theta 40 and offset 360 this is 490
        // / 2 - 360 = -115, or 245 degrees: the middle at 225 plus 20.
        mBulgeDirection[0] = BulgeDirection(mChannelCode, (mAngles[0] + mAngles[1] + sign * theta) / 2.0 - o);
        mBulgeDirection[1] = BulgeDirection(mChannelCode, (sign * theta + mAngles[2]) / 2.0 - o);
    }
    // The legacy mode negated the angles above, so the test is turned round to name the same bend
    // direction.
    const bool negativeBend = legacy ? theta > 0.0f : theta <= 0.0f;
    for (int i = 0; i < count; ++i) {
        const float w = mWeights[static_cast<size_t>(i)];
        VERTEX& v = verts[i];
        if (w == 1.0f) {
            v = QEJointParmThrough(v, full);
        } else if (w != 0.0f) {
            float partial[4][4];
            // Scales the angle instead of blending positions, so a vertex keeps its distance from
            // the axis: theta 40 with weight 0.25 turns it 10 degrees.
            turn(static_cast<double>(w) * theta, partial);
            v = QEJointParmThrough(v, partial);
            const float b = bulges ? mBulgeWeights[static_cast<size_t>(i)] : 0.0f;
            if (b != 0.0f && theta / 360.0f != 0.0f && (mAlgorithm == 0 || mAlgorithm == 1)) {
                // Bulge entries 0 and 1 serve positive bends, 2 and 3 negative ones; the sign of b
                // picks within the pair. With b = -0.5, theta 90 and mBulge[0] = 8 the push is 0.5
                // * 8 * 0.25 = 1 unit.
                float amount = b < 0.0f ? -b * (negativeBend ? mBulge[2] : mBulge[0])
                                        : b * (negativeBend ? mBulge[3] : mBulge[1]);
                amount *= std::fabs(theta / 360.0f);
                VERTEX dir;
                if (mAlgorithm == 0) {
                    dir = {v.x - mCenter[0], v.y - mCenter[1], v.z - mCenter[2]};
                    const float n = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
                    dir = n > 0.0f ? VERTEX{dir.x / n, dir.y / n, dir.z / n} : VERTEX{0, 0, 0};
                } else {
                    dir = b < 0.0f ? mBulgeDirection[0] : mBulgeDirection[1];
                }
                float* component = &dir.x;
                // Removes the part along the bend axis, so the bulge pushes sideways only. The
                // direction is not normalised again, so the push is shorter for vertices off to
                // the side along that axis.
                component[axis] = 0.0f;
                v = {v.x + amount * dir.x, v.y + amount * dir.y, v.z + amount * dir.z};
            }
        }
        // Applies to every vertex, including those of weight 0, and comes after the bend and bulge
        // because the matrix undoes the rotation of the finished part.
        if (lastJoint)
            v = QEJointParmThrough(v, k);
    }
}

// ---- copies and undo --------------------------------------------------------------------------

QEParm* QEJointParm::Clone(QEActor3D* owner)
{
    QEParm* copy = QEDeformerParm::Clone(owner);
    QEJointParm* joint = dynamic_cast<QEJointParm*>(copy);
    if (joint == nullptr)
        return copy;
    joint->IJoint(mOtherActor, GetInternalName(), mCreationTag, mChannelCode, owner, static_cast<int>(mFlags),
                  owner != nullptr ? owner->mGeom : nullptr, mCenter, mAngles[0], mAngles[1], mAngles[2],
                  mAngles[3], mTwistStart, mTwistEnd);
    // Has to follow IJoint, which resets the bulge amounts, the multiplier and the bulge switch to
    // their defaults.
    joint->CopyDataFrom(this);
    return joint;
}

void QEJointParm::CopyDataFrom(QEParm* source)
{
    QEDeformerParm::CopyDataFrom(source);
    const QEJointParm* j = dynamic_cast<const QEJointParm*>(source);
    if (j == nullptr || j == this)
        return;
    // The stored angles and their offset are copied as a pair, with no new shift.
    std::copy(j->mAngles, j->mAngles + 4, mAngles);
    mOffset = j->mOffset;
    std::copy(j->mBulge, j->mBulge + 4, mBulge);
    mJointMult = j->mJointMult;
    mTwistStart = j->mTwistStart;
    mTwistEnd = j->mTwistEnd;
    SetProcessBulges(j->mProcessBulges);
}

void QEJointParm::CopyFlippedDataFrom(QEParm* source)
{
    const QEJointParm* j = dynamic_cast<const QEJointParm*>(source);
    if (j == nullptr)
        return;
    float e[4];
    j->GetJointAngles(&e[0], &e[1], &e[2], &e[3]);
    SetJointAngles(e[0], e[1], e[2], e[3]);
    SetProcessBulges(j->mProcessBulges);
    std::copy(j->mBulge, j->mBulge + 4, mBulge);
    mTwistStart = j->mTwistStart;
    mTwistEnd = j->mTwistEnd;
    mJointMult = j->mJointMult;
    QEDeformerParm::CopyFlippedDataFrom(source);
    // Comes last so the weights are computed from the copied angles, twist limits and bulge
    // switch.
    RecalcZones();
}

// Mirrors the settings of the matching joint on the other side. For axis 0 the angles stay and the
// twist limits change sign; for other axes the angles are reflected and the twist limits stay.
void QEJointParm::CopyDataFromOtherSide(QEDeformerParm* source, int axis)
{
    QEDeformerParm::CopyDataFromOtherSide(source, axis);
    const QEJointParm* j = dynamic_cast<const QEJointParm*>(source);
    if (j == nullptr)
        return;
    float e[4];
    j->GetJointAngles(&e[0], &e[1], &e[2], &e[3]);
    float a[4];
    float bulge[4];
    if (axis == 0) {
        mTwistStart = -j->mTwistStart;
        mTwistEnd = -j->mTwistEnd;
        std::copy(e, e + 4, a);
        std::copy(j->mBulge, j->mBulge + 4, bulge);
    } else {
        mTwistStart = j->mTwistStart;
        mTwistEnd = j->mTwistEnd;
        // Reflecting reverses the order round the circle, so the angles are also taken in reverse.
        // From 270, 180, 90, 0 come 180, 90, 0, -90, which SetJointAngles stores again as 270,
        // 180, 90, 0.
        a[0] = 180.0f - e[3];
        a[1] = 180.0f - e[2];
        a[2] = 180.0f - e[1];
        a[3] = 180.0f - e[0];
        // The sides swap with the bend's sense.
        bulge[2] = j->mBulge[1];
        bulge[3] = j->mBulge[0];
        bulge[0] = j->mBulge[3];
        bulge[1] = j->mBulge[2];
    }
    ForceLegalAngles(&a[0], &a[1], &a[2], &a[3], 1);
    SetJointAngles(a[0], a[1], a[2], a[3]);
    std::copy(bulge, bulge + 4, mBulge);
    SetProcessBulges(j->mProcessBulges);
    if (mOwnerActor != nullptr)
        SetWeights(mOwnerActor->mGeom);
}

void QEJointParm::RememberForUndo()
{
    QEDeformerParm::RememberForUndo();
    std::copy(mAngles, mAngles + 4, mUndoAngles);
    mUndoOffset = mOffset;
    std::copy(mBulge, mBulge + 4, mUndoBulge);
    mUndoTwistStart = mTwistStart;
    mUndoTwistEnd = mTwistEnd;
    mUndoProcessBulges = mProcessBulges;
}

// Angles and offset are restored together, since neither has meaning without the other.
void QEJointParm::Undo(unsigned char swap)
{
    std::copy(mUndoAngles, mUndoAngles + 4, mAngles);
    mOffset = mUndoOffset;
    std::copy(mUndoBulge, mUndoBulge + 4, mBulge);
    mTwistStart = mUndoTwistStart;
    mTwistEnd = mUndoTwistEnd;
    mProcessBulges = mUndoProcessBulges;
    QEDeformerParm::Undo(swap);
}

// Exact comparison fits because the snapshot is a plain copy: untouched values match bit for bit,
// and a single difference is enough to report a change.
bool QEJointParm::TempUndoSameAsMainData()
{
    for (int i = 0; i < 4; ++i) {
        if (!(mAngles[i] == mUndoAngles[i]) || !(mBulge[i] == mUndoBulge[i]))
            return false;
    }
    if (!(mOffset == mUndoOffset) || !(mTwistStart == mUndoTwistStart) || !(mTwistEnd == mUndoTwistEnd) ||
        mProcessBulges != mUndoProcessBulges)
        return false;
    return QEDeformerParm::TempUndoSameAsMainData();
}

void RegisterJointParmObjects()
{
    QERegisterObjectCreator(0x58002f, QECreateObjectOf<QEJointParm>);
}
