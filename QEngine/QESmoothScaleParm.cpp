/*
 * Blends the scale of one body part into that of its neighbour, vertex by vertex. A weight per
 * vertex is worked out ahead from four zone values along one axis and from the zones, and kept in
 * mWeights; DoVertMunge later reads it to mix the two scales. Weights are not refreshed by a
 * change of axis or zone values alone, so SetWeights, RecalcZones or ChangeGeom has to follow one.
 * Much of the code turns on whether the scaled actor stands above the other actor or below it, and
 * on whether either has an orientation frame of its own.
 */
#include "QEngine/QESmoothScaleParm.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"

#include <algorithm>
#include <cmath>

// One lock for the whole class, so two smooth scale channels never rewrite vertices at the same
// time, even on different actors.
std::mutex QESmoothScaleParm::sDoVertMungeCritSec;

namespace {

bool IsProp(const QEActor3D* actor)
{
    return actor != nullptr && actor->IsKindOf(QESceneObject::kPropKind);
}

// False for null, so callers may ask about an actor that is not set.
bool Oriented(const QEActor3D* actor)
{
    return actor != nullptr && (actor->mFlags & kActorOwnOrientation) != 0;
}

// a is b's parent or grandparent.
bool Above(const QEActor3D* a, const QEActor3D* b)
{
    return a != nullptr && b != nullptr &&
           (b->mParent == a || (b->mParent != nullptr && b->mParent->mParent == a));
}

// The diagonal of the scale matrix (in the orientation frame when oriented), no component under
// 0.002 in magnitude.
VERTEX ScaleOf(const QEActor3D* actor)
{
    float m[4][4];
    MAT_Copy(actor->mScaleMatrix, m);
    // With an orientation frame the scale runs along the frame's axes, so the matrix is wrapped in
    // that frame before its diagonal is read.
    if (Oriented(actor)) {
        float t[4][4];
        MAT_Concat4x4(actor->mOrientationMatrix, actor->mScaleMatrix, t);
        MAT_Concat4x4(t, actor->mInvOrientationMatrix, m);
    }
    float s[3] = {m[0][0], m[1][1], m[2][2]};
    // DoVertMunge divides by these values, so zero must not get through. The sign is lost in the
    // replacement: -0.001 becomes 0.002, while -0.5 stays.
    for (float& c : s) {
        if (std::fabs(c) < 0.002f)
            c = 0.002f;
    }
    return {s[0], s[1], s[2]};
}

VERTEX QESmoothScaleParmThrough(const VERTEX& v, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&v, &out, 1, m);
    return out;
}

}  // namespace

QESmoothScaleParm::QESmoothScaleParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEDeformerParm(id, scene, handler),
      mAxis(0),
      mZones4{0, 0, 0, 0},
      mPreScale(false),
      mUndoAxis(0),
      mUndoZones4{0, 0, 0, 0}
{}

// A prop with a parent stands in for that parent: the scale to blend and the place in the
// hierarchy are the parent's, while the geometry and the weights remain the prop's.
QEActor3D* QESmoothScaleParm::Scaled() const
{
    if (IsProp(mOwnerActor) && mOwnerActor->mParent != nullptr)
        return mOwnerActor->mParent;
    return mOwnerActor;
}

void QESmoothScaleParm::ISmoothScale(QEActor3D* other, const char* name, int creationTag, int channelCode,
                                     QEActor3D* owner, int flags, GEOM* geometry, const float* center,
                                     int axis, float z0, float z1, float z2, float z3)
{
    // The base set-up comes first because SetWeights below needs the owner and the other actor;
    // axis and zone values must be in place by then too.
    IDeformerParm(other, name, creationTag, channelCode, owner, flags);
    mAxis = axis;
    SetZones(z0, z1, z2, z3);
    if (geometry == nullptr) {
        mWeights.clear();
    } else {
        // Sized before SetWeights, which does nothing on an empty array. Without a centre the
        // weights are not computed and added entries start at 0.
        mWeights.resize(static_cast<size_t>(std::max(geometry->numbVerts, 0)), 0.0f);
        if (center != nullptr) {
            std::copy(center, center + 3, mCenter);
            SetWeights(geometry);
        }
    }
    mPreScale = false;
}

// Stores the values only; the weights still match the old zones until they are recomputed.
void QESmoothScaleParm::SetZones(float z0, float z1, float z2, float z3)
{
    mZones4[0] = z0;
    mZones4[1] = z1;
    mZones4[2] = z2;
    mZones4[3] = z3;
}

void QESmoothScaleParm::SetWeights()
{
    SetWeights(mOwnerActor != nullptr ? mOwnerActor->mGeom : nullptr);
}

// Fills the existing weights without resizing them. When geometry, weights or other actor are
// lacking it returns and leaves the old weights as they were.
void QESmoothScaleParm::SetWeights(GEOM* geometry)
{
    if (geometry == nullptr || mWeights.empty() || mOtherActor == nullptr)
        return;
    // A copy, because the transforms below and CalcSmoothScaleWeight both overwrite the vertices
    // they are given.
    std::vector<VERTEX> verts(geometry->verts, geometry->verts + geometry->numbVerts);
    QEActor3D* scaled = mOwnerActor;
    if (IsProp(mOwnerActor) && mOwnerActor->mParent != nullptr) {
        // A prop's vertices in its parent's space.
        scaled = mOwnerActor->mParent;
        float m[4][4];
        MAT_Concat4x4(mOwnerActor->mFullWorldMatrix, scaled->mInverseWorldMatrix, m);
        MAT_VertTransform(verts.data(), verts.data(), static_cast<int>(verts.size()), m);
    }
    // The same choice of actor as in CalcSmoothScaleWeight, which applies the forward orientation
    // matrix to undo this inverse. Change both together, or the zones are tested in the wrong
    // space.
    const QEActor3D* oriented = Above(scaled, mOtherActor) ? scaled : mOtherActor;
    if (Oriented(oriented))
        MAT_VertTransform(verts.data(), verts.data(), static_cast<int>(verts.size()),
                          oriented->mInvOrientationMatrix);
    for (size_t i = 0; i < verts.size() && i < mWeights.size(); ++i)
        mWeights[i] = CalcSmoothScaleWeight(0.0f, &verts[i]);
}

// Expects the vertex in the orientation frame chosen by SetWeights and hands it back changed,
// turned out of that frame, so pass a vertex that may be overwritten.
float QESmoothScaleParm::CalcSmoothScaleWeight(float, VERTEX* v) const
{
    const float f = mAxis == 0 ? v->x : (mAxis == 1 ? v->y : v->z);
    // With zones 0, 1, 3, 5 a coordinate of 0.25 gives 0.25, 2 gives 1, and 4 gives (4 - 5) / (3 -
    // 5) = 0.5. The outer tests come before the ramps, so z0 equal to z1, or z2 equal to z3, makes
    // a hard step and no division by zero.
    const float z0 = mZones4[0], z1 = mZones4[1], z2 = mZones4[2], z3 = mZones4[3];
    float w;
    if (f < z0)
        w = 0.0f;
    else if (f < z1)
        w = (f - z0) / (z1 - z0);
    else if (f > z3)
        w = 0.0f;
    else if (f > z2)
        w = (f - z3) / (z2 - z3);
    else
        w = 1.0f;
    // The ramp was measured inside the orientation frame, but the zones want the vertex outside
    // it.
    const QEActor3D* scaled = Scaled();
    if (Above(scaled, mOtherActor)) {
        if (Oriented(scaled))
            *v = QESmoothScaleParmThrough(*v, scaled->mOrientationMatrix);
    } else if (Oriented(mOtherActor)) {
        *v = QESmoothScaleParmThrough(*v, mOtherActor->mOrientationMatrix);
    }
    const bool flipped = (mFlags & kParmFlipped) != 0;
    for (const QEDeformerZone* zone : mZones) {
        if (zone == nullptr)
            continue;
        const float h = zone->ApplyZone(1.0f, v, false);
        // Zones apply one after the other, each on the result so far. From w = 0.5 and h = 0.5 the
        // plain form gives 0.75 and the flipped form 0.25.
        w = flipped ? w * (1.0f - h) : w + (1.0f - w) * h;
    }
    return w;
}

void QESmoothScaleParm::RecalcZones()
{
    SetWeights();
}

// Starts again from zeros at the new vertex count, which DoVertMunge compares with its own count
// before it moves anything.
void QESmoothScaleParm::ChangeGeom(GEOM* geometry)
{
    if (geometry == nullptr) {
        mWeights.clear();
        return;
    }
    mWeights.assign(static_cast<size_t>(std::max(geometry->numbVerts, 0)), 0.0f);
    SetWeights(geometry);
}

bool QESmoothScaleParm::InvertVertDisplay()
{
    if (mOwnerActor == nullptr || (IsProp(mOwnerActor) && mOwnerActor->mParent == nullptr))
        return false;
    return !Above(mOtherActor, Scaled());
}

void QESmoothScaleParm::DoVertMunge(VERTEX* verts, int count, VERTEX*)
{
    // Weights are looked up by vertex index, so a count that differs from the weight array means
    // the mesh is not the one they were made for, and nothing is moved.
    if (!gBendParts || verts == nullptr || count != static_cast<int>(mWeights.size()) || mWeights.empty() ||
        mOwnerActor == nullptr || !mOwnerActor->DoBends() || mOtherActor == nullptr)
        return;
    if (IsProp(mOwnerActor)) {
        if (mOwnerActor->mParent == nullptr)
            return;
        // A prop can move against its parent between calls, which shifts its vertices in the
        // parent's space, so its weights are made afresh each time.
        ChangeGeom(mOwnerActor->mGeom);
    }
    QEActor3D* s = Scaled();
    QEActor3D* o = mOtherActor;
    const VERTEX sS = ScaleOf(s), sO = ScaleOf(o);
    // With both scales exactly 1 there is nothing to blend.
    if (sS.x == 1.0f && sS.y == 1.0f && sS.z == 1.0f && sO.x == 1.0f && sO.y == 1.0f && sO.z == 1.0f)
        return;
    const VERTEX cS = s->mOrigin, cO = o->mOrigin;
    VERTEX u = {0, 0, 0};
    const bool sAbove = Above(s, o), oAbove = Above(o, s);
    // u is how far the upper actor's scale carries the lower actor's origin. An origin 3 units
    // along x from the upper one, under a scale of 2, gives u.x = 3 * (2 - 1) = 3.
    if (sAbove) {
        u = Oriented(s) ? QESmoothScaleParmThrough(o->mOrigin, s->mInvOrientationMatrix) : o->mOrigin;
        u = {(u.x - cS.x) * (sS.x - 1.0f), (u.y - cS.y) * (sS.y - 1.0f), (u.z - cS.z) * (sS.z - 1.0f)};
    } else if (oAbove) {
        u = Oriented(o) ? QESmoothScaleParmThrough(s->mOrigin, o->mInvOrientationMatrix) : s->mOrigin;
        u = {(u.x - cO.x) * (sO.x - 1.0f), (u.y - cO.y) * (sO.y - 1.0f), (u.z - cO.z) * (sO.z - 1.0f)};
        if (Oriented(o)) {
            // u is a difference, not a point, so the origin is added before the orientation matrix
            // is applied and taken off again after.
            const VERTEX t =
                QESmoothScaleParmThrough(VERTEX{u.x + cO.x, u.y + cO.y, u.z + cO.z}, o->mOrientationMatrix);
            u = {t.x - cO.x, t.y - cO.y, t.z - cO.z};
        }
    }
    std::lock_guard<std::mutex> hold(sDoVertMungeCritSec);
    if (mPreScale)
        MAT_VertTransform(verts, verts, count, s->mScaleMatrix);
    auto into = [](const QEActor3D* a, VERTEX v) {
        return Oriented(a) ? QESmoothScaleParmThrough(v, a->mInvOrientationMatrix) : v;
    };
    auto outOf = [](const QEActor3D* a, VERTEX v) {
        return Oriented(a) ? QESmoothScaleParmThrough(v, a->mOrientationMatrix) : v;
    };
    for (int i = 0; i < count; ++i) {
        const float w = mWeights[static_cast<size_t>(i)];
        VERTEX v = verts[i];
        if (w != 1.0f) {
            v = into(s, v);
            // Undoes the actor's own scale in proportion to 1 - w. For a scale of 2 the factor is
            // 0.5 at w = 0, 0.75 at w = 0.5 and 1 at w = 1.
            v = {cS.x + (v.x - cS.x) * (1.0f / sS.x + (1.0f - 1.0f / sS.x) * w),
                 cS.y + (v.y - cS.y) * (1.0f / sS.y + (1.0f - 1.0f / sS.y) * w),
                 cS.z + (v.z - cS.z) * (1.0f / sS.z + (1.0f - 1.0f / sS.z) * w)};
            v = outOf(s, v);
            v = into(o, v);
            // The counterpart for the neighbour: for a scale of 3 the factor is 3 at w = 0, 2 at w
            // = 0.5 and 1 at w = 1.
            v = {cO.x + (v.x - cO.x) * ((1.0f - sO.x) * w + sO.x),
                 cO.y + (v.y - cO.y) * ((1.0f - sO.y) * w + sO.y),
                 cO.z + (v.z - cO.z) * ((1.0f - sO.z) * w + sO.z)};
            v = outOf(o, v);
        }
        v = into(s, v);
        VERTEX d = {v.x - cS.x, v.y - cS.y, v.z - cS.z};
        if (w != 1.0f) {
            // The shift fades out as w nears 1. It is added when the scaled actor is the upper
            // one, subtracted when it is the lower one, and left out when neither is above the
            // other.
            const float k = oAbove ? -(1.0f - w) : (sAbove ? (1.0f - w) : 0.0f);
            d = {d.x + k * u.x, d.y + k * u.y, d.z + k * u.z};
        }
        verts[i] = outOf(s, VERTEX{d.x + cS.x, d.y + cS.y, d.z + cS.z});
    }
}

QEParm* QESmoothScaleParm::Clone(QEActor3D* owner)
{
    QEParm* copy = QEDeformerParm::Clone(owner);
    QESmoothScaleParm* smooth = dynamic_cast<QESmoothScaleParm*>(copy);
    if (smooth == nullptr)
        return copy;
    smooth->ISmoothScale(mOtherActor, GetInternalName(), mCreationTag, mChannelCode, owner,
                         static_cast<int>(mFlags), owner != nullptr ? owner->mGeom : nullptr, mCenter, mAxis,
                         mZones4[0], mZones4[1], mZones4[2], mZones4[3]);
    // Must follow ISmoothScale, which resets mPreScale; this brings the source's setting back.
    smooth->CopyDataFrom(this);
    return smooth;
}

void QESmoothScaleParm::CopyDataFrom(QEParm* source)
{
    QEDeformerParm::CopyDataFrom(source);
    const QESmoothScaleParm* s = dynamic_cast<const QESmoothScaleParm*>(source);
    if (s == nullptr || s == this)
        return;
    mAxis = s->mAxis;
    std::copy(s->mZones4, s->mZones4 + 4, mZones4);
    mPreScale = s->mPreScale;
}

// A source of another type changes nothing here, not even the base data, whereas CopyDataFrom runs
// the base copy for whatever source it gets.
void QESmoothScaleParm::CopyFlippedDataFrom(QEParm* source)
{
    const QESmoothScaleParm* s = dynamic_cast<const QESmoothScaleParm*>(source);
    if (s == nullptr)
        return;
    mAxis = s->mAxis;
    std::copy(s->mZones4, s->mZones4 + 4, mZones4);
    QEDeformerParm::CopyFlippedDataFrom(source);
    RecalcZones();
}

void QESmoothScaleParm::CopyDataFromOtherSide(QEDeformerParm* source, int axis)
{
    QEDeformerParm::CopyDataFromOtherSide(source, axis);
    const QESmoothScaleParm* s = dynamic_cast<const QESmoothScaleParm*>(source);
    if (s == nullptr)
        return;
    // Mirroring across x negates the values and reverses their order so that they still ascend: 1,
    // 2, 3, 4 become -4, -3, -2, -1.
    if (axis == 0)
        SetZones(-s->mZones4[3], -s->mZones4[2], -s->mZones4[1], -s->mZones4[0]);
    else
        SetZones(s->mZones4[0], s->mZones4[1], s->mZones4[2], s->mZones4[3]);
    if (mOwnerActor != nullptr)
        SetWeights(mOwnerActor->mGeom);
}

void QESmoothScaleParm::RememberForUndo()
{
    QEDeformerParm::RememberForUndo();
    mUndoAxis = mAxis;
    std::copy(mZones4, mZones4 + 4, mUndoZones4);
}

// Puts back the remembered axis and zone values; the swap argument matters to the base alone, and
// the remembered set here stays as it was.
void QESmoothScaleParm::Undo(unsigned char swap)
{
    mAxis = mUndoAxis;
    std::copy(mUndoZones4, mUndoZones4 + 4, mZones4);
    QEDeformerParm::Undo(swap);
}

bool QESmoothScaleParm::TempUndoSameAsMainData()
{
    if (mAxis != mUndoAxis)
        return false;
    for (int i = 0; i < 4; ++i) {
        // Exact comparison, written so that a NaN counts as a difference.
        if (!(mZones4[i] == mUndoZones4[i]))
            return false;
    }
    return QEParm::TempUndoSameAsMainData();
}

void RegisterSmoothScaleParmObjects()
{
    QERegisterObjectCreator(0x38002d, QECreateObjectOf<QESmoothScaleParm>);
}
