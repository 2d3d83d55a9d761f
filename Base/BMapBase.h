// TBMap: the one design behind the 3D engine's four chained hash maps (BMapPtrToPtr,
// BMapPtrToString, BMapStringToString, BMapStringToPtr). Owns its bucket table, its BPlex blocks
// and, for text keys and string values, one reference to each key and value buffer; pointer
// keys and values are only stored, never owned.
//
// Associations are carved from BPlex blocks and recycled through a free list; the map returns
// all its memory when its last association goes. The table never grows: callers choose the
// bucket count (17, 37, 113, 521, 1,021), and iteration order (bucket by bucket from 0, newest
// key first within a bucket) follows from the hash and that count.
//
//   text hash:    h = h * 33 + (signed char)byte, 32-bit wrap; bucket h % tableSize
//   pointer hash: (address >> 4) % tableSize
#pragma once

#include "Base/BPlex.h"
#include "Base/BString.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstdint>
#include <cstring>
#include <new>

// Iteration position: null when no association follows, BMapBeforeStart() to start at the
// first association, otherwise the association returned next.
struct __POSITION;

inline __POSITION* BMapBeforeStart()
{
    return reinterpret_cast<__POSITION*>(~uintptr_t(0));
}

// Pointer keys, compared by address.
struct BMapPtrKey {
    typedef void* Stored;
    typedef void* Arg;
    static Arg Normalize(Arg key) { return key; }
    static uint32_t Hash(const void* key, uint32_t tableSize)
    {
        return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) >> 4) % tableSize);
    }
    static bool Equal(void* stored, void* key) { return stored == key; }
};

// Terminated text keys, compared with strcmp; the map keeps its own BString copy. A null key
// reads as the empty text.
struct BMapStringKey {
    typedef BString Stored;
    typedef const char* Arg;
    static Arg Normalize(Arg key) { return key ? key : ""; }
    static uint32_t Hash(const char* key, uint32_t tableSize)
    {
        uint32_t h = 0;
        for (const char* p = key; *p; ++p) {
            h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        }
        return h % tableSize;
    }
    static bool Equal(const BString& stored, const char* key)
    {
        return std::strcmp(stored.c_str(), key) == 0;
    }
};

template <bool kStoreHash>
struct BMapHashField {
    uint32_t hash;  // the bucket index
};
template <>
struct BMapHashField<false> {};

template <class K, class V, bool kStoreHash>
class TBMap {
public:
    typedef typename K::Arg KeyArg;
    typedef typename K::Stored KeyStored;

    struct Assoc : BMapHashField<kStoreHash> {
        Assoc* next;
        KeyStored key;
        V value;
    };

    // ---- lookups (const) ---------------------------------------------------------------------
    bool Lookup(KeyArg key, V& value) const
    {
        uint32_t bucket;
        Assoc* a = GetAssocAt(key, bucket);
        if (!a)
            return false;
        value = a->value;
        return true;
    }

    // The key's association or null; the bucket index is stored in any case.
    Assoc* GetAssocAt(KeyArg key, uint32_t& bucket) const
    {
        key = K::Normalize(key);
        bucket = K::Hash(key, mTableSize);
        if (!mTable)
            return nullptr;
        for (Assoc* a = mTable[bucket]; a; a = a->next) {
            if (K::Equal(a->key, key))
                return a;
        }
        return nullptr;
    }

    // ---- changes -----------------------------------------------------------------------------
    // The value of `key`, inserted with an empty value when absent (at the head of its bucket).
    V& operator[](KeyArg key)
    {
        key = K::Normalize(key);
        uint32_t bucket;
        if (Assoc* a = GetAssocAt(key, bucket))
            return a->value;
        if (!mTable)
            InitHashTable(mTableSize, true);
        Assoc* a = mTable ? NewAssoc() : nullptr;
        if (!a) {
            // Out of memory: the caller writes into a value that belongs to no key.
            mNoValue = V();
            return mNoValue;
        }
        a->key = key;
        SetBucket(a, bucket);
        a->next = mTable[bucket];
        mTable[bucket] = a;
        return a->value;
    }

    bool RemoveKey(KeyArg key)
    {
        key = K::Normalize(key);
        if (!mTable)
            return false;
        Assoc** link = &mTable[K::Hash(key, mTableSize)];
        for (Assoc* a = *link; a; link = &a->next, a = a->next) {
            if (K::Equal(a->key, key)) {
                *link = a->next;
                FreeAssoc(a);
                return true;
            }
        }
        return false;
    }

    // Releases keys and values, frees the table and every block; the table size stays.
    void RemoveAll()
    {
        if (mTable) {
            for (uint32_t b = 0; b < mTableSize; ++b) {
                for (Assoc* a = mTable[b]; a; a = a->next)
                    Release(a);
            }
            delete[] mTable;
            mTable = nullptr;
        }
        mCount = 0;
        mFreeList = nullptr;
        if (mBlocks)
            mBlocks->FreeDataChain();
        mBlocks = nullptr;
    }

    // For an empty map: drops any table and sets the bucket count; allocates the zeroed table at
    // once when asked (otherwise at the first insertion).
    void InitHashTable(uint32_t size, bool allocateNow = true)
    {
        PB_ASSERT(mCount == 0, "Base/BMap");
        PB_ASSERT(size > 0, "Base/BMap");
        if (mCount != 0 || size == 0)
            return;
        delete[] mTable;
        mTable = nullptr;
        mTableSize = size;
        if (allocateNow)
            mTable = new (std::nothrow) Assoc*[size]();
    }

    // ---- iteration ---------------------------------------------------------------------------
    __POSITION* GetStartPosition() const { return mCount > 0 ? BMapBeforeStart() : nullptr; }

    // Returns the key and value at `pos` and advances it; called with a non-null position of a
    // map that has a table (misuse is reported and leaves the outputs untouched).
    void GetNextAssoc(__POSITION*& pos, KeyStored& key, V& value) const
    {
        PB_ASSERT(mTable != nullptr && pos != nullptr, "Base/BMap");
        if (!mTable || !pos)
            return;
        Assoc* a = reinterpret_cast<Assoc*>(pos);
        if (pos == BMapBeforeStart()) {
            a = FirstFrom(0);
            PB_ASSERT(a != nullptr, "Base/BMap");
            if (!a) {
                pos = nullptr;
                return;
            }
        }
        key = a->key;
        value = a->value;
        Assoc* next = a->next;
        if (!next)
            next = FirstFrom(Bucket(a) + 1);
        pos = reinterpret_cast<__POSITION*>(next);
    }

    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    uint32_t GetHashTableSize() const { return mTableSize; }
    bool HasTable() const { return mTable != nullptr; }

protected:
    TBMap(int32_t blockSize, uint32_t tableSize)
        : mTable(nullptr),
          mTableSize(tableSize),
          mCount(0),
          mFreeList(nullptr),
          mBlocks(nullptr),
          mBlockSize(blockSize),
          mNoValue()
    {
        PB_ASSERT(blockSize > 0, "Base/BMap");
        PB_ASSERT(tableSize > 0, "Base/BMap");
        // Fallbacks that keep a misused map working: the usual block size and bucket count.
        if (mBlockSize <= 0)
            mBlockSize = 10;
        if (mTableSize == 0)
            mTableSize = 17;
    }
    ~TBMap()
    {
        RemoveAll();
        PB_ASSERT(mCount == 0, "Base/BMap");
    }
    TBMap(const TBMap&) = delete;
    TBMap& operator=(const TBMap&) = delete;

    // An association from the free list (refilled from a new block, used from its first
    // association on) with empty key and value; null when no block could be had.
    Assoc* NewAssoc()
    {
        if (!mFreeList) {
            BPlex* block = BPlex::Create(mBlocks, static_cast<unsigned>(mBlockSize), sizeof(Assoc));
            if (!block)
                return nullptr;
            Assoc* first = static_cast<Assoc*>(block->data());
            for (int32_t i = mBlockSize; i-- > 0;) {
                Assoc* a = new (first + i) Assoc();
                a->next = mFreeList;
                mFreeList = a;
            }
        }
        PB_ASSERT(mCount < INT32_MAX, "Base/BMap");
        Assoc* a = mFreeList;
        mFreeList = a->next;
        ++mCount;
        Release(a);
        return a;
    }

    // Releases the association's key and value and returns it to the free list; the last one
    // gone empties the whole map.
    void FreeAssoc(Assoc* a)
    {
        Release(a);
        a->next = mFreeList;
        mFreeList = a;
        --mCount;
        PB_ASSERT(mCount >= 0, "Base/BMap");
        if (mCount == 0)
            RemoveAll();
    }

private:
    static void Release(Assoc* a)
    {
        a->key = KeyStored();
        a->value = V();
    }

    void SetBucket(Assoc* a, uint32_t bucket)
    {
        if constexpr (kStoreHash)
            a->hash = bucket;
        (void)a;
        (void)bucket;
    }

    uint32_t Bucket(const Assoc* a) const
    {
        if constexpr (kStoreHash) {
            return a->hash;
        } else {
            return K::Hash(a->key, mTableSize);
        }
    }

    Assoc* FirstFrom(uint32_t bucket) const
    {
        for (uint32_t b = bucket; b < mTableSize; ++b) {
            if (mTable[b])
                return mTable[b];
        }
        return nullptr;
    }

    Assoc** mTable;       // owns: mTableSize chain heads, null until needed
    uint32_t mTableSize;  // number of buckets
    int32_t mCount;       // associations in the map
    Assoc* mFreeList;     // free associations, linked through next
    BPlex* mBlocks;       // owns: the blocks the associations live in, newest first
    int32_t mBlockSize;   // associations per block
    V mNoValue;           // the value handed out when an insertion finds no memory
};
