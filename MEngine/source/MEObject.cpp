/*
 * Ties a mesh to its placement, material, subdivided copy and drawing callbacks. Edits only mark
 * the object changed; Idle later clears the mark and rebuilds the subdivided mesh from the base
 * one. Drawing code asks for a mesh per pass, and the current scene's flags decide whether it gets
 * the base or the subdivided one. A nesting count makes the owner's callbacks run once around the
 * outermost draw.
 */
#include "MEngine/source/MEObject.h"

#include "Base/BMatrix.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEScene.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

namespace {
const char kMEObjectSrc[] = "MEngine/source/MEObject";

void FlagSceneChanged()
{
    if (MEScene* scene = MEScene::CurrentScene())
        scene->FlagChanged();
}
}  // namespace

MEObject::MEObject()
    : mGeomNotOwned(false),
      mOwnerByte(0),
      mGeom(nullptr),
      mSubdivGeom(nullptr),
      mOwnerValues{0, 0, 0},
      mObjFlags(kMEObjVisible),
      mNumSubDivLevels(0),
      mPrepareProc(nullptr),
      mPrepareData(nullptr),
      mEndProc(nullptr),
      mEndData(nullptr),
      mMaterial(0, nullptr),
      mOwnerValue(0),
      mSilhouetteEdges(8, 128),
      mDrawNesting(0)
{
    MAT_Identity(mTransform);
    mMaterial.SetSmoothLinedMode();
    mMaterial.mMatFlags |= kMatFollowsScene;
}

MEObject::~MEObject()
{
    // The base mesh may be borrowed, but the subdivided one belongs to the object in every case,
    // including one passed to SetSubdivGeom.
    if (!mGeomNotOwned)
        delete mGeom;
    delete mSubdivGeom;
}

void MEObject::SetChanged(bool changed)
{
    // Clearing touches just the changed bit. The silhouette stays dirty until ComputeSilhouette
    // rebuilds it, and the display lists stay invalid.
    if (!changed) {
        mObjFlags &= ~kMEObjChanged;
        return;
    }
    mObjFlags |= kMEObjChanged | kMEObjSilhouetteDirty;
    for (DisplayList& list : mDisplayLists)
        list.mValid = false;
    FlagSceneChanged();
}

// ==== geometry =================================================================================

int MEObject::SetGeom(MEGeom* geom, bool copy, bool)
{
    // Passing the mesh already held is refused, because the delete below would free the very mesh
    // about to be stored.
    if (geom == mGeom) {
        PB_CallAssert_(kMEObjectSrc, __LINE__);
        return 0;
    }
    if (!mGeomNotOwned)
        delete mGeom;
    mGeom = nullptr;
    if (copy && geom) {
        // If the clone fails, the old mesh is already gone: the object is left without geometry,
        // -1 is returned and SetChanged is not reached.
        mGeom = geom->Clone(true);
        mGeomNotOwned = false;
        if (!mGeom)
            return -1;
    } else {
        mGeom = geom;
        // Without copy the object borrows the mesh, so the caller must keep it alive until it is
        // replaced or the object is destroyed.
        mGeomNotOwned = true;
    }
    SetChanged(true);
    return 0;
}

bool MEObject::GetBounds(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ,
                         float* cX, float* cY, float* cZ)
{
    if (!mGeom)
        return false;
    return mGeom->GetBounds(minX, minY, minZ, maxX, maxY, maxZ, cX, cY, cZ);
}

void MEObject::Weld(float tolerance)
{
    if (mGeom)
        mGeom->Weld(tolerance);
}

// ==== subdivision ==============================================================================

void MEObject::SetNumSubDivLevels(int levels)
{
    if (levels == mNumSubDivLevels)
        return;
    mNumSubDivLevels = levels;
    SetChanged(true);
}

int MEObject::SetSubdivGeom(MEGeom* geom)
{
    if (geom == mSubdivGeom)
        return 0;
    delete mSubdivGeom;
    mSubdivGeom = geom;
    FlagSceneChanged();
    return 0;
}

int MEObject::RebuildSubDiv()
{
    if (mNumSubDivLevels <= 0) {
        if (mSubdivGeom) {
            delete mSubdivGeom;
            mSubdivGeom = nullptr;
            FlagSceneChanged();
        }
        return 0;
    }
    if (!mGeom)
        return -1;
    if (!mSubdivGeom) {
        // The clone serves as a separate destination; the subdivision step empties it before
        // filling it.
        mSubdivGeom = mGeom->Clone(true);
        FlagSceneChanged();
    }
    mGeom->SubdivideCatmullClark(mSubdivGeom);
    // The step above made level 1, so this loop starts at 2. Each level needs a source and a
    // destination that differ, hence a fresh clone per round. A cube of 6 quads has 24 corners and
    // becomes 24 quads at level 1, then 96 at level 2.
    for (int level = 2; level <= mNumSubDivLevels; ++level) {
        MEGeom* next = mSubdivGeom->Clone(true);
        if (!next) {
            PB_CallAssert_(kMEObjectSrc, __LINE__);
            return -1;
        }
        mSubdivGeom->SubdivideCatmullClark(next);
        delete mSubdivGeom;
        mSubdivGeom = next;
        FlagSceneChanged();
    }
    return 0;
}

void MEObject::Idle()
{
    // However many edits came since the last call, they cost one rebuild here.
    if (!(mObjFlags & kMEObjChanged))
        return;
    SetChanged(false);
    RebuildSubDiv();
}

// ==== drawing ==================================================================================

MEGeom* MEObject::DrawGeom(int pass) const
{
    // Pass 0 is the subdivided mesh and pass 1 the base mesh, each null when the scene's flag for
    // it is off. Other pass numbers get the base mesh whatever the flags say.
    if (pass != 0 && pass != 1)
        return mGeom;
    const MEScene* scene = MEScene::CurrentScene();
    if (!scene) {
        PB_CallAssert_(kMEObjectSrc, __LINE__);
        return nullptr;
    }
    if (pass == 0)
        return (scene->mFlags & kMESceneDrawSubdiv) ? mSubdivGeom : nullptr;
    return (scene->mFlags & kMESceneDrawBase) ? mGeom : nullptr;
}

bool MEObject::ForceLinesOnly(int pass) const
{
    const MEScene* scene = MEScene::CurrentScene();
    if (scene && (scene->mFlags & kMESceneDrawBase) && !(scene->mFlags & kMESceneDrawSubdiv))
        return false;
    // With a subdivided mesh present, the base pass is reduced to lines unless the scene draws the
    // base mesh alone.
    return mSubdivGeom && pass == 1;
}

int MEObject::PrepareForDrawing()
{
    if (mDrawNesting != 0)
        PB_CallAssert_(kMEObjectSrc, __LINE__);
    // The count rises even when the callback returns non-zero, so each call needs its EndDrawing.
    // Nested calls skip the callback and return 0.
    if (++mDrawNesting == 1 && mPrepareProc)
        return mPrepareProc(this, mPrepareData);
    return 0;
}

void MEObject::EndDrawing()
{
    // The test sees the count before the decrement: going from 1 to 0 fires the callback, going
    // from 2 to 1 does not.
    if (mDrawNesting-- == 1 && mEndProc)
        mEndProc(this, mEndData);
}

void MEObject::ComputeSilhouette(float (*view)[4])
{
    if (!mGeom)
        return;
    float objectToView[4][4];
    float viewToObject[4][4];
    // The eye is the view-space origin carried back into object space, so the mesh itself need not
    // be transformed. With an identity view and an object moved by (0, 0, -5), the eye comes out
    // at (0, 0, 5).
    MAT_Concat4x4(mTransform, view, objectToView);
    MAT_Inverse(4, objectToView, viewToObject);
    const VERTEX origin{0.0f, 0.0f, 0.0f};
    VERTEX eye;
    MAT_VertTransform(&origin, &eye, 1, viewToObject);

    const MEScene* scene = MEScene::CurrentScene();
    const bool showsSubdiv = scene && (scene->mFlags & kMESceneDrawSubdiv) && mSubdivGeom;
    // The edge list is rebuilt, and the dirty bit cleared, only when the base mesh is what the
    // scene shows; otherwise the old list stays.
    if (scene && (scene->mFlags & kMESceneDrawBase) && !showsSubdiv) {
        mGeom->ComputeBackfacingToVertex(&eye);
        mSilhouetteEdges.RemoveAll();
        const MEEdge* edges = mGeom->mEdgeList.EdgeData();
        for (int i = 0; i < mGeom->mEdgeList.NumEdges(); ++i) {
            const uint32_t f = edges[i].mEdgeFlags;
            // An edge is kept when it is a silhouette or an open edge and also front-facing, so
            // open edges without kEdgeFrontFacing are left out.
            if ((f & (kEdgeSilhouette | kEdgeOpen)) && (f & kEdgeFrontFacing))
                mSilhouetteEdges.Append(i);
        }
        mObjFlags &= ~kMEObjSilhouetteDirty;
    }
    if (mSubdivGeom && scene && (scene->mFlags & kMESceneDrawSubdiv))
        mSubdivGeom->ComputeBackfacingToVertex(&eye);
}

bool MEObject::PrepareCreaseEdgesFromDisplayList(EDGELIST* list)
{
    if (!mGeom)
        return true;
    mGeom->ClearEdgeSmoothing();
    if (mDrawNesting != 0)
        return mGeom->GenerateCreaseData(list) == 0;
    // Raising the count by hand keeps a nested PrepareForDrawing from running the callback again.
    // If the prepare callback returns non-zero, no crease data is generated but the result stays
    // true, and the end callback still runs.
    mDrawNesting = 1;
    bool ok = true;
    if (!mPrepareProc || mPrepareProc(this, mPrepareData) == 0)
        ok = mGeom->GenerateCreaseData(list) == 0;
    mDrawNesting = 0;
    if (mEndProc)
        mEndProc(this, mEndData);
    return ok;
}
