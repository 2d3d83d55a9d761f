// BDependentProvider: base of the 3D engine's objects that depend on others (their providers)
// or that others depend on (their dependents). Each side keeps a list of the other, and both are
// called back while the links still exist when one side is destroyed. Owns its two lists, not
// the objects in them.
//
// Destruction of X (after the derived destructors, so X's own overrides no longer apply):
//   1. each dependent, last to first:  dependent->DeletingProvider(X)  (default: drop X)
//   2. each provider, last to first:   provider->DeletingDependent(X)  (default: unlink both ways)
#pragma once

#include "Base/BDynamicArray.h"

// A message from a provider to its dependents, defined by sender and receiver.
struct BDependentProviderMessage;

class BDependentProvider {
public:
    BDependentProvider();
    BDependentProvider(const BDependentProvider&) = delete;
    BDependentProvider& operator=(const BDependentProvider&) = delete;
    virtual ~BDependentProvider();

    // Called on a dependent when one of its providers is being destroyed.
    virtual void DeletingProvider(BDependentProvider* provider);
    // Called on a provider when one of its dependents is being destroyed.
    virtual void DeletingDependent(BDependentProvider* dependent);
    // Called on a dependent for each message its provider sends; does nothing by default.
    virtual void ProcessProviderMessage(BDependentProvider* provider, BDependentProviderMessage& message);

    // Links d as a dependent of this object in both directions (each listed once).
    void AddDependent(BDependentProvider* d);
    // Lists p as a provider of this object; this side only.
    void AddProvider(BDependentProvider* p);
    // Unlinks d in both directions.
    void RemoveDependent(BDependentProvider* d);
    // Drops p from this object's providers; this side only.
    void RemoveProvider(BDependentProvider* p);
    // Calls ProcessProviderMessage(this, m) on each non-null dependent, first to last. A dependent
    // that removes itself meanwhile makes the one after it miss this message.
    void SendMessageToDependents(BDependentProviderMessage& m);

    BDynamicArray<BDependentProvider*>* Dependents() const { return mDependents; }
    BDynamicArray<BDependentProvider*>* Providers() const { return mProviders; }

private:
    BDynamicArray<BDependentProvider*>* mDependents;  // owns; null until the first dependent
    BDynamicArray<BDependentProvider*>* mProviders;   // owns; null until the first provider
};
