#include "QEngine/QEDeformerProp.h"

#include "QEngine/QEZoneProp.h"

QEDeformerProp::QEDeformerProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEProp(id, scene, handler), mBaseProp(nullptr)
{}

QEDeformerProp::~QEDeformerProp()
{
    while (mZones.Count() > 0)
        RemoveZone(mZones.NthItem(mZones.Count()));
}

void QEDeformerProp::IDeformerProp()
{
    IProp();
    while (mZones.Count() > 0)
        RemoveZone(mZones.NthItem(mZones.Count()));
    if (mDeformerParms.Count() > 0)
        mDeformerParms.RemoveAt(0, mDeformerParms.Count());
    mBaseProp = nullptr;
}

void QEDeformerProp::MungeVerts(VERTEX*, int, float, VERTEX*, float*, QEActor3D*, VERTEX*) {}

void QEDeformerProp::AddZone(QEZoneProp* zone)
{
    if (zone == nullptr || mZones.Includes(zone))
        return;
    mZones.Append(zone);
    zone->IncrementUse();
}

void QEDeformerProp::RemoveZone(QEZoneProp* zone)
{
    if (zone == nullptr || !mZones.Includes(zone))
        return;
    mZones.Remove(zone);
    zone->DecrementUse();
}

void QEDeformerProp::AddDeformerParm(QEParm* channel)
{
    if (channel != nullptr && !mDeformerParms.Includes(channel))
        mDeformerParms.Append(channel);
}
