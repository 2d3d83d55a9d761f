// BArray<T>: the 3D engine's growable array of values of one type, counted from 0. Owns its
// elements by value (for a pointer type: the pointers, not what they point to).
//
// Storage is one new[] of `capacity` slots; every slot is constructed (plain types zeroed) and
// every slot is destroyed with the storage. Slots at `count` and beyond keep their old values.
// Elements move by copy assignment only. Growth is by a fixed step: a full array grows by
// growBy + 1 slots (8, 13, 18, ... for the usual 8 and 4), never by doubling.
#pragma once

#include <cassert>
#include <cstdint>
#include <new>

template <class T>
class BArray {
public:
    explicit BArray(int32_t initialCapacity = 8, int16_t growBy = 4)
        : mGrowBy(growBy), mCapacity(0), mCount(0), mItems(nullptr)
    {
        if (initialCapacity > 0) {
            mItems = NewStorage(initialCapacity);
            if (mItems)
                mCapacity = initialCapacity;
        }
    }

    // Exactly as many slots as the source counts; the growth step is the source's.
    BArray(const BArray& other) : mGrowBy(other.mGrowBy), mCapacity(0), mCount(0), mItems(nullptr)
    {
        mItems = NewStorage(other.mCount);
        if (!mItems)
            return;
        mCapacity = other.mCount;
        mCount = other.mCount;
        for (int32_t i = 0; i < mCount; ++i)
            mItems[i] = other.mItems[i];
    }

    virtual ~BArray() { delete[] mItems; }

    BArray& operator=(const BArray& other)
    {
        if (this == &other)
            return *this;
        Resize(other.mCount, false);
        if (mCapacity == other.mCount) {
            for (int32_t i = 0; i < other.mCount; ++i)
                mItems[i] = other.mItems[i];
            mCount = other.mCount;
        }
        return *this;
    }

    // Reallocates to exactly newCapacity slots, keeping the first elements when `keep` is true.
    // False only when the allocation failed (the array is then empty).
    bool Resize(int32_t newCapacity, bool keep)
    {
        if (newCapacity <= 0) {
            Release();
            return true;
        }
        if (newCapacity == mCapacity)
            return true;
        T* items = NewStorage(newCapacity);
        if (!items) {
            Release();
            return false;
        }
        int32_t newCount = mCount < newCapacity ? mCount : newCapacity;
        if (keep) {
            for (int32_t i = 0; i < newCount; ++i)
                items[i] = mItems[i];
        }
        delete[] mItems;
        mItems = items;
        mCapacity = newCapacity;
        mCount = newCount;
        return true;
    }

    bool Append(const T& value)
    {
        if (mCount < mCapacity) {
            mItems[mCount++] = value;
            return true;
        }
        T copy(value);  // value may be one of this array's elements
        int32_t newCapacity;
        T* items = GrownStorage(&newCapacity);
        if (!items)
            return false;
        for (int32_t i = 0; i < mCount; ++i)
            items[i] = mItems[i];
        items[mCount] = copy;
        delete[] mItems;
        mItems = items;
        mCapacity = newCapacity;
        ++mCount;
        return true;
    }

    bool Insert(int32_t index, const T& value)
    {
        if (index < 0 || index > mCount)
            return false;
        T copy(value);
        if (mCount < mCapacity) {
            for (int32_t i = mCount; i > index; --i)
                mItems[i] = mItems[i - 1];
            mItems[index] = copy;
            ++mCount;
            return true;
        }
        int32_t newCapacity;
        T* items = GrownStorage(&newCapacity);
        if (!items)
            return false;
        for (int32_t i = 0; i < index; ++i)
            items[i] = mItems[i];
        items[index] = copy;
        for (int32_t i = index; i < mCount; ++i)
            items[i + 1] = mItems[i];
        delete[] mItems;
        mItems = items;
        mCapacity = newCapacity;
        ++mCount;
        return true;
    }

    // Removes one element; below half the capacity the storage shrinks to the count (a count of
    // 0 releases it).
    bool RemoveAt(int32_t index)
    {
        if (index < 0 || index >= mCount || mCount == 0)
            return false;
        for (int32_t i = index; i + 1 < mCount; ++i)
            mItems[i] = mItems[i + 1];
        --mCount;
        if (mCount < mCapacity / 2)
            Resize(mCount, true);
        return true;
    }

    void RemoveAll() { mCount = 0; }

    // Stable insertion sort of the n elements from `first`, by T's operator>.
    void InsertionSort(int32_t first, int32_t n)
    {
        for (int32_t i = 1; i < n; ++i) {
            T key = mItems[first + i];
            int32_t j = i - 1;
            while (j >= 0 && mItems[first + j] > key) {
                mItems[first + j + 1] = mItems[first + j];
                --j;
            }
            mItems[first + j + 1] = key;
        }
    }

    // Quick sort of first..last inclusive (median of three; ranges under 11 by insertion).
    void QuickSort(int32_t first, int32_t last)
    {
        while (last >= first + 10) {
            int32_t mid = (first + last) / 2;
            if (mItems[first] > mItems[mid])
                Swap(first, mid);
            if (mItems[first] > mItems[last])
                Swap(first, last);
            if (mItems[mid] > mItems[last])
                Swap(mid, last);
            T pivot = mItems[mid];
            Swap(mid, last - 1);
            int32_t i = first, j = last - 1;
            for (;;) {
                while (pivot > mItems[++i]) {}
                while (mItems[--j] > pivot) {}
                if (i >= j)
                    break;
                Swap(i, j);
            }
            Swap(i, last - 1);
            // Recurse into the smaller side, loop on the larger: the stack stays logarithmic.
            if (i - first < last - i) {
                QuickSort(first, i - 1);
                first = i + 1;
            } else {
                QuickSort(i + 1, last);
                last = i - 1;
            }
        }
        if (last >= first)
            InsertionSort(first, last - first + 1);
    }

    int32_t Count() const { return mCount; }
    int32_t Capacity() const { return mCapacity; }
    int32_t GrowBy() const { return mGrowBy; }
    // The step is a 32-bit field; only the constructor's argument is 16 bits.
    void SetGrowBy(int32_t growBy) { mGrowBy = growBy; }
    T* Data() { return mItems; }
    const T* Data() const { return mItems; }

    // No range test: callers pass 0 .. Count() - 1.
    T& operator[](int32_t index)
    {
        assert(index >= 0 && index < mCapacity);
        return mItems[index];
    }
    const T& operator[](int32_t index) const
    {
        assert(index >= 0 && index < mCapacity);
        return mItems[index];
    }

protected:
    // Takes the slots up to n (at most the capacity) into the contents as they stand: slots past
    // the count are constructed, so they hold default or old values.
    void SetCount(int32_t n) { mCount = n < 0 ? 0 : (n > mCapacity ? mCapacity : n); }

private:
    static T* NewStorage(int32_t n)
    {
        if (n < 0)
            return nullptr;
        return new (std::nothrow) T[n]();
    }

    // Storage for a full array: capacity + growBy + 1 slots. Null (the array emptied) on failure.
    T* GrownStorage(int32_t* newCapacity)
    {
        int64_t want = static_cast<int64_t>(mCapacity) + mGrowBy + 1;
        if (want < mCount + 1)
            want = mCount + 1;
        T* items = want <= INT32_MAX ? NewStorage(static_cast<int32_t>(want)) : nullptr;
        if (!items) {
            Release();
            return nullptr;
        }
        *newCapacity = static_cast<int32_t>(want);
        return items;
    }

    void Release()
    {
        delete[] mItems;
        mItems = nullptr;
        mCapacity = 0;
        mCount = 0;
    }

    void Swap(int32_t a, int32_t b)
    {
        T t = mItems[a];
        mItems[a] = mItems[b];
        mItems[b] = t;
    }

    int32_t mGrowBy;    // growth step, from a signed 16-bit argument
    int32_t mCapacity;  // slots in the storage
    int32_t mCount;     // slots in use, from index 0
    T* mItems;          // owns: mCapacity slots, null without storage
};
