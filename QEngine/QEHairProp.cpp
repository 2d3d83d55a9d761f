/*
 * Turns the rest shape of the hairs into world-space vertices and ties the guides to the moving
 * skin. ComputeWorldSpaceVerts takes the vertices from the geometry through the edge list's
 * drawVerts (working space) into workVerts (world space), with the channels editing both stages in
 * place. Populate appends interpolated hairs behind the guides and ClearPopulated cuts them off
 * again. Both rely on the guides filling the front of the geometry's arrays, with mNumGuideHairs
 * and mNumGuideVerts marking where they end.
 */
#include "QEngine/QEHairProp.h"

#include "Base/BCatmullRomSpline.h"
#include "Base/BCollisionTypes.h"
#include "Base/BEdgeList.h"
#include "Base/BFile.h"
#include "Base/BMatrix.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kXOffsetCode = 17;
constexpr uint32_t kHairAlignSkipped = 0x40000;

void QEHairPropReport(int line)
{
    PB_CallAssert_("QEngine/QEHairProp", line);
}

}  // namespace

QEHairProp::QEHairProp(ID id, QEScene* scene, QESceneObjectHandler* handler) : QEProp(id, scene, handler)
{
    mPerHairData.reserve(8);
}

// Defined here, where CatmullRomSpline is a complete type: the unique_ptr member cannot delete it
// from the header, which only forward declares it.
QEHairProp::~QEHairProp() = default;

void QEHairProp::IHairProp()
{
    IProp();
    if (mRenderAttrs) {
        mRenderAttrs->shadingRate = 8.0f;
        mRenderAttrs->visibleInReflections = 1;
    }
}

void QEHairProp::DeletingProvider(BDependentProvider* provider)
{
    // Only the address is compared and the group is not dereferenced, so this also works while the
    // group is being destroyed.
    if (provider == static_cast<BDependentProvider*>(mGrowthGroup))
        mGrowthGroup = nullptr;
    QEProp::DeletingProvider(provider);
}

void QEHairProp::DeletingDependent(BDependentProvider* dependent)
{
    if (dependent == static_cast<BDependentProvider*>(mGrowthGroup))
        mGrowthGroup = nullptr;
    QEProp::DeletingDependent(dependent);
}

int QEHairProp::SetGeom(GEOM* geom, VERTEX* offset, bool)
{
    const int result = QEActor3D::SetGeom(geom, offset, true);
    // The hair geometry is made by its growth group or the reader and belongs to the prop.
    mOwnsGeom = geom != nullptr;
    // MarkHair refuses indices beyond these sizes, so both selections must follow the geometry's
    // counts.
    mSelectedHairs.SetSize(geom ? geom->numbElems : 0);
    mSelectedVerts.SetSize(geom ? geom->numbVerts : 0);
    return result;
}

bool QEHairProp::DoSave(BFile* file)
{
    // Being skipped counts as success; false is kept for a failed write.
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    return file->printf("\nhairProp %s\n\t{\n", GetInternalName()) && WriteActorBlock(file) &&
           file->printf("\t}\n");
}

QEHairDynamicsParm* QEHairProp::DynamicsParm() const
{
    QEHairDynamicsParm* found = nullptr;
    BDynamicArray<QESceneObject*>* list = GetParmList();
    // The channel list counts from 1, and the search stops at the first match.
    for (int32_t i = 1; list && !found && i <= list->Count(); ++i) {
        QESceneObject* o = list->NthItem(i);
        if (o && o->GetType() == QEHairDynamicsParm::kID)
            found = static_cast<QEHairDynamicsParm*>(o);
    }
    return found;
}

QEVertDynamicsData* QEHairProp::DynamicsData() const
{
    QEHairDynamicsParm* parm = DynamicsParm();
    return parm && parm->Solver() ? parm->Solver()->Data() : nullptr;
}

void QEHairProp::SetDynamicsUninitialized()
{
    if (QEHairDynamicsParm* parm = DynamicsParm())
        parm->SetInitialized(false);
}

void QEHairProp::UpdateFirstHitMap(const BHairBodyCDReport& report)
{
    const int32_t hairs = mGeom != nullptr ? mGeom->numbElems : 0;
    // With three hairs and the pairs (hair 1, segment 4) and (hair 1, segment 6) the map ends as
    // 0, 6, 0. Strands outside the polygon range are ignored.
    mFirstHitMap.assign(static_cast<size_t>(hairs), 0);
    for (int32_t k = 0; k < report.mPairs.Count(); ++k) {
        const BHairBodyCollisionPair& p = report.mPairs[k];
        if (p.mStrand >= 0 && p.mStrand < hairs)
            mFirstHitMap[static_cast<size_t>(p.mStrand)] = p.mSegment;
    }
}

void QEHairProp::ReshapeHairs(const VERTEX* positions)
{
    // Without positions the working buffer is both the noise reference and the target.
    if (mGrowthGroup && mEdgeList)
        mGrowthGroup->ShapeHairs(mEdgeList->drawVerts, positions ? positions : mEdgeList->drawVerts);
}

// ==== world space ===============================================================================

int QEHairProp::ComputeWorldSpaceVerts(bool)
{
    std::lock_guard<std::recursive_mutex> hold(mCritRegion);
    // Nothing is recomputed until some change sets the stale flag again; the end of this method
    // clears it.
    if (!mGeom || !mEdgeList || !GetOnOff() || (mFlags & kActorWorldVertsStale) == 0)
        return 0;
    QEActor3D* base = mGrowthGroup ? mGrowthGroup->mBaseActor : nullptr;
    if (base && !FindParmByCode(kXOffsetCode))
        AddOffset(&base->mOrigin);
    // The smaller count keeps the copy and the transforms inside both the geometry and the edge
    // list.
    const int32_t count = std::min(mGeom->numbVerts, mEdgeList->numVerts);
    QEHairDynamicsParm* dynamics = DynamicsParm();
    bool cachedFrame = false;
    if (dynamics && dynamics->Initialized()) {
        // The channel is evaluated before it is asked whether this frame is calculated, except
        // while it is already calculating. Without a movie the frame is 0.
        if (!dynamics->Calculating())
            dynamics->GetValue();
        const int frame = mScene && mScene->mMovie ? static_cast<int>(mScene->mMovie->GetCurrentFrame()) : 0;
        cachedFrame = dynamics->Calculated(frame);
    }
    // The channels edit drawVerts in place, so each uncached pass has to start from the rest shape
    // or their changes would pile up from pass to pass.
    if (!cachedFrame && count > 0)
        std::memcpy(mEdgeList->drawVerts, mGeom->verts, static_cast<size_t>(count) * sizeof(VERTEX));
    CacheParmValues();
    SetCachedOn();
    // One offset runs through both channel passes by pointer, so what a channel changes in it
    // reaches the later ones.
    VERTEX offset = mOrigin;
    QEForEachChannel(
        this, [&](QEParm* parm) { parm->DoVertMunge(mEdgeList->drawVerts, mGeom->numbVerts, &offset); });
    SetCachedOff();
    const bool bent = mHasDeformerParms && DoBends();
    MAT_VertTransform(mEdgeList->drawVerts, mEdgeList->workVerts, count,
                      bent ? mWorldMatrix : mFullWorldMatrix);
    // The world-space step (the dynamics channel simulates here while it calculates).
    QEForEachChannel(this,
                     [&](QEParm* parm) { parm->DoWorldVertMunge(mEdgeList->workVerts, count, &offset); });
    // RecalcVertexNormals reads drawVerts, so the world buffer is put in its place for the call.
    // The pointer must be restored afterwards, or the next pass would write its working-space
    // vertices into the world buffer.
    VERTEX* work = mEdgeList->drawVerts;
    mEdgeList->drawVerts = mEdgeList->workVerts;
    RecalcVertexNormals(mGeom, mEdgeList, false);
    mEdgeList->drawVerts = work;
    mFlags &= ~(kActorWorldVertsStale | kActorWorldNormalsStale);
    return 0;
}

void QEHairProp::CalcWorldMat()
{
    CalcWorldMatUnderParent(true);
}

// ==== following the skin ========================================================================

void QEHairProp::AlignToBaseActor()
{
    // During these display modes the guides are not aligned and the working buffer is left as it
    // is.
    if (gBoxesAlways != 0 || (gTrackingOn != 0 && gFastTracking != 0))
        return;
    if (!mGeom || !mEdgeList || !GetOnOff() || (mFlags & kHairAlignSkipped) != 0)
        return;
    QEActor3D* base = mGrowthGroup ? mGrowthGroup->mBaseActor : nullptr;
    if (!base || mNumGuideHairs <= 0 || !base->mGeom || !base->mEdgeList)
        return;
    // A short table is only reported; the loop below is bounded by the table's size and leaves out
    // the hairs without a record.
    if (static_cast<int32_t>(mPerHairData.size()) < mGeom->numbElems)
        QEHairPropReport(__LINE__);
    // Held until the normals are restored, because in between the base actor's edge list carries
    // normals made for this alignment.
    std::lock_guard<std::mutex> lock(base->mMutex);
    GEOM* baseGeom = base->mGeom;
    EDGELIST* baseList = base->mEdgeList;
    // The base actor's display normals are put back afterwards: its own display keeps them.
    std::vector<VERTEX> savedVertNormals, savedPolyNormals;
    const bool keep = baseGeom->numbVerts > 0 && baseList->vertNormals && baseList->polyNormals;
    if (keep) {
        savedVertNormals.assign(baseList->vertNormals, baseList->vertNormals + baseGeom->numbVerts);
        savedPolyNormals.assign(baseList->polyNormals, baseList->polyNormals + baseGeom->numbElems);
    }
    // Normals of the current pose in the base's own space, like the rest normals they meet.
    base->RecalcVertexNormals(baseGeom, baseList, false);
    float baseFromWorld[4][4];
    // The base's workVerts are in world space; the inverse brings the posed skin vertex back to
    // the space of the rest vertices.
    MAT_Inverse(4, base->mFullWorldMatrix, baseFromWorld);
    const int32_t vph = mGrowthGroup->mVertsPerHair;
    const int32_t guides = std::min<int32_t>(mNumGuideHairs, static_cast<int32_t>(mPerHairData.size()));
    for (int32_t d = 0; d < guides && d < mGeom->numbElems; ++d) {
        const QEPerHairData& rec = mPerHairData[static_cast<size_t>(d)];
        const int32_t k = rec.baseVert;
        const ELEMENT* el = mGeom->Elem(d);
        if (k < 0 || k >= baseGeom->numbVerts || el->numCorners <= 0)
            continue;
        // A hair's vertices are taken as consecutive from its first corner, which lets one
        // transform call handle the whole hair.
        const int32_t first = mGeom->sets[el->firstCorner];
        if (first < 0 || first + el->numCorners > mGeom->numbVerts)
            continue;
        const VERTEX R = mGeom->verts[first];
        VERTEX Nr = rec.rootNormal;
        VERTEX Nc = baseList->vertNormals ? baseList->vertNormals[k] : Nr;
        const VERTEX S0 = baseGeom->verts[k];
        VERTEX S1;
        MAT_VertTransform(&baseList->workVerts[k], &S1, 1, baseFromWorld);
        // The order matters: root to the origin, turn, then out to the new place, so that the turn
        // leaves the root where it is. With root and S0 at (0,1,0) and S1 at (0,3,0), the last
        // step moves by (0,3,0) and the root lands on the posed skin vertex.
        float toOrigin[4][4], turn[4][4], back[4][4], m[4][4], tmp[4][4];
        MAT_Translate(-R.x, -R.y, -R.z, toOrigin);
        MAT_AlignVectors(&Nr, &Nc, turn);
        MAT_Translate(R.x + S1.x - S0.x, R.y + S1.y - S0.y, R.z + S1.z - S0.z, back);
        MAT_Concat4x4(toOrigin, turn, tmp);
        MAT_Concat4x4(tmp, back, m);
        const int32_t n = std::min(el->numCorners, vph > 0 ? vph : el->numCorners);
        // Reads the rest shape and writes the working buffer, so repeated alignments do not add
        // up.
        MAT_VertTransform(&mGeom->verts[first], &mEdgeList->drawVerts[first], n, m);
    }
    if (keep) {
        std::copy(savedVertNormals.begin(), savedVertNormals.end(), baseList->vertNormals);
        std::copy(savedPolyNormals.begin(), savedPolyNormals.end(), baseList->polyNormals);
    }
}

// ==== populated hair ============================================================================

void QEHairProp::Populate(bool local)
{
    if (!mGeom || !mEdgeList || !mEdgeList->drawVerts || !GetOnOff() || !mGrowthGroup || mPopulated)
        return;
    QEActor3D* base = mGrowthGroup->mBaseActor;
    if (!base || !base->mGeom || mNumGuideHairs <= 0 || !mGrowthGroup->ShowPopulated())
        return;
    // The guides must end exactly at mNumGuideVerts, since the vertices in front of that mark are
    // copied as guides below.
    const ELEMENT* last = mGeom->Elem(mNumGuideHairs - 1);
    if (last->firstCorner + last->numCorners != mNumGuideVerts)
        QEHairPropReport(__LINE__);
    VERTEX* chosen = local ? mEdgeList->drawVerts : mEdgeList->workVerts;
    const int32_t guideVerts = std::min(mNumGuideVerts, mEdgeList->numVerts);
    // A copy, because growing the geometry can replace the edge list and its buffers. For the same
    // reason the target is looked up again before the guides are written back.
    std::vector<VERTEX> guides(chosen, chosen + guideVerts);
    mGrowthGroup->Populate(guides.data(), base->mGeom->verts);
    // Without an edge list the enlarged geometry cannot be used: a running export is told to stop
    // populating, the geometry is cut back to the guides and mPopulated stays false.
    if (!mEdgeList) {
        if (mScene && mScene->mExportEnumerator)
            mScene->mExportEnumerator->mOptions &= ~kEnumPopulateHair;
        ClearPopulated(true, true);
        return;
    }
    chosen = local ? mEdgeList->drawVerts : mEdgeList->workVerts;
    std::copy(guides.begin(), guides.end(), chosen);
    mPopulated = true;
}

void QEHairProp::ClearPopulated(bool notify, bool release)
{
    mPopulated = false;
    GEOM* g = mGeom;
    const int32_t G = mNumGuideHairs;
    // Nothing is cut when the geometry already holds just the guides, or when the guide count does
    // not fit it.
    if (!g || g->numbElems == G || g->numbVerts == mNumGuideVerts || G <= 0 || G > g->numbElems)
        return;
    const ELEMENT* last = g->Elem(G - 1);
    if (last->firstCorner + last->numCorners != mNumGuideVerts)
        QEHairPropReport(__LINE__);
    // Since the guides come first, lowering the counts is enough to drop the rest. With 100 guides
    // of 20 vertices, 1000 hairs and 20000 vertices become 100 and 2000. Each vertex is used by
    // one corner, so the set count equals the vertex count.
    g->numbElems = G;
    g->numbVerts = mNumGuideVerts;
    g->numbSets = mNumGuideVerts;
    if (g->tex) {
        // The minimum keeps a texture map that is smaller than the guides from being counted
        // larger than it is.
        g->tex->numbTVerts = std::min(g->tex->numbTVerts, mNumGuideVerts);
        g->tex->numbTSets = std::min(g->tex->numbTSets, mNumGuideVerts);
        g->tex->numbTElems = std::min(g->tex->numbTElems, G);
    }
    if (release)
        g->AllocMembers(true);
    mPerHairData.resize(static_cast<size_t>(G));
    // Updating the actor can replace the geometry and edge list, so the solver's pointers are set
    // anew after it.
    if (notify) {
        UpdateChangedGeom(false, true);
        if (QEVertDynamicsData* data = DynamicsData()) {
            data->geometry = mGeom;
            data->edgeList = mEdgeList;
        }
    } else if (mEdgeList) {
        // A polyline of n vertices has n - 1 edges, so the total is vertices minus hairs: 2000 -
        // 100 = 1900.
        mEdgeList->numEdges = mNumGuideVerts - G;
        mEdgeList->numVerts = mNumGuideVerts;
    }
}

void RegisterHairPropObjects()
{
    QERegisterObjectCreator(QEHairProp::kID, QECreateObjectOf<QEHairProp>);
}
