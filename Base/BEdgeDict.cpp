/*
 * Keeps each undirected edge under its smaller vertex first, so both directions reach one slot.
 * Add goes through Enter, which uses Probe to find the edge or a free slot and ReHash to grow the
 * table. Entries are never removed singly, which is why a probe may stop at the first free slot.
 * Entry pointers last only until the next growth.
 */
#include "Base/BEdgeDict.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdlib>
#include <new>

namespace {

const char kBEdgeDictSrc[] = "Base/BEdgeDict";

BEdgeDict::Entry* NewTable(int size)
{
    if (size <= 0)
        return nullptr;
    BEdgeDict::Entry* t = new (std::nothrow) BEdgeDict::Entry[size];
    if (t) {
        for (int i = 0; i < size; ++i)
            t[i] = {-1, -1, -1, -1};
    }
    return t;
}

}  // namespace

BEdgeDict::BEdgeDict(int size) : mTable(NewTable(size)), mSize(0), mCount(0)
{
    // Without a table the size stays 0, which Probe and HashFunc test before touching mTable.
    if (mTable)
        mSize = size;
}

BEdgeDict::~BEdgeDict()
{
    delete[] mTable;
}

int32_t BEdgeDict::HashFunc(int32_t a, int32_t b) const
{
    if (mSize <= 0)
        return 0;
    // Unsigned, so overflow wraps. For a = 1, b = 2 and 10 slots: 1560273 mod 10 = 3.
    const uint32_t sum = static_cast<uint32_t>(b) * 79823u + static_cast<uint32_t>(a) * 1400627u;
    const int32_t r = static_cast<int32_t>(sum) % mSize;
    return r < 0 ? -r : r;
}

// The slot holding (s, l), or the first free slot of its probe run; null for a full table.
BEdgeDict::Entry* BEdgeDict::Probe(int32_t s, int32_t l)
{
    if (mSize <= 0)
        return nullptr;
    int32_t i = HashFunc(s, l);
    for (int32_t n = 0; n < mSize; ++n) {
        Entry* e = &mTable[i];
        if (e->lowVert == -1 || (e->lowVert == s && e->highVert == l))
            return e;
        if (++i == mSize)
            i = 0;
    }
    return nullptr;
}

BEdgeDict::Entry* BEdgeDict::Find(int32_t a, int32_t b)
{
    const int32_t s = a < b ? a : b, l = a < b ? b : a;
    Entry* e = Probe(s, l);
    return e && e->lowVert != -1 ? e : nullptr;
}

BEdgeDict::Entry* BEdgeDict::Enter(int32_t a, int32_t b)
{
    if (a == b)
        PB_CallAssert_(kBEdgeDictSrc, 40);
    const int32_t s = a < b ? a : b, l = a < b ? b : a;
    Entry* e = Probe(s, l);
    if (e && e->lowVert != -1)
        return e;
    ++mCount;
    // The new edge is already counted: with 4 slots the second edge grows the table to 8. The slot
    // must then be probed again, as ReHash frees the old table.
    if (2 * static_cast<int64_t>(mCount) >= mSize) {
        ReHash(2 * mSize > 0 ? 2 * mSize : 2);
        e = Probe(s, l);
    }
    if (!e)
        return nullptr;
    *e = {s, l, -1, -1};
    return e;
}

void BEdgeDict::ReHash(int size)
{
    Entry* table = NewTable(size);
    if (!table)
        return;
    Entry* old = mTable;
    const int32_t oldSize = mSize;
    // Probe works on the members, so both are switched before the entries are reinserted.
    mTable = table;
    mSize = size;
    for (int32_t i = 0; i < oldSize; ++i) {
        if (old[i].lowVert == -1)
            continue;
        Entry* e = Probe(old[i].lowVert, old[i].highVert);
        if (e)
            *e = old[i];
    }
    delete[] old;
}

int BEdgeDict::Add(int32_t face, int32_t a, int32_t b)
{
    if (a == b)
        return -1;
    Entry* e = Enter(a, b);
    if (!e) {
        PB_CallAssert_(kBEdgeDictSrc, 26);
        return 0;
    }
    if (e->face0 == -1)
        e->face0 = face;
    else if (e->face1 == -1)
        e->face1 = face;
    return 0;
}
