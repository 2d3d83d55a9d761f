// BMapStringToString: chained hash map from terminated text keys (strcmp, case-sensitive) to
// BString values. Owns its copies of the keys and a reference to each value.
#pragma once

#include "Base/BMapBase.h"

extern template class TBMap<BMapStringKey, BString, true>;

class BMapStringToString : public TBMap<BMapStringKey, BString, true> {
public:
    BMapStringToString(int32_t blockSize, uint32_t tableSize) : TBMap(blockSize, tableSize) {}

    // True, with the map's own copy of the key, when the key is present.
    bool LookupKey(const char* key, const char*& storedKey) const;
    // Looks up the lower-cased key, so it finds keys stored in lower case.
    bool LookupLowerCase(const char* key, BString& value);

private:
    BString mLowerKey;  // working copy of LookupLowerCase's key
};
