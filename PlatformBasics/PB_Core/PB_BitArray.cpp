/*
 * Sizes, reads and writes a packed bit set whose storage is either heap memory or borrowed through
 * a struct. A new array has a bit count of 0, so SetSize or BuildFromStruct must come before bits
 * can be stored. The single-bit calls check the index against that count, which also keeps them
 * off a null buffer.
 */
#include "PlatformBasics/PB_Core/PB_BitArray.h"

#include "PlatformBasics/PB_Core/PB_Memory.h"

#include <cstring>

CPB_BitArray::CPB_BitArray() : mBytes(nullptr), mBitCount(0), mCount(0), mCapacity(0), mFixed(false) {}

CPB_BitArray::~CPB_BitArray()
{
    Clear();
}

void CPB_BitArray::Clear()
{
    if (!mFixed)
        PB_PtrFree(mBytes);
    mBytes = nullptr;
    mBitCount = mCount = mCapacity = 0;
    mFixed = false;
}

bool CPB_BitArray::SetSize(unsigned int bits)
{
    // Rounds up in 64 bits, because adding 7 to a count near the 32-bit limit would wrap.
    uint32_t bytes = static_cast<uint32_t>((static_cast<uint64_t>(bits) + 7) / 8);
    if (bytes > mCapacity) {
        if (mFixed)
            return false;
        void* grown = mBytes ? PB_PtrRealloc(mBytes, bytes, 1) : PB_PtrAlloc(bytes, 1);
        if (!grown)
            return false;
        mBytes = static_cast<uint8_t*>(grown);
        mCapacity = bytes;
    }
    // Bits above the new count read as clear when the set grows again.
    if (bits < mBitCount && mBytes) {
        // Runs while mBitCount still holds the old count, or ClearBit would ignore these indexes.
        // Going from 20 bits to 10 clears bits 10 to 15 here, and the memset clears the third
        // byte.
        for (uint32_t i = bits; i < mBitCount && i < bytes * 8; ++i)
            ClearBit(i);
        if (bytes < mCount)
            std::memset(mBytes + bytes, 0, mCount - bytes);
    }
    mBitCount = bits;
    mCount = bytes;
    return true;
}

bool CPB_BitArray::BuildFromStruct(SPB_BitArrayInfo& info)
{
    Clear();
    if (info.count < 0 || info.capacity < 0 || info.bitCount < 0 || info.count > info.capacity ||
        (static_cast<int64_t>(info.bitCount) + 7) / 8 > info.capacity || (info.capacity > 0 && !info.bits)) {
        return false;
    }
    mBytes = info.bits;
    mCount = static_cast<uint32_t>(info.count);
    mCapacity = static_cast<uint32_t>(info.capacity);
    mBitCount = static_cast<uint32_t>(info.bitCount);
    mFixed = true;
    return true;
}

void CPB_BitArray::GetStruct(SPB_BitArrayInfo& info) const
{
    info.count = static_cast<int32_t>(mCount);
    info.capacity = static_cast<int32_t>(mCapacity);
    info.bits = mBytes;
    info.bitCount = static_cast<int32_t>(mBitCount);
}

bool CPB_BitArray::GetBit(uint32_t i) const
{
    return i < mBitCount && (mBytes[i >> 3] >> (i & 7)) & 1;
}

void CPB_BitArray::SetBit(uint32_t i)
{
    if (i < mBitCount)
        mBytes[i >> 3] = static_cast<uint8_t>(mBytes[i >> 3] | (1u << (i & 7)));
}

void CPB_BitArray::ClearBit(uint32_t i)
{
    if (i < mBitCount)
        mBytes[i >> 3] = static_cast<uint8_t>(mBytes[i >> 3] & ~(1u << (i & 7)));
}

void CPB_BitArray::SetAllBits()
{
    if (!mBytes || mBitCount == 0)
        return;
    // Fills whole bytes only, then sets the rest singly, so bits above the count stay untouched:
    // 20 bits give two full bytes and bits 16 to 19.
    std::memset(mBytes, 0xFF, mBitCount / 8);
    for (uint32_t i = mBitCount & ~7u; i < mBitCount; ++i)
        SetBit(i);
}

void CPB_BitArray::ClearAllBits()
{
    if (mBytes && mCount)
        std::memset(mBytes, 0, mCount);
}
