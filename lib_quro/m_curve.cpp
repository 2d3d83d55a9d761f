/*
 * Keeps a curve as an ordered list of mesh point indices and derives its Bezier segments, lengths
 * and locations from them. Four parallel arrays hold, per slot, the point index, the curvature
 * channel, the on flag and the length of the segment that starts there; segment i runs from slot i
 * to slot i + 1. All shape queries end in ComputeControlPoints, which reads positions through the
 * mesh and weights from the channels. Lengths count as valid while fCachedLength is not negative.
 * The link to a profile curve is bound late, by GetProfileCurve, and brought up to date before
 * saving.
 */
#include "lib_quro/m_curve.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

// Map
//   Construction, size and access
//   Editing ...................... AddPoint, DeletePoint, ExpandPointList
//   Control points ............... the two curve interpretations
//   Lengths and locations ........ four-chord lengths, fractions along the curve
//   Profile link
//   Text form

namespace {

constexpr int kMCurveInitialCapacity = 16;
// A handle weight of one third (the 32-bit float of 0.333333).
constexpr float kThird = 0.333333f;
// On a chord of 10 this gives a handle of 0.001: the handle all but sits on its end point, yet the
// direction of the curve there is not lost.
constexpr float kTinyWeight = 0.0001f;

// Serial numbers of curves (M_Curve::fSerial); curves may be made on several threads.
std::atomic<uint64_t> gNextCurveSerial{1};

// Clamped at 0, so a stream position beyond the reported size does not give a negative count.
int64_t BytesLeft(RV_IoStream* stream)
{
    return std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
}

// Divides v by its length when that is above 1e-6; otherwise v stays and its length counts as 1.
float Unitise(RV_Vector2& v)
{
    float length = v.Mag();
    if (length > 1e-6f)
        v /= length;
    else
        length = 1.0f;
    return length;
}

// Tangent at a joint from the unit directions u (into it) and v (out of it) of two chords of lengths
// L1 and L2: each direction is weighted by 0.2 of the other chord plus 0.4 of their sum. Evaluated in
// this order in 32-bit floats.
RV_Vector2 BlendedTangent(RV_Vector2 u, RV_Vector2 v)
{
    // The shorter chord has the greater say. With l1 = 1 and l2 = 3, m is 1.6, so u is weighted
    // 0.6 + 1.6 = 2.2 and v 0.2 + 1.6 = 1.8. The vectors are passed by value, so Unitise changes
    // only the copies.
    const float l1 = Unitise(u);
    const float l2 = Unitise(v);
    const float m = (l1 + l2) * 0.5f * 0.8f;
    const float wu = 0.2f * l2 + m;
    const float wv = 0.2f * l1 + m;
    const RV_Vector2 su = u * wu;
    const RV_Vector2 sv = v * wv;
    return (su + sv).Norm();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction, size and access
// ---------------------------------------------------------------------------------------------------

M_Curve::M_Curve()
    : fClosed(false),
      fProfileRepeat(16),
      fCachedProfile(nullptr),
      fMesh(nullptr),
      fCachedLength(-1.0f),
      fNumPoints(0),
      fCapacity(0),
      fProfileLayerID(-1),
      fProfileCurveIndex(-1),
      fProfileLayer(nullptr),
      fProfileCurve(nullptr),
      fSerial(gNextCurveSerial.fetch_add(1, std::memory_order_relaxed)),
      fProfileSerial(0)
{
    // Both values lie a tenth outside the range 0 to 1, so by default the whole curve falls
    // between them.
    fStartPercent.SetValue(0, -0.1f);
    fEndPercent.SetValue(0, 1.1f);
    // No slots until the first point: a document holds many curves built and then filled by the
    // reader, and sixteen curvature channels cost more than the rest of an empty curve.
}

M_Curve::~M_Curve() {}

// Reallocates the four arrays together, so they stay the same size, and moves the channels over
// instead of copying them. It never drops below fNumPoints. Every slot up to the capacity, used or
// spare, owns a channel afterwards; AddPoint takes a spare one without testing for null.
void M_Curve::Resize(int capacity)
{
    capacity = std::max(capacity, fNumPoints);
    std::unique_ptr<std::unique_ptr<AnimVal>[]> curvatures(new std::unique_ptr<AnimVal>[capacity]);
    std::unique_ptr<int32_t[]> ids(new int32_t[capacity]());
    std::unique_ptr<bool[]> on(new bool[capacity]);
    std::unique_ptr<float[]> lengths(new float[capacity]());
    const int keep = std::min(fCapacity, capacity);
    for (int s = 0; s < capacity; s++) {
        if (s < keep) {
            curvatures[s] = std::move(fCurvatures[s]);
            ids[s] = fPointIDs[s];
            on[s] = fSegmentOn[s];
            lengths[s] = fSegmentLengths[s];
        } else {
            curvatures[s].reset(new AnimVal());
            on[s] = true;
        }
    }
    fCurvatures = std::move(curvatures);
    fPointIDs = std::move(ids);
    fSegmentOn = std::move(on);
    fSegmentLengths = std::move(lengths);
    fCapacity = capacity;
}

// Maps any index onto 0 ... n - 1, counting negative ones from the end: with 5 points, 7 gives 2,
// -1 gives 4 and -6 gives 4 again. Callers must have checked that there is a point, or the
// remainder divides by zero.
int M_Curve::Wrap(int i) const
{
    if (i >= 0)
        return i % fNumPoints;
    return fNumPoints - 1 - static_cast<int>((-1 - static_cast<int64_t>(i)) % fNumPoints);
}

// Indices wrap, so the neighbours of an end can be asked for directly. Null comes back for an
// empty curve, which is also reported, and for a curve without a mesh.
M_Point* M_Curve::GetPoint(int i) const
{
    if (fNumPoints <= 0) {
        RV_ReportError("M_Curve:Point - out of range");
        return nullptr;
    }
    return fMesh ? fMesh->GetPoint(fPointIDs[Wrap(i)]) : nullptr;
}

// Wraps its index like GetPoint, unlike the overload with a frame, which rejects an index outside
// the list. The channel returned stays owned by the curve.
AnimVal* M_Curve::GetCurvature(int i) const
{
    if (fNumPoints <= 0) {
        RV_ReportError("M_Curve:Curvature - out of range");
        return nullptr;
    }
    return fCurvatures[Wrap(i)].get();
}

float M_Curve::GetCurvature(int i, int frame) const
{
    if (i < 0 || i >= fNumPoints) {
        RV_ReportError("M_Curve:GetCurvature - out of range");
        return kSmooth;
    }
    return fCurvatures[i]->GetValue(frame);
}

void M_Curve::SetCurvature(int i, float curvature, int frame)
{
    if (i < 0 || i >= fNumPoints) {
        RV_ReportError("M_Curve:SetCurvature - out of range");
        return;
    }
    fCurvatures[i]->SetValue(frame, curvature);
}

void M_Curve::SetSegmentOn(int i, bool on)
{
    if (i < 0 || i >= fNumPoints) {
        RV_ReportError("M_Curve:SetSegmentOn - out of range");
        return;
    }
    fSegmentOn[i] = on;
}

bool M_Curve::IsSegmentOn(int i) const
{
    if (i < 0 || i >= fNumPoints) {
        RV_ReportError("M_Curve:IsSegmentOn - out of range");
        return false;
    }
    return fSegmentOn[i];
}

// On an open curve the last slot starts no segment, so only its own point matches there. With 3
// points, segment 2 also matches the point in slot 0 when the curve is closed.
bool M_Curve::IsPointOnSegment(int pointID, int i) const
{
    if (i < 0 || i >= fNumPoints)
        return false;
    if (fPointIDs[i] == pointID)
        return true;
    const int next = (i + 1) % fNumPoints;
    if (next != 0 || fClosed)
        return fPointIDs[next] == pointID;
    return false;
}

// Either output may be null. An output whose point cannot be found keeps its old value, so callers
// should set both before the call.
void M_Curve::GetSegmentWidths(int i, float* w0, float* w1) const
{
    if (fNumPoints <= 0 || !fMesh)
        return;
    const int a = Wrap(i);
    const M_Point* p0 = fMesh->GetPoint(fPointIDs[a]);
    const M_Point* p1 = fMesh->GetPoint(fPointIDs[(a + 1) % fNumPoints]);
    if (w0 && p0)
        *w0 = p0->fWidth.value;
    if (w1 && p1)
        *w1 = p1->fWidth.value;
}

bool M_Curve::IsSegmentSelected(int i) const
{
    if (fNumPoints <= 0 || !fMesh)
        return false;
    const int a = Wrap(i);
    const M_Point* p0 = fMesh->GetPoint(fPointIDs[a]);
    const M_Point* p1 = fMesh->GetPoint(fPointIDs[(a + 1) % fNumPoints]);
    return p0 && p1 && p0->fSelected && p1->fSelected;
}

// One dead end point is enough here, whereas IsSegmentSelected needs both ends.
bool M_Curve::IsSegmentDeadEnd(int i) const
{
    if (fNumPoints <= 0 || !fMesh)
        return false;
    const int a = Wrap(i);
    const M_Point* p0 = fMesh->GetPoint(fPointIDs[a]);
    const M_Point* p1 = fMesh->GetPoint(fPointIDs[(a + 1) % fNumPoints]);
    return (p0 && p0->fDeadEnd) || (p1 && p1->fDeadEnd);
}

// A point that cannot be found counts as not selected. An empty curve counts as selected, with or
// without a mesh.
bool M_Curve::IsSelected() const
{
    if (!fMesh)
        return fNumPoints == 0;
    for (int p = 0; p < fNumPoints; p++) {
        const M_Point* point = fMesh->GetPoint(fPointIDs[p]);
        if (!point || !point->fSelected)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------------------------------

void M_Curve::AddPoint(M_Point* point, int position, int frame)
{
    // A position equal to the point count is allowed and appends.
    if (!point || position < 0 || position > fNumPoints) {
        RV_ReportError("M_Curve:AddPoint - out of range");
        return;
    }
    // A curve read with no points has no slots: doubling alone would keep it at 0.
    if (fNumPoints == fCapacity)
        ExpandPointList(fCapacity > 0 ? fCapacity : kMCurveInitialCapacity);
    // Reached when the capacity is already at its INT_MAX limit; the curve is then left unchanged.
    if (fNumPoints == fCapacity)
        return;

    // Records of the points that move up, highest position first so none is raised twice.
    const int self = fMesh ? fMesh->GetCurveID(this) : -1;
    // Must run before the slots shift, because it finds each moving point by its old position. If
    // one point sits at positions 1 and 2 and a new one goes in at 1, its record 2 becomes 3 first
    // and then 1 becomes 2; the other way round the first record would be raised to 2 and then
    // again to 3.
    if (fMesh && self >= 0) {
        for (int p = fNumPoints - 1; p >= position; p--) {
            M_Point* moving = fMesh->GetPoint(fPointIDs[p]);
            if (!moving)
                continue;
            for (int r = 0; r < moving->fNumCurves; r++) {
                if (moving->fCurveIDs[r] == self && moving->fCurvePositions[r] == p)
                    moving->fCurvePositions[r] = p + 1;
            }
        }
    }

    // The spare channel of slot n, cleared, travels down to the new slot.
    std::unique_ptr<AnimVal> spare = std::move(fCurvatures[fNumPoints]);
    spare->Clear(0);
    // Runs from the top down, so each slot is copied up before it is overwritten. Afterwards the
    // slot at position has given its channel away and is empty until the spare is put there.
    for (int s = fNumPoints; s > position; s--) {
        fCurvatures[s] = std::move(fCurvatures[s - 1]);
        fPointIDs[s] = fPointIDs[s - 1];
        fSegmentOn[s] = fSegmentOn[s - 1];
        fSegmentLengths[s] = fSegmentLengths[s - 1];
    }
    // The key at frame is set before the one at 0 goes, so a point added later in the animation
    // has its first curvature key where it was made.
    spare->SetValue(frame, kSmooth);
    if (frame != 0)
        spare->DeleteKey(0);
    spare->SetCurFrame(spare->CurFrame());
    fCurvatures[position] = std::move(spare);
    fPointIDs[position] = fMesh ? fMesh->GetPointID(point) : -1;
    fSegmentOn[position] = true;
    fSegmentLengths[position] = 0.0f;

    // Comes after the raising of the old records; an earlier call would let the new record be
    // raised along with them.
    point->AddCurve(this, position);
    fNumPoints++;
    // A negative value marks all segment lengths as out of date, since the neighbouring segments
    // change shape too.
    fCachedLength = -1.0f;
}

// Returns the number of points left, which is the unchanged number when position is out of range.
// Unlike AddPoint, it does not touch the curve records held by the points.
int M_Curve::DeletePoint(int position)
{
    if (position < 0 || position >= fNumPoints) {
        RV_ReportError("M_Curve:DeletePoint - out of range");
        return fNumPoints;
    }
    std::unique_ptr<AnimVal> removed = std::move(fCurvatures[position]);
    for (int s = position; s < fNumPoints - 1; s++) {
        fCurvatures[s] = std::move(fCurvatures[s + 1]);
        fPointIDs[s] = fPointIDs[s + 1];
        fSegmentOn[s] = fSegmentOn[s + 1];
        fSegmentLengths[s] = fSegmentLengths[s + 1];
    }
    fNumPoints--;
    // The channel of the removed point is cleared and parked in the slot that became free, which
    // keeps the rule that spare slots own a channel.
    removed->Clear(0);
    fCurvatures[fNumPoints] = std::move(removed);
    fSegmentOn[fNumPoints] = true;
    fCachedLength = -1.0f;
    // Two points have just one segment between them, so a closed curve reduced that far becomes
    // open.
    if (fNumPoints <= 2)
        fClosed = false;
    return fNumPoints;
}

// The sum is made in 64 bits and capped at INT_MAX. Existing slots keep their contents.
void M_Curve::ExpandPointList(int extra)
{
    if (extra <= 0)
        return;
    const int64_t capacity = static_cast<int64_t>(fCapacity) + extra;
    Resize(static_cast<int>(std::min<int64_t>(capacity, INT_MAX)));
}

// ---------------------------------------------------------------------------------------------------
// Control points
// ---------------------------------------------------------------------------------------------------

float M_Curve::CurrentCurvature(int position) const
{
    // Reads the channel's current value and not one at a chosen frame; position must be a valid
    // slot, as nothing is checked or wrapped here.
    return fCurvatures[position]->value;
}

// p holds P(prev), P(a), P(b), P(b2) for a = i, b = (i + 1) mod n, prev = i - 1 (wrapped),
// b2 = (i + 2) mod n.
//   straight (n == 2, or both ends corners unless plain): tangents along the chord, weights 1/3
//   interpretation 1: tangents blended from both neighbouring chords (BlendedTangent); at the open
//                     ends along the chord with weight 1/3 when the other end is a corner, else
//                     0.0001 (and, unless plain, the weak handle is pulled to 1/4 of the way to the
//                     other handle)
//   interpretation 0: tangents along the chord from the previous to the next point
// q1 = q0 + T1 |q3 - q0| w1, q2 = q3 + T2 |q3 - q0| w2.
void M_Curve::ComputeControlPoints(int a, const RV_Vector2 p[4], RV_Vector2 cp[4], bool plain) const
{
    const int n = fNumPoints;
    const int b = (a + 1) % n;
    const RV_Vector2& pPrev = p[0];
    const RV_Vector2& pA = p[1];
    const RV_Vector2& pB = p[2];
    const RV_Vector2& pB2 = p[3];
    const float cA = CurrentCurvature(a);
    const float cB = CurrentCurvature(b);
    const int interpretation = fMesh ? fMesh->CurveInterpretation() : 0;
    // Tells whether a real neighbouring chord exists on that side. At the ends of an open curve
    // the wrapped neighbour in p belongs to the far end and must not bend the segment.
    const bool startInside = a > 0 || fClosed;
    const bool endInside = b < n - 1 || fClosed;

    const RV_Vector2 q0 = pA;
    const RV_Vector2 q3 = pB;
    RV_Vector2 t1;
    RV_Vector2 t2;
    float w1;
    float w2;
    // With two points the previous and next points are the segment's own ends, so there is nothing
    // to blend. From (0, 0) to (3, 0) the handles land at about (1, 0) and (2, 0), which is a
    // straight line run through at even speed.
    if (n == 2 || (!plain && cA < kCorner && cB < kCorner)) {
        t1 = (q3 - q0).Norm();
        t2 = (q0 - q3).Norm();
        w1 = kThird;
        w2 = kThird;
    } else if (interpretation == 1) {
        if (startInside) {
            t1 = BlendedTangent(pA - pPrev, pB - pA);
            w1 = cA;
        } else {
            t1 = (pB - pA).Norm();
            w1 = cB < kCorner ? kThird : kTinyWeight;
        }
        // Both chords are taken backwards, so t2 points from the end back into the segment, as the
        // formula for q2 expects.
        if (endInside) {
            t2 = BlendedTangent(pA - pB, pB - pB2);
            w2 = cB;
        } else {
            t2 = (pA - pB).Norm();
            w2 = cA < kCorner ? kThird : kTinyWeight;
        }
    } else {
        // The tangent at a joint is parallel to the line between its two neighbours, and both
        // segments meeting there use that same line, so the joint is smooth whatever the weights
        // are.
        t1 = startInside ? (pB - pPrev).Norm() : (pB - pA).Norm();
        t2 = endInside ? (pA - pB2).Norm() : (pA - pB).Norm();
        w1 = cA;
        w2 = cB;
    }

    // Handles grow with the chord, so a curvature is a fraction of it: weight 0.25 on a chord of 6
    // gives a handle of length 1.5, and the shape survives scaling.
    const float chord = (q3 - q0).Mag();
    RV_Vector2 q1 = q0 + (t1 * chord) * w1;
    RV_Vector2 q2 = q3 + (t2 * chord) * w2;
    // Only one handle is pulled, and toward the other one as already placed, so the order matters.
    // With q0 = (0, 0) and q2 = (4, 0), q1 becomes (1, 0).
    if (interpretation == 1 && !plain) {
        if (w1 < kCorner)
            q1 = q0 * 0.75f + q2 * 0.25f;
        else if (w2 < kCorner)
            q2 = q3 * 0.75f + q1 * 0.25f;
    }
    cp[0] = q0;
    cp[1] = q1;
    cp[2] = q2;
    cp[3] = q3;
}

// Gathers the four points around segment i; positionOf decides which position of a point is used,
// so the drawn and the keyed variants share one calculation. A point that cannot be found counts
// as the origin.
template <class PositionOf>
void M_Curve::ControlPointsFrom(int i, RV_Vector2 cp[4], bool plain, PositionOf positionOf) const
{
    const int n = fNumPoints;
    if (n <= 0 || !fMesh) {
        cp[0] = cp[1] = cp[2] = cp[3] = RV_Vector2(0.0f, 0.0f);
        return;
    }
    const int a = Wrap(i);
    // With 4 points and a = 3 these are the slots 2, 3, 0 and 1. The remainders keep every entry
    // inside the list, even for curves of one or two points.
    const int positions[4] = {(a + n - 1) % n, a, (a + 1) % n, (a + 2) % n};
    RV_Vector2 p[4];
    for (int k = 0; k < 4; k++) {
        const int id = fPointIDs[positions[k]];
        M_Point* point = fMesh->GetPoint(id);
        p[k] = point ? positionOf(id, point) : RV_Vector2(0.0f, 0.0f);
    }
    ComputeControlPoints(a, p, cp, plain);
}

void M_Curve::GetControlPoints(int i, RV_Vector2 cp[4], bool plain) const
{
    ControlPointsFrom(i, cp, plain,
                      [this](int id, const M_Point* point) { return fMesh->DrawnPos(id, point->fPos); });
}

// Gives the same result as GetControlPoints called for each slot, but looks up every point once
// instead of four times. The caller provides room for 4 * n vectors; segment a fills cp[4a] to
// cp[4a + 3]. On an open curve the segment from the last point back to the first is written too.
void M_Curve::GetAllControlPoints(RV_Vector2* cp, bool plain) const
{
    const int n = fNumPoints;
    if (n <= 0)
        return;
    if (!fMesh) {
        for (int i = 0; i < 4 * n; i++)
            cp[i] = RV_Vector2(0.0f, 0.0f);
        return;
    }
    std::vector<RV_Vector2> at(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) {
        const M_Point* point = fMesh->GetPoint(fPointIDs[k]);
        at[static_cast<size_t>(k)] =
            point ? fMesh->DrawnPos(fPointIDs[k], point->fPos) : RV_Vector2(0.0f, 0.0f);
    }
    for (int a = 0; a < n; a++) {
        const RV_Vector2 p[4] = {at[static_cast<size_t>((a + n - 1) % n)], at[static_cast<size_t>(a)],
                                 at[static_cast<size_t>((a + 1) % n)], at[static_cast<size_t>((a + 2) % n)]};
        ComputeControlPoints(a, p, cp + 4 * a, plain);
    }
}

// Uses the keyed positions at frame and leaves out the mesh's DrawnPos. Only the positions follow
// frame; the weights remain the current curvature values.
void M_Curve::GetControlPointsUntransformed(int i, RV_Vector2 cp[4], int frame, bool plain) const
{
    ControlPointsFrom(i, cp, plain, [frame](int, M_Point* point) { return point->fAnimPos.GetValue(frame); });
}

void M_Curve::GetControlPoints(int i, RV_Vector2* q0, RV_Vector2* q1, RV_Vector2* q2, RV_Vector2* q3,
                               bool plain) const
{
    // Rejects indices that the array overload would wrap, and leaves the outputs as they were.
    if (i < 0 || i >= fNumPoints) {
        RV_ReportError("M_Curve:GetControlPoints - out of range");
        return;
    }
    RV_Vector2 cp[4];
    GetControlPoints(i, cp, plain);
    if (q0)
        *q0 = cp[0];
    if (q1)
        *q1 = cp[1];
    if (q2)
        *q2 = cp[2];
    if (q3)
        *q3 = cp[3];
}

RV_Vector2 M_Curve::PointOnSegment(int i, float t, bool plain) const
{
    RV_Vector2 cp[4];
    GetControlPoints(i, cp, plain);
    return RV_Math::BezierPoint(t, cp);
}

RV_Vector2 M_Curve::ClosestPointOnSegment(int i, RV_Vector2 pos, bool plain) const
{
    RV_Vector2 cp[4];
    GetControlPoints(i, cp, plain);
    RV_Vector2 best(0.0f, 0.0f);
    float bestDistance = 1000000.0f;
    // Tests 101 evenly spaced parameters and returns the nearest sample, so the answer is as fine
    // as that spacing. The limit lies slightly above 1 because repeated adding of 0.01 is inexact
    // and the end point must still be tested.
    for (float t = 0.0f; t < 1.001f; t += 0.01f) {
        const RV_Vector2 sample = RV_Math::BezierPoint(t, cp);
        const float distance = (sample - pos).SquaredMag();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = sample;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------------
// Lengths and locations
// ---------------------------------------------------------------------------------------------------

float M_Curve::SegmentLength(int i)
{
    if (i < 0 || i >= GetNumSegments()) {
        RV_ReportError("M_Curve:SegmentLength - out of range");
        return 0.0f;
    }
    // fCachedLength covers all segments at once: while it is negative, a call measures its own
    // segment anew and stores the result without declaring the others valid.
    if (fCachedLength >= 0.0f)
        return fSegmentLengths[i];
    RV_Vector2 cp[4];
    GetControlPoints(i, cp, false);
    // Adds up the four chords between the parameters 0, 0.25, 0.5, 0.75 and 1. Chords cut corners,
    // so the result is never longer than the true arc, apart from rounding.
    const RV_Vector2 b1 = RV_Math::BezierPoint(0.25f, cp);
    const RV_Vector2 b2 = RV_Math::BezierPoint(0.5f, cp);
    const RV_Vector2 b3 = RV_Math::BezierPoint(0.75f, cp);
    float length = (b1 - cp[0]).Mag();
    length += (b2 - b1).Mag();
    length += (b3 - b2).Mag();
    length += (cp[3] - b3).Mag();
    fSegmentLengths[i] = length;
    return length;
}

float M_Curve::CurveLength()
{
    if (fCachedLength >= 0.0f)
        return fCachedLength;
    float total = 0.0f;
    const int segments = GetNumSegments();
    for (int s = 0; s < segments; s++)
        total += SegmentLength(s);
    // Set only after the loop, because SegmentLength returns stored lengths as soon as this is 0
    // or more. A curve without length caches 0, which counts as valid.
    fCachedLength = total;
    return total;
}

// Gives the part of the whole length that segment i covers. With lengths 1, 3 and 4, segment 1
// runs from 1/8 = 0.125 to 4/8 = 0.5. An index out of range leaves the outputs alone.
void M_Curve::GetSegmentRange(int i, float* start, float* end)
{
    const int segments = GetNumSegments();
    if (i < 0 || i >= segments)
        return;
    // Called for its side effect: it makes sure that fSegmentLengths is filled.
    CurveLength();
    float before = 0.0f;
    float after = 0.0f;
    float sum = 0.0f;
    for (int s = 0; s < segments; s++) {
        const float next = sum + fSegmentLengths[s];
        if (s == i) {
            before = sum;
            after = next;
        }
        sum = next;
    }
    // When all points coincide there is no length to divide by, so the segments share the range
    // evenly: segment 1 of 4 gets 0.25 to 0.5.
    if (!(sum > 0.0f)) {
        before = static_cast<float>(i) / segments;
        after = static_cast<float>(i + 1) / segments;
    } else {
        before /= sum;
        after /= sum;
    }
    if (start)
        *start = before;
    if (end)
        *end = after;
}

RV_Vector2 M_Curve::GetPercentLocation(float f, bool plain)
{
    if (fNumPoints <= 0 || !fMesh)
        return RV_Vector2(0.0f, 0.0f);
    // The ends return the point itself, without rounding from the length sums. On a closed curve
    // both ends are the point in slot 0.
    if (f < 1e-6f || f > 0.999999f) {
        const int position = (f < 1e-6f || fClosed) ? 0 : fNumPoints - 1;
        const M_Point* point = fMesh->GetPoint(fPointIDs[position]);
        return point ? fMesh->DrawnPos(fPointIDs[position], point->fPos) : RV_Vector2(0.0f, 0.0f);
    }
    // CurveLength has to come before the loop, which reads the stored segment lengths. With
    // lengths 2 and 6 and f = 0.5 the target is 4, so segment 1 is evaluated at (4 - 2) / (8 - 2)
    // = 1/3. The parameter is proportional to length only as an approximation.
    const float target = f * CurveLength();
    const int segments = GetNumSegments();
    float s = 0.0f;
    for (int j = 0; j < segments; j++) {
        RV_Vector2 cp[4];
        // Also protects the division below: past this test target is greater than s, so a segment
        // that contains target has a length above 0.
        if (target <= s) {
            GetControlPoints(j, cp, plain);
            return cp[0];
        }
        const float next = s + fSegmentLengths[j];
        if (target <= next) {
            GetControlPoints(j, cp, plain);
            return RV_Math::BezierPoint((target - s) / (next - s), cp);
        }
        s = next;
    }
    return RV_Vector2(0.0f, 0.0f);
}

// Takes the difference of two locations 0.0002 apart, so the result gives a direction and is very
// short; callers that need a unit vector must normalise it. At 0 and 1 one of the two locations
// stops at the end point, which makes the difference one-sided.
RV_Vector2 M_Curve::GetPercentTangent(float f, bool plain)
{
    const RV_Vector2 ahead = GetPercentLocation(f + 0.0001f, plain);
    const RV_Vector2 behind = GetPercentLocation(f - 0.0001f, plain);
    return ahead - behind;
}

// ---------------------------------------------------------------------------------------------------
// Profile link
// ---------------------------------------------------------------------------------------------------

void M_Curve::SetProfileCurve(QuroLayer* layer, M_Curve* curve)
{
    fProfileLayer = layer;
    fProfileCurve = curve;
    // The serial is kept beside the pointer so that a later curve allocated at the same address is
    // not taken for this one.
    fProfileSerial = curve ? curve->fSerial : 0;
    // The layer's number is not known here; RefreshProfileLink fills it in when the document is
    // saved. A layer that is not a vector layer leaves the index at -1, which GetProfileCurve
    // treats as no link.
    fProfileLayerID = -1;
    fProfileCurveIndex = -1;
    if (layer) {
        if (layer->LayerType() == QuroLayer::LT_VECTOR) {
            if (auto* meshLayer = dynamic_cast<MeshLayer*>(layer))
                fProfileCurveIndex = meshLayer->Mesh()->GetCurveID(curve);
        }
    } else if (curve && fMesh) {
        fProfileCurveIndex = fMesh->GetCurveID(curve);
    }
}

// Clears all five parts of the link together; fProfileRepeat is a setting of this curve and stays.
void M_Curve::DropProfileLink()
{
    fProfileLayerID = -1;
    fProfileCurveIndex = -1;
    fProfileLayer = nullptr;
    fProfileCurve = nullptr;
    fProfileSerial = 0;
}

// A link names its layer by absolute id (resolved through the document) or lies in this curve's own
// mesh. It is bound by index until fProfileCurve is known (after reading); from then on the curve
// itself (pointer and serial) is what counts, so a deleted profile is not replaced by whichever curve
// takes over its index: the link is dropped.
M_Curve* M_Curve::GetProfileCurve(QuroDoc* doc)
{
    if (fProfileCurveIndex < 0)
        return nullptr;
    if (fProfileLayerID >= 0 && !fProfileLayer && doc)
        fProfileLayer = doc->LayerByAbsoluteID(fProfileLayerID);

    M_Mesh* mesh = nullptr;
    if (fProfileLayer) {
        // The layer pointer is borrowed, so the document must confirm it before LayerType is
        // called on it.
        if (!doc || !doc->IsLayerValid(fProfileLayer) || fProfileLayer->LayerType() != QuroLayer::LT_VECTOR)
            return nullptr;
        auto* meshLayer = dynamic_cast<MeshLayer*>(fProfileLayer);
        if (!meshLayer)
            return nullptr;
        mesh = meshLayer->Mesh();
    } else {
        // A link into another layer that cannot be found now never falls back to this mesh.
        if (fProfileLayerID >= 0)
            return nullptr;
        mesh = fMesh;
    }
    if (!mesh)
        return nullptr;

    // The serial is read only after the mesh has found the pointer among its curves, since the
    // profile may have been deleted in the meantime.
    int index = mesh->GetCurveID(fProfileCurve);
    if (index >= 0 && fProfileCurve->fSerial != fProfileSerial)
        index = -1;
    if (index < 0) {
        if (fProfileCurve) {
            DropProfileLink();
            return nullptr;
        }
        // First use after reading: the stored index is turned into a pointer and a serial. An
        // index beyond the mesh's curves gives null but keeps the link, so it can still be bound
        // later.
        if (fProfileCurveIndex >= mesh->GetNumCurves())
            return nullptr;
        fProfileCurve = mesh->GetCurve(fProfileCurveIndex);
        fProfileSerial = fProfileCurve->fSerial;
        index = fProfileCurveIndex;
    }
    // Follows the profile when curves before it were added or removed.
    fProfileCurveIndex = index;
    // A closed curve cannot serve as a profile, but the link stays and works again once that curve
    // is opened.
    return fProfileCurve->fClosed ? nullptr : fProfileCurve;
}

// Brings the stored layer id and curve index in line with the bound pointers. A link that was
// never bound keeps the numbers it was read with.
void M_Curve::RefreshProfileLink()
{
    if (fProfileCurveIndex < 0 || !fProfileCurve)
        return;
    if (fProfileLayer) {
        if (!gFileSaveDoc)
            return;
        const int id = gFileSaveDoc->LayerAbsoluteID(fProfileLayer);
        // The layer is not part of the document being saved, so no number could name it.
        if (id < 0) {
            DropProfileLink();
            return;
        }
        fProfileLayerID = id;
        // The result is not needed; the call updates the index or drops a link whose curve is
        // gone. The branch below can pass null because a profile in this curve's own mesh is found
        // without a document.
        GetProfileCurve(gFileSaveDoc);
    } else if (fProfileLayerID < 0) {
        GetProfileCurve(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------------------------------

void M_Curve::Save(RV_IoStream* stream)
{
    // The link is refreshed first, since its ids are written before the points. Only the slots in
    // use are written, never the spare ones.
    if (!stream)
        return;
    RefreshProfileLink();
    stream->Indent();
    stream->WriteInt(fNumPoints);
    stream->Space();
    stream->WriteBool(fClosed);
    stream->Newline();
    stream->Indent();
    stream->WriteInt(fProfileLayerID);
    stream->Space();
    stream->WriteInt(fProfileCurveIndex);
    stream->Space();
    stream->WriteInt(fProfileRepeat);
    stream->Newline();
    stream->PushIndent();
    for (int p = 0; p < fNumPoints; p++) {
        stream->Indent();
        stream->WriteInt(fPointIDs[p]);
        stream->Space();
        stream->WriteBool(fSegmentOn[p]);
        stream->Newline();
        fCurvatures[p]->Save(stream, true);
    }
    fStartPercent.Save(stream, true);
    fEndPercent.Save(stream, true);
    stream->PopIndent();
}

// Shifts each stored point index by pointOffset: with an offset of 10, a stored 3 becomes 13. A
// numPoints of 0 or more is the exclusive upper limit after the shift, so 13 needs at least 14
// points; a negative one turns that test off.
bool M_Curve::Load(RV_IoStream* stream, int pointOffset, int numPoints)
{
    if (!stream)
        return false;
    // Every position takes at least a point index, a flag and a channel block: four bytes with
    // their separators (three for the last).
    int count;
    bool closed;
    // Checked before any slot is allocated, so a damaged count cannot ask for more memory than the
    // data could justify. Three points need at least 11 bytes: 12 is not above 11 + 1 and passes,
    // while with 10 bytes left it fails.
    if (!stream->ReadInt(&count) || count < 0 || static_cast<int64_t>(count) * 4 > BytesLeft(stream) + 1)
        return QURO_READ_ERROR(stream);
    if (!stream->ReadBool(&closed))
        return QURO_READ_ERROR(stream);
    fClosed = closed;
    // Only numbers come from the stream; the pointers of an earlier link are cleared so that
    // GetProfileCurve binds anew.
    fProfileLayer = nullptr;
    fProfileCurve = nullptr;
    fProfileSerial = 0;
    if (stream->Version() >= 20) {
        int layerID;
        int curveIndex;
        int repeat;
        if (!stream->ReadInt(&layerID) || !stream->ReadInt(&curveIndex) || !stream->ReadInt(&repeat))
            return QURO_READ_ERROR(stream);
        fProfileLayerID = layerID;
        fProfileCurveIndex = curveIndex;
        fProfileRepeat = repeat;
    } else {
        fProfileLayerID = -1;
        fProfileCurveIndex = -1;
        fProfileRepeat = 16;
    }

    // The capacity must be 0 along with the released arrays, or Resize would try to move channels
    // out of them. Doubling the count leaves spare slots for later points.
    fNumPoints = 0;
    fCapacity = 0;
    fCurvatures.reset();
    fPointIDs.reset();
    fSegmentOn.reset();
    fSegmentLengths.reset();
    Resize(2 * count);
    fCachedLength = -1.0f;

    for (int p = 0; p < count; p++) {
        int id;
        bool on;
        if (!stream->ReadInt(&id) || !stream->ReadBool(&on))
            return QURO_READ_ERROR(stream);
        const int64_t point = static_cast<int64_t>(id) + pointOffset;
        if (id < 0 || point > INT_MAX || (numPoints >= 0 && point >= numPoints))
            return QURO_READ_ERROR(stream);
        fPointIDs[p] = static_cast<int32_t>(point);
        fSegmentOn[p] = on;
        if (!fCurvatures[p]->Load(stream, false))
            return QURO_READ_ERROR(stream);
        // Raised only after a position has been read completely, so a failure midway leaves a
        // shorter curve whose slots are all filled.
        fNumPoints = p + 1;
    }
    // For older data both channels keep what they hold, which on a newly made curve is the
    // constructor's -0.1 and 1.1.
    if (stream->Version() >= 20) {
        if (!fStartPercent.Load(stream, false) || !fEndPercent.Load(stream, false))
            return QURO_READ_ERROR(stream);
    }
    return true;
}
