/*
 * Keeps a named set of frame ranges, one range per entry, and writes it out as text. A range given
 * for an actor is spread over its visible, non-meta channels, so adding, removing and testing come
 * down to finding one channel's entry. Each entry registers as a dependent of its object and
 * stores the object's and owner's names; when the object is deleted the entry stays, unbound,
 * until a lookup by name binds it again. The set owns its entries and its name and value
 * attributes.
 */
#include "QEngine/QEAnimSet.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QESceneObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char kQEAnimSetSrc[] = "QEngine/QEAnimSet";

// A name too long for the buffer is cut to size - 1 characters and terminated; null becomes empty
// text.
void CopyName(char* out, size_t size, const char* name)
{
    std::snprintf(out, size, "%s", name != nullptr ? name : "");
}

// The actor owning a channel-kind object; null when it has none (or is no channel).
QEActor3D* OwnerOf(QESceneObject* object)
{
    QEParm* channel = dynamic_cast<QEParm*>(object);
    return channel != nullptr ? channel->GetActor() : nullptr;
}

// Removes element i of a list, shrinking its storage to the count when that falls below half.
template <class T>
void RemoveShrinking(BArray<T>& list, int32_t i)
{
    // With a capacity of 12, dropping from 7 elements to 6 keeps the storage, and dropping to 5
    // shrinks it to 5.
    list.RemoveAt(i);
    if (list.Count() < list.Capacity() / 2)
        list.Resize(list.Count(), true);
}

}  // namespace

// All bits of the kind must be set; a partial overlap does not count.
bool QEAnimSetIsActorKind(const QESceneObject* object)
{
    return object != nullptr && (object->GetType() & QESceneObject::kActorKind) == QESceneObject::kActorKind;
}

bool QEAnimSetIsChannelKind(const QESceneObject* object)
{
    return object != nullptr && (object->GetType() & QESceneObject::kParmKind) == QESceneObject::kParmKind;
}

// ==== entries ====================================================================================

QEAnimSetEntry::QEAnimSetEntry()
    : mObjectName{}, mOwnerName{}, mObject(nullptr), mFirstFrame(0), mLastFrame(0)
{}

QEAnimSetEntry::QEAnimSetEntry(const QEAnimSetEntry& other) : QEAnimSetEntry()
{
    CopyFrom(other);
}

QEAnimSetEntry& QEAnimSetEntry::operator=(const QEAnimSetEntry& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

QEAnimSetEntry::~QEAnimSetEntry()
{
    SetObject(nullptr);
}

void QEAnimSetEntry::CopyFrom(const QEAnimSetEntry& other)
{
    if (this == &other)
        return;
    SetObject(other.mObject);
    // Copied after SetObject, which fills the names from the live object. The source's stored
    // names must win, and they are the only link left when its object is gone.
    CopyName(mObjectName, sizeof mObjectName, other.mObjectName);
    CopyName(mOwnerName, sizeof mOwnerName, other.mOwnerName);
    mFirstFrame = other.mFirstFrame;
    mLastFrame = other.mLastFrame;
}

// Binding null drops the object but leaves both names as they were, which lets FindObjectIndex
// bind the entry again later. For a channel the owner name is its actor's; any other object stores
// its own name twice.
void QEAnimSetEntry::SetObject(QESceneObject* object)
{
    if (object == mObject)
        return;
    if (mObject != nullptr)
        mObject->RemoveDependent(this);
    mObject = object;
    if (object == nullptr)
        return;
    object->AddDependent(this);
    CopyName(mObjectName, sizeof mObjectName, object->GetInternalName());
    if (QEAnimSetIsChannelKind(object)) {
        QEActor3D* owner = OwnerOf(object);
        CopyName(mOwnerName, sizeof mOwnerName, owner != nullptr ? owner->GetInternalName() : "");
    } else {
        CopyName(mOwnerName, sizeof mOwnerName, object->GetInternalName());
    }
}

// Drops the pointer before it dangles; the names and frames remain, so the range survives the
// object.
void QEAnimSetEntry::DeletingProvider(BDependentProvider* provider)
{
    if (provider != nullptr && provider == static_cast<BDependentProvider*>(mObject))
        SetObject(nullptr);
    BDependentProvider::DeletingProvider(provider);
}

// An entry holds one unbroken range, so a gap is swallowed: 1..5 widened by 10..12 becomes 1..12.
void QEAnimSetEntry::IncludeRange(int first, int last)
{
    mFirstFrame = std::min<int32_t>(mFirstFrame, first);
    mLastFrame = std::max<int32_t>(mLastFrame, last);
}

// Both ends are inclusive. From 0..10, removing 0..4 leaves 5..10 and removing 8..12 leaves 0..7.
// Removing 3..5 changes nothing, as one entry cannot hold two pieces. Removing 0..10 moves the
// start to 11, past the end, so both frames become -1 and the result is -1, which makes
// RemoveObjectRange delete the entry. Without overlap the result is 0.
int QEAnimSetEntry::RemoveRange(int first, int last)
{
    int32_t f = mFirstFrame, l = mLastFrame;
    if (l < first || last < f)
        return 0;
    if (f >= first)
        f = last + 1;
    if (l >= f && last >= l)
        l = first - 1;
    int result = -1;
    if (l >= f) {
        result = f == -1 || l == -1 ? -1 : 0;
    } else {
        f = -1;
        l = -1;
    }
    mFirstFrame = f;
    mLastFrame = l;
    return result;
}

// An entry without a live object writes nothing, nor does a channel without an actor; the result
// is 0 in every case.
int QEAnimSetEntry::WriteAnimSetEntry(BFile* file)
{
    if (file == nullptr || mObject == nullptr)
        return 0;
    if (QEAnimSetIsActorKind(mObject)) {
        file->printf("\t\t\tactor %d %d %s\n", mFirstFrame, mLastFrame, mObject->GetInternalName());
    } else if (QEAnimSetIsChannelKind(mObject)) {
        if (QEActor3D* owner = OwnerOf(mObject))
            file->printf("\t\t\tparm %d %d %s\n\t\t\t\t\t%s\n", mFirstFrame, mLastFrame,
                         owner->GetInternalName(), mObject->GetInternalName());
    }
    return 0;
}

// ==== sets =======================================================================================

QEAnimSet::QEAnimSet(QEScene* scene) : mName{}, mEntries(4, 4), mAttributes(8, 4), mScene(scene)
{
    AddAttribute("Clamp", "0");
}

QEAnimSet::QEAnimSet(const QEAnimSet& other)
    : mName{}, mEntries(4, 4), mAttributes(8, 4), mScene(other.mScene)
{
    CopyFrom(other);
}

QEAnimSet& QEAnimSet::operator=(const QEAnimSet& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

QEAnimSet::~QEAnimSet()
{
    ClearSets();
    ClearAttributes();
}

void QEAnimSet::SetName(const char* name)
{
    CopyName(mName, sizeof mName, name);
}

// Hidden and meta channels are passed over, so a range given to an actor does not reach them. An
// object that is no actor, or has no channel list, leads to no calls.
template <class Fn>
void QEAnimSet::ForEachSetChannel(QESceneObject* actorObject, Fn fn)
{
    QEActor3D* actor = dynamic_cast<QEActor3D*>(actorObject);
    BDynamicArray<QESceneObject*>* list = actor != nullptr ? actor->GetParmList() : nullptr;
    if (list == nullptr)
        return;
    // A copy: the callback may change the set, never the actor's list, but stay safe either way.
    std::vector<QEParm*> channels;
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (QEParm* p = dynamic_cast<QEParm*>(list->NthItem(i)))
            if (!p->IsHidden() && !p->IsMetaParm())
                channels.push_back(p);
    for (QEParm* p : channels)
        fn(p);
}

// Returns the first match in list order, or -1. A bound entry matches by pointer, or for an actor
// when its channel belongs to that actor. An unbound entry matches by stored names, and a channel
// needs both its own and its actor's name to agree. A name match binds the entry to the object, so
// even a lookup can change the set.
int QEAnimSet::FindObjectIndex(QESceneObject* object)
{
    if (object == nullptr)
        return -1;
    const bool isActor = QEAnimSetIsActorKind(object);
    const bool isChannel = QEAnimSetIsChannelKind(object);
    const char* name = object->GetInternalName();
    QEActor3D* owner = isChannel ? OwnerOf(object) : nullptr;
    for (int32_t i = 0; i < mEntries.Count(); ++i) {
        QEAnimSetEntry* entry = mEntries[i];
        if (entry->mObject == object)
            return i;
        if (entry->mObject != nullptr) {
            QEActor3D* entryOwner =
                QEAnimSetIsChannelKind(entry->mObject) ? OwnerOf(entry->mObject) : nullptr;
            if (isActor && entryOwner != nullptr && static_cast<QESceneObject*>(entryOwner) == object)
                return i;
            continue;
        }
        if (name == nullptr || name[0] == '\0')
            continue;
        const bool matches = isActor ? strInternalNameMatch(entry->mOwnerName, name)
                             : isChannel
                                 ? owner != nullptr &&
                                       strInternalNameMatch(entry->mOwnerName, owner->GetInternalName()) &&
                                       strInternalNameMatch(entry->mObjectName, name)
                                 : false;
        if (matches) {
            entry->SetObject(object);
            return i;
        }
    }
    return -1;
}

// An object already listed has its range widened instead of getting a second entry. The result is
// 0 even when memory runs out and nothing is added.
int QEAnimSet::AddSingleObjectRange(QESceneObject* object, int first, int last)
{
    const int index = FindObjectIndex(object);
    if (index >= 0) {
        mEntries[index]->IncludeRange(first, last);
        return 0;
    }
    QEAnimSetEntry* entry = new (std::nothrow) QEAnimSetEntry();
    if (entry == nullptr)
        return 0;
    entry->mFirstFrame = first;
    entry->mLastFrame = last;
    entry->SetObject(object);
    if (!mEntries.Append(entry))
        delete entry;
    return 0;
}

int QEAnimSet::AddObjectRange(QESceneObject* object, int first, int last)
{
    if (QEAnimSetIsChannelKind(object))
        AddSingleObjectRange(object, first, last);
    else if (QEAnimSetIsActorKind(object))
        ForEachSetChannel(object, [&](QEParm* p) { AddSingleObjectRange(p, first, last); });
    return 0;
}

// Deleted before its slot is removed, since the list then no longer has the pointer. Later entries
// move down by one, so indices found earlier must not be reused.
void QEAnimSet::RemoveEntryAt(int i)
{
    delete mEntries[i];
    RemoveShrinking(mEntries, i);
}

int QEAnimSet::RemoveObjectRange(QESceneObject* object, int first, int last)
{
    auto removeFrom = [&](QESceneObject* channel) {
        const int index = FindObjectIndex(channel);
        if (index < 0)
            return;
        QEAnimSetEntry* entry = mEntries[index];
        if (entry->RemoveRange(first, last) == -1 || entry->mFirstFrame == -1 || entry->mLastFrame == -1)
            RemoveEntryAt(index);
    };
    if (QEAnimSetIsChannelKind(object))
        removeFrom(object);
    else if (QEAnimSetIsActorKind(object))
        ForEachSetChannel(object, [&](QEParm* p) { removeFrom(p); });
    return 0;
}

// Counts from 1, while DeleteEntry counts from 0: NthEntry(1) and DeleteEntry(0) address the same
// entry.
QEAnimSetEntry* QEAnimSet::NthEntry(int n) const
{
    PB_ASSERT(n >= 1 && n <= mEntries.Count(), kQEAnimSetSrc);
    return n >= 1 && n <= mEntries.Count() ? mEntries[n - 1] : nullptr;
}

void QEAnimSet::DeleteEntry(int i)
{
    PB_ASSERT(i >= 0 && i < mEntries.Count(), kQEAnimSetSrc);
    if (i >= 0 && i < mEntries.Count())
        RemoveEntryAt(i);
}

void QEAnimSet::ClearSets()
{
    for (int32_t i = 0; i < mEntries.Count(); ++i)
        delete mEntries[i];
    mEntries.RemoveAll();
}

// Tests each range by itself, ends included: with 1..5 and 10..12, frame 7 is not included
// although GetFrameRange gives 1..12.
bool QEAnimSet::IncludesFrame(long frame) const
{
    for (int32_t i = 0; i < mEntries.Count(); ++i)
        if (mEntries[i]->mFirstFrame <= frame && frame <= mEntries[i]->mLastFrame)
            return true;
    return false;
}

bool QEAnimSet::IncludesObjectFrame(QESceneObject* object, long frame)
{
    // When no entry covers the frame, the lookups below, which may compare names and bind entries,
    // are not needed.
    if (!IncludesFrame(frame))
        return false;
    auto includes = [&](QESceneObject* channel) {
        const int index = FindObjectIndex(channel);
        return index >= 0 && mEntries[index]->mFirstFrame <= frame && frame <= mEntries[index]->mLastFrame;
    };
    if (QEAnimSetIsActorKind(object)) {
        bool found = false;
        ForEachSetChannel(object, [&](QEParm* p) { found = found || includes(p); });
        return found;
    }
    return QEAnimSetIsChannelKind(object) && includes(object);
}

// With no entries both frames are 0 and the result is -1, which tells that case apart from a real
// range 0..0.
int QEAnimSet::GetFrameRange(int* first, int* last) const
{
    int lo = 0, hi = 0;
    for (int32_t i = 0; i < mEntries.Count(); ++i) {
        lo = i == 0 ? mEntries[i]->mFirstFrame : std::min<int>(lo, mEntries[i]->mFirstFrame);
        hi = i == 0 ? mEntries[i]->mLastFrame : std::max<int>(hi, mEntries[i]->mLastFrame);
    }
    if (first != nullptr)
        *first = lo;
    if (last != nullptr)
        *last = hi;
    return mEntries.Count() > 0 ? 0 : -1;
}

void QEAnimSet::SetFirstFrame(int frame)
{
    for (int32_t i = 0; i < mEntries.Count(); ++i)
        mEntries[i]->mFirstFrame = frame;
}

void QEAnimSet::SetLastFrame(int frame)
{
    for (int32_t i = 0; i < mEntries.Count(); ++i)
        mEntries[i]->mLastFrame = frame;
}

// Ranges 1..5 and 10..12 both become 1..12; an empty set is left alone.
void QEAnimSet::UnifyRanges()
{
    int first = 0, last = 0;
    if (GetFrameRange(&first, &last) != 0)
        return;
    SetFirstFrame(first);
    SetLastFrame(last);
}

// ==== attributes =================================================================================

int QEAnimSet::AddAttribute(const char* name, const char* value)
{
    // A known name, compared with case, gets its value replaced and the count stays the same. A
    // null name skips the search and is appended as an empty one. On a new set, adding "Clamp"
    // again returns 1 and adding another name returns 2; -1 means it could not be stored.
    const char* text = value != nullptr ? value : "";
    for (int32_t i = 0; name != nullptr && i < mAttributes.Count(); ++i) {
        if (std::strcmp(mAttributes[i]->name.CStr(), name) == 0) {
            mAttributes[i]->value = text;
            return mAttributes.Count();
        }
    }
    QEAttributeValue* attribute = new (std::nothrow) QEAttributeValue();
    if (attribute == nullptr)
        return -1;
    attribute->name = name != nullptr ? name : "";
    attribute->value = text;
    if (!mAttributes.Append(attribute)) {
        delete attribute;
        return -1;
    }
    return mAttributes.Count();
}

bool QEAnimSet::GetAttribute(const char* name, char* value) const
{
    if (name == nullptr || value == nullptr)
        return false;
    for (int32_t i = 0; i < mAttributes.Count(); ++i) {
        if (std::strcmp(mAttributes[i]->name.CStr(), name) == 0) {
            std::strcpy(value, mAttributes[i]->value.CStr());
            return true;
        }
    }
    return false;
}

QEAttributeValue* QEAnimSet::NthAttribute(int n) const
{
    PB_ASSERT(n >= 1 && n <= mAttributes.Count(), kQEAnimSetSrc);
    return n >= 1 && n <= mAttributes.Count() ? mAttributes[n - 1] : nullptr;
}

// Counts from 0, where NthAttribute counts from 1; an index out of range gives false without an
// assertion.
bool QEAnimSet::DelAttribute(int i)
{
    if (i < 0 || i >= mAttributes.Count())
        return false;
    delete mAttributes[i];
    RemoveShrinking(mAttributes, i);
    return true;
}

void QEAnimSet::ClearAttributes()
{
    for (int32_t i = 0; i < mAttributes.Count(); ++i)
        delete mAttributes[i];
    mAttributes.RemoveAll();
}

// Without the self check, ClearSets would delete the very entries about to be copied. Entries are
// duplicated, not shared, because each registers itself with its object and is deleted by its own
// set. One that cannot be allocated is left out.
void QEAnimSet::CopyFrom(const QEAnimSet& other)
{
    if (this == &other)
        return;
    mScene = other.mScene;
    SetName(other.mName);
    ClearSets();
    for (int32_t i = 0; i < other.mEntries.Count(); ++i) {
        QEAnimSetEntry* entry = new (std::nothrow) QEAnimSetEntry(*other.mEntries[i]);
        if (entry != nullptr && !mEntries.Append(entry))
            delete entry;
    }
    ClearAttributes();
    for (int32_t i = 0; i < other.mAttributes.Count(); ++i)
        AddAttribute(other.mAttributes[i]->name.CStr(), other.mAttributes[i]->value.CStr());
}

// Attributes come before the entries, inside the same braces. Unbound entries leave no trace in
// the text, so their ranges are not saved.
int QEAnimSet::WriteAnimSet(BFile* file)
{
    if (file == nullptr)
        return 0;
    file->printf("\t\tanimSet %s\n\t\t\t{\n", mName);
    for (int32_t i = 0; i < mAttributes.Count(); ++i)
        file->printf("\t\t\tattrib %s\n\t\t\t\t%s\n", mAttributes[i]->name.CStr(),
                     mAttributes[i]->value.CStr());
    for (int32_t i = 0; i < mEntries.Count(); ++i)
        mEntries[i]->WriteAnimSetEntry(file);
    file->printf("\t\t\t}\n");
    return 0;
}
