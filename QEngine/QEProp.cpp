#include "QEngine/QEProp.h"

#include "QEngine/QEObjectFactory.h"

#include <new>

namespace {
QESceneObject* CreateProp(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEProp(id, scene, handler);
}
}  // namespace

QEProp::QEProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEActor3D(id, scene, handler), mPropFlag(0)
{}

QEProp::~QEProp() = default;

void QEProp::IProp()
{
    IActor3D();
}

void RegisterPropObjects()
{
    QERegisterObjectCreator(QESceneObject::kPropID, CreateProp);
}
