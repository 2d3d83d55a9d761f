/*
 * Creates the "C" locale on first use, once for all threads.
 */
#include "rv_base/rv_clocale.h"

#include <mutex>

locale_t RV_CLocale()
{
    static std::once_flag once;
    static locale_t cLocale = nullptr;
    std::call_once(once, [] { cLocale = newlocale(LC_ALL_MASK, "C", nullptr); });
    return cLocale;
}
