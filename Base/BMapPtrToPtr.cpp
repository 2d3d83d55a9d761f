/*
 * Provides pointer-keyed lookup that returns the value directly, or null.
 */
#include "Base/BMapPtrToPtr.h"

template class TBMap<BMapPtrKey, void*, false>;

void* BMapPtrToPtr::GetValueAt(void* key) const
{
    uint32_t bucket;
    Assoc* a = GetAssocAt(key, bucket);
    return a ? a->value : nullptr;
}
