#include "QEngine/QEActorBlockCommands.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

QEActor3D* QE_FindAnyNamedActorItem(QEScene* scene, const char* name)
{
    if (scene == nullptr || scene->mParser == nullptr || name == nullptr)
        return nullptr;
    static const char* const kKeywords[] = {"actor",
                                            "light",
                                            "prop",
                                            "curveProp",
                                            "baseProp",
                                            "magnetDeformerProp",
                                            "waveDeformerProp",
                                            "sphereZoneProp",
                                            "camera",
                                            "hairProp",
                                            "uniformForceFieldProp",
                                            "coneForceFieldProp",
                                            "controlProp"};
    for (const char* keyword : kKeywords) {
        if (void* item = scene->mParser->GetNamedItem(keyword, name))
            return static_cast<QEActor3D*>(item);
    }
    return nullptr;
}

QEActor3D* FindActorInChildrenRecursive(QEActor3D* actor, const char* name)
{
    if (actor == nullptr || name == nullptr)
        return nullptr;
    if (actorInternalNameMatch(actor, const_cast<char*>(name)))
        return actor;
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i) {
        if (QEActor3D* found =
                FindActorInChildrenRecursive(dynamic_cast<QEActor3D*>(children->NthItem(i)), name))
            return found;
    }
    return nullptr;
}
