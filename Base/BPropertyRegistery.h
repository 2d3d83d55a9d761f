// BDynamicProperty and BPropertyRegistery: optional extensions an actor carries, keyed by a
// 32-bit id (four characters packed), and the per-actor list of them. The registry owns its
// properties (released by PurgeAll and its destructor) and borrows its owner, which it passes
// to Initialize and Terminate. Properties stay in the order of attachment; lookups are linear
// and the first property with an id wins.
#pragma once

#include "Base/BPtrArray.h"

#include <cstdint>

class BFile;

class BDynamicProperty {
public:
    explicit BDynamicProperty(uint32_t id) : mID(id) {}
    BDynamicProperty(const BDynamicProperty&) = delete;
    BDynamicProperty& operator=(const BDynamicProperty&) = delete;
    virtual ~BDynamicProperty() { mID = 0; }

    // Prepares the property for its owner; true by default.
    virtual bool Initialize(void* owner);
    // Tears it down again; true by default.
    virtual bool Terminate(void* owner);
    // Destroys the property (through the virtual destructor by default).
    virtual void Release();
    // Writes the property into a token file; nothing by default.
    virtual void Write(BFile* file, void* context);

    uint32_t GetID() const { return mID; }

protected:
    uint32_t mID;
};

class BPropertyRegistery : public BPtrArray {
public:
    explicit BPropertyRegistery(void* owner);
    // PurgeAll, then the array's destructor.
    ~BPropertyRegistery() override;

    virtual bool HasProperty(unsigned int id, bool flag) const;
    virtual BDynamicProperty* GetProperty(unsigned int id) const;
    // False for a null property; otherwise whether the id is registered. Changes nothing.
    virtual bool SetProperty(unsigned int id, BDynamicProperty* property);

    // Appends p and returns p->Initialize(owner) when its id is not registered. With the id
    // registered: without `replace`, reported and false (p not attached, the caller keeps it);
    // with `replace`, p takes the registered property's place (see the .cpp).
    bool AttachProperty(BDynamicProperty* p, bool replace);
    // Terminates, releases and removes the first property with the id; the Terminate result, or
    // false when none has it.
    bool RemoveProperty(unsigned int id);
    BDynamicProperty* GetEntryByName(unsigned int id) const { return GetProperty(id); }
    // The 0-based index of the first property with the id, or -1.
    int32_t GetIdxFromName(unsigned int id) const;
    // The property at index i, or null when i is not below the count.
    BDynamicProperty* GetEntryByIdx(unsigned int i) const;
    // Write(file, context) on every property in order.
    void SaveAll(BFile* file, void* context);
    // Terminate on every property, then Release on every property, then empties the list.
    void PurgeAll();

    void* GetOwner() const { return mOwner; }

private:
    void* mOwner;  // borrows
};
