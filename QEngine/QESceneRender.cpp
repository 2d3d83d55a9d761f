// The scene's side of ray rendering: its render bridge and the second motion sample of its actors.
#include "QEngine/QEActor3D.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"

// Readies the scene's bridge for a render, making one only when none exists, and fills or empties
// each actor's stored copy of its world-space vertices. A repeat call reuses the bridge but still
// runs InitWorld and refreshes the background shader and pixmap.
int QEScene::InitQuenfelInterface()
{
    if (mQuenfelInterface == nullptr && QEQuenfelInterface::CreateForScene(this) == nullptr)
        return -1;
    // Read again from the member: the pointer CreateForScene returned was only tested for null.
    QEQuenfelInterface* bridge = mQuenfelInterface;
    if (bridge == nullptr || !bridge->InitWorld())
        return -1;
    bridge->UpdateBGShaderFromKorvu();
    bridge->mPixMap = mPixMap;
    return 0;
}

void SavePreviousWorldSpacePts(QEScene* scene)
{
    BDynamicArray<QEActor3D*>* all = scene != nullptr ? scene->CreateAllActorList() : nullptr;
    if (all == nullptr)
        return;
    for (int32_t i = 1; i <= all->Count(); ++i) {
        QEActor3D* actor = all->NthItem(i);
        if (actor == nullptr)
            continue;
        // Emptied first, so an actor without points or geometry keeps no older sample.
        actor->mPreviousWorldSpacePts.clear();
        const VERTEX* points = actor->WorldSpaceVerts();
        if (points != nullptr && actor->mGeom != nullptr && actor->mGeom->numbVerts > 0)
            actor->mPreviousWorldSpacePts.assign(points, points + actor->mGeom->numbVerts);
    }
    delete all;
}

void ClearPreviousWorldSpacePts(QEScene* scene)
{
    BDynamicArray<QEActor3D*>* all = scene != nullptr ? scene->CreateAllActorList() : nullptr;
    if (all == nullptr)
        return;
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    for (int32_t i = 1; i <= all->Count(); ++i)
        if (QEActor3D* actor = all->NthItem(i))
            std::vector<VERTEX>().swap(actor->mPreviousWorldSpacePts);
    delete all;
}
