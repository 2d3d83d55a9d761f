/*
 * Derives the wrapper type code from the kind of an engine object and copies the object's two
 * names into the wrapper's fixed buffers. The names are copies, so a later rename in the engine
 * shows only after CopyNames has run again.
 */
#include "Plugin/KorvuSdk/KvrSceneObject.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEParm.h"
#include "QEngine/QESceneObject.h"

#include <cstring>

KvrSceneObject::KvrSceneObject(E_SO_TYPE type) : mType(type)
{
    std::memset(mInternalName, 0, sizeof mInternalName);
    std::memset(mExternalName, 0, sizeof mExternalName);
}

KvrSceneObject::~KvrSceneObject() = default;

E_SO_TYPE KvrTypeOfQEObject(QESceneObject* object)
{
    if (!object)
        return kSOUndetermined;
    const QESceneObject::ID id = object->GetType();
    if (id == QESceneObject::kBodyPartID)
        return kSOBodyPart;
    // The channel test precedes the hair test, so a hair prop with a cloth-dynamics channel
    // becomes kSOClothProp, not kSOHairProp.
    if (QESceneObject::IsIdOfKind(id, QESceneObject::kPropKind)) {
        // Every prop kind is an actor.
        if (static_cast<QEActor3D*>(object)->FindParmByCode(kClothDynamicsChannelCode))
            return kSOClothProp;
        return id == QESceneObject::kHairPropID ? kSOHairProp : kSOProp;
    }
    if (id == QESceneObject::kCameraID)
        return kSOCamera;
    if (id == QESceneObject::kLightID)
        return kSOLight;
    if (QESceneObject::IsIdOfKind(id, QESceneObject::kParmKind))
        return kSOParm;
    return kSOUndetermined;
}

void KvrSceneObject::SetTypeByQEType(QESceneObject* object)
{
    mType = KvrTypeOfQEObject(object);
}

void KvrSceneObject::CopyNames(const QESceneObject* object)
{
    std::memset(mInternalName, 0, sizeof mInternalName);
    std::memset(mExternalName, 0, sizeof mExternalName);
    if (!object)
        return;
    // strncpy adds no terminator to a name of 32 or more characters; the zeroed buffer supplies
    // it. A 40-character name leaves 32 characters and a zero at index 32.
    std::strncpy(mInternalName, object->GetInternalName(), kCopiedNameLength);
    std::strncpy(mExternalName, object->GetName(), kCopiedNameLength);
}
