// Display-list refresh for a camera view: which actors are refreshed at all, the full and tracking
// refresh (world, view and screen-space points, facing marks and the custom renderer's normals),
// the screen rectangle of the tracking mesh, the depth range for depth cueing and the temporary
// creased mesh.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "MEngine/source/MEObject.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The kinds the custom renderer and the special outputs never draw: zone, curve, base and
// deformer props and zone display actors.
bool IsHelperKind(const QEActor3D* actor)
{
    // The base prop is matched by its exact id, the other four by kind.
    const QESceneObject::ID id = actor->GetType();
    return QESceneObject::IsIdOfKind(id, QESceneObject::kZonePropKind) ||
           QESceneObject::IsIdOfKind(id, QESceneObject::kCurvePropKind) || id == QEBaseProp::kID ||
           QESceneObject::IsIdOfKind(id, QESceneObject::kDeformerPropKind) ||
           QESceneObject::IsIdOfKind(id, QESceneObject::kZoneActorKind);
}

}  // namespace

// Helper kinds are refused under the custom renderer whatever the scene's state. Lights are
// refused only while the scene collects outlines or makes its second special output. An actor
// without a scene passes once the custom renderer test is done.
bool WantsDisplayListCreation(QEActor3D* actor)
{
    if (actor == nullptr)
        return false;
    if (gCustomRendered != 0 && IsHelperKind(actor))
        return false;
    const QEScene* scene = actor->mScene;
    if (scene == nullptr || (!scene->mOutlineCollection && !scene->mSecondSpecialOutput))
        return true;
    return actor->GetType() != QESceneObject::kLightID && !IsHelperKind(actor);
}

void WDivide(const VERTEX* in, float w, VERTEX* out)
{
    // With w at 1 the point is copied exactly, without the divisions.
    if (w == 1.0f) {
        *out = *in;
        return;
    }
    *out = {in->x / w, in->y / w, in->z / w};
}

// Fills mScreenBBox as x min, x max, y min, y max. Points handed in are taken as already
// transformed and must number at least mTrackingEdgeList->numVerts; with null, the tracking mesh
// is transformed by m here. False means only that memory ran out.
bool QEActor3D::MakeScreenBBox(float (*m)[4], VERTEX* points)
{
    if (mTrackingGeom == nullptr || mTrackingEdgeList == nullptr) {
        // Having no tracking mesh counts as success with an empty rectangle, so callers don't
        // mistake it for a failure.
        mScreenBBox[0] = mScreenBBox[1] = mScreenBBox[2] = mScreenBBox[3] = 0.0f;
        return true;
    }
    int32_t count = mTrackingEdgeList->numVerts;
    std::vector<VERTEX> transformed;
    if (points == nullptr) {
        // Never read past the mesh's own vertices when the list and the mesh disagree.
        if (count > mTrackingGeom->numbVerts)
            count = mTrackingGeom->numbVerts;
        if (count < 0)
            count = 0;
        // The exception is turned into a false return here, so callers have only the bool to
        // check.
        try {
            transformed.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (count > 0)
            MAT_VertTransform(mTrackingGeom->verts, transformed.data(), count, m);
        points = transformed.data();
    }
    const float kLimit = 2147483648.0f;  // 2^31
    // Starting inverted lets the first point set all four sides: points (10, 5) and (30, -2) end
    // as 10, 30, -2, 5. With no points at all the rectangle stays inverted, each min above its
    // max.
    mScreenBBox[0] = kLimit;
    mScreenBBox[1] = -kLimit;
    mScreenBBox[2] = kLimit;
    mScreenBBox[3] = -kLimit;
    for (int32_t i = 0; i < count; ++i) {
        const VERTEX& p = points[i];
        if (p.x < mScreenBBox[0])
            mScreenBBox[0] = p.x;
        if (p.x > mScreenBBox[1])
            mScreenBBox[1] = p.x;
        if (p.y < mScreenBBox[2])
            mScreenBBox[2] = p.y;
        if (p.y > mScreenBBox[3])
            mScreenBBox[3] = p.y;
    }
    return true;
}

// ==== the refresh ===============================================================================

namespace {

constexpr uint32_t kProxyShown = 0x400;  // shown as the over-extended IK proxy
constexpr uint32_t kElemFacingAway = 0x2;

// The scene's camera: world to camera space.
const float (*CameraMatrix(const QEScene* scene))[4]
{
    return scene->mViewMatrix;
}

// Takes the pointer by reference and clears it, so a repeated call does nothing. The block must
// come from the MEM allocator, not from new.
template <class T>
void FreeBlock(T*& block)
{
    if (block != nullptr)
        MEM_Free(block);
    block = nullptr;
}

bool CustomRendererWorking()
{
    // A non-zero busy count turns the renderer-specific work off even while gCustomRendered is
    // set.
    return gCustomRendered != 0 && gHidLineResolver.busy == 0;
}

// Grows (or makes) a MEM block of n vertices; null when refused (the old block stays).
VERTEX* SizedVertexBlock(VERTEX* block, int32_t n)
{
    if (block == nullptr)
        return static_cast<VERTEX*>(MEM_Alloc(n, sizeof(VERTEX), 0));
    return static_cast<VERTEX*>(MEM_TotalSize(block, n));
}

void CopyWorldToView(EDGELIST* list, int32_t n)
{
    // A list may use one array for both roles, and memcpy must not be given overlapping blocks. No
    // transform happens here: the draw points become plain world-space points.
    if (n > 0 && list->drawVerts != list->workVerts)
        std::memcpy(list->drawVerts, list->workVerts, static_cast<size_t>(n) * sizeof(VERTEX));
}

// The view-space (or, undivided, as they are) points into the screen-space array the scene's
// flags choose, extended by the mesh object's crease duplicates.
void StoreScreenSpace(QEActor3D* actor, EDGELIST* list, int32_t n, MEObject* object, bool divide)
{
    const bool forBridge = (actor->mScene->mFlags & kSceneSecondSample) != 0;
    // A reference to the member, so storing the resized block below updates the actor itself.
    VERTEX*& slot = forBridge ? actor->mScreenSpaceVerts : actor->mScreenSpaceBuffer;
    VERTEX* block = SizedVertexBlock(slot, n);
    // When memory is refused the slot keeps its old block with the old points.
    if (block == nullptr)
        return;
    // Stored before the block is filled, since resizing may have moved it and the old pointer
    // would then be stale.
    slot = block;
    for (int32_t i = 0; i < n; ++i) {
        // Divided, a point (4, 2, 1) with w = 2 is stored as (2, 1, 0.5); undivided it goes in as
        // it stands.
        if (divide)
            WDivide(&list->drawVerts[i], list->drawW[i], &block[i]);
        else
            block[i] = list->drawVerts[i];
    }
    // The call hands back the array to use from now on, so its result has to replace the slot.
    if (object != nullptr && object->mGeom != nullptr)
        slot = object->mGeom->UpdateArbVertArrayForCreases(slot);
}

}  // namespace

void QEActor3D::FreeScreenSpaceVerts()
{
    FreeBlock(mScreenSpaceBuffer);
    FreeBlock(mScreenSpaceVerts);
}

// PrepareFacingAndNormals allocates mBumpSpace without freeing an earlier block, so both
// display-list methods call this first.
void QEActor3D::FreeRendererNormals()
{
    FreeBlock(mRendererNormals);
    FreeBlock(mBumpSpace);
}

void QEActor3D::BindDisplayMaterials()
{
    // Actors outside a figure, and those with custom materials, keep their own materials and only
    // have them validated.
    if (mFigure == nullptr || (mFlags & kActorCustomMaterial) != 0) {
        ValidateGeomMaterials();
        return;
    }
    GEOM* shown = WantsTrackingDList() ? mTrackingGeom : mGeom;
    if (shown == nullptr)
        return;
    // Slots are looked up by name again on each refresh, so a material replaced in the figure is
    // picked up without the mesh being told. Material slots count from 0, unlike the actor lists.
    for (int32_t i = 0; i < shown->NumMaterials(); ++i) {
        BGeomMaterial* slot = shown->Material(i);
        if (slot != nullptr)
            slot->mtl = mFigure->FindMaterialByInternalName(slot->name.c_str());
    }
}

// Brings the actor's display data up to date for one view. It returns -1 when the global
// allocation-failure flag is set and 0 otherwise, including when the actor is skipped; the results
// of the remake calls are not used.
int QEActor3D::UpdateDlist(float (*view)[4])
{
    // Being switched off skips only actors without a figure; a figure's hidden parts are still
    // refreshed.
    if (!GetOnOff() && mFigure == nullptr)
        return 0;
    // The camera being looked through is not refreshed for its own view.
    if (mScene != nullptr && static_cast<QEActor3D*>(mScene->mCurrentCamera) == this)
        return 0;
    // Has to precede BindDisplayMaterials, which walks the slots a mesh already has and would find
    // none to bind.
    for (GEOM* mesh : {mGeom, mTrackingGeom, mOriginGeom})
        if (mesh != nullptr && mesh->NumMaterials() == 0)
            GEOM_MakeDefaultMaterial(mesh);
    BindDisplayMaterials();
    // The temporary creased mesh is kept while a custom or depth render is running and dropped on
    // any ordinary refresh.
    if (gCustomRendered == 0 && !gDoingDepthRender)
        FreeTmpCreasedGeom();
    // The tracking version is remade on each call, the full one only after a change or on the
    // scene's request. An actor that wants tracking but has no tracking mesh gets the full
    // version, also on each call.
    if (WantsTrackingDList()) {
        if (mTrackingGeom != nullptr)
            ReMakeTrackingDisplayList(view);
        else
            ReMakeDisplayList(view);
    } else if (Changed() || (mScene != nullptr && mScene->mRemakeAllDLists)) {
        ReMakeDisplayList(view);
    }
    if (mDisplayOrigin)
        RemakeOriginDList(view);
    if (mDisplayEndPoint)
        RemakeEndPointDList(view);
    mDListState = 0;
    return gMemAllocFailed != 0 ? -1 : 0;
}

bool QEActor3D::ReMakeDisplayList(float (*view)[4])
{
    // While dynamics is on, mWorldOrigin is not overwritten here.
    if (gDynamicsOn == 0)
        MAT_VertTransform(&mOrigin, &mWorldOrigin, 1, mFullWorldMatrix);
    EDGELIST* list = mEdgeList;
    // The proxy has an edge list and a mesh object of its own, made on first need and then kept,
    // so the normal list is left alone while the proxy is shown.
    if ((mFlags & kProxyShown) != 0 && mGeom != nullptr) {
        if (mWorldEdgeList == nullptr) {
            mWorldEdgeList = EDGE_BuildEdgeList(mGeom);
            if (mWorldEdgeList == nullptr)
                return false;
            if (mWorldMeshObject == nullptr) {
                mWorldMeshObject = QEMakeMeshObject(std::string(GetName()) + "_IK", mGeom, true,
                                                    mScene != nullptr ? mScene->mMEScene : nullptr);
                if (mWorldMeshObject == nullptr)
                    return false;
                QEInstallMeshObjectProcs(mWorldMeshObject, this);
                mWorldMeshObject->SetVisible(true);
                if (mWorldMeshObject->mGeom != nullptr) {
                    // The crease angle is copied before the crease data is generated, so that the
                    // proxy creases at the same angle as the actor.
                    mWorldMeshObject->mGeom->mCreaseAngle = mCreaseAngle;
                    mWorldMeshObject->mGeom->GenerateCreaseData(mWorldEdgeList);
                }
            }
        }
        list = mWorldEdgeList;
    }
    // Having nothing to refresh returns true; false is kept for work that failed.
    if (mGeom == nullptr || list == nullptr || mScene == nullptr || !WantsDisplayListCreation(this))
        return true;
    FreeRendererNormals();
    // Mesh and edge list can differ in size; the smaller count keeps the loops below inside both.
    const int32_t n = mGeom->numbVerts < list->numVerts ? mGeom->numbVerts : list->numVerts;

    // A camera being dragged: the context projects the world-space points with the moving camera.
    const QEMovie* movie = mScene->mMovie;
    const int32_t style = DisplayStyle(true);
    // The shortcut applies only when a camera is the selected actor, the frame has not changed,
    // and neither display style nor mode is one of those excluded. It reuses the world points of
    // the last refresh and leaves the screen rectangle and centre as they were.
    if (!mScene->mNoCameraDragShortcut && gTrackingOn != 0 && gSelectedActor != nullptr &&
        gSelectedActor->GetType() == kCameraID && style != 7 && style != 2 &&
        (movie == nullptr || !movie->CheckFrameChanged()) && gCurMode != 9 && gCurMode != 10 &&
        gCurMode != 11) {
        CopyWorldToView(list, n);
        return true;
    }

    // Polygon normals are recomputed only when marked dirty; clearing the flag saves the work on
    // later refreshes until the mesh changes again.
    if ((mGeom->flags & kGeomPolyNormalsDirty) != 0) {
        GEOM_CalcPolyNormals(mGeom, mGeom->elemNormals);
        mGeom->flags &= ~kGeomPolyNormalsDirty;
    }
    // Comes first because the facing test, the projection and the plain copy below all read
    // list->workVerts.
    ComputeWorldSpaceVerts(false);

    const bool custom = CustomRendererWorking();
    // Outline collection needs the back-facing marks even without the custom renderer, so it asks
    // for the same preparation.
    const bool prepare = custom || mScene->mOutlineCollection;
    if (prepare)
        PrepareFacingAndNormals(mGeom, list, n, mMeshObject, false);

    if ((mScene->mFlags & kSceneScreenVerts) != 0 || prepare) {
        MAT_VertTransformHomo(list->workVerts, list->drawVerts, list->drawW, n, view);
        // The scene's edge list grows as one actor after another adds its edges. Lights and
        // control props add none. The backFacing marks passed here are the ones
        // PrepareFacingAndNormals has just set.
        if (mScene->mOutlineCollection && mTypeId != kLightID && mTypeId != kControlPropID)
            mScene->mConnectedEdges =
                QE_AddConnectedEdgeList(mScene->mConnectedEdges, &mScene->mNumConnectedEdges, list->drawVerts,
                                        list->drawW, list->rendererEdges, list->backFacing);
        if ((mScene->mFlags & kSceneScreenVerts) != 0)
            StoreScreenSpace(this, list, n, mMeshObject, true);
    } else {
        CopyWorldToView(list, n);
    }

    float w[4][4];
    // World matrix first, then view, so mesh points go straight to the view without using the edge
    // list.
    MAT_Concat4x4(mFullWorldMatrix, view, w);
    // During tracking the rectangle is not recomputed and keeps its last value, because the first
    // test already decides. False is returned only when MakeScreenBBox runs out of memory.
    if (gTrackingOn != 0 || MakeScreenBBox(w, nullptr)) {
        if (gDynamicsOn == 0)
            MAT_VertTransform(&mGeomCenter, &mScreenCenter, 1, w);
        return true;
    }
    return false;
}

// Computes facing marks and normals from the transformed points by lending them to the mesh for
// the duration. It expects list->workVerts to be current and mBumpSpace to have been freed.
void QEActor3D::PrepareFacingAndNormals(GEOM* mesh, EDGELIST* list, int32_t n, MEObject* object,
                                        bool tracking)
{
    const bool custom = CustomRendererWorking();
    // Asking for at least one element avoids a zero-sized request. If the allocation fails, the
    // list keeps its earlier marks and normals.
    VERTEX* temp = static_cast<VERTEX*>(MEM_Alloc(n > 0 ? n : 1, sizeof(VERTEX), 0));
    if (temp == nullptr)
        return;
    // The custom renderer can ask for world-space normals. A depth render overrides that and uses
    // camera space, as do all other cases.
    if (custom && gHidLineResolver.worldSpace != 0 && !gDoingDepthRender)
        std::memcpy(temp, list->workVerts, static_cast<size_t>(n) * sizeof(VERTEX));
    else
        MAT_VertTransform(list->workVerts, temp, n, CameraMatrix(mScene));
    // From here until the pointer is put back, mesh->verts refers to temp. An early return in
    // between would leave the mesh pointing at a freed block.
    VERTEX* own = mesh->verts;
    mesh->verts = temp;
    ComputePolygonNormals(mesh, custom, list->viewNormals, list->backFacing);
    FreeBlock(list->bumpSpaces);
    list->bumpSpaces = NeedsBump() ? GEOM_MakePolyBumpSpaces(mesh) : nullptr;
    if (custom) {
        for (int32_t p = 0; p < mesh->numbElems; ++p) {
            ELEMENT* e = mesh->Elem(p);
            // The mark is cleared as well as set, since the elements belong to the mesh and still
            // carry the result of the previous view.
            if (list->backFacing[p] != 0)
                e->flags |= kElemFacingAway;
            else
                e->flags &= ~kElemFacingAway;
        }
        if (list->bumpSpaces != nullptr)
            mBumpSpace = static_cast<BUMP_SPACE*>(MEM_Calloc(n > 0 ? n : 1, sizeof(BUMP_SPACE), 0));
        GEOM_MakeVertexNormalsAndBumpSpaces(mesh, list->polyNormals, &mRendererNormals, list->bumpSpaces,
                                            mBumpSpace);
        MEGeom* geometry = object != nullptr ? object->mGeom : nullptr;
        // A tracking mesh always gets plain recalculated normals. A full mesh gets creased ones
        // when its geometry is flagged for external normals, and otherwise ordinary vertex
        // normals.
        if (tracking) {
            RecalcVertexNormals(mesh, list, false);
        } else if (geometry != nullptr && (geometry->mFlags & kMEGeomExternalNormals) != 0) {
            geometry->SetUseExternalNormals(true);
            // The geometry is pointed at the list's arrays before the creased normals are
            // computed. The list then takes the returned array as its own vertex normals.
            geometry->mPolyNormals = list->polyNormals;
            geometry->mVertNormals = list->vertNormals;
            list->vertNormals = geometry->ComputeCreasedNormals(list->polyNormals, list->vertNormals);
        } else {
            list->vertNormals = GEOM_MakeVertexNormals(mesh, list->polyNormals, list->vertNormals);
        }
        // Under the custom renderer the polygon bump spaces serve only the vertex step above and
        // go at once. Otherwise they would stay until the next call frees them.
        FreeBlock(list->bumpSpaces);
    }
    mesh->verts = own;
    FreeBlock(temp);
}

// The tracking mesh's counterpart of ReMakeDisplayList. It has no camera-drag shortcut, lets
// lights and control props add outline edges, and reports no failure to its caller.
void QEActor3D::ReMakeTrackingDisplayList(float (*view)[4])
{
    if (gDynamicsOn == 0 && gTrackingOn == 0)
        MAT_VertTransform(&mOrigin, &mWorldOrigin, 1, mFullWorldMatrix);
    EDGELIST* list = mTrackingEdgeList;
    if ((mFlags & kProxyShown) != 0 && mTrackingGeom != nullptr) {
        // This proxy is separate from the full mesh's. Its mesh object gets neither the crease
        // data nor the SetVisible call that the full proxy receives.
        if (mWorldTrackingEdgeList == nullptr) {
            mWorldTrackingEdgeList = EDGE_BuildEdgeList(mTrackingGeom);
            if (mWorldTrackingEdgeList == nullptr)
                return;
            if (mWorldTrackingMeshObject == nullptr) {
                mWorldTrackingMeshObject =
                    QEMakeMeshObject(std::string(GetName()) + "_IKPROXY", mTrackingGeom, true,
                                     mScene != nullptr ? mScene->mMEScene : nullptr);
                if (mWorldTrackingMeshObject == nullptr)
                    return;
                QEInstallMeshObjectProcs(mWorldTrackingMeshObject, this);
            }
        }
        list = mWorldTrackingEdgeList;
    }
    if (mTrackingGeom == nullptr || list == nullptr || mScene == nullptr || !WantsDisplayListCreation(this))
        return;
    FreeRendererNormals();
    const int32_t n = mTrackingGeom->numbVerts < list->numVerts ? mTrackingGeom->numbVerts : list->numVerts;
    if ((mTrackingGeom->flags & kGeomPolyNormalsDirty) != 0) {
        GEOM_CalcPolyNormals(mTrackingGeom, mTrackingGeom->elemNormals);
        mTrackingGeom->flags &= ~kGeomPolyNormalsDirty;
    }
    ComputeWorldSpaceVerts(true);
    const bool prepare = CustomRendererWorking() || mScene->mOutlineCollection;
    if (prepare)
        PrepareFacingAndNormals(mTrackingGeom, list, n, mTrackingMeshObject, true);
    if ((mScene->mFlags & kSceneScreenVerts) != 0 || prepare) {
        MAT_VertTransformHomo(list->workVerts, list->drawVerts, list->drawW, n, view);
        if (mScene->mOutlineCollection)
            mScene->mConnectedEdges =
                QE_AddConnectedEdgeList(mScene->mConnectedEdges, &mScene->mNumConnectedEdges, list->drawVerts,
                                        list->drawW, list->rendererEdges, list->backFacing);
        // The last argument is false here: tracking points are stored without the divide by w,
        // whereas the full mesh stores them divided.
        if ((mScene->mFlags & kSceneScreenVerts) != 0)
            StoreScreenSpace(this, list, n, mTrackingMeshObject, false);
    } else {
        CopyWorldToView(list, n);
    }
    float w[4][4];
    MAT_Concat4x4(mFullWorldMatrix, view, w);
    if (gTrackingOn != 0 || MakeScreenBBox(w, nullptr))
        MAT_VertTransform(&mGeomCenter, &mScreenCenter, 1, w);
}

namespace {

// Only widens the range it is given, so the caller must seed it. From 100000 and -100000, points
// at camera depths -5 and -12 give a minimum of -12 and a maximum of -5.
void DepthRangeUnderCamera(const QEScene* scene, const VERTEX* points, int32_t n, float* zMin, float* zMax)
{
    for (int32_t i = 0; i < n; ++i) {
        VERTEX c;
        MAT_VertTransform(&points[i], &c, 1, CameraMatrix(scene));
        if (c.z < *zMin)
            *zMin = c.z;
        if (c.z > *zMax)
            *zMax = c.z;
    }
}

}  // namespace

// The outputs start inverted, minimum above maximum, and stay so if the actor is off, has no scene
// or edge list, or is left out of depth cueing. Callers can recognise an actor without a range by
// that.
void QEActor3D::CalcZBounds(float (*view)[4], float* zMin, float* zMax)
{
    *zMin = 100000.0f;
    *zMax = -100000.0f;
    if (!GetOnOff() || mScene == nullptr)
        return;
    if (WantsTrackingDList()) {
        if (mTrackingEdgeList == nullptr)
            return;
        ReMakeTrackingDisplayList(view);
        const int32_t n = mTrackingGeom->numbVerts < mTrackingEdgeList->numVerts
                              ? mTrackingGeom->numbVerts
                              : mTrackingEdgeList->numVerts;
        // The refresh may have left projected points in the draw array; this puts the world-space
        // ones back. The depth range itself is taken from workVerts.
        CopyWorldToView(mTrackingEdgeList, n);
        if (mIncludeInDepthCue)
            DepthRangeUnderCamera(mScene, mTrackingEdgeList->workVerts, n, zMin, zMax);
        return;
    }
    if (mGeom == nullptr || mEdgeList == nullptr)
        return;
    // A full refresh happens only when something changed, the scene demands it or there is no
    // tracking mesh; otherwise the points of the last refresh are measured.
    if (mScene->mRemakeAllDLists || Changed() || mTrackingGeom == nullptr)
        ReMakeDisplayList(view);
    const int32_t n = mGeom->numbVerts < mEdgeList->numVerts ? mGeom->numbVerts : mEdgeList->numVerts;
    CopyWorldToView(mEdgeList, n);
    if (!mIncludeInDepthCue)
        return;
    // With the custom renderer on, the range is read from the edge list; otherwise each world
    // point is taken through the camera matrix.
    if (gCustomRendered != 0)
        EDGE_GetZMinMax(mEdgeList, zMin, zMax);
    else
        DepthRangeUnderCamera(mScene, mEdgeList->workVerts, n, zMin, zMax);
}

bool QEActor3D::NeedsBump()
{
    if (gCustomRendered == 0 || gDoingDepthRender)
        return false;
    if (gHidLineResolver.mUseBump == 0 || mGeom == nullptr || mGeom->tex == nullptr)
        return false;
    // Forced bump counts for a mesh without any bump-mapped material, unless the resolver
    // restricts bump to bump-mapped ones. In that case the material chain decides, and one map
    // above 0 is enough.
    if (gHidLineResolver.forceBump != 0 && gHidLineResolver.bumpOnlyBumpMapped == 0)
        return true;
    for (MEMaterial* m = GetMaterialPtr(); m != nullptr; m = m->mNext)
        if (m->mBumpMap > 0)
            return true;
    return false;
}

// Builds a shallow copy of the shown mesh that can carry crease indices without altering the
// original. The actor keeps the result, so the pointer holds only until the next call here or to
// FreeTmpCreasedGeom. Null means no mesh or no memory.
GEOM* QEActor3D::MakeTmpCreasedGeom()
{
    FreeTmpCreasedGeom();
    const bool tracking = WantsTrackingDList();
    GEOM* source = tracking ? mTrackingGeom : mGeom;
    if (source == nullptr)
        return nullptr;
    GEOM* copy = new (std::nothrow) GEOM();
    if (copy == nullptr)
        return nullptr;
    // The record's own empty arrays make room for the shared ones.
    for (void* own : {static_cast<void*>(copy->verts), static_cast<void*>(copy->sets),
                      static_cast<void*>(copy->elems), static_cast<void*>(copy->normSets),
                      static_cast<void*>(copy->normals), static_cast<void*>(copy->elemNormals)})
        if (own != nullptr)
            MEM_Free(own);
    copy->SetMaterials(source->Materials());
    copy->groupNames = source->groupNames;
    copy->verts = source->verts;
    copy->numbVerts = source->numbVerts;
    copy->sets = source->sets;
    copy->numbSets = source->numbSets;
    copy->elems = source->elems;
    copy->numbElems = source->numbElems;
    copy->tex = source->tex;
    copy->numbGroups = source->numbGroups;
    // The extra flag marks the arrays as borrowed from another mesh.
    copy->flags = source->flags | kGeomShared;
    copy->numbVNormals = source->numbVNormals;
    copy->normSets = source->normSets;
    copy->normals = source->normals;
    copy->elemNormals = source->elemNormals;
    MEObject* object = tracking ? mTrackingMeshObject : mMeshObject;
    if (object != nullptr && object->mGeom != nullptr) {
        MEGeom* geometry = object->mGeom;
        // The count passes to the mesh object's, and its crease indices replace the sets if it has
        // them. The elements and normals stay those of the source.
        copy->numbVerts = geometry->NumVerts(true);
        if (geometry->mCreaseVertIndices != nullptr)
            copy->sets = geometry->mCreaseVertIndices;
    }
    mTmpCreasedGeom = copy;
    return copy;
}

void QEActor3D::FreeTmpCreasedGeom()
{
    if (mTmpCreasedGeom == nullptr)
        return;
    // The arrays belong to the mesh shown; only the record and its own slot lists go.
    GEOM* g = mTmpCreasedGeom;
    // Clearing the pointers before the delete keeps the destructor from freeing arrays the shown
    // mesh still uses. The counts go to zero with them, so no length is left describing an absent
    // array.
    g->verts = nullptr;
    g->sets = nullptr;
    g->elems = nullptr;
    g->tex = nullptr;
    g->normSets = nullptr;
    g->normals = nullptr;
    g->elemNormals = nullptr;
    g->numbVerts = g->numbSets = g->numbElems = g->numbVNormals = 0;
    delete g;
    mTmpCreasedGeom = nullptr;
}
