#include "QEngine/QEFigure.h"

#include "QEngine/QEObjectFactory.h"

#include <new>

namespace {
QESceneObject* CreateFigure(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEFigure(id, scene, handler);
}
}  // namespace

QEFigure::QEFigure(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler), mRootActor(nullptr), mDisplayOn(true), mFigureType(0), mFigureNum(0)
{}

QEFigure::~QEFigure() = default;

void QEFigure::WeldActors(bool) {}

void RegisterFigureObjects()
{
    QERegisterObjectCreator(QESceneObject::kFigureID, CreateFigure);
}
