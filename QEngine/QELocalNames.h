// QELocalNames: universal names as files store them (body parts, cameras, lights, channels,
// legacy content names) into the running language's local names, in place, through the K2, K3,
// K4 and base name tables in that order. Owns nothing; reads the name slots once they are filled.
#pragma once

#include <cstddef>

// Each operation translates the terminated name in a buffer of `size` bytes. At the first row
// whose universal form equals the whole name (case and blanks count) the row's local text
// replaces it, when it fits the buffer; a text that does not fit leaves the name unchanged.
// Without a matching row the name goes on to the next table; after the base name table it stays
// as it was. Entering the chain at a later table tries that table and the ones after it only.
void MakeLocalNameKorvu2(char* name, size_t size);
void MakeLocalNameKorvu3(char* name, size_t size);
void MakeLocalNameKorvu4(char* name, size_t size);
void MakeLocalName(char* name, size_t size);
