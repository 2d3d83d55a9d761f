#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

#include <new>

namespace {
QESceneObject* CreateFigure(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEFigure(id, scene, handler);
}
}  // namespace

QEFigure::QEFigure(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QESceneObject(id, scene, handler),
      mRootActor(nullptr),
      mDisplayOn(true),
      mFigureType(0),
      mFigureNum(0),
      mDisplayStyle(9),
      mMaterials(nullptr),
      mFigureResFile{},
      mGeomCacheFigureId(-1),
      mUniMeshActorCount(0),
      mUniMeshVertTable(nullptr),
      mUniMeshGeom(nullptr),
      mUniMeshActors(nullptr)
{}

int32_t QEFigure::DisplayStyle() const
{
    if (mDisplayStyle != 9)
        return mDisplayStyle;
    return mScene != nullptr ? mScene->mDisplayStyle : 1;
}

QEFigure::~QEFigure()
{
    while (mMaterials != nullptr) {
        MEMaterial* next = mMaterials->mNext;
        if (mScene != nullptr && mScene->mSelectedMaterial == mMaterials)
            mScene->SelectMaterial(nullptr);
        delete mMaterials;
        mMaterials = next;
    }
    if (mUniMeshGeom != nullptr)
        GEOM_Free(mUniMeshGeom);
    if (mUniMeshVertTable != nullptr)
        MEM_Free(mUniMeshVertTable);
    delete[] mUniMeshActors;
}

int QEFigure::CreateUniMeshData(const BArrayString&)
{
    return -1;
}

void QEFigure::WeldActors(bool) {}

void RegisterFigureObjects()
{
    QERegisterObjectCreator(QESceneObject::kFigureID, CreateFigure);
}
