// CPB_ArraySorter<T>: the scanline renderer's quick sort of a CPB_Array<T>, either reordering the
// elements or leaving them and filling a key array with the sorted permutation. It owns its key
// array; the array it sorts and the comparison's context stay the caller's.
//
// A comparison answers positive when `first` belongs before `second`, negative when after, 0 when
// either order will do: the opposite sign of qsort's, so second - first sorts ascending.
// Ranges of 16 or more elements are partitioned around a median of three; smaller ones are sorted
// by insertion. The pending ranges live on a fixed stack of 32: the smaller part is always sorted
// first, so element mode allocates nothing. The sort is not stable.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"

#include <cstdint>
#include <cstring>
#include <utility>

template <class T>
class CPB_ArraySorter {
public:
    typedef int (*Compare)(const T& first, const T& second, void* context);

    // The key array zero-fills and reserves nothing; it then grows one entry at a time.
    CPB_ArraySorter()
    {
        mKeys.SetFlags(CPB_Array<uint32_t>::kZeroFill);
        mKeys.SetCount(0);
        if (mKeys.SetSpace(0, 1)) {
            mKeys.SetGrowStep(1);
            mReady = mKeys.SetCount(0);
        }
    }
    CPB_ArraySorter(const CPB_ArraySorter&) = delete;
    CPB_ArraySorter& operator=(const CPB_ArraySorter&) = delete;

    // Sorts `array` with `compare` (null: DefaultCompare), passing `context` to every call. With
    // byKeys the array is left as it is and Keys() receives the order. False when the sorter is
    // not ready, the array is null or the key array cannot be sized.
    bool SortArray(CPB_Array<T>* array, Compare compare, void* context, unsigned char byKeys)
    {
        if (!mReady || !array)
            return false;
        mCompare = compare ? compare : &DefaultCompare;
        mArray = array;
        const int n = array->Count();
        if (n == 0) {
            if (byKeys)
                mKeys.SetCount(0);
            return true;
        }
        if (n == 1) {
            if (byKeys) {
                if (!mKeys.SetCount(1))
                    return false;
                mKeys[0] = 0;
            }
            return true;
        }
        if (n == 2) {
            const int c = mCompare((*array)[0], (*array)[1], context);
            if (byKeys) {
                if (!mKeys.SetCount(2))
                    return false;
                mKeys[0] = c > 0 ? 0 : 1;
                mKeys[1] = c > 0 ? 1 : 0;
            } else if (c < 0) {
                std::swap((*array)[0], (*array)[1]);
            }
            return true;
        }
        if (byKeys) {
            if (!mKeys.SetCount(n))
                return false;
            for (int i = 0; i < n; ++i)
                mKeys[i] = static_cast<uint32_t>(i);
            FastQuickSortKeys(array, mKeys.Data(), 0, n - 1, context);
        } else {
            FastQuickSortElems(array, 0, n - 1, context);
        }
        return true;
    }

    // Sorts elements first..last (inclusive) with the comparison of the running sort.
    void FastQuickSortElems(CPB_Array<T>* array, int first, int last, void* context)
    {
        T* e = array->Data();
        QuickSort(
            first, last, [&](int a, int b) { return mCompare(e[a], e[b], context); },
            [&](int a, int b) { std::swap(e[a], e[b]); });
    }
    // Sorts key entries first..last (inclusive) by the elements they index.
    void FastQuickSortKeys(CPB_Array<T>* array, uint32_t* keys, int first, int last, void* context)
    {
        T* e = array->Data();
        QuickSort(
            first, last, [&](int a, int b) { return mCompare(e[keys[a]], e[keys[b]], context); },
            [&](int a, int b) { std::swap(keys[a], keys[b]); });
    }

    // Ascending memory order: (byte of second) - (byte of first) at the first differing byte.
    static int DefaultCompare(const T& first, const T& second, void*)
    {
        const unsigned char* a = reinterpret_cast<const unsigned char*>(&first);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&second);
        for (size_t i = 0; i < sizeof(T); ++i)
            if (a[i] != b[i])
                return int(b[i]) - int(a[i]);
        return 0;
    }

    const CPB_Array<uint32_t>& Keys() const { return mKeys; }
    bool Ready() const { return mReady; }

private:
    // cmp(a, b) compares the entries at positions a and b, swap(a, b) exchanges them.
    template <class Cmp, class Swap>
    static void QuickSort(int first, int last, Cmp&& cmp, Swap&& swap)
    {
        struct Range {
            int lo, end;
        } stack[32];
        int pending = 0;
        int lo = first, end = last + 1;
        for (;;) {
            if (end - lo >= 16) {
                const int top = end - 1;
                swap(lo + (end - lo) / 2, lo);
                if (cmp(lo + 1, top) < 0)
                    swap(lo + 1, top);
                if (cmp(lo, top) < 0)
                    swap(lo, top);
                if (cmp(lo + 1, lo) < 0)
                    swap(lo + 1, lo);
                // The pivot stays at lo; lo + 1 belongs before it and top after it, so both scans
                // stop inside the range.
                int i = lo + 2, j = top - 1;
                for (;;) {
                    while (i < end && cmp(i, lo) > 0)
                        ++i;
                    while (j > lo && cmp(j, lo) < 0)
                        --j;
                    if ((i < end ? i : end) > j)
                        break;
                    swap(i, j);
                    ++i;
                }
                swap(lo, j);
                // Left part lo..j (exclusive), right part i..end.
                if (j - lo > end - i) {
                    stack[pending++] = {lo, j};
                    lo = i;
                } else {
                    stack[pending++] = {i, end};
                    end = j;
                }
                continue;
            }
            for (int k = lo + 1; k < end; ++k)
                for (int m = k; m > lo && cmp(m - 1, m) < 0; --m)
                    swap(m - 1, m);
            if (pending == 0)
                return;
            --pending;
            lo = stack[pending].lo;
            end = stack[pending].end;
        }
    }

    CPB_Array<uint32_t> mKeys;  // the permutation of the last key-mode sort
    Compare mCompare{};         // of the running (or last) sort
    CPB_Array<T>* mArray{};     // borrows: the array of the last sort
    bool mReady{false};
};
