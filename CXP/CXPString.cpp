/*
 * Keeps a terminated text either in a malloc block of its own or in a caller's buffer that was
 * attached, with the storage size and the ownership flags packed into mFlags. Edits that may
 * lengthen the text mostly build the result aside and hand it to Splice, which gets room from
 * Reserve and, for owned storage, from Alloc; trimming, deleting and case changes work in place.
 * Read-only text refuses edits, and attached text cannot outgrow its buffer. Failed checks go
 * through Fail. The conversions at the end pass the text to the scanners of CXPAnsiReplace.
 */
#include "CXP/CXPString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kCXPStringSrc[] = "CXP/CXPString";

// The formatters' bound: outputs of this many characters or more fail.
const int kFormatLimit = 1024;

bool InSet(char c, const char* set)
{
    // strchr also finds the set's own terminator, so '\0' has to be excluded or it would belong to
    // every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

}  // namespace

// ==== storage ===================================================================================

CXPString::~CXPString()
{
    FreeOwned();
}

void CXPString::FreeOwned()
{
    if (mBuffer && (mFlags & (kAttached | kReadOnly)) == 0)
        std::free(mBuffer);
}

// Takes the line as an argument so that shared helpers such as Splice can report the method that
// called them. Always returns false, which lets a check end in one return.
bool CXPString::Fail(int line) const
{
    CXPCallAssert_(kCXPStringSrc, static_cast<unsigned>(line));
    return false;
}

unsigned CXPString::Length() const
{
    return mBuffer ? static_cast<unsigned>(std::strlen(mBuffer)) : 0;
}

bool CXPString::Attach(char* text, bool readOnly, unsigned size)
{
    (void)size;
    // The old storage goes before text is read, so text must not lie inside a buffer this string
    // owns. If text then proves too long, the string is left empty.
    FreeOwned();
    mBuffer = nullptr;
    mFlags = 0;
    if (!text)
        return true;
    // The size comes from the text itself: "abc" counts as 4 bytes whatever room lies behind it,
    // so it can be edited but not grow beyond 3 characters.
    size_t bytes = std::strlen(text) + 1;
    if (bytes > kMaxSize)
        return Fail(__LINE__);
    mBuffer = text;
    mFlags = static_cast<uint32_t>(bytes) | kAttached | (readOnly ? kReadOnly : 0u);
    return true;
}

// The caller receives a malloc block to release with free; attached text is copied for that, since
// its buffer belongs to someone else. Null means there was no buffer or the copy could not be
// allocated. The string is empty afterwards in each case.
char* CXPString::Detach()
{
    if (!mBuffer)
        return nullptr;
    char* out = mBuffer;
    if (mFlags & (kAttached | kReadOnly)) {
        size_t bytes = std::strlen(mBuffer) + 1;
        out = static_cast<char*>(std::malloc(bytes));
        if (out)
            std::memcpy(out, mBuffer, bytes);
    }
    mBuffer = nullptr;
    mFlags = 0;
    return out;
}

// n counts characters without the terminator. Attached storage cannot be reallocated, so there the
// call only checks that n + 1 bytes exist and leaves the text alone, whatever keep says.
bool CXPString::Alloc(unsigned n, bool keep)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    if (n >= kMaxSize)
        return Fail(__LINE__);
    if (!Owned())
        return (mBuffer && Size() >= n + 1u) ? true : Fail(__LINE__);
    char* p;
    if (keep) {
        p = static_cast<char*>(std::realloc(mBuffer, n + 1u));
        if (!p)
            return Fail(__LINE__);
        if (!mBuffer)
            p[0] = '\0';
        p[n] = '\0';
    } else {
        // The new block comes first, so a failed malloc leaves the old text intact.
        p = static_cast<char*>(std::malloc(n + 1u));
        if (!p)
            return Fail(__LINE__);
        std::free(mBuffer);
        p[0] = '\0';
    }
    mBuffer = p;
    mFlags = n + 1u;
    return true;
}

bool CXPString::Reserve(unsigned length, bool keep, int line)
{
    if (IsReadOnly())
        return Fail(line);
    // Added in 64 bits, since length + 1 would wrap to 0 for the largest unsigned value.
    if (mBuffer && Size() >= length + 1ull)
        return true;
    if (!Owned())
        return Fail(line);
    // Doubling keeps repeated appends cheap: with 10 bytes, a length of 12 asks for 20 characters
    // and a length of 50 for 50. Where doubling would reach kMaxSize the exact length is tried,
    // which Alloc may still refuse.
    unsigned long long want = 2ull * Size();
    if (want < length)
        want = length;
    if (want >= kMaxSize)
        want = length;
    return Alloc(static_cast<unsigned>(want), keep);
}

bool CXPString::Swap(CXPString& other)
{
    if (this == &other)
        return true;
    bool bothOwned = Owned() && other.Owned();
    bool bothReadOnly = IsReadOnly() && other.IsReadOnly();
    if (bothOwned || bothReadOnly) {
        char* b = mBuffer;
        uint32_t f = mFlags;
        mBuffer = other.mBuffer;
        mFlags = other.mFlags;
        other.mBuffer = b;
        other.mFlags = f;
        return true;
    }
    if (IsReadOnly() || other.IsReadOnly())
        return Fail(__LINE__);
    // At least one side is attached here, so the buffers stay and the texts change places, each
    // needing room in the other's buffer. "ab" attached in 3 bytes cannot swap with "hello", which
    // needs 6.
    unsigned a = Length(), b = other.Length();
    if (!mBuffer || !other.mBuffer || a + 1u > other.Size() || b + 1u > Size()) {
        return Fail(__LINE__);
    }
    std::string mine(c_str());
    std::memcpy(mBuffer, other.mBuffer, b + 1u);
    std::memcpy(other.mBuffer, mine.c_str(), a + 1u);
    return true;
}

bool CXPString::CopyTo(char* dst, unsigned size) const
{
    unsigned n = Length();
    if (!dst || size < n + 1u)
        return Fail(__LINE__);
    std::memcpy(dst, c_str(), n + 1u);
    return true;
}

bool CXPString::CopyTo(char** out) const
{
    if (!out)
        return Fail(__LINE__);
    unsigned n = Length();
    // An empty text comes back as null with success, so null alone does not mean failure.
    // Otherwise the caller must free the block.
    if (n == 0) {
        *out = nullptr;
        return true;
    }
    char* p = static_cast<char*>(std::malloc(n + 1u));
    if (!p)
        return Fail(__LINE__);
    std::memcpy(p, mBuffer, n + 1u);
    *out = p;
    return true;
}

// ==== setting and editing =======================================================================

bool CXPString::Splice(unsigned offset, const char* text, unsigned n, int line)
{
    // Writes n characters at offset and ends the text behind them, so whatever followed is lost:
    // "abcdef" with "XY" at 2 becomes "abXY". The source needs no terminator, and with n = 0 it
    // may be null.
    if (IsReadOnly())
        return Fail(line);
    if (offset > Length())
        return Fail(line);
    if (n == 0) {
        if (mBuffer)
            mBuffer[offset] = '\0';
        return true;
    }
    // A source inside the own storage is copied first: growing may move or free it.
    std::string copy;
    if (mBuffer && text >= mBuffer && text < mBuffer + Size()) {
        copy.assign(text, n);
        text = copy.data();
    }
    // Only characters in front of offset are worth keeping, so at offset 0 the old block need not
    // be copied.
    if (!Reserve(offset + n, offset > 0, line))
        return false;
    std::memcpy(mBuffer + offset, text, n);
    mBuffer[offset + n] = '\0';
    return true;
}

// A null text counts as empty and cuts the string at offset. With an explicit n, strnlen reads no
// further than n characters, so the source may lack a terminator.
bool CXPString::Set(const char* text, unsigned n, unsigned offset)
{
    unsigned count = 0;
    if (text)
        count = static_cast<unsigned>(n == kAll ? std::strlen(text) : strnlen(text, n));
    return Splice(offset, text, count, __LINE__);
}

bool CXPString::Set(const CXPString& s, unsigned n, unsigned offset)
{
    return Set(s.c_str(), n, offset);
}

bool CXPString::Set(char c, unsigned n, unsigned offset)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    if (n == 0)
        return true;
    if (offset > Length())
        return Fail(__LINE__);
    if (!Reserve(offset + n, offset > 0, __LINE__))
        return false;
    std::memset(mBuffer + offset, c, n);
    mBuffer[offset + n] = '\0';
    return true;
}

bool CXPString::Prepend(char c, unsigned n)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    std::string result(n, c);
    result += c_str();
    return Splice(0, result.data(), static_cast<unsigned>(result.size()), __LINE__);
}

bool CXPString::Prepend(const char* text, unsigned n)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    if (!text)
        return Fail(__LINE__);
    // Copied before anything is written, so text may point into this very string.
    std::string result(text, n == kAll ? std::strlen(text) : strnlen(text, n));
    result += c_str();
    return Splice(0, result.data(), static_cast<unsigned>(result.size()), __LINE__);
}

bool CXPString::Prepend(const CXPString& s)
{
    return Prepend(s.c_str(), kAll);
}

bool CXPString::Insert(int pos, char c, unsigned n)
{
    return Insert(pos, std::string(n, c).c_str(), n);
}

// A position behind the end is padded with spaces: "X" at 5 in "ab" gives "ab", three spaces and
// "X". Positions of 0 or less prepend.
bool CXPString::Insert(int pos, const char* text, unsigned n)
{
    if (pos <= 0)
        return Prepend(text, n);
    if (IsReadOnly())
        return Fail(__LINE__);
    if (!text)
        return Fail(__LINE__);
    std::string piece(text, n == kAll ? std::strlen(text) : strnlen(text, n));
    std::string result(c_str());
    unsigned at = static_cast<unsigned>(pos);
    if (at < result.size()) {
        result.insert(at, piece);
    } else {
        result.append(at - result.size(), ' ');
        result += piece;
    }
    return Splice(0, result.data(), static_cast<unsigned>(result.size()), __LINE__);
}

bool CXPString::Insert(int pos, const CXPString& s)
{
    return Insert(pos, s.c_str(), kAll);
}

bool CXPString::Delete(unsigned pos, unsigned n)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    unsigned len = Length();
    if (pos >= len)
        return Fail(__LINE__);
    // Comparing with len - pos avoids the sum pos + n, which could wrap. For "abcdef" with pos 1
    // and n 2, "def" and its terminator move down to give "adef".
    unsigned k = n < len - pos ? n : len - pos;
    std::memmove(mBuffer + pos, mBuffer + pos + k, len - pos - k + 1u);
    return true;
}

bool CXPString::Extract(const CXPString& src, unsigned start, unsigned n)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    unsigned len = src.Length();
    // Nothing to take counts as success and keeps the old text, whereas SubString fails when its
    // first index lies behind the end.
    if (start >= len || n == 0)
        return true;
    unsigned count = n < len - start ? n : len - start;
    return Splice(0, src.c_str() + start, count, __LINE__);
}

// Takes up to n characters ending at index end, that one included: from "abcdef" with end 3 and n
// 2, first is 3 + 1 - 2 = 2 and the result is "cd".
bool CXPString::LeftFrom(const CXPString& src, unsigned end, unsigned n)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    unsigned len = src.Length();
    if (len == 0 || n == 0)
        return Splice(0, "", 0, __LINE__);
    unsigned last = end < len - 1 ? end : len - 1;
    unsigned first = (n == kAll || n > last) ? 0 : last + 1 - n;
    return Splice(0, src.c_str() + first, last - first + 1, __LINE__);
}

bool CXPString::SubString(const CXPString& src, unsigned first, unsigned last)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    unsigned len = src.Length();
    // This also refuses an empty source, so len - 1 below cannot wrap. Both ends are included: 1
    // to 3 of "abcdef" is "bcd".
    if (first >= len)
        return Fail(__LINE__);
    if (last > len - 1)
        last = len - 1;
    if (last < first)
        return Fail(__LINE__);
    return Splice(0, src.c_str() + first, last - first + 1, __LINE__);
}

// Skips leading delimiters, then reads up to the next one that has no backslash before it; the
// backslash stays in the token. For "a,b" split at commas, start 0 gives "a" with *next = 2, start
// 2 gives "b" with *next = 4, and start 4 fails, which ends a caller's loop.
bool CXPString::ExtractToken(const CXPString& src, unsigned start, unsigned* next, const char* delimiters)
{
    if (IsReadOnly())
        return Fail(__LINE__);
    const char* s = src.c_str();
    unsigned len = src.Length();
    if (start >= len)
        return Fail(__LINE__);
    const char* set = delimiters ? delimiters : "";
    unsigned i = start;
    while (i < len && InSet(s[i], set))
        ++i;
    if (i == len)
        return Fail(__LINE__);
    unsigned j = i;
    // s[j - 1] is read only when s[j] is a delimiter, which s[i] is not, so j is at least 1 by
    // then.
    while (j < len && !(InSet(s[j], set) && s[j - 1] != '\\'))
        ++j;
    if (next)
        *next = j + 1;
    return Splice(0, s + i, j - i, __LINE__);
}

bool CXPString::TrimLeft(const char* set)
{
    if (IsReadOnly() || !set)
        return Fail(__LINE__);
    if (!mBuffer)
        return true;
    unsigned len = Length(), i = 0;
    while (i < len && InSet(mBuffer[i], set))
        ++i;
    std::memmove(mBuffer, mBuffer + i, len - i + 1u);
    return true;
}

bool CXPString::TrimRight(const char* set)
{
    if (IsReadOnly() || !set)
        return Fail(__LINE__);
    if (!mBuffer)
        return true;
    unsigned len = Length();
    while (len > 0 && InSet(mBuffer[len - 1], set))
        --len;
    mBuffer[len] = '\0';
    return true;
}

bool CXPString::Remove(const char* set)
{
    if (IsReadOnly() || !set || Length() == 0)
        return Fail(__LINE__);
    char* out = mBuffer;
    for (const char* p = mBuffer; *p; ++p) {
        if (!InSet(*p, set))
            *out++ = *p;
    }
    *out = '\0';
    return true;
}

bool CXPString::RemoveStr(const char* text)
{
    if (IsReadOnly() || !text)
        return Fail(__LINE__);
    size_t n = std::strlen(text);
    if (n == 0 || !mBuffer)
        return true;
    // Goes through the text once and does not look again at ends that have joined: removing "ab"
    // from "aabb" leaves "ab".
    std::string result;
    for (const char* p = mBuffer; *p;) {
        if (std::strncmp(p, text, n) == 0) {
            p += n;
        } else {
            result += *p++;
        }
    }
    return Splice(0, result.data(), static_cast<unsigned>(result.size()), __LINE__);
}

// The result lands in this string and src is only read; src may be this string's own text, as the
// storage is written last. Inserted text is not searched again: "aaa" with "aa" replaced by "a"
// gives "aa".
bool CXPString::Replace(const char* src, const char* oldText, const char* newText)
{
    if (IsReadOnly() || !src)
        return Fail(__LINE__);
    size_t n = oldText ? std::strlen(oldText) : 0;
    const char* with = newText ? newText : "";
    std::string result;
    for (const char* p = src; *p;) {
        if (n && std::strncmp(p, oldText, n) == 0) {
            result += with;
            p += n;
        } else {
            result += *p++;
        }
    }
    return Splice(0, result.data(), static_cast<unsigned>(result.size()), __LINE__);
}

// Drops the zeros that end a run of digits behind a point: "x=1.50 y=2.00" becomes "x=1.5 y=2". A
// run may hold further points, so "1.2.300" is handled in one go and becomes "1.2.3".
bool CXPString::Strip()
{
    if (IsReadOnly())
        return Fail(__LINE__);
    if (!mBuffer)
        return true;
    std::string text(mBuffer);
    size_t i = 0;
    while ((i = text.find('.', i)) != std::string::npos) {
        size_t end = i;
        while (end < text.size() && InSet(text[end], "1234567890."))
            ++end;
        size_t keep = end;
        while (keep > i + 1 && text[keep - 1] == '0')
            --keep;
        if (keep == i + 1)
            keep = i;  // only the point is left: it goes too
        text.erase(keep, end - keep);
        i = keep;
    }
    std::memcpy(mBuffer, text.c_str(), text.size() + 1);
    return true;
}

bool CXPString::ToUpperCase()
{
    if (IsReadOnly())
        return Fail(__LINE__);
    // Only the ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8
    // characters stay as they are.
    for (char* p = mBuffer; p && *p; ++p) {
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
    return true;
}

bool CXPString::ToLowerCase()
{
    if (IsReadOnly())
        return Fail(__LINE__);
    for (char* p = mBuffer; p && *p; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
    return true;
}

bool CXPString::ReverseCase()
{
    if (IsReadOnly())
        return Fail(__LINE__);
    for (char* p = mBuffer; p && *p; ++p) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        } else if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<char>(*p - 'A' + 'a');
        }
    }
    return true;
}

// ==== formatting ================================================================================
// Output is formatted into a local buffer of the 1,024-character bound first, so a failed call
// leaves the text as it was.

bool CXPString::Format(const char* format, ...)
{
    if (IsReadOnly() || !format)
        return Fail(__LINE__);
    char out[kFormatLimit];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
    if (n < 0 || n >= kFormatLimit)
        return Fail(__LINE__);
    // The arguments have been read by now, so they may point into this string although Alloc
    // discards the old text. Storage of up to 512 bytes grows to 1,025, after which further calls
    // within the bound need no new block.
    if (Owned() && Size() <= static_cast<unsigned>(kFormatLimit)) {
        unsigned want = 2u * Size() > static_cast<unsigned>(kFormatLimit)
                            ? 2u * Size()
                            : static_cast<unsigned>(kFormatLimit);
        if (!Alloc(want, false))
            return false;
    }
    return Splice(0, out, static_cast<unsigned>(n), __LINE__);
}

bool CXPString::AppendV(const char* format, va_list args, int line)
{
    if (IsReadOnly() || !format)
        return Fail(line);
    char out[kFormatLimit];
    int n = std::vsnprintf(out, sizeof out, format, args);
    if (n < 0 || n >= kFormatLimit)
        return Fail(line);
    unsigned len = Length();
    // Keeps 1,024 bytes available behind the text in owned storage: 1,025 bytes with 100 used
    // leave 925, so 2,050 characters are requested. Where that would reach kMaxSize, only the
    // length needed now is asked for.
    if (Owned() && (!mBuffer || Size() - len < static_cast<unsigned>(kFormatLimit))) {
        unsigned long long want = 2ull * Size();
        if (want < len + 1024ull)
            want = len + 1024ull;
        if (want >= kMaxSize)
            want = len + static_cast<unsigned>(n);
        if (!Alloc(static_cast<unsigned>(want), true))
            return false;
    }
    return Splice(len, out, static_cast<unsigned>(n), line);
}

bool CXPString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = AppendV(format, args, __LINE__);
    va_end(args);
    return ok;
}

bool CXPString::AppendStripped(int precision, const char* format, ...)
{
    if (IsReadOnly() || !format)
        return Fail(__LINE__);
    // Must outlive the block below, since format points into it until AppendV is done.
    std::string rewritten;
    if (precision >= 0) {
        CXPString conversion;
        if (!conversion.Format("%%.%df", precision))
            return false;
        for (const char* p = format; *p; ++p) {
            // Only a bare %f takes the precision: with 3 it becomes %.3f, while %5.1f stays. %% is
            // copied as a pair, or the end of %%f would be taken for a conversion.
            if (p[0] == '%' && p[1] == '%') {
                rewritten += "%%";
                ++p;
            } else if (p[0] == '%' && p[1] == 'f') {
                rewritten += conversion.c_str();
                ++p;
            } else {
                rewritten += *p;
            }
        }
        format = rewritten.c_str();
    }
    va_list args;
    va_start(args, format);
    bool ok = AppendV(format, args, __LINE__);
    va_end(args);
    // Strip covers the whole text, so zeros in the part that was already there are trimmed as
    // well.
    return ok && Strip();
}

// ==== queries ===================================================================================

unsigned CXPString::HashKey() const
{
    uint32_t h = 0;
    for (const char* p = c_str(); *p; ++p) {
        // Shift-and-fold hash in the manner of the ELF symbol hash: "ab" gives 97 * 16 + 98 =
        // 1650. The cast through signed char makes bytes from 0x80 up count as negative whether
        // plain char is signed or not. Folding clears the top four bits at each step, so the
        // result stays below 2^28.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        uint32_t g = h & 0xF0000000u;
        if (g) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}

const char* CXPString::RevFind(char c, unsigned start) const
{
    unsigned len = Length();
    if (len == 0)
        return nullptr;
    unsigned i = start < len - 1 ? start : len - 1;
    for (;;) {
        if (mBuffer[i] == c)
            return mBuffer + i;
        // Tested before the decrement, because an unsigned i would wrap instead of falling below
        // 0.
        if (i == 0)
            return nullptr;
        --i;
    }
}

const char* CXPString::SkipSpace(unsigned start, unsigned* index) const
{
    unsigned len = Length();
    for (unsigned i = start; i < len; ++i) {
        if (!CXPIsSpace(mBuffer[i])) {
            if (index)
                *index = i;
            return mBuffer + i;
        }
    }
    if (index)
        *index = kAll;
    return nullptr;
}

unsigned CXPString::SkipSpaceIdx(unsigned start) const
{
    unsigned index;
    SkipSpace(start, &index);
    return index;
}

namespace {

// Where a scanner stopped, as an index of the text; kAll at the terminator.
unsigned EndIndex(const char* base, const char* stop)
{
    return *stop ? static_cast<unsigned>(stop - base) : CXPString::kAll;
}

}  // namespace

bool CXPString::ToInt32(int& value, unsigned start, unsigned* end) const
{
    if (start >= Length())
        return Fail(__LINE__);
    char* stop = nullptr;
    // Asking for end also relaxes the scan: from index 2 of "x=12;" it gives 12 with *end = 4,
    // counted from the start of the text, but without end the semicolon makes the result false.
    bool ok = ::atoi(mBuffer + start, &value, end ? &stop : nullptr);
    if (end)
        *end = EndIndex(mBuffer, stop);
    return ok;
}

bool CXPString::ToUInt32(unsigned& value, unsigned start, unsigned* end) const
{
    if (start >= Length())
        return Fail(__LINE__);
    char* stop = nullptr;
    bool ok = ::atoui(mBuffer + start, &value, end ? &stop : nullptr);
    if (end)
        *end = EndIndex(mBuffer, stop);
    return ok;
}

bool CXPString::ToReal(float& value, unsigned start, unsigned* end) const
{
    if (start >= Length())
        return Fail(__LINE__);
    char* stop = nullptr;
    // For "1.5 2" the first call sets *end to 3; starting again at 3 skips the space, reads 2 and
    // sets *end to kAll.
    bool ok = ::atof(mBuffer + start, &value, end ? &stop : nullptr);
    if (end)
        *end = EndIndex(mBuffer, stop);
    return ok;
}
