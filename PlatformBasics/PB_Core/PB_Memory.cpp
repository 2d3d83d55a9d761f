/*
 * Wraps malloc, calloc, realloc and free with a hidden size prefix before the caller's bytes. The
 * stored size lets PB_PtrRealloc tell which bytes are new. Pointers from here must be resized and
 * freed here too, because the real block starts kPrefix bytes earlier.
 */
#include "PlatformBasics/PB_Core/PB_Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The prefix holds the block's byte size; it spans one max_align_t so the caller's bytes keep
// malloc's alignment.
constexpr size_t kPrefix = alignof(std::max_align_t) > sizeof(unsigned long) ? alignof(std::max_align_t)
                                                                             : sizeof(unsigned long);

unsigned char* Base(void* p)
{
    return static_cast<unsigned char*>(p) - kPrefix;
}

unsigned long StoredSize(void* p)
{
    unsigned long size;
    std::memcpy(&size, Base(p), sizeof size);
    return size;
}

PB_AllocHook gAllocHook = nullptr;

void* Finish(unsigned char* base, unsigned long size)
{
    // The hook gets the size asked for, without the prefix, after each successful allocation or
    // resize.
    if (gAllocHook)
        gAllocHook(size);
    std::memcpy(base, &size, sizeof size);
    return base + kPrefix;
}

}  // namespace

void* PB_PtrAlloc(unsigned long size, unsigned char clear)
{
    // Keeps the addition of the prefix from wrapping to a tiny block. A size of 0 still yields a
    // usable, non-null pointer.
    if (size > SIZE_MAX - kPrefix)
        return nullptr;
    void* base = clear ? std::calloc(1, size + kPrefix) : std::malloc(size + kPrefix);
    if (!base)
        return nullptr;
    return Finish(static_cast<unsigned char*>(base), size);
}

void* PB_PtrRealloc(void* p, unsigned long size, unsigned char clear)
{
    if (!p || size > SIZE_MAX - kPrefix)
        return nullptr;
    // Read before realloc, which may move or release the old block. If realloc fails, the caller's
    // block remains valid.
    unsigned long oldSize = StoredSize(p);
    void* base = std::realloc(Base(p), size + kPrefix);
    if (!base)
        return nullptr;
    unsigned char* bytes = static_cast<unsigned char*>(base);
    // Growing from 100 to 150 bytes clears the last 50 only.
    if (clear && size > oldSize)
        std::memset(bytes + kPrefix + oldSize, 0, size - oldSize);
    return Finish(bytes, size);
}

PB_AllocHook PB_SetAllocHook(PB_AllocHook hook)
{
    const PB_AllocHook old = gAllocHook;
    gAllocHook = hook;
    return old;
}

void PB_PtrFree(void* p)
{
    if (p)
        std::free(Base(p));
}

void PB_ZeroMemory(void* p, unsigned long n)
{
    if (p && n)
        std::memset(p, 0, n);
}

void PB_FillMemory(void* p, unsigned long n, unsigned char value)
{
    if (p && n)
        std::memset(p, value, n);
}

void PB_CopyMemory(void* dest, const void* src, unsigned long n)
{
    // memmove allows the two ranges to overlap.
    if (dest && src && n)
        std::memmove(dest, src, n);
}
