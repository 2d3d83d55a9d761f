// Figure set files: taking the IK chains out of play around a pose read or a BVH take, and the
// group of attached figures a figure file holds.
#include "QEngine/QEFigure.h"

#include "QEngine/QEGlobals.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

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

QEFigure* QEFigure::GroupTopFigure()
{
    std::vector<QEFigure*> visited;
    QEFigure* at = this;
    while (true) {
        visited.push_back(at);
        QEFigure* next = nullptr;
        if ((at->mFlags & kFigureConforming) != 0) {
            next = at->mConformTarget;
        } else if (at->mRootActor != nullptr) {
            for (QEActor3D* a = at->mRootActor->mParent; a != nullptr && next == nullptr; a = a->mParent)
                next = a->mFigure;
        }
        if (next == nullptr || std::find(visited.begin(), visited.end(), next) != visited.end())
            return at;
        at = next;
    }
}

int QEFigure::IsCompoundFigure()
{
    if (GroupTopFigure() != this)
        return 1;
    if (mScene == nullptr)
        return 0;
    for (int32_t i = 1; i <= mScene->mFigureList.Count(); ++i) {
        QEFigure* other = mScene->mFigureList.NthItem(i);
        if (other != nullptr && other != this && other->IsAttachedTo(this))
            return 1;
    }
    return 0;
}
