/*
 * Fills a centre channel from the initial origin and end point of its actor and tells which actors
 * need an end point.
 */
#include "QEngine/QECenterParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEObjectFactory.h"

QECenterParm::QECenterParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEDeformerParm(id, scene, handler), mEndPoint{0.0f, 0.0f, 0.0f}
{}

void QECenterParm::ICenterParm(QEActor3D* actor, const char* name, int creationTag, int channelCode,
                               QEActor3D* other, int flags)
{
    IDeformerParm(actor, name, creationTag, channelCode, other, flags);
    // With both actors null the end point keeps its 0, 0, 0 from construction.
    const QEActor3D* source = actor != nullptr ? actor : other;
    if (source == nullptr)
        return;
    const VERTEX& c = source->mInitOriginalOrigin;
    const VERTEX& e = source->mInitOriginalEndPoint;
    SetCenter(c.x, c.y, c.z);
    SetEndPoint(e.x, e.y, e.z);
}

void QECenterParm::SetCenter(float x, float y, float z)
{
    mCenter[0] = x;
    mCenter[1] = y;
    mCenter[2] = z;
}

void QECenterParm::SetEndPoint(float x, float y, float z)
{
    mEndPoint[0] = x;
    mEndPoint[1] = y;
    mEndPoint[2] = z;
}

bool QECenterParm::WantsEndpoint() const
{
    QEActor3D* actor = GetActor();
    if (actor == nullptr)
        return false;
    // An actor that ends its branch qualifies without a look at its name. The parts named below
    // qualify even when other body parts hang from them, which this first test would refuse.
    if (qeIsFinalFigureChild(actor))
        return true;
    for (const char* part : {"hip", "head", "lHand", "rHand"}) {
        if (actorInternalNameMatch(actor, const_cast<char*>(part)))
            return true;
    }
    return false;
}

void RegisterCenterParmObjects()
{
    QERegisterObjectCreator(QECenterParm::kCenterParmID, QECreateObjectOf<QECenterParm>);
}
