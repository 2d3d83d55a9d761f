// BStringUtils: the free string functions of the 3D base library (case-insensitive comparison,
// path splitting, classic Mac path form, double-byte aware character search, encoding hooks).
#pragma once

#include "Base/BString.h"

// Like strcmp, ignoring case: bytes are taken as signed 8-bit values, ASCII ones lowered with
// tolower; bytes of 128 and above therefore order before ASCII.
int bsStricmp(const char* a, const char* b);

// Splits a "/"-separated path into folder (before the last "/"), name and extension (after a
// last "." that is neither the path's first character nor before the last "/"). Each output is
// optional; a null path leaves them all untouched.
void bsSplitPath(const char* path, BString* folder, BString* name, BString* extension);

// Rewrites a "/" or "\\" separated relative path in place into the colon form of the classic Mac
// file system: 'a/b/../c' becomes 'a:b::c', './x' becomes ':x'.
void bsUnix2MacFilename(char* path);

// First (last) byte c that is not part of a double-byte character of the current script; null
// when none.
const char* DBCSStrchr(const char* text, int c);
const char* DBCSStrrchr(const char* text, int c);

// Conversion points between the system encoding and UTF-8; both are UTF-8 here, so the text
// comes back unchanged (a null text gives the empty string).
BString SysEncodedStrToUTF8Str(const char* text);
BString UTF8StrToSysEncodedStr(const char* text);
