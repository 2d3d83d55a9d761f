/*
 * Stores flags packed 32 to a word, with single-bit access that checks its index and bulk
 * operations that work on whole words. SetSize allocates and resizes the storage, and assignment
 * makes its own copy of the words. When either cannot get memory the set ends up empty, so null
 * words always go with zero counts.
 */
#include "Base/BBitArray.h"

#include <cstring>
#include <new>

BBitArray::BBitArray(int32_t n) : mWords(nullptr), mBitCount(0), mWordCount(0)
{
    if (n > 0)
        SetSize(n);
}

BBitArray::BBitArray(const BBitArray& other) : mWords(nullptr), mBitCount(0), mWordCount(0)
{
    *this = other;
}

BBitArray& BBitArray::operator=(const BBitArray& other)
{
    if (this == &other)
        return *this;
    // The copy is made before the old words are deleted, and the counts follow whether it exists.
    uint32_t* words = nullptr;
    if (other.mWordCount > 0) {
        words = new (std::nothrow) uint32_t[other.mWordCount];
        if (!words) {
            Release();
            return *this;
        }
        std::memcpy(words, other.mWords, sizeof(uint32_t) * other.mWordCount);
    }
    delete[] mWords;
    mWords = words;
    mBitCount = words ? other.mBitCount : 0;
    mWordCount = words ? other.mWordCount : 0;
    return *this;
}

BBitArray::~BBitArray()
{
    delete[] mWords;
}

void BBitArray::Release()
{
    delete[] mWords;
    mWords = nullptr;
    mBitCount = 0;
    mWordCount = 0;
}

bool BBitArray::GetBit(int32_t i) const
{
    if (i < 0 || i >= mBitCount)
        return false;
    // Bit 37 is bit 5 of word 1: 37 >> 5 = 1 and 37 & 31 = 5.
    return (mWords[i >> 5] >> (i & 31)) & 1u;
}

void BBitArray::SetBit(int32_t i)
{
    if (i >= 0 && i < mBitCount)
        mWords[i >> 5] |= 1u << (i & 31);
}

void BBitArray::ClearBit(int32_t i)
{
    if (i >= 0 && i < mBitCount)
        mWords[i >> 5] &= ~(1u << (i & 31));
}

void BBitArray::SetAllBits()
{
    for (int32_t w = 0; w < mWordCount; ++w)
        mWords[w] = ~0u;
}

void BBitArray::ClearAllBits()
{
    for (int32_t w = 0; w < mWordCount; ++w)
        mWords[w] = 0;
}

void BBitArray::InvertAllBits()
{
    for (int32_t w = 0; w < mWordCount; ++w)
        mWords[w] = ~mWords[w];
}

bool BBitArray::IncludeFrom(const BBitArray& o)
{
    // Equal bit counts imply equal word counts, so the loop stays inside both arrays.
    if (o.mBitCount != mBitCount)
        return false;
    for (int32_t w = 0; w < mWordCount; ++w)
        mWords[w] |= o.mWords[w];
    return true;
}

bool BBitArray::ExcludeFrom(const BBitArray& o)
{
    if (o.mBitCount != mBitCount)
        return false;
    for (int32_t w = 0; w < mWordCount; ++w)
        mWords[w] &= ~o.mWords[w];
    return true;
}

bool BBitArray::Xor(const BBitArray& o)
{
    if (o.mBitCount != mBitCount)
        return false;
    for (int32_t w = 0; w < mWordCount; ++w)
        mWords[w] ^= o.mWords[w];
    return true;
}

int32_t BBitArray::CountBits() const
{
    int32_t n = 0;
    int32_t full = mBitCount >> 5;
    for (int32_t w = 0; w < full; ++w)
        n += __builtin_popcount(mWords[w]);
    int32_t rest = mBitCount & 31;
    // With 70 bits, two full words are counted and the third is masked with 0x3F for its 6 bits.
    // When rest is 0 there is no partial word, and mWords[full] would lie past the end.
    if (rest)
        n += __builtin_popcount(mWords[full] & ((1u << rest) - 1u));
    return n;
}

bool BBitArray::SetSize(int32_t n)
{
    if (n <= 0) {
        Release();
        return true;
    }
    if (!mWords) {
        int32_t words = WordsFor(n);
        mWords = new (std::nothrow) uint32_t[words]();
        if (!mWords) {
            Release();
            return false;
        }
        mBitCount = n;
        mWordCount = words;
        return true;
    }
    if (n == mBitCount)
        return true;
    int32_t words = WordsFor(n);
    // A size needing the same number of words changes only the count. Going from 40 bits to 35 and
    // back brings bits 35..39 back as they were.
    if (words != mWordCount) {
        uint32_t* fresh = new (std::nothrow) uint32_t[words]();
        if (!fresh) {
            Release();
            return false;
        }
        // Copies the words of the smaller size, so neither block is overrun: 40 to 70 bits keeps 2
        // words, and the third starts zeroed.
        int32_t keep = WordsFor(n < mBitCount ? n : mBitCount);
        std::memcpy(fresh, mWords, sizeof(uint32_t) * keep);
        delete[] mWords;
        mWords = fresh;
        mWordCount = words;
    }
    mBitCount = n;
    return true;
}
