#include "Plugin/KorvuSdk/KvrFigure.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "Plugin/KorvuSdk/KvrActor.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

namespace {

const char* const kKvrFigureSrc = "Plugin/KorvuSdk/KvrFigure";

}  // namespace

KvrFigure::KvrFigure(QEFigure* figure) : KvrSceneObject(kSOFigure), mFigure(figure)
{
    CopyNames(figure);
}

KvrFigure::~KvrFigure()
{
    FreeUnimesh();
    DestroyActors();
}

void KvrFigure::DestroyActors()
{
    for (KvrActor* actor : mActors)
        delete actor;
    mActors.clear();
    mRootWrapper = nullptr;
}

long KvrFigure::GetRootActor(KvrActor* out) const
{
    if (!out)
        return -1;
    if (!mFigure || mFigure->mActorList.Count() == 0)
        return -2;
    out->Bind(mFigure->mRootActor);
    return 0;
}

long KvrFigure::NumBodyParts() const
{
    return mFigure ? mFigure->mActorList.Count() : 0;
}

long KvrFigure::GetNumIkChains() const
{
    return mFigure ? mFigure->mNumInkyChains : 0;
}

const char* KvrFigure::GetIkChainName(int i) const
{
    QEInkyChain* chain = mFigure ? mFigure->GetInkyChain(i) : nullptr;
    return chain ? chain->name : nullptr;
}

void KvrFigure::GetIKChainActors(int i, std::vector<KvrActor*>& out) const
{
    out.clear();
    QEInkyChain* chain = mFigure ? mFigure->GetInkyChain(i) : nullptr;
    if (!chain)
        return;
    auto appendWrappers = [&](const void* engine) {
        bool found = false;
        for (KvrActor* actor : mActors) {
            if (actor->Actor() == engine) {
                out.push_back(actor);
                found = true;
            }
        }
        PB_ASSERT(found, kKvrFigureSrc);
    };
    for (int link = 0; link < chain->GetNumberLinks(); ++link)
        appendWrappers(chain->GetLinkData(link));
    appendWrappers(chain->GetGoalData());
}

KvrActor* KvrFigure::QueryActorNonIKParent(KvrActor* actor) const
{
    QEActor3D* engine = actor ? actor->Actor() : nullptr;
    if (!engine)
        return nullptr;
    QEActor3D* parent = engine->mNonInkyParent ? engine->mNonInkyParent : engine->mParent;
    if (!parent)
        return nullptr;
    for (KvrActor* wrapper : mActors) {
        if (wrapper->Actor() == parent)
            return wrapper;
    }
    PB_ASSERT(false, kKvrFigureSrc);
    return nullptr;
}

void KvrFigure::BeginQueryJointMatrices()
{
    if (!mFigure) {
        PB_ASSERT(false, kKvrFigureSrc);
        return;
    }
    figureRememberAllLayersForUndo(mFigure);
    mFigure->TempSetNonInkyParents(0, 0, 0, 0, 1);
    mFigure->ZeroFigureRots(0);
    QEScene* scene = mFigure->mScene;
    if (scene && scene->mMovie)
        scene->mMovie->InterpolateEverything();
    if (scene) {
        scene->ApplyParmsFromRoot();
        scene->ComputeScene(false);
    }
    for (KvrActor* actor : mActors)
        actor->SetInternalsFromQEActor(actor->Actor());
}

void KvrFigure::EndQueryJointMatrices()
{
    if (!mFigure) {
        PB_ASSERT(false, kKvrFigureSrc);
        return;
    }
    mFigure->TempRestoreInkyParents(0, 0, 0, 1);
    figureAllLayersUndo(mFigure);
    QEScene* scene = mFigure->mScene;
    if (scene) {
        scene->ApplyParmsFromRoot();
        scene->ComputeScene(false);
    }
}
