// BPString: an owned text kept at once as a length-prefixed string (a leading length byte,
// at most 255) and a terminated one, in one plain heap array. Owns its array.
//
// Array layout: byte 0 min(length, 255) | bytes 1..length the characters | byte length + 1 is 0.
// The terminated text is at Data() + 1, the length-prefixed string at Data().
#pragma once

#include <cstdint>

class BPString {
public:
    BPString();
    explicit BPString(int32_t n);
    BPString(const char* text);
    BPString(const BPString& other);
    virtual ~BPString();

    BPString& operator=(const char* text);
    BPString& operator=(const BPString& other);

    // Replace the text; false, with the text unchanged, when no array could be had.
    bool CopyCStr(const char* text);
    bool CopyPStr(const unsigned char* pascal);
    // Copies n bytes of `source` as the characters: a last byte of 0 is the terminator, otherwise
    // one is added. False for a null source or when no array could be had.
    bool CopyText(const char* source, int32_t n);

    // The character at i (0-based); an index at or beyond the length refers to the last
    // character (to the length byte for an empty text).
    char& operator[](int32_t i);
    char operator[](int32_t i) const;

    BPString& operator+=(const char* text);
    BPString& operator+=(const BPString& other);
    BPString operator+(const char* text) const;
    BPString operator+(const BPString& other) const;

    const char* CStr() const { return mData ? reinterpret_cast<const char*>(mData) + 1 : ""; }
    const unsigned char* PStr() const { return mData; }
    unsigned char* Data() { return mData; }
    int32_t Length() const { return mLength; }
    int32_t Capacity() const { return mCapacity; }

protected:
    // Takes `array` (capacity bytes, text already in place) as the new storage.
    void Adopt(unsigned char* array, int32_t length, int32_t capacity);
    void SetLengthFields(int32_t length);

    unsigned char* mData;  // owns: mCapacity bytes from new[]
    int32_t mLength;       // characters in the text
    int32_t mCapacity;     // bytes in mData; at least mLength + 2
};

bool operator==(const BPString& a, const BPString& b);
bool operator!=(const BPString& a, const BPString& b);
