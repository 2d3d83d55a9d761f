/*
 * Instantiates the map and hands out stored keys, which point into its entries.
 */
#include "Base/BMapStringToPtr.h"

template class TBMap<BMapStringKey, void*, true>;

bool BMapStringToPtr::LookupKey(const char* key, const char*& storedKey) const
{
    uint32_t bucket;
    Assoc* a = GetAssocAt(key, bucket);
    if (!a)
        return false;
    storedKey = a->key.c_str();
    return true;
}
