// RV_String: the 8-bit text value of the application (names, paths, keywords, messages).
// Owns its character array; text is treated as bytes (UTF-8 by convention), lengths and indexes count bytes.
#pragma once

// Storage: the array always holds the text followed by a zero byte, and length < capacity.
// Growth is exact (n + 1 bytes), never geometric; assigning a shorter text keeps the array.
// A zero byte inside the text is not representable: copies stop at the first zero byte.
// White space, case and the ASCII test follow the POSIX locale on single bytes, whatever the
// process locale; number forms are those of the "C" locale.
class RV_String {
public:
    // ---- Construction and assignment ----

    // Empty string with room for 31 bytes of text (capacity 32).
    RV_String();
    // Copy of a zero-terminated text; nullptr gives an empty string.
    RV_String(const char* text);
    // Copy; allocates exactly Length() + 1 bytes.
    RV_String(const RV_String& other);
    // Takes other's array; other is left empty without an array (as after Free()).
    RV_String(RV_String&& other) noexcept;
    virtual ~RV_String();

    // Replaces the text (through Alloc); nullptr makes the string empty and keeps the array.
    // The text may point into this string's own array.
    RV_String& operator=(const char* text);
    void Set(const char* text);
    RV_String& operator=(const RV_String& other);
    // Takes other's array; other is left empty without an array.
    RV_String& operator=(RV_String&& other) noexcept;
    // A one-byte text (a zero byte gives the empty string).
    RV_String& operator=(char c);
    // Decimal form, as "%i".
    RV_String& operator=(int value);
    // Six decimals, as "%f" in the "C" locale: 1.5f gives "1.500000".
    RV_String& operator=(float value);
    // From zero-terminated 16-bit units, each giving its low 8 bits as one byte (no UTF-16
    // decoding; see ConvertUTF.h). Stops at the first unit whose low byte is zero; nullptr empties.
    RV_String& operator=(const unsigned short* units);

    // Releases the array: the string is empty and allocates again on its next use.
    void Free();
    // Room for n bytes of new text, old text dropped: keeps the array when n < capacity, else
    // allocates exactly n + 1 bytes. Leaves the string empty; the caller copies text and sets it.
    void Alloc(int n);
    // Room for n bytes keeping the text: nothing when n < capacity, else a copy into exactly n + 1 bytes.
    void Realloc(int n);

    // ---- Access ----

    // The characters, zero-terminated; never nullptr ("" for a freed string).
    operator char const*() const { return mChars ? mChars : ""; }
    // Write access to the array (allocated if freed). A caller that writes through it keeps the
    // terminator within the capacity; the length is not updated.
    char* Buffer();
    // Read access: "" for a freed string, which stays freed.
    const char* Buffer() const { return mChars ? mChars : ""; }
    int Length() const { return mLength; }
    bool IsEmpty() const { return mLength == 0; }
    // Byte at index, or 0 outside 0..Length()-1.
    char GetAt(int index) const;
    // Replaces the byte at index; outside 0..Length()-1 is ignored. A zero byte ends the text there.
    void SetAt(int index, char c);

    // ---- Editing in place ----

    RV_String& operator+=(char c);            // a zero byte appends nothing
    RV_String& operator+=(const char* text);  // nullptr appends nothing; may be this string's text
    RV_String& operator+=(const RV_String& other);
    RV_String& operator+=(int value);    // "%i"
    RV_String& operator+=(float value);  // "%f"
    // Inserts c before the byte at index, index clamped to 0..Length() (Length() appends);
    // a zero byte inserts nothing.
    void InsertAt(int index, char c);
    // Removes the byte at index, index clamped to 0..Length()-1; an empty string is unchanged.
    void RemoveAt(int index);
    // Removes every occurrence of c, keeping the order of the other bytes.
    void Trim(char c);
    // Remove leading / trailing white space (space, \t, \n, \v, \f, \r); bytes >= 0x80 stay.
    void TrimLeft();
    void TrimRight();
    // ASCII letters change case; other bytes stay.
    void ToLower();
    void ToUpper();
    // Upper-case ASCII letters become lower case; every other byte goes through ToUpper's mapping.
    void ReverseCase();
    // Every byte >= 0x80 becomes '?'.
    void MakeASCIISafe();

    // ---- Search ----

    int Find(char c) const;         // index of the first c, or -1
    int ReverseFind(char c) const;  // index of the last c, or -1
    int Count(char c) const;        // occurrences of c
    // Whether text occurs as a contiguous run of bytes; "" (or nullptr) is always contained.
    bool Contains(const char* text) const;
    // <0, 0, >0 as the byte-wise (unsigned) comparison with text; nullptr compares as "".
    int Compare(const char* text) const;

    // ---- Slicing (new strings; this one is unchanged) ----

    RV_String Left(int n) const;   // first n bytes (n <= 0: empty, n >= length: all)
    RV_String Right(int n) const;  // last n bytes (n <= 0: empty, n >= length: all)
    // Bytes [start, end); both are clamped to 0..Length(), and end < start gives an empty string.
    RV_String Slice(int start, int end) const;
    RV_String LeftTo(char c) const;           // before the first c; empty when c does not occur
    RV_String LeftToLast(char c) const;       // before the last c; empty when c does not occur
    RV_String RightAfterFirst(char c) const;  // after the first c; empty when c does not occur
    RV_String RightAfter(char c) const;       // after the last c; empty when c does not occur
    // Field n (from 0) of the text split at c: n = 0 is the text before the first c (all of it
    // without a c); n > 0 the bytes after the n-th c up to the next c or the end; empty when n < 0
    // or there are fewer than n occurrences. "a,b,c": fields a, b, c, then empty.
    RV_String Substring(int n, char c) const;

    // ---- Conversion and output ----

    // Leading decimal integer (white space skipped, optional sign), read in 64 bits and clamped to
    // the int range; 0 when the text does not begin with a number. "12abc" gives 12.
    int AsInt() const;
    // Leading number as "%f" reads it, in the "C" locale; 0 when there is none. "-.5" gives -0.5.
    float AsFloat() const;
    // Writes the text and a line feed to standard output.
    void Print() const;

    // ---- UTF-8 stepping (used by text layout) ----

    // Index just after the character starting at i: lead 0xC2..0xDF +2, 0xE0..0xEF +3,
    // 0xF0..0xF4 +4, any other byte +1. Does not look at the following bytes.
    static int AdvanceOneUTF8Character(const unsigned char* s, int i);
    // Start of the character before index i: steps back from i - 1 over 0x80..0xC1 and
    // 0xF5..0xFF, stopping at an ASCII byte or a lead byte 0xC2..0xF4; 0 when it runs off the front.
    static int BackupOneUTF8Character(const unsigned char* s, int i);

protected:
    // Appends n bytes from text (which may lie inside this string's array).
    void AppendBytes(const char* text, int n);

    int mLength;    // bytes of text, terminator excluded
    int mCapacity;  // bytes allocated, terminator included; 0 when freed
    char* mChars;   // owns; nullptr when freed
};

// ---- Free operators: concatenation and byte-wise (unsigned) comparison ----

RV_String operator+(const RV_String& a, const RV_String& b);
RV_String operator+(const RV_String& a, const char* b);
RV_String operator+(const char* a, const RV_String& b);
RV_String operator+(const RV_String& a, char b);
RV_String operator+(char a, const RV_String& b);

bool operator==(const RV_String& a, const RV_String& b);
bool operator==(const RV_String& a, const char* b);
bool operator==(const char* a, const RV_String& b);
bool operator!=(const RV_String& a, const RV_String& b);
bool operator!=(const RV_String& a, const char* b);
bool operator!=(const char* a, const RV_String& b);
bool operator<(const RV_String& a, const RV_String& b);
bool operator<(const RV_String& a, const char* b);
bool operator<(const char* a, const RV_String& b);
bool operator<=(const RV_String& a, const RV_String& b);
bool operator<=(const RV_String& a, const char* b);
bool operator<=(const char* a, const RV_String& b);
bool operator>(const RV_String& a, const RV_String& b);
bool operator>(const RV_String& a, const char* b);
bool operator>(const char* a, const RV_String& b);
bool operator>=(const RV_String& a, const RV_String& b);
bool operator>=(const RV_String& a, const char* b);
bool operator>=(const char* a, const RV_String& b);
