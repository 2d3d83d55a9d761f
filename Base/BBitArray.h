// BBitArray: a set of flags of fixed length (vertex and polygon selections). Owns its words.
// Bit i is bit i % 32, from the least significant, of word i / 32. Bits of the last word above
// the bit count are spare bits: the whole-word operations set them, and they show again when
// the set grows within or past that word.
#pragma once

#include <cstdint>

class BBitArray {
public:
    explicit BBitArray(int32_t n = 0);
    BBitArray(const BBitArray& other);
    BBitArray& operator=(const BBitArray& other);
    ~BBitArray();

    // False for an index outside 0 .. bitCount - 1.
    bool GetBit(int32_t i) const;
    // Out-of-range indexes are ignored.
    void SetBit(int32_t i);
    void ClearBit(int32_t i);
    void SetAllBits();
    void ClearAllBits();
    void InvertAllBits();

    // Word-wise OR, AND NOT and XOR with a set of the same bit count; false (nothing changed)
    // when the bit counts differ.
    bool IncludeFrom(const BBitArray& o);
    bool ExcludeFrom(const BBitArray& o);
    bool Xor(const BBitArray& o);

    // Set bits among 0 .. bitCount - 1 (spare bits are not counted).
    int32_t CountBits() const;
    // Changes the number of bits, copying whole words; false (the set then empty) when the
    // storage cannot be had.
    bool SetSize(int32_t n);

    int32_t BitCount() const { return mBitCount; }
    int32_t WordCount() const { return mWordCount; }
    const uint32_t* Words() const { return mWords; }

private:
    static int32_t WordsFor(int32_t n) { return static_cast<int32_t>((static_cast<int64_t>(n) + 31) / 32); }
    void Release();

    uint32_t* mWords;    // owns: mWordCount words from new[], null when empty
    int32_t mBitCount;   // number of bits
    int32_t mWordCount;  // (bitCount + 31) / 32
};
