/*
 * Hands out element arrays whose bookkeeping sits just below the pointer the caller holds. A new
 * allocation is sized with BlockBytes and then passed to WriteHeader, which turns it into an
 * element pointer. MEM_TotalSize and MEM_Append work inside the spare room while it lasts; beyond
 * it they copy into a new block and release the old one, so the caller must go on with the
 * returned pointer. The allocation functions, reserve block, alert handler and failure flag are
 * shared by all blocks.
 */
#include "Base/BMemory.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kGuard = 0xF1F2F3F4u;
const uint32_t kTailGuard = 0xF4F3F2F1u;
const size_t kElementOffset = 32;  // 12 bytes of padding + the 20-byte header
const size_t kOverhead = kElementOffset + 4;

// The header: the 20 bytes in front of the element area.
struct Header {
    uint32_t guard;
    int32_t used;
    int32_t spare;
    int32_t elementSize;
    int32_t desiredExtra;
};
// HeaderOf steps back by sizeof(Header), so padding added to the struct would shift the fields
// away from their documented offsets.
static_assert(sizeof(Header) == 20, "the block header is five 32-bit words");

MEM_MallocFuncs sMemFuncs = {std::free, std::malloc, std::calloc, std::realloc};
// Memory held only to be given back: AlertStep frees it before calling the handler, so the handler
// has room to work in.
void* gSafetyBlock = nullptr;
MEM_AlertHandler sMemAlertHandler = nullptr;

// The debug-message call: damage reports go to the standard error stream.
void DebugStr(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
}

unsigned char* Elements(void* p)
{
    return static_cast<unsigned char*>(p);
}
Header* HeaderOf(void* p)
{
    return reinterpret_cast<Header*>(Elements(p) - sizeof(Header));
}
const Header* HeaderOf(const void* p)
{
    return reinterpret_cast<const Header*>(static_cast<const unsigned char*>(p) - sizeof(Header));
}
void* AllocationOf(void* p)
{
    return Elements(p) - kElementOffset;
}

// Allocation bytes for `total` elements of `size` bytes; false when the arguments are negative
// or the counts leave the 32-bit range.
bool BlockBytes(int64_t total, int64_t size, size_t* bytes)
{
    // The cap on total lets used + spare be added as plain ints elsewhere.
    if (total < 0 || size < 0 || total > INT32_MAX)
        return false;
    uint64_t area = static_cast<uint64_t>(total) * static_cast<uint64_t>(size);
    // For 10 elements of 12 bytes the area is 120 and the result 156; the comparison is arranged
    // so that adding the overhead cannot wrap.
    if (area > SIZE_MAX - kOverhead)
        return false;
    *bytes = static_cast<size_t>(area) + kOverhead;
    return true;
}

// The guard's place depends on used + spare, so moving elements between the two counts leaves it
// valid. memcpy is used because the address may be unaligned: three 1-byte elements put it at
// offset 3.
void WriteTail(void* p)
{
    Header* h = HeaderOf(p);
    size_t area = static_cast<size_t>(h->used + h->spare) * static_cast<size_t>(h->elementSize);
    std::memcpy(Elements(p) + area, &kTailGuard, sizeof kTailGuard);
}

// Fills in the header fields and the tail guard; the guard word only when asked (the
// realloc-based functions keep the old one).
void* WriteHeader(void* allocation, bool writeGuard, int used, int spare, int size, int extra)
{
    void* p = static_cast<unsigned char*>(allocation) + kElementOffset;
    Header* h = HeaderOf(p);
    if (writeGuard)
        h->guard = kGuard;
    h->used = used;
    h->spare = spare;
    h->elementSize = size;
    h->desiredExtra = extra;
    WriteTail(p);
    return p;
}

void AlertStep(int code)
{
    if (gSafetyBlock) {
        sMemFuncs.freeFunc(gSafetyBlock);
        gSafetyBlock = nullptr;
    }
    if (sMemAlertHandler)
        sMemAlertHandler(code);
}

// True (and an alert with code 0) when an earlier failure makes this call refuse.
bool Refused()
{
    if (!gMemAllocFailed)
        return false;
    AlertStep(0);
    return true;
}

void Failed()
{
    // The alert goes out while the flag still has its old value, so on a first failure the
    // handler's own allocating calls are not refused.
    AlertStep(1);
    gMemAllocFailed = 1;
}

// MEM_Verify's checks; true when the block is intact.
bool VerifyBlock(void* p)
{
    if (!p) {
        DebugStr("MEM_Verify passed NULL");
        return false;
    }
    const Header* h = HeaderOf(p);
    bool intact = true;
    if (h->desiredExtra < 0) {
        DebugStr("MEM_Verify header wrong");
        intact = false;
    }
    if (h->guard != kGuard) {
        DebugStr("MEM_Verify header wrong");
        intact = false;
    }
    if (h->used < 0 || h->spare < 0 || h->elementSize < 0) {
        // Counts that cannot locate the footer: reading it would leave the allocation.
        DebugStr("MEM_Verify header wrong");
        return false;
    }
    size_t area = static_cast<size_t>(h->used + h->spare) * static_cast<size_t>(h->elementSize);
    uint32_t tail;
    std::memcpy(&tail, Elements(p) + area, sizeof tail);
    if (tail != kTailGuard) {
        DebugStr("MEM_Verify footer wrong");
        intact = false;
    }
    return intact;
}

// Verifies, fills with 0xCC and frees. A damaged block is freed unfilled: its counts cannot be
// trusted to give the allocation's size.
void ReleaseBlock(void* p)
{
    if (!p) {
        DebugStr("MEM_Free passed NULL");
        return;
    }
    if (VerifyBlock(p)) {
        const Header* h = HeaderOf(p);
        size_t bytes;
        if (BlockBytes(static_cast<int64_t>(h->used) + h->spare, h->elementSize, &bytes)) {
            std::memset(AllocationOf(p), 0xCC, bytes);
        }
    }
    sMemFuncs.freeFunc(AllocationOf(p));
}

size_t AreaOf(const Header* h, int count)
{
    return static_cast<size_t>(count) * static_cast<size_t>(h->elementSize);
}

void* NewBlock(bool zeroed, int count, int size, int extra)
{
    if (Refused())
        return nullptr;
    size_t bytes;
    // The sum alone is not enough: count 10 with extra -2 gives a valid total of 8, so each sign
    // is tested as well. Bad arguments return null without setting the failure flag.
    if (!BlockBytes(static_cast<int64_t>(count) + extra, size, &bytes) || count < 0 || extra < 0) {
        return nullptr;
    }
    void* a = zeroed ? sMemFuncs.callocFunc(1, bytes) : sMemFuncs.mallocFunc(bytes);
    if (!a) {
        Failed();
        return nullptr;
    }
    return WriteHeader(a, true, count, extra, size, extra);
}

}  // namespace

unsigned char gMemAllocFailed = 0;

// ==== allocation ===============================================================================

void* MEM_Alloc(int count, int elementSize, int extra)
{
    return NewBlock(false, count, elementSize, extra);
}

void* MEM_Calloc(int count, int elementSize, int extra)
{
    return NewBlock(true, count, elementSize, extra);
}

// The element size comes from the argument, and the old bytes are kept as they are, not converted
// to a new size. When the reallocation fails the caller still owns p.
void* MEM_ReAlloc(void* p, int count, int elementSize, int extra)
{
    if (!p)
        return MEM_Alloc(count, elementSize, extra);
    if (Refused())
        return nullptr;
    size_t bytes;
    if (!BlockBytes(static_cast<int64_t>(count) + extra, elementSize, &bytes) || count < 0 || extra < 0) {
        return nullptr;
    }
    void* a = sMemFuncs.reallocFunc(AllocationOf(p), bytes);
    if (!a) {
        Failed();
        return nullptr;
    }
    return WriteHeader(a, false, count, extra, elementSize, extra);
}

// ==== resizing and appending ===================================================================

void* MEM_TotalSize(void* p, int n)
{
    if (Refused())
        return nullptr;
    VerifyBlock(p);
    if (!p)
        return nullptr;
    if (n < 0)
        return p;
    Header* h = HeaderOf(p);
    int capacity = h->used + h->spare;
    // With used 4 and spare 6, n = 7 gives used 7 and spare 3. The tail guard stays put, and
    // elements taken over from the spare room keep whatever bytes they held.
    if (capacity >= n) {
        h->spare = capacity - n;
        h->used = n;
        return p;
    }
    size_t bytes;
    if (!BlockBytes(static_cast<int64_t>(n) + h->desiredExtra, h->elementSize, &bytes))
        return p;
    void* a = sMemFuncs.callocFunc(1, bytes);
    if (!a) {
        Failed();
        return p;
    }
    void* q = WriteHeader(a, true, n, h->desiredExtra, h->elementSize, h->desiredExtra);
    // Only the used elements move, and h points into the old block, so this must come before
    // ReleaseBlock.
    std::memcpy(q, p, AreaOf(h, h->used));
    ReleaseBlock(p);
    return q;
}

void* MEM_TotalSizeGrowExtra(void* p, int n)
{
    if (!p)
        return nullptr;
    int used = HeaderOf(p)->used;
    int extra = HeaderOf(p)->desiredExtra;
    // MEM_TotalSize makes n the used count, so the saved count is put back below and the
    // difference becomes spare. With used 3, spare 1, desired extra 2 and n = 10, the new block
    // holds 12 elements and ends with used 3 and spare 9.
    void* q = MEM_TotalSize(p, n);
    if (!q)
        return p;
    Header* h = HeaderOf(q);
    int capacity = h->used + h->spare;
    h->desiredExtra = extra;
    h->used = used;
    h->spare = capacity - used;
    return q;
}

void* MEM_TotalSizeRealloc(void* p, int n)
{
    if (Refused())
        return p;
    if (!p || n < 0)
        return p;
    Header* h = HeaderOf(p);
    size_t bytes;
    if (!BlockBytes(n, h->elementSize, &bytes))
        return p;
    // Read before the call, because a moved block leaves h dangling.
    int size = h->elementSize;
    void* a = sMemFuncs.reallocFunc(AllocationOf(p), bytes);
    if (!a) {
        Failed();
        return p;
    }
    return WriteHeader(a, false, n, 0, size, 0);
}

void* MEM_Append(void* p, const void* src, int n, short* err)
{
    short localErr;
    if (!err)
        err = &localErr;
    if (Refused()) {
        *err = 1;
        return nullptr;
    }
    *err = 0;
    if (n == 0)
        return p;
    VerifyBlock(p);
    if (!p || n < 0 || !src) {
        *err = 1;
        return p;
    }
    Header* h = HeaderOf(p);
    int extra = h->desiredExtra;
    // With used 5, spare 3 and desired extra 4, appending 2 fits and leaves used 7, spare 1.
    // Appending 6 does not fit and allocates 15 elements: used 11, spare 4.
    if (n <= h->spare) {
        std::memmove(Elements(p) + AreaOf(h, h->used), src, AreaOf(h, n));
        h->spare -= n;
        h->used += n;
        return p;
    }
    size_t bytes;
    int64_t total = static_cast<int64_t>(h->used) + n + extra;
    if (!BlockBytes(total, h->elementSize, &bytes)) {
        *err = 1;
        return p;
    }
    void* a = sMemFuncs.mallocFunc(bytes);
    if (!a) {
        Failed();
        *err = 1;
        Failed();
        return p;
    }
    void* q = WriteHeader(a, true, h->used + n, extra, h->elementSize, extra);
    // The new elements are copied before the old block goes: src may lie inside it.
    std::memcpy(q, p, AreaOf(h, h->used));
    std::memcpy(Elements(q) + AreaOf(h, h->used), src, AreaOf(h, n));
    ReleaseBlock(p);
    return q;
}

void* MEM_Copy(void* s, void* d)
{
    VerifyBlock(s);
    if (d)
        VerifyBlock(d);
    if (!s)
        return d;
    const Header* hs = HeaderOf(s);
    if (d) {
        Header* hd = HeaderOf(d);
        // Tested before d is emptied, so a mismatch leaves its contents alone.
        if (hd->elementSize != hs->elementSize) {
            PB_CallAssert_("Base/BMemory", __LINE__);
            return d;
        }
        hd->spare += hd->used;
        hd->used = 0;
    }
    if (hs->used == 0)
        return d;
    if (!d) {
        d = MEM_Alloc(0, hs->elementSize, hs->desiredExtra);
        if (!d)
            return nullptr;
    }
    short err;
    return MEM_Append(d, s, hs->used, &err);
}

void MEM_Empty(void* p)
{
    if (!p)
        return;
    VerifyBlock(p);
    Header* h = HeaderOf(p);
    h->spare += h->used;
    h->used = 0;
}

void MEM_Free(void* p)
{
    ReleaseBlock(p);
}

// ==== checks and readers =======================================================================

void MEM_Verify(void* p)
{
    VerifyBlock(p);
}

bool MEM_IsMemBlock(const void* p)
{
    return p && HeaderOf(p)->guard == kGuard;
}

int MEM_NumbBlocks(const void* p)
{
    return HeaderOf(p)->used;
}

int MEM_GetTotalNumbBlocks(const void* p)
{
    const Header* h = HeaderOf(p);
    return h->used + h->spare;
}

int MEM_DesiredExtra(const void* p)
{
    return p ? HeaderOf(p)->desiredExtra : 0;
}

void MEM_SetDesiredExtra(void* p, int n)
{
    // The present spare room does not change; the value counts when MEM_TotalSize or MEM_Append
    // next needs a new block. A negative one makes VerifyBlock report the header.
    HeaderOf(p)->desiredExtra = n;
}

// ==== process-wide state =======================================================================

int MEM_HeapCompact()
{
    return 0;
}

bool MEM_Available(int bytes)
{
    if (bytes <= 0)
        return true;
    if (Refused())
        return false;
    // Asks for the reserve size on top: 1,000 bytes probes for 308,200. A failed probe neither
    // alerts nor sets the failure flag.
    void* probe = sMemFuncs.mallocFunc(static_cast<size_t>(bytes) + kMemSafetyBlockSize);
    if (!probe)
        return false;
    sMemFuncs.freeFunc(probe);
    return true;
}

MEM_AlertHandler MEM_SetAlertHandler(MEM_AlertHandler handler)
{
    MEM_AlertHandler previous = sMemAlertHandler;
    sMemAlertHandler = handler;
    // The old reserve goes first, so repeated calls do not hold two. A reserve is requested even
    // for a null handler.
    MEM_FreeSafetyBlock();
    gSafetyBlock = sMemFuncs.mallocFunc(kMemSafetyBlockSize);
    return previous;
}

void MEM_Alert(int code)
{
    AlertStep(code & 0xFF);
}

void MEM_FreeSafetyBlock()
{
    if (gSafetyBlock) {
        sMemFuncs.freeFunc(gSafetyBlock);
        gSafetyBlock = nullptr;
    }
}

int MEM_SetMallocFuncs(const MEM_MallocFuncs* funcs, MEM_MallocFuncs* current)
{
    // Filled before funcs is checked, so a null funcs serves to read the present set, with -1 as
    // the result.
    if (current)
        *current = sMemFuncs;
    if (!funcs)
        return -1;
    if (!funcs->freeFunc || !funcs->mallocFunc || !funcs->callocFunc || !funcs->reallocFunc) {
        return -1;
    }
    // Existing blocks and the reserve will be freed through the new functions, so these must be
    // able to release memory from the old ones.
    sMemFuncs = *funcs;
    return 0;
}
