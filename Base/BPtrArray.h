// BPtrArray: growable array of untyped pointers, counted from 0. Owns its slot storage, never
// what the pointers point to.
//
// Growth (Resize): to at least the requested size and at least capacity + step, the step being
// growBy, or with growBy 0 count / 8 clamped to 4..1,024. Range and argument violations are
// reported to the assertion hook and the call then does nothing harmful (no slot outside the
// storage is read or written).
#pragma once

#include <cstdint>

class BPtrArray {
public:
    BPtrArray(int32_t initialCapacity, int32_t growBy);
    BPtrArray(const BPtrArray&) = delete;
    BPtrArray& operator=(const BPtrArray&) = delete;
    virtual ~BPtrArray();

    // The pointer in slot i; null when the array is empty or i is out of range (reported).
    void* GetAt(int32_t i) const;
    // The address of slot i; null when i is out of range (reported).
    void** ElementAt(int32_t i);
    void SetAt(int32_t i, void* p);
    // Stores p in slot i (0 <= i <= count), growing the storage as needed; the count stays.
    void SetAtGrow(int32_t i, void* p);
    // Appends p; the 0-based index of the new element, or -1 when no storage could be had.
    int32_t Add(void* p);
    // Inserts n copies of p at index i (0 <= i <= count, n >= 1).
    void InsertAt(int32_t i, void* p, int32_t n = 1);
    // Inserts all of other's pointers, in their order, at index i.
    void InsertAt(int32_t i, BPtrArray* other);
    void RemoveAt(int32_t i, int32_t n = 1);
    // Removes the first slot equal to p; true when p was present.
    bool Remove(void* p);
    // The lowest index whose slot equals p, or -1.
    virtual int32_t FindItemIndex(void* p) const;
    // Appends all of other's pointers; the count before appending.
    int32_t Append(const BPtrArray& other);
    // Makes this array hold exactly other's pointers.
    void Copy(const BPtrArray& other);
    void FreeExtra();
    bool Resize(int32_t n, bool keep = true);
    void AssertValid() const;

    int32_t GetCount() const { return mCount; }
    int32_t GetCapacity() const { return mCapacity; }
    int32_t GetGrowBy() const { return mGrowBy; }
    bool IsEmpty() const { return mCount == 0; }
    void* const* GetData() const { return mItems; }

protected:
    bool ValidIndex(int32_t i) const { return i >= 0 && i < mCount; }

    void** mItems;      // owns: mCapacity slots from new[], null without storage
    int32_t mCount;     // slots in use, 0 .. count - 1
    int32_t mCapacity;  // slots allocated
    int32_t mGrowBy;    // growth step; 0 selects the automatic step
};
