/*
 * Supplies BString's text operations on top of its buffer primitives. Lookups read the characters
 * in place and return an index, extraction copies a clamped range into a new string through
 * AllocCopy, and the in-place edits call CopyBeforeWrite first because other strings may share the
 * buffer; if that fails they leave the text as it was. The edits that change the layout build a
 * second string from pieces of the old text and assign it last, so pointers into the old text stay
 * valid until then. The formatting functions all end in PrintfV. BaseEnviorment::bsMBCS switches
 * Find(char), and what is built on it, between the plain and the DBCS character scans.
 */
#include "Base/BString.h"
#include "Base/BStringUtils.h"
#include "Base/BaseEnviorment.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The working vocabulary of BString: searches, extraction, editing, tests, number parsing,
// wildcard matching and formatting. Every operation works on bytes and stops at the first 0.
// Operations that build a new text assemble it once in a temporary string and assign it, so a
// shared old buffer is only released.

namespace {

uint32_t Min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

const char* FindChar(const char* text, char c, bool fromEnd)
{
    if (BaseEnviorment::bsMBCS)
        return fromEnd ? DBCSStrrchr(text, c) : DBCSStrchr(text, c);
    return fromEnd ? std::strrchr(text, c) : std::strchr(text, c);
}

bool InSet(const char* set, char c)
{
    // strchr also matches the terminator, so without the first test a 0 character would count as a
    // member of every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

}  // namespace

// ==== searches =================================================================================

int BString::Find(char c, bool fromEnd) const
{
    const char* p = FindChar(mData, c, fromEnd);
    // In the plain scan the terminator can be found too, so searching for 0 gives the length
    // rather than -1.
    return p ? static_cast<int>(p - mData) : -1;
}

int BString::Find(const char* text) const
{
    if (!text)
        return -1;
    // An empty text is found at index 0.
    const char* p = std::strstr(mData, text);
    return p ? static_cast<int>(p - mData) : -1;
}

int BString::FindNoCase(const char* text) const
{
    if (!text)
        return -1;
    // Both sides are lowered in copies, so this string is untouched. Lowering replaces byte by
    // byte and keeps the length, which is why an index found in the copy is also right for the
    // original.
    BString self(*this), wanted(text);
    self.MakeLower();
    wanted.MakeLower();
    return self.Find(wanted.c_str());
}

int BString::Freq(char c) const
{
    int n = 0;
    uint32_t len = Length();
    for (uint32_t i = 0; i < len; ++i)
        n += mData[i] == c;
    return n;
}

int BString::Freq_MBSafe(char c) const
{
    if (!BaseEnviorment::bsMBCS)
        return Freq(c);
    int n = 0;
    // Each search resumes one byte past the last hit, so neighbouring hits are counted separately.
    for (const char* p = DBCSStrchr(mData, c); p; p = DBCSStrchr(p + 1, c))
        ++n;
    return n;
}

uint32_t BString::find(char c, uint32_t start) const
{
    // A start equal to the length is allowed: it points at the terminator, which is still
    // readable. Anything larger, npos included, would point outside the text.
    if (start > Length())
        return npos;
    const char* p = std::strchr(mData + start, c);
    return p ? static_cast<uint32_t>(p - mData) : npos;
}

uint32_t BString::find(const BString& s, uint32_t start) const
{
    return find(s.c_str(), start, s.Length());
}

uint32_t BString::find(const char* text, uint32_t start, uint32_t n) const
{
    uint32_t len = Length();
    if (!text || start > len)
        return npos;
    // The length is passed explicitly, so the text needs no terminator after its n bytes. With n
    // equal to 0 the result is start itself.
    const void* p = memmem(mData + start, len - start, text, n);
    return p ? static_cast<uint32_t>(static_cast<const char*>(p) - mData) : npos;
}

uint32_t BString::rfind(char c, uint32_t start) const
{
    uint32_t len = Length();
    if (len == 0)
        return npos;
    // Here start is inclusive. The loop begins one above the first index to test because the
    // condition decrements before the body runs; this lets an unsigned index reach 0 and stop. In
    // "abca" with start 2 it tests 2, 1 and 0 and returns 0.
    for (uint32_t i = Min(start, len - 1) + 1; i-- > 0;) {
        if (mData[i] == c)
            return i;
    }
    return npos;
}

uint32_t BString::rfind(const BString& s, uint32_t start) const
{
    return rfind(s.c_str(), start, s.Length());
}

uint32_t BString::rfind(const char* text, uint32_t start, uint32_t n) const
{
    uint32_t end = Min(start, Length());  // occurrences end at or before `end`
    if (!text || n > end)
        return npos;
    // The first candidate is end - n, the last place where n characters still finish by end. For
    // "ab" in "abab" with start 3, end is 3, so index 1 is tried, then 0, which matches. The check
    // n > end above keeps the subtraction from wrapping.
    for (uint32_t p = end - n + 1; p-- > 0;) {
        if (std::memcmp(mData + p, text, n) == 0)
            return p;
    }
    return npos;
}

uint32_t BString::find_first_of(const char* set, uint32_t start) const
{
    if (!set || start >= Length())
        return npos;
    const char* p = std::strpbrk(mData + start, set);
    return p ? static_cast<uint32_t>(p - mData) : npos;
}

uint32_t BString::find_first_not_of(const char* set, uint32_t start) const
{
    uint32_t len = Length();
    if (start >= len)
        return npos;
    // strspn gives the length of the leading run made only of set characters. A null set acts as
    // an empty one, so the run is 0 and start is returned.
    uint32_t i = start + static_cast<uint32_t>(std::strspn(mData + start, set ? set : ""));
    return i < len ? i : npos;
}

uint32_t BString::find_first_not_of(char c, uint32_t start) const
{
    uint32_t len = Length();
    for (uint32_t i = start; i < len; ++i) {
        if (mData[i] != c)
            return i;
    }
    return npos;
}

uint32_t BString::find_last_of(const char* set, uint32_t start) const
{
    if (!set)
        return npos;
    // Here start is exclusive: the first index tested is start - 1, unlike rfind(char), which
    // tests start itself. In "abc" with start 2, only indexes 1 and 0 are looked at. An empty
    // string skips the loop and gives npos.
    for (uint32_t i = Min(start, Length()); i-- > 0;) {
        if (InSet(set, mData[i]))
            return i;
    }
    return npos;
}

uint32_t BString::find_last_not_of(const char* set, uint32_t start) const
{
    if (!set)
        set = "";
    for (uint32_t i = Min(start, Length()); i-- > 0;) {
        if (!InSet(set, mData[i]))
            return i;
    }
    return npos;
}

uint32_t BString::find_last_not_of(char c, uint32_t start) const
{
    for (uint32_t i = Min(start, Length()); i-- > 0;) {
        if (mData[i] != c)
            return i;
    }
    return npos;
}

bool BString::StartsWith(const char* prefix, BString* rest) const
{
    if (!prefix)
        prefix = "";
    size_t n = std::strlen(prefix);
    // strncmp stops at the terminator, so a prefix longer than the text fails without reading past
    // it. An empty or null prefix matches, and rest then receives the whole text. When the match
    // fails, rest is not changed.
    if (std::strncmp(mData, prefix, n) != 0)
        return false;
    if (rest)
        *rest = Mid(static_cast<uint32_t>(n));
    return true;
}

// ==== extraction ===============================================================================

BString BString::Left(uint32_t n) const
{
    BString r;
    AllocCopy(r, Min(n, Length()), 0);
    return r;
}

BString BString::Right(uint32_t n) const
{
    uint32_t m = Min(n, Length());
    BString r;
    // The clamped count keeps the offset from going below 0: Right(9) of "abc" copies 3 characters
    // from offset 0.
    AllocCopy(r, m, Length() - m);
    return r;
}

BString BString::Mid(uint32_t first, uint32_t n) const
{
    uint32_t len = Length();
    BString r;
    if (first >= len)
        return r;
    // Comparing with len - first, not first + n with len, avoids overflow when n is npos. Mid(3)
    // of "hello" ends up with n = 2.
    if (n > len - first)
        n = len - first;
    AllocCopy(r, n, first);
    return r;
}

BString BString::AfterFirst(char c) const
{
    int i = Find(c);
    // The four cutters differ when c is missing: AfterFirst and BeforeLast give an empty string,
    // AfterLast and BeforeFirst the whole text. For "a.b.c" and '.', they give "b.c", "a.b", "c"
    // and "a" in that same order.
    return i < 0 ? BString() : Mid(static_cast<uint32_t>(i) + 1);
}

BString BString::AfterLast(char c) const
{
    int i = Find(c, true);
    return i < 0 ? *this : Mid(static_cast<uint32_t>(i) + 1);
}

BString BString::BeforeFirst(char c) const
{
    // This is a plain byte scan whatever bsMBCS says; BeforeFirst_MBSafe goes through Find and
    // follows the flag.
    const char* p = std::strchr(mData, c);
    return p ? Left(static_cast<uint32_t>(p - mData)) : *this;
}

BString BString::BeforeFirst_MBSafe(char c) const
{
    int i = Find(c);
    return i < 0 ? *this : Left(static_cast<uint32_t>(i));
}

BString BString::BeforeLast(char c) const
{
    int i = Find(c, true);
    // An index of 0 means nothing stands before c, so it gives the same empty result as a missing
    // c.
    return i <= 0 ? BString() : Left(static_cast<uint32_t>(i));
}

BString BString::Strip(stripType mask) const
{
    // The copy shares this string's buffer until a Trim really has something to remove.
    BString r(*this);
    if (mask & leading)
        r.Trim(false);
    if (mask & trailing)
        r.Trim(true);
    return r;
}

BString BString::Lower() const
{
    BString r(*this);
    r.MakeLower();
    return r;
}

BString BString::Upper() const
{
    BString r(*this);
    r.MakeUpper();
    return r;
}

// ==== editing ==================================================================================

BString& BString::Truncate(uint32_t n)
{
    // Only shortens: an n at or beyond the length changes nothing. The buffer must be private
    // before the terminator is written, or every sharer would be cut as well.
    if (n < Length() && CopyBeforeWrite()) {
        mData[n] = '\0';
        GetStringData()->mLength = n;
    }
    return *this;
}

BString& BString::erase(uint32_t pos, uint32_t n)
{
    uint32_t len = Length();
    if (pos >= len || n == 0)
        return *this;
    // Limits the range to the text without adding pos and n, which could overflow when n is npos.
    // Erasing 2 at 1 from "abcdef" joins "a" and "def".
    if (n > len - pos)
        n = len - pos;
    BString r = Left(pos);
    r.append(mData + pos + n, len - pos - n);
    *this = r;
    return *this;
}

BString& BString::insert(uint32_t pos, const BString& s)
{
    if (s.IsEmpty())
        return *this;
    uint32_t len = Length();
    pos = Min(pos, len);
    BString r = Left(pos);
    // s may be this very string, because its characters are not touched before the final
    // assignment.
    r += s;
    r.append(mData + pos, len - pos);
    *this = r;
    return *this;
}

BString& BString::replace(uint32_t pos, uint32_t n, const char* text)
{
    return replace(pos, n, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

BString& BString::replace(uint32_t pos, uint32_t n, const char* text, uint32_t count)
{
    uint32_t len = Length();
    // A pos past the end becomes an append, and n is cut to what follows pos. The text argument
    // may point into this string, since the old buffer is held until r is assigned.
    pos = Min(pos, len);
    if (n > len - pos)
        n = len - pos;
    if (!text)
        count = 0;
    BString r = Left(pos);
    if (count)
        r.append(text, count);
    r.append(mData + pos + n, len - pos - n);
    *this = r;
    return *this;
}

BString& BString::replace(uint32_t pos, uint32_t n, const BString& s, uint32_t position, uint32_t count)
{
    // Mid clamps position and count to s, so a position past its end inserts nothing and only
    // removes the n characters.
    BString part = s.Mid(position, count);
    return replace(pos, n, part.c_str(), part.Length());
}

BString& BString::replace(uint32_t pos, uint32_t n, uint32_t count, char c)
{
    BString fill(c, count);
    return replace(pos, n, fill.c_str(), fill.Length());
}

BString& BString::resize(uint32_t n, char c)
{
    uint32_t len = Length();
    if (n < len) {
        Truncate(n);
    } else if (n > len) {
        Append(c, n - len);
    }
    return *this;
}

BString& BString::Pad(uint32_t n, char c, bool fromRight)
{
    if (n == 0)
        return *this;
    // n is the number of characters to add, not the final width: "ab" padded with 3 dots becomes
    // "ab...".
    if (fromRight)
        return Append(c, n);
    BString r(c, n);
    r += *this;
    *this = r;
    return *this;
}

BString& BString::Trim(bool fromRight)
{
    uint32_t len = Length();
    if (len == 0)
        return *this;
    // Looks at the end character before asking for a private buffer, so text with nothing to trim
    // goes on sharing. The casts to unsigned char are needed because isspace is undefined for
    // negative values other than EOF.
    unsigned char end = static_cast<unsigned char>(fromRight ? mData[len - 1] : mData[0]);
    if (!std::isspace(end) || !CopyBeforeWrite())
        return *this;
    uint32_t newLength;
    if (fromRight) {
        newLength = len;
        while (newLength > 0 && std::isspace(static_cast<unsigned char>(mData[newLength - 1]))) {
            --newLength;
        }
        mData[newLength] = '\0';
    } else {
        uint32_t first = 0;
        while (first < len && std::isspace(static_cast<unsigned char>(mData[first])))
            ++first;
        newLength = len - first;
        // The ranges overlap, hence memmove, and the extra byte carries the terminator. For "
        // ab", first is 2, newLength is 2 and three bytes move to the front.
        std::memmove(mData, mData + first, newLength + 1);
    }
    GetStringData()->mLength = newLength;
    return *this;
}

BString& BString::MakeLower()
{
    // The empty test comes first so that the static empty buffer is not taken into the writing
    // path.
    if (IsEmpty() || !CopyBeforeWrite())
        return *this;
    for (char* p = mData; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return *this;
}

BString& BString::MakeUpper()
{
    if (IsEmpty() || !CopyBeforeWrite())
        return *this;
    for (char* p = mData; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return *this;
}

uint32_t BString::Replace(const char* oldText, const char* replacement, bool all)
{
    if (!oldText || !*oldText)
        return 0;
    if (!replacement)
        replacement = "";
    size_t oldLength = std::strlen(oldText);
    uint32_t count = 0;
    BString r;
    const char* p = mData;
    for (const char* q; (q = std::strstr(p, oldText)) != nullptr;) {
        r.append(p, static_cast<uint32_t>(q - p));
        r += replacement;
        ++count;
        // Continues after the matched text, so matches never overlap and inserted text is not
        // searched again. Replacing "aa" by "b" in "aaa" matches once, leaves "a" as the rest and
        // gives "ba".
        p = q + oldLength;
        if (!all)
            break;
    }
    if (count == 0)
        return 0;
    r += p;
    *this = r;
    return count;
}

// ==== tests and number parsing =================================================================

bool BString::IsNumber() const
{
    const char* p = mData;
    // One sign is optional and no digit is demanded, so an empty text or a lone sign passes.
    if (*p == '+' || *p == '-')
        ++p;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

bool BString::IsWord() const
{
    for (const char* p = mData; *p; ++p) {
        if (!std::isalpha(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

bool BString::IsAscii() const
{
    for (const char* p = mData; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 128)
            return false;
    }
    return true;
}

bool BString::ToLong(int32_t* out) const
{
    char* end = nullptr;
    long v = std::strtol(mData, &end, 10);
    // Where long has 64 bits strtol can return values outside int32_t, so they are clamped here;
    // with a 32-bit long strtol has already done it.
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    if (out)
        *out = static_cast<int32_t>(v);
    // The whole text must be consumed: "12x" stores 12 but returns false. The empty text needs its
    // own test because there end already points at the terminator.
    return !IsEmpty() && *end == '\0';
}

bool BString::ToULong(uint32_t* out) const
{
    char* end = nullptr;
    // strtoul sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise be taken for a new one.
    errno = 0;
    unsigned long v = std::strtoul(mData, &end, 10);
    // Read through 64 bits and fold to 32 as a 32-bit strtoul does: a magnitude beyond 32 bits
    // saturates; a negative one wraps.
    const char* p = mData;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // strtoul negates after reading, so undoing that recovers the size that was typed. "-2" has
    // magnitude 2 and is stored as 4294967294, while "4294967296" exceeds 32 bits and is stored as
    // 4294967295.
    unsigned long magnitude = (*p == '-') ? 0ul - v : v;
    uint32_t result = (errno == ERANGE || magnitude > UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
    if (out)
        *out = result;
    return !IsEmpty() && *end == '\0';
}

bool BString::ToDouble(double* out) const
{
    char* end = nullptr;
    double v = std::strtod(mData, &end);
    if (out)
        *out = v;
    return !IsEmpty() && *end == '\0';
}

bool BString::Matches(const char* pattern) const
{
    if (!pattern)
        return IsEmpty();
    // p walks the pattern and t the text. For "a*c" on "abc", 'a' matches directly, the star is
    // skipped, the literal "c" is found at index 2, and both pointers then stand at their ends, so
    // the result is true.
    const char* p = pattern;
    const char* t = mData;
    while (*p) {
        if (*p == '?') {
            if (!*t)
                return false;
            ++p;
            ++t;
        } else if (*p == '*') {
            while (*p == '*' || *p == '?')
                ++p;
            if (!*p)
                return true;
            // The literal run up to the next wildcard; only its first occurrence is tried.
            size_t run = std::strcspn(p, "*?");
            BString literal(p, static_cast<uint32_t>(run));
            const char* hit = std::strstr(t, literal.c_str());
            if (!hit)
                return false;
            t = hit + run;
            p += run;
        } else {
            if (*p != *t)
                return false;
            ++p;
            ++t;
        }
    }
    return *t == '\0';
}

// ==== formatting ===============================================================================

int BString::PrintfV(const char* format, va_list args)
{
    if (!format)
        format = "";
    char local[1024];
    va_list first;
    // vsnprintf uses up the list it is given, so each attempt works on a fresh copy and args stays
    // usable for the next one.
    va_copy(first, args);
    int n = std::vsnprintf(local, sizeof local, format, first);
    va_end(first);
    if (n < 0)
        return -1;
    // vsnprintf returns the full length needed without the terminator, so 1023 still fits the
    // local buffer and 1024 does not.
    if (n < static_cast<int>(sizeof local)) {
        AssignCopy(static_cast<uint32_t>(n), local);
        return n;
    }
    // Formatted into a separate string and swapped in, so an argument that is this string's own
    // text stays readable while the new text is written.
    for (uint32_t room = 2048;; room *= 2) {
        BString result;
        char* buf = result.GetWriteBuf(room);
        if (!buf)
            return -1;
        va_list again;
        va_copy(again, args);
        int r = std::vsnprintf(buf, static_cast<size_t>(room) + 1, format, again);
        va_end(again);
        if (r < 0) {
            // UngetWriteBuf takes the length from the first 0 byte, so one is put at the front in
            // case the failed call left none.
            buf[0] = '\0';
            result.UngetWriteBuf();
            return -1;
        }
        result.UngetWriteBuf();
        if (static_cast<uint32_t>(r) <= room) {
            swap(result);
            return static_cast<int>(Length());
        }
        // Ends the search before doubling could overflow 32 bits. This string has not been changed
        // at that point.
        if (room > npos / 2)
            return -1;
    }
}

int BString::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PrintfV(format, args);
    va_end(args);
    return n;
}

int BString::sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PrintfV(format, args);
    va_end(args);
    return n;
}

BString BString::FormatV(const char* format, va_list args)
{
    BString r;
    // If formatting fails, r is still empty, and that is what the caller gets.
    r.PrintfV(format, args);
    return r;
}

BString BString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    BString r = FormatV(format, args);
    va_end(args);
    return r;
}

void BString::UTF8(char* out, uint32_t size) const
{
    if (!out || size == 0)
        return;
    uint32_t n = Min(Length(), size - 1);
    if (n < Length()) {
        // Do not cut a UTF-8 sequence: back off to the start of the character at the cut.
        while (n > 0 && (static_cast<unsigned char>(mData[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, mData, n);
    out[n] = '\0';
}
