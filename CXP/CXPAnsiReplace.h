// CXPAnsiReplace: the number and word scanners of the cross-platform XML and string-table code,
// used in place of the standard library's locale-dependent conversions, and the assertion hook
// of that code. Stateless; white space is exactly space, carriage return, tab and line feed.
#pragma once

// Assertion hook of the cross-platform code: given the source path ("CXP/CXPString",
// "CXP/CXPAnsiReplace") and line of a failed check; does nothing, the caller goes on.
void CXPCallAssert_(const char* file, unsigned line);

bool CXPIsSpace(char c);

// Each scanner skips leading white space and reads one number; `value` and `end` are optional.
// `end` receives where the scan stopped. The result is true when a digit was read and the scan
// stopped at white space or the terminator, or stopped elsewhere while `end` was asked for.
// Integer digits accumulate without an overflow check (32-bit wrap).
bool atoi(const char* text, int* value, char** end);
bool atoui(const char* text, unsigned* value, char** end);
// Whole part, fraction and exponent (e, E, d or D) of at most nine digits each; the value is
// computed in double precision and stored in single precision.
bool atof(const char* text, float* value, char** end);

// The first character that is not white space (the terminator at the latest).
char* skipspace(const char* text);
// Behind the next word of non-white characters; null when no word follows.
char* skipstring(const char* text);

// 10^n and 10^-n: exact up to 10^8 and 10^-8, then one multiplication by 10 (or by the
// single-precision 0.1) per further step. A negative n gives the opposite power.
double pow10(int n);
double ipow10(int n);
// 10^n in 32-bit integer arithmetic (wraps for n >= 10); 0 for a negative n.
int pow10int(int n);

// Writes `value` as an unsigned decimal number and a terminator at `text`; `end` (optional)
// receives the terminator's position. Always true.
bool uitoa(int value, char* text, char** end);
