// BArrayString: the 3D engine's growable array of strings, optionally kept in strcmp order.
// Owns its slot storage and one reference to each string's buffer; adding, moving and sorting
// move references, never characters.
#pragma once

#include "Base/BString.h"

#include <cstdint>

class BArrayString {
public:
    typedef int (*CompareFunction)(const BString& a, const BString& b);

    explicit BArrayString(bool sorted = false);
    BArrayString(const BArrayString& other);
    BArrayString& operator=(const BArrayString& other);
    ~BArrayString();

    void Copy(const BArrayString& other);

    // The index at which s now stands: the end of an unsorted array, the binary-search place of a
    // sorted one (before an equal string already present).
    uint32_t Add(const BString& s);
    // Puts s at `index` (at most Count()); a larger index is reported and ignored.
    void Insert(const BString& s, uint32_t index);
    void RemoveAt(uint32_t index);
    void Remove(uint32_t index) { RemoveAt(index); }
    void Remove(const char* text);

    // Index of a string equal to `text`, -1 when absent. A sorted array searches by halving with
    // strcmp and ignores both flags.
    int Index(const char* text, bool caseSensitive = true, bool fromEnd = false) const;
    // Index of the first string containing `text`, -1 when none.
    int SubStrIndex(const char* text) const;

    bool operator==(const BArrayString& other) const;
    bool operator!=(const BArrayString& other) const { return !(*this == other); }

    void Sort(bool descending = false);
    void Sort(CompareFunction compare);
    void DoSort();

    void Alloc(uint32_t n);
    void Grow();
    void Shrink();
    void Free();
    void Empty();
    void Clear();

    uint32_t Count() const { return mCount; }
    uint32_t GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mCount == 0; }
    bool IsSorted() const { return mSorted; }
    // The string at `index`; an index at or beyond Count() is reported and reads as empty.
    const BString& Item(uint32_t index) const;
    const BString& operator[](uint32_t index) const { return Item(index); }

private:
    void SortWith(bool ascending, CompareFunction compare);

    uint32_t mCapacity;
    uint32_t mCount;
    BString* mItems;  // owns: mCapacity slots from new[], null without storage
    bool mSorted;     // fixed for the array's lifetime
};
