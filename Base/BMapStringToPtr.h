// BMapStringToPtr: chained hash map from terminated text keys (strcmp, case-sensitive) to
// pointer values; 17 buckets. Owns its copies of the keys; the values are only stored.
#pragma once

#include "Base/BMapBase.h"

extern template class TBMap<BMapStringKey, void*, true>;

class BMapStringToPtr : public TBMap<BMapStringKey, void*, true> {
public:
    explicit BMapStringToPtr(int32_t blockSize) : TBMap(blockSize, 17) {}

    // True, with the map's own copy of the key, when the key is present.
    bool LookupKey(const char* key, const char*& storedKey) const;
};
