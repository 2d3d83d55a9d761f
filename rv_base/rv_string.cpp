/*
 * Keeps a byte string in one heap array closed by a zero byte. mLength counts the bytes before
 * that zero and stays below mCapacity while there is an array; Free and a move leave a null array
 * with both at 0, which the next assigned or appended text replaces. Most assignments go through
 * Set and appends through AppendBytes, which choose between the present array and a new one, while
 * slices are cut by Slice and sums joined by Concat. Zero bytes are kept out of the text, because
 * strcmp and strstr would otherwise see less than mLength says.
 */
#include "rv_base/rv_string.h"

#include "rv_base/rv_clocale.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

// =====================================================================================
// Byte classes (POSIX locale on single bytes) and number forms ("C" locale)
// =====================================================================================

namespace {

constexpr int kDefaultCapacity = 32;

inline bool IsSpaceByte(unsigned char c)
{
    // The range '\t' to '\r' is the bytes 9 to 13: tab, line feed, vertical tab, form feed and
    // carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline char LowerByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline char UpperByte(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// "%i" of value into buf (at least 12 bytes); returns the length.
int FormatInt(char* buf, int size, int value)
{
    // to_chars writes no terminator, so callers add one or pass the length on. The longest value,
    // -2147483648, takes 11 characters.
    std::to_chars_result r = std::to_chars(buf, buf + size, value);
    return int(r.ptr - buf);
}

// "%f" of value into buf; to_chars with a precision is printf in the "C" locale.
// A float needs at most 39 integer digits, a sign, a point and 6 decimals.
constexpr int kFloatBufSize = 64;
int FormatFloat(char* buf, int size, float value)
{
    std::to_chars_result r = std::to_chars(buf, buf + size, double(value), std::chars_format::fixed, 6);
    return int(r.ptr - buf);
}

}  // namespace

// =====================================================================================
// Construction, assignment and storage
// =====================================================================================

RV_String::RV_String() : mLength(0), mCapacity(kDefaultCapacity), mChars(new char[kDefaultCapacity])
{
    mChars[0] = 0;
}

// The delegated constructor first makes a valid empty string, since Set reads mCapacity and
// mChars. It also completes the object, so the destructor frees the array should Set throw.
RV_String::RV_String(const char* text) : RV_String()
{
    Set(text);
}

RV_String::RV_String(const RV_String& other)
    : mLength(other.mLength), mCapacity(other.mLength + 1), mChars(new char[other.mLength + 1])
{
    std::memcpy(mChars, static_cast<const char*>(other), size_t(mLength) + 1);
}

// Takes the array over without allocating. other is left with a null array and capacity 0, so that
// its destructor deletes nothing and its next text gets a new array.
RV_String::RV_String(RV_String&& other) noexcept
    : mLength(other.mLength), mCapacity(other.mCapacity), mChars(other.mChars)
{
    other.mLength = 0;
    other.mCapacity = 0;
    other.mChars = nullptr;
}

RV_String::~RV_String()
{
    delete[] mChars;
}

void RV_String::Set(const char* text)
{
    // A null text empties the string but keeps the array for reuse; without an array none is made.
    if (!text) {
        mLength = 0;
        if (mChars)
            mChars[0] = 0;
        return;
    }
    size_t len = std::strlen(text);
    // The cap leaves room for the terminator: the capacity n + 1 must still fit an int.
    if (len > size_t(INT_MAX - 1))
        len = size_t(INT_MAX - 1);
    int n = int(len);
    // With a null array mCapacity is 0, so even an empty text takes the other branch and gets an
    // array of one byte.
    if (n < mCapacity) {
        // The array stays, so text may lie inside it.
        std::memmove(mChars, text, size_t(n));
    } else {
        // text cannot lie inside an array too small to hold it.
        Alloc(n);
        std::memcpy(mChars, text, size_t(n));
    }
    mChars[n] = 0;
    mLength = n;
}

RV_String& RV_String::operator=(const char* text)
{
    Set(text);
    return *this;
}

RV_String& RV_String::operator=(const RV_String& other)
{
    if (this != &other)
        Set(other);
    return *this;
}

RV_String& RV_String::operator=(RV_String&& other) noexcept
{
    if (this != &other) {
        delete[] mChars;
        mLength = other.mLength;
        mCapacity = other.mCapacity;
        mChars = other.mChars;
        other.mLength = 0;
        other.mCapacity = 0;
        other.mChars = nullptr;
    }
    return *this;
}

RV_String& RV_String::operator=(char c)
{
    char text[2] = {c, 0};
    Set(text);
    return *this;
}

RV_String& RV_String::operator=(int value)
{
    char buf[16];
    // One byte of buf is held back for the terminator written on the next line.
    int n = FormatInt(buf, sizeof(buf) - 1, value);
    buf[n] = 0;
    Set(buf);
    return *this;
}

RV_String& RV_String::operator=(float value)
{
    char buf[kFloatBufSize];
    int n = FormatFloat(buf, sizeof(buf) - 1, value);
    buf[n] = 0;
    Set(buf);
    return *this;
}

// Narrows each unit to its low byte, so 0x0141 becomes 'A' (0x41). The high byte is dropped, not
// converted.
RV_String& RV_String::operator=(const unsigned short* units)
{
    if (!units) {
        Set(nullptr);
        return *this;
    }
    int n = 0;
    // The test looks at the low byte alone: a unit such as 0x0100 ends the text, as it would
    // otherwise put a zero byte inside it.
    while ((units[n] & 0xFF) != 0 && n < INT_MAX - 1)
        ++n;
    Alloc(n);
    for (int i = 0; i < n; ++i)
        mChars[i] = char(units[i] & 0xFF);
    mChars[n] = 0;
    mLength = n;
    return *this;
}

void RV_String::Free()
{
    delete[] mChars;
    mChars = nullptr;
    mLength = 0;
    mCapacity = 0;
}

// Makes room for n characters and the terminator and empties the string, whether or not the array
// is replaced. An array that is large enough stays, so the capacity never shrinks here; Realloc is
// the variant that keeps the text.
void RV_String::Alloc(int n)
{
    if (n < 0)
        n = 0;
    if (n >= mCapacity) {
        delete[] mChars;
        mChars = new char[size_t(n) + 1];
        mCapacity = n + 1;
    }
    mChars[0] = 0;
    mLength = 0;
}

void RV_String::Realloc(int n)
{
    if (n < mCapacity)
        return;
    // The new array is allocated before the old one is freed, so a throwing allocation leaves the
    // string whole. The copy of mLength + 1 bytes brings the terminator along.
    char* chars = new char[size_t(n) + 1];
    if (mChars)
        std::memcpy(chars, mChars, size_t(mLength) + 1);
    else
        chars[0] = 0;
    delete[] mChars;
    mChars = chars;
    mCapacity = n + 1;
}

// The common path of the += operators. text needs no terminator, as n alone bounds it, and it may
// point into this string: \"ab\" appended to itself gives \"abab\". A join longer than INT_MAX - 1
// is cut to that length.
void RV_String::AppendBytes(const char* text, int n)
{
    if (n <= 0)
        return;
    if (n > INT_MAX - 1 - mLength)
        n = INT_MAX - 1 - mLength;
    int newLength = mLength + n;
    if (newLength < mCapacity) {
        std::memmove(mChars + mLength, text, size_t(n));
    } else {
        // Exact growth; the old array is freed only after text (which may lie in it) is copied.
        char* chars = new char[size_t(newLength) + 1];
        if (mChars)
            std::memcpy(chars, mChars, size_t(mLength));
        std::memcpy(chars + mLength, text, size_t(n));
        delete[] mChars;
        mChars = chars;
        mCapacity = newLength + 1;
    }
    mChars[newLength] = 0;
    mLength = newLength;
}

// =====================================================================================
// Access
// =====================================================================================

char* RV_String::Buffer()
{
    // After Free or a move there is no array, so a default one is made and the result is never
    // null. Writing through the pointer does not update mLength.
    if (!mChars) {
        mChars = new char[kDefaultCapacity];
        mChars[0] = 0;
        mCapacity = kDefaultCapacity;
        mLength = 0;
    }
    return mChars;
}

char RV_String::GetAt(int index) const
{
    if (index < 0 || index >= mLength)
        return 0;
    return mChars[index];
}

void RV_String::SetAt(int index, char c)
{
    // The terminator's own place, index mLength, is refused too: a character there would leave the
    // array without its closing zero.
    if (index < 0 || index >= mLength)
        return;
    mChars[index] = c;
    // A zero byte shortens the string: SetAt(2, 0) turns \"hello\" into \"he\".
    if (c == 0)
        mLength = index;
}

// =====================================================================================
// Editing
// =====================================================================================

RV_String& RV_String::operator+=(char c)
{
    if (c != 0)
        AppendBytes(&c, 1);
    return *this;
}

RV_String& RV_String::operator+=(const char* text)
{
    if (text) {
        size_t len = std::strlen(text);
        AppendBytes(text, len > size_t(INT_MAX) ? INT_MAX : int(len));
    }
    return *this;
}

RV_String& RV_String::operator+=(const RV_String& other)
{
    // The length is passed by value, so s += s appends the old text once although mLength changes
    // during the call.
    AppendBytes(other, other.mLength);
    return *this;
}

RV_String& RV_String::operator+=(int value)
{
    char buf[16];
    AppendBytes(buf, FormatInt(buf, sizeof(buf), value));
    return *this;
}

RV_String& RV_String::operator+=(float value)
{
    char buf[kFloatBufSize];
    AppendBytes(buf, FormatFloat(buf, sizeof(buf), value));
    return *this;
}

// Inserts c before the character at index. An index out of range is moved to the nearer end, so -3
// puts c first and 99 puts it last in a short string.
void RV_String::InsertAt(int index, char c)
{
    if (c == 0 || mLength >= INT_MAX - 1)
        return;
    if (index < 0)
        index = 0;
    if (index > mLength)
        index = mLength;
    // This must come before the move below, as it may replace the array and the tail needs one
    // more byte.
    Realloc(mLength + 1);
    // The tail moves with its terminator: for \"abc\" and index 1 these are the 3 bytes 'b', 'c'
    // and zero.
    std::memmove(mChars + index + 1, mChars + index, size_t(mLength - index) + 1);
    mChars[index] = c;
    ++mLength;
}

void RV_String::RemoveAt(int index)
{
    if (mLength == 0)
        return;
    // An index out of range removes the nearer end character: -1 the first, one past the end the
    // last.
    if (index < 0)
        index = 0;
    if (index > mLength - 1)
        index = mLength - 1;
    std::memmove(mChars + index, mChars + index + 1, size_t(mLength - index));
    --mLength;
}

// Removes c wherever it stands, not only at the ends: \"-a-b-\" without '-' becomes \"ab\". out
// never passes i, so the text can be packed in place.
void RV_String::Trim(char c)
{
    if (c == 0)
        return;
    int out = 0;
    for (int i = 0; i < mLength; ++i) {
        if (mChars[i] != c)
            mChars[out++] = mChars[i];
    }
    if (out != mLength) {
        mChars[out] = 0;
        mLength = out;
    }
}

void RV_String::TrimLeft()
{
    int skip = 0;
    while (skip < mLength && IsSpaceByte((unsigned char)mChars[skip]))
        ++skip;
    if (skip > 0) {
        // One move for the whole run of spaces; the + 1 brings the terminator along, so a string
        // of spaces alone becomes empty.
        std::memmove(mChars, mChars + skip, size_t(mLength - skip) + 1);
        mLength -= skip;
    }
}

void RV_String::TrimRight()
{
    int n = mLength;
    while (n > 0 && IsSpaceByte((unsigned char)mChars[n - 1]))
        --n;
    if (n != mLength) {
        mChars[n] = 0;
        mLength = n;
    }
}

void RV_String::ToLower()
{
    for (int i = 0; i < mLength; ++i)
        mChars[i] = LowerByte(mChars[i]);
}

void RV_String::ToUpper()
{
    for (int i = 0; i < mLength; ++i)
        mChars[i] = UpperByte(mChars[i]);
}

void RV_String::ReverseCase()
{
    for (int i = 0; i < mLength; ++i) {
        char c = mChars[i];
        mChars[i] = (c >= 'A' && c <= 'Z') ? LowerByte(c) : UpperByte(c);
    }
}

void RV_String::MakeASCIISafe()
{
    for (int i = 0; i < mLength; ++i) {
        if ((unsigned char)mChars[i] >= 0x80)
            mChars[i] = '?';
    }
}

// =====================================================================================
// Search
// =====================================================================================

int RV_String::Find(char c) const
{
    // An empty string may have a null array, which must not reach memchr. The terminator is not
    // searched, so Find(0) gives -1.
    if (mLength == 0)
        return -1;
    const void* p = std::memchr(mChars, c, size_t(mLength));
    return p ? int(static_cast<const char*>(p) - mChars) : -1;
}

int RV_String::ReverseFind(char c) const
{
    for (int i = mLength - 1; i >= 0; --i) {
        if (mChars[i] == c)
            return i;
    }
    return -1;
}

int RV_String::Count(char c) const
{
    int n = 0;
    for (int i = 0; i < mLength; ++i)
        n += (mChars[i] == c);
    return n;
}

bool RV_String::Contains(const char* text) const
{
    // A null or empty text counts as contained in every string, the empty one included.
    if (!text || !text[0])
        return true;
    return std::strstr(*this, text) != nullptr;
}

int RV_String::Compare(const char* text) const
{
    // strcmp compares the bytes as unsigned char.
    return std::strcmp(*this, text ? text : "");
}

// =====================================================================================
// Slicing
// =====================================================================================

RV_String RV_String::Left(int n) const
{
    return Slice(0, n);
}

RV_String RV_String::Right(int n) const
{
    if (n <= 0)
        return RV_String();
    if (n >= mLength)
        return *this;
    return Slice(mLength - n, mLength);
}

// The characters from start up to but not including end: Slice(1, 3) of \"hello\" is \"el\".
// Bounds outside the string are pulled in, and a crossed or empty range gives an empty string; a
// negative start means 0, not a distance from the end.
RV_String RV_String::Slice(int start, int end) const
{
    if (start < 0)
        start = 0;
    if (end > mLength)
        end = mLength;
    RV_String result;
    if (end > start)
        result.AppendBytes(mChars + start, end - start);
    return result;
}

// For \"a.b.c\" and '.', LeftTo gives \"a\", LeftToLast \"a.b\", RightAfterFirst \"b.c\" and
// RightAfter \"c\". When c does not occur all four give an empty string, not the whole one, so a
// caller that must tell this from an empty part has to call Find.
RV_String RV_String::LeftTo(char c) const
{
    int i = Find(c);
    return i < 0 ? RV_String() : Slice(0, i);
}

RV_String RV_String::LeftToLast(char c) const
{
    int i = ReverseFind(c);
    return i < 0 ? RV_String() : Slice(0, i);
}

RV_String RV_String::RightAfterFirst(char c) const
{
    int i = Find(c);
    return i < 0 ? RV_String() : Slice(i + 1, mLength);
}

RV_String RV_String::RightAfter(char c) const
{
    int i = ReverseFind(c);
    return i < 0 ? RV_String() : Slice(i + 1, mLength);
}

// Field n, counted from 0, of a text split at c. In \"a,b,,c\" field 1 is \"b\", field 2 is empty
// and field 3 is \"c\"; a field past the last one is empty as well.
RV_String RV_String::Substring(int n, char c) const
{
    if (n < 0)
        return RV_String();
    int start = 0;
    for (int k = 0; k < n; ++k) {
        // After a separator at the very end start equals mLength, and nothing is left to search.
        const void* p = start < mLength ? std::memchr(mChars + start, c, size_t(mLength - start)) : nullptr;
        if (!p)
            return RV_String();
        start = int(static_cast<const char*>(p) - mChars) + 1;
    }
    int end = start;
    while (end < mLength && mChars[end] != c)
        ++end;
    return Slice(start, end);
}

// =====================================================================================
// Conversion and output
// =====================================================================================

int RV_String::AsInt() const
{
    const char* text = *this;
    char* end = nullptr;
    long long value = strtoll_l(text, &end, 10, RV_CLocale());
    // end stays at text when no digits were found. Otherwise the leading number counts and the
    // rest is ignored: \"12px\" gives 12.
    if (end == text)
        return 0;
    // The wider type makes the limits testable: \"3000000000\" fits a long long and is held to
    // 2147483647 here.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

float RV_String::AsFloat() const
{
    const char* text = *this;
    char* end = nullptr;
    float value = strtof_l(text, &end, RV_CLocale());
    // Text without a number at its start gives 0, and \"1.5x\" gives 1.5. Unlike AsInt this sets
    // no limits of its own, so a number too large for a float comes back as infinity.
    return end == text ? 0.0f : value;
}

void RV_String::Print() const
{
    if (mLength > 0)
        std::fwrite(mChars, 1, size_t(mLength), stdout);
    std::fputc('\n', stdout);
}

// =====================================================================================
// UTF-8 stepping
// =====================================================================================

int RV_String::AdvanceOneUTF8Character(const unsigned char* s, int i)
{
    unsigned char c = s[i];
    if (c >= 0xC2 && c <= 0xDF)
        return i + 2;
    if (c >= 0xE0 && c <= 0xEF)
        return i + 3;
    if (c >= 0xF0 && c <= 0xF4)
        return i + 4;
    // ASCII, continuation bytes and bytes that cannot lead a character step by one, so a scan
    // moves on through malformed text.
    return i + 1;
}

// Returns the index where the character before i begins, or 0 when none is found; s[i] itself is
// not read. For the bytes 61 E2 82 AC and i = 4 it passes AC and 82 and returns 1, the place of
// E2.
int RV_String::BackupOneUTF8Character(const unsigned char* s, int i)
{
    int j = i - 1;
    while (j >= 0) {
        unsigned char c = s[j];
        if (c < 0x80 || (c >= 0xC2 && c <= 0xF4))
            return j;
        --j;
    }
    return 0;
}

// =====================================================================================
// Free operators
// =====================================================================================

namespace {

// A new string of exactly the joined length (one allocation past the default 32 bytes).
RV_String Concat(const char* a, int na, const char* b, int nb)
{
    RV_String result;
    // Reserving the sum first spares the two appends below an array of their own, as AppendBytes
    // grows only to the exact length needed.
    result.Alloc(na + nb);
    result += a;
    result += b;
    return result;
}

inline int TextLength(const char* text)
{
    return text ? int(std::strlen(text)) : 0;
}

inline int CompareText(const char* a, const char* b)
{
    // Null compares as an empty text, so an empty string equals a null pointer. strcmp orders by
    // unsigned byte value: 'Z' (0x5A) comes before 'a' (0x61), and UTF-8 lead bytes after both.
    return std::strcmp(a ? a : "", b ? b : "");
}

}  // namespace

RV_String operator+(const RV_String& a, const RV_String& b)
{
    return Concat(a, a.Length(), b, b.Length());
}

RV_String operator+(const RV_String& a, const char* b)
{
    return Concat(a, a.Length(), b, TextLength(b));
}

RV_String operator+(const char* a, const RV_String& b)
{
    return Concat(a, TextLength(a), b, b.Length());
}

RV_String operator+(const RV_String& a, char b)
{
    char text[2] = {b, 0};
    // A zero character adds nothing, as in operator+=.
    return Concat(a, a.Length(), text, b ? 1 : 0);
}

RV_String operator+(char a, const RV_String& b)
{
    char text[2] = {a, 0};
    return Concat(text, a ? 1 : 0, b, b.Length());
}

bool operator==(const RV_String& a, const RV_String& b)
{
    // Unequal lengths settle it without reading the text, and equal ones give memcmp its bound.
    return a.Length() == b.Length() && std::memcmp((const char*)a, (const char*)b, size_t(a.Length())) == 0;
}
bool operator==(const RV_String& a, const char* b)
{
    return CompareText(a, b) == 0;
}
bool operator==(const char* a, const RV_String& b)
{
    return CompareText(a, b) == 0;
}
bool operator!=(const RV_String& a, const RV_String& b)
{
    return !(a == b);
}
bool operator!=(const RV_String& a, const char* b)
{
    return CompareText(a, b) != 0;
}
bool operator!=(const char* a, const RV_String& b)
{
    return CompareText(a, b) != 0;
}
// The ordering operators from here on share CompareText, so they agree with each other and with ==
// on what is equal.
bool operator<(const RV_String& a, const RV_String& b)
{
    return CompareText(a, b) < 0;
}
bool operator<(const RV_String& a, const char* b)
{
    return CompareText(a, b) < 0;
}
bool operator<(const char* a, const RV_String& b)
{
    return CompareText(a, b) < 0;
}
bool operator<=(const RV_String& a, const RV_String& b)
{
    return CompareText(a, b) <= 0;
}
bool operator<=(const RV_String& a, const char* b)
{
    return CompareText(a, b) <= 0;
}
bool operator<=(const char* a, const RV_String& b)
{
    return CompareText(a, b) <= 0;
}
bool operator>(const RV_String& a, const RV_String& b)
{
    return CompareText(a, b) > 0;
}
bool operator>(const RV_String& a, const char* b)
{
    return CompareText(a, b) > 0;
}
bool operator>(const char* a, const RV_String& b)
{
    return CompareText(a, b) > 0;
}
bool operator>=(const RV_String& a, const RV_String& b)
{
    return CompareText(a, b) >= 0;
}
bool operator>=(const RV_String& a, const char* b)
{
    return CompareText(a, b) >= 0;
}
bool operator>=(const char* a, const RV_String& b)
{
    return CompareText(a, b) >= 0;
}
