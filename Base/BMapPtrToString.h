// BMapPtrToString: chained hash map from pointer keys (compared by address) to BString values.
// Owns a reference to each value; the keys are only stored.
#pragma once

#include "Base/BMapBase.h"

extern template class TBMap<BMapPtrKey, BString, true>;

class BMapPtrToString : public TBMap<BMapPtrKey, BString, true> {
public:
    BMapPtrToString(int32_t blockSize, uint32_t tableSize) : TBMap(blockSize, tableSize) {}
};
