// QEUniversalNames: local names of the running language back into the universal names files
// store, in place, through the K2, K3, K4 and base name tables; and the reading of numbers typed
// with the user's decimal separator. Owns nothing but the separator, found once per process.
#pragma once

#include <cstddef>

// Each operation translates the terminated name in a buffer of `size` bytes. At the first row,
// in chain order, whose local text equals the whole name (case and blanks count) the row's
// universal name replaces it, when it fits the buffer; one that does not fit leaves the name
// unchanged. Each table matches once: a name made universal is not looked up again. Rows whose
// string is missing match nothing, so the empty name stays empty.
void MakeUniversalNameKorvu2(char* name, size_t size);
void MakeUniversalNameKorvu3(char* name, size_t size);
void MakeUniversalNameKorvu4(char* name, size_t size);
void MakeUniversalName(char* name, size_t size);

// The decimal number at the start of `text` as a float, written with the decimal separator of
// the user's number format (the first character of LC_NUMERIC's radix, found on the first call):
// every separator character in `text` becomes '.' in place, then the text is read in the "C"
// format (leading blanks, sign, digits, one point, exponent; 0 when no number begins it).
float InternationalAtoF(char* text);
