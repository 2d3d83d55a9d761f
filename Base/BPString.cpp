/*
 * Keeps one text readable in two string forms. A new text is either written into the present array
 * or built in a fresh zeroed one and handed to Adopt, which frees the old. Both paths end in
 * SetLengthFields, which keeps the length byte, the terminator and mLength in step. Arrays come
 * from a non-throwing new, so a failed allocation leaves an existing text as it was, and a newly
 * made object may have a null mData.
 */
#include "Base/BPString.h"

#include <cstring>
#include <new>

namespace {

int32_t TextLength(const char* text)
{
    // Null counts as empty, and the cap leaves room for length + 2 in an int32_t.
    size_t n = text ? std::strlen(text) : 0;
    return n > static_cast<size_t>(INT32_MAX - 3) ? INT32_MAX - 3 : static_cast<int32_t>(n);
}

unsigned char LengthByte(int32_t length)
{
    return static_cast<unsigned char>(length > 255 ? 255 : length);
}

// A zeroed array of `bytes` bytes, or null.
unsigned char* NewArray(int32_t bytes)
{
    return new (std::nothrow) unsigned char[bytes]();
}

}  // namespace

// mCapacity reads mData, which relies on mData being declared first.
BPString::BPString() : mData(NewArray(32)), mLength(0), mCapacity(mData ? 32 : 0) {}

BPString::BPString(int32_t n) : mLength(0)
{
    if (n < 0)
        n = 0;
    if (n > INT32_MAX - 2)
        n = INT32_MAX - 2;
    mData = NewArray(n + 2);
    mCapacity = mData ? n + 2 : 0;
}

BPString::BPString(const char* text) : mData(nullptr), mLength(0), mCapacity(0)
{
    // Adopt deletes mData, so it has to be null before this call.
    CopyCStr(text);
}

BPString::BPString(const BPString& other) : mData(nullptr), mLength(0), mCapacity(0)
{
    CopyCStr(other.CStr());
}

BPString::~BPString()
{
    delete[] mData;
}

void BPString::Adopt(unsigned char* array, int32_t length, int32_t capacity)
{
    // Text taken from the old array must have been copied by now.
    delete[] mData;
    mData = array;
    mCapacity = capacity;
    SetLengthFields(length);
}

void BPString::SetLengthFields(int32_t length)
{
    mLength = length;
    mData[0] = LengthByte(length);
    // Needs length + 2 bytes: "abc" sets byte 0 to 3 and byte 4 to 0.
    mData[length + 1] = 0;
}

BPString& BPString::operator=(const char* text)
{
    int32_t n = TextLength(text);
    // Text longer than the present one gets a new array even when the capacity would do.
    if (n > mLength || !mData || mCapacity < n + 2) {
        unsigned char* array = NewArray(n + 2);
        if (!array)
            return *this;
        if (n)
            std::memcpy(array + 1, text, n);
        Adopt(array, n, n + 2);
        return *this;
    }
    // memmove, because text may point into this very array.
    if (n)
        std::memmove(mData + 1, text, n);
    SetLengthFields(n);
    return *this;
}

BPString& BPString::operator=(const BPString& other)
{
    if (this == &other)
        return *this;
    unsigned char* array = NewArray(other.mLength + 2);
    if (!array)
        return *this;
    if (other.mData)
        std::memcpy(array, other.mData, other.mLength + 2);
    Adopt(array, other.mLength, other.mLength + 2);
    return *this;
}

bool BPString::CopyCStr(const char* text)
{
    int32_t n = TextLength(text);
    unsigned char* array = NewArray(n + 2);
    if (!array)
        return false;
    if (n)
        std::memcpy(array + 1, text, n);
    Adopt(array, n, n + 2);
    return true;
}

bool BPString::CopyPStr(const unsigned char* pascal)
{
    int32_t n = pascal ? pascal[0] : 0;
    unsigned char* array = NewArray(n + 2);
    if (!array)
        return false;
    if (n)
        std::memcpy(array + 1, pascal + 1, n);
    Adopt(array, n, n + 2);
    return true;
}

bool BPString::CopyText(const char* source, int32_t n)
{
    if (!source)
        return false;
    if (n < 0)
        n = 0;
    if (n > INT32_MAX - 3)
        return false;
    // Bytes a, b, 0 with n = 3 give length 2; only one trailing zero is dropped.
    int32_t length = (n > 0 && source[n - 1] == '\0') ? n - 1 : n;
    if (!mData || mCapacity < length + 2) {
        unsigned char* array = NewArray(length + 2);
        if (!array)
            return false;
        std::memcpy(array + 1, source, length);
        Adopt(array, length, length + 2);
        return true;
    }
    std::memmove(mData + 1, source, length);
    SetLengthFields(length);
    return true;
}

char& BPString::operator[](int32_t i)
{
    if (!mData) {
        static char scratch;
        // Shared by all strings without an array and reset on each call, so a write to it is not
        // kept.
        scratch = '\0';
        return scratch;
    }
    // With length 3, index 7 becomes 2 and refers to byte 3; index -5 becomes -1, the length byte.
    if (i >= mLength)
        i = mLength - 1;
    if (i < -1)
        i = -1;
    return reinterpret_cast<char&>(mData[i + 1]);
}

char BPString::operator[](int32_t i) const
{
    if (!mData)
        return '\0';
    if (i >= mLength)
        i = mLength - 1;
    if (i < -1)
        i = -1;
    return static_cast<char>(mData[i + 1]);
}

BPString& BPString::operator+=(const char* text)
{
    int32_t n = TextLength(text);
    if (n == 0)
        return *this;
    // Written as a subtraction so the sum cannot overflow; an over-long result leaves the text
    // unchanged.
    if (n > INT32_MAX - 3 - mLength)
        return *this;
    int32_t total = mLength + n;
    if (mCapacity >= total + 2) {
        std::memmove(mData + 1 + mLength, text, n);
        SetLengthFields(total);
        return *this;
    }
    unsigned char* array = NewArray(total + 2);
    if (!array)
        return *this;
    if (mLength)
        std::memcpy(array + 1, mData + 1, mLength);
    // Copied before Adopt, since text may lie in the old array.
    std::memcpy(array + 1 + mLength, text, n);
    Adopt(array, total, total + 2);
    return *this;
}

BPString& BPString::operator+=(const BPString& other)
{
    if (this == &other) {
        BPString copy(other);
        return *this += copy.CStr();
    }
    return *this += other.CStr();
}

BPString BPString::operator+(const char* text) const
{
    int32_t n = TextLength(text);
    if (n > INT32_MAX - 3 - mLength)
        return *this;
    // Reserves the exact size, so both copies fit without a further allocation.
    BPString r(mLength + n);
    if (!r.mData)
        return r;
    if (mLength)
        std::memcpy(r.mData + 1, mData + 1, mLength);
    if (n)
        std::memcpy(r.mData + 1 + mLength, text, n);
    r.SetLengthFields(mLength + n);
    return r;
}

BPString BPString::operator+(const BPString& other) const
{
    return *this + other.CStr();
}

bool operator==(const BPString& a, const BPString& b)
{
    return a.Length() == b.Length() && std::strcmp(a.CStr(), b.CStr()) == 0;
}

bool operator!=(const BPString& a, const BPString& b)
{
    return !(a == b);
}
