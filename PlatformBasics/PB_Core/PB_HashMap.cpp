/*
 * Stores string keys in bucket chains, with entries drawn from a pool and key copies from malloc.
 * SetAt, Lookup and RemoveKey all go through Find, which yields the address of a link rather than
 * an entry, so adding and removing need no special case for the head of a chain. The bucket array
 * does not exist until the first SetAt and is gone again after RemoveAll.
 */
#include "PlatformBasics/PB_Core/PB_HashMap.h"

#include <cstdlib>
#include <cstring>

namespace pb {

namespace {

const int kInitialBuckets = 17;
const int kEntriesPerBlock = 32;

}  // namespace

StringHashMap::StringHashMap()
    : mBuckets(nullptr), mBucketCount(0), mCount(0), mPool(sizeof(Entry), kEntriesPerBlock)
{}

StringHashMap::~StringHashMap()
{
    RemoveAll();
}

uint32_t StringHashMap::Hash(const char* key)
{
    uint32_t h = 0;
    for (const signed char* p = reinterpret_cast<const signed char*>(key); *p; ++p) {
        // Unsigned arithmetic wraps on long keys, and a byte of 0xFF counts as -1. For "ab" this
        // gives 97 * 33 + 98 = 3299, which is bucket 1 of 17.
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(*p));
    }
    return h;
}

// Null means there are no buckets yet. Otherwise the link points to the matching entry, or is the
// null link at the chain's end, where SetAt appends.
StringHashMap::Entry** StringHashMap::Find(const char* key) const
{
    if (!mBuckets)
        return nullptr;
    Entry** link = &mBuckets[Hash(key) % static_cast<uint32_t>(mBucketCount)];
    while (*link && std::strcmp((*link)->key, key) != 0)
        link = &(*link)->next;
    return link;
}

void StringHashMap::Grow()
{
    int count = mBuckets ? FindNextHashPrime(mBucketCount) : kInitialBuckets;
    // At the last prime the count no longer rises, so the table stays as it is and chains
    // lengthen.
    if (mBuckets && count <= mBucketCount)
        return;
    Entry** buckets = static_cast<Entry**>(std::calloc(size_t(count), sizeof(Entry*)));
    if (!buckets)
        return;
    for (int i = 0; i < mBucketCount; ++i) {
        for (Entry* e = mBuckets[i]; e;) {
            // Saved first, because relinking the entry into its new chain overwrites next.
            Entry* next = e->next;
            Entry*& head = buckets[Hash(e->key) % static_cast<uint32_t>(count)];
            e->next = head;
            head = e;
            e = next;
        }
    }
    std::free(mBuckets);
    mBuckets = buckets;
    mBucketCount = count;
}

bool StringHashMap::SetAt(const char* key, void* value)
{
    if (!key)
        return false;
    // With 17 buckets the 35th entry triggers growth to 37. This must precede Find, whose link may
    // lie in the array Grow frees. If growth fails, an existing table is still used.
    if (!mBuckets || mCount + 1 > 2 * mBucketCount)
        Grow();
    if (!mBuckets)
        return false;
    Entry** link = Find(key);
    if (*link) {
        (*link)->value = value;
        return true;
    }
    Entry* e = static_cast<Entry*>(mPool.Alloc());
    char* copy = strdup(key);
    if (!e || !copy) {
        // Either allocation may have failed; both release calls accept null.
        mPool.Free(e);
        std::free(copy);
        return false;
    }
    e->next = nullptr;
    e->key = copy;
    e->value = value;
    *link = e;
    ++mCount;
    return true;
}

bool StringHashMap::Lookup(const char* key, void** value) const
{
    if (!key)
        return false;
    Entry** link = Find(key);
    if (!link || !*link)
        return false;
    if (value)
        *value = (*link)->value;
    return true;
}

bool StringHashMap::RemoveKey(const char* key)
{
    if (!key)
        return false;
    Entry** link = Find(key);
    if (!link || !*link)
        return false;
    Entry* e = *link;
    *link = e->next;
    std::free(e->key);
    mPool.Free(e);
    --mCount;
    return true;
}

void StringHashMap::RemoveAll()
{
    // Keys are freed one by one because the pool knows nothing of them. The pool keeps its blocks
    // for later entries.
    for (int i = 0; i < mBucketCount; ++i) {
        for (Entry* e = mBuckets[i]; e;) {
            Entry* next = e->next;
            std::free(e->key);
            mPool.Free(e);
            e = next;
        }
    }
    std::free(mBuckets);
    mBuckets = nullptr;
    mBucketCount = 0;
    mCount = 0;
}

}  // namespace pb
