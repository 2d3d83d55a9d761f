#include "rv_base/ConvertUTF.h"

// Each routine reads one character, checks that it fits whole into the target, writes it and only
// then advances both cursors, so a stop always leaves the source cursor at a character start.

namespace {

constexpr UTF32 kReplacementChar = 0xFFFD;
constexpr UTF32 kMaxBmp = 0xFFFF;
constexpr UTF32 kMaxLegalUtf32 = 0x10FFFF;
constexpr UTF32 kSurHighStart = 0xD800;
constexpr UTF32 kSurHighEnd = 0xDBFF;
constexpr UTF32 kSurLowStart = 0xDC00;
constexpr UTF32 kSurLowEnd = 0xDFFF;

inline bool IsHighSurrogate(UTF32 ch)
{
    return ch >= kSurHighStart && ch <= kSurHighEnd;
}
inline bool IsLowSurrogate(UTF32 ch)
{
    return ch >= kSurLowStart && ch <= kSurLowEnd;
}
inline bool IsSurrogate(UTF32 ch)
{
    return ch >= kSurHighStart && ch <= kSurLowEnd;
}

// Bytes a lead byte announces (itself included), or 0 for a byte that can never start a
// well-formed sequence (continuation bytes 80..BF, overlong leads C0 and C1, F5..FF).
inline int SequenceLength(UTF8 lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF5)
        return 4;
    return 0;
}

// Whether the length bytes at s (length from SequenceLength, 1..4) are well-formed.
// The second byte's range depends on the lead: E0 A0..BF (no overlong), ED 80..9F (no
// surrogates), F0 90..BF (no overlong), F4 80..8F (nothing above U+10FFFF).
bool IsLegalUTF8(const UTF8* s, int length)
{
    if (length == 1)
        return s[0] < 0x80;
    for (int i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    }
    UTF8 lo = 0x80, hi = 0xBF;
    switch (s[0]) {
        case 0xE0:
            lo = 0xA0;
            break;
        case 0xED:
            hi = 0x9F;
            break;
        case 0xF0:
            lo = 0x90;
            break;
        case 0xF4:
            hi = 0x8F;
            break;
        default:
            break;
    }
    return s[1] >= lo && s[1] <= hi && s[0] >= 0xC2 && s[0] <= 0xF4;
}

// Decodes one well-formed sequence of the given length.
inline UTF32 DecodeUTF8(const UTF8* s, int length)
{
    switch (length) {
        case 1:
            return s[0];
        case 2:
            return (UTF32(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        case 3:
            return (UTF32(s[0] & 0x0F) << 12) | (UTF32(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        default:
            return (UTF32(s[0] & 0x07) << 18) | (UTF32(s[1] & 0x3F) << 12) | (UTF32(s[2] & 0x3F) << 6) |
                   (s[3] & 0x3F);
    }
}

// Reads one UTF-8 character at *source. Returns conversionOK with ch and its byte count, or
// sourceExhausted / sourceIllegal without moving anything.
ConversionResult ReadUTF8(const UTF8* source, const UTF8* sourceEnd, UTF32* ch, int* length)
{
    int n = SequenceLength(*source);
    if (n == 0)
        return sourceIllegal;
    if (n > sourceEnd - source)
        return sourceExhausted;
    if (!IsLegalUTF8(source, n))
        return sourceIllegal;
    *ch = DecodeUTF8(source, n);
    *length = n;
    return conversionOK;
}

inline int UTF8Length(UTF32 ch)
{
    if (ch < 0x80)
        return 1;
    if (ch < 0x800)
        return 2;
    if (ch < 0x10000)
        return 3;
    return 4;
}

// Writes ch (at most U+10FFFF; lone surrogates are written in the 3-byte form) as length bytes.
inline void EncodeUTF8(UTF32 ch, int length, UTF8* target)
{
    switch (length) {
        case 1:
            target[0] = UTF8(ch);
            break;
        case 2:
            target[0] = UTF8(0xC0 | (ch >> 6));
            target[1] = UTF8(0x80 | (ch & 0x3F));
            break;
        case 3:
            target[0] = UTF8(0xE0 | (ch >> 12));
            target[1] = UTF8(0x80 | ((ch >> 6) & 0x3F));
            target[2] = UTF8(0x80 | (ch & 0x3F));
            break;
        default:
            target[0] = UTF8(0xF0 | (ch >> 18));
            target[1] = UTF8(0x80 | ((ch >> 12) & 0x3F));
            target[2] = UTF8(0x80 | ((ch >> 6) & 0x3F));
            target[3] = UTF8(0x80 | (ch & 0x3F));
            break;
    }
}

// Reads one UTF-16 character at source: a surrogate pair, a lone unit, or in lenient mode an
// unpaired surrogate as its own value. Returns conversionOK with ch and its unit count.
ConversionResult ReadUTF16(const UTF16* source, const UTF16* sourceEnd, ConversionFlags flags, UTF32* ch,
                           int* units)
{
    UTF32 c = source[0];
    if (IsHighSurrogate(c)) {
        if (source + 1 >= sourceEnd)
            return sourceExhausted;
        UTF32 c2 = source[1];
        if (IsLowSurrogate(c2)) {
            *ch = ((c - kSurHighStart) << 10) + (c2 - kSurLowStart) + 0x10000;
            *units = 2;
            return conversionOK;
        }
        if (flags == strictConversion)
            return sourceIllegal;
    } else if (IsLowSurrogate(c) && flags == strictConversion) {
        return sourceIllegal;
    }
    *ch = c;
    *units = 1;
    return conversionOK;
}

// Each WriteChar writes ch whole at *target and advances it, or returns false when the target
// has no room for all of it.

inline bool WriteChar(UTF32 ch, UTF32** target, UTF32* targetEnd)
{
    if (*target >= targetEnd)
        return false;
    *(*target)++ = ch;
    return true;
}

// One unit (BMP, including lenient lone surrogates) or a surrogate pair.
inline bool WriteChar(UTF32 ch, UTF16** target, UTF16* targetEnd)
{
    if (ch <= kMaxBmp) {
        if (*target >= targetEnd)
            return false;
        *(*target)++ = UTF16(ch);
        return true;
    }
    if (targetEnd - *target < 2)
        return false;
    ch -= 0x10000;
    *(*target)++ = UTF16(kSurHighStart + (ch >> 10));
    *(*target)++ = UTF16(kSurLowStart + (ch & 0x3FF));
    return true;
}

inline bool WriteChar(UTF32 ch, UTF8** target, UTF8* targetEnd)
{
    int n = UTF8Length(ch);
    if (targetEnd - *target < n)
        return false;
    EncodeUTF8(ch, n, *target);
    *target += n;
    return true;
}

// The UTF-8 and UTF-16 sources: read reads one character and its unit count without moving
// anything, WriteChar stores it; both cursors advance only over whole characters.
template <typename From, typename To, typename Read>
ConversionResult Transcode(const From** sourceStart, const From* sourceEnd, To** targetStart, To* targetEnd,
                           Read read)
{
    ConversionResult result = conversionOK;
    const From* source = *sourceStart;
    To* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch = 0;
        int units = 0;
        result = read(source, sourceEnd, &ch, &units);
        if (result != conversionOK)
            break;
        if (!WriteChar(ch, &target, targetEnd)) {
            result = targetExhausted;
            break;
        }
        source += units;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// ReadUTF16 with the flags bound, in ReadUTF8's shape.
struct ReadUTF16With {
    ConversionFlags flags;
    ConversionResult operator()(const UTF16* source, const UTF16* sourceEnd, UTF32* ch, int* units) const
    {
        return ReadUTF16(source, sourceEnd, flags, ch, units);
    }
};

}  // namespace

// =====================================================================================
// From UTF-8
// =====================================================================================

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags)
{
    return Transcode(sourceStart, sourceEnd, targetStart, targetEnd, ReadUTF8);
}

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags)
{
    return Transcode(sourceStart, sourceEnd, targetStart, targetEnd, ReadUTF8);
}

// =====================================================================================
// From UTF-16
// =====================================================================================

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags)
{
    return Transcode(sourceStart, sourceEnd, targetStart, targetEnd, ReadUTF16With{flags});
}

ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags)
{
    return Transcode(sourceStart, sourceEnd, targetStart, targetEnd, ReadUTF16With{flags});
}

// =====================================================================================
// From UTF-32
// =====================================================================================

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch = *source;
        bool outOfRange = false;
        if (IsSurrogate(ch)) {
            if (flags == strictConversion) {
                result = sourceIllegal;
                break;
            }
            ch = kReplacementChar;
        } else if (ch > kMaxLegalUtf32) {
            ch = kReplacementChar;
            outOfRange = true;
        }
        if (!WriteChar(ch, &target, targetEnd)) {
            result = targetExhausted;
            break;
        }
        if (outOfRange)
            result = sourceIllegal;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd) {
        UTF32 ch = *source;
        if (IsSurrogate(ch)) {
            if (flags == strictConversion) {
                result = sourceIllegal;
                break;
            }
            ch = kReplacementChar;
        } else if (ch > kMaxLegalUtf32) {
            result = sourceIllegal;
            if (flags == strictConversion) {
                ++source;
                continue;
            }
            ch = kReplacementChar;
        }
        if (!WriteChar(ch, &target, targetEnd)) {
            result = targetExhausted;
            break;
        }
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd)
{
    if (!source || source >= sourceEnd)
        return false;
    int n = SequenceLength(*source);
    if (n == 0 || n > sourceEnd - source)
        return false;
    return IsLegalUTF8(source, n);
}
