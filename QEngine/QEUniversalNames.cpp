/*
 * Translates local names by handing QETranslateByChain a shared chain of tables, each entry point
 * starting further along it, and reads floats typed with the user's decimal separator. The
 * separator and the "C" locale are found together, under one call_once, and later reads share
 * them.
 */
#include "QEngine/QEUniversalNames.h"

#include "QEngine/QENameTables.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

void MakeUniversalNameKorvu2(char* name, size_t size)
{
    // Offset and count add up to four in each of these calls, so each runs to the chain's end:
    // offset 1 takes 3 tables, offset 3 takes 1.
    QETranslateByChain(kQENameChain, 4, name, size, QENameDirection::kToUniversal);
}

void MakeUniversalNameKorvu3(char* name, size_t size)
{
    QETranslateByChain(kQENameChain + 1, 3, name, size, QENameDirection::kToUniversal);
}

void MakeUniversalNameKorvu4(char* name, size_t size)
{
    QETranslateByChain(kQENameChain + 2, 2, name, size, QENameDirection::kToUniversal);
}

void MakeUniversalName(char* name, size_t size)
{
    QETranslateByChain(kQENameChain + 3, 1, name, size, QENameDirection::kToUniversal);
}

namespace {

// The user's decimal separator and the "C" numeric locale the conversion reads in; found once,
// kept for the life of the process.
struct NumberFormat {
    char separator = '.';
    locale_t cLocale = nullptr;
};

const NumberFormat& UserNumberFormat()
{
    static NumberFormat format;
    static std::once_flag once;
    std::call_once(once, [] {
        if (locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
            const char* radix = nl_langinfo_l(RADIXCHAR, user);
            if (radix && radix[0])
                format.separator = radix[0];
            // The radix text belongs to the locale, so its character is copied out before the
            // locale is freed.
            freelocale(user);
        }
        format.cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    });
    return format;
}

}  // namespace

float InternationalAtoF(char* text)
{
    if (!text)
        return 0.0f;
    const NumberFormat& format = UserNumberFormat();
    // With ',' as the separator, "1,5" becomes "1.5" in the caller's buffer.
    if (format.separator != '.') {
        for (char* c = text; *c; ++c) {
            if (*c == format.separator)
                *c = '.';
        }
    }
    const double value =
        format.cLocale ? strtod_l(text, nullptr, format.cLocale) : std::strtod(text, nullptr);
    // Beyond the float range the nearest float is the infinity of that sign.
    if (std::fabs(value) > FLT_MAX)
        return std::signbit(value) ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(value);
}
