// CPB_ArrayBase<Alloc>: the scanline renderer's growable array of plain records (copied as bytes):
// count, capacity, a flags word and the items, on the platform heap. It owns its storage unless
// kNotOwned is set (fixed storage: every resize fails, destruction leaves it alone).
// Flags: kZeroFill (0x40000000) zero-fills elements added by SetCount; the low 29 bits are the
// growth increment, 0 doubling the capacity.
#pragma once

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"

#include <cstdint>

template <class T, class Elem>
struct CPB_SimpleAlloc {
    typedef Elem ElemType;
};

template <class Alloc>
class CPB_ArrayBase {
public:
    typedef typename Alloc::ElemType T;
    enum : uint32_t { kZeroFill = 0x40000000u, kNotOwned = 0x20000000u, kGrowMask = 0x1FFFFFFFu };

    CPB_ArrayBase() : mCount(0), mCapacity(0), mFlags(0), mData(nullptr) {}
    ~CPB_ArrayBase() { Release(); }
    CPB_ArrayBase(const CPB_ArrayBase&) = delete;
    CPB_ArrayBase& operator=(const CPB_ArrayBase&) = delete;

    // Room for `capacity` elements: with grow, at least that many (the capacity plus the
    // increment, or doubled, when that is more); without, exactly that many (0 frees the
    // storage). False (array unchanged) for a negative count, fixed storage or no memory.
    bool SetSpace(int capacity, unsigned char grow);
    // Elements in use: fewer only lowers the count; more grows as SetSpace with grow and
    // zero-fills the new elements under kZeroFill. False as SetSpace.
    bool SetCount(int count);
    // Inserts k elements before pos (appends them when pos >= count); false for k < 0 or when
    // the storage cannot grow.
    bool Insert(int pos, const T* items, int k);
    // Removes up to k elements from pos, the range clamped to the elements in use; false for
    // k < 0. The capacity stays.
    bool Remove(int pos, int k);
    // Appends one element, growing by the rule of SetSpace; false out of memory.
    bool Append(const T& value)
    {
        if (mCount >= mCapacity && !SetSpace(mCount + 1, 1))
            return false;
        mData[mCount++] = value;
        return true;
    }
    // Capacity 0, count 0, data none, the not-owned flag cleared (fixed storage is let go, not
    // freed); false when releasing failed.
    bool Release();
    void SetGrowStep(uint32_t step) { mFlags = (mFlags & ~kGrowMask) | (step & kGrowMask); }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    uint32_t Flags() const { return mFlags; }
    void Empty() { mCount = 0; }

    int Count() const { return mCount; }
    int Capacity() const { return mCapacity; }
    T* Data() { return mData; }
    const T* Data() const { return mData; }
    T& operator[](int i) { return mData[i]; }
    const T& operator[](int i) const { return mData[i]; }

private:
    int32_t mCount;
    int32_t mCapacity;
    uint32_t mFlags;
    T* mData;  // owns unless kNotOwned
};

template <class T>
using CPB_Array = CPB_ArrayBase<CPB_SimpleAlloc<T, T>>;

namespace pb_array_detail {
constexpr char kArraySrc[] = "PlatformBasics/PB_Core/CPB_Array";
}

template <class Alloc>
bool CPB_ArrayBase<Alloc>::SetSpace(int capacity, unsigned char grow)
{
    if (capacity < 0 || (mFlags & kNotOwned)) {
        PB_CallAssert_(pb_array_detail::kArraySrc, 342);
        return false;
    }
    int64_t want = capacity;
    if (grow) {
        if (mCapacity >= capacity)
            return true;
        const uint32_t step = mFlags & kGrowMask;
        const int64_t next =
            step ? static_cast<int64_t>(mCapacity) + step : 2 * static_cast<int64_t>(mCapacity);
        want = next < capacity ? capacity : next;
    } else if (mCapacity == capacity) {
        return true;
    }
    if (want > INT32_MAX / static_cast<int64_t>(sizeof(T)))
        want = capacity;
    if (want == 0) {
        PB_PtrFree(mData);
        mData = nullptr;
        mCapacity = 0;
        mCount = 0;
        return true;
    }
    const unsigned long bytes = static_cast<unsigned long>(want) * sizeof(T);
    void* p = mData ? PB_PtrRealloc(mData, bytes, 0) : PB_PtrAlloc(bytes, 0);
    if (!p) {
        PB_CallAssert_(pb_array_detail::kArraySrc, 364);
        return false;
    }
    mData = static_cast<T*>(p);
    mCapacity = static_cast<int32_t>(want);
    if (mCount > mCapacity)
        mCount = mCapacity;
    return true;
}

template <class Alloc>
bool CPB_ArrayBase<Alloc>::SetCount(int count)
{
    if (count < 0 || (mFlags & kNotOwned))
        return false;
    if (count <= mCount) {
        mCount = count;
        return true;
    }
    if (!SetSpace(count, 1))
        return false;
    if (mFlags & kZeroFill)
        PB_ZeroMemory(mData + mCount, static_cast<unsigned long>(count - mCount) * sizeof(T));
    mCount = count;
    return true;
}

template <class Alloc>
bool CPB_ArrayBase<Alloc>::Insert(int pos, const T* items, int k)
{
    if (k == 0)
        return true;
    if (k < 0 || pos < 0 || static_cast<int64_t>(mCount) + k > INT32_MAX || !SetSpace(mCount + k, 1))
        return false;
    if (pos < mCount)
        PB_CopyMemory(mData + pos + k, mData + pos, static_cast<unsigned long>(mCount - pos) * sizeof(T));
    else
        pos = mCount;
    PB_CopyMemory(mData + pos, items, static_cast<unsigned long>(k) * sizeof(T));
    mCount += k;
    return true;
}

template <class Alloc>
bool CPB_ArrayBase<Alloc>::Remove(int pos, int k)
{
    if (k == 0)
        return true;
    if (k < 0)
        return false;
    const int64_t first = pos < 0 ? 0 : pos > mCount ? mCount : pos;
    int64_t last = static_cast<int64_t>(pos) + k;
    last = last < first ? first : last > mCount ? mCount : last;
    PB_CopyMemory(mData + first, mData + last, static_cast<unsigned long>(mCount - last) * sizeof(T));
    mCount -= static_cast<int32_t>(last - first);
    return true;
}

template <class Alloc>
bool CPB_ArrayBase<Alloc>::Release()
{
    if (mFlags & kNotOwned) {
        // Fixed storage belongs to someone else: let go of it without freeing it.
        mFlags &= ~kNotOwned;
        mData = nullptr;
        mCapacity = 0;
        mCount = 0;
        return true;
    }
    const bool ok = SetSpace(0, 0);
    if (!ok)
        PB_CallAssert_(pb_array_detail::kArraySrc, 84);
    mCount = 0;
    return ok;
}
