/*
 * Grows guide hairs from the vertices of a named polygon group on a base actor and fills the
 * polygons between them with blended hairs. The guides become the hair prop's geometry first, and
 * populated hairs are appended behind them, so guide j owns polygon j and the vertices from j *
 * mVertsPerHair on. Growing, populating and attaching list the region's vertices in ascending
 * order, which ties a base vertex to its guide. Populating therefore needs guides grown or
 * attached for the same region and the same vertex count per hair. Shaping adds noise to vertex
 * arrays supplied by the caller, and re-sampling rebuilds the guides with another vertex count.
 */
#include "QEngine/QEHairGrowthGroup.h"

#include "Base/BCatmullRomSpline.h"
#include "Base/BEdgeList.h"
#include "Base/BMath.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Raises an internal check with the caller's line number and decides nothing itself: some callers
// return -1 after it, others carry on with what they have.
void Report(int line)
{
    PB_CallAssert_("QEngine/QEHairGrowthGroup", line);
}

// Draws between range[0] and range[1]. Each call advances the shared random sequence, so adding,
// dropping or reordering draws changes every hair made after them.
float Uniform(const float range[2])
{
    return static_cast<float>(MATH_Random2Fast(range[0], range[1]));
}

// r1 and r2 uniform in [0, 1), folded into the triangle; r3 = 1 - r1 - r2.
void Barycentric(float* r1, float* r2, float* r3)
{
    // Two independent draws cover a unit square, and the half beyond the diagonal is mirrored
    // back, which keeps the points evenly spread. For example 0.8 and 0.7 sum to 1.5 and become
    // 0.2 and 0.3, leaving 0.5 for r3.
    float a = static_cast<float>(MATH_Random2Fast(0.0, 1.0));
    float b = static_cast<float>(MATH_Random2Fast(0.0, 1.0));
    if (a + b > 1.0f) {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    *r1 = a;
    *r2 = b;
    *r3 = 1.0f - a - b;
}

// With weights that sum to 1 the result lies in the triangle, and three equal corners give that
// corner back apart from rounding.
VERTEX Blend(const VERTEX& a, const VERTEX& b, const VERTEX& c, float wa, float wb, float wc)
{
    return {wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y, wa * a.z + wb * b.z + wc * c.z};
}

float Distance(const VERTEX& a, const VERTEX& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The polygon records of the region: every live polygon of three or more corners in the group
// (every one when the geometry has no group of that name), with its fan triangles (0, j, j + 1).
template <class Fn>
void ForEachRegionTriangle(GEOM* g, const char* group, Fn fn)
{
    // The visiting order is a contract: Populate walks the region a second time and matches its
    // triangles by position to the areas CalcTotalArea collected. A quad yields (0, 1, 2) and then
    // (0, 2, 3).
    int32_t word = 0;
    const uint32_t mask = GEOM_GetGroupBit(g, group, &word);
    for (int32_t p = 0; p < g->numbElems; ++p) {
        ELEMENT* el = g->Elem(p);
        if ((el->flags & kElemDeleted) || el->numCorners < 3)
            continue;
        // The word index is tested against the number of 32-bit words the group count needs before
        // the polygon's bits are read. A zero mask accepts every polygon that passed the checks
        // above.
        if (mask != 0 && (word >= (g->numbGroups + 31) / 32 || (el->groupBits()[word] & mask) == 0))
            continue;
        for (int32_t j = 1; j + 1 < el->numCorners; ++j)
            fn(p, el, j);
    }
}

// Lays out hair number polygon as a line over its own block of vph corners, each corner naming the
// vertex of the same number: with vph 5, polygon 3 covers 15 to 19. The corner array must already
// reach that far; only the texture part is checked against its counts.
void SetHairPolygon(GEOM* g, int32_t polygon, int32_t vph)
{
    ELEMENT* el = g->Elem(polygon);
    el->firstCorner = polygon * vph;
    el->numCorners = vph;
    el->flags = 0;
    el->type = kElemLine;
    el->smoothing = 0;
    el->material = 0;
    for (int32_t i = 0; i < vph; ++i)
        g->sets[polygon * vph + i] = polygon * vph + i;
    if (g->tex && polygon < g->tex->numbTElems) {
        g->tex->telems[polygon] = {polygon * vph, vph};
        for (int32_t i = 0; i < vph && polygon * vph + i < g->tex->numbTSets; ++i)
            g->tex->tsets[polygon * vph + i] = polygon * vph + i;
    }
}

// Null stands for no texture or an index outside its vertices, so callers can skip texture work
// with a single test.
T_VERTEX* TexVert(GEOM* g, int32_t v)
{
    return g->tex && v >= 0 && v < g->tex->numbTVerts ? &g->tex->tverts[v] : nullptr;
}

// The barycentric weights of the first two guides at fraction L of a hair's clumping: drawn
// toward the nearest guide (0, 1 or 2), folded back into the triangle.
void ClumpedWeights(float r1, float r2, int nearest, float L, float* w1Out, float* w2Out)
{
    // Moves the weights the fraction L of the way to the nearest guide's corner. With r1 0.5, r2
    // 0.3, nearest 0 and L 0.5 they become 0.75 and 0.15, leaving 0.1 for the third; at L 1 the
    // hair lies on that guide.
    float w1 = r1, w2 = r2;
    if (L != 0.0f) {
        if (nearest == 0) {
            w1 = r1 + L * (1 - r1);
            w2 = r2 * (1 - L);
        } else if (nearest == 1) {
            w1 = r1 * (1 - L);
            w2 = r2 + L * (1 - r2);
        } else {
            w1 = r1 * (1 - L);
            w2 = r2 * (1 - L);
        }
        // The blended sum is at most L + (1 - L) * (r1 + r2), so for weights from Barycentric only
        // rounding can take it past 1.
        if (w1 + w2 > 1) {
            w1 = 1 - w1;
            w2 = 1 - w2;
        }
    }
    *w1Out = w1;
    *w2Out = w2;
}

// One populated hair of n vertices from vertex out: the blend of the three guides that start at
// first[] with weights r1, r2, r3, drawn toward the nearest guide by clump along its length, then
// scaled about its root to a length between a random blend of the guides' lengths and its own.
void BlendPopulatedHair(GEOM* hair, int32_t out, int32_t n, const int32_t first[3],
                        const std::vector<VERTEX>& guides, int32_t guideVertCount, float clump, float r1,
                        float r2, float r3)
{
    // The guide with the largest weight counts as nearest, and ties involving the first guide's
    // weight go to the first guide.
    const int nearest = (r2 > r1 && r2 > r3) ? 1 : (r3 > r1 ? 2 : 0);
    float len[3] = {0, 0, 0}, lenNew = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Clumping rises linearly from 0 at the root, so the root keeps its unclumped place on the
        // skin. With clump 0.8 and 5 vertices the fractions are 0, 0.2, 0.4, 0.6 and 0.8. A
        // negative clump is clamped to 0.
        const float L =
            n > 1 ? std::clamp(static_cast<float>(i) * clump / static_cast<float>(n - 1), 0.0f, 1.0f) : 0.0f;
        float w1, w2;
        ClumpedWeights(r1, r2, nearest, L, &w1, &w2);
        const float w3 = 1 - w1 - w2;
        // Positions come from the separate guide copy, while texture coordinates are read from the
        // hair geometry itself, where the guides still occupy the first vertices.
        const VERTEX* gv[3];
        for (int c = 0; c < 3; ++c) {
            const int32_t idx = std::min(first[c] + i, guideVertCount - 1);
            gv[c] = &guides[static_cast<size_t>(idx)];
            if (i > 0)
                len[c] += Distance(guides[static_cast<size_t>(idx - 1)], *gv[c]);
        }
        hair->verts[out + i] = Blend(*gv[0], *gv[1], *gv[2], w1, w2, w3);
        if (i > 0)
            lenNew += Distance(hair->verts[out + i - 1], hair->verts[out + i]);
        if (T_VERTEX* t = TexVert(hair, out + i)) {
            const T_VERTEX* a = TexVert(hair, first[0] + i);
            const T_VERTEX* b = TexVert(hair, first[1] + i);
            const T_VERTEX* c = TexVert(hair, first[2] + i);
            if (a && b && c)
                *t = {w1 * a->u + w2 * b->u + w3 * c->u, w1 * a->v + w2 * b->v + w3 * c->v};
        }
    }
    // A fresh set of weights picks the length, so hairs with similar roots still differ. Clump
    // then decides how much of the blended hair's own length is kept: for D 2, lenNew 1.5 and
    // clump 0.5 the target is 1.75 and the scale about 1.17. At clump 1 the hair keeps its length.
    float s1, s2, s3;
    Barycentric(&s1, &s2, &s3);
    const float D = s1 * len[0] + s2 * len[1] + s3 * len[2];
    const float target = D + std::clamp(clump, 0.0f, 1.0f) * (lenNew - D);
    // A hair whose points all coincide has no length to scale, and dividing by it would spoil the
    // vertices.
    if (lenNew == 0.0f)
        return;
    const float scale = target / lenNew;
    // The root is copied and the loop starts at 1, so scaling changes the length but never lifts
    // the hair off the skin.
    const VERTEX root = hair->verts[out];
    for (int32_t i = 1; i < n; ++i) {
        VERTEX& p = hair->verts[out + i];
        p = {root.x + (p.x - root.x) * scale, root.y + (p.y - root.y) * scale,
             root.z + (p.z - root.z) * scale};
    }
}

}  // namespace

// ==== the group =================================================================================

QEHairGrowthGroup::QEHairGrowthGroup() = default;

QEHairGrowthGroup::~QEHairGrowthGroup() = default;

// Drops whichever link points at the dying object, by comparing pointers only. The geometry
// pointer is borrowed from the base actor, so it has to go along with it.
void QEHairGrowthGroup::Forget(BDependentProvider* object)
{
    if (object == mBaseActor) {
        mBaseActor = nullptr;
        mBaseGeom = nullptr;
    }
    if (object == mHairProp)
        mHairProp = nullptr;
}

// Both deletion callbacks go through Forget, so the links are cleared from whichever side of the
// dependency the news arrives.
void QEHairGrowthGroup::DeletingProvider(BDependentProvider* provider)
{
    Forget(provider);
    BDependentProvider::DeletingProvider(provider);
}

void QEHairGrowthGroup::DeletingDependent(BDependentProvider* dependent)
{
    Forget(dependent);
    BDependentProvider::DeletingDependent(dependent);
}

// The actor can be given another geometry at any time, so methods that read mBaseGeom call this
// first instead of relying on the pointer from an earlier call.
void QEHairGrowthGroup::RefreshBaseGeom()
{
    if (mBaseActor)
        mBaseGeom = mBaseActor->mGeom;
}

// A nonzero gCustomRendered shows the populated hairs whatever this group's own setting says.
bool QEHairGrowthGroup::ShowPopulated() const
{
    return gCustomRendered != 0 || mShowPopulated;
}

// Switching off removes the populated hairs from the prop at once; switching on only records the
// wish, and Populate has to be run to make them.
void QEHairGrowthGroup::SetShowPopulated(bool show)
{
    mShowPopulated = show;
    if (!show && mHairProp)
        mHairProp->ClearPopulated(true, false);
}

// Sums the region's fan triangles and caches the result in mTotalArea. perTriangle receives one
// area per triangle in visiting order, including zero areas, since leaving one out would shift the
// later indices. Without a base geometry the last total comes back and perTriangle is left as it
// was.
double QEHairGrowthGroup::CalcTotalArea(std::vector<double>* perTriangle)
{
    RefreshBaseGeom();
    if (!mBaseGeom)
        return mTotalArea;
    if (perTriangle)
        perTriangle->clear();
    double total = 0.0;
    GEOM* g = mBaseGeom;
    ForEachRegionTriangle(g, mName, [&](int32_t, ELEMENT* el, int32_t j) {
        const int32_t* c = g->sets + el->firstCorner;
        const float area = MATH_TriangleArea(&g->verts[c[0]], &g->verts[c[j]], &g->verts[c[j + 1]]);
        if (perTriangle)
            perTriangle->push_back(area);
        total += area;
    });
    mTotalArea = total;
    return total;
}

// Truncates density times area: 12.5 over an area of 3.3 gives 41. Populate can make more, because
// it gives each triangle at least one hair.
int32_t QEHairGrowthGroup::NumbPopHairs(bool)
{
    CalcTotalArea();
    return static_cast<int32_t>(mPopulationDensity * mTotalArea);
}

// The count is kept only as a density, so 500 hairs over an area of 2 are stored as 250, and a
// later change of area changes the number of hairs. A region without area gets density 0.
void QEHairGrowthGroup::SetNumbPopHairs(int32_t count)
{
    const double area = CalcTotalArea();
    mPopulationDensity = area > 0.0 ? static_cast<float>(count / area) : 0.0f;
}

// Without recompute this uses the area cached by the last CalcTotalArea, which saves walking the
// polygons but may lag behind a changed region or geometry.
int32_t QEHairGrowthGroup::EstimatedPopulation(bool recompute)
{
    RefreshBaseGeom();
    if (!mBaseGeom)
        return 0;
    if (recompute)
        CalcTotalArea();
    return static_cast<int32_t>(mPopulationDensity * mTotalArea);
}

void QEHairGrowthGroup::RandomizeSeed()
{
    MATH_Randomize();
    mSeed = static_cast<int32_t>(MATH_Random2Fast(1, 817));
}

// ==== dynamics settings =========================================================================

QEVertDynamicsData* QEHairGrowthGroup::Dynamics() const
{
    // The dynamics settings live in the hair prop and the group holds no copy, so there is nothing
    // to read or write until a prop is linked.
    return mHairProp ? mHairProp->DynamicsData() : nullptr;
}

// Each use makes a getter and setter pair over one field of the prop's dynamics data. Without that
// data the getter returns zero or false and the setter drops the value silently, so settings must
// be made after the prop exists.
#define QE_HAIR_DYNAMICS_SETTING(Type, Getter, Setter, field) \
    Type QEHairGrowthGroup::Getter() const                    \
    {                                                         \
        const QEVertDynamicsData* d = Dynamics();             \
        return d ? d->field : Type();                         \
    }                                                         \
    void QEHairGrowthGroup::Setter(Type v)                    \
    {                                                         \
        if (QEVertDynamicsData* d = Dynamics())               \
            d->field = v;                                     \
    }

QE_HAIR_DYNAMICS_SETTING(float, GravityK, SetGravityK, gravity)
QE_HAIR_DYNAMICS_SETTING(float, SpringK, SetSpringK, springK)
QE_HAIR_DYNAMICS_SETTING(float, OverallDamping, SetOverallDamping, damping)
QE_HAIR_DYNAMICS_SETTING(float, SpringDamping, SetSpringDamping, springDamping)
QE_HAIR_DYNAMICS_SETTING(float, SelfForce, SetSelfForce, selfForce)
QE_HAIR_DYNAMICS_SETTING(float, StiffExpo, SetStiffExpo, stiffExpo)
QE_HAIR_DYNAMICS_SETTING(float, WeightVertPct, SetWeightVertPct, weightVertPct)
QE_HAIR_DYNAMICS_SETTING(float, MaxRotLengthDelta, SetMaxRotLengthDelta, maxRotLenDelta)
QE_HAIR_DYNAMICS_SETTING(bool, KeepLengths, SetKeepLengths, keepLengths)
QE_HAIR_DYNAMICS_SETTING(bool, CollisionsOn, SetCollisionsOn, collisionsOn)

#undef QE_HAIR_DYNAMICS_SETTING

// ==== links =====================================================================================

void QEHairGrowthGroup::SetBaseActor(QEActor3D* actor)
{
    // Registering as a dependent is what brings the actor's deletion to Forget; without it
    // mBaseActor would dangle. The tag records the actor by its scene name and is refreshed only
    // when the actor is in a scene.
    mBaseActor = actor;
    if (!actor)
        return;
    actor->AddDependent(this);
    if (actor->mScene)
        actor->mScene->FillOutSceneObjectNameTag(actor, mBaseActorTag);
}

void QEHairGrowthGroup::SetHairProp(QEHairProp* prop)
{
    // The same pattern as for the base actor: the dependency clears the pointer when the prop is
    // deleted, and the tag names the prop within its scene.
    mHairProp = prop;
    if (!prop)
        return;
    prop->AddDependent(this);
    if (prop->mScene)
        prop->mScene->FillOutSceneObjectNameTag(prop, mHairPropTag);
}

// Makes the prop, names it, parents it to the actor, lists it and links it to this group. The link
// comes last, so an early null return leaves the group's present prop untouched.
QEHairProp* QEHairGrowthGroup::CreateHairProp(QEScene* scene, QEActor3D* actor)
{
    if (!scene || !actor) {
        Report(__LINE__);
        return nullptr;
    }
    auto* prop = dynamic_cast<QEHairProp*>(QEScene::CreateObject(QEHairProp::kID, scene, scene->mHandler));
    if (!prop)
        return nullptr;
    prop->IHairProp();
    // The default is written into the group's own name, not just the prop's, and that name also
    // selects the region's polygons on the base geometry.
    if (mName[0] == '\0')
        std::snprintf(mName, sizeof mName, "Hair_1");
    prop->SetName(mName);
    // The figure number keeps internal names apart when two figures carry groups of the same name:
    // Hair_1 on figure 2 becomes Hair_1:2.
    char internal[160];
    if (actor->mFigure)
        std::snprintf(internal, sizeof internal, "%s:%ld", mName,
                      static_cast<long>(actor->mFigure->mFigureNum));
    else
        std::snprintf(internal, sizeof internal, "%s", mName);
    prop->SetInternalName(internal);
    prop->AddStandardPropagatingParms("yxz");
    prop->SetParentByActor(actor, false, false, false, nullptr, true, false, true, -1);
    // The prop joins its figure's actors when the base actor belongs to a figure, and the scene's
    // own list otherwise.
    if (actor->mFigure) {
        prop->mFigure = actor->mFigure;
        actor->mFigure->AppendActor(prop);
    } else {
        scene->AddActorToEnd(prop, true, false);
    }
    prop->mEndPoint = {0.0f, 0.1f, 0.0f};
    prop->mDynamicsLock = 1;
    prop->IncludeInDepthCalc(true);
    prop->ApplyParms();
    auto* dynamics =
        dynamic_cast<QEHairDynamicsParm*>(QEScene::CreateObject(QEHairDynamicsParm::kID, scene, nullptr));
    // The dynamics channel starts at 0 on all keys. It is optional: if it can't be made the prop
    // is still returned, and code using DynamicsParm tests for null.
    if (dynamics) {
        const BString name = QEParmDynamicsChannelName();
        dynamics->IParm(name.c_str(), 1, QEHairDynamicsParm::kChannelCode, prop, 0);
        dynamics->SetValueAllKeys(0.0f);
        dynamics->SetInitValue(0.0f);
        prop->PrependParm(dynamics);
    }
    // Both directions are set here: the group reaches the prop through mHairProp, and the prop
    // reaches the group through mGrowthGroup.
    SetHairProp(prop);
    prop->mGrowthGroup = this;
    return prop;
}

// ==== growing ===================================================================================

void QEHairGrowthGroup::RecalcBaseRestNormals()
{
    // The normal calculation works from the edge list's drawVerts, so these are pointed at the
    // unposed geometry for the call and put back straight after. The list then holds normals of
    // the rest shape, and the actor is marked changed because they no longer match its pose.
    EDGELIST* list = mBaseActor ? mBaseActor->mEdgeList : nullptr;
    if (!list || !mBaseGeom)
        return;
    VERTEX* posed = list->drawVerts;
    list->drawVerts = mBaseGeom->verts;
    mBaseActor->RecalcVertexNormals(mBaseGeom, list, false);
    list->drawVerts = posed;
    mBaseActor->SetChanged(true);
}

// Gives guide j the j-th region vertex in ascending order: vertices 4, 7 and 9 become guides 0, 1
// and 2. Needs mHairProp, mBaseGeom and a filled mGrowthVerts, and normals freshly computed by
// RecalcBaseRestNormals. The assign also discards the records of earlier populated hairs.
void QEHairGrowthGroup::FillGuideRecords(int32_t guides)
{
    EDGELIST* list = mBaseActor ? mBaseActor->mEdgeList : nullptr;
    mHairProp->mPerHairData.assign(static_cast<size_t>(guides), QEPerHairData{-1, -1, {0, 1, 0}, {0, 0, 0}});
    int32_t j = 0;
    for (int32_t k = 0; k < mGrowthVerts.mVerts.BitCount() && j < guides; ++k) {
        if (!mGrowthVerts.mVerts.GetBit(k))
            continue;
        QEPerHairData& rec = mHairProp->mPerHairData[static_cast<size_t>(j++)];
        rec.baseVert = k;
        rec.rootNormal = list && list->vertNormals ? list->vertNormals[k] : VERTEX{0, 1, 0};
        rec.rootPos = mBaseGeom->verts[k];
    }
}

// Expects a geometry holding guides and nothing else, because its totals become the guide counts.
// Populate later enlarges the geometry without touching these counts, which is how it finds where
// the guides end.
void QEHairGrowthGroup::GiveGuidesToProp(GEOM* hair)
{
    GEOM_GroupAddAll(hair, "Hair", nullptr);
    GEOM_GroupAssignMaterial(hair, "Hair", "Hair");
    mHairProp->SetGeom(hair, nullptr, false);
    mHairProp->SetDynamicsUninitialized();
    mHairProp->mNumGuideHairs = hair->numbElems;
    mHairProp->mNumGuideVerts = hair->numbVerts;
    mHairProp->SetStorageInfo(5, 0, nullptr, nullptr);
    mHairProp->mFlags |= kActorCustomMaterial;
}

void QEHairGrowthGroup::GrowSingleHair(GEOM* geom, int32_t first, const VERTEX* pa, const VERTEX* pb,
                                       const VERTEX* pc, const VERTEX* na, const VERTEX* nb, const VERTEX* nc,
                                       VERTEX* root, VERTEX* normal)
{
    float r1, r2, r3;
    // GrowGuides passes the same point for all three corners, so the weights don't matter there,
    // but the draws still advance the random sequence.
    Barycentric(&r1, &r2, &r3);
    const VERTEX R = Blend(*pa, *pb, *pc, r1, r2, r3);
    const VERTEX N = Blend(*na, *nb, *nc, r1, r2, r3);
    if (root)
        *root = R;
    if (normal)
        *normal = N;
    // For a unit normal these run from 0 to 0.5: the sideways pulls fade where the normal already
    // points along that axis and are strongest where it is square to it.
    const float gx = (1.0f - std::fabs(N.x)) / 2.0f, gz = (1.0f - std::fabs(N.z)) / 2.0f;
    const int32_t vph = mVertsPerHair;
    // The length is divided by the vertex count, while vph vertices span vph - 1 steps: a drawn
    // length of 1 with 5 vertices gives steps of 0.2 and a hair 0.8 long.
    const float step = Uniform(mLengthRange) / static_cast<float>(vph);
    const VERTEX d = {N.x * step, N.y * step, N.z * step};
    VERTEX p = R;
    for (int32_t i = 0; i < vph; ++i) {
        geom->verts[first + i] = p;
        geom->sets[first + i] = first + i;
        if (T_VERTEX* t = TexVert(geom, first + i))
            *t = {0.0f, vph > 1 ? static_cast<float>(i) / static_cast<float>(vph - 1) : 0.0f};
        // Leaves before the pulls are drawn, since no vertex follows the tip.
        if (i == vph - 1)
            break;
        // The pulls are multiplied by i, so the first segment follows the normal and later ones
        // bend more. With N (0, 0, 1), step 0.02, down 0.01 and no other pull, segment 1 heads
        // along (0, -0.01, 0.02), normalised to about (0, -0.45, 0.89). Because d shrinks with the
        // step and the pulls don't, shorter steps bend more sharply.
        const float left = Uniform(mPullLeft), down = Uniform(mPullDown), back = Uniform(mPullBack);
        const float fi = static_cast<float>(i);
        VERTEX v = {d.x - gx * fi * left, d.y - fi * down, d.z - gz * fi * back};
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A direction that cancels to zero is left as it is, so the next vertex repeats this one
        // instead of dividing by zero.
        if (len > 0.0f)
            v = {v.x / len, v.y / len, v.z / len};
        p = {p.x + step * v.x, p.y + step * v.y, p.z + step * v.z};
    }
}

// The scene is told when work begins and ends, also when growing fails, and the result is 0
// whatever GrowGuides gave.
int QEHairGrowthGroup::GrowHair(bool)
{
    QEScene* scene = mBaseActor ? mBaseActor->mScene : nullptr;
    if (scene)
        scene->NotifyHandler(kEventWorkBegins);
    GrowGuides();
    if (scene)
        scene->NotifyHandler(kEventWorkEnds);
    return 0;
}

// Replaces the prop's geometry with one guide per region vertex, creating the prop first if there
// is none. Failures found before the new geometry is handed over leave the old geometry in the
// prop, though its selection and dynamics may already be cleared.
int QEHairGrowthGroup::GrowGuides()
{
    RefreshBaseGeom();
    if (!mBaseGeom) {
        Report(__LINE__);
        return -1;
    }
    if (!mHairProp && (!mBaseActor || !CreateHairProp(mBaseActor->mScene, mBaseActor))) {
        Report(__LINE__);
        return -1;
    }
    if (mBaseActor->mScene)
        mBaseActor->mScene->NotifyHandler(kEventWorkBegins);
    // Selection and recorded dynamics refer to vertices of the geometry about to be replaced, so
    // they are cleared first.
    mHairProp->mSelectedVerts.ClearAllBits();
    if (QEHairDynamicsParm* dynamics = mHairProp->DynamicsParm())
        dynamics->ClearDynamics();
    // Starting from a fixed seed makes the same settings and region grow the same hairs on every
    // run.
    mSeed = 1;
    MATH_RandomSeed(1);
    // Must come before FillGuideRecords, which copies these normals into the records the hairs are
    // grown from.
    RecalcBaseRestNormals();
    mGrowthVerts.SetFromElemGroup(mBaseGeom, mName);
    const int32_t G = mGrowthVerts.mVerts.CountBits();
    const int32_t vph = mVertsPerHair;
    if (G <= 0 || vph <= 0) {
        Report(__LINE__);
        return -1;
    }
    GEOM* hair = GEOM_PreAllocate(G, vph, true);
    if (!hair)
        return -1;
    GEOM_AddMaterialName(hair, "Hair");
    FillGuideRecords(G);
    for (int32_t j = 0; j < G; ++j) {
        const QEPerHairData& rec = mHairProp->mPerHairData[static_cast<size_t>(j)];
        SetHairPolygon(hair, j, vph);
        const VERTEX& P = mBaseGeom->verts[rec.baseVert];
        const VERTEX& N = rec.rootNormal;
        GrowSingleHair(hair, j * vph, &P, &P, &P, &N, &N, &N, nullptr, nullptr);
    }
    GiveGuidesToProp(hair);
    if (MEMaterial* m = mHairProp->AddNewMaterialName(const_cast<char*>("Hair"))) {
        m->mKd = MEMaterialColor4(236.0f / 255.0f, 217.0f / 255.0f, 158.0f / 255.0f, 1.0f);
        m->mKs = MEMaterialColor4(0.5f, 0.5f, 0.5f, 1.0f);
        m->mNsExponent = 90.0f;
        m->mTMin = 0.2f;
        m->mTMax = 0.2f;
    }
    return 0;
}

// Ties guides already present in the prop's geometry to the region again without moving a vertex.
// It counts every polygon there as a guide, so the geometry must not contain populated hairs.
int QEHairGrowthGroup::AttachGuides()
{
    if (!mBaseActor)
        return -1;
    RefreshBaseGeom();
    GEOM* hair = mHairProp ? mHairProp->mGeom : nullptr;
    if (!mBaseGeom || !mHairProp || !hair) {
        Report(__LINE__);
        return -1;
    }
    mHairProp->mSelectedVerts.ClearAllBits();
    RecalcBaseRestNormals();
    mGrowthVerts.SetFromElemGroup(mBaseGeom, mName);
    const int32_t G = mGrowthVerts.mVerts.CountBits();
    if (G <= 0) {
        Report(__LINE__);
        return -1;
    }
    FillGuideRecords(G);
    // The product is taken in 64 bits so that a large region can't overflow it. A mismatch is
    // reported, and the guide counts still follow the geometry.
    if (G != hair->numbElems || static_cast<int64_t>(G) * mVertsPerHair != hair->numbVerts)
        Report(__LINE__);
    mHairProp->mNumGuideHairs = hair->numbElems;
    mHairProp->mNumGuideVerts = hair->numbVerts;
    return 0;
}

// ==== population ================================================================================

int QEHairGrowthGroup::Populate(const VERTEX* guideVerts, const VERTEX*)
{
    // Appends blended hairs behind the guides. Writing starts at polygon G each time, so a
    // repeated call overwrites the earlier populated hairs rather than adding to them.
    RefreshBaseGeom();
    if (!mBaseGeom)
        return -1;
    GEOM* hair = mHairProp ? mHairProp->mGeom : nullptr;
    if (!hair) {
        Report(__LINE__);
        return -1;
    }
    mSeed = 1;
    MATH_RandomSeed(1);
    mGrowthVerts.SetFromElemGroup(mBaseGeom, mName);
    const int32_t regionVerts = mGrowthVerts.mVerts.CountBits();
    if (regionVerts <= 0) {
        Report(__LINE__);
        return -1;
    }
    // Maps a base vertex to its guide by counting region vertices in ascending order, the
    // numbering FillGuideRecords used; vertices outside the region stay at -1.
    std::vector<int32_t> guideOf(static_cast<size_t>(mBaseGeom->numbVerts), -1);
    for (int32_t k = 0, rank = 0; k < mBaseGeom->numbVerts; ++k)
        if (mGrowthVerts.mVerts.GetBit(k))
            guideOf[static_cast<size_t>(k)] = rank++;
    const int32_t G = mHairProp->mNumGuideHairs;
    if (regionVerts != G)
        Report(__LINE__);
    std::vector<double> areas;
    const double A = CalcTotalArea(&areas);
    if (areas.empty()) {
        Report(__LINE__);
        return -1;
    }
    if (!(A > 0.0))
        Report(__LINE__);
    // A region without area would divide by zero. With the factor 1 the desired count is still 0,
    // and each triangle then gets its minimum of one hair.
    const double inverseArea = A != 0.0 ? 1.0 / A : 1.0;
    const double H = std::trunc(static_cast<double>(mPopulationDensity) * A);
    std::vector<int32_t> perTriangle(areas.size());
    int64_t P = 0;
    for (size_t t = 0; t < areas.size(); ++t) {
        // Each triangle gets its rounded share of H, but at least one hair, so the total can
        // exceed H. Density 10 over areas 0.5, 0.02 and 0.5 gives H 10 and counts 5, 1 and 5,
        // which is 11.
        perTriangle[t] =
            std::max<int32_t>(1, static_cast<int32_t>(std::floor(H * areas[t] * inverseArea + 0.5)));
        P += perTriangle[t];
    }
    const int32_t vph = mVertsPerHair;
    // Computed in 64 bits so the limit check below sees the true size before it is narrowed.
    // Taking the larger count keeps the vertex arrays from shrinking.
    const int64_t polygons = G + P, verts = std::max<int64_t>(hair->numbVerts, polygons * vph);
    if (verts > INT32_MAX || vph <= 0)
        return -1;
    // The guide shapes before the geometry grows (guideVerts may be the geometry's own array).
    const int32_t guideVertCount = mHairProp->mNumGuideVerts;
    // A caller's array must hold at least mNumGuideVerts vertices; null takes the guide shapes now
    // in the geometry.
    std::vector<VERTEX> guides(guideVerts ? guideVerts : hair->verts,
                               (guideVerts ? guideVerts : hair->verts) + guideVertCount);
    try {
        // Resizing keeps the first G records, whose root positions are blended below. It comes
        // before the geometry is enlarged, so running out of memory here leaves the geometry
        // unchanged.
        mHairProp->mPerHairData.resize(static_cast<size_t>(polygons));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int32_t v32 = static_cast<int32_t>(verts);
    if (hair->ReallocMembers(static_cast<int32_t>(polygons), v32, v32, hair->tex ? 1 : 0, v32) != 0)
        return -1;
    // SetHairPolygon skips texture polygons at or beyond this count, so it has to be raised before
    // the new hairs are laid out.
    if (hair->tex)
        hair->tex->numbTElems = static_cast<int32_t>(polygons);
    EDGELIST* baseList = mBaseActor ? mBaseActor->mEdgeList : nullptr;
    const GEOM_TEX* skinTex = mBaseGeom->tex;
    int32_t q = 0;
    size_t triangle = 0;
    GEOM* base = mBaseGeom;
    ForEachRegionTriangle(base, mName, [&](int32_t polygon, ELEMENT* el, int32_t j) {
        // These are positions in the corner array, not vertices: for a polygon starting at 40 and
        // j 2 they are 40, 42 and 43.
        const int32_t corner[3] = {el->firstCorner, el->firstCorner + j, el->firstCorner + j + 1};
        int32_t g[3];
        T_VERTEX skin[3] = {{0, 0}, {0, 0}, {0, 0}};
        bool ok = true;
        for (int c = 0; c < 3; ++c) {
            const int32_t v = base->sets[corner[c]];
            g[c] = v >= 0 && v < base->numbVerts ? guideOf[static_cast<size_t>(v)] : -1;
            // A corner without a guide leaves nothing to blend from, so the triangle is marked and
            // its hairs get no shape.
            if (g[c] < 0 || g[c] >= G) {
                Report(__LINE__);
                ok = false;
            }
            if (skinTex && el->numCorners > 0 && polygon < skinTex->numbTElems) {
                const T_ELEMENT& te = skinTex->telems[polygon];
                // The corner's offset within the polygon is reused in the texture polygon, which
                // relies on both listing their corners in the same order.
                const int32_t tc = te.firstCorner + (corner[c] - el->firstCorner);
                if (te.numCorners > 0 && tc < skinTex->numbTSets && skinTex->tsets[tc] < skinTex->numbTVerts)
                    skin[c] = skinTex->tverts[skinTex->tsets[tc]];
                else
                    Report(__LINE__);
            }
        }
        // All hairs of a polygon share the normal at its first corner, or straight up when the
        // edge list has no normals.
        const int32_t v0 = base->sets[el->firstCorner];
        const VERTEX normal = baseList && baseList->vertNormals && v0 >= 0 && v0 < base->numbVerts
                                  ? baseList->vertNormals[v0]
                                  : VERTEX{0, 1, 0};
        const int32_t count = perTriangle[triangle++];
        for (int32_t h = 0; h < count; ++h, ++q) {
            const int32_t polygonOut = G + q;
            SetHairPolygon(hair, polygonOut, vph);
            QEPerHairData& rec = mHairProp->mPerHairData[static_cast<size_t>(polygonOut)];
            rec = {polygon, -1, normal, {0, 0, 0}};
            // The polygon and its record have been made by now, so skipping the shape doesn't
            // disturb the numbering of later hairs.
            if (!ok)
                continue;
            // Guide 3 with 5 vertices per hair starts at vertex 15. This holds only while
            // mVertsPerHair equals the count the guides were built with.
            const int32_t first[3] = {g[0] * vph, g[1] * vph, g[2] * vph};
            // Puts the skin's texture coordinates on the three guide roots right before they are
            // blended, so the new hair's root takes the skin's coordinates at its own spot.
            // Neighbouring polygons may have other coordinates for a shared vertex, so this is
            // done again for each hair.
            if (hair->tex)
                for (int c = 0; c < 3; ++c)
                    if (T_VERTEX* t = TexVert(hair, first[c]))
                        *t = skin[c];
            float r1, r2, r3;
            Barycentric(&r1, &r2, &r3);
            const QEPerHairData* rg[3] = {&mHairProp->mPerHairData[static_cast<size_t>(g[0])],
                                          &mHairProp->mPerHairData[static_cast<size_t>(g[1])],
                                          &mHairProp->mPerHairData[static_cast<size_t>(g[2])]};
            // Uses the same weights as the hair's shape, but blends the root positions stored when
            // the guides were recorded, so the rest root is kept even when guideVerts holds
            // another pose.
            rec.rootPos = Blend(rg[0]->rootPos, rg[1]->rootPos, rg[2]->rootPos, r1, r2, r3);
            const float clump = Uniform(mClumpiness);
            BlendPopulatedHair(hair, polygonOut * vph, vph, first, guides, guideVertCount, clump, r1, r2, r3);
        }
    });
    // Grouping waits until the new polygons are laid out, so that they also get the group and its
    // material.
    GEOM_GroupAddAll(hair, "Hair", nullptr);
    GEOM_GroupAssignMaterial(hair, "Hair", "Hair");
    mHairProp->SetGeom(hair, nullptr, false);
    mHairProp->mFlags &= ~kActorWorldVertsStale;
    mHairProp->mFlags |= kActorCustomMaterial;
    mHairProp->RecalcVertexNormals(hair, mHairProp->mEdgeList, false);
    return 0;
}

// ==== shaping ===================================================================================

int QEHairGrowthGroup::ShapeHairs(VERTEX* verts, const VERTEX* refVerts)
{
    // Adds noise to verts in place, sampled at refVerts, so the pattern stays tied to the
    // reference shape while verts may be posed. Both arrays are indexed like the prop's geometry
    // and must cover all its vertices.
    RefreshBaseGeom();
    GEOM* hair = mHairProp ? mHairProp->mGeom : nullptr;
    if (!mBaseGeom || !hair || !verts || !refVerts)
        return -1;
    mSeed = 1;
    MATH_RandomSeed(1);
    const float strength = mTurbStrength / 1000.0f;
    for (int32_t p = 0; p < hair->numbElems; ++p) {
        const ELEMENT* el = hair->Elem(p);
        const int32_t n = el->numCorners;
        if (n <= 1)
            continue;
        // Starts at 1 so that roots stay on the skin.
        for (int32_t j = 1; j < n; ++j) {
            const int32_t v = hair->sets[el->firstCorner + j];
            if (v < 0 || v >= hair->numbVerts)
                continue;
            // Delay holds the noise back near the root. With 5 vertices and delay 0.5, vertex 1
            // gets 0.6 cubed, about 0.22, and vertex 4 gets 0.9 cubed, about 0.73; delay 0 gives
            // all of them 1. For delays from 0 to 1 the base of the power stays above 0.
            float t = mTurbDelay * (static_cast<float>(j) / static_cast<float>(n) - 1.0f) + 1.0f;
            if (mTurbDelay != 0.0f)
                t = std::pow(t, mTurbDelay * 4.0f + 1.0f);
            const float m = strength * t;
            const VERTEX& r = refVerts[v];
            // Copied before any write, so the three samples use the unmoved point even if both
            // arguments are the same array. Swapping the coordinates draws three different values
            // from one noise function.
            const float x = mTurbScale * r.x, y = mTurbScale * r.y, z = mTurbScale * r.z;
            verts[v].x += m * QR_noise_noise3({x, y, z});
            verts[v].y += 0.333f * m * QR_noise_noise3({z, y, x});
            verts[v].z += m * QR_noise_noise3({z, x, y});
        }
    }
    return 0;
}

// ==== re-sampling ===============================================================================

void QEHairGrowthGroup::SetNumbVertsPerHair(int32_t n, bool rebuild)
{
    // Without rebuild only the number changes, and the prop's guides keep their old vertex count
    // until they are grown again.
    mVertsPerHair = n;
    if (!rebuild)
        return;
    RefreshBaseGeom();
    if (!mBaseGeom) {
        Report(__LINE__);
        return;
    }
    GEOM* old = mHairProp ? mHairProp->mGeom : nullptr;
    if (!old || n <= 0)
        return;
    mHairProp->mSelectedVerts.ClearAllBits();
    if (QEHairDynamicsParm* dynamics = mHairProp->DynamicsParm())
        dynamics->ClearDynamics();
    // Only the guides are carried over. Populated hairs are left out of the new geometry and need
    // another Populate.
    const int32_t G = std::min(mHairProp->mNumGuideHairs, old->numbElems);
    GEOM* hair = GEOM_PreAllocate(G, n, true);
    if (!hair)
        return;
    GEOM_AddMaterialName(hair, "Hair");
    for (int32_t j = 0; j < G; ++j) {
        const ELEMENT* was = old->Elem(j);
        SetHairPolygon(hair, j, n);
        ELEMENT* el = hair->Elem(j);
        // SetHairPolygon has just reset these fields, so the old polygon's values are copied back
        // after it.
        el->type = was->type;
        el->flags = was->flags;
        el->smoothing = was->smoothing;
        el->material = was->material;
        const int32_t m = was->numCorners;
        const VERTEX* src = old->verts;
        const int32_t* s = old->sets + was->firstCorner;
        BArray<Point3Struct> keys(m + 2);
        if (m >= 2) {
            const VERTEX& r = src[s[0]];
            const VERTEX& second = src[s[1]];
            const VERTEX& tip = src[s[m - 1]];
            const VERTEX& beforeTip = src[s[m - 2]];
            // The spline needs a key beyond each end, made by mirroring the neighbour through the
            // end point: a root at x 0 with the next vertex at 1 gives -1, and a tip at 3 after 2
            // gives 4. The curve then runs from root to tip.
            keys.Append({2.0 * r.x - second.x, 2.0 * r.y - second.y, 2.0 * r.z - second.z});
            for (int32_t i = 0; i < m; ++i)
                keys.Append({src[s[i]].x, src[s[i]].y, src[s[i]].z});
            keys.Append({2.0 * tip.x - beforeTip.x, 2.0 * tip.y - beforeTip.y, 2.0 * tip.z - beforeTip.z});
        }
        std::unique_ptr<CatmullRomSpline> spline;
        // Four keys mean at least two old vertices. A shorter hair has no curve, and all its new
        // vertices land on its root.
        if (keys.Count() >= 4) {
            spline.reset(new CatmullRomSpline(keys, CatmullRomSpline::ExplicitEnds));
            spline->UniformSampling(n);
            spline->UpdateArcLength();
        }
        for (int32_t i = 0; i < n; ++i) {
            // Fractions include both ends: 5 vertices sample 0, 0.25, 0.5, 0.75 and 1, so root and
            // tip are kept. A single vertex stays at the root.
            const double f = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
            VERTEX p = m > 0 ? src[s[0]] : VERTEX{0, 0, 0};
            if (spline) {
                Point3Struct q;
                spline->SamplePoint(f, q);
                p = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
            }
            hair->verts[j * n + i] = p;
            if (T_VERTEX* t = TexVert(hair, j * n + i))
                *t = {0.0f, static_cast<float>(f)};
        }
    }
    // Comes after the loop because the old geometry is read until its end. The per-hair records
    // need no rebuilding, since the guides keep their number and order.
    GiveGuidesToProp(hair);
}

// ==== the scene's list ==========================================================================

QEHairGrowthGroup* QEScene::GetHairGrowthGroupOfActor(const QEActor3D* actor, int32_t n) const
{
    // The countdown runs only for groups of this actor, so n is a rank among them and not an index
    // into the list. A negative or too large n gives null.
    for (QEHairGrowthGroup* group : mHairGroups)
        if (group && group->mBaseActor == actor && n-- == 0)
            return group;
    return nullptr;
}

int32_t QEScene::NumHairGrowthGroupOfActor(const QEActor3D* actor) const
{
    // Applies the same test as GetHairGrowthGroupOfActor, so ranks from 0 up to this count less
    // one find a group.
    return static_cast<int32_t>(
        std::count_if(mHairGroups.begin(), mHairGroups.end(),
                      [actor](const QEHairGrowthGroup* g) { return g && g->mBaseActor == actor; }));
}

QEHairGrowthGroup* QEScene::FindAnyHairGrowthGroupOfActor(const QEActor3D* actor) const
{
    return GetHairGrowthGroupOfActor(actor, 0);
}
