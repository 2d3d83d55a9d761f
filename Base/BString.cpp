#include "Base/BString.h"

#include "Base/BStringUtils.h"

#include <cstdlib>

// Buffer, counting, allocation rule and the core members. Search, slicing, editing, formatting
// and conversion live in BStringOps.cpp.
//
// Allocation rule: a buffer for n characters is one block of (n & ~15) + 32 bytes, the 12-byte
// header and (n & ~15) + 20 character bytes, so its capacity is (n & ~15) + 19. Growth is exact
// under this rule, never doubling. Lengths of npos and above are refused; an allocation that
// fails leaves the string as it was (or empty when it is being made).

namespace {

struct EmptyBuffer {
    BStringData header;
    char text[4];
};

EmptyBuffer g_strEmpty = {{-1, 0, 0}, {0, 0, 0, 0}};

size_t BlockBytes(uint32_t n)
{
    return static_cast<size_t>(n & ~15u) + 32;
}
uint32_t CapacityFor(uint32_t n)
{
    return (n & ~15u) + 19;
}

// A fresh private buffer for n characters: count 1, length n, terminator at n.
BStringData* NewBuffer(uint32_t n)
{
    if (n >= BString::npos)
        return nullptr;
    BStringData* d = static_cast<BStringData*>(std::malloc(BlockBytes(n)));
    if (!d)
        return nullptr;
    d->mRefCount = 1;
    d->mLength = n;
    d->mCapacity = CapacityFor(n);
    d->Data()[n] = '\0';
    return d;
}

// Enlarges a private buffer in place for n characters, text and length kept; null on failure
// (the old block then stays valid).
BStringData* GrowBuffer(BStringData* d, uint32_t n)
{
    if (n >= BString::npos)
        return nullptr;
    BStringData* g = static_cast<BStringData*>(std::realloc(d, BlockBytes(n)));
    if (!g)
        return nullptr;
    g->mCapacity = CapacityFor(n);
    return g;
}

bool Inside(const char* p, const char* begin, uint32_t bytes)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t b = reinterpret_cast<uintptr_t>(begin);
    return a >= b && a <= b + bytes;
}

}  // namespace

const char* const kEmptyString = g_strEmpty.text;

void BStringData::Free()
{
    std::free(this);
}

// ==== buffer management ========================================================================

bool BString::AllocBuffer(uint32_t n)
{
    BStringData* d = NewBuffer(n);
    if (!d) {
        Init();
        return false;
    }
    mData = d->Data();
    return true;
}

bool BString::AllocCopy(BString& dest, uint32_t n, uint32_t offset) const
{
    if (n == 0) {
        dest.Init();
        return true;
    }
    if (!dest.AllocBuffer(n))
        return false;
    std::memcpy(dest.mData, mData + offset, n);
    return true;
}

void BString::InitWith(const char* text, uint32_t offset, uint32_t n)
{
    Init();
    if (n == npos)
        n = text ? static_cast<uint32_t>(std::strlen(text + offset)) : 0;
    if (n == 0 || !text)
        return;
    if (AllocBuffer(n))
        std::memcpy(mData, text + offset, n);
}

BString::BString(const void* begin, const void* end)
{
    const char* b = static_cast<const char*>(begin);
    const char* e = static_cast<const char*>(end);
    InitWith(b, 0, (b && e > b) ? static_cast<uint32_t>(e - b) : 0);
}

BString::BString(char c, uint32_t n)
{
    Init();
    if (n && AllocBuffer(n))
        std::memset(mData, c, n);
}

bool BString::AllocBeforeWrite(uint32_t n)
{
    BStringData* d = GetStringData();
    if (d->mRefCount > 1 || d->mRefCount == -1) {
        BStringData* fresh = NewBuffer(n);
        if (!fresh)
            return false;
        d->Unlock();
        mData = fresh->Data();
        return true;
    }
    if (d->mCapacity < n) {
        BStringData* g = GrowBuffer(d, n);
        if (!g)
            return false;
        mData = g->Data();
    }
    return true;
}

bool BString::CopyBeforeWrite()
{
    BStringData* d = GetStringData();
    if (d->mRefCount <= 1)
        return true;
    BStringData* fresh = NewBuffer(d->mLength);
    if (!fresh)
        return false;
    std::memcpy(fresh->Data(), mData, d->mLength);
    d->Unlock();
    mData = fresh->Data();
    return true;
}

void BString::AssignCopy(uint32_t n, const char* text)
{
    if (n == 0) {
        Reinit();
        return;
    }
    // A text inside this buffer is found again by its offset: a shared buffer is only released
    // (its other holders keep it) but a private one may move when it grows.
    BStringData* d = GetStringData();
    bool self = d->mRefCount != -1 && Inside(text, mData, d->mCapacity);
    size_t offset = self ? static_cast<size_t>(text - mData) : 0;
    bool wasShared = d->mRefCount > 1;
    if (!AllocBeforeWrite(n))
        return;
    if (self && !wasShared)
        text = mData + offset;
    std::memmove(mData, text, n);
    mData[n] = '\0';
    GetStringData()->mLength = n;
}

char* BString::ConcatSpace(uint32_t n)
{
    BStringData* d = GetStringData();
    uint32_t oldLength = d->mLength;
    if (n >= npos - oldLength)
        return nullptr;
    uint32_t newLength = oldLength + n;
    if (d->mRefCount > 1) {
        // Shared: a buffer of exactly the new length.
        BStringData* fresh = NewBuffer(newLength);
        if (!fresh)
            return nullptr;
        std::memcpy(fresh->Data(), mData, oldLength);
        d->Unlock();
        mData = fresh->Data();
    } else {
        if (d->mCapacity < newLength) {
            Alloc(newLength);
            if (GetStringData()->mCapacity < newLength)
                return nullptr;
        }
        d = GetStringData();
        d->mLength = newLength;
        mData[newLength] = '\0';
    }
    return mData + oldLength;
}

void BString::ConcatSelf(uint32_t n, const char* text)
{
    if (n == 0)
        return;
    // A text inside this buffer: its characters sit at the same offset of the buffer that
    // ConcatSpace leaves (moved by realloc, or copied into the unshared buffer).
    BStringData* d = GetStringData();
    bool self = d->mRefCount != -1 && Inside(text, mData, d->mCapacity);
    size_t offset = self ? static_cast<size_t>(text - mData) : 0;
    char* dst = ConcatSpace(n);
    if (!dst)
        return;
    if (self)
        text = mData + offset;
    std::memmove(dst, text, n);
}

void BString::Alloc(uint32_t n)
{
    BStringData* d = GetStringData();
    if (d->mCapacity > n)
        return;
    if (d->mRefCount == -1) {
        BStringData* fresh = NewBuffer(n);
        if (!fresh)
            return;
        fresh->mLength = 0;
        fresh->Data()[0] = '\0';
        mData = fresh->Data();
    } else if (d->mRefCount <= 1) {
        BStringData* g = GrowBuffer(d, n);
        if (!g)
            return;
        mData = g->Data();
    } else {
        BStringData* fresh = NewBuffer(n);
        if (!fresh)
            return;
        std::memcpy(fresh->Data(), mData, d->mLength + 1);
        fresh->mLength = d->mLength;
        d->Unlock();
        mData = fresh->Data();
    }
}

void BString::Shrink()
{
    BStringData* d = GetStringData();
    if (d->mRefCount == -1)
        return;
    BString fresh(mData, d->mLength);
    if (d->mLength != 0 && fresh.IsEmpty())
        return;
    swap(fresh);
}

char* BString::GetWriteBuf(uint32_t n)
{
    if (!AllocBeforeWrite(n))
        return nullptr;
    GetStringData()->mRefCount = 0;
    return mData;
}

void BString::UngetWriteBuf()
{
    BStringData* d = GetStringData();
    if (d->mRefCount == -1)
        return;
    d->mLength = static_cast<uint32_t>(strnlen(mData, d->mCapacity + 1));
    mData[d->mLength] = '\0';
    d->mRefCount = 1;
}

void BString::UngetWriteBuf(uint32_t n)
{
    BStringData* d = GetStringData();
    if (d->mRefCount == -1)
        return;
    if (n > d->mCapacity)
        n = d->mCapacity;
    d->mLength = n;
    d->mRefCount = 1;
}

char& BString::LastOfEmpty()
{
    static char scratch;
    PB_CallAssert_("Base/BString.h", __LINE__);
    scratch = '\0';
    return scratch;
}

// ==== assignment ===============================================================================

BString& BString::operator=(const BString& s)
{
    if (mData == s.mData)
        return *this;
    BStringData* src = s.GetStringData();
    if (src->mRefCount == -1) {
        Reinit();
    } else if (src->mRefCount == 0) {
        PB_CallAssert_("Base/BString.h", __LINE__);
        Reinit();
    } else {
        src->Lock();
        GetStringData()->Unlock();
        mData = s.mData;
    }
    return *this;
}

BString& BString::operator=(const char* text)
{
    AssignCopy(text ? static_cast<uint32_t>(std::strlen(text)) : 0, text);
    return *this;
}

BString& BString::operator=(const unsigned char* text)
{
    return operator=(reinterpret_cast<const char*>(text));
}

BString& BString::operator=(char c)
{
    AssignCopy(1, &c);
    return *this;
}

BString& BString::assign(const char* text, uint32_t n)
{
    if (!text)
        n = 0;
    if (n == npos)
        n = static_cast<uint32_t>(std::strlen(text));
    AssignCopy(n, text);
    return *this;
}

// ==== comparison and concatenation =============================================================

int BString::CmpNoCase(const char* text) const
{
    return bsStricmp(mData, text ? text : "");
}

BString& BString::Append(char c, uint32_t n)
{
    if (n == 0)
        return *this;
    char* dst = ConcatSpace(n);
    if (dst)
        std::memset(dst, c, n);
    return *this;
}

BString& BString::append(const char* text, uint32_t n)
{
    if (!text)
        return *this;
    if (n == npos)
        n = static_cast<uint32_t>(std::strlen(text));
    ConcatSelf(n, text);
    return *this;
}

BString& BString::Prepend(const BString& s)
{
    if (s.IsEmpty())
        return *this;
    BString result(s);
    result += *this;
    *this = result;
    return *this;
}

BString operator+(const BString& a, const BString& b)
{
    BString r(a);
    r += b;
    return r;
}

BString operator+(const BString& a, const char* b)
{
    BString r(a);
    r += b;
    return r;
}

BString operator+(const char* a, const BString& b)
{
    BString r(a);
    r += b;
    return r;
}

BString operator+(const BString& a, char c)
{
    BString r(a);
    r += c;
    return r;
}

BString operator+(char c, const BString& b)
{
    BString r(c, 1);
    r += b;
    return r;
}
