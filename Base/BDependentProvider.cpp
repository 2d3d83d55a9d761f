/*
 * Keeps a two-way graph of objects that are told when a linked object dies or sends a message.
 * AddDependent and RemoveDependent, called on the provider, maintain both sides of a link, while
 * AddProvider and RemoveProvider touch one list only. The destructor walks both lists and lets the
 * other side drop its pointer, so linked objects may die in either order.
 */
#include "Base/BDependentProvider.h"

BDependentProvider::BDependentProvider() : mDependents(nullptr), mProviders(nullptr) {}

BDependentProvider::~BDependentProvider()
{
    // Backward traversals: a callback that removes the element just visited does not disturb the
    // positions still to come.
    if (mDependents) {
        BVoidPtrArrayIterator it(mDependents, -1);
        void* item;
        while (it.Next(item)) {
            if (item)
                static_cast<BDependentProvider*>(item)->DeletingProvider(this);
        }
        delete mDependents;
        // Cleared before the provider callbacks run, so a call back into this object finds no list
        // instead of a deleted one.
        mDependents = nullptr;
    }
    if (mProviders) {
        BVoidPtrArrayIterator it(mProviders, -1);
        void* item;
        while (it.Next(item)) {
            if (item)
                static_cast<BDependentProvider*>(item)->DeletingDependent(this);
        }
        delete mProviders;
        mProviders = nullptr;
    }
}

void BDependentProvider::DeletingProvider(BDependentProvider* provider)
{
    RemoveProvider(provider);
}

void BDependentProvider::DeletingDependent(BDependentProvider* dependent)
{
    // Runs while the dying dependent still has its provider list, which RemoveDependent reads.
    RemoveDependent(dependent);
}

void BDependentProvider::ProcessProviderMessage(BDependentProvider* provider,
                                                BDependentProviderMessage& message)
{
    (void)provider;
    (void)message;
}

void BDependentProvider::AddDependent(BDependentProvider* d)
{
    if (!d)
        return;
    if (!mDependents)
        mDependents = new BDynamicArray<BDependentProvider*>(8);
    if (!mDependents->Includes(d))
        mDependents->Append(d);
    // Done even if d was already listed, which completes a one-sided link. AddProvider does not
    // call back, so there is no recursion.
    d->AddProvider(this);
}

void BDependentProvider::AddProvider(BDependentProvider* p)
{
    if (!p)
        return;
    if (!mProviders)
        mProviders = new BDynamicArray<BDependentProvider*>(8);
    if (!mProviders->Includes(p))
        mProviders->Append(p);
}

void BDependentProvider::RemoveDependent(BDependentProvider* d)
{
    if (!d)
        return;
    if (mDependents)
        mDependents->Remove(d);
    if (d->mProviders)
        d->mProviders->Remove(this);
}

void BDependentProvider::RemoveProvider(BDependentProvider* p)
{
    if (!p)
        return;
    if (mProviders)
        mProviders->Remove(p);
}

void BDependentProvider::SendMessageToDependents(BDependentProviderMessage& m)
{
    if (!mDependents)
        return;
    for (int32_t i = 0; i < mDependents->Count(); ++i) {
        // NthItem counts from 1. Count is read again on each pass because a callback may change
        // the list.
        BDependentProvider* d = mDependents->NthItem(i + 1);
        if (d)
            d->ProcessProviderMessage(this, m);
    }
}
