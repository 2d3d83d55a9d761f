// The scene's two collision registries (tracking geometry and full geometry), its collision step
// and the switch that puts actors into both.
#include "QEngine/QEScene.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QETrackingCD.h"

#include <cstring>

namespace {

// A free actor that a new registry takes: on, shown, not the root, a plain prop with its
// collision switch on and the geometry the registry works on.
bool TakesPartInCollision(QEActor3D* actor, bool trackingGeometry)
{
    if (!actor || !actor->GetOnOff() || (actor->mFlags & kActorHidden) != 0 ||
        std::strcmp(actor->GetInternalName(), "UNIVERSE") == 0)
        return false;
    if (actor->GetType() != QESceneObject::kPropID || actor->mCollisionDetection == 0)
        return false;
    return (trackingGeometry ? actor->mTrackingGeom : actor->mGeom) != nullptr;
}

}  // namespace

QETrackingCD* QEScene::CollisionRegistry(bool tracking)
{
    QETrackingCD*& slot = tracking ? mTrackingCollide : mFullCollide;
    if (slot)
        return slot;
    slot = new QETrackingCD(this);
    slot->mUseTrackingGeometry = tracking;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (TakesPartInCollision(actor, tracking))
            slot->AddActor(actor);
    }
    for (int32_t f = 1; f <= mFigureList.Count(); ++f) {
        if (QEFigure* figure = mFigureList.NthItem(f)) {
            slot->AddFigure(figure, false, true);
            slot->SetFigureNoParentCollision(figure);
        }
    }
    return slot;
}

void QEScene::DeleteCollisionRegistries()
{
    mCurrentCollide = nullptr;
    delete mTrackingCollide;
    mTrackingCollide = nullptr;
    delete mFullCollide;
    mFullCollide = nullptr;
}

void QEScene::CollisionStep(bool tracking)
{
    const QEActor3D* camera = mCurrentCamera;
    if (!mCollisionDetection || !gSelectedActor || gSelectedActor == camera)
        return;
    const bool trackingGeometry = gBoxesAlways != 0 || (tracking && gFastTracking != 0);
    mCurrentCollide = CollisionRegistry(trackingGeometry);
    mCurrentCollide->Collide();
    // With polygons recorded, collisions are only shown; nothing is held back.
    if (mCollisionRecordPolys)
        return;
    if (mCurrentCollide->IsTrackingCollide())
        mCurrentCollide->CollisionResponse();
    else
        mCurrentCollide->RemeberGoodParmValues();
}

void QEScene::SetActorCollision(QEActor3D* actor, bool on, bool descendants)
{
    if (!actor)
        return;
    actor->mCollisionDetection = on ? 1 : 0;
    for (bool trackingGeometry : {true, false}) {
        QETrackingCD* registry = CollisionRegistry(trackingGeometry);
        if (on) {
            registry->AddActor(actor);
            if (actor->GetType() == QESceneObject::kBodyPartID && actor->mFigure)
                registry->SetFigureNoParentCollision(actor->mFigure);
        } else {
            registry->RemoveActor(actor);
        }
    }
    if (!descendants || !actor->mChildList)
        return;
    for (int32_t i = 1; i <= actor->mChildList->Count(); ++i)
        SetActorCollision(dynamic_cast<QEActor3D*>(actor->mChildList->NthItem(i)), on, true);
}
