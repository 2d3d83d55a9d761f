// QEAnimSet: a named selection of a scene's animation: entries (a channel or actor with an
// inclusive frame range) and named text attributes, written as one "animSet" block of the doc
// block. Owns its entries and attributes; borrows the scene and, through each entry, its object.
//
// Kinds are told by type-id bits: all of 0x40000 is an actor, all of 0x80000 a channel; each
// operation says which test comes first, and an object passing both takes that branch.
#pragma once

#include "Base/BArray.h"
#include "Base/BDependentProvider.h"
#include "Base/BPString.h"

#include <cstdint>

class BFile;
class QEScene;
class QESceneObject;

// One attribute of a set: names compare case-sensitively and occur once per set.
struct QEAttributeValue {
    BPString name;
    BPString value;
};

// One object of a set with its inclusive frame range; depends on its object, and keeps the names
// when the object goes so that an equally named object can be bound again.
class QEAnimSetEntry : public BDependentProvider {
public:
    QEAnimSetEntry();
    QEAnimSetEntry(const QEAnimSetEntry& other);
    QEAnimSetEntry& operator=(const QEAnimSetEntry& other);
    ~QEAnimSetEntry() override;

    // Names, object (registered as its dependent) and range.
    void CopyFrom(const QEAnimSetEntry& other);
    // Takes the object and its names (a channel's owner name is its actor's internal name); null
    // keeps the names.
    void SetObject(QESceneObject* object);
    void DeletingProvider(BDependentProvider* provider) override;
    // Widens the range over first..last.
    void IncludeRange(int first, int last);
    // Cuts first..last off an end of the range (a removal strictly inside leaves it whole); -1
    // when the range became empty (both bounds -1) or a bound is -1, else 0.
    int RemoveRange(int first, int last);
    // The "actor" or "parm" line, nothing without an object; always 0.
    int WriteAnimSetEntry(BFile* file);

    char mObjectName[32];    // internal name of the object
    char mOwnerName[32];     // a channel's actor's internal name; an actor's own
    QESceneObject* mObject;  // borrows; null once the object was deleted
    int32_t mFirstFrame;     // inclusive, frames; both -1: emptied
    int32_t mLastFrame;
};

class QEAnimSet {
public:
    static constexpr int kNameSize = 128;  // at most 127 characters

    // Empty name, no entries, the attribute "Clamp" = "0".
    explicit QEAnimSet(QEScene* scene);
    QEAnimSet(const QEAnimSet& other);
    QEAnimSet& operator=(const QEAnimSet& other);
    ~QEAnimSet();

    // Widens the object's entry, or appends a new one; 0.
    int AddSingleObjectRange(QESceneObject* object, int first, int last);
    // A channel (tested first) as itself; an actor as each of its visible, non-meta channels;
    // others ignored; 0.
    int AddObjectRange(QESceneObject* object, int first, int last);
    // RemoveRange on the entry (or an actor's channels' entries), destroying emptied ones; 0.
    int RemoveObjectRange(QESceneObject* object, int first, int last);
    // Position from 0 of the object's entry, -1 when none; binds an object-less entry whose names
    // match it.
    int FindObjectIndex(QESceneObject* object);
    // Entry n counted from 1; null (told to the assertion hook) outside 1..count.
    QEAnimSetEntry* NthEntry(int n) const;
    // Destroys entry i counted from 0; outside 0..count-1 told to the assertion hook, no change.
    void DeleteEntry(int i);
    void ClearSets();
    bool IncludesFrame(long frame) const;
    bool IncludesObjectFrame(QESceneObject* object, long frame);
    // Smallest first and largest last frame over the entries: 0, or (no entries) 0, 0 and -1.
    int GetFrameRange(int* first, int* last) const;
    void SetFirstFrame(int frame);
    void SetLastFrame(int frame);
    // Every entry gets the whole set's range.
    void UnifyRanges();
    // The count of attributes, or -1 when a new one cannot be made (nothing changed).
    int AddAttribute(const char* name, const char* value);
    // Copies the value into the caller's buffer; false for null pointers or an absent name.
    bool GetAttribute(const char* name, char* value) const;
    // Attribute n counted from 1; null (told to the assertion hook) outside 1..count.
    QEAttributeValue* NthAttribute(int n) const;
    // Removes attribute i counted from 0; false outside 0..count-1.
    bool DelAttribute(int i);
    void ClearAttributes();
    void CopyFrom(const QEAnimSet& other);
    // The "animSet" block: 0.
    int WriteAnimSet(BFile* file);

    int32_t NumEntries() const { return mEntries.Count(); }
    int32_t NumAttributes() const { return mAttributes.Count(); }
    const char* GetName() const { return mName; }
    // Cut to 127 characters; null gives an empty name.
    void SetName(const char* name);

    char mName[kNameSize];
    BArray<QEAnimSetEntry*> mEntries;       // owns
    BArray<QEAttributeValue*> mAttributes;  // owns
    QEScene* mScene;                        // borrows

private:
    // Entry i destroyed, the gap closed, capacity shrunk to the count below half of it.
    void RemoveEntryAt(int i);
    // The channels of an actor that sets act on: neither hidden nor meta.
    template <class Fn>
    static void ForEachSetChannel(QESceneObject* actor, Fn fn);
};

// The object is of the actor kind (all bits of 0x40000) or the channel kind (0x80000).
bool QEAnimSetIsActorKind(const QESceneObject* object);
bool QEAnimSetIsChannelKind(const QESceneObject* object);
