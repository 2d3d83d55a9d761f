/*
 * Edits the rest shape of the selected guides and keeps vertex snapshots for undo.
 * BeginTransformSelectedVerts comes first, because it stores the mean hair that twisting and
 * scaling work against and the choice to keep lengths. Translate, rotate, twist and scale then run
 * through ForSelectedHairs, which sets up the falloff curve, applies the edit hair by hair,
 * smooths the result and restores the length if asked. A guide counts as selected when the bit of
 * its tip vertex is set. Undo swaps vertices instead of copying them, so the same step run again
 * brings the edit back.
 */
#include "QEngine/QEHairProp.h"

#include "Base/BCatmullRomSpline.h"
#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEHairDynamicsParm.h"

#include <algorithm>
#include <cmath>
#include <new>

float QEHairProp::mEditReduction = 0.3f;
float QEHairProp::msPPow = 1.0f;
bool QEHairProp::msEachPt = false;

namespace {

const char kQEHairPropStyleSrc[] = "QEngine/QEHairProp_Style";
// The last key has index 29, which is why key positions are divided by 29.
constexpr int kKeys = 30;

VERTEX QEHairPropStyleSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float QEHairPropStyleLength(const VERTEX& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The corners of polygon (its vertex indices) and their count.
const int32_t* Corners(GEOM* g, const int32_t* sets, int32_t polygon, int32_t* n)
{
    // The returned pointer points into sets and holds only as long as that array is not
    // reallocated.
    const ELEMENT* e = g->Elem(polygon);
    *n = e->numCorners;
    return sets + e->firstCorner;
}

float HairLength(const VERTEX* verts, const int32_t* c, int32_t n)
{
    // The length is measured along the segments, not from root to tip; a hair of one vertex or
    // none has length 0.
    float total = 0.0f;
    for (int32_t i = 1; i < n; ++i)
        total += QEHairPropStyleLength(QEHairPropStyleSub(verts[c[i]], verts[c[i - 1]]));
    return total;
}

// p turned by m about the point centre.
VERTEX TurnAbout(const VERTEX& p, const VERTEX& centre, const float m[4][4])
{
    VERTEX d = QEHairPropStyleSub(p, centre), out;
    MAT_VertTransform(&d, &out, 1, m);
    return {out.x + centre.x, out.y + centre.y, out.z + centre.z};
}

}  // namespace

// ---- selection ----------------------------------------------------------------------------------

void QEHairProp::AddSelectedHair(int32_t hair)
{
    MarkHair(hair, true);
}

void QEHairProp::RemoveSelectedHair(int32_t hair)
{
    MarkHair(hair, false);
}

void QEHairProp::MarkHair(int32_t hair, bool selected)
{
    if (mGeom == nullptr || mGeom->sets == nullptr || hair < 0 || hair >= mNumGuideHairs ||
        hair >= mGeom->numbElems)
        return;
    int32_t n = 0;
    const int32_t* c = Corners(mGeom, mGeom->sets, hair, &n);
    // The last corner is the tip. Its index is checked against the vertex selection before any bit
    // changes, so the two selections are updated together or not at all.
    if (n <= 0 || mSelectedHairs.BitCount() <= hair || mSelectedVerts.BitCount() <= c[n - 1])
        return;
    if (selected) {
        // Both bits must move together: the styling loops test only the tip's vertex bit.
        mSelectedHairs.SetBit(hair);
        mSelectedVerts.SetBit(c[n - 1]);
    } else {
        mSelectedHairs.ClearBit(hair);
        mSelectedVerts.ClearBit(c[n - 1]);
    }
}

// ---- the falloff ----------------------------------------------------------------------------------

void QEHairProp::InitReductionSpline(bool peaked)
{
    // A curve still present means an operation ended without ClearReductionSpline; it is reported
    // and replaced.
    if (mReductionSpline) {
        PB_ASSERT(false, kQEHairPropStyleSrc);
        mReductionSpline.reset();
    }
    double w[kKeys];
    if (!peaked) {
        // Each key is the one before times the square root of mEditReduction, so two keys apart
        // the weight drops by the full factor. At 0.3 the keys run 1, 0.548, 0.3, 0.164 and so on.
        // The lower limit of 0.003 keeps the factor above zero.
        const double f = std::sqrt(std::max(0.003, double(mEditReduction)));
        w[0] = 1.0;
        for (int i = 1; i < kKeys; ++i)
            w[i] = w[i - 1] * f;
    } else {
        const double e = mEditReduction;
        // The peak sits at this fraction of the way from tip to root. At 0.3 it is key 9 of 0 to
        // 29, with key 10 at 0.548 on the root side and key 8 at 0.3 on the tip side. The clamp
        // leaves at least one key on the tip side and keeps the index inside the array.
        const int k = std::min(29, std::max(1, static_cast<int>(std::floor(30.0 * e))));
        const double b = std::max(e, 0.001);
        w[k] = 1.0;
        for (int i = k + 1; i < kKeys; ++i)
            w[i] = w[i - 1] * std::sqrt(b);
        for (int i = k - 1; i >= 0; --i)
            w[i] = w[i + 1] * std::pow(b, double(msPPow));
    }
    BArray<Point3Struct> keys(kKeys, 4);
    // The weight travels as the y coordinate, which is what ReductionWeight reads back.
    for (int i = 0; i < kKeys; ++i)
        keys.Append(Point3Struct{double(i) / 29.0, w[i], 0.0});
    mReductionSpline.reset(new CatmullRomSpline(keys, CatmullRomSpline::ExplicitEnds));
    mReductionSpline->UniformSampling(kKeys);
    mReductionSpline->UpdateArcLength();
}

void QEHairProp::ClearReductionSpline()
{
    mReductionSpline.reset();
}

float QEHairProp::ReductionWeight(int32_t j, int32_t n) const
{
    // Without a curve the edit applies in full. The test on n also keeps the division below from
    // dividing by zero.
    if (!mReductionSpline || n < 2)
        return 1.0f;
    Point3Struct p{0, 0, 0};
    // Hairs are stored root first but the curve starts at the tip, so the position is reversed: in
    // a hair of 20 vertices, vertex 19 samples at 0 and vertex 0 at 1.
    mReductionSpline->SamplePoint(1.0 - double(j) / double(n - 1), p);
    return static_cast<float>(p.y);
}

// ---- shape helpers --------------------------------------------------------------------------------

void QEHairProp::ResplineHair(VERTEX* verts, const int32_t* sets, int32_t polygon)
{
    if (mGeom == nullptr || verts == nullptr || sets == nullptr)
        return;
    int32_t n = 0;
    const int32_t* c = Corners(mGeom, sets, polygon, &n);
    if (n <= 3)
        return;
    BArray<Point3Struct> keys(n + 2, 4);
    auto add = [&](const VERTEX& v) { keys.Append(Point3Struct{v.x, v.y, v.z}); };
    // The first and last vertex are entered twice, giving the spline the extra end keys it is
    // built with. A hair of 20 vertices makes 22 keys.
    add(verts[c[0]]);
    for (int32_t i = 0; i < n; ++i)
        add(verts[c[i]]);
    add(verts[c[n - 1]]);
    CatmullRomSpline spline(keys, CatmullRomSpline::ExplicitEnds);
    spline.UniformSampling(n);
    spline.UpdateArcLength();
    // The keys are copies, so the vertices can be overwritten while sampling. The n samples run in
    // equal steps from 0 to 1, which keeps the vertex count.
    for (int32_t i = 0; i < n; ++i) {
        Point3Struct p{0, 0, 0};
        spline.SamplePoint(double(i) / double(n - 1), p);
        verts[c[i]] = {float(p.x), float(p.y), float(p.z)};
    }
}

void QEHairProp::SetHairLength(VERTEX* verts, const int32_t* sets, int32_t polygon, float length)
{
    if (mGeom == nullptr || verts == nullptr || sets == nullptr)
        return;
    int32_t n = 0;
    const int32_t* c = Corners(mGeom, sets, polygon, &n);
    const float now = HairLength(verts, c, n);
    // Written as a negated comparison so that a NaN length is turned away along with zero, before
    // the division.
    if (n < 2 || !(now > 0.0f))
        return;
    // Scaling about the root multiplies every segment by the same factor, so the shape stays and
    // the sum becomes the wanted length. Going from 0.04 to 0.06 gives 1.5, and a vertex 0.02 from
    // the root moves out to 0.03.
    const float f = length / now;
    const VERTEX root = verts[c[0]];
    for (int32_t i = 1; i < n; ++i) {
        const VERTEX d = QEHairPropStyleSub(verts[c[i]], root);
        verts[c[i]] = {root.x + d.x * f, root.y + d.y * f, root.z + d.z * f};
    }
}

void QEHairProp::RecalcCenters()
{
    if (mGeom == nullptr || mGeom->sets == nullptr || mGeom->numbElems <= 0 || mNumGuideHairs <= 0)
        return;
    int32_t selected = 0;
    // The mean hair has as many vertices as the first polygon; further vertices of a longer hair
    // are left out.
    std::vector<VERTEX> sum(static_cast<size_t>(mGeom->Elem(0)->numCorners), VERTEX{0, 0, 0});
    for (int32_t h = 0; h < mNumGuideHairs && h < mGeom->numbElems; ++h) {
        int32_t n = 0;
        const int32_t* c = Corners(mGeom, mGeom->sets, h, &n);
        if (n <= 0 || c[n - 1] >= mSelectedVerts.BitCount() || !mSelectedVerts.GetBit(c[n - 1]))
            continue;
        ++selected;
        for (int32_t j = 0; j < n && j < static_cast<int32_t>(sum.size()); ++j) {
            sum[size_t(j)].x += mGeom->verts[c[j]].x;
            sum[size_t(j)].y += mGeom->verts[c[j]].y;
            sum[size_t(j)].z += mGeom->verts[c[j]].z;
        }
    }
    // With nothing selected the previous mean hair is kept.
    if (selected == 0)
        return;
    for (VERTEX& v : sum)
        v = {v.x / selected, v.y / selected, v.z / selected};
    mCenters = sum;
}

void QEHairProp::BeginTransformSelectedVerts(bool keepLengths)
{
    mKeepHairLengths = keepLengths;
    // The mean is taken once here and stays fixed during the edits that follow, so hairs gather
    // towards or twist about a target that does not move with them.
    RecalcCenters();
    // A cached frame bypasses the rest vertices in ComputeWorldSpaceVerts, so the dynamics are
    // cleared before the rest shape changes.
    if (QEHairDynamicsParm* dynamics = DynamicsParm())
        dynamics->ClearDynamics();
}

// ---- styling --------------------------------------------------------------------------------------

namespace {

// Calls edit(corners, n, lengthBefore) for every selected guide, then re-splines it and restores
// its length when asked.
template <class Edit>
void ForSelectedHairs(QEHairProp& prop, bool peaked, Edit edit)
{
    GEOM* g = prop.mGeom;
    if (g == nullptr || g->sets == nullptr || prop.mNumGuideHairs <= 0 ||
        prop.mSelectedVerts.CountBits() == 0)
        return;
    // One curve serves all hairs of the operation. The early return above comes before it is made,
    // so every curve made here is also cleared at the end.
    prop.InitReductionSpline(peaked);
    for (int32_t h = 0; h < prop.mNumGuideHairs && h < g->numbElems; ++h) {
        int32_t n = 0;
        const int32_t* c = Corners(g, g->sets, h, &n);
        if (n < 2 || c[n - 1] >= prop.mSelectedVerts.BitCount() || !prop.mSelectedVerts.GetBit(c[n - 1]))
            continue;
        // Measured before the edit, and restored only after the smoothing, because re-sampling
        // changes the length too.
        const float before = HairLength(g->verts, c, n);
        edit(h, c, n);
        prop.ResplineHair(g->verts, g->sets, h);
        if (prop.mKeepHairLengths)
            prop.SetHairLength(g->verts, g->sets, h, before);
    }
    prop.ClearReductionSpline();
}

}  // namespace

void QEHairProp::TranslateSelectedVerts(float dx, float dy, float dz)
{
    ForSelectedHairs(*this, false, [&](int32_t, const int32_t* c, int32_t n) {
        // Stops at 1 so that the root keeps its place on the skin.
        for (int32_t j = n - 1; j >= 1; --j) {
            const float w = ReductionWeight(j, n);
            VERTEX& v = mGeom->verts[c[j]];
            v = {v.x + dx * w, v.y + dy * w, v.z + dz * w};
        }
    });
}

void QEHairProp::RotateSelectedVerts(const VERTEX*, const VERTEX*, float amount, float)
{
    const float a = amount * 0.005f;
    ForSelectedHairs(*this, true, [&](int32_t h, const int32_t* c, int32_t n) {
        // The normal recorded when the hair was made; a hair without a record uses straight up.
        const VERTEX nrm = h < static_cast<int32_t>(mPerHairData.size()) ? mPerHairData[size_t(h)].rootNormal
                                                                         : VERTEX{0.0f, 1.0f, 0.0f};
        VERTEX axis = nrm.y == -1.0f ? VERTEX{0.0f, nrm.z, 1.0f} : VERTEX{nrm.z, 0.0f, -nrm.x};
        const VERTEX origin = {0.0f, 0.0f, 0.0f};
        for (int32_t j = 1; j < n; ++j) {
            if (msEachPt) {
                const VERTEX d = QEHairPropStyleSub(mGeom->verts[c[j]], mGeom->verts[c[0]]);
                const float l = QEHairPropStyleLength(d);
                const VERTEX u = l > 0.0f ? VERTEX{d.x / l, d.y / l, d.z / l} : VERTEX{0, 0, 0};
                // The cross product of the normal and the direction from root to vertex, so the
                // vertex turns in the plane that holds both. Normal (0,1,0) and direction (1,0,0)
                // give (0,0,-1).
                axis = {nrm.y * u.z - nrm.z * u.y, nrm.z * u.x - nrm.x * u.z, nrm.x * u.y - nrm.y * u.x};
            }
            float m[4][4];
            MAT_ArbRot(&axis, &origin, a * ReductionWeight(j, n), m);
            // Each joint turns itself and everything beyond it about the vertex before, so the
            // bends add up towards the tip: 0.1 at vertex 1 and 0.2 at vertex 2 about one axis
            // turn the second segment by 0.3. The loop must run from the root outwards, since the
            // pivot has to be in its final place.
            const VERTEX pivot = mGeom->verts[c[j - 1]];
            for (int32_t k = j; k < n; ++k)
                mGeom->verts[c[k]] = TurnAbout(mGeom->verts[c[k]], pivot, m);
        }
    });
}

void QEHairProp::TwistSelectedVerts(const VERTEX*, const VERTEX*, float amount, float)
{
    const float a = amount * 0.02f;
    ForSelectedHairs(*this, false, [&](int32_t, const int32_t* c, int32_t n) {
        // The second bound skips vertices that have no counterpart in the mean hair; without a
        // mean hair nothing is twisted.
        for (int32_t j = n - 1; j >= 1 && j < static_cast<int32_t>(mCenters.size()); --j) {
            float m[4][4];
            MAT_ArbRot(&mCenters[size_t(j)], &mCenters[size_t(j - 1)], a * ReductionWeight(j, n), m);
            // Each vertex turns about the mean hair's vertex of the same index, so the selected
            // hairs wind around their common centre.
            mGeom->verts[c[j]] = TurnAbout(mGeom->verts[c[j]], mCenters[size_t(j)], m);
        }
    });
}

void QEHairProp::ScaleSelectedVerts(const VERTEX* start, const VERTEX* end, float amount)
{
    if (start == nullptr || end == nullptr)
        return;
    // The strength comes from the distance dragged; of amount only the sign is used. A negative
    // drag makes the step below point away from the mean hair.
    float drag = QEHairPropStyleLength(QEHairPropStyleSub(*end, *start));
    if (amount >= 0.0f)
        drag = -drag;
    ForSelectedHairs(*this, false, [&](int32_t, const int32_t* c, int32_t n) {
        for (int32_t j = n - 1; j >= 1 && j < static_cast<int32_t>(mCenters.size()); --j) {
            VERTEX& v = mGeom->verts[c[j]];
            const VERTEX to = QEHairPropStyleSub(mCenters[size_t(j)], v);
            const float distance = QEHairPropStyleLength(to);
            // A vertex already on the mean hair has no direction to move in, and dividing by its
            // distance would fail.
            if (!(distance > 0.0f))
                continue;
            // Capped at the distance so that gathering stops at the mean hair and does not
            // overshoot. With drag 1, weight 1 and distance 0.2 the step of 0.35 becomes 0.2; when
            // spreading, the step of -0.35 passes unchanged.
            const float step = std::min(0.35f * drag * ReductionWeight(j, n), distance);
            v = {v.x + to.x / distance * step, v.y + to.y / distance * step, v.z + to.z / distance * step};
        }
    });
}

void QEHairProp::LengthenSelectedVerts(float factor)
{
    GEOM* g = mGeom;
    if (g == nullptr || g->sets == nullptr || mNumGuideHairs <= 0)
        return;
    for (int32_t h = 0; h < mNumGuideHairs && h < g->numbElems; ++h) {
        int32_t n = 0;
        const int32_t* c = Corners(g, g->sets, h, &n);
        if (n < 2 || c[n - 1] >= mSelectedVerts.BitCount() || !mSelectedVerts.GetBit(c[n - 1]))
            continue;
        // Scales the whole hair evenly, without falloff or smoothing, and does not consult
        // mKeepHairLengths, which would cancel the change. A factor of 1.5 turns 0.04 into 0.06.
        SetHairLength(g->verts, g->sets, h, factor * HairLength(g->verts, c, n));
    }
}

// ---- vertex undo ----------------------------------------------------------------------------------

void QEHairProp::PrepareForUndo()
{
    QEActor3D::PrepareForUndo();
    // Takes in every vertex of the geometry, including populated hairs if there are any at that
    // moment.
    if (mGeom != nullptr && mGeom->sets != nullptr && mNumGuideHairs > 0)
        mUndoVerts.assign(mGeom->verts, mGeom->verts + mGeom->numbVerts);
}

void QEHairProp::Undo()
{
    QEActor3D::Undo();
    if (mUndoVerts.empty() || mGeom == nullptr)
        return;
    // The vertex count has changed since the snapshot, for instance by populating, so the indices
    // no longer match and the snapshot is dropped.
    if (static_cast<int32_t>(mUndoVerts.size()) != mGeom->numbVerts) {
        mUndoVerts.clear();
        return;
    }
    std::swap_ranges(mUndoVerts.begin(), mUndoVerts.end(), mGeom->verts);
    // The rest vertices changed behind the world buffer; without the flag ComputeWorldSpaceVerts
    // would return early and keep showing the old shape.
    mFlags |= kActorWorldVertsStale;
}

QEActorUndoData* QEHairProp::CreateUndoData(bool fromSnapshot)
{
    auto* record = new (std::nothrow) QEHairPropUndoData();
    if (record == nullptr)
        return nullptr;
    if (!record->ActorMatchesNameTag(this))
        record->SetFromActor(this, fromSnapshot);
    if (mGeom != nullptr && mGeom->sets != nullptr && mNumGuideHairs > 0) {
        // The vertices are copied, so the record stays valid when the snapshot is cleared or
        // overwritten later.
        if (fromSnapshot)
            record->mVerts = mUndoVerts;
        else
            record->mVerts.assign(mGeom->verts, mGeom->verts + mGeom->numbVerts);
    }
    return record;
}

void QEHairPropUndoData::SwapValues()
{
    QEActor3D* actor = FindActor();
    auto* hair = dynamic_cast<QEHairProp*>(actor);
    // Also taken when the actor is not found, since the cast of a null pointer gives null; then
    // only the actor part is handled.
    if (hair == nullptr) {
        QEActorUndoData::SwapValues();
        return;
    }
    GEOM* g = hair->mGeom;
    if (g == nullptr || g->sets == nullptr || hair->mNumGuideHairs <= 0 ||
        static_cast<int32_t>(mVerts.size()) != g->numbVerts) {
        // Returns before the actor part as well, so that the actor's state is not swapped without
        // its vertices.
        mVerts.clear();
        return;
    }
    // After the swap the record holds the replaced vertices, which lets the same record redo the
    // step.
    std::swap_ranges(mVerts.begin(), mVerts.end(), g->verts);
    hair->mFlags |= kActorWorldVertsStale;
    QEActorUndoData::SwapValues();
}
