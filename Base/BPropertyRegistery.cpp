/*
 * Keeps an owner's extension properties in a pointer array and runs their life cycle.
 * AttachProperty stores a property and initializes it with the owner; RemoveProperty, a replacing
 * attach and PurgeAll terminate it before releasing it. Lookups go through GetIdxFromName, a
 * linear search by id. The destructor purges, so the owner pointer must still suit the properties'
 * Terminate at that time.
 */
#include "Base/BPropertyRegistery.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

namespace {

const char kBPropertyRegisteryFile[] = "Base/BPropertyRegistery";

}  // namespace

bool BDynamicProperty::Initialize(void*)
{
    return true;
}

bool BDynamicProperty::Terminate(void*)
{
    return true;
}

void BDynamicProperty::Release()
{
    delete this;
}

void BDynamicProperty::Write(BFile*, void*) {}

// Room for 8 entries at first; the ninth Add asks for 8 + 8 slots and the capacity becomes 16.
BPropertyRegistery::BPropertyRegistery(void* owner) : BPtrArray(8, 8), mOwner(owner) {}

BPropertyRegistery::~BPropertyRegistery()
{
    PurgeAll();
}

int32_t BPropertyRegistery::GetIdxFromName(unsigned int id) const
{
    for (int32_t i = 0; i < mCount; ++i) {
        BDynamicProperty* p = static_cast<BDynamicProperty*>(mItems[i]);
        if (!p) {
            PB_CallAssert_(kBPropertyRegisteryFile, __LINE__);
            continue;
        }
        if (p->GetID() == id)
            return i;
    }
    return -1;
}

BDynamicProperty* BPropertyRegistery::GetProperty(unsigned int id) const
{
    int32_t i = GetIdxFromName(id);
    return i >= 0 ? static_cast<BDynamicProperty*>(mItems[i]) : nullptr;
}

bool BPropertyRegistery::HasProperty(unsigned int id, bool) const
{
    return GetIdxFromName(id) >= 0;
}

bool BPropertyRegistery::SetProperty(unsigned int id, BDynamicProperty* property)
{
    if (!property)
        return false;
    return GetIdxFromName(id) >= 0;
}

BDynamicProperty* BPropertyRegistery::GetEntryByIdx(unsigned int i) const
{
    // The index is unsigned, so a negative value passed in turns into a huge one and yields null.
    if (i >= static_cast<unsigned int>(mCount))
        return nullptr;
    return static_cast<BDynamicProperty*>(mItems[i]);
}

bool BPropertyRegistery::AttachProperty(BDynamicProperty* p, bool replace)
{
    if (!p) {
        PB_CallAssert_(kBPropertyRegisteryFile, __LINE__);
        return false;
    }
    int32_t existing = GetIdxFromName(p->GetID());
    if (existing < 0) {
        if (Add(p) < 0) {
            PB_CallAssert_(kBPropertyRegisteryFile, __LINE__);
            return false;
        }
        // The property is already in the list here. False from Initialize therefore leaves it
        // attached and owned by the registry, unlike the false returns above, after which the
        // caller still owns it.
        return p->Initialize(mOwner);
    }
    if (!replace) {
        PB_CallAssert_(kBPropertyRegisteryFile, __LINE__);
        return false;
    }
    // The caller hands p over and keeps no pointer to it: p takes the old entry's slot (keeping
    // the attachment order) and the old property is terminated and released.
    BDynamicProperty* old = static_cast<BDynamicProperty*>(mItems[existing]);
    old->Terminate(mOwner);
    old->Release();
    mItems[existing] = p;
    return p->Initialize(mOwner);
}

bool BPropertyRegistery::RemoveProperty(unsigned int id)
{
    int32_t i = GetIdxFromName(id);
    if (i < 0)
        return false;
    BDynamicProperty* p = static_cast<BDynamicProperty*>(mItems[i]);
    // The result is saved because the property may be gone after Release. A false Terminate does
    // not stop the removal.
    bool result = p->Terminate(mOwner);
    p->Release();
    RemoveAt(i);
    return result;
}

void BPropertyRegistery::SaveAll(BFile* file, void* context)
{
    for (int32_t i = 0; i < mCount; ++i) {
        BDynamicProperty* p = static_cast<BDynamicProperty*>(mItems[i]);
        if (p)
            p->Write(file, context);
    }
}

void BPropertyRegistery::PurgeAll()
{
    // Two passes: no property is released here until each one has been terminated, so a Terminate
    // can still reach the others.
    for (int32_t i = 0; i < mCount; ++i) {
        BDynamicProperty* p = static_cast<BDynamicProperty*>(mItems[i]);
        if (!p) {
            PB_CallAssert_(kBPropertyRegisteryFile, __LINE__);
        } else if (!p->Terminate(mOwner)) {
            PB_CallAssert_(kBPropertyRegisteryFile, __LINE__);
        }
    }
    for (int32_t i = 0; i < mCount; ++i) {
        BDynamicProperty* p = static_cast<BDynamicProperty*>(mItems[i]);
        if (p)
            p->Release();
    }
    // Frees the slots and sets the count to 0; a later attach allocates again.
    Resize(0, false);
}
