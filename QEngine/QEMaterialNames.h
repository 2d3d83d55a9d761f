// QEMaterialNames: material names of legacy figures between their universal form ("skin",
// "eyeBall") and the running language, in place, through the base and then the K4 material
// table: a chain of its own that never meets the name tables. Owns nothing.
#pragma once

#include <cstddef>

// Universal to local: the first row whose universal name equals the whole name gives its local
// text, when it fits the `size` bytes of the buffer; else the name stays unchanged.
void MakeLocalMaterialName(char* name, size_t size);
void MakeLocalMaterialNameK4(char* name, size_t size);
// Local to universal by the same rule on the rows' local texts; rows whose string is missing
// match nothing.
void MakeUniversalMaterialName(char* name, size_t size);
void MakeUniversalMaterialNameK4(char* name, size_t size);
