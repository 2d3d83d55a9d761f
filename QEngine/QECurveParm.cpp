/*
 * Deforms an actor's vertices in two stages that share two parallel arrays, mWeights and
 * mSegments, with one entry per vertex. At rest, RecalcZones finds the neighbours and six rest
 * points, then gives each vertex a segment of the chain and a parameter along it. At deform time,
 * DoVertMunge carries the rest points into world space, runs a Catmull-Rom spline through them and
 * moves each vertex from its place beside the straight bone to the matching place beside the
 * curve. ICurveParm has to set the owner first, since both stages read it. A change in vertex
 * count makes the arrays invalid until the zones are recalculated.
 */
#include "QEngine/QECurveParm.h"

#include "Base/BCatmullRomSpline.h"
#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"

#include <cmath>

namespace {

// Indices into mRest and mCurrent, in order along the chain. The order matters: DoVertMunge
// appends mCurrent to the spline keys as it stands and pairs spline segment 0 with P1 to O, 1 with
// O to E and 2 with E to C1.
enum { kP0, kP1, kO, kE, kC1, kC2 };

VERTEX Sub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

VERTEX Lerp(const VERTEX& a, const VERTEX& b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Mirrors p through the point about, which continues a straight line by the same length: about 0
// and p 2 give -2.
VERTEX Reflect(const VERTEX& about, const VERTEX& p)
{
    return {2 * about.x - p.x, 2 * about.y - p.y, 2 * about.z - p.z};
}

float Length(const VERTEX& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Distance(const VERTEX& a, const VERTEX& b)
{
    return Length(Sub(a, b));
}

VERTEX QECurveParmThrough(const VERTEX& v, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&v, &out, 1, m);
    return out;
}

// Returns the first child that is a QEActor3D, passing over list entries of other types. Null
// input gives null, so FindNeighbors can chain the call to reach the grandchild.
QEActor3D* FirstChild(const QEActor3D* actor)
{
    if (actor == nullptr || actor->mChildList == nullptr)
        return nullptr;
    for (int32_t i = 1; i <= actor->mChildList->Count(); ++i) {
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)))
            return child;
    }
    return nullptr;
}

}  // namespace

QECurveParm::QECurveParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEDeformerParm(id, scene, handler),
      mParentActor(nullptr),
      mGrandparent(nullptr),
      mChildActor(nullptr),
      mGrandchild(nullptr),
      mRest{},
      mCurrent{}
{}

void QECurveParm::ICurveParm(QEActor3D* other, const char* name, int creationTag, int channelCode,
                             QEActor3D* owner, int flags, GEOM* geometry)
{
    IDeformerParm(other, name, creationTag, channelCode, owner, flags);
    // The owner must be set before the next calls, because FindNeighbors and, through ChangeGeom,
    // RecalcZones work from it.
    mOwnerActor = owner;
    FindNeighbors();
    mWeights.clear();
    mSegments.clear();
    ChangeGeom(geometry);
}

void QECurveParm::FindNeighbors()
{
    mParentActor = mGrandparent = mChildActor = mGrandchild = nullptr;
    if (mOwnerActor == nullptr)
        return;
    QEActor3D* parent = mOwnerActor->mParent;
    // The figure's root does not count as a parent, but it may still serve as grandparent. In a
    // chain root, A, B, the part B gets A and the root, while A gets neither.
    if (parent != nullptr && parent->mFigure != nullptr && parent->mFigure->mRootActor == parent)
        parent = nullptr;
    mGrandparent = parent != nullptr ? parent->mParent : nullptr;
    mParentActor = mGrandparent != nullptr ? parent : nullptr;
    mChildActor = FirstChild(mOwnerActor);
    mGrandchild = FirstChild(mChildActor);
}

void QECurveParm::CalcOrigPoints()
{
    if (mOwnerActor == nullptr)
        return;
    const VERTEX o = mOwnerActor->mOrigin, e = mOwnerActor->mEndPoint;
    mRest[kO] = o;
    mRest[kE] = e;
    // The far end of a neighbour's bone; the end point only when strictly farther.
    auto farEnd = [](const QEActor3D* a, const VERTEX& from) {
        return Distance(a->mEndPoint, from) > Distance(a->mOrigin, from) ? a->mEndPoint : a->mOrigin;
    };
    // The order of these four lines matters, since P0 can be built from P1 and C2 from C1. With no
    // neighbours, O at 0 and E at 2 on one axis, P1 becomes -2, C1 becomes 4, P0 becomes -4 and C2
    // becomes 6: a straight, evenly spaced line.
    mRest[kP1] = mParentActor != nullptr ? farEnd(mParentActor, o) : Reflect(o, e);
    mRest[kC1] = mChildActor != nullptr ? mChildActor->mEndPoint : Reflect(e, o);
    mRest[kP0] = mGrandparent != nullptr && mParentActor != nullptr
                     ? farEnd(mGrandparent, mParentActor->mOrigin)
                     : Reflect(mRest[kP1], o);
    mRest[kC2] = mGrandchild != nullptr ? mGrandchild->mEndPoint : Reflect(mRest[kC1], e);
}

void QECurveParm::CalcCurPoints()
{
    // Each point moves with the actor it was taken from. Where that actor is missing, the next one
    // nearer to the owner carries the point, so a reflected point follows the bone it extends. The
    // owner must not be null here; DoVertMunge checks that before calling.
    const QEActor3D* by[6] = {
        mGrandparent != nullptr ? mGrandparent : (mParentActor != nullptr ? mParentActor : mOwnerActor),
        mParentActor != nullptr ? mParentActor : mOwnerActor,
        mOwnerActor,
        mOwnerActor,
        mChildActor != nullptr ? mChildActor : mOwnerActor,
        mGrandchild != nullptr ? mGrandchild : (mChildActor != nullptr ? mChildActor : mOwnerActor)};
    for (int i = 0; i < 6; ++i)
        mCurrent[i] = QECurveParmThrough(mRest[i], by[i]->mFullWorldMatrix);
}

float QECurveParm::CalcCurveFactor(const VERTEX& v, const VERTEX& a, const VERTEX& d, float len)
{
    if (len == 0.0f)
        return 0.0f;
    const VERTEX r = Sub(v, a);
    const float dot = r.x * d.x + r.y * d.y + r.z * d.z;
    // Behind the start only the sign is meaningful, as the value is not divided by the length.
    // With a at 0, d = (4, 0, 0) and len 4, a vertex at x = -1 gives -4.
    if (dot <= 0.0f)
        return dot;
    const float distance = Length(r);
    if (distance == 0.0f)
        return 0.0f;
    const float cosine = (r.x * d.x + r.y * d.y + r.z * d.z) / (distance * len);
    // This equals dot / len², and it is not capped at 1. For the same segment, a vertex at (3, 5,
    // 0) gives 12 / 16 = 0.75 and one at x = 6 gives 1.5, which tells the caller that it lies past
    // the end.
    return cosine * distance / len;
}

// Sizes both arrays for the geometry and then has RecalcZones fill them. Without vertices both are
// emptied, which makes DoVertMunge leave the mesh alone.
void QECurveParm::ChangeGeom(GEOM* geometry)
{
    if (geometry == nullptr || geometry->numbVerts <= 0) {
        mWeights.clear();
        mSegments.clear();
        return;
    }
    mWeights.resize(static_cast<size_t>(geometry->numbVerts), 0.0f);
    mSegments.resize(static_cast<size_t>(geometry->numbVerts), 2);
    RecalcZones();
}

void QECurveParm::SetWeights()
{
    ChangeGeom(mOwnerActor != nullptr ? mOwnerActor->mGeom : nullptr);
}

void QECurveParm::RecalcZones()
{
    GEOM* geometry = mOwnerActor != nullptr ? mOwnerActor->mGeom : nullptr;
    if (geometry == nullptr)
        return;
    // The zones are computed from the owner's mesh, whatever geometry ChangeGeom was given. On a
    // size mismatch ChangeGeom resizes for the owner's mesh and calls back here; the sizes then
    // agree, so the recursion ends.
    if (mWeights.size() != static_cast<size_t>(geometry->numbVerts)) {
        ChangeGeom(geometry);
        return;
    }
    FindNeighbors();
    CalcOrigPoints();
    const VERTEX own = Sub(mRest[kE], mRest[kO]), before = Sub(mRest[kO], mRest[kP1]),
                 after = Sub(mRest[kC1], mRest[kE]);
    const float ownLength = Length(own), beforeLength = Length(before), afterLength = Length(after);
    for (int32_t i = 0; i < geometry->numbVerts; ++i) {
        const VERTEX& v = geometry->verts[i];
        int32_t segment = 2;
        // The own bone is tried first and a neighbouring segment only when the projection falls
        // outside 0..1. With P1 at -2, O at 0 and E at 2, a vertex at -0.5 is behind O, so it is
        // measured from P1 and gets 1.5 / 2 = 0.75 in segment 1.
        float w = CalcCurveFactor(v, mRest[kO], own, ownLength);
        if (w < 0.0f) {
            segment = 1;
            w = CalcCurveFactor(v, mRest[kP1], before, beforeLength);
            // At a bent joint a vertex can lie behind O and yet past the end of the previous
            // segment. It belongs to neither, so it is pinned to the start of the own bone.
            if (w > 1.0f) {
                w = 0.0f;
                segment = 2;
            }
        } else if (w > 1.0f) {
            segment = 3;
            w = CalcCurveFactor(v, mRest[kE], after, afterLength);
            // The same gap at the other joint: past E but behind the start of the next segment, so
            // the vertex is pinned to the end of the own bone.
            if (w < 0.0f) {
                w = 1.0f;
                segment = 2;
            }
        }
        mWeights[static_cast<size_t>(i)] = w;
        mSegments[static_cast<size_t>(i)] = segment;
    }
}

// Changes verts in place. For each vertex it builds a matrix that takes the straight bone's point
// and direction at parameter w to the curve's point and tangent at the same w, then blends towards
// the result by the strength.
void QECurveParm::DoVertMunge(VERTEX* verts, int count, VERTEX*)
{
    // The count must equal the number of weights, because both arrays are read by vertex index.
    if (!gBendParts || verts == nullptr || count != static_cast<int>(mWeights.size()) || mWeights.empty() ||
        mOwnerActor == nullptr || !mOwnerActor->DoBends())
        return;
    const float strength = GetValue();
    // Written as a negated comparison so that a NaN strength also returns here, along with zero
    // and negative values.
    if (!(strength > 0.0f))
        return;
    CalcCurPoints();
    BArray<Point3Struct> keys;
    for (const VERTEX& p : mCurrent)
        keys.Append(Point3Struct{p.x, p.y, p.z});
    // A seventh key continues the curve beyond C2: C1 at 4 and C2 at 6 give 8. The segments read
    // below are only 0 to 2.
    const VERTEX extra = Reflect(mCurrent[kC2], mCurrent[kC1]);
    keys.Append(Point3Struct{extra.x, extra.y, extra.z});
    CatmullRomSpline spline(keys, CatmullRomSpline::ExplicitEnds);
    // The outer rest points as the owner's matrix alone would carry them, so they part from
    // mCurrent once a neighbour bends against the owner. They serve only for the directions of the
    // outer segments; the base points use mCurrent.
    const VERTEX p1World = QECurveParmThrough(mRest[kP1], mOwnerActor->mFullWorldMatrix);
    const VERTEX c1World = QECurveParmThrough(mRest[kC1], mOwnerActor->mFullWorldMatrix);
    const VERTEX &o = mCurrent[kO], &e = mCurrent[kE], &p1 = mCurrent[kP1], &c1 = mCurrent[kC1];
    for (int i = 0; i < count; ++i) {
        const float w = mWeights[static_cast<size_t>(i)];
        const int32_t k = mSegments[static_cast<size_t>(i)];
        VERTEX base, direction;
        int segment;
        const QEActor3D* a;
        if (k == 2) {
            base = Lerp(o, e, w);
            direction = Sub(e, o);
            segment = 1;
            a = mOwnerActor;
        } else if (k == 1) {
            base = Lerp(p1, o, w);
            direction = Sub(o, p1World);
            segment = 0;
            a = mParentActor != nullptr ? mParentActor : mOwnerActor;
        } else {
            base = Lerp(e, c1, w);
            direction = Sub(c1World, e);
            segment = 2;
            a = mChildActor != nullptr ? mChildActor : mOwnerActor;
        }
        // The w member carries the curve parameter into the spline calls, and x, y and z bring the
        // result back.
        Point4Struct q = {0, 0, 0, w}, t = {0, 0, 0, w};
        spline.CurvePoint(segment, q);
        spline.CurveTangent(segment, t);
        VERTEX tangent = {static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.z)};
        float align[4][4], m[4][4], step[4][4];
        MAT_AlignVectors(&direction, &tangent, align);
        // The steps build up in this order: to world space with the chosen actor's matrix, base
        // point to the origin, bone direction turned onto the tangent, origin to the curve point,
        // then back with the same actor's inverse world matrix. The turn must stand between the
        // two shifts, or it would swing the vertex about the world origin.
        MAT_ConcatTranPost(a->mFullWorldMatrix, -base.x, -base.y, -base.z, m);
        MAT_Concat4x4(m, align, step);
        MAT_ConcatTranPost(step, static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                           m);
        MAT_Concat4x4(m, a->mInverseWorldMatrix, step);
        const VERTEX moved = QECurveParmThrough(verts[i], step);
        verts[i] = Lerp(verts[i], moved, strength);
    }
}

// Leaves out mSegments, which is indexed by the vertices of this parameter's own mesh. A source of
// another type gets only the base class's copy.
void QECurveParm::CopyDataFrom(QEParm* source)
{
    QEParm::CopyDataFrom(source);
    const QECurveParm* c = dynamic_cast<const QECurveParm*>(source);
    if (c == nullptr || c == this)
        return;
    mParentActor = c->mParentActor;
    mGrandparent = c->mGrandparent;
    mChildActor = c->mChildActor;
    mGrandchild = c->mGrandchild;
    std::copy(c->mRest, c->mRest + 6, mRest);
    std::copy(c->mCurrent, c->mCurrent + 6, mCurrent);
}

QEParm* QECurveParm::Clone(QEActor3D* owner)
{
    QEParm* copy = QEDeformerParm::Clone(owner);
    QECurveParm* curve = dynamic_cast<QECurveParm*>(copy);
    if (curve == nullptr)
        return copy;
    curve->ICurveParm(mOtherActor, GetInternalName(), mCreationTag, mChannelCode, owner,
                      static_cast<int>(mFlags), owner != nullptr ? owner->mGeom : nullptr);
    // Has to follow ICurveParm, which works out neighbours and rest points itself and would
    // overwrite the copied ones.
    curve->CopyDataFrom(this);
    return curve;
}

void RegisterCurveParmObjects()
{
    QERegisterObjectCreator(0x2180035, QECreateObjectOf<QECurveParm>);
}
