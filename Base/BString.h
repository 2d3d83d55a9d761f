// BString: the 3D engine's 8-bit string, one pointer wide, whose characters live in a shared,
// reference-counted heap buffer (copy shares, the first change copies). The string owns one
// reference to its buffer; the last reference frees it.
//
// Reference counts are plain, unsynchronised integers: a string and every string sharing its
// buffer are used by one thread at a time.
//
// Buffer layout (one malloc block of (n & ~15) + 32 bytes for n characters):
//   BStringData header (12 bytes) | capacity + 1 character bytes, 0 at index length
// The one static empty buffer (refCount -1) is never counted and never freed; every empty string
// made by construction, clearing or assignment points at it.
#pragma once

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

// Header in front of a string's characters.
struct BStringData {
    int32_t mRefCount;   // -1 static empty buffer; 0 locked for direct writing; n >= 1 sharers
    uint32_t mLength;    // characters in use, terminator not included
    uint32_t mCapacity;  // characters the buffer holds, terminator not included

    char* Data() { return reinterpret_cast<char*>(this + 1); }
    // Takes a reference (the static buffer is never counted).
    void Lock()
    {
        if (mRefCount != -1)
            ++mRefCount;
    }
    // Releases a reference; frees the block when it was the last one (a buffer locked for direct
    // writing has one owner, the writer).
    void Unlock()
    {
        if (mRefCount == -1)
            return;
        if (mRefCount > 1) {
            --mRefCount;
            return;
        }
        Free();
    }

private:
    void Free();
};

// The characters of the static empty buffer.
extern const char* const kEmptyString;

class BString {
public:
    // The whole-rest length and the not-found result of the lower-case search family: the
    // largest 32-bit unsigned value less 100.
    static constexpr uint32_t npos = 4294967195u;

    enum stripType { leading = 0x1, trailing = 0x2, both = 0x3 };

    // ---- construction ------------------------------------------------------------------------
    BString() { Init(); }
    BString(const char* text) { InitWith(text, 0, npos); }
    BString(const unsigned char* text) { InitWith(reinterpret_cast<const char*>(text), 0, npos); }
    BString(const char* text, uint32_t n) { InitWith(text, 0, n); }
    BString(const void* begin, const void* end);
    BString(char c, uint32_t n);
    BString(const BString& s)
    {
        BStringData* d = s.GetStringData();
        if (d->mRefCount == 0) {
            // A buffer locked for direct writing must not be shared: the copy is empty.
            PB_CallAssert_("Base/BString.h", __LINE__);
            Init();
        } else if (d->mLength == 0) {
            Init();
        } else {
            d->Lock();
            mData = s.mData;
        }
    }
    BString(BString&& s) noexcept : mData(s.mData) { s.Init(); }
    ~BString() { GetStringData()->Unlock(); }

    // ---- assignment --------------------------------------------------------------------------
    BString& operator=(const BString& s);
    BString& operator=(BString&& s) noexcept
    {
        if (this != &s) {
            GetStringData()->Unlock();
            mData = s.mData;
            s.Init();
        }
        return *this;
    }
    BString& operator=(const char* text);
    BString& operator=(const unsigned char* text);
    BString& operator=(char c);
    BString& assign(const char* text, uint32_t n = npos);
    void swap(BString& other)
    {
        char* t = mData;
        mData = other.mData;
        other.mData = t;
    }
    void Clear()
    {
        if (GetStringData()->mRefCount != -1)
            Reinit();
    }

    // ---- access ------------------------------------------------------------------------------
    const char* c_str() const { return mData; }
    operator const char*() const { return mData; }
    uint32_t Length() const { return GetStringData()->mLength; }
    uint32_t length() const { return GetStringData()->mLength; }
    bool IsEmpty() const { return GetStringData()->mLength == 0; }
    bool empty() const { return IsEmpty(); }
    // Read-only character at i; 0 at and beyond the length.
    char GetChar(uint32_t i) const { return i < Length() ? mData[i] : '\0'; }
    char operator[](int i) const { return i < 0 ? '\0' : GetChar(static_cast<uint32_t>(i)); }
    char operator[](unsigned int i) const { return GetChar(i); }
    char operator[](unsigned long i) const { return i < Length() ? mData[i] : '\0'; }
    // The last character for writing (private buffer first). On an empty string the misuse is
    // reported and a scratch character is returned, so the write harms nothing.
    char& Last()
    {
        if (IsEmpty() || !CopyBeforeWrite())
            return LastOfEmpty();
        return mData[Length() - 1];
    }

    // ---- comparison --------------------------------------------------------------------------
    int Cmp(const char* text) const { return std::strcmp(mData, text ? text : ""); }
    int CmpNoCase(const char* text) const;
    bool IsSameAs(const char* text, bool caseSensitive = true) const
    {
        return caseSensitive ? Cmp(text) == 0 : CmpNoCase(text) == 0;
    }

    // ---- concatenation -----------------------------------------------------------------------
    BString& Append(const char* text)
    {
        if (text)
            ConcatSelf(static_cast<uint32_t>(std::strlen(text)), text);
        return *this;
    }
    BString& Append(char c, uint32_t n);
    BString& append(const char* text, uint32_t n = npos);
    BString& operator<<(const char* text) { return Append(text); }
    BString& operator+=(const BString& s)
    {
        ConcatSelf(s.Length(), s.mData);
        return *this;
    }
    BString& operator+=(const char* text) { return Append(text); }
    BString& operator+=(char c)
    {
        ConcatSelf(1, &c);
        return *this;
    }
    BString& Prepend(const BString& s);

    // ---- buffer management -------------------------------------------------------------------
    BStringData* GetStringData() const { return reinterpret_cast<BStringData*>(mData - sizeof(BStringData)); }
    // Reserves room for n characters without changing the text (a capacity equal to n grows).
    void Alloc(uint32_t n);
    // Re-sizes the buffer for the current length (an empty text goes to the static buffer).
    void Shrink();
    // Direct writing: a private buffer for n characters with the count set to 0 (not shareable);
    // null when no buffer could be had. UngetWriteBuf ends it.
    char* GetWriteBuf(uint32_t n);
    void UngetWriteBuf();            // length up to the first 0 byte
    void UngetWriteBuf(uint32_t n);  // length n; the caller wrote the terminator at n

    // ---- searches (capitalised: -1 when missing; lower-case: npos) ----------------------------
    int Find(char c, bool fromEnd = false) const;
    int Find(const char* text) const;
    int FindNoCase(const char* text) const;
    int Freq(char c) const;
    int Freq_MBSafe(char c) const;
    uint32_t find(char c, uint32_t start = 0) const;
    uint32_t find(const BString& s, uint32_t start = 0) const;
    uint32_t find(const char* text, uint32_t start, uint32_t n) const;
    uint32_t rfind(char c, uint32_t start = npos) const;
    uint32_t rfind(const BString& s, uint32_t start = npos) const;
    uint32_t rfind(const char* text, uint32_t start, uint32_t n) const;
    uint32_t find_first_of(const char* set, uint32_t start = 0) const;
    uint32_t find_first_not_of(const char* set, uint32_t start = 0) const;
    uint32_t find_first_not_of(char c, uint32_t start = 0) const;
    uint32_t find_last_of(const char* set, uint32_t start = npos) const;
    uint32_t find_last_not_of(const char* set, uint32_t start = npos) const;
    uint32_t find_last_not_of(char c, uint32_t start = npos) const;
    bool StartsWith(const char* prefix, BString* rest = nullptr) const;

    // ---- extraction --------------------------------------------------------------------------
    BString Left(uint32_t n) const;
    BString Right(uint32_t n) const;
    BString Mid(uint32_t first, uint32_t n = npos) const;
    BString AfterFirst(char c) const;
    BString AfterLast(char c) const;
    BString BeforeFirst(char c) const;
    BString BeforeLast(char c) const;
    BString AfterFirst_MBSafe(char c) const { return AfterFirst(c); }
    BString AfterLast_MBSafe(char c) const { return AfterLast(c); }
    BString BeforeLast_MBSafe(char c) const { return BeforeLast(c); }
    BString BeforeFirst_MBSafe(char c) const;
    BString Strip(stripType mask = trailing) const;
    BString Lower() const;
    BString Upper() const;

    // ---- editing -----------------------------------------------------------------------------
    BString& Truncate(uint32_t n);
    BString& erase(uint32_t pos = 0, uint32_t n = npos);
    BString& insert(uint32_t pos, const BString& s);
    BString& replace(uint32_t pos, uint32_t n, const char* text);
    BString& replace(uint32_t pos, uint32_t n, const char* text, uint32_t count);
    BString& replace(uint32_t pos, uint32_t n, const BString& s, uint32_t position, uint32_t count);
    BString& replace(uint32_t pos, uint32_t n, uint32_t count, char c);
    BString& resize(uint32_t n, char c = ' ');
    BString& Pad(uint32_t n, char c = ' ', bool fromRight = true);
    BString& Trim(bool fromRight = true);
    BString& MakeLower();
    BString& MakeUpper();
    uint32_t Replace(const char* oldText, const char* replacement, bool all = true);

    // ---- tests and number parsing (the result is stored whether or not the call succeeds) -----
    bool IsNumber() const;
    bool IsWord() const;
    bool IsAscii() const;
    bool ToLong(int32_t* out) const;    // 32-bit; out-of-range values clamp
    bool ToULong(uint32_t* out) const;  // 32-bit, negative values wrap as strtoul's do
    bool ToDouble(double* out) const;
    bool Matches(const char* pattern) const;

    // ---- formatting --------------------------------------------------------------------------
    int PrintfV(const char* format, va_list args);
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static BString FormatV(const char* format, va_list args);
    static BString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Copies the text, converted from the system encoding to UTF-8, into `out` (at most `size`
    // bytes with the terminator). The system encoding here is UTF-8: the text is copied, cut
    // before a character that would not fit whole.
    void UTF8(char* out, uint32_t size) const;

protected:
    void Init() { mData = const_cast<char*>(kEmptyString); }
    void Reinit()
    {
        GetStringData()->Unlock();
        Init();
    }
    bool AllocBuffer(uint32_t n);
    bool AllocCopy(BString& dest, uint32_t n, uint32_t offset) const;
    void InitWith(const char* text, uint32_t offset, uint32_t n);
    bool AllocBeforeWrite(uint32_t n);
    // Makes a shared buffer private; false (string unchanged, still shared) when no buffer
    // could be had, so the caller must not write in place.
    bool CopyBeforeWrite();
    void AssignCopy(uint32_t n, const char* text);
    void ConcatSelf(uint32_t n, const char* text);
    // Makes room for n more characters under the appending rules, sets the new length and
    // terminator, and returns where the n characters go; null when no buffer could be had.
    char* ConcatSpace(uint32_t n);

private:
    static char& LastOfEmpty();

    char* mData;  // first character of the buffer (owns one reference); never null
};

inline bool operator==(const BString& a, const BString& b)
{
    return a.Cmp(b.c_str()) == 0;
}
inline bool operator==(const BString& a, const char* b)
{
    return a.Cmp(b) == 0;
}
inline bool operator==(const char* a, const BString& b)
{
    return b.Cmp(a) == 0;
}
inline bool operator!=(const BString& a, const BString& b)
{
    return !(a == b);
}
inline bool operator!=(const BString& a, const char* b)
{
    return !(a == b);
}
inline bool operator!=(const char* a, const BString& b)
{
    return !(a == b);
}

BString operator+(const BString& a, const BString& b);
BString operator+(const BString& a, const char* b);
BString operator+(const char* a, const BString& b);
BString operator+(const BString& a, char c);
BString operator+(char c, const BString& b);

inline void swap(BString& a, BString& b)
{
    a.swap(b);
}
