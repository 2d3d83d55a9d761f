#include "QEngine/QEActor3D.h"

#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cstring>
#include <new>

namespace {
QESceneObject* CreateActor(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEActor3D(id, scene, handler);
}
}  // namespace

QEActor3D::QEActor3D(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler),
      mParent(nullptr),
      mFigure(nullptr),
      mFlags(0),
      mActorState(0),
      mChanged(1),
      mAttachments(new BVoidPtrArray(8)),
      mMergedInterp((new QEInterp())->IncrementUse()),
      mHasDeformerParms(false),
      mSelectedParm(nullptr),
      mPointAtParm(nullptr)
{
    mParmList = new BDynamicArray<QESceneObject*>();
    mChildList = new BDynamicArray<QESceneObject*>();
}

QEActor3D::~QEActor3D()
{
    delete mAttachments;
    mMergedInterp->DecrementUse();
}

void QEActor3D::ApplyParms() {}

int QEActor3D::UpdateDlist(float (*)[4])
{
    return 0;
}

void QEActor3D::DrawDList() {}

void RegisterActor3DObjects()
{
    QERegisterObjectCreator(QESceneObject::kBodyPartID, CreateActor);
}
