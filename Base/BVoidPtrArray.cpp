/*
 * Keeps an ordered list of untyped pointers and offers it by position counted from 1, while the
 * base array underneath counts from 0. Methods taking a position subtract one, and those taking a
 * pointer act on its first occurrence. The pointed-to objects are not copied or deleted here. The
 * iterator holds a position in the same 1-based count, which leaves 0 free to mean that no element
 * was returned.
 */
#include "Base/BVoidPtrArray.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

namespace {
const char kBVoidPtrArraySrc[] = "Base/BVoidPtrArray";
}

BVoidPtrArray::BVoidPtrArray(int16_t n) : BPtrArray(n, 8) {}

BVoidPtrArray::BVoidPtrArray(const BVoidPtrArray& other) : BPtrArray(8, 8)
{
    // Qualified because the class's own Copy, which takes no arguments, hides the base version.
    BPtrArray::Copy(other);
}

BVoidPtrArray::~BVoidPtrArray() = default;

// The caller owns the new list; its entries point to the same objects as this one.
BVoidPtrArray* BVoidPtrArray::Copy() const
{
    BVoidPtrArray* copy = new BVoidPtrArray(8);
    copy->BPtrArray::Copy(*this);
    return copy;
}

void BVoidPtrArray::InsertAt(void* p, int32_t n)
{
    // One past the end is allowed and appends: with 3 items, n = 4 goes to index 3. The range is
    // tested again below so that a bad position changes nothing even if the assertion returns.
    PB_ASSERT(n >= 1 && n <= mCount + 1, kBVoidPtrArraySrc);
    if (n < 1 || n > mCount + 1)
        return;
    BPtrArray::InsertAt(n - 1, p, 1);
}

void BVoidPtrArray::InsertAfter(void* p, void* after)
{
    // A negative index means that the pointer is absent, and then nothing is inserted.
    int32_t i = FindItemIndex(after);
    if (i >= 0)
        BPtrArray::InsertAt(i + 1, p, 1);
}

void BVoidPtrArray::DeleteItem(int32_t n)
{
    PB_ASSERT(n >= 1 && n <= mCount, kBVoidPtrArraySrc);
    if (n >= 1 && n <= mCount)
        RemoveAt(n - 1, 1);
}

void BVoidPtrArray::SetArrayItem(void* p, int32_t n)
{
    SetAt(n - 1, p);
}

void BVoidPtrArray::BringFront(void* p)
{
    int32_t i = FindItemIndex(p);
    if (i < 0)
        return;
    // The index was found beforehand, and removal shifts just the entries behind it, so the list
    // ends with the same count.
    RemoveAt(i, 1);
    BPtrArray::InsertAt(0, p, 1);
}

void BVoidPtrArray::SendBack(void* p)
{
    int32_t i = FindItemIndex(p);
    if (i < 0)
        return;
    RemoveAt(i, 1);
    BPtrArray::Add(p);
}

void BVoidPtrArray::MoveUp(void* p)
{
    int32_t i = FindItemIndex(p);
    // Covers both an absent pointer and one already in first place.
    if (i < 1)
        return;
    mItems[i] = mItems[i - 1];
    mItems[i - 1] = p;
}

// Moves p's first occurrence one place towards the last position.
void BVoidPtrArray::MoveDown(void* p)
{
    int32_t i = FindItemIndex(p);
    if (i < 0 || i + 1 >= mCount)
        return;
    mItems[i] = mItems[i + 1];
    mItems[i + 1] = p;
}

void BVoidPtrArray::MoveToIndex(void* p, int32_t n)
{
    PB_ASSERT(n <= mCount, kBVoidPtrArraySrc);
    if (n < 1 || n > mCount)
        return;
    int32_t i = FindItemIndex(p);
    if (i < 0 || i == n - 1)
        return;
    // After the removal, index n - 1 in the shortened list is the final place in the full one.
    // Moving A to position 3 in A, B, C, D gives B, C, D, then B, C, A, D.
    RemoveAt(i, 1);
    BPtrArray::InsertAt(n - 1, p, 1);
}

void* BVoidPtrArray::FindItem(Predicate fn) const
{
    if (!fn)
        return nullptr;
    for (int32_t i = 0; i < mCount; ++i) {
        if (fn(mItems[i]))
            return mItems[i];
    }
    return nullptr;
}

void* BVoidPtrArray::FindItem1(Predicate1 fn, void* data) const
{
    if (!fn)
        return nullptr;
    for (int32_t i = 0; i < mCount; ++i) {
        if (fn(mItems[i], data))
            return mItems[i];
    }
    return nullptr;
}

void* BVoidPtrArray::LastSuccess(Predicate fn) const
{
    if (!fn)
        return nullptr;
    // The decrement happens in the test, so the body sees mCount - 1 down to 0 and an empty list
    // is never indexed.
    for (int32_t i = mCount; i-- > 0;) {
        if (fn(mItems[i]))
            return mItems[i];
    }
    return nullptr;
}

void* BVoidPtrArray::LastSuccess1(Predicate1 fn, void* data) const
{
    if (!fn)
        return nullptr;
    for (int32_t i = mCount; i-- > 0;) {
        if (fn(mItems[i], data))
            return mItems[i];
    }
    return nullptr;
}

void BVoidPtrArray::DoForEach(Action fn)
{
    if (!fn)
        return;
    // The count is read again on each pass. If fn removes the current item, the next one moves
    // into its slot and is passed over.
    for (int32_t i = 0; i < mCount; ++i)
        fn(mItems[i]);
}

void BVoidPtrArray::DoForEach1(Action1 fn, void* data)
{
    if (!fn)
        return;
    for (int32_t i = 0; i < mCount; ++i)
        fn(mItems[i], data);
}

// ==== iterator =================================================================================

BVoidPtrArrayIterator::BVoidPtrArrayIterator(BVoidPtrArray* array, int32_t start) : mArray(array)
{
    Init(start);
}

void BVoidPtrArrayIterator::Init(int32_t start)
{
    // Only -1 selects backward stepping; other values start forward at position 1, not at the
    // given number. The backward start is the count at this moment.
    mBackward = start == -1;
    mPosition = mBackward ? (mArray ? mArray->Count() : 0) : 1;
    mFirst = true;
}

int32_t BVoidPtrArrayIterator::Step(void*& out, bool towardsEnd)
{
    if (!mArray || mArray->Count() == 0)
        return 0;
    int32_t count = mArray->Count();
    // The first step, in either direction, returns the starting element without moving.
    if (mFirst) {
        mFirst = false;
    } else if (towardsEnd) {
        // Running off an end returns 0 and leaves out untouched. Going forward over 3 items, Next
        // gives 1, 2, 3, then 0 with the position held at 3, so a following Prev gives 2.
        if (++mPosition > count) {
            // Stepping past the end of a backward iterator's Prev leaves it one before the end.
            mPosition = mBackward ? count - 1 : count;
            return 0;
        }
    } else {
        if (--mPosition < 1) {
            mPosition = 1;
            return 0;
        }
    }
    // A list that shrank below the position (e.g. after removals while stepping) has no element
    // there.
    if (mPosition < 1 || mPosition > count)
        return 0;
    out = mArray->NthItem(mPosition);
    return mPosition;
}

int32_t BVoidPtrArrayIterator::Next(void*& out)
{
    // A backward iterator swaps the two directions, so the same Next loop serves both orders.
    return Step(out, !mBackward);
}

int32_t BVoidPtrArrayIterator::Prev(void*& out)
{
    return Step(out, mBackward);
}
