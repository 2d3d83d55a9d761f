// RV_TextTokens: the token readers of every text stream, over bytes in memory. RV_MemStream reads its
// buffer through it and RV_FileStream the whole file it loaded, so the two read one syntax. A plain
// view: borrows the bytes, owns nothing; the stream keeps the position between calls.
#pragma once

#include "rv_base/rv_string.h"

// The syntax is the one RV_IoStream describes. Numbers: optional sign, digits, an optional point and
// fraction and, for floats, an optional exponent ("inf" and "nan" too), as strtol and strtof read
// them in the "C" locale; out-of-range integers saturate, out-of-range floats become infinity or
// zero. A number ends where its syntax ends, so "12x" reads 12 and leaves "x". A word longer than
// kMaxWord bytes is refused (no writer makes one: it is damage) and left where it is. Booleans: a word beginning with "true" or
// "1" is true, one beginning with "false" or "0" false. Readers return false on failure and may
// have consumed white space.
struct RV_TextTokens {
    static constexpr int kMaxWord = 254;

    const char* data = nullptr;
    int length = 0;
    int pos = 0;

    bool AtEnd() const { return pos >= length; }
    int ReadBytes(void* buffer, int n);
    bool ReadChar(char* c);
    bool ReadToNextChar(char c);
    // Past the next line feed or carriage return; false when none is left.
    bool SkipLine();
    // The rest of the line without its line end; false at the end (buffer empty) or when it does
    // not fit (buffer full).
    bool ReadLine(int size, char* buffer);
    // False at the end.
    bool SkipWhite();
    bool ReadInt(int* i);
    bool ReadFloat(float* f);
    bool ReadBool(bool* b);
    bool ReadString(int size, char* buffer);
    bool ReadQuoteString(int size, char* buffer);
    bool ReadQuoteString(RV_String* text);
};
