// BVoidPtrArray: the engine's list of untyped pointers with positions counted from 1, ordering
// moves, predicate searches and for-each calls; BVoidPtrArrayIterator steps through one by
// position. Neither owns what the pointers point to.
#pragma once

#include "Base/BPtrArray.h"

#include <cstdint>

class BVoidPtrArray : public BPtrArray {
public:
    typedef unsigned char (*Predicate)(void* item);
    typedef unsigned char (*Predicate1)(void* item, void* data);
    typedef void (*Action)(void* item);
    typedef void (*Action1)(void* item, void* data);

    // An empty list with room for n pointers and the growth step 8.
    explicit BVoidPtrArray(int16_t n = 8);
    // Room for 8, step 8, then a copy of other's pointers.
    BVoidPtrArray(const BVoidPtrArray& other);
    ~BVoidPtrArray() override;

    // A new list (room 8, step 8) with the same pointers; the caller owns it.
    virtual BVoidPtrArray* Copy() const;
    using BPtrArray::Copy;

    // Append; the 0-based index of the new element.
    int32_t Add(void* p) { return BPtrArray::Add(p); }
    int32_t Append(void* p) { return BPtrArray::Add(p); }
    using BPtrArray::Append;
    void Prepend(void* p) { BPtrArray::InsertAt(0, p, 1); }
    // Inserts so that p takes position n (1 .. count + 1).
    void InsertAt(void* p, int32_t n);
    using BPtrArray::InsertAt;
    void InsertAfter(void* p, void* after);
    using BPtrArray::Remove;
    void DeleteItem(int32_t n);
    void SetArrayItem(void* p, int32_t n);

    void BringFront(void* p);
    void SendBack(void* p);
    void MoveUp(void* p);
    void MoveDown(void* p);
    void MoveToIndex(void* p, int32_t n);

    // 1-based position of the first occurrence, 0 when absent.
    int32_t FindIndex(void* p) const { return FindItemIndex(p) + 1; }
    bool Includes(void* p) const { return FindItemIndex(p) >= 0; }
    // The element at position n; null outside 1 .. count.
    void* NthItem(int32_t n) const { return (n < 1 || n > mCount) ? nullptr : mItems[n - 1]; }
    void* FirstItem() const { return mCount ? mItems[0] : nullptr; }
    void* LastItem() const { return mCount ? mItems[mCount - 1] : nullptr; }
    int32_t Count() const { return mCount; }

    void* FindItem(Predicate fn) const;
    void* FirstSuccess(Predicate fn) const { return FindItem(fn); }
    void* FindItem1(Predicate1 fn, void* data) const;
    void* FirstSuccess1(Predicate1 fn, void* data) const { return FindItem1(fn, data); }
    void* LastSuccess(Predicate fn) const;
    void* LastSuccess1(Predicate1 fn, void* data) const;

    // Calls fn for positions 1 .. count in order, re-reading the count and the storage before
    // each call: appended elements are visited, removing the visited one skips the next.
    void DoForEach(Action fn);
    void DoForEach1(Action1 fn, void* data);
};

// Steps through a list by 1-based position. The list is borrowed; a backward iterator takes its
// start from the count at construction, so the list must not shrink before the first Next.
class BVoidPtrArrayIterator {
public:
    // start -1: backward from the last position; any other value: forward from position 1.
    BVoidPtrArrayIterator(BVoidPtrArray* array, int32_t start = 0);
    void Init(int32_t start = 0);

    // The position of the element stored in out, or 0 at the end (out untouched).
    int32_t Next(void*& out);
    // The same step in the opposite direction of the iterator's own.
    int32_t Prev(void*& out);

private:
    int32_t Step(void*& out, bool towardsEnd);

    BVoidPtrArray* mArray;  // borrows
    bool mBackward;
    bool mFirst;        // the first step delivers the starting position without moving
    int32_t mPosition;  // current 1-based position
};
