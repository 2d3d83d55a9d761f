// BRCObject and BRCSmartPtr: a reference-counted object of the 3D engine and the pointer that
// holds one reference to it. The object is destroyed with its last reference; an object that is
// not counted on the heap is first copied into one that is (Clone). Counts change under no lock:
// holders on several threads serialise themselves.
#pragma once

#include <cstdint>

class BRCObject {
public:
    BRCObject() = default;
    BRCObject(const BRCObject&) : mRefCount(0), mOnHeap(false) {}
    BRCObject& operator=(const BRCObject&) { return *this; }
    virtual ~BRCObject() = default;

    // A heap copy of this object to count references on; null when it cannot be made.
    virtual BRCObject* Clone() const = 0;
    void MarkCounted() { mOnHeap = true; }
    bool IsCounted() const { return mOnHeap; }
    void AddRef() { ++mRefCount; }
    // Destroys the object at its last reference.
    void Release()
    {
        if (--mRefCount <= 0)
            delete this;
    }
    int32_t RefCount() const { return mRefCount; }

private:
    int32_t mRefCount = 0;
    bool mOnHeap = false;  // made by new for counting (MarkCounted)
};

template <class T>
class BRCSmartPtr {
public:
    BRCSmartPtr() = default;
    explicit BRCSmartPtr(T* object) : mObject(object) {}
    BRCSmartPtr(const BRCSmartPtr&) = delete;
    BRCSmartPtr& operator=(const BRCSmartPtr&) = delete;
    ~BRCSmartPtr() { Release(); }

    // Takes one reference on the object held; an uncounted object is first copied to the heap.
    void Init()
    {
        if (mObject == nullptr || mCounted)
            return;
        if (!mObject->IsCounted()) {
            T* copy = static_cast<T*>(mObject->Clone());
            mObject = copy;
            if (copy == nullptr)
                return;
            copy->MarkCounted();
        }
        mObject->AddRef();
        mCounted = true;
    }
    // Holds object (not yet counted: Init takes the reference).
    void Reset(T* object = nullptr)
    {
        Release();
        mObject = object;
    }
    void Release()
    {
        if (mObject != nullptr && mCounted)
            mObject->Release();
        mObject = nullptr;
        mCounted = false;
    }
    T* Get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    T* mObject = nullptr;
    bool mCounted = false;  // this pointer holds one reference
};
