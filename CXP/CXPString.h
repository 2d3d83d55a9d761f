// CXPString: a terminated string of the cross-platform XML and string-table code whose storage
// is owned (malloc), borrowed (attached, never freed or reallocated) or borrowed read-only.
// Every changing operation answers true, or false after a call of CXPCallAssert_.
//
// flags: bits 0..28 storage size in bytes (text and terminator), bit 29 no reallocation,
//        bit 30 borrowed, bit 31 read-only. A null buffer reads as the empty text.
#pragma once

#include "CXP/CXPAnsiReplace.h"

#include <cstdarg>
#include <cstdint>

class CXPString {
public:
    static constexpr unsigned kAll = 4294967295u;  // "all of it" for counts; "none" for indices
    static constexpr uint32_t kSizeMask = 0x1FFFFFFFu;
    static constexpr uint32_t kNoRealloc = 1u << 29;
    static constexpr uint32_t kAttached = 1u << 30;
    static constexpr uint32_t kReadOnly = 1u << 31;
    static constexpr uint32_t kMaxSize = 536870910u;

    CXPString() : mBuffer(nullptr), mFlags(0) {}
    CXPString(const CXPString&) = delete;
    CXPString& operator=(const CXPString&) = delete;
    ~CXPString();

    // ---- storage -----------------------------------------------------------------------------
    bool Attach(char* text, bool readOnly, unsigned size);
    bool Attach(const char* text) { return Attach(const_cast<char*>(text), true, 0); }
    // Hands the storage to the caller, who frees it with free(); a borrowed text is handed over as
    // a malloc copy so the caller never frees storage it does not own. Null without storage.
    char* Detach();
    // Owned storage for exactly n characters; `keep` keeps the text (cut at n).
    bool Alloc(unsigned n, bool keep);
    bool Swap(CXPString& other);
    bool CopyTo(char* dst, unsigned size) const;
    bool CopyTo(char** out) const;

    // ---- setting and editing (each fails on a read-only string) ------------------------------
    bool Set(const char* text, unsigned n = kAll, unsigned offset = 0);
    bool Set(const CXPString& s, unsigned n = kAll, unsigned offset = 0);
    bool Set(char c, unsigned n, unsigned offset = 0);
    bool Prepend(char c, unsigned n);
    bool Prepend(const char* text, unsigned n = kAll);
    bool Prepend(const CXPString& s);
    bool Insert(int pos, char c, unsigned n);
    bool Insert(int pos, const char* text, unsigned n = kAll);
    bool Insert(int pos, const CXPString& s);
    bool Delete(unsigned pos, unsigned n);
    bool Extract(const CXPString& src, unsigned start, unsigned n = kAll);
    bool RightFrom(const CXPString& src, unsigned start, unsigned n = kAll) { return Extract(src, start, n); }
    bool LeftFrom(const CXPString& src, unsigned end, unsigned n = kAll);
    bool SubString(const CXPString& src, unsigned first, unsigned last);
    bool ExtractToken(const CXPString& src, unsigned start, unsigned* next, const char* delimiters);
    bool TrimLeft(const char* set);
    bool TrimRight(const char* set);
    bool Remove(const char* set);
    bool RemoveStr(const char* text);
    bool Replace(const char* src, const char* oldText, const char* newText);
    // Removes trailing zeros after each decimal point, and a point left with no digit behind it.
    bool Strip();
    bool ToUpperCase();
    bool ToLowerCase();
    bool ReverseCase();
    // printf-style output; fails (text unchanged) when it has 1,024 characters or more.
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends with every "%f" of the format made "%.<precision>f" (precision >= 0), then strips.
    bool AppendStripped(int precision, const char* format, ...);

    // ---- queries -----------------------------------------------------------------------------
    const char* c_str() const { return mBuffer ? mBuffer : ""; }
    char* Buffer() const { return mBuffer; }
    unsigned Length() const;
    unsigned Size() const { return mFlags & kSizeMask; }
    uint32_t Flags() const { return mFlags; }
    bool IsReadOnly() const { return (mFlags & kReadOnly) != 0; }
    bool IsAttached() const { return (mFlags & kAttached) != 0; }

    // ELF hash of the text, bytes taken as signed 8-bit values.
    unsigned HashKey() const;
    const char* RevFind(char c, unsigned start = kAll) const;
    const char* SkipSpace(unsigned start, unsigned* index) const;
    unsigned SkipSpaceIdx(unsigned start) const;
    bool ToInt32(int& value, unsigned start, unsigned* end) const;
    bool ToUInt32(unsigned& value, unsigned start, unsigned* end) const;
    bool ToReal(float& value, unsigned start, unsigned* end) const;

private:
    bool Fail(int line) const;
    bool Owned() const { return (mFlags & (kNoRealloc | kAttached | kReadOnly)) == 0; }
    // Room for `length` characters: owned storage grows to max(2 x size, length) characters;
    // borrowed storage must already hold them.
    bool Reserve(unsigned length, bool keep, int line);
    // The n characters at `text` after the first `offset` characters of the text.
    bool Splice(unsigned offset, const char* text, unsigned n, int line);
    bool AppendV(const char* format, va_list args, int line);
    void FreeOwned();

    char* mBuffer;  // owns when Owned(); borrows after Attach
    uint32_t mFlags;
};
