/*
 * Turns each callback of the scene reference walk into one call on the host's enumerator, with a
 * wrapper built on the stack around the node's engine object. The host's answer is both kept in
 * mResult and returned to the walk. BeginScene checks the scene and enumerator pointers for the
 * callbacks that follow, which use them unchecked and so must not run once it has answered -1.
 */
#include "Plugin/KorvuSdk/KvrSceneRefEnumerator.h"

#include "Plugin/KorvuSdk/KvrActor.h"
#include "Plugin/KorvuSdk/KvrFigure.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "Plugin/KorvuSdk/KvrSceneEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEParm.h"

KvrSceneRefEnumerator::KvrSceneRefEnumerator(KvrScene* scene, KvrSceneEnumerator* enumerator)
    : mScene(scene), mEnumerator(enumerator)
{}

long KvrSceneRefEnumerator::BeginScene(QESceneRef* ref)
{
    if (!ref || !mScene || !mEnumerator)
        return mResult = -1;
    return mResult = mEnumerator->BeginScene(mScene);
}

long KvrSceneRefEnumerator::EndScene(QESceneRef*)
{
    return mResult = mEnumerator->EndScene(mScene);
}

long KvrSceneRefEnumerator::BeginFigure(QESceneRef* ref)
{
    const KvrFigure figure(ref->mFigure);
    return mResult = mEnumerator->BeginFigure(figure);
}

long KvrSceneRefEnumerator::EndFigure(QESceneRef* ref)
{
    const KvrFigure figure(ref->mFigure);
    return mResult = mEnumerator->EndFigure(figure);
}

// Begin and end share one switch, so an actor gets the same wrapper class in both calls. Each call
// builds its own wrapper, so nothing the host changes in the wrapper itself at begin is there at
// end.
long KvrSceneRefEnumerator::Actor(QESceneRef* ref, bool begin)
{
    // A null object or one that is no actor casts to null, which KvrTypeOfQEObject reports as
    // kSOUndetermined; the default case then answers -1.
    auto* actor = dynamic_cast<QEActor3D*>(ref->mObject);
    switch (KvrTypeOfQEObject(actor)) {
        case kSOBodyPart: {
            const KvrBodyPart part(actor);
            return begin ? mEnumerator->BeginBodyPart(part) : mEnumerator->EndBodyPart(part);
        }
        case kSOHairProp: {
            // Not const like its neighbours, because BeginHairProp takes a non-const reference.
            KvrHairProp hair(actor);
            return begin ? mEnumerator->BeginHairProp(hair) : mEnumerator->EndHairProp(hair);
        }
        case kSOProp:
        case kSOClothProp: {
            // The derived code is handed on, so a prop with the cloth channel is announced as
            // kSOClothProp, still through BeginProp and EndProp.
            const KvrProp prop(actor, KvrTypeOfQEObject(actor));
            return begin ? mEnumerator->BeginProp(prop) : mEnumerator->EndProp(prop);
        }
        case kSOCamera: {
            const KvrCamera camera(actor);
            return begin ? mEnumerator->BeginCamera(camera) : mEnumerator->EndCamera(camera);
        }
        case kSOLight: {
            const KvrLight light(actor);
            return begin ? mEnumerator->BeginLight(light) : mEnumerator->EndLight(light);
        }
        default:
            return -1;
    }
}

long KvrSceneRefEnumerator::BeginActor(QESceneRef* ref)
{
    return mResult = Actor(ref, true);
}

long KvrSceneRefEnumerator::EndActor(QESceneRef* ref)
{
    return mResult = Actor(ref, false);
}

long KvrSceneRefEnumerator::BeginParms(QESceneRef* ref)
{
    const KvrActor actor(dynamic_cast<QEActor3D*>(ref->mObject));
    return mResult = mEnumerator->BeginParms(actor);
}

long KvrSceneRefEnumerator::Parm(QESceneRef* ref)
{
    KvrParm parm(dynamic_cast<QEParm*>(ref->mObject));
    return mResult = mEnumerator->Parm(parm);
}

long KvrSceneRefEnumerator::EndParms(QESceneRef* ref)
{
    const KvrActor actor(dynamic_cast<QEActor3D*>(ref->mObject));
    return mResult = mEnumerator->EndParms(actor);
}
