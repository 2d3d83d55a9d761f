/*
 * Stores untyped pointers in one contiguous block that grows on demand. Adding, inserting and
 * appending first call Resize for room, then write the slots and raise the count themselves.
 * Resize returns true even when memory runs out, so callers compare mCapacity with what they need.
 * Without storage, count and capacity are both 0.
 */
#include "Base/BPtrArray.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstring>
#include <new>

namespace {

const char kBPtrArraySrc[] = "Base/BPtrArray";

// The slots come back uninitialized; null means either n was not positive or memory ran out.
void** NewSlots(int32_t n)
{
    return n > 0 ? new (std::nothrow) void*[n] : nullptr;
}

}  // namespace

BPtrArray::BPtrArray(int32_t initialCapacity, int32_t growBy)
    : mItems(nullptr), mCount(0), mCapacity(0), mGrowBy(growBy < 0 ? 0 : growBy)
{
    mItems = NewSlots(initialCapacity);
    if (mItems)
        mCapacity = initialCapacity;
}

BPtrArray::~BPtrArray()
{
    delete[] mItems;
}

void* BPtrArray::GetAt(int32_t i) const
{
    // An empty array gives null without a report, whatever the index.
    if (mCount == 0)
        return nullptr;
    PB_ASSERT(ValidIndex(i), kBPtrArraySrc);
    return ValidIndex(i) ? mItems[i] : nullptr;
}

void** BPtrArray::ElementAt(int32_t i)
{
    PB_ASSERT(ValidIndex(i), kBPtrArraySrc);
    return ValidIndex(i) ? &mItems[i] : nullptr;
}

void BPtrArray::SetAt(int32_t i, void* p)
{
    PB_ASSERT(ValidIndex(i), kBPtrArraySrc);
    if (ValidIndex(i))
        mItems[i] = p;
}

void BPtrArray::SetAtGrow(int32_t i, void* p)
{
    PB_ASSERT(i >= 0 && i <= mCount, kBPtrArraySrc);
    if (i < 0 || i > mCount)
        return;
    if (i >= mCapacity)
        Resize(i + (mGrowBy ? mGrowBy : 1));
    // A value stored at i equal to mCount lies outside the used range: the next Add overwrites it
    // and a reallocation does not carry it over.
    if (i < mCapacity)
        mItems[i] = p;
}

int32_t BPtrArray::Add(void* p)
{
    if (mCount >= mCapacity)
        Resize(mCount + (mGrowBy ? mGrowBy : 1));
    if (mCount >= mCapacity)
        return -1;
    mItems[mCount] = p;
    return mCount++;
}

void BPtrArray::InsertAt(int32_t i, void* p, int32_t n)
{
    PB_ASSERT(i >= 0 && i <= mCount && n >= 1, kBPtrArraySrc);
    if (i < 0 || i > mCount || n < 1)
        return;
    if (i < mCapacity) {
        int32_t oldCount = mCount;
        Resize(mCount + n);
        if (mCapacity < oldCount + n)
            return;
        // The ranges may overlap, so memmove is needed. Inserting 2 at index 1 of 3 items moves
        // the items at 1 and 2 to 3 and 4, and the count becomes 5.
        std::memmove(mItems + i + n, mItems + i, sizeof(void*) * (oldCount - i));
    } else {
        // Here i equals both mCount and mCapacity, the end of a full or storage-less array, so no
        // slot has to move.
        Resize(i + n + mGrowBy);
        if (mCapacity < i + n)
            return;
    }
    mCount += n;
    for (int32_t k = 0; k < n; ++k)
        mItems[i + k] = p;
}

void BPtrArray::InsertAt(int32_t i, BPtrArray* other)
{
    PB_ASSERT(other != nullptr && other != this, kBPtrArraySrc);
    if (!other || other == this || other->mCount == 0)
        return;
    PB_ASSERT(i >= 0 && i <= mCount, kBPtrArraySrc);
    if (i < 0 || i > mCount)
        return;
    int32_t n = other->mCount;
    // Opens a gap of null slots first, which the copy below then fills.
    InsertAt(i, nullptr, n);
    if (mCount < i + n)
        return;
    std::memcpy(mItems + i, other->mItems, sizeof(void*) * n);
}

void BPtrArray::RemoveAt(int32_t i, int32_t n)
{
    PB_ASSERT(i >= 0 && n >= 0 && i + n <= mCount, kBPtrArraySrc);
    // Written as a subtraction so that a large n cannot overflow the sum; an i beyond the count
    // makes the right side negative and is refused too.
    if (i < 0 || n < 0 || n > mCount - i)
        return;
    std::memmove(mItems + i, mItems + i + n, sizeof(void*) * (mCount - i - n));
    mCount -= n;
}

bool BPtrArray::Remove(void* p)
{
    // The search is virtual, so a subclass that overrides it also decides which slot is removed.
    int32_t i = FindItemIndex(p);
    if (i < 0)
        return false;
    RemoveAt(i, 1);
    return true;
}

int32_t BPtrArray::FindItemIndex(void* p) const
{
    for (int32_t i = 0; i < mCount; ++i) {
        if (mItems[i] == p)
            return i;
    }
    return -1;
}

int32_t BPtrArray::Append(const BPtrArray& other)
{
    int32_t before = mCount;
    PB_ASSERT(&other != this, kBPtrArraySrc);
    if (&other == this || other.mCount == 0)
        return before;
    // The count before appending is returned on failure as well; only GetCount shows whether
    // anything was added.
    Resize(mCount + other.mCount);
    if (mCapacity < before + other.mCount)
        return before;
    std::memcpy(mItems + mCount, other.mItems, sizeof(void*) * other.mCount);
    mCount += other.mCount;
    return before;
}

void BPtrArray::Copy(const BPtrArray& other)
{
    PB_ASSERT(&other != this, kBPtrArraySrc);
    if (&other == this)
        return;
    // Dropping the count first keeps the storage for reuse, and leaves the array empty if Append
    // gets no room.
    mCount = 0;
    Append(other);
}

void BPtrArray::FreeExtra()
{
    if (mCount == mCapacity)
        return;
    // With a count of 0 this is null and the whole storage is released. If a smaller block cannot
    // be had, the old one stays in use.
    void** items = NewSlots(mCount);
    if (mCount && !items)
        return;
    if (mCount)
        std::memcpy(items, mItems, sizeof(void*) * mCount);
    delete[] mItems;
    mItems = items;
    mCapacity = mCount;
}

// Makes room rather than setting the length: a larger n never raises mCount, a smaller one cuts
// it. With count 8 and capacity 16, n = 5 gives count 5 and capacity still 16, while n = 12 only
// clears slots 8 to 11. Only n = 0 gives the storage back.
bool BPtrArray::Resize(int32_t n, bool keep)
{
    (void)keep;
    PB_ASSERT(n >= 0, kBPtrArraySrc);
    if (n < 0)
        return true;
    if (n == 0) {
        delete[] mItems;
        mItems = nullptr;
        mCapacity = 0;
        mCount = 0;
        return true;
    }
    if (n == mCapacity)
        return true;
    if (!mItems) {
        void** items = NewSlots(n);
        PB_ASSERT(items != nullptr, kBPtrArraySrc);
        if (!items)
            return true;
        std::memset(items, 0, sizeof(void*) * n);
        mItems = items;
        mCount = 0;
        mCapacity = n;
        return true;
    }
    if (n > mCapacity) {
        int32_t step = mGrowBy;
        if (step == 0) {
            step = mCount / 8;
            if (step < 4)
                step = 4;
            if (step > 1024)
                step = 1024;
        }
        // Computed in 64 bits so a capacity near the int32_t limit cannot overflow. With growBy 0
        // and a full array of 40, Add asks for 41, the step is 5 and the capacity becomes 45.
        int64_t grown = static_cast<int64_t>(mCapacity) + step;
        int32_t newCapacity = grown > n ? (grown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(grown)) : n;
        void** items = NewSlots(newCapacity);
        PB_ASSERT(items != nullptr, kBPtrArraySrc);
        if (!items)
            return true;
        std::memcpy(items, mItems, sizeof(void*) * mCount);
        // Only up to the requested size: the slots beyond it stay uncleared.
        std::memset(items + mCount, 0, sizeof(void*) * (n - mCount));
        delete[] mItems;
        mItems = items;
        mCapacity = newCapacity;
        return true;
    }
    if (n > mCount) {
        std::memset(mItems + mCount, 0, sizeof(void*) * (n - mCount));
    } else {
        mCount = n;
    }
    return true;
}

void BPtrArray::AssertValid() const
{
    if (mItems) {
        PB_ASSERT(mCount >= 0, kBPtrArraySrc);
        PB_ASSERT(mCount <= mCapacity, kBPtrArraySrc);
    } else {
        PB_ASSERT(mCount == 0, kBPtrArraySrc);
        PB_ASSERT(mCapacity == 0, kBPtrArraySrc);
    }
}
