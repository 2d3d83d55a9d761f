// RV_StringList: an ordered, growable list of string values with search, insertion and sorting.
// Owns its array of RV_String slots; the first Count() are entries, the rest are spare and keep
// their storage for reuse. Entries are copies of the texts given, never pointers to them.
#pragma once

#include "rv_base/rv_string.h"

class RV_StringList {
public:
    // Empty list with 4 spare strings.
    RV_StringList();
    // Copy: the same entries in an array of the same capacity.
    RV_StringList(const RV_StringList& other);
    RV_StringList(RV_StringList&& other) noexcept;
    RV_StringList& operator=(const RV_StringList& other);
    RV_StringList& operator=(RV_StringList&& other) noexcept;
    // Destroys all strings.
    virtual ~RV_StringList();

    int Count() const { return mCount; }
    // The text at index; "" outside 0..Count()-1. Valid until the list changes.
    const char* operator[](int index) const;

    // Appends a copy of text (nullptr gives an empty entry); a full list doubles its capacity first.
    void Add(const char* text);
    // Inserts a copy of text before position index when 0 <= index < Count(); otherwise appends.
    void Add(const char* text, int index);
    // Appends unless an equal string is already in the list.
    void AddIfUnique(const char* text);
    // Replaces the text at index; outside 0..Count()-1 is ignored.
    void ReplaceAt(int index, const char* text);
    // Removes the entry at index, moving the later ones down; outside 0..Count()-1 is ignored.
    void RemoveAt(int index);
    // Removes n entries from start, the range clipped to the list.
    void RemoveRange(int start, int n);
    // Position of the first entry equal to text (byte-wise, case-sensitive), or -1.
    int IndexOf(const char* text) const;
    bool Contains(const char* text) const { return IndexOf(text) >= 0; }
    // Ascending byte order (unsigned, as RV_String's operator<); equal entries keep their order.
    void Sort();
    // Moves the entries into a new array of the given capacity (never fewer slots than entries).
    void ExpandList(int capacity);
    // Count 0; the strings stay allocated for reuse.
    void Clear() { mCount = 0; }

protected:
    int mCount;           // entries
    int mCapacity;        // slots allocated
    RV_String* mStrings;  // owns mCapacity slots
};
