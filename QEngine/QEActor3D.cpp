#include "QEngine/QEActor3D.h"

#include "QEngine/QEObjectFactory.h"

#include <new>

namespace {
QESceneObject* CreateActor(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEActor3D(id, scene, handler);
}
}  // namespace

QEActor3D::QEActor3D(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler), mParent(nullptr), mFigure(nullptr), mFlags(0), mActorState(0)
{
    mParmList = new BDynamicArray<QESceneObject*>();
    mChildList = new BDynamicArray<QESceneObject*>();
}

QEActor3D::~QEActor3D() = default;

void QEActor3D::AddKey(bool) {}

void QEActor3D::DeleteKey(bool) {}

void QEActor3D::Interpolate() {}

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
