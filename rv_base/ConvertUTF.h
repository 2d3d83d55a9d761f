// Conversions between UTF-8, UTF-16 and UTF-32 in strict and lenient modes.
// Work only on their arguments: both cursors are advanced past what was converted and are left at
// the point reached when a conversion stops, so callers can terminate the target there.
#pragma once

#include <cstdint>

typedef uint32_t UTF32;  // code points (or code units of UTF-32)
typedef uint16_t UTF16;  // same type as unsigned short
typedef uint8_t UTF8;

enum ConversionResult : int32_t {
    conversionOK = 0,     // the whole source was converted
    sourceExhausted = 1,  // the source ends inside a character; that character is not converted
    targetExhausted = 2,  // no room in the target for the whole next character; it is not converted
    sourceIllegal = 3     // an ill-formed sequence or a value that cannot be converted
};

enum ConversionFlags : int32_t { strictConversion = 0, lenientConversion = 1 };

// Well-formed UTF-8: 00..7F alone; C2..DF + 1, E0..EF + 2, F0..F4 + 3 continuation bytes
// (80..BF), without overlong forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) or values
// above U+10FFFF (F4 90..BF). C0, C1 and F5..FF never appear.
//
// Reading UTF-8: a character whose announced bytes run past sourceEnd gives sourceExhausted,
// an ill-formed one sourceIllegal; the source cursor stays at its first byte. Both modes agree.
// Reading UTF-16: a high surrogate as the last unit gives sourceExhausted. An unpaired surrogate
// gives sourceIllegal in strict mode (cursor at it); in lenient mode it passes as its own value.
// Reading UTF-32: a surrogate value gives sourceIllegal in strict mode and stops; in lenient mode
// it becomes U+FFFD. A value above U+10FFFF sets sourceIllegal and conversion goes on: toward
// UTF-16 it is skipped in strict mode and becomes U+FFFD in lenient mode; toward UTF-8 it becomes
// U+FFFD in both modes.
// A character that does not fit whole into the target gives targetExhausted, the source cursor
// at its start.
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags);

// Whether the UTF-8 sequence that starts at source is complete before sourceEnd and well-formed.
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);
