// BMapPtrToPtr: chained hash map from pointer keys (compared by address) to pointer values.
// Stores both pointers and owns neither.
#pragma once

#include "Base/BMapBase.h"

extern template class TBMap<BMapPtrKey, void*, false>;

class BMapPtrToPtr : public TBMap<BMapPtrKey, void*, false> {
public:
    BMapPtrToPtr(int32_t blockSize, uint32_t tableSize) : TBMap(blockSize, tableSize) {}

    // The value of `key`; null when absent or without a table.
    void* GetValueAt(void* key) const;
};
