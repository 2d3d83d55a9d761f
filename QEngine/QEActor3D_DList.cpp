// The actor's display list: the edge lists of its meshes, the mesh-engine objects that wrap them
// in the scene's mesh scene, and the display style in force.
//
// InitDList
//   FreeDList                       old edge lists and IK proxy objects
//   main edge list, main object     named after the internal name, crease angle mCreaseAngle
//   tracking edge list and object   the main ones, or "<name>_proxy" (invisible)
//   origin and end-point lists      both from the origin marker mesh
#include "QEngine/QEActor3D.h"

#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "MEngine/source/MEScene.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"

#include <string>

namespace {

// Curve props and their kinds: no crease edges.
// Mesh-object flags of the owner.
const uint32_t kMEObjLight = 0x200;
const uint32_t kMEObjCamera = 0x100;

}  // namespace

// Subdivision off; the MEGeom wraps `geom` without owning it (flag 0x80 cleared).
MEObject* QEMakeMeshObject(const std::string& name, GEOM* geom, bool withGeom, MEScene* meshScene)
{
    MEObject* object = new MEObject();
    object->mInternalName = name.c_str();
    object->mExternalName = name.c_str();
    object->SetNumSubDivLevels(0);
    if (withGeom) {
        MEGeom* wrapper = new MEGeom();
        if (geom != nullptr)
            wrapper->SetGeom(geom, false);
        wrapper->mFlags &= ~kMEGeomCreasing;
        object->SetGeom(wrapper, false, false);
    }
    if (meshScene != nullptr)
        meshScene->AddObject(object);
    return object;
}

namespace {

// Crease edges of the object's mesh from its edge list; a curve prop gets none.
bool PrepareCreases(const QEActor3D& actor, MEObject* object, EDGELIST* list)
{
    if (object->mGeom == nullptr)
        return true;
    if ((actor.GetType() & QESceneObject::kCurvePropKind) == QESceneObject::kCurvePropKind) {
        object->mGeom->mFlags &= ~kMEGeomCreasing;
        return true;
    }
    object->mGeom->mFlags |= kMEGeomCreasing;
    return object->PrepareCreaseEdgesFromDisplayList(list);
}

// A mesh the weld pointed at an edge list's normals lets go of them before the list goes.
void DropListNormals(MEObject* object)
{
    MEGeom* mesh = object != nullptr ? object->mGeom : nullptr;
    if (mesh == nullptr || (mesh->mFlags & kMEGeomExternalNormals) == 0)
        return;
    mesh->mVertNormals = nullptr;
    mesh->mPolyNormals = nullptr;
    mesh->SetUseExternalNormals(false);
}

void FreeList(EDGELIST*& list)
{
    if (list != nullptr)
        EDGE_FreeEdgeList(list);
    list = nullptr;
}

}  // namespace

void QEDiscardMeshObject(MEObject*& object, MEScene* meshScene)
{
    if (object == nullptr)
        return;
    MEGeom* wrapper = object->mGeom;
    object->mGeom = nullptr;
    delete wrapper;
    if (meshScene != nullptr)
        meshScene->RemoveObject(object);
    delete object;
    object = nullptr;
}

bool QEActor3D::InitDList()
{
    FreeDList();
    mEdgeList = mGeom != nullptr ? EDGE_BuildEdgeList(mGeom) : nullptr;
    if (mEdgeList == nullptr)
        return false;
    MEScene* meshScene = mScene != nullptr ? mScene->mMEScene : nullptr;
    if (meshScene != nullptr)
        meshScene->SetCurrentObject(nullptr);

    const bool separateTracking = mTrackingMeshObject != nullptr && mTrackingMeshObject != mMeshObject;
    QEDiscardMeshObject(mMeshObject, meshScene);
    if (separateTracking)
        QEDiscardMeshObject(mTrackingMeshObject, meshScene);
    mTrackingMeshObject = nullptr;

    const std::string name = GetInternalName();
    mMeshObject = QEMakeMeshObject(name, mGeom, true, meshScene);
    mMeshObject->mGeom->mCreaseAngle = mCreaseAngle;
    if (!PrepareCreases(*this, mMeshObject, mEdgeList))
        return false;

    if (mTrackingGeom == mGeom) {
        mTrackingEdgeList = mEdgeList;
        mTrackingMeshObject = mMeshObject;
    } else {
        if (mTrackingGeom != nullptr) {
            mTrackingEdgeList = EDGE_BuildEdgeList(mTrackingGeom);
            if (mTrackingEdgeList == nullptr)
                return false;
        }
        mTrackingMeshObject = QEMakeMeshObject(name + "_proxy", mTrackingGeom, true, meshScene);
        mTrackingMeshObject->SetVisible(false);
        if (mTrackingGeom != nullptr && !PrepareCreases(*this, mTrackingMeshObject, mTrackingEdgeList))
            return false;
    }

    if (mOriginGeom != nullptr) {
        mOriginEdgeList = EDGE_BuildEdgeList(mOriginGeom);
        mEndPointEdgeList = EDGE_BuildEdgeList(mOriginGeom);
        if (mOriginEdgeList == nullptr || mEndPointEdgeList == nullptr)
            return false;
    }

    const uint32_t kindFlag = mTypeId == kLightID ? kMEObjLight : mTypeId == kCameraID ? kMEObjCamera : 0u;
    QEInstallMeshObjectProcs(mMeshObject, this);
    QEInstallMeshObjectProcs(mTrackingMeshObject, this);
    mMeshObject->mObjFlags |= kindFlag;
    mTrackingMeshObject->mObjFlags |= kindFlag;
    return true;
}

void QEActor3D::FreeDList()
{
    MEScene* meshScene = mScene != nullptr ? mScene->mMEScene : nullptr;
    if (mWorldEdgeList != nullptr) {
        QEDiscardMeshObject(mWorldMeshObject, meshScene);
        FreeList(mWorldEdgeList);
    }
    if (mWorldTrackingEdgeList != nullptr) {
        QEDiscardMeshObject(mWorldTrackingMeshObject, meshScene);
        FreeList(mWorldTrackingEdgeList);
    }
    DropListNormals(mMeshObject);
    DropListNormals(mTrackingMeshObject);
    if (mEdgeList != nullptr) {
        if (mTrackingEdgeList == mEdgeList)
            mTrackingEdgeList = nullptr;
        FreeList(mEdgeList);
    }
    FreeList(mTrackingEdgeList);
    FreeList(mOriginEdgeList);
    FreeList(mEndPointEdgeList);
}

bool QEActor3D::WantsTrackingDList() const
{
    return mTrackingGeom != nullptr && (gBoxesAlways != 0 || (gTrackingOn != 0 && gFastTracking != 0));
}

int32_t QEActor3D::DisplayStyle(bool anyPass)
{
    if (mScene != nullptr && (mScene->mFlags & kSceneSetupMode) != 0 && (mFlags & kActorSetupBone) != 0)
        return 1;
    if (mScene != nullptr && !anyPass && mScene->mDrawPass != 1 && !mScene->MorphCreationModeOn())
        return 3;
    if (mScene != nullptr && mScene->mDisplayStyle >= 11 && mScene->mDisplayStyle <= 13)
        return mScene->mDisplayStyle;
    if (mDisplayStyle != 9)
        return mDisplayStyle;
    if (mFigure != nullptr)
        return mFigure->DisplayStyle();
    return mScene != nullptr ? mScene->mDisplayStyle : 1;
}
