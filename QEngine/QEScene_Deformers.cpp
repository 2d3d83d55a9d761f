// The scene's deformer creation: a deformer prop on an actor with the zone that limits it.
#include "QEngine/QEScene.h"

#include "QEngine/QEBaseProp.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QEWaveDeformerProp.h"

#include <string>

namespace {

// Makes parent the prop's parent, out of the child list of the one it had.
void ParentTo(QEActor3D* prop, QEActor3D* parent)
{
    // Returning here keeps the prop from being appended twice to the same child list.
    if (prop->mParent == parent)
        return;
    // The detach must run while mParent still names the old parent.
    prop->DetachFromParent();
    prop->mParent = parent;
    if (parent->mChildList != nullptr)
        parent->mChildList->Append(prop);
}

}  // namespace

QEDeformerProp* QEScene::AddDeformer(QEActor3D* actor, const char* name, QESceneObject::ID id,
                                     QESceneObject::ID zoneId)
{
    if (actor == nullptr || name == nullptr)
        return nullptr;
    QEDeformerProp* deformer = nullptr;
    // Only the wave and magnet IDs are built; another ID returns null before a zone is considered.
    if (id == QEWaveDeformerProp::kID) {
        auto* wave = dynamic_cast<QEWaveDeformerProp*>(CreateObject(id, this, nullptr));
        if (wave == nullptr)
            return nullptr;
        wave->IWaveDeformerProp();
        wave->SetInternalName(name);
        wave->AddDeformerParms();
        ParentTo(wave, actor);
        // The last argument keeps the prop in the scene's own list even when there is a current
        // figure.
        AddActorToEnd(wave, false, false);
        wave->SetName(name);
        wave->PositionToParent();
        wave->ApplyParms();
        deformer = wave;
    } else if (id == QEMagnetDeformerProp::kID) {
        // The magnet sits at its base's origin under the actor; the user moves the base to place
        // it and the magnet to pull.
        auto* base = dynamic_cast<QEBaseProp*>(CreateObject(QEBaseProp::kID, this, nullptr));
        // The magnet is created only once the base exists, so on failure the base is the one
        // object left to delete, and nothing has been parented or listed yet.
        auto* magnet =
            base != nullptr ? dynamic_cast<QEMagnetDeformerProp*>(CreateObject(id, this, nullptr)) : nullptr;
        if (magnet == nullptr) {
            delete base;
            return nullptr;
        }
        // For the name "Pull" the base is "Pull Base", a child of the actor, and "Pull" itself is
        // a child of that base.
        const std::string baseName = std::string(name) + " Base";
        base->IBaseProp();
        base->SetInternalName(baseName.c_str());
        base->AddBaseParms();
        ParentTo(base, actor);
        AddActorToEnd(base, false, false);
        base->SetName(baseName.c_str());
        base->PositionToParent();
        base->ApplyParms();
        magnet->IMagnetDeformerProp();
        magnet->SetInternalName(name);
        magnet->BuildGeom();
        magnet->AddDeformerParms();
        ParentTo(magnet, base);
        AddActorToEnd(magnet, false, false);
        magnet->SetName(name);
        // The link runs both ways, so code that replaces either prop has to update both pointers.
        magnet->SetBase(base);
        base->mDeformerProp = magnet;
        magnet->ApplyParms();
        deformer = magnet;
    } else {
        return nullptr;
    }

    // The zone is optional: with another zone ID, or if creation fails, the deformer is still
    // attached and returned.
    if (zoneId == QESphereZoneProp::kID) {
        if (auto* zone = dynamic_cast<QESphereZoneProp*>(CreateObject(zoneId, this, nullptr))) {
            const std::string zoneName = std::string(name) + " Zone";
            zone->ISphereZoneProp();
            zone->SetInternalName(zoneName.c_str());
            zone->AddZoneParms();
            // The zone is parented to the actor and not to the magnet's base, so it is a sibling
            // of the base and does not follow it.
            ParentTo(zone, actor);
            AddActorToEnd(zone, false, false);
            zone->SetName(zoneName.c_str());
            zone->PositionToParent();
            zone->ApplyParms();
            deformer->AddZone(zone);
        }
    }
    // The attachment comes last, when parent, base and zone are already set.
    deformer->AttachToActor(actor);
    return deformer;
}
