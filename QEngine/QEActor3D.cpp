/*
 * Builds and tears down the state that every scene actor shares. Construction fills in default
 * points, identity matrices and empty lists, then hangs the actor under the scene's "UNIVERSE"
 * actor when there is one. Destruction runs in a fixed order: references from the scene go first,
 * then display objects, family links, channels, meshes and finally the owned records. Several
 * pointers may alias one object, so an alias is cleared or compared before anything is released
 * through it.
 */
#include "QEngine/QEActor3D.h"

#include "Base/BPropertyRegistery.h"
#include "Base/BVertGroupProperty.h"
#include "MEngine/source/MEMaterial.h"
#include "MEngine/source/MEObject.h"
#include "MEngine/source/MEScene.h"
#include "QEngine/QEBodyPart.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <new>

bool QEActor3D::sIgnoreVisibilityParm = false;
std::recursive_mutex QEActor3D::sParallelActorCritSect;
std::recursive_mutex QEActor3D::sAltGeomSect;

namespace {
// The crease angle actors start with (degrees): the mesh engine's own default.
const float kDefaultCreaseAngle = 80.0f;

void SetIdentity(float (&m)[4][4])
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
    }
}
}  // namespace

// A new actor is a short bone, 0.1 long along negative z, with a 0.2 box as bounds, until a mesh
// or file supplies real values. The merged interpolator starts with one use held here, which the
// destructor gives back.
QEActor3D::QEActor3D(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler),
      mOrigin{0.0f, 0.0f, 0.0f},
      mEndPoint{0.0f, 0.0f, -0.1f},
      mSpacePoint{0.0f, 0.1f, -0.1f},
      mOriginalOrigin{0.0f, 0.0f, 0.0f},
      mOriginalEndPoint{0.0f, 0.0f, -0.1f},
      mOriginalSpacePoint{0.0f, 0.1f, -0.1f},
      mWorldOrigin{0.0f, 0.0f, 0.0f},
      mWorldEndPoint{0.0f, 0.0f, -0.1f},
      mWorldSpacePoint{0.0f, 0.0f, -0.1f},
      mInitOriginalOrigin{0.0f, 0.0f, 0.0f},
      mInitOriginalEndPoint{0.0f, 0.0f, -0.1f},
      mBoundsMin{0.0f, 0.0f, 0.0f},
      mBoundsMax{0.2f, 0.2f, 0.2f},
      mMaxElems(10),
      mDisplayStyle(9),
      mIncludeInDepthCue(1),
      mUseZBuffer(1),
      mRenderAttrs(new QEActorRenderAttrs()),
      mCreaseAngle(kDefaultCreaseAngle),
      mTranslation{0.0f, 0.0f, 0.0f},
      mRotation{0.0f, 0.0f, 0.0f},
      mGeom(nullptr),
      mTrackingGeom(nullptr),
      mOriginGeom(nullptr),
      mEdgeList(nullptr),
      mTrackingEdgeList(nullptr),
      mWorldEdgeList(nullptr),
      mWorldTrackingEdgeList(nullptr),
      mOriginEdgeList(nullptr),
      mEndPointEdgeList(nullptr),
      mMeshObject(nullptr),
      mTrackingMeshObject(nullptr),
      mWorldMeshObject(nullptr),
      mWorldTrackingMeshObject(nullptr),
      mOriginMeshObject(nullptr),
      mParent(nullptr),
      mFigure(nullptr),
      mFlags(kActorNew | kActorBend),
      mActorState(0),
      mChanged(1),
      mAttachments(new BVoidPtrArray(8)),
      mMergedInterp((new QEInterp())->IncrementUse()),
      mHasDeformerParms(false),
      mSelectedParm(nullptr),
      mPointAtParm(nullptr),
      mMaterials(nullptr)
{
    SetIdentity(mLocalMatrix);
    SetIdentity(mScaleMatrix);
    SetIdentity(mWorldMatrix);
    SetIdentity(mFullWorldMatrix);
    SetIdentity(mInverseWorldMatrix);
    SetIdentity(mOrientationMatrix);
    SetIdentity(mInvOrientationMatrix);
    // Both lists must exist before the parenting below, which works on child lists.
    mParmList = new BDynamicArray<QESceneObject*>();
    mChildList = new BDynamicArray<QESceneObject*>();
    if (gQuaternionOn)
        mFlags |= kActorQuaternion;
    // A virtual call made during construction runs this class's SetParentByActor, even if a
    // derived class overrides it. The index -1 appends the actor to the universe's children, and
    // the universe itself is never made its own parent.
    if (scene != nullptr) {
        QEActor3D* universe = scene->GetActorByExtactInternalName("UNIVERSE");
        if (universe != nullptr && universe != this)
            SetParentByActor(universe, false, false, false, nullptr, false, false, true, -1);
    }
    // With bits 0x2000 and 0x10 from the initialiser, this adds 0x10000: 0x12010, or 0x12014 in
    // quaternion mode, if parenting changed no bits.
    mFlags |= kActorCastsShadow;
}

QEActor3D::~QEActor3D()
{
    if (mScene != nullptr)
        mScene->ForgetActor(this);
    if (mScene != nullptr && mScene->mSelectedMaterial != nullptr) {
        // Body parts show their figure's materials unless they keep their own; the figure is
        // compared as the material's owner, never read, since it may already be gone.
        MEMaterial* selected = mScene->mSelectedMaterial;
        // A match clears the scene's selection even when the figure and its other parts live on.
        bool shown =
            mFigure != nullptr && (mFlags & kActorCustomMaterial) == 0 && selected->Supervisor() == mFigure;
        // Own materials count only for a free actor or one with the custom-material bit; otherwise
        // the figure's list is the one in use.
        for (MEMaterial* m = mMaterials; !shown && m != nullptr; m = m->mNext)
            shown = m == selected && (mFigure == nullptr || (mFlags & kActorCustomMaterial) != 0);
        if (shown)
            mScene->SelectMaterial(nullptr);
    }
    FreeDList();
    MEScene* meshScene = mScene != nullptr ? mScene->mMEScene : nullptr;
    // With one object behind both pointers, the loop below would delete it twice, since discarding
    // nulls only the pointer it is given.
    if (mTrackingMeshObject == mMeshObject)
        mTrackingMeshObject = nullptr;
    for (MEObject** object : {&mTrackingMeshObject, &mMeshObject, &mWorldMeshObject,
                              &mWorldTrackingMeshObject, &mOriginMeshObject})
        QEDiscardMeshObject(*object, meshScene);
    DetachFromParent();
    // Children outlive this actor, so their back pointers must not dangle. A child that already
    // names another parent is left alone.
    for (int32_t i = 1; i <= mChildList->Count(); ++i) {
        QEActor3D* child = dynamic_cast<QEActor3D*>(mChildList->NthItem(i));
        if (child != nullptr && child->mParent == this)
            child->mParent = nullptr;
    }
    mSelectedParm = mPointAtParm = nullptr;
    // Channels may reach back to the list while they go: take each out before deleting it.
    while (mParmList->Count() > 0) {
        // The count is read anew on each pass, so a channel whose deletion shortens the list does
        // no harm.
        QESceneObject* parm = mParmList->LastItem();
        mParmList->Remove(parm);
        delete parm;
    }
    // Meshes go back to the cache; the boxes and markers made here are freed.
    if (mTrackingGeom == mGeom)
        mTrackingGeom = nullptr;
    // While an alternate mesh is in use, the actor's own mesh holds a separate cache use. The
    // comparison with mGeom keeps one use from being given back twice.
    if (gGeomHandler != nullptr && mOwnGeom != nullptr && mOwnGeom != mGeom)
        gGeomHandler->DecrementUseOfGeom(mOwnGeom);
    // GEOM_Free runs only when the cache did not take the mesh back and the actor made it; a
    // borrowed mesh is left alone.
    if (mGeom != nullptr && !(gGeomHandler != nullptr && gGeomHandler->DecrementUseOfGeom(mGeom)) &&
        mOwnsGeom)
        GEOM_Free(mGeom);
    mGeom = nullptr;
    FreeTrackingGeom();
    if (mOwnsOriginGeom)
        GEOM_Free(mOriginGeom);
    mOriginGeom = nullptr;
    FreeParmHierarchies();
    delete mProperties;
    mProperties = nullptr;
    for (BVertGroupProperty* group : mVertGroups)
        delete group;
    mVertGroups.clear();
    for (StitchVertsGroupProperties* record : mVertGroupStitchProps)
        delete record;
    mVertGroupStitchProps.clear();
    for (ALTERNATE_ACTOR_GEOM* record : mAltGeoms)
        freeAltGeom(record);
    mAltGeoms.clear();
    delete mAttachments;
    // Drops one use instead of deleting, as the interpolator is use-counted.
    mMergedInterp->DecrementUse();
    while (mMaterials != nullptr) {
        MEMaterial* next = mMaterials->mNext;
        delete mMaterials;
        mMaterials = next;
    }
    delete mRenderAttrs;
    FreeTmpCreasedGeom();
    FreeScreenSpaceVerts();
    FreeRendererNormals();
}

// Can be called repeatedly: without a parent it changes nothing. The actor is not handed to
// "UNIVERSE" afterwards.
void QEActor3D::DetachFromParent()
{
    if (mParent != nullptr && mParent->mChildList != nullptr)
        mParent->mChildList->Remove(this);
    mParent = nullptr;
}

void RegisterActor3DObjects()
{
    RegisterBodyPartObjects();
}
