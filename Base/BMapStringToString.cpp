/*
 * Instantiates the string map and adds stored-key and lower-cased lookups.
 */
#include "Base/BMapStringToString.h"

template class TBMap<BMapStringKey, BString, true>;

bool BMapStringToString::LookupKey(const char* key, const char*& storedKey) const
{
    uint32_t bucket;
    Assoc* a = GetAssocAt(key, bucket);
    if (!a)
        return false;
    storedKey = a->key.c_str();
    return true;
}

bool BMapStringToString::LookupLowerCase(const char* key, BString& value)
{
    // Overwrites the member copy, so concurrent calls on one map would clash.
    mLowerKey = key;
    mLowerKey.MakeLower();
    return Lookup(mLowerKey.c_str(), value);
}
