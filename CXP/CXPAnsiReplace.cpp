/*
 * Turns text into numbers and back without the standard library's conversions. atoi and atoui
 * share ScanInteger and differ in the signs they allow and in the final cast; atof collects digits
 * in integer groups and scales them at the end with pow10 and ipow10, which call each other for
 * negative powers. The number scanners store what they have read so far even when they return
 * false, so callers must test the result.
 */
#include "CXP/CXPAnsiReplace.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

const char kCXPAnsiReplaceSrc[] = "CXP/CXPAnsiReplace";

const double kPow10[9] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
const double kIPow10[9] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
const int kPow10Int[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The single-precision tenth, as the negative powers beyond 10^-8 step by it.
const double kFloatTenth = static_cast<double>(0.1f);

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* SkipWhite(const char* p)
{
    while (CXPIsSpace(*p))
        ++p;
    return p;
}

// The shared scan of atoi and atoui.
bool ScanInteger(const char* text, bool allowSigns, uint32_t* magnitude, bool* negative, char** end)
{
    *magnitude = 0;
    *negative = false;
    if (!text) {
        CXPCallAssert_(kCXPAnsiReplaceSrc, __LINE__);
        return false;
    }
    const char* p = SkipWhite(text);
    bool digits = false;
    while (*p && !CXPIsSpace(*p)) {
        char c = *p;
        if (IsDigit(c)) {
            *magnitude = *magnitude * 10u + static_cast<uint32_t>(c - '0');
            digits = true;
        } else if (allowSigns && !digits && c == '-') {
            *negative = true;
        } else if (allowSigns && !digits && c == '+') {
        } else {
            break;
        }
        ++p;
    }
    bool clean = *p == '\0' || CXPIsSpace(*p);
    if (end)
        *end = const_cast<char*>(p);
    // "12px" yields 12 either way, but counts as success only when end was given, because the
    // caller can then see that the scan stopped at the p.
    return digits && (clean || end);
}

}  // namespace

void CXPCallAssert_(const char* file, unsigned line)
{
    (void)file;
    (void)line;
}

bool CXPIsSpace(char c)
{
    return c == ' ' || c == '\r' || c == '\t' || c == '\n';
}

bool atoi(const char* text, int* value, char** end)
{
    uint32_t magnitude;
    bool negative;
    bool ok = ScanInteger(text, true, &magnitude, &negative, end);
    // Negating in unsigned arithmetic avoids signed overflow: the magnitude of "-2147483648" does
    // not fit an int, yet 0u - magnitude has the right bit pattern.
    if (value)
        *value = static_cast<int>(negative ? 0u - magnitude : magnitude);
    return ok;
}

bool atoui(const char* text, unsigned* value, char** end)
{
    uint32_t magnitude;
    bool negative;
    bool ok = ScanInteger(text, false, &magnitude, &negative, end);
    if (value)
        *value = magnitude;
    return ok;
}

// Traced for "1.25e2": the groups receive 1, 25 and 2, the letter e fixes the mantissa at 1 + 25 *
// 0.01 = 1.25, and the last step multiplies it by 100 to give 125.
bool atof(const char* text, float* value, char** end)
{
    if (!text) {
        CXPCallAssert_(kCXPAnsiReplaceSrc, __LINE__);
        if (value)
            *value = 0.0f;
        return false;
    }
    const char* p = SkipWhite(text);
    // Digit groups: 0 whole part, 1 fraction, 2 exponent.
    int32_t group[3] = {0, 0, 0};
    int digitsIn[3] = {0, 0, 0};
    int current = 0;
    bool anyDigit = false, negative = false, negativeExponent = false;
    bool seenPoint = false, seenExponent = false;
    bool atStart = true, afterExponentLetter = false;
    float mantissa = 0.0f;
    while (*p && !CXPIsSpace(*p)) {
        char c = *p;
        if (IsDigit(c)) {
            anyDigit = true;
            // Nine digits, at most 999,999,999, fit int32_t and a tenth might not; further digits
            // of the group are passed over without changing it.
            if (digitsIn[current] < 9) {
                group[current] = group[current] * 10 + (c - '0');
                // Leading zeros count too, which gives the fraction its place value: "0.05" has
                // the group 5 with two digits, so 5 * 0.01.
                ++digitsIn[current];
            } else {
                CXPCallAssert_(kCXPAnsiReplaceSrc, __LINE__);
            }
            atStart = afterExponentLetter = false;
        } else if ((c == '+' || c == '-') && (atStart || afterExponentLetter)) {
            if (atStart) {
                negative = c == '-';
            } else {
                negativeExponent = c == '-';
            }
            // A sign is accepted only as the first character or right after the exponent letter;
            // with both flags down, another one ends the scan.
            atStart = afterExponentLetter = false;
        } else if (c == '.' && !seenPoint && !seenExponent) {
            seenPoint = true;
            current = 1;
            mantissa = static_cast<float>(group[0]);
            atStart = false;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && !seenExponent) {
            if (c == 'd' || c == 'D')
                CXPCallAssert_(kCXPAnsiReplaceSrc, __LINE__);
            seenExponent = true;
            // With an exponent the mantissa is rounded to single precision before scaling; without
            // one the value stays double until it is stored.
            mantissa = seenPoint ? static_cast<float>(group[0] + group[1] * ipow10(digitsIn[1]))
                                 : static_cast<float>(group[0]);
            current = 2;
            atStart = false;
            afterExponentLetter = true;
        } else {
            break;
        }
        ++p;
    }
    double result;
    if (!seenExponent) {
        result = seenPoint ? group[0] + group[1] * ipow10(digitsIn[1]) : group[0];
    } else {
        result = negativeExponent ? mantissa * ipow10(group[2]) : mantissa * pow10(group[2]);
    }
    // The sign is applied last, because the whole part of "-0.5" is 0 and could not carry it.
    if (negative)
        result = -result;
    if (value)
        *value = static_cast<float>(result);
    bool clean = *p == '\0' || CXPIsSpace(*p);
    if (end)
        *end = const_cast<char*>(p);
    return anyDigit && (clean || end);
}

char* skipspace(const char* text)
{
    if (!text) {
        CXPCallAssert_(kCXPAnsiReplaceSrc, __LINE__);
        return nullptr;
    }
    return const_cast<char*>(SkipWhite(text));
}

char* skipstring(const char* text)
{
    if (!text) {
        CXPCallAssert_(kCXPAnsiReplaceSrc, __LINE__);
        return nullptr;
    }
    const char* p = SkipWhite(text);
    if (!*p)
        return nullptr;
    while (*p && !CXPIsSpace(*p))
        ++p;
    return const_cast<char*>(p);
}

double pow10(int n)
{
    // -INT_MIN does not fit an int, so that value is answered directly. Any other negative n turns
    // positive, so the mutual call happens once at most.
    if (n < 0)
        return n == INT_MIN ? 0.0 : ipow10(-n);
    if (n <= 8)
        return kPow10[n];
    double v = 1e9;
    // Once the product has overflowed to infinity further steps change nothing.
    for (int i = 9; i < n && !std::isinf(v); ++i)
        v *= 10.0;
    return v;
}

double ipow10(int n)
{
    if (n < 0)
        return n == INT_MIN ? HUGE_VAL : pow10(-n);
    if (n <= 8)
        return kIPow10[n];
    // Already the value for n = 9; each loop step adds one more power.
    double v = 1e-8 * kFloatTenth;
    // Once the product has underflowed to 0 further steps change nothing.
    for (int i = 9; i < n && v != 0.0; ++i)
        v *= kFloatTenth;
    return v;
}

int pow10int(int n)
{
    if (n < 0)
        return 0;
    if (n <= 8)
        return kPow10Int[n];
    // Unsigned, so that wrapping is well defined: n = 10 gives 1410065408.
    uint32_t v = static_cast<uint32_t>(kPow10Int[8]);
    for (int i = 8; i < n; ++i)
        v *= 10u;
    return static_cast<int>(v);
}

bool uitoa(int value, char* text, char** end)
{
    if (!text) {
        CXPCallAssert_(kCXPAnsiReplaceSrc, __LINE__);
        return false;
    }
    char digits[12];
    int n = 0;
    uint32_t v = static_cast<uint32_t>(value);
    // Runs at least once, so 0 gives "0"; -1 is taken as 4294967295, whose ten digits are the most
    // there can be. They arrive last digit first and are reversed below.
    do {
        digits[n++] = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v);
    char* out = text;
    while (n)
        *out++ = digits[--n];
    *out = '\0';
    if (end)
        *end = out;
    return true;
}
