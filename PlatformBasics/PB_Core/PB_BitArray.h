// CPB_BitArray: a set of bits in bytes, either owned (grown by SetSize) or a view on storage
// described by a SPB_BitArrayInfo (fixed: never grown or freed here). Bit i is bit i % 8, from
// the least significant, of byte i / 8.
#pragma once

#include <cstdint>

// The plain description of a bit array's storage.
struct SPB_BitArrayInfo {
    int32_t count;     // bytes in use
    int32_t capacity;  // bytes of storage
    uint8_t* bits;     // the storage
    int32_t bitCount;  // bits in use
};

class CPB_BitArray {
public:
    CPB_BitArray();
    CPB_BitArray(const CPB_BitArray&) = delete;
    CPB_BitArray& operator=(const CPB_BitArray&) = delete;
    ~CPB_BitArray();

    // Owned storage for `bits` bits (new bytes cleared, kept bits kept); false when the storage
    // cannot be had or the array is a fixed view that would have to grow.
    bool SetSize(unsigned int bits);
    // Makes the array a view on the described storage, without copying or owning it; false,
    // leaving the array empty, when a described size is negative or the storage is too small.
    bool BuildFromStruct(SPB_BitArrayInfo& info);
    void GetStruct(SPB_BitArrayInfo& info) const;
    // Empties the array (owned storage is freed).
    void Clear();

    bool GetBit(uint32_t i) const;
    void SetBit(uint32_t i);
    void ClearBit(uint32_t i);
    void SetAllBits();
    void ClearAllBits();

    uint32_t GetBitCount() const { return mBitCount; }
    uint8_t* GetBytes() const { return mBytes; }
    bool IsFixed() const { return mFixed; }

    uint8_t* mBytes;     // owns unless mFixed
    uint32_t mBitCount;  // bits in use
    uint32_t mCount;     // bytes in use
    uint32_t mCapacity;  // bytes of storage
    bool mFixed;         // a view on storage the array does not own
};
