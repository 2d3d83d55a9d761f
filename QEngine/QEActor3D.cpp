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
    : QESceneObject(id, scene, handler), mParent(nullptr), mFigure(nullptr), mFlags(0), mActorState(0)
{
    mParmList = new BDynamicArray<QESceneObject*>();
    mChildList = new BDynamicArray<QESceneObject*>();
}

QEActor3D::~QEActor3D() = default;

namespace {
template <class Fn>
void ForEachParm(const QEActor3D* actor, Fn fn)
{
    if (actor->mParmList == nullptr)
        return;
    for (int32_t i = 1; i <= actor->mParmList->Count(); ++i)
        if (QEParm* parm = dynamic_cast<QEParm*>(actor->mParmList->NthItem(i)))
            if (fn(parm))
                return;
}
}  // namespace

void QEActor3D::AddKey(bool interpolate)
{
    ForEachParm(this, [](QEParm* parm) {
        parm->AddKey(-1);
        return false;
    });
    if (interpolate)
        Interpolate();
}

void QEActor3D::DeleteKey(bool interpolate)
{
    ForEachParm(this, [](QEParm* parm) {
        parm->DeleteKey(-1);
        return false;
    });
    if (interpolate)
        Interpolate();
}

void QEActor3D::Interpolate()
{
    ForEachParm(this, [](QEParm* parm) {
        parm->InterpolateAllFrames();
        return false;
    });
}

void QEActor3D::InterpolateAllFrames()
{
    ForEachParm(this, [](QEParm* parm) {
        parm->InterpolateAllFrames();
        return false;
    });
}

void QEActor3D::AddParm(QEParm* parm)
{
    if (parm == nullptr || mParmList == nullptr)
        return;
    if (!mParmList->Includes(parm))
        mParmList->Append(parm);
    parm->mActor = this;
}

void QEActor3D::DeleteParm(QEParm* parm)
{
    if (parm == nullptr || mParmList == nullptr || !mParmList->Remove(parm))
        return;
    delete parm;
}

QEParm* QEActor3D::FindParmByCode(int code) const
{
    QEParm* found = nullptr;
    ForEachParm(this, [&](QEParm* parm) {
        return (found = parm->GetChannelCode() == code ? parm : nullptr) != nullptr;
    });
    return found;
}

QEParm* QEActor3D::FindParmByName(const char* name) const
{
    QEParm* found = nullptr;
    if (name != nullptr)
        ForEachParm(this, [&](QEParm* parm) {
            return (found = std::strcmp(parm->GetName(), name) == 0 ? parm : nullptr) != nullptr;
        });
    return found;
}

QEParm* QEActor3D::FindParmByInternalName(const char* name) const
{
    QEParm* found = nullptr;
    if (name != nullptr)
        ForEachParm(this, [&](QEParm* parm) {
            return (found = std::strcmp(parm->GetInternalName(), name) == 0 ? parm : nullptr) != nullptr;
        });
    return found;
}

void QEActor3D::KeysChanged()
{
    mFlags |= kActorKeysChanged;
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
}

void QEActor3D::ValuesChanged()
{
    if (mScene != nullptr)
        mScene->mFlags |= kSceneParmsChanged;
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
