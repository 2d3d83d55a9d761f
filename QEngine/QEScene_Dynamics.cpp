// One step of a dynamics drag: the chain from the dragged actor, four weighted sub-steps over
// every actor, the accumulated motion applied once and written to the rotation channels; and the
// dynamic-parent capture and recalculation over the whole timeline.
#include "QEngine/QEScene.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicParent.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"

#include <memory>

void QEScene::DoDynamics()
{
    std::unique_ptr<BDynamicArray<QEActor3D*>> all(CreateAllActorList());
    if (all == nullptr)
        return;
    auto each = [&all](void (QEActor3D::*step)()) {
        for (int32_t i = 1; i <= all->Count(); ++i)
            if (QEActor3D* actor = all->NthItem(i))
                (actor->*step)();
    };
    for (int32_t i = 1; i <= all->Count(); ++i)
        if (QEActor3D* actor = all->NthItem(i))
            actor->mInDynamicsChain = 0;
    if (gDynamicsActor == nullptr)
        return;
    gDynamicsActor->MakeDynamicsChain();
    each(&QEActor3D::SetupForDynamics);
    for (gRungeKuttaLevel = 1; gRungeKuttaLevel <= 4; ++gRungeKuttaLevel) {
        each(&QEActor3D::FindGoal);
        each(&QEActor3D::CalcForces);
        each(&QEActor3D::ApplyForces);
        each(&QEActor3D::UpdateCompositeVelocity);
    }
    gRungeKuttaLevel = 4;
    each(&QEActor3D::ApplyCompositeVelocity);
    each(&QEActor3D::AbsorbDynamicsMatrix);
    // The drag is the engine's one hand-posing of a chain: its pose is keyed where it ends.
    gDynamicsActor->AddDynamicChainKey();
    for (int32_t i = 1; i <= all->Count(); ++i) {
        QEActor3D* actor = all->NthItem(i);
        if (actor != nullptr && actor->mInDynamicsChain != 0)
            actor->mEndPoint = actor->mOriginalEndPoint;
    }
}

namespace {
void OverEveryFrame(QEScene& scene, QEActor3D* actor, void (QEActor3D::*begin)(), void (QEActor3D::*end)())
{
    if (actor == nullptr || scene.mDynamicParentsManager == nullptr || scene.mMovie == nullptr ||
        !scene.mDynamicParentsManager->Includes(actor))
        return;
    const float remembered = scene.mMovie->GetCurrentFrame();
    (actor->*begin)();
    for (int frame = 0; frame < scene.mMovie->GetNumbFrames(); ++frame) {
        scene.mMovie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameNoInterpolation,
                                      kFrameKeepMaterials);
        scene.NotifyHandler(kEventSceneChanged);
    }
    (actor->*end)();
    scene.mMovie->SetCurrentFrame(remembered, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    scene.NotifyHandler(kEventSceneChanged);
}
}  // namespace

void QEScene::CaptureDynamicParentDynamics(QEActor3D* actor)
{
    OverEveryFrame(*this, actor, &QEActor3D::BeginDynamicParentCapture, &QEActor3D::EndDynamicParentCapture);
}

void QEScene::RecalculateDynamicParentDynamics(QEActor3D* actor)
{
    OverEveryFrame(*this, actor, &QEActor3D::BeginDynamicParentRecalculation,
                   &QEActor3D::EndDynamicParentRecalculation);
}
