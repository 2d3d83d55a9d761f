/*
 * Runs one scene computation as a fixed series of replaceable step procedures, and walks the actor
 * and figure lists to draw or refresh display lists. ComputeScene calls the procedures held in
 * mSteps in order. Value operations that list themselves in mDeferred during the early steps get
 * their owners applied a second time before the actor, figure and light steps run. The
 * display-list walks take the scene's own actors first, then the actors of each figure, and the
 * light list last and only on request. The lists are indexed from 1.
 */
#include "QEngine/QEScene.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"

#include <algorithm>

// ==== frame computation ========================================================================

QEScene::ComputeStepProc QEScene::SetComputeStep(ComputeStep step, ComputeStepProc proc)
{
    // A null result can mean a step out of range or a slot that held no procedure; the caller
    // can't tell which.
    if (step < 0 || step >= kComputeStepCount)
        return nullptr;
    ComputeStepProc previous = mSteps[step];
    mSteps[step] = proc;
    return previous;
}

void QEScene::RunStep(ComputeStep step, bool tracking)
{
    // An empty slot is skipped, so installing a null procedure switches that step off.
    if (mSteps[step])
        mSteps[step](this, tracking);
}

void QEScene::AddDeferredValueOperation(QESceneObject* operation, QEActor3D* owner)
{
    if (!operation)
        return;
    // Only the operation is compared. If it is listed for owner X and then again for owner Y, the
    // single entry keeps X.
    auto listed = [operation](const Deferred& d) { return d.operation == operation; };
    if (std::none_of(mDeferred.begin(), mDeferred.end(), listed))
        mDeferred.push_back(Deferred{operation, owner});
}

void QEScene::ReapplyDeferredOwners(bool tracking)
{
    mProcessingDeferred = true;
    // Operations that list themselves during the re-apply are dropped with the rest below.
    const size_t listed = mDeferred.size();
    std::vector<QEActor3D*> applied;
    // The loop goes by index and copies the owner out because ApplyParms may list more operations,
    // and a growing vector would invalidate iterators and references.
    for (size_t i = 0; i < listed; ++i) {
        QEActor3D* owner = mDeferred[i].owner;
        if (!owner || std::find(applied.begin(), applied.end(), owner) != applied.end())
            continue;
        // An actor may own several deferred operations but is applied once: owners X, Y, X lead to
        // two ApplyParms calls.
        applied.push_back(owner);
        owner->ApplyParms();
    }
    // The first step runs again so that it works from the values the owners have just applied.
    RunStep(kStepInky, tracking);
    mDeferred.clear();
    mProcessingDeferred = false;
}

int QEScene::ComputeScene(bool tracking)
{
    mDeferred.clear();
    mProcessingDeferred = false;
    RunStep(kStepInky, tracking);  // value operations defer themselves while chains resolve
    RunStep(kStepBalance, tracking);
    RunStep(kStepPointAt, tracking);
    RunStep(kStepDynamicParents, tracking);
    RunStep(kStepShaderValues, tracking);
    // This has to come before the steps below, which would otherwise run on values from before the
    // re-apply.
    if (!mDeferred.empty())
        ReapplyDeferredOwners(tracking);
    RunStep(kStepActors, tracking);
    RunStep(kStepFigures, tracking);
    RunStep(kStepLights, tracking);
    RunStep(kStepWorldDeformers, tracking);
    CollisionStep(tracking);
    RunStep(kStepClearSolved, tracking);
    return 0;
}

// ==== display lists ============================================================================

namespace {
// Lights draw in their own pass; while the host renders, curve props are not drawn.
bool DrawsInActorPass(const QEActor3D* actor, bool customRendered)
{
    if (!actor || actor->IsLight())
        return false;
    return !(customRendered && actor->IsKindOf(QESceneObject::kCurvePropKind));
}
}  // namespace

void QEScene::DrawDList(int withLights)
{
    const bool customRendered = gCustomRendered != 0;
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (DrawsInActorPass(actor, customRendered))
            actor->DrawDList();
    }
    for (int32_t f = 1; f <= mFigureList.Count(); ++f) {
        QEFigure* figure = mFigureList.NthItem(f);
        if (!figure || !figure->DisplayOn())
            continue;
        // The global is switched for the length of one figure and put back, so neither the next
        // figure nor the light pass inherits this figure's type.
        const int32_t savedType = gDatabaseType;
        gDatabaseType = figure->mFigureType;
        // Geometry handed to an export enumerator is the posed skin a host renders or writes:
        // welded, so that bent joints stay closed there as in the renderer's own arrays.
        if (customRendered || mWeldFigures || mExportEnumerator != nullptr)
            figure->WeldActors(true);
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
            QEActor3D* actor = figure->mActorList.NthItem(i);
            if (DrawsInActorPass(actor, customRendered))
                actor->DrawDList();
        }
        gDatabaseType = savedType;
    }
    if (!withLights)
        return;
    for (int32_t i = 1; i <= mLightList.Count(); ++i) {
        if (QEActor3D* light = mLightList.NthItem(i))
            light->DrawDList();
    }
}

void QEScene::UpdateDlist(float (*view)[4], int withLights)
{
    // Unlike DrawDList, this walk tests neither DisplayOn nor the host-render rule, so hidden
    // figures and curve props are refreshed too.
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor && !actor->IsLight())
            actor->UpdateDlist(view);
    }
    for (int32_t f = 1; f <= mFigureList.Count(); ++f) {
        QEFigure* figure = mFigureList.NthItem(f);
        // The null test sits in the loop condition: a missing figure simply gives no iterations.
        for (int32_t i = 1; figure && i <= figure->mActorList.Count(); ++i) {
            QEActor3D* actor = figure->mActorList.NthItem(i);
            if (actor && !actor->IsLight())
                actor->UpdateDlist(view);
        }
    }
    if (!withLights)
        return;
    for (int32_t i = 1; i <= mLightList.Count(); ++i) {
        if (QEActor3D* light = mLightList.NthItem(i))
            light->UpdateDlist(view);
    }
}
