// The script API pages: the structure file of the script bindings (blocks "Class{", "Function{",
// "Variable{", "Declaration{", "Define{" with fields such as "lname 'Foo'") turned into one HTML
// page per class, with member lists and "***" placeholders for the texts written by hand. Owns
// nothing beyond the output file it has open.
#pragma once

#include "rv_base/rv_string.h"

class RV_IoStream;

// Writes <class name in lower case>.html beside the structure file for every class that has a
// "btype" line (an empty one gives a page without a parent link) and a name of letters, digits and
// "_" only. An unreadable input, or an output that cannot be created, writes nothing and says
// nothing. Lines are read up to 1024 bytes (the rest of a longer line is dropped) and trimmed.
void BuildLuaDocs(const char* structurePath);

// The head of a class page, up to its introduction; parentName may be null (no parent link).
void ExportHeader(RV_IoStream& stream, const char* className, const char* parentName);
// The end of a page.
void ExportFooter(RV_IoStream& stream);
// The text between the first and the last single quote of the line; empty unless there are two
// quotes with at least one character between them.
RV_String ExtractValue(RV_String& line);
