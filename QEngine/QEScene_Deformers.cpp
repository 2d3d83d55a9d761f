// The scene's deformer creation: a deformer prop on an actor with the zone that limits it.
#include "QEngine/QEScene.h"

#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QEWaveDeformerProp.h"

#include <string>

namespace {

// Makes parent the prop's parent, out of the child list of the one it had.
void ParentTo(QEActor3D* prop, QEActor3D* parent)
{
    if (prop->mParent == parent)
        return;
    prop->DetachFromParent();
    prop->mParent = parent;
    if (parent->mChildList != nullptr)
        parent->mChildList->Append(prop);
}

}  // namespace

QEDeformerProp* QEScene::AddDeformer(QEActor3D* actor, const char* name, QESceneObject::ID id,
                                     QESceneObject::ID zoneId)
{
    if (actor == nullptr || name == nullptr || id != QEWaveDeformerProp::kID)
        return nullptr;
    auto* wave = dynamic_cast<QEWaveDeformerProp*>(CreateObject(id, this, nullptr));
    if (wave == nullptr)
        return nullptr;
    wave->IWaveDeformerProp();
    wave->SetInternalName(name);
    wave->AddDeformerParms();
    ParentTo(wave, actor);
    AddActorToEnd(wave, false, false);
    wave->SetName(name);
    wave->PositionToParent();
    wave->ApplyParms();

    if (zoneId == QESphereZoneProp::kID) {
        if (auto* zone = dynamic_cast<QESphereZoneProp*>(CreateObject(zoneId, this, nullptr))) {
            const std::string zoneName = std::string(name) + " Zone";
            zone->ISphereZoneProp();
            zone->SetInternalName(zoneName.c_str());
            zone->AddZoneParms();
            ParentTo(zone, actor);
            AddActorToEnd(zone, false, false);
            zone->SetName(zoneName.c_str());
            zone->PositionToParent();
            zone->ApplyParms();
            wave->AddZone(zone);
        }
    }
    wave->AttachToActor(actor);
    return wave;
}
