// pb::StringHashMap: a chained hash map from texts to borrowed pointers. Entries {next, key,
// value} come from a pool (blocks of 32); the keys are copies owned by the map, the values are
// never touched. Hash h = h * 33 + c over the key's signed bytes, modulo the bucket count; when
// entries + 1 exceed twice the bucket count the table grows to the next hash prime and rehashes.
#pragma once

#include "PlatformBasics/PB_Core/PB_MemMgr.h"

#include <cstdint>

namespace pb {

class StringHashMap {
public:
    StringHashMap();
    StringHashMap(const StringHashMap&) = delete;
    StringHashMap& operator=(const StringHashMap&) = delete;
    // All entries go back to the pool and the buckets are freed; the values are not touched.
    ~StringHashMap();

    // Sets the value of `key` (exact comparison), adding an entry when missing; false when memory
    // runs out or the key is null.
    bool SetAt(const char* key, void* value);
    // True and the value when the key is present; `value` untouched otherwise.
    bool Lookup(const char* key, void** value) const;
    bool RemoveKey(const char* key);
    void RemoveAll();
    int GetCount() const { return mCount; }
    int GetBucketCount() const { return mBucketCount; }

    static uint32_t Hash(const char* key);

private:
    struct Entry {
        Entry* next;
        char* key;  // owns: malloc'd copy
        void* value;
    };

    Entry** Find(const char* key) const;
    void Grow();

    Entry** mBuckets;  // owns: mBucketCount chains
    int mBucketCount;
    int mCount;
    MemMgrBase mPool;
};

}  // namespace pb
