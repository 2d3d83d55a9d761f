#include "rv_base/rv_memstream.h"

#include "rv_base/rv_clocale.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int kMaxToken = 254;   // longest word or number the readers take

}  // namespace

RV_MemStream::RV_MemStream()
    : mData(nullptr), mOwned(false), mRewound(false), mPos(0), mLength(0), mCapacity(0), mMark(0)
{
}

RV_MemStream::~RV_MemStream()
{
    Close();
}

int RV_MemStream::OpenWrite(int size)
{
    Close();
    mIndent = 0;
    mReadOnly = false;
    if (size <= 0)
        size = kDefaultSize;
    mData = new (std::nothrow) char[size];
    if (!mData)
        return -1;
    mOwned = true;
    mCapacity = size;
    mLength = 0;
    mPos = 0;
    mMark = 0;
    return 0;
}

int RV_MemStream::OpenRead(const char* data, int length)
{
    Close();
    ClearErrorMessage();
    mReadOnly = true;
    if (!data || length <= 0)
        return -3;
    // Borrowed and never written: the read-only flag keeps every writer away from it.
    mData = const_cast<char*>(data);
    mOwned = false;
    mLength = length;
    mCapacity = length;
    mPos = 0;
    mMark = 0;
    return 0;
}

void RV_MemStream::Close()
{
    if (mOwned)
        delete[] mData;
    mData = nullptr;
    mOwned = false;
    mRewound = false;
    mPos = mLength = mCapacity = mMark = 0;
}

void RV_MemStream::SetFilePos(int pos)
{
    mRewound = false;
    if (pos >= mLength)
        pos = mLength - 1;
    mPos = pos < 0 ? 0 : pos;
}

// ============================================================================================
// Raw bytes and lines
// ============================================================================================

int RV_MemStream::WriteBytes(const void* bytes, int n)
{
    if (mReadOnly || !mData || n <= 0)
        return 0;
    if (mRewound) {
        mLength = mPos;
        mRewound = false;
    }
    // Keep at least two bytes free after the write; sizes are checked in 64 bits.
    const long long need = static_cast<long long>(mPos) + n + 2;
    if (need > mCapacity) {
        long long cap = mCapacity;
        while (cap < need)
            cap *= 2;
        if (cap > INT_MAX)
            return 0;
        char* grown = new (std::nothrow) char[static_cast<size_t>(cap)];
        if (!grown)
            return 0;
        memcpy(grown, mData, static_cast<size_t>(mLength));
        delete[] mData;
        mData = grown;
        mCapacity = static_cast<int>(cap);
    }
    memcpy(mData + mPos, bytes, static_cast<size_t>(n));
    mPos += n;
    if (mPos > mLength)
        mLength = mPos;
    return n;
}

int RV_MemStream::ReadBytes(void* buffer, int n)
{
    if (!mData || n <= 0 || mPos >= mLength)
        return 0;
    int count = mLength - mPos < n ? mLength - mPos : n;
    memcpy(buffer, mData + mPos, static_cast<size_t>(count));
    mPos += count;
    return count;
}

bool RV_MemStream::ReadChar(char* c)
{
    if (!mData || mPos >= mLength)
        return false;
    *c = mData[mPos++];
    return true;
}

bool RV_MemStream::ReadToNextChar(char c)
{
    if (!mData)
        return false;
    while (mPos < mLength) {
        if (mData[mPos++] == c)
            return true;
    }
    return false;
}

bool RV_MemStream::SkipLine()
{
    if (!mData)
        return false;
    while (mPos < mLength) {
        char c = mData[mPos++];
        if (c == '\n' || c == '\r')
            return true;
    }
    return false;
}

bool RV_MemStream::ReadLine(int size, char* buffer)
{
    if (!mData || mPos >= mLength || size <= 0)
        return false;
    int stored = 0;
    while (mPos < mLength) {
        if (stored >= size - 1) {
            buffer[stored] = 0;
            return false;
        }
        char c = mData[mPos++];
        if (c == '\n' || c == '\r')
            break;
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return true;
}

// ============================================================================================
// Tokens
// ============================================================================================

void RV_MemStream::SkipWhite()
{
    while (mPos < mLength && IsWhite(mData[mPos]))
        ++mPos;
}

template <typename Accept>
int RV_MemStream::RunLength(Accept accept) const
{
    int end = mPos;
    while (end < mLength && accept(mData[end]))
        ++end;
    return end - mPos;
}

bool RV_MemStream::ReadString(int size, char* buffer)
{
    if (!mData || size <= 0)
        return false;
    SkipWhite();
    int n = RunLength([](char c) { return !IsWhite(c); });
    if (n == 0 || n > kMaxToken)
        return false;
    const char* word = mData + mPos;
    mPos += n;
    int copy = n < size - 1 ? n : size - 1;
    memcpy(buffer, word, static_cast<size_t>(copy));
    buffer[copy] = 0;
    return true;
}

template <typename Accept>
int RV_MemStream::TakeRun(char* run, Accept accept)
{
    if (!mData)
        return 0;
    SkipWhite();
    int n = RunLength(accept);
    if (n == 0 || n > kMaxToken)
        return 0;
    memcpy(run, mData + mPos, static_cast<size_t>(n));
    run[n] = 0;
    mPos += n;
    return n;
}

bool RV_MemStream::ReadInt(int* i)
{
    char run[kMaxToken + 1];
    const int length = TakeRun(run, [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    if (length == 0)
        return false;
    // from_chars reads what strtoll reads of such a run; only out-of-range runs take strtoll's
    // saturation.
    long long v = 0;
    const char* const stop = run + length;
    if (std::from_chars(run, stop, v).ec != std::errc()) {
        char* end = nullptr;
        v = strtoll(run, &end, 10);
        if (end == run)
            return false;
    }
    *i = v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
    return true;
}

bool RV_MemStream::ReadFloat(float* f)
{
    char run[kMaxToken + 1];
    const int length = TakeRun(run, [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
    if (length == 0)
        return false;
    // from_chars rounds as strtof does, at a fraction of the cost (a document copy reads hundreds of
    // thousands of numbers); runs out of a float's range take strtof's infinity or zero.
    float v = 0.0f;
    const char* const stop = run + length;
    if (std::from_chars(run, stop, v).ec != std::errc()) {
        char* end = nullptr;
        v = strtof_l(run, &end, RV_CLocale());
        if (end == run)
            return false;
    }
    *f = v;
    return true;
}

bool RV_MemStream::ReadBool(bool* b)
{
    char word[kMaxToken + 2];
    if (!ReadString(sizeof word, word))
        return false;
    if (strncmp(word, "true", 4) == 0 || word[0] == '1') {
        *b = true;
        return true;
    }
    if (strncmp(word, "false", 5) == 0 || word[0] == '0') {
        *b = false;
        return true;
    }
    return false;
}

bool RV_MemStream::ReadQuoteString(int size, char* buffer)
{
    if (size <= 0)
        return false;
    buffer[0] = 0;
    if (!mData)
        return false;
    SkipWhite();
    if (mPos >= mLength || mData[mPos++] != '"')
        return false;
    int stored = 0;
    while (mPos < mLength) {
        char c = mData[mPos++];
        if (c == '"') {
            buffer[stored] = 0;
            return true;
        }
        if (stored >= size - 1) {
            buffer[stored] = 0;
            return false;
        }
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return false;
}

bool RV_MemStream::ReadQuoteString(RV_String* text)
{
    if (!mData)
        return false;
    SkipWhite();
    if (mPos >= mLength || mData[mPos] != '"')
        return false;
    const char* start = mData + mPos + 1;
    const void* close = memchr(start, '"', static_cast<size_t>(mLength - mPos - 1));
    if (!close) {
        mPos = mLength;
        return false;
    }
    int n = static_cast<int>(static_cast<const char*>(close) - start);
    text->Alloc(n);
    char* out = text->Buffer();
    memcpy(out, start, static_cast<size_t>(n));
    out[n] = 0;
    text->Set(out);   // sets the length; a zero byte inside the quotes ends the text, as everywhere
    mPos += n + 2;
    return true;
}
