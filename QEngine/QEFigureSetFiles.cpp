// Figure set files: taking the IK chains out of play around a pose read or a BVH take.
#include "QEngine/QEFigure.h"

#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"

#include <memory>
#include <new>

void QEFigure::TempSetNonInkyParents(int, int, unsigned char keepGoal, unsigned char alignFlag,
                                     unsigned char useNonIkParents)
{
    if (mRootActor == nullptr || !gUseInky || mNumInkyChains <= 0)
        return;
    std::unique_ptr<unsigned char[]> wasOn(new (std::nothrow) unsigned char[mNumInkyChains]);
    if (!wasOn)
        return;
    for (int c = 0; c < mNumInkyChains; ++c)
        wasOn[c] = mInkyChains[c] != nullptr ? mInkyChains[c]->GetOnOff() : 0;
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* chain = mInkyChains[c];
        if (chain == nullptr)
            continue;
        if (useNonIkParents)
            UseNonInkyParents(chain, 0);
        else
            DeactivateInkyChain(chain, keepGoal, 0, alignFlag);
    }
    if (!useNonIkParents) {
        // The switch stays as it was, so that the restore knows which chains to bring back.
        for (int c = 0; c < mNumInkyChains; ++c)
            if (mInkyChains[c] != nullptr)
                mInkyChains[c]->SetOnOff(wasOn[c]);
    }
}

void QEFigure::TempRestoreInkyParents(int, int, unsigned char keepGoal, unsigned char useIkParents)
{
    if (mRootActor == nullptr || !gUseInky || mNumInkyChains <= 0)
        return;
    for (int c = 0; c < mNumInkyChains; ++c) {
        QEInkyChain* chain = mInkyChains[c];
        if (chain == nullptr || !chain->GetOnOff())
            continue;
        if (useIkParents) {
            UseInkyParents(chain);
        } else {
            chain->SetOnOff(0);
            ActivateInkyChain(chain, keepGoal);
        }
    }
}
