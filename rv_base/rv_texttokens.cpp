/*
 * Parses bytes by moving one shared cursor, pos, forward through data. The word, number, boolean
 * and quoted-text readers first call SkipWhite and then examine the byte at pos, while the byte
 * and line readers treat white space as data. Scans are bounded by length, so data needs no
 * terminating zero. Since a failed call may already have moved pos, a caller that wants to try
 * another reader at the same place must save pos first.
 */
#include "rv_base/rv_texttokens.h"

#include "rv_base/rv_clocale.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Plain comparisons keep the result independent of the process locale and make bytes from 0x80 up
// non-white, even where char is signed.
bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int RV_TextTokens::ReadBytes(void* buffer, int n)
{
    if (n <= 0 || pos >= length)
        return 0;
    // Comparing n with the bytes left, rather than pos + n with length, cannot overflow for a huge
    // n.
    const int count = length - pos < n ? length - pos : n;
    memcpy(buffer, data + pos, static_cast<size_t>(count));
    pos += count;
    return count;
}

bool RV_TextTokens::ReadChar(char* c)
{
    if (pos >= length)
        return false;
    *c = data[pos++];
    return true;
}

bool RV_TextTokens::ReadToNextChar(char c)
{
    while (pos < length) {
        if (data[pos++] == c)
            return true;
    }
    return false;
}

bool RV_TextTokens::SkipLine()
{
    while (pos < length) {
        const char c = data[pos++];
        if (c == '\n' || c == '\r')
            return true;
    }
    return false;
}

bool RV_TextTokens::ReadLine(int size, char* buffer)
{
    if (size <= 0)
        return false;
    buffer[0] = 0;  // an empty text at the end, so that callers can look at what was read
    if (pos >= length)
        return false;
    int stored = 0;
    while (pos < length) {
        // Tested before a byte is taken, so what does not fit stays unread: with size 4, "abcdef"
        // stores "abc" and the next call starts at "d".
        if (stored >= size - 1) {
            buffer[stored] = 0;
            return false;
        }
        const char c = data[pos++];
        if (c == '\n' || c == '\r')
            break;
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return true;
}

// True guarantees that data[pos] is readable, which callers rely on when they look at it without a
// bounds check.
bool RV_TextTokens::SkipWhite()
{
    while (pos < length && IsWhite(data[pos]))
        ++pos;
    return pos < length;
}

bool RV_TextTokens::ReadString(int size, char* buffer)
{
    if (size <= 0 || !SkipWhite())
        return false;
    int n = 0;
    while (pos + n < length && !IsWhite(data[pos + n]))
        ++n;
    if (n > kMaxWord)
        return false;
    // A word too long for the buffer is cut but still consumed whole: size 4 and "hello" give
    // "hel", and pos moves by 5.
    const int copy = n < size - 1 ? n : size - 1;
    memcpy(buffer, data + pos, static_cast<size_t>(copy));
    buffer[copy] = 0;
    pos += n;
    return true;
}

bool RV_TextTokens::ReadInt(int* i)
{
    if (!SkipWhite())
        return false;
    const char* const end = data + length;
    const char* start = data + pos;
    // from_chars takes a minus sign only.
    if (*start == '+' && start + 1 < end && IsDigit(start[1]))
        ++start;
    long long v = 0;
    const std::from_chars_result r = std::from_chars(start, end, v);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // start still points at any minus sign, which selects the end to saturate to; the int clamp
    // below then applies.
    if (r.ec == std::errc::result_out_of_range)
        v = *start == '-' ? LLONG_MIN : LLONG_MAX;
    // r.ptr lies past all the digits, even when out of range, so "+12x" read from 0 leaves pos at
    // 3.
    pos = static_cast<int>(r.ptr - data);
    *i = v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
    return true;
}

bool RV_TextTokens::ReadFloat(float* f)
{
    if (!SkipWhite())
        return false;
    const char* const end = data + length;
    const char* start = data + pos;
    if (*start == '+' && start + 1 < end && (IsDigit(start[1]) || start[1] == '.'))
        ++start;
    float v = 0.0f;
    const std::from_chars_result r = std::from_chars(start, end, v);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // The matched characters are copied because strtof_l needs a terminating zero. "-1e50" becomes
    // negative infinity.
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone here; strtof gives the infinity or the zero.
        const std::string number(start, r.ptr);
        v = strtof_l(number.c_str(), nullptr, RV_CLocale());
    }
    pos = static_cast<int>(r.ptr - data);
    *f = v;
    return true;
}

bool RV_TextTokens::ReadBool(bool* b)
{
    // Holds the longest accepted word and its zero, so ReadString never cuts it.
    char word[kMaxWord + 2];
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

bool RV_TextTokens::ReadQuoteString(int size, char* buffer)
{
    if (size <= 0)
        return false;
    buffer[0] = 0;
    // The byte is consumed even when it is not a quote, unlike in the RV_String overload.
    if (!SkipWhite() || data[pos++] != '"')
        return false;
    int stored = 0;
    while (pos < length) {
        const char c = data[pos++];
        if (c == '"') {
            buffer[stored] = 0;
            return true;
        }
        // Checked after the closing quote, so exactly size - 1 bytes still fit.
        if (stored >= size - 1) {
            buffer[stored] = 0;
            return false;
        }
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return false;
}

bool RV_TextTokens::ReadQuoteString(RV_String* text)
{
    if (!SkipWhite() || data[pos] != '"')
        return false;
    const char* start = data + pos + 1;
    const void* close = memchr(start, '"', static_cast<size_t>(length - pos - 1));
    if (!close) {
        // An unclosed quote consumes everything left and leaves text unchanged.
        pos = length;
        return false;
    }
    const int n = static_cast<int>(static_cast<const char*>(close) - start);
    text->Alloc(n);
    char* out = text->Buffer();
    memcpy(out, start, static_cast<size_t>(n));
    out[n] = 0;
    text->Set(out);  // sets the length; a zero byte inside the quotes ends the text, as everywhere
    // Counts both quotes: "ab" in quotes has n = 2 and advances pos by 4.
    pos += n + 2;
    return true;
}
