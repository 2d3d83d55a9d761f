/*
 * Computes how strongly a deformer acts on a vertex, using zones shaped as spheres or capsules.
 * ApplyZone takes the weight so far, carries the vertex through an inverse matrix into the zone's
 * own space, finds a factor from the shape there and returns the merged weight. Shell zones give 1
 * inside the inner shape, 0 outside the outer one and a falloff between, while the null zone
 * clears the weight inside its sphere. Each matrix has a cached inverse, so a change to one must
 * be followed by a new inversion. RememberForUndo stores the state that Undo restores or swaps.
 */
#include "QEngine/QEDeformerZone.h"

#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

const char kQEDeformerZoneSrc[] = "QEngine/QEDeformerZone";
const int kNameTable = 3012;

// Points are row vectors: the translation sits in row 3, and in a product the left matrix acts
// first.
VERTEX Through(const VERTEX& v, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&v, &out, 1, m);
    return out;
}

float LengthSquared(const VERTEX& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Flat at both ends, so the falloff meets 0 and 1 without a crease: 0.25 gives 0.0625 x 2.5 =
// 0.15625, and 0.5 stays 0.5.
float SmoothStep01(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    return x * x * (3.0f - 2.0f * x);
}

void Copy(const float from[4][4], float to[4][4])
{
    std::memcpy(to, from, sizeof(float) * 16);
}

// Exact comparison without tolerance; written as a negated equality, so a NaN counts as different.
bool Same(const float a[4][4], const float b[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(a[r][c] == b[r][c]))
                return false;
    return true;
}

// M x Translate(-o) x Scale(-1, 1, 1) x Translate(-o.x, o.y, o.z), o the zone's origin (0 x M):
// every placed point (x, y, z) goes to (-x, y, z).
void Mirror(float m[4][4])
{
    // Read before m is overwritten by the last product. With o.x = 2, a point at x = 5 goes to 3,
    // then -3, then -5.
    const VERTEX o = {m[3][0], m[3][1], m[3][2]};
    float t[4][4], step[4][4], r[4][4];
    MAT_Translate(-o.x, -o.y, -o.z, step);
    MAT_Concat4x4(m, step, t);
    MAT_Scale(-1.0f, 1.0f, 1.0f, step);
    MAT_Concat4x4(t, step, r);
    MAT_Translate(-o.x, o.y, o.z, step);
    MAT_Concat4x4(r, step, m);
}

// Applies t after the zone's own placement. The product goes through r, so the output matrix is
// not also an input.
void Transform(float m[4][4], const float t[4][4])
{
    float r[4][4];
    MAT_Concat4x4(m, t, r);
    Copy(r, m);
}

void SwapWithUndo(float m[4][4], float undo[4][4], bool swap)
{
    float current[4][4];
    Copy(m, current);
    Copy(undo, m);
    // Without swap the undo state stays, and the same state can be restored again.
    if (swap)
        Copy(current, undo);
}

}  // namespace

// ==== the root ===================================================================================

QEDeformerZone::QEDeformerZone(const char* name) : mActive(true), mActiveUndo(true), mName(name), mMath(0) {}

// Math 0 multiplies, so zones narrow each other; other values add, capped at 1. Weight 0.5 with
// factor 0.4 gives 0.2 or 0.9, and 0.8 with 0.4 added gives 1.
float QEDeformerZone::CombineValue(float weight, float zoneWeight) const
{
    if (mMath == 0)
        return zoneWeight * weight;
    const float sum = zoneWeight + weight;
    return sum >= 1.0f ? 1.0f : sum;
}

void QEDeformerZone::Undo(bool swap)
{
    const bool current = mActive;
    mActive = mActiveUndo;
    if (swap)
        mActiveUndo = current;
}

// The name stands for the concrete class. Callers cast target to their own type after this has
// returned true; on a mismatch it asserts and copies nothing.
bool QEDeformerZone::CopyRootTo(QEDeformerZone* target) const
{
    if (target == nullptr || std::strcmp(target->mName.c_str(), mName.c_str()) != 0) {
        PB_CallAssert_(kQEDeformerZoneSrc, __LINE__);
        return false;
    }
    target->mActive = mActive;
    target->mActiveUndo = mActiveUndo;
    target->mMath = mMath;
    return true;
}

// Joins the localized prefix and the number, such as "Null_" and 3 to "Null_3".
void QEDeformerZone::IndexedName(int entry, const char* fallback, int index, BString* out) const
{
    if (out == nullptr)
        return;
    *out = XMLStringResGetLocStr(kNameTable, entry, fallback);
    char number[16];
    std::snprintf(number, sizeof number, "%d", index);
    *out += number;
}

// ==== null zone ==================================================================================

QENullZone::QENullZone() : QEDeformerZone("nullzone")
{
    // Identity makes the zone the unit sphere around the origin.
    MAT_Identity(mMatrix);
    MAT_Identity(mInverse);
    MAT_Identity(mMatrixUndo);
}

// The caller owns the copy and gets null when memory runs out.
QEDeformerZone* QENullZone::Clone() const
{
    QENullZone* copy = new (std::nothrow) QENullZone();
    if (copy != nullptr)
        CopyTo(copy);
    return copy;
}

void QENullZone::CopyTo(QEDeformerZone* target) const
{
    if (!CopyRootTo(target))
        return;
    QENullZone* t = static_cast<QENullZone*>(target);
    Copy(mMatrix, t->mMatrix);
    Copy(mInverse, t->mInverse);
    Copy(mMatrixUndo, t->mMatrixUndo);
}

// Clears the weight inside the sphere whatever mMath says, with a hard edge. A vertex exactly on
// the surface has squared length 1 and keeps its weight.
float QENullZone::ApplyZone(float weight, const VERTEX* v, bool) const
{
    if (!mActive || v == nullptr)
        return weight;
    return LengthSquared(Through(*v, mInverse)) < 1.0f ? 0.0f : weight;
}

void QENullZone::TransformZone(const float t[4][4])
{
    Transform(mMatrix, t);
    UpdateMatrices();
}

void QENullZone::InvertSide()
{
    Mirror(mMatrix);
    UpdateMatrices();
}

// ApplyZone reads just the inverse, so a matrix change without this call would leave the zone
// acting at its old place.
void QENullZone::UpdateMatrices()
{
    MAT_Inverse(4, mMatrix, mInverse);
}

void QENullZone::GetIndexedName(int index, BString* out) const
{
    IndexedName(98, "Null_", index, out);
}

void QENullZone::RememberForUndo()
{
    QEDeformerZone::RememberForUndo();
    Copy(mMatrix, mMatrixUndo);
}

void QENullZone::Undo(bool swap)
{
    QEDeformerZone::Undo(swap);
    SwapWithUndo(mMatrix, mMatrixUndo, swap);
    // The inverse has no undo copy; it is derived again from the restored matrix.
    UpdateMatrices();
}

bool QENullZone::TempUndoSameAsMainData() const
{
    return QEDeformerZone::TempUndoSameAsMainData() && Same(mMatrix, mMatrixUndo);
}

void QENullZone::SetMatrix(const float m[4][4])
{
    Copy(m, mMatrix);
    UpdateMatrices();
}

// ==== inner and outer shells =====================================================================

QEShellZone::QEShellZone(const char* name) : QEDeformerZone(name)
{
    // Inner and outer shells start out identical, so there is no falloff until they are set apart.
    for (float(*m)[4] : {mInner, mInverseInner, mOuter, mInverseOuter, mInnerUndo, mOuterUndo})
        MAT_Identity(m);
}

// The result tells a derived zone whether it may cast the target and copy its own fields too.
bool QEShellZone::CopyShellTo(QEDeformerZone* target) const
{
    if (!CopyRootTo(target))
        return false;
    QEShellZone* t = static_cast<QEShellZone*>(target);
    Copy(mInner, t->mInner);
    Copy(mInverseInner, t->mInverseInner);
    Copy(mOuter, t->mOuter);
    Copy(mInverseOuter, t->mInverseOuter);
    Copy(mInnerUndo, t->mInnerUndo);
    Copy(mOuterUndo, t->mOuterUndo);
    return true;
}

// Both shells take the same transform, which keeps the falloff region between them in step.
void QEShellZone::TransformZone(const float t[4][4])
{
    Transform(mInner, t);
    Transform(mOuter, t);
    UpdateMatrices();
}

// The reflection goes into the matrices, so a shape with different left and right ends is mirrored
// without changing its sizes.
void QEShellZone::InvertSide()
{
    Mirror(mInner);
    Mirror(mOuter);
    UpdateMatrices();
}

void QEShellZone::UpdateMatrices()
{
    MAT_Inverse(4, mInner, mInverseInner);
    MAT_Inverse(4, mOuter, mInverseOuter);
}

void QEShellZone::RememberForUndo()
{
    QEDeformerZone::RememberForUndo();
    Copy(mInner, mInnerUndo);
    Copy(mOuter, mOuterUndo);
}

void QEShellZone::Undo(bool swap)
{
    QEDeformerZone::Undo(swap);
    SwapWithUndo(mInner, mInnerUndo, swap);
    SwapWithUndo(mOuter, mOuterUndo, swap);
    UpdateMatrices();
}

bool QEShellZone::TempUndoSameAsMainData() const
{
    return QEDeformerZone::TempUndoSameAsMainData() && Same(mInner, mInnerUndo) && Same(mOuter, mOuterUndo);
}

// Replaces one shell alone and inverts just that one; the undo copy is untouched.
void QEShellZone::SetInnerMatrix(const float m[4][4])
{
    Copy(m, mInner);
    MAT_Inverse(4, mInner, mInverseInner);
}

void QEShellZone::SetOuterMatrix(const float m[4][4])
{
    Copy(m, mOuter);
    MAT_Inverse(4, mOuter, mInverseOuter);
}

// ==== sphere zone ================================================================================

QESphereZone::QESphereZone() : QEShellZone("spherezone") {}

QEDeformerZone* QESphereZone::Clone() const
{
    QESphereZone* copy = new (std::nothrow) QESphereZone();
    if (copy != nullptr)
        CopyTo(copy);
    return copy;
}

void QESphereZone::CopyTo(QEDeformerZone* target) const
{
    CopyShellTo(target);
}

float QESphereZone::ApplyZone(float weight, const VERTEX* v, bool smooth) const
{
    if (!mActive || v == nullptr)
        return weight;
    // When multiplying, a weight this close to 0 would stay there, so the geometry is skipped.
    // When adding, the zone can still raise it and must be evaluated.
    if (mMath == 0 && static_cast<double>(weight) <= 1e-6)
        return weight;
    float a = 0.0f;
    const VERTEX p = Through(*v, mInverseInner);
    const float m = LengthSquared(p);
    if (m < 1.0f) {
        a = 1.0f;
    } else {
        const VERTEX q = Through(*v, mInverseOuter);
        const float n = LengthSquared(q);
        // A vertex at the outer shell's centre but outside the inner shell keeps its weight.
        if (n == 0.0f)
            return weight;
        // At or beyond the outer surface the factor stays 0: a product clears the weight, a sum
        // leaves it, capped at 1.
        if (n < 1.0f) {
            // The inner surface point towards the vertex, and the outer surface point on the ray
            // from it through the vertex, both in vertex space.
            const float root = std::sqrt(m);
            // m is at least 1 here, so the division by root is sound.
            const VERTEX s = Through(VERTEX{p.x / root, p.y / root, p.z / root}, mInner);
            // The ray test works on a unit sphere, so both of its points must be in the outer
            // shell's space.
            const VERTEX sOuter = Through(s, mInverseOuter);
            VERTEX hit;
            if (!JOINT_IntersectRaySphere(&sOuter, &q, &hit))
                return weight;
            const VERTEX h = Through(hit, mOuter);
            const float sv[3] = {s.x, s.y, s.z}, hv[3] = {h.x, h.y, h.z}, vv[3] = {v->x, v->y, v->z};
            a = 0.0f;
            for (int k = 0; k < 3; ++k) {
                // Fraction of the way from the outer point (0) to the inner point (1) along one
                // axis. With s.x = 1, h.x = 2 and v.x = 1.25 it is -0.75 / -1 = 0.75, which
                // smoothing turns into 0.84375.
                const float t = sv[k] != hv[k] ? (vv[k] - hv[k]) / (sv[k] - hv[k]) : 0.0f;
                // On the segment the axes agree apart from rounding, but an axis where both points
                // coincide yields 0. Taking the largest passes over it.
                a = k == 0 || t > a ? t : a;
            }
            if (smooth)
                a = SmoothStep01(a);
        }
    }
    return CombineValue(weight, a);
}

void QESphereZone::GetIndexedName(int index, BString* out) const
{
    IndexedName(97, "Sphere_", index, out);
}

// ==== capsule zone ===============================================================================

namespace {
// The inner and outer shapes and their undo copies all start from these sizes.
const QECapsuleShape kDefaultCapsule = {0.3f, 0.3f, 0.45f, 0.45f, 0.45f, 0.45f};
}  // namespace

QECapsuleZone::QECapsuleZone()
    : QEShellZone("capsulezone"),
      mInnerShape(kDefaultCapsule),
      mInnerShapeUndo(kDefaultCapsule),
      mOuterShape(kDefaultCapsule),
      mOuterShapeUndo(kDefaultCapsule)
{}

QEDeformerZone* QECapsuleZone::Clone() const
{
    QECapsuleZone* copy = new (std::nothrow) QECapsuleZone();
    if (copy != nullptr)
        CopyTo(copy);
    return copy;
}

void QECapsuleZone::CopyTo(QEDeformerZone* target) const
{
    if (!CopyShellTo(target))
        return;
    QECapsuleZone* t = static_cast<QECapsuleZone*>(target);
    t->mInnerShape = mInnerShape;
    t->mInnerShapeUndo = mInnerShapeUndo;
    t->mOuterShape = mOuterShape;
    t->mOuterShapeUndo = mOuterShapeUndo;
}

// The cap is half an ellipsoid, cap deep and radius wide, starting at x = length. Scaling x by
// radius / cap turns it into a sphere test: with radius 0.4, cap 0.2, length 1 and p = (1.1, 0.3,
// 0), u is 0.2 and 0.04 + 0.09 is below 0.16, so p is inside. A cap of 0 or less holds nothing and
// would break the division.
bool QECapsuleZone::VertInCapRight(const VERTEX& p, float radius, float cap, float length)
{
    if (cap <= 0.0f || p.x < length)
        return false;
    const float u = (p.x - length) * (radius / cap);
    return u * u + p.y * p.y + p.z * p.z < radius * radius;
}

// Counterpart at the other end: length is a positive distance, and the cap starts at x = -length.
bool QECapsuleZone::VertInCapLeft(const VERTEX& p, float radius, float cap, float length)
{
    if (cap <= 0.0f || p.x > -length)
        return false;
    const float u = (p.x + length) * (radius / cap);
    return u * u + p.y * p.y + p.z * p.z < radius * radius;
}

bool QECapsuleZone::InCylinder(const QECapsuleShape& s, const VERTEX& p)
{
    if (p.x < -s.lengthLeft || p.x > s.lengthRight)
        return false;
    const float span = s.lengthRight + s.lengthLeft;
    // The wall tapers linearly between the end radii: with radii 0.2 left and 0.4 right and both
    // lengths 1, x = 0 gives 0.3. Without any span the right radius is used.
    const float r = span != 0.0f
                        ? s.radiusRight + ((s.lengthRight - p.x) / span) * (s.radiusLeft - s.radiusRight)
                        : s.radiusRight;
    return p.y * p.y + p.z * p.z <= r * r;
}

bool QECapsuleZone::Inside(const QECapsuleShape& s, const VERTEX& p)
{
    return VertInCapRight(p, s.radiusRight, s.capRight, s.lengthRight) ||
           VertInCapLeft(p, s.radiusLeft, s.capLeft, s.lengthLeft) || InCylinder(s, p);
}

void QECapsuleZone::FindClosestPointOnCircle(const VERTEX& p, float x0, float radius, VERTEX* out)
{
    const float d = std::sqrt(p.y * p.y + p.z * p.z);
    *out = d > 0.0f ? VERTEX{x0, radius * p.y / d, radius * p.z / d} : VERTEX{x0, radius, 0.0f};
}

// The line is endless: t is not limited, so the answer can lie beyond a or b. Coinciding ends
// answer a.
void QECapsuleZone::FindClosestPointToLine(const VERTEX& p, const VERTEX& a, const VERTEX& b, VERTEX* out)
{
    VERTEX e = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float length = std::sqrt(LengthSquared(e));
    if (length == 0.0f) {
        *out = a;
        return;
    }
    e = {e.x / length, e.y / length, e.z / length};
    const float t = (p.x - a.x) * e.x + (p.y - a.y) * e.y + (p.z - a.z) * e.z;
    *out = {a.x + e.x * t, a.y + e.y * t, a.z + e.z * t};
}

void QECapsuleZone::ClosestPoint(const QECapsuleShape& s, const VERTEX& c, VERTEX* out)
{
    // Degenerate places (no cap beyond an end, a point on the axis) answer the point itself: its
    // distance counts as 0.
    if (c.x < -s.lengthLeft || c.x > s.lengthRight) {
        const bool left = c.x < -s.lengthLeft;
        const float cap = left ? s.capLeft : s.capRight;
        const float radius = left ? s.radiusLeft : s.radiusRight;
        const float end = left ? -s.lengthLeft : s.lengthRight;
        if (cap <= 0.0f || radius == 0.0f) {
            *out = c;
            return;
        }
        // The same scaling as in the cap tests, so that the cap becomes a sphere around the end's
        // centre.
        const float u = (c.x - end) * (radius / cap);
        const float squared = u * u + c.y * c.y + c.z * c.z;
        if (squared <= 0.0f) {
            *out = c;
            return;
        }
        const float k = 1.0f / std::sqrt(squared);
        *out = {end + u * k * cap, c.y * k * radius, c.z * k * radius};
        return;
    }
    const float d = std::sqrt(c.y * c.y + c.z * c.z);
    if (d == 0.0f) {
        *out = c;
        return;
    }
    // a and b are the ends of the wall line at the same angle around the axis as c, which reduces
    // the search to one line.
    const VERTEX a = {-s.lengthLeft, s.radiusLeft * c.y / d, s.radiusLeft * c.z / d};
    const VERTEX b = {s.lengthRight, s.radiusRight * c.y / d, s.radiusRight * c.z / d};
    FindClosestPointToLine(c, a, b, out);
}

// Unlike the sphere, this falloff is smoothed whatever the last argument says.
float QECapsuleZone::ApplyZone(float weight, const VERTEX* v, bool) const
{
    if (!mActive || v == nullptr)
        return weight;
    if (mMath == 0 && static_cast<double>(weight) <= 1e-6)
        return weight;
    float a = 0.0f;
    const VERTEX p = Through(*v, mInverseInner);
    if (Inside(mInnerShape, p)) {
        a = 1.0f;
    } else {
        const VERTEX q = Through(*v, mInverseOuter);
        if (Inside(mOuterShape, q)) {
            VERTEX ci, co;
            FindClosestPointOnInnerZone(p, &ci);
            FindClosestPointOnOuterZone(q, &co);
            // Compared before the points go back through the matrices, since rounding there could
            // turn an exact match into a small distance.
            const bool innerAtPoint = ci.x == p.x && ci.y == p.y && ci.z == p.z;
            const bool outerAtPoint = co.x == q.x && co.y == q.y && co.z == q.z;
            // The two points come from different local spaces; distances can be compared once both
            // are in vertex space.
            ci = Through(ci, mInner);
            co = Through(co, mOuter);
            const float dI =
                innerAtPoint ? 0.0f : std::sqrt(LengthSquared(VERTEX{ci.x - v->x, ci.y - v->y, ci.z - v->z}));
            const float dO =
                outerAtPoint ? 0.0f : std::sqrt(LengthSquared(VERTEX{co.x - v->x, co.y - v->y, co.z - v->z}));
            // Tested first, so a vertex at distance 0 from both shapes gets the full factor, and
            // the division below has a positive divisor.
            if (dI <= 0.0f)
                a = 1.0f;
            else if (dO <= 0.0f)
                a = 0.0f;
            else
                a = SmoothStep01(dO / (dI + dO));
        }
    }
    return CombineValue(weight, a);
}

void QECapsuleZone::GetIndexedName(int index, BString* out) const
{
    IndexedName(99, "Capsule_", index, out);
}

void QECapsuleZone::RememberForUndo()
{
    QEShellZone::RememberForUndo();
    mInnerShapeUndo = mInnerShape;
    mOuterShapeUndo = mOuterShape;
}

void QECapsuleZone::Undo(bool swap)
{
    QEShellZone::Undo(swap);
    // Both shapes are saved before being overwritten, so that a swap can hand them to the undo
    // copies.
    const QECapsuleShape inner = mInnerShape, outer = mOuterShape;
    mInnerShape = mInnerShapeUndo;
    mOuterShape = mOuterShapeUndo;
    if (swap) {
        mInnerShapeUndo = inner;
        mOuterShapeUndo = outer;
    }
}

bool QECapsuleZone::TempUndoSameAsMainData() const
{
    return QEShellZone::TempUndoSameAsMainData() && mInnerShape == mInnerShapeUndo &&
           mOuterShape == mOuterShapeUndo;
}

// ==== ray and unit sphere ========================================================================

bool JOINT_IntersectRaySphere(const VERTEX* p0, const VERTEX* p1, VERTEX* out)
{
    if (p0 == nullptr || p1 == nullptr || out == nullptr)
        return false;
    // Points on the ray are p0 + t x d, with t = 0 at p0 and 1 at p1; a hit beyond p1 counts too.
    // Putting them into the unit sphere's equation gives a quadratic in t.
    const VERTEX d = {p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
    const float a = LengthSquared(d);
    const float b = 2.0f * (p0->x * d.x + p0->y * d.y + p0->z * d.z);
    const float c = LengthSquared(*p0) - 1.0f;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return false;
    // Adding the root with the sign of b avoids subtracting nearly equal numbers. The two
    // solutions are then q / a and c / q.
    const float q = -0.5f * (b + (b >= 0.0f ? 1.0f : -1.0f) * std::sqrt(disc));
    // -1 marks a solution that cannot be computed, so coinciding points end in false.
    const float t0 = a != 0.0f ? q / a : -1.0f;
    const float t1 = q != 0.0f ? c / q : -1.0f;
    float t;
    // From inside the sphere one solution is positive and is the one taken: p0 at the centre and
    // p1 = (0.5, 0, 0) give q = -0.5, t0 = -2, t1 = 2 and the hit (1, 0, 0). From outside, looking
    // towards the sphere, t0 is the far side.
    if (t0 >= 0.0f)
        t = t0;
    else if (t1 >= 0.0f)
        t = t1;
    else
        return false;
    *out = {p0->x + t * d.x, p0->y + t * d.y, p0->z + t * d.z};
    return true;
}
