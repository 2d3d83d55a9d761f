/*
 * Moves raw bytes and text tokens in and out of one memory buffer. Appends may bypass WriteBytes
 * by filling the window it leaves open at the end, so mPos and mLength lag behind until
 * CloseWindow folds the window back in; the operations here do that before using either. Reads
 * lend the buffer to a temporary RV_TextTokens and take its position back.
 */
#include "rv_base/rv_memstream.h"

#include <climits>
#include <cstring>
#include <new>

RV_MemStream::RV_MemStream()
    : mData(nullptr), mOwned(false), mRewound(false), mPos(0), mLength(0), mCapacity(0), mMark(0)
{}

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
    // Close has already zeroed the sizes, so a failed allocation leaves a closed stream.
    if (!mData)
        return -1;
    mOwned = true;
    mCapacity = size;
    mLength = 0;
    mPos = 0;
    mMark = 0;
    return 0;
}

int RV_MemStream::OpenRead(const char* data, int length, const char* diskPath)
{
    // Must come before the path is stored, because Close empties mDiskPath.
    Close();
    ClearErrorMessage();
    mReadOnly = true;
    mDiskPath = diskPath ? diskPath : "";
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
    // Has to run while mData is still valid: the position is computed as mPut - mData.
    CloseWindow();
    if (mOwned)
        delete[] mData;
    mData = nullptr;
    mOwned = false;
    mRewound = false;
    mDiskPath = "";
    mPos = mLength = mCapacity = mMark = 0;
}

void RV_MemStream::SetFilePos(int pos)
{
    CloseWindow();
    mRewound = false;
    // With 10 bytes, position 10 becomes 9; with none, 0 becomes -1 and is then raised to 0.
    if (pos >= mLength)
        pos = mLength - 1;
    mPos = pos < 0 ? 0 : pos;
}

// ============================================================================================
// Raw bytes and lines
// ============================================================================================

int RV_MemStream::WriteBytes(const void* bytes, int n)
{
    // Returns n or 0, never a partial count.
    CloseWindow();
    if (mReadOnly || !mData || n <= 0)
        return 0;
    // Reads leave mRewound set, so after Rewind and some reading the cut falls where the reading
    // stopped, not at 0.
    if (mRewound) {
        mLength = mPos;
        mRewound = false;
    }
    // Keep at least two bytes free after the write; sizes are checked in 64 bits.
    const long long need = static_cast<long long>(mPos) + n + 2;
    // For example, capacity 2048, position 2000 and n = 100 need 2102 bytes, so the capacity
    // doubles once to 4096.
    if (need > mCapacity) {
        long long cap = mCapacity;
        while (cap < need)
            cap *= 2;
        if (cap > INT_MAX)
            return 0;
        // The old buffer is released only after this succeeds, so a failed growth keeps it and its
        // capacity.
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
    // The window opens at the end only: the writers that use it may put bytes past what they keep
    // (a run of tabs, decimals trimmed afterwards), which inside the data would overwrite the tail
    // a patch keeps.
    if (mPos == mLength) {
        // The growth check above guarantees mPut <= mPutEnd. With 100 bytes in a buffer of 2048
        // the window spans offsets 100 to 2046.
        mPut = mData + mPos;
        mPutEnd = mData + mCapacity - 2;
    }
    return n;
}

// Without a buffer the reader sees zero bytes. The position is stored back whatever the reader
// returns, so a failed read can still move the stream.
template <typename Reader>
auto RV_MemStream::WithTokens(Reader read)
{
    CloseWindow();
    RV_TextTokens tokens;
    tokens.data = mData;
    tokens.length = mData ? mLength : 0;
    tokens.pos = mPos;
    const auto result = read(tokens);
    mPos = tokens.pos;
    return result;
}

int RV_MemStream::ReadBytes(void* buffer, int n)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadBytes(buffer, n); });
}

bool RV_MemStream::ReadChar(char* c)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadChar(c); });
}

bool RV_MemStream::ReadToNextChar(char c)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadToNextChar(c); });
}

bool RV_MemStream::SkipLine()
{
    return WithTokens([&](RV_TextTokens& t) { return t.SkipLine(); });
}

bool RV_MemStream::ReadLine(int size, char* buffer)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadLine(size, buffer); });
}

bool RV_MemStream::ReadString(int size, char* buffer)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadString(size, buffer); });
}

bool RV_MemStream::ReadInt(int* i)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadInt(i); });
}

bool RV_MemStream::ReadFloat(float* f)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadFloat(f); });
}

bool RV_MemStream::ReadBool(bool* b)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadBool(b); });
}

bool RV_MemStream::ReadQuoteString(int size, char* buffer)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadQuoteString(size, buffer); });
}

bool RV_MemStream::ReadQuoteString(RV_String* text)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadQuoteString(text); });
}
