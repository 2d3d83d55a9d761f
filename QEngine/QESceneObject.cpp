/*
 * Starts scene objects live with empty names and no lists, forwards their events to the handler,
 * and tears them down in a fixed order: state, hook, lists, base.
 */
#include "QEngine/QESceneObject.h"

#include <cstring>

QESceneObject::ObjectDeletedFunc QESceneObject::msObjectDeletedFunc = nullptr;
QESceneObject::ObjectFactoryFunc QESceneObject::msObjectFactoryFunc = nullptr;
QESceneObject::ObjectCreatedFunc QESceneObject::msObjectCreatedFunc = nullptr;
void* QESceneObject::msObjectCreatedFuncCustomData = nullptr;

namespace {
void CopyName(char (&dst)[QESceneObject::kNameSize], const char* src)
{
    // Stops at 31 bytes, so a 40-character name keeps its first 31 and the terminator lands in
    // dst[31], the last slot.
    size_t n = src ? strnlen(src, QESceneObject::kNameSize - 1) : 0;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

QESceneObjectHandler::~QESceneObjectHandler() = default;

long QESceneObjectHandler::HandleEvent(QESceneObject*, long, float (*)[4])
{
    return 0;
}

long QESceneObjectHandler::HandleEvent(QEScene*, long, float (*)[4])
{
    return 0;
}

QESceneObject::QESceneObject(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : mState(1),
      mUseCount(0),
      mName{},
      mInternalName{},
      mTypeId(id),
      mScene(scene),
      mHandler(handler),
      mParmList(nullptr),
      mChildList(nullptr)
{}

QESceneObject::~QESceneObject()
{
    // Reactions to the deletion (the hook, dependents) see an object that is no longer live.
    mState = 0;
    // Derived destructors have already run, so virtual calls from the hook reach this class's
    // versions; both lists still exist here.
    if (msObjectDeletedFunc)
        msObjectDeletedFunc(this);
    delete mParmList;
    delete mChildList;
}

void QESceneObject::SetName(const char* name)
{
    CopyName(mName, name);
}

void QESceneObject::SetInternalName(const char* name)
{
    CopyName(mInternalName, name);
}

long QESceneObject::NotifyHandler(long event, float (*m)[4])
{
    // A 0 can mean no handler or a handler that answered 0.
    return mHandler ? mHandler->HandleEvent(this, event, m) : 0;
}
