// BEvalSpecialFunctions: the hook through which value lines read by BFile::readUntilEOL are
// evaluated in place (string-table lookups, old-encoding conversion). The scene file format
// installs the real evaluator; until then a line stays unchanged. Holds one borrowed function
// pointer, process-wide and unsynchronised: install it before files are read on other threads.
#pragma once

// Rewrites `text` in place; the buffer holds `bufferSize` bytes with the terminator.
typedef void (*BEvalSpecialFunctionsProc)(char* text, int bufferSize);

// Installs the evaluator (null puts back the default, which changes nothing); the previous one.
BEvalSpecialFunctionsProc SetEvalSpecialFunctionsProc(BEvalSpecialFunctionsProc proc);

// Evaluates one value line in place through the installed evaluator.
void EvalSpecialFunctions(char* text, int bufferSize);
