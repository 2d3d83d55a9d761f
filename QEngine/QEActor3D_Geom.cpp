// An actor's mesh: installing one (bounds, centre, mass, tracking mesh, materials, display list),
// built-in meshes, bounding boxes in local and world space, origin and end point from the mesh,
// alternate meshes switched under sAltGeomSect, vertex groups, dynamic properties and the actors
// attached to it.
//
// Meshes the geometry cache holds are given back to it; a mesh it does not hold stays its caller's
// (tests and hosts hand actors meshes they keep).
#include "QEngine/QEActor3D.h"

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "Base/BMatrix.h"
#include "Base/BPropertyRegistery.h"
#include "Base/BVertGroupProperty.h"
#include "Base/BVoidPtrArray.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "MEngine/source/MEScene.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Meshes reach the actor through SetGeom, which drops the old mesh and its mesh objects, then lets
// UpdateChangedGeom derive centre, mass, tracking mesh, bounds and drawing data from the new one.
// GetGeomFromResource and UseAlternateGeom fetch their meshes from gGeomHandler and end in the
// same call. mTrackingGeom is either a mesh of its own or the same pointer as mGeom, so much of
// the code compares the two before freeing or rebuilding. The box methods measure placed vertices
// by pointing mesh->verts at another array for one call and then putting it back. Vertex groups,
// properties and attachments are kept in separate containers.
const char kQEActor3DGeomSrc[] = "QEngine/QEActor3D_Geom";

// Gives a mesh back: to the cache when it holds it (freed there at its last holder), else freed
// when the actor made it.
void ReleaseMesh(GEOM* mesh, bool made)
{
    if (mesh == nullptr)
        return;
    if (gGeomHandler != nullptr && gGeomHandler->DecrementUseOfGeom(mesh))
        return;
    if (made)
        GEOM_Free(mesh);
}

}  // namespace

// ---- installing a mesh ------------------------------------------------------------------------

int QEActor3D::SetGeom(GEOM* geom, VERTEX* offset, bool makeTracking)
{
    mGeomChanged = 0;
    // Noted before anything is released, because mTrackingGeom may be nulled below and the
    // clearing path still has to know whether it was only a second pointer to the mesh.
    const bool trackingWasMesh = mTrackingGeom == mGeom;
    MEScene* meshScene = mScene != nullptr ? mScene->mMEScene : nullptr;
    // Both pointers can name one mesh object; dropping the tracking one first keeps it from being
    // discarded twice.
    if (mTrackingMeshObject == mMeshObject)
        mTrackingMeshObject = nullptr;
    QEDiscardMeshObject(mTrackingMeshObject, meshScene);
    QEDiscardMeshObject(mMeshObject, meshScene);
    bool changed = false;
    // Installing the mesh already in place must not release it, since it is used again right
    // after. In that case changed stays false and the channels are not told of a new mesh.
    if (mGeom != nullptr && mGeom != geom) {
        if (mTrackingGeom == mGeom)
            mTrackingGeom = nullptr;
        ReleaseMesh(mGeom, mOwnsGeom);
        changed = true;
    }
    mOwnsGeom = false;
    mGeom = geom;
    if (geom != nullptr) {
        GEOM_VerifyAndFix(geom);
        // Only a failed tracking mesh (-1) stops the install, and by then mGeom is already the new
        // mesh while mGeomOffset still has its old value. SetGeom itself returns 0 with a mesh
        // installed and 1 when the actor is left without one.
        if (UpdateChangedGeom(makeTracking, changed) == -1)
            return -1;
        // With no offset given, the handler's global offset is taken, so a caller that wants to
        // keep the actor's present offset must pass it or restore it afterwards.
        mGeomOffset = offset != nullptr
                          ? *offset
                          : VERTEX{gGeomHandlerOffset[0], gGeomHandlerOffset[1], gGeomHandlerOffset[2]};
        return 0;
    }
    if (mEdgeList != mTrackingEdgeList && !trackingWasMesh)
        FreeTrackingGeom();
    FreeDList();
    mTrackingGeom = nullptr;
    mEdgeList = mTrackingEdgeList = nullptr;
    // With mGeom null this leads to the default box in CalcBounds and, if an old mesh was
    // released, hands the channels a null mesh so they stop using the old one.
    UpdateChangedGeom(makeTracking, changed);
    return 1;
}

void QEActor3D::FreeTrackingGeom()
{
    // Frees only a mesh the actor made for tracking; one shared with mGeom is left to ReleaseMesh.
    // The pointer is cleared in either case.
    if (mOwnsTrackingGeom && mTrackingGeom != nullptr && mTrackingGeom != mGeom)
        GEOM_Free(mTrackingGeom);
    mOwnsTrackingGeom = false;
    mTrackingGeom = nullptr;
}

// Returns -1 when the tracking mesh cannot be made (bounds and channels are then untouched), 1
// when the display list cannot be built, else 0 after marking the actor changed.
int QEActor3D::UpdateChangedGeom(bool makeTracking, bool notifyParms)
{
    mGeomChanged = 0;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    GEOM_Stats(mGeom, &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2], &mGeomCenter.x, &mGeomCenter.y,
               &mGeomCenter.z);
    const double volume = static_cast<double>(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    // The mass is the volume of the bounding box, not of the mesh: a prop measuring 2 by 3 by 0.5
    // gets 3, a flat one 0. Actors of other types get 0.
    mMass = mTypeId == kBodyPartID || mTypeId == kPropID ? volume : 0.0;
    if (mGeom != nullptr && makeTracking) {
        if (!MakeTrackingGeom(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], mGeomCenter))
            return -1;
    } else {
        // A separate tracking mesh is freed before the pointer is redirected; when both already
        // point to one mesh there is nothing to free.
        if (mTrackingGeom != mGeom)
            FreeTrackingGeom();
        mTrackingGeom = mGeom;
    }
    // Must follow the choice of tracking mesh, because CalcBounds measures that mesh in preference
    // to mGeom.
    CalcBounds();
    if (notifyParms)
        QEForEachChannel(this, [this](QEParm* parm) { parm->ChangeGeom(mGeom); });
    if (!reDrawOff)
        BindMeshMaterials();
    if (mTrackingGeom == mGeom && mGeom != nullptr && !InitDList())
        return 1;
    SetChanged(true);
    return 0;
}

void QEActor3D::SetCreaseAngle(float degrees)
{
    if (degrees == mCreaseAngle)
        return;
    mCreaseAngle = degrees;
    // The angle is remembered even without a mesh object; only with one is there geometry to
    // update and rebuild.
    if (mMeshObject != nullptr && mMeshObject->mGeom != nullptr) {
        mMeshObject->mGeom->mCreaseAngle = degrees;
        // The first argument keeps the present arrangement: a separate tracking mesh is made anew,
        // a shared one stays shared.
        UpdateChangedGeom(mGeom != mTrackingGeom, true);
        SetChanged(true);
    }
}

void QEActor3D::GetGeomFromResource(int kind)
{
    // Kinds other than 4, 6, 7 and 8 fall through to the com.obj mesh.
    const char* path = kind == 4   ? ":Runtime:geometries:props:ball.obj"
                       : kind == 6 ? ":Runtime:geometries:props:ground.obj"
                       : kind == 7 ? ":Runtime:geometries:Lights:infLite.obj"
                       : kind == 8 ? ":Runtime:geometries:props:box.obj"
                                   : ":Runtime:geometries:balance:com.obj";
    // Read through the cache, so that the mesh is given back like any other.
    if (gGeomHandler == nullptr || !gGeomHandler->LoadOneGeomFromObjFile(path, 0))
        return;
    // Loading only reports success, so the mesh is then looked up under the same path. If either
    // step fails, the actor keeps the mesh it has.
    GEOM* mesh =
        gGeomHandler->FindGeomByNameAndType(path, 0, 0, 1, 1, path, gDefaultVolumeRefNum, gDefaultDirID);
    if (mesh != nullptr)
        SetGeom(mesh, nullptr, true);
}

void QEActor3D::UseItsResFile()
{
    PB_CallAssert_(kQEActor3DGeomSrc, __LINE__);  // resource files do not exist here
}

void QEActor3D::ScaleToUnitBox()
{
    GEOM_ScaleToOne(mGeom);
}

// ---- bounds -----------------------------------------------------------------------------------

void QEActor3D::CalcBounds()
{
    GEOM* mesh = mTrackingGeom != nullptr ? mTrackingGeom : mGeom;
    if (mesh == nullptr) {
        // Without any mesh the actor still gets a box with some size, 0 to 0.2 on each axis.
        mBoundsMin = {0.0f, 0.0f, 0.0f};
        mBoundsMax = {0.2f, 0.2f, 0.2f};
        return;
    }
    VERTEX centre;
    GEOM_Stats(mesh, &mBoundsMin.x, &mBoundsMin.y, &mBoundsMin.z, &mBoundsMax.x, &mBoundsMax.y, &mBoundsMax.z,
               &centre.x, &centre.y, &centre.z);
    // Treats x, y and z of a VERTEX as three consecutive floats, so the member order of that type
    // matters here.
    float* lo = &mBoundsMin.x;
    float* hi = &mBoundsMax.x;
    for (int a = 0; a < 3; ++a) {
        // An axis without extent is widened upwards: a plane with y from 1 to 1 becomes 1 to 1.2.
        // Only exact equality counts, so a very thin mesh keeps its thickness.
        if (lo[a] == hi[a])
            hi[a] = lo[a] + 0.2f;
    }
}

void QEActor3D::AddToBBox(BOUNDING_BOX* box)
{
    if (box == nullptr || !GetOnOff())
        return;
    const bool boxMode = gBoxesAlways != 0 || (gTrackingOn != 0 && gFastTracking != 0);
    GEOM* mesh = nullptr;
    EDGELIST* list = nullptr;
    // While the proxy flag is set the separate world edge lists are read instead of the usual
    // ones. Here the tracking mesh is chosen only if its world list exists too; otherwise the full
    // mesh and its list are used together.
    if ((mFlags & kActorProxyComputing) != 0) {
        const bool box2 = boxMode && mTrackingGeom != nullptr && mWorldTrackingEdgeList != nullptr;
        mesh = box2 ? mTrackingGeom : mGeom;
        list = box2 ? mWorldTrackingEdgeList : mWorldEdgeList;
    } else {
        const bool box2 = boxMode && mTrackingGeom != nullptr;
        mesh = box2 ? mTrackingGeom : mGeom;
        list = box2 ? mTrackingEdgeList : mEdgeList;
    }
    // Actors that cast no shadow, cameras, lights and the actor named GROUND do not enlarge the
    // box.
    if (mesh == nullptr || list == nullptr || (mFlags & kActorCastsShadow) == 0 || mTypeId == kCameraID ||
        IsLight() || std::strcmp(GetInternalName(), "GROUND") == 0)
        return;
    // The world-space vertices in place of the mesh's own.
    VERTEX* own = mesh->verts;
    // workVerts must hold an entry for each vertex of this mesh. The mesh's own pointer is
    // restored straight after the call, since the mesh may have other users.
    mesh->verts = list->workVerts;
    GEOM_IncludeGeomInBBox(mesh, box);
    mesh->verts = own;
}

void QEActor3D::GetPositionedBounds(float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                                    float* maxZ, float* c1, float* c2, float* c3)
{
    // The inverted box, minimum above maximum, leaves another box unchanged when the two are
    // merged by minimum and maximum. The centre outputs are not written here, and a mesh without
    // vertices writes no output at all, so callers set their values beforehand.
    if (mGeom == nullptr) {
        *minX = *minY = *minZ = 100000.0f;
        *maxX = *maxY = *maxZ = -100000.0f;
        return;
    }
    if (mGeom->numbVerts <= 0)
        return;
    std::unique_ptr<VERTEX[]> placed(new (std::nothrow) VERTEX[static_cast<size_t>(mGeom->numbVerts)]);
    if (!placed)
        return;
    // The transform writes to a temporary array, so the mesh's own vertices stay in local space.
    MAT_VertTransform(mGeom->verts, placed.get(), mGeom->numbVerts, mFullWorldMatrix);
    VERTEX* own = mGeom->verts;
    mGeom->verts = placed.get();
    GEOM_Stats(mGeom, minX, minY, minZ, maxX, maxY, maxZ, c1, c2, c3);
    mGeom->verts = own;
}

// ---- alternate meshes -------------------------------------------------------------------------

void QEActor3D::AddAltGeom(ALTERNATE_ACTOR_GEOM* record)
{
    if (record == nullptr)
        return;
    mAltGeoms.push_back(record);
    // Channel 43 runs up to the number of alternates: with two records its maximum is 2, matching
    // the indices UseAlternateGeom takes, where 0 is the own mesh. The list stores the pointer
    // itself, not a copy of the record.
    if (QEParm* geomChannel = FindParmByCode(43))
        geomChannel->SetMaxValue(static_cast<float>(mAltGeoms.size()));
}

ALTERNATE_ACTOR_GEOM* QEActor3D::FindAltGeomByInternalName(const char* name) const
{
    for (ALTERNATE_ACTOR_GEOM* record : mAltGeoms) {
        if (findAltGeomByIntName(record, name))
            return record;
    }
    return nullptr;
}

bool QEActor3D::UseAlternateGeom(int index)
{
    if (index == mCurAltGeom)
        return true;
    if (gGeomHandler == nullptr) {
        PB_CallAssert_(kQEActor3DGeomSrc, __LINE__);
        return false;
    }
    // Storage fields and offset are saved and put back at the end whether or not a switch took
    // place. The offset needs it because SetGeom without one installs the handler's global offset.
    const int32_t storageKind = mStorageKind, storageId = mStorageId;
    char storageName[32];
    std::memcpy(storageName, mStorageName, sizeof storageName);
    const VERTEX offset = mGeomOffset;
    std::lock_guard<std::recursive_mutex> hold(sAltGeomSect);
    bool switched = false;
    if (index > 0) {
        // Indices count from 1: index 1 is mAltGeoms[0], and with two records index 3 finds
        // nothing and no switch happens.
        ALTERNATE_ACTOR_GEOM* record = static_cast<size_t>(index) <= mAltGeoms.size()
                                           ? mAltGeoms[static_cast<size_t>(index) - 1]
                                           : nullptr;
        // A resource alternate (no OBJ path) is not switched to: the own mesh stays.
        if (record != nullptr && record->objFile[0] != '\0') {
            // Only the first step away from the own mesh stores it; going from alternate 1 to
            // alternate 2 must not overwrite it with alternate 1.
            if (mCurAltGeom == 0 && mOwnGeom == nullptr && mGeom != nullptr) {
                // The own mesh is kept; a cached one with a use of its own.
                mOwnGeom = mGeom;
                // SetGeom below gives back one use of the outgoing mesh, so without this extra one
                // the cache could free the mesh that mOwnGeom still points to.
                gGeomHandler->IncrementUseOfGeom(mGeom);
                mOwnsGeom = false;  // kept, not freed by the switch
            }
            gGeomHandler->LoadOneGeomFromObjFile(record->objFile, 0);
            GEOM* found = gGeomHandler->FindGeomByNameAndType(record->objFile, 0, 0, 1, 1, record->objFile,
                                                              gDefaultVolumeRefNum, gDefaultDirID);
            if (found != nullptr) {
                SetGeom(found, nullptr, true);
                QEForEachChannel(this, [this](QEParm* parm) { parm->ChangeGeom(mGeom); });
                UpdateActorWeldGoals(this);
                mCurAltGeom = index;
                switched = true;
            }
        }
    } else if (mOwnGeom != nullptr) {
        VERTEX ownOffset = offset;
        SetGeom(mOwnGeom, &ownOffset, true);  // its kept use is the actor's again
        mCurAltGeom = 0;
        UpdateActorWeldGoals(this);
        // Cleared only after SetGeom has taken the mesh back, so that the next switch to an
        // alternate stores it afresh.
        mOwnGeom = nullptr;
        switched = true;
    }
    mStorageKind = storageKind;
    mStorageId = storageId;
    std::memcpy(mStorageName, storageName, sizeof storageName);
    mGeomOffset = offset;
    // The seams of the actors attached to this one follow its new mesh.
    for (int32_t i = 1; i <= mAttachments->Count(); ++i)
        actorUpdateWelds(mAttachments->NthItem(i));
    return switched;
}

void freeAltGeom(ALTERNATE_ACTOR_GEOM* record)
{
    delete record;
}

bool findAltGeomByIntName(const ALTERNATE_ACTOR_GEOM* record, const char* name)
{
    return record != nullptr && name != nullptr && std::strcmp(record->internalName, name) == 0;
}

void actorUpdateWelds(void* actor)
{
    if (actor != nullptr)
        UpdateActorWeldGoals(static_cast<QEActor3D*>(actor));
}

// ---- origin and end point from the mesh -------------------------------------------------------

void QEActor3D::AddOriginEndPoint()
{
    if (mGeom == nullptr)
        return;
    VERTEX lo, hi, centre;
    GEOM_Stats(mGeom, &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z, &centre.x, &centre.y, &centre.z);
    // Runs before the end point is built, so the end takes x and z from centre as this call leaves
    // it.
    AddOffset(&centre);
    VERTEX end = {centre.x, hi.y, centre.z};
    // With x from 0 to 4 and z from 0 to 1 the end moves to x = 4; equal widths choose z.
    if (hi.y == lo.y) {
        // Flat in y: the end of the wider of x and z.
        if (hi.x - lo.x > hi.z - lo.z)
            end.x = hi.x;
        else
            end.z = hi.z;
    }
    SetEndPoint(&end);
}

// ---- vertex groups ----------------------------------------------------------------------------

BVertGroupProperty* QEActor3D::FindVertsGroupByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (BVertGroupProperty* group : mVertGroups) {
        if (std::strcmp(group->mName.c_str(), name) == 0)
            return group;
    }
    return nullptr;
}

BVertGroupProperty* QEActor3D::AddVertsGroupByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Names stay unique: asking for an existing name returns that group, resized to the current
    // mesh's vertex count.
    BVertGroupProperty* group = FindVertsGroupByName(name);
    if (group == nullptr) {
        group = new BVertGroupProperty();
        group->mName = name;
        mVertGroups.push_back(group);
    }
    if (mGeom != nullptr)
        group->mVerts.SetSize(mGeom->numbVerts);
    return group;
}

bool QEActor3D::RemoveVertsGroupByName(const char* name)
{
    BVertGroupProperty* group = FindVertsGroupByName(name);
    if (group == nullptr)
        return false;
    mVertGroups.erase(std::find(mVertGroups.begin(), mVertGroups.end(), group));
    // Gives memory back once the list is less than half full, for example 7 groups in room for 16.
    if (mVertGroups.size() < mVertGroups.capacity() / 2)
        mVertGroups.shrink_to_fit();
    // The record belongs to mVertGroupStitchProps and the group only points to it, so both the
    // record and its list entry go. The group is deleted last because its pointer is still read
    // here.
    auto owned = std::find(mVertGroupStitchProps.begin(), mVertGroupStitchProps.end(), group->mStitchProps);
    if (group->mStitchProps != nullptr && owned != mVertGroupStitchProps.end()) {
        delete *owned;
        mVertGroupStitchProps.erase(owned);
    }
    delete group;
    return true;
}

StitchVertsGroupProperties* QEActor3D::VertsGroupStitchProps(BVertGroupProperty* group)
{
    // The record is made on first request and the same one is returned afterwards; null means no
    // group or no memory.
    if (group == nullptr || group->mStitchProps != nullptr)
        return group != nullptr ? group->mStitchProps : nullptr;
    auto* record = new (std::nothrow) StitchVertsGroupProperties();
    if (record == nullptr)
        return nullptr;
    mVertGroupStitchProps.push_back(record);
    group->mStitchProps = record;
    return record;
}

// ---- dynamic properties -----------------------------------------------------------------------

bool QEActor3D::HasProperty(unsigned id) const
{
    return mProperties != nullptr && mProperties->GetProperty(id) != nullptr;
}

BDynamicProperty* QEActor3D::GetProperty(unsigned id) const
{
    return mProperties != nullptr ? mProperties->GetProperty(id) : nullptr;
}

bool QEActor3D::SetProperty(unsigned id, BDynamicProperty* property)
{
    // The registry is created by the first property set or attached; the queries above never
    // create it and treat its absence as no property.
    if (mProperties == nullptr)
        mProperties = new (std::nothrow) BPropertyRegistery(this);
    return mProperties != nullptr && mProperties->SetProperty(id, property);
}

bool QEActor3D::AttachProperty(BDynamicProperty* property, bool)
{
    if (mProperties == nullptr)
        mProperties = new (std::nothrow) BPropertyRegistery(this);
    return mProperties != nullptr && mProperties->AttachProperty(property, false);
}

// ---- attachments ------------------------------------------------------------------------------

void QEActor3D::AddAttachment(QEActor3D* actor)
{
    if (actor == nullptr)
        return;
    // Removing first keeps an actor in the list at most once; attaching it again moves it to the
    // end.
    mAttachments->Remove(actor);
    mAttachments->Append(actor);
}

void QEActor3D::DeleteAttachment(QEActor3D* actor)
{
    mAttachments->Remove(actor);
}

bool QEActor3D::TrackingGeomAsCopy()
{
    FreeTrackingGeom();
    if (mGeom != nullptr) {
        mTrackingGeom = GEOM_Copy(mGeom, 0);
        // Marks the copy as the actor's own, so that FreeTrackingGeom will free it; a failed copy
        // leaves nothing to own.
        mOwnsTrackingGeom = mTrackingGeom != nullptr;
    }
    return InitDList();
}
