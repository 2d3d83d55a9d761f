/*
 * Supplies the single instantiation that the header's extern template relies on.
 */
#include "Base/BMapPtrToString.h"

template class TBMap<BMapPtrKey, BString, true>;
