// RV_CNumbers: a scope in which this thread formats and parses numbers in the "C" locale.
// Owns nothing; the "C" locale object is made once for the process and never freed.
#pragma once

#include <locale.h>

// Text files are written and read with "." as the decimal point whatever locale the toolkit sets;
// uselocale() changes only the calling thread, so render workers are not disturbed.
locale_t RV_CLocale();

class RV_CNumbers {
public:
    RV_CNumbers() : mOld(uselocale(RV_CLocale())) {}
    ~RV_CNumbers() { uselocale(mOld); }
    RV_CNumbers(const RV_CNumbers&) = delete;
    RV_CNumbers& operator=(const RV_CNumbers&) = delete;

private:
    locale_t mOld;
};
