// BDynamicArray<T>: the typed form of BVoidPtrArray for pointers to one class (T is the pointer
// type, e.g. BDynamicArray<QEActor3D*>). Positions count from 1; the list never owns the
// objects its pointers point to.
#pragma once

#include "Base/BVoidPtrArray.h"

#include <type_traits>

// Adds no state of its own: items and count live in the base, and each typed method converts its
// pointer with Erase and forwards. The explicit BVoidPtrArray:: prefix is needed because the typed
// name hides the base method of the same name.
template <class T>
class BDynamicArray : public BVoidPtrArray {
    static_assert(std::is_pointer<T>::value, "BDynamicArray holds pointers");

public:
    // Predicates answer non-zero for a match; the variants ending in 1 hand `data` through
    // untouched.
    typedef unsigned char (*TypedPredicate)(T item);
    typedef unsigned char (*TypedPredicate1)(T item, void* data);
    typedef void (*TypedAction)(T item);
    typedef void (*TypedAction1)(T item, void* data);

    explicit BDynamicArray(int16_t n = 8) : BVoidPtrArray(n) {}
    BDynamicArray(const BDynamicArray& other) : BVoidPtrArray(other) {}
    ~BDynamicArray() override = default;

    int32_t Add(T p) { return BVoidPtrArray::Add(Erase(p)); }
    int32_t Append(T p) { return BVoidPtrArray::Append(Erase(p)); }
    void Prepend(T p) { BVoidPtrArray::Prepend(Erase(p)); }
    void InsertAt(T p, int32_t n) { BVoidPtrArray::InsertAt(Erase(p), n); }
    void InsertAfter(T p, T after) { BVoidPtrArray::InsertAfter(Erase(p), Erase(after)); }
    bool Remove(T p) { return BVoidPtrArray::Remove(Erase(p)); }
    void SetArrayItem(T p, int32_t n) { BVoidPtrArray::SetArrayItem(Erase(p), n); }
    void BringFront(T p) { BVoidPtrArray::BringFront(Erase(p)); }
    void SendBack(T p) { BVoidPtrArray::SendBack(Erase(p)); }
    void MoveUp(T p) { BVoidPtrArray::MoveUp(Erase(p)); }
    void MoveDown(T p) { BVoidPtrArray::MoveDown(Erase(p)); }
    void MoveToIndex(T p, int32_t n) { BVoidPtrArray::MoveToIndex(Erase(p), n); }
    int32_t FindIndex(T p) const { return BVoidPtrArray::FindIndex(Erase(p)); }
    bool Includes(T p) const { return BVoidPtrArray::Includes(Erase(p)); }

    // The cast back from void* is right only if the pointer went in as a T, so items should enter
    // through the typed methods, where a derived pointer is first converted to T.
    T NthItem(int32_t n) const { return static_cast<T>(BVoidPtrArray::NthItem(n)); }
    T FirstItem() const { return static_cast<T>(BVoidPtrArray::FirstItem()); }
    T LastItem() const { return static_cast<T>(BVoidPtrArray::LastItem()); }

    // Null when nothing matches or `fn` is null. The slot is read again after `fn` accepts, so a
    // predicate must not change the list.
    T FindItem(TypedPredicate fn) const
    {
        for (int32_t i = 0; fn && i < mCount; ++i) {
            if (fn(At(i)))
                return At(i);
        }
        return nullptr;
    }
    T FirstSuccess(TypedPredicate fn) const { return FindItem(fn); }
    T FindItem1(TypedPredicate1 fn, void* data) const
    {
        for (int32_t i = 0; fn && i < mCount; ++i) {
            if (fn(At(i), data))
                return At(i);
        }
        return nullptr;
    }
    T FirstSuccess1(TypedPredicate1 fn, void* data) const { return FindItem1(fn, data); }
    T LastSuccess(TypedPredicate fn) const
    {
        // The test comes before the decrement: with three items the body sees 2, 1, 0, and an
        // empty list never enters it.
        for (int32_t i = mCount; fn && i-- > 0;) {
            if (fn(At(i)))
                return At(i);
        }
        return nullptr;
    }
    T LastSuccess1(TypedPredicate1 fn, void* data) const
    {
        for (int32_t i = mCount; fn && i-- > 0;) {
            if (fn(At(i), data))
                return At(i);
        }
        return nullptr;
    }
    // For-each calls re-read the count and the storage before every call (see BVoidPtrArray).
    void DoForEach(TypedAction fn)
    {
        // Items appended by a call are visited too. If a call removes item i and the later ones
        // move down, the next one is skipped: removing A from A, B, C at i = 0 leads on to C.
        for (int32_t i = 0; fn && i < mCount; ++i)
            fn(At(i));
    }
    void DoForEach1(TypedAction1 fn, void* data)
    {
        for (int32_t i = 0; fn && i < mCount; ++i)
            fn(At(i), data);
    }

private:
    // Takes a storage index from 0, not a position from 1, and checks no range.
    T At(int32_t i) const { return static_cast<T>(mItems[i]); }
    // Two casts, so that a T pointing to const or volatile objects also fits the untyped storage;
    // At restores the qualifiers.
    static void* Erase(T p) { return const_cast<void*>(static_cast<const volatile void*>(p)); }
};

// The typed form of BVoidPtrArrayIterator over a BDynamicArray<T> (borrowed).
template <class T>
class BDynamicArrayIterator : public BVoidPtrArrayIterator {
public:
    explicit BDynamicArrayIterator(BDynamicArray<T>* array, int32_t start = 0)
        : BVoidPtrArrayIterator(array, start)
    {}

    // The position of the element stored in out, or 0 at the end (out untouched).
    int32_t Next(T& out)
    {
        // The base writes through a void* reference, which cannot bind to a T, hence the local.
        void* item = nullptr;
        const int32_t at = BVoidPtrArrayIterator::Next(item);
        if (at != 0)
            out = static_cast<T>(item);
        return at;
    }
};
